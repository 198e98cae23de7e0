#include "CommandLine.h"

namespace {

// Qt's own command-line options (QGuiApplication, QApplication and the X11 platform), with one
// dash or two. The toolkit is the judge: whatever it leaves in place is refused afterwards.
const char* const kQtOptionsWithValue[] = {
    "platform",    "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry",
    "qwindowicon", "qwindowtitle",       "session",       "style",  "stylesheet",
    "display",     "geometry",           "name",          "title",  "visual"};
const char* const kQtFlags[] = {"reverse", "widgetcount", "testability",
                                "nograb",  "dograb",      "qmljsdebugger"};
const char* const kQtOptionsWithJoinedValue[] = {"style", "stylesheet", "qmljsdebugger"};

// The option's name without its dashes, or "" when `arg` is no option.
std::string OptionName(const std::string& arg) {
    // A bare "--" is too short here and is excluded by the next test too, so it yields "" and ends
    // up refused; "--style" and "-style" both yield "style".
    if (arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
        return arg.substr(2);
    }
    if (arg.size() > 1 && arg[0] == '-' && arg[1] != '-') {
        return arg.substr(1);
    }
    return {};
}

bool IsOneOf(const std::string& name, const char* const* begin, const char* const* end) {
    for (const char* const* it = begin; it != end; ++it) {
        if (name == *it) {
            return true;
        }
    }
    return false;
}

// Takes the length from the array type, so a table can grow without a count to keep in step.
template <std::size_t N> bool IsOneOf(const std::string& name, const char* const (&list)[N]) {
    return IsOneOf(name, list, list + N);
}

} // namespace

CommandLine ParseCommandLine(int argc, const char* const* argv) {
    CommandLine result;
    bool help = false;
    bool version = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i] != nullptr ? argv[i] : "";
        const std::string name = OptionName(arg);
        if (arg == "--help" || arg == "-h") {
            help = true;
            continue;
        }
        if (arg == "--version") {
            version = true;
            continue;
        }
        if (arg.compare(0, 11, "--settings=") == 0 && arg.size() > 11) {
            result.settingsFile = arg.substr(11);
            continue;
        }
        if (arg == "--settings" && i + 1 < argc && argv[i + 1] != nullptr && argv[i + 1][0]) {
            result.settingsFile = argv[++i];
            continue;
        }
        if (arg == "--settings" || arg == "--settings=") {
            result.action = CommandLine::Action::Refuse;
            result.refused = arg;
            result.fileNameMissing = true;
            return result;
        }
        if (IsOneOf(name, kQtFlags)) {
            continue;
        }
        const std::size_t equals = name.find('=');
        if (equals != std::string::npos &&
            IsOneOf(name.substr(0, equals), kQtOptionsWithJoinedValue)) {
            continue;
        }
        if (IsOneOf(name, kQtOptionsWithValue) && i + 1 < argc) {
            const std::string value = argv[++i] != nullptr ? argv[i] : "";
            if (name == "platform") {
                result.platform = value;
            } else if (name == "display") {
                result.display = value;
            }
            continue;
        }
        result.action = CommandLine::Action::Refuse;
        result.refused = arg;
        return result;
    }
    if (help) {
        result.action = CommandLine::Action::Help;
    } else if (version) {
        result.action = CommandLine::Action::Version;
    }
    return result;
}

void RemoveOwnOptions(int& argc, char** argv) {
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i] != nullptr ? argv[i] : "";
        if (arg == "--settings" && i + 1 < argc) {
            ++i; // and its file name
            continue;
        }
        if (arg.compare(0, 11, "--settings=") == 0) {
            continue;
        }
        argv[kept++] = argv[i];
        if (IsOneOf(OptionName(arg), kQtOptionsWithValue) && i + 1 < argc) {
            argv[kept++] = argv[++i]; // a value that looks like ours is the toolkit's
        }
    }
    argv[kept] = nullptr;
    argc = kept;
}

std::string UsageLine() {
    return "Usage: korvane [--help] [--version] [--settings FILE] [Qt options]";
}

std::string HelpText(const std::string& settingsFile, const std::string& logFile) {
    return UsageLine() +
           "\n"
           "Sends UDP datagrams over IPv4 and IPv6 with a payload typed as hexadecimal text, one\n"
           "at a time or automatically, at random intervals or at a steady rate. Everything\n"
           "else is set in its window; korvane-cli sends and receives from the command line\n"
           "(korvane-cli --help).\n"
           "\n"
           "  -h, --help         show this help and exit\n"
           "      --version      show the version and exit\n"
           "      --settings FILE\n"
           "                     keep the settings in FILE (made from the defaults when it does\n"
           "                     not exist), so that windows started on different files each\n"
           "                     keep their own; one window at a time writes a settings file\n"
           "\n"
           "Qt's own options, such as -platform NAME, -style NAME or -display NAME, work as in\n"
           "every Qt application.\n"
           "\n"
           "Settings file: " +
           settingsFile +
           "\n"
           "Log file:      " +
           logFile + " (while \"Log to file\" is on)\n";
}
