#pragma once

#include <string>

// Where the status line goes: the main window in the application, a recorder in tests.
class StatusSink {
  public:
    virtual ~StatusSink() = default;
    virtual void ShowStatus(const std::string& text) = 0;
};

// Shows `text` in the status line; the empty text clears it. GUI thread only. Without a sink
// it does nothing.
void SetAppStatus(const std::string& text);

// Registers the sink (null to remove it). Returns the previous one.
StatusSink* SetAppStatusSink(StatusSink* sink);
