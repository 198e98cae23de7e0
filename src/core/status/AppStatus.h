#pragma once

#include "status/StatusMessage.h"

#include <string>
#include <string_view>

// Where the status line goes: the main window in the application, a recorder in tests.
class StatusSink {
  public:
    virtual ~StatusSink() = default;
    // A ready-made text, shown as it is.
    virtual void ShowStatus(const std::string& text) = 0;
    // A text as its parts, for a sink that shows it translated; by default its English text.
    virtual void ShowStatusMessage(const StatusMessage& message) { ShowStatus(message.Text()); }
};

// Shows `text` in the status line as it is; the empty text clears it. GUI thread only. Without a
// sink it does nothing. Inside a StatusLineBatch the text is only remembered.
void SetAppStatus(std::string_view text);
// The same for a text the interface may show translated (see StatusMessage).
void SetAppStatus(const StatusMessage& message);

// Registers the sink (null to remove it). Returns the previous one.
StatusSink* SetAppStatusSink(StatusSink* sink);

// One handler's status texts, of which the user can only ever see the last: while a batch
// exists SetAppStatus remembers its text, and the last one is shown once when the outermost
// batch ends (also when it ends by an exception). A batch in which nothing was set shows
// nothing. Writing the line costs a relayout of the main window, so a tick of 128 datagrams
// writes it once instead of 256 times. GUI thread only.
class StatusLineBatch final {
  public:
    StatusLineBatch();
    ~StatusLineBatch();
    StatusLineBatch(const StatusLineBatch&) = delete;
    StatusLineBatch& operator=(const StatusLineBatch&) = delete;
};
