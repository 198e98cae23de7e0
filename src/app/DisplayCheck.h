#pragma once

#include <QtGlobal>

#include <string>

// Whether the toolkit will find a display, judged before the application object is made (the
// toolkit aborts the process when it finds none). `platform` is the -platform value ("" when
// none was given; QT_QPA_PLATFORM then counts) and `display` the -display value. Judges only
// the X11 and Wayland platforms, the ones that need a display server: an X display is opened
// and closed again, a Wayland socket connected to. Returns "" when a display answers or the
// platform is another one, otherwise the line to tell the user, such as
// "cannot open the display \":5\"".
std::string DisplayProblem(const std::string& platform, const std::string& display);

// While it lives, a fatal toolkit message (a platform plugin that cannot start after all) ends
// the process with exit code 1 and one line of its own after the toolkit's text, instead of an
// abort.
class PlatformStartGuard final {
  public:
    PlatformStartGuard();
    ~PlatformStartGuard();
    PlatformStartGuard(const PlatformStartGuard&) = delete;
    PlatformStartGuard& operator=(const PlatformStartGuard&) = delete;

  private:
    QtMessageHandler previous = nullptr;
};
