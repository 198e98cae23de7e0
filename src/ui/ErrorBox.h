#pragma once

#include <QString>

#include <exception>

class QMessageBox;

// The application's title: window captions and the error box's caption.
inline constexpr const char* kAppTitle = "Korvane";

// The application's standard error box: `message`, the error icon, the title "Korvane" as
// caption. It opens without a loop of its own and returns at once: the box does not block the
// other windows, so the main window can still be closed (close box, logout, File > Exit) while it
// is up. While a box is open, a further message goes to the standard error stream instead.
// GUI thread, with the event loop running.
void ShowErrorBox(const QString& message);

// The same box for when no event loop runs (an error that ended it): returns once it is closed.
void ShowErrorBoxAndWait(const QString& message);

// The error box that is open now, or nullptr.
QMessageBox* OpenErrorBox();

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
