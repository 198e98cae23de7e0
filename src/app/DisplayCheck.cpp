#include "DisplayCheck.h"

#include "Environment.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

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

// The platform name of the toolkit's 'Could not find the Qt platform plugin "NAME" in ...'
// among the held messages, or "".
template <class HeldList> QString MissingPlugin(const HeldList& held) {
    const QLatin1String prefix("Could not find the Qt platform plugin \"");
    for (const auto& h : held) {
        if (h.message.startsWith(prefix)) {
            const qsizetype end = h.message.indexOf(QLatin1Char('"'), prefix.size());
            if (end > prefix.size()) {
                return h.message.mid(prefix.size(), end - prefix.size());
            }
        }
    }
    return {};
}

// The list of the toolkit's fatal "Available platform plugins are: a, b, c." or "".
QString AvailablePlugins(const QString& fatal) {
    const QLatin1String prefix("Available platform plugins are: ");
    const qsizetype start = fatal.indexOf(prefix);
    if (start < 0) {
        return {};
    }
    QString list = fatal.mid(start + prefix.size()).section(QLatin1Char('\n'), 0, 0).trimmed();
    if (list.endsWith(QLatin1Char('.'))) {
        list.chop(1);
    }
    return list;
}

// The toolkit may log from a thread of its own while the guard comes and goes.
std::mutex guardLock;
PlatformStartGuard* activeGuard = nullptr;

} // namespace

std::string DisplayProblem(const std::string& platform, const std::string& display) {
    std::vector<std::string> names =
        PlatformNames(platform.empty() ? Getenv("QT_QPA_PLATFORM") : platform);
    if (names.empty()) {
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
            if (!xName.empty()) {
                return {}; // whether it answers, the toolkit finds out (see PlatformStartGuard)
            }
        } else if (!triedWayland) {
            triedWayland = true;
            if (WaylandDisplayAnswers()) {
                return {};
            }
        }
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

PlatformStartGuard::PlatformStartGuard(std::string display)
    : displayName(display.empty() ? Getenv("DISPLAY") : std::move(display)) {
    const std::lock_guard<std::mutex> lock(guardLock);
    activeGuard = this;
    previous = qInstallMessageHandler(&PlatformStartGuard::Handle);
}

PlatformStartGuard::~PlatformStartGuard() {
    const std::lock_guard<std::mutex> lock(guardLock);
    qInstallMessageHandler(previous);
    activeGuard = nullptr;
    for (const Held& h : held) {
        const QMessageLogContext context(nullptr, 0, nullptr, h.category.c_str());
        previous(h.type, context, h.message);
    }
}

void PlatformStartGuard::Handle(QtMsgType type, const QMessageLogContext& context,
                                const QString& message) {
    const std::lock_guard<std::mutex> lock(guardLock);
    if (activeGuard == nullptr) { // came in while the guard went
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
        return;
    }
    PlatformStartGuard& guard = *activeGuard;
    const std::string category = context.category != nullptr ? context.category : "";
    if (type != QtFatalMsg) {
        guard.held.push_back({type, category, message});
        return;
    }
    bool noDisplay = false;
    for (const Held& h : guard.held) {
        noDisplay =
            noDisplay || (h.category == "qt.qpa.xcb" &&
                          h.message.startsWith(QLatin1String("could not connect to display")));
    }
    const QString missing = MissingPlugin(guard.held);
    const QString available = AvailablePlugins(message);
    if (noDisplay) {
        std::fprintf(stderr, "korvane: cannot open the display \"%s\"\n",
                     guard.displayName.c_str());
    } else if (!missing.isEmpty() && !available.isEmpty()) {
        // A name the toolkit does not know: the one line says all its several lines say.
        std::fprintf(stderr,
                     "korvane: cannot open the display: there is no Qt platform plugin "
                     "\"%s\" (available: %s)\n",
                     qPrintable(missing), qPrintable(available));
    } else {
        // Ours first, so that the line that matters is not lost below the toolkit's.
        std::fputs("korvane: cannot open the display: the Qt platform plugin did not start (the "
                   "toolkit's messages follow)\n",
                   stderr);
        std::fflush(stderr);
        for (const Held& h : guard.held) {
            const QMessageLogContext heldContext(nullptr, 0, nullptr, h.category.c_str());
            guard.previous(h.type, heldContext, h.message);
        }
        guard.previous(QtWarningMsg, context, message); // its text, without the abort
    }
    std::fflush(stderr);
    std::_Exit(1);
}
