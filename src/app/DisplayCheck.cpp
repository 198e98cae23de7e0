#include "DisplayCheck.h"

#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

std::string Getenv(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// The platform names of a platform text: entries separated by ';', each a name with optional
// ":options".
std::vector<std::string> PlatformNames(const std::string& text) {
    std::vector<std::string> names;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(';', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string entry = text.substr(start, end - start);
        const std::string name = entry.substr(0, entry.find(':'));
        if (!name.empty()) {
            names.push_back(name);
        }
        start = end + 1;
    }
    return names;
}

bool IsWayland(const std::string& name) {
    return name.compare(0, 7, "wayland") == 0;
}

// libxcb is what the X11 platform connects with; loaded here only for this question, so the
// executable does not link it itself.
bool XDisplayAnswers(const std::string& name) {
    void* xcb = ::dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
    if (xcb == nullptr) {
        return true; // cannot tell: the toolkit will say
    }
    using Connect = void* (*)(const char*, int*);
    using HasError = int (*)(void*);
    using Disconnect = void (*)(void*);
    auto connect = reinterpret_cast<Connect>(::dlsym(xcb, "xcb_connect"));
    auto hasError = reinterpret_cast<HasError>(::dlsym(xcb, "xcb_connection_has_error"));
    auto disconnect = reinterpret_cast<Disconnect>(::dlsym(xcb, "xcb_disconnect"));
    bool answers = true;
    if (connect != nullptr && hasError != nullptr && disconnect != nullptr) {
        void* connection = connect(name.c_str(), nullptr);
        answers = connection != nullptr && hasError(connection) == 0;
        if (connection != nullptr) {
            disconnect(connection); // also frees a connection that failed
        }
    }
    ::dlclose(xcb);
    return answers;
}

// The compositor's socket as the Wayland client library finds it.
bool WaylandDisplayAnswers() {
    if (!Getenv("WAYLAND_SOCKET").empty()) {
        return true; // an inherited connection
    }
    std::string name = Getenv("WAYLAND_DISPLAY");
    if (name.empty()) {
        name = "wayland-0";
    }
    std::string path = name;
    if (name[0] != '/') {
        const std::string runtime = Getenv("XDG_RUNTIME_DIR");
        if (runtime.empty()) {
            return false;
        }
        path = runtime + "/" + name;
    }
    sockaddr_un address{};
    if (path.size() >= sizeof address.sun_path) {
        return false;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return true; // cannot tell
    }
    const bool answers =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return answers;
}

QtMessageHandler guardedHandler = nullptr;

void FatalToExit(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (guardedHandler != nullptr) {
        guardedHandler(type, context, message);
    }
    if (type == QtFatalMsg) {
        std::fputs(
            "korvane: cannot open the display: the Qt platform plugin did not start (see above)\n",
            stderr);
        std::fflush(stderr);
        std::_Exit(1);
    }
}

} // namespace

std::string DisplayProblem(const std::string& platform, const std::string& display) {
    std::vector<std::string> names =
        PlatformNames(platform.empty() ? Getenv("QT_QPA_PLATFORM") : platform);
    const bool chosen = !names.empty();
    if (!chosen) {
        names = {"xcb", "wayland"}; // what a desktop session offers
    }
    for (const std::string& name : names) {
        if (name != "xcb" && !IsWayland(name)) {
            return {}; // a platform without a display server
        }
    }
    const std::string xName = display.empty() ? Getenv("DISPLAY") : display;
    bool triedX = false;
    bool triedWayland = false;
    for (const std::string& name : names) {
        if (name == "xcb") {
            triedX = true;
            if (!xName.empty() && XDisplayAnswers(xName)) {
                return {};
            }
        } else if (!triedWayland) {
            triedWayland = true;
            if (WaylandDisplayAnswers()) {
                return {};
            }
        }
    }
    if (triedX && !xName.empty()) {
        return "cannot open the display \"" + xName + "\"";
    }
    if (triedX && triedWayland && Getenv("WAYLAND_DISPLAY").empty()) {
        return "cannot open the display: neither DISPLAY nor WAYLAND_DISPLAY is set";
    }
    if (triedX) {
        return "cannot open the display: DISPLAY is not set";
    }
    const std::string wayland = Getenv("WAYLAND_DISPLAY");
    return "cannot open the display \"" + (wayland.empty() ? std::string("wayland-0") : wayland) +
           "\" (Wayland)";
}

PlatformStartGuard::PlatformStartGuard() {
    previous = qInstallMessageHandler(FatalToExit);
    guardedHandler = previous;
}

PlatformStartGuard::~PlatformStartGuard() {
    qInstallMessageHandler(previous);
    guardedHandler = nullptr;
}
