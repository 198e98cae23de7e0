#pragma once

#include <QString>
#include <QtGlobal>

#include <string>
#include <utility>
#include <vector>

// Whether the toolkit can be expected to find a display, judged before the application object
// is made, from the environment alone. `platform` is the -platform value ("" when none was
// given; QT_QPA_PLATFORM then counts) and `display` the -display value. Judges only the X11 and
// Wayland platforms: X11 needs a display name; Wayland a compositor's socket that answers (a
// connection is made and closed again). An X display is not opened here: a connection that
// closes again may reset a server that has no other client, under the toolkit's feet. Returns ""
// when a display may be there or the platform is another one, otherwise the line to tell the
// user, such as "cannot open the display: DISPLAY is not set".
std::string DisplayProblem(const std::string& platform, const std::string& display);

// While it lives (around the making of the application object), the toolkit's messages are held
// back. A fatal one (a platform plugin that cannot start) ends the process with exit code 1: when
// the X11 platform could not connect to the display (`display`, the -display value, or $DISPLAY),
// with the one line "korvane: cannot open the display "NAME"", for a platform the toolkit does not
// know with one line naming it and the available ones, otherwise with a line of ours followed by
// the toolkit's text. Without a fatal message the held-back ones are passed on as usual when the
// guard goes.
class PlatformStartGuard final {
  public:
    explicit PlatformStartGuard(std::string display);
    ~PlatformStartGuard();
    PlatformStartGuard(const PlatformStartGuard&) = delete;
    PlatformStartGuard& operator=(const PlatformStartGuard&) = delete;

  private:
    static void Handle(QtMsgType type, const QMessageLogContext& context, const QString& message);

    struct Held {
        QtMsgType type;
        std::string category;
        QString message;
    };
    std::string displayName;
    QtMessageHandler previous = nullptr;
    std::vector<Held> held;
};
