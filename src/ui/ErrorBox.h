#pragma once

#include <QString>

#include <exception>

// The application's title: window captions and the error box's caption.
inline constexpr const char* kAppTitle = "Korvane";

// The application's standard error box: `message`, the error icon, the title "Korvane" as
// caption. Returns when the user has closed it. While a box is open, a further message goes
// to the standard error stream instead. GUI thread.
void ShowErrorBox(const QString& message);

// Runs `handler`; an exception it throws is shown in the standard error box and goes no
// further. Handlers of input events use it so that an error never unwinds through the toolkit's
// own event code, which would leak the event being delivered. Everything else reaches the same box
// through the application object.
template <class Handler> void ShowingErrors(Handler&& handler) {
    try {
        handler();
    } catch (const std::exception& e) {
        ShowErrorBox(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        ShowErrorBox(QString());
    }
}
