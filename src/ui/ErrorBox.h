#pragma once

#include <QString>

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

// The message the error box shows for the exception being handled: what() of a std::exception,
// empty for anything else. Call it only inside a catch block.
QString CurrentExceptionMessage();
