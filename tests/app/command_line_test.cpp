// The executable's command line, run as a user runs it: no display, standard output and error
// caught in files, the exit code looked at.
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace {

const std::string kExecutable = KORVANE_EXECUTABLE;
const std::string kSettingsFile =
    (std::filesystem::path(kExecutable).parent_path() / "korvane.json").string();
const std::string kUsage = "Usage: korvane [--help] [--version] [--settings FILE] [Qt options]\n";

struct Result {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs the executable with `args` in an environment of its own: a fresh home and runtime folder,
// no display of any kind unless `extraEnv` names one, and the sanitizers' settings passed on.
Result RunKorvane(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv) {
    TempDir dir;
    const std::string home = dir.File("home");
    const std::string runtime = dir.File("runtime");
    std::filesystem::create_directory(home);
    ::mkdir(runtime.c_str(), 0700);
    std::vector<std::string> env = {"PATH=/usr/bin:/bin", "HOME=" + home,
                                    "XDG_RUNTIME_DIR=" + runtime};
    for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"}) {
        if (const char* value = std::getenv(name)) {
            env.push_back(std::string(name) + "=" + value);
        }
    }
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());

    std::vector<char*> argv{const_cast<char*>(kExecutable.c_str())};
    for (const std::string& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& e : env) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);

    const std::string outFile = dir.File("out");
    const std::string errFile = dir.File("err");
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int in = ::open("/dev/null", O_RDONLY);
        if (out < 0 || err < 0 || in < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 ||
            ::dup2(err, 2) < 0 || ::chdir(home.c_str()) != 0) {
            ::_exit(127);
        }
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    Result result;
    int status = 0;
    if (pid > 0 && ::waitpid(pid, &status, 0) == pid) {
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    result.out = ReadWholeFile(outFile);
    result.err = ReadWholeFile(errFile);
    return result;
}

struct CliCase {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> env;
    int exitCode;
    std::string out; // exact; the beginning when it ends with "...", the end when it starts so
    std::string err; // the same
};

void PrintTo(const CliCase& c, std::ostream* os) {
    *os << c.name;
}

bool Matches(const std::string& got, const std::string& expected) {
    const std::string dots = "...";
    if (expected.size() < dots.size()) {
        return got == expected;
    }
    const std::size_t n = expected.size() - dots.size();
    if (expected.compare(n, dots.size(), dots) == 0) {
        return got.compare(0, n, expected, 0, n) == 0;
    }
    if (expected.compare(0, dots.size(), dots) == 0) {
        return got.size() >= n && got.compare(got.size() - n, n, expected, dots.size(), n) == 0;
    }
    return got == expected;
}

class CommandLineTest : public ::testing::TestWithParam<CliCase> {};

TEST_P(CommandLineTest, GivesTheDocumentedOutputAndExitCode) {
    const CliCase& c = GetParam();
    const Result r = RunKorvane(c.args, c.env);
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_TRUE(Matches(r.out, c.out)) << "standard output:\n" << r.out;
    EXPECT_TRUE(Matches(r.err, c.err)) << "standard error:\n" << r.err;
}

// Refused: nothing on standard output, the argument named and the usage line on standard error.
CliCase Refused(const char* name, std::vector<std::string> args, const std::string& refused) {
    std::string err = "korvane: unknown argument \"" + refused + "\"\n" + kUsage;
    return {name, std::move(args), {}, 2, "", std::move(err)};
}

// No display: nothing on standard output, one line on standard error.
CliCase NoDisplay(const char* name, std::vector<std::string> args, std::vector<std::string> env,
                  const std::string& line) {
    return {name, std::move(args), std::move(env), 1, "", "korvane: " + line + "\n"};
}

const std::string kVersionLine = "korvane " KORVANE_PROJECT_VERSION "\n";

INSTANTIATE_TEST_SUITE_P(
    Table, CommandLineTest,
    ::testing::Values(
        CliCase{"Help", {"--help"}, {}, 0, kUsage + "...", ""},
        CliCase{"ShortHelp", {"-h"}, {}, 0, kUsage + "...", ""},
        CliCase{"Version", {"--version"}, {}, 0, kVersionLine, ""},
        // Qt's options are let through.
        CliCase{"VersionAfterQtOptions",
                {"-platform", "offscreen", "-style", "Fusion", "--version"},
                {},
                0,
                kVersionLine,
                ""},
        Refused("UnknownOption", {"--bogus"}, "--bogus"),
        Refused("FileArgument", {"payload.txt"}, "payload.txt"),
        Refused("UnknownOptionWithHelp", {"--help", "--bogus"}, "--bogus"),
        Refused("QtOptionWithoutItsValue", {"-platform"}, "-platform"),
        CliCase{"SettingsWithoutAFile",
                {"--settings"},
                {},
                2,
                "",
                "korvane: --settings needs a file name\n" + kUsage},
        CliCase{"SettingsWithAnEmptyFile",
                {"--settings="},
                {},
                2,
                "",
                "korvane: --settings needs a file name\n" + kUsage},
        CliCase{"SettingsWithAnEmptyFileName",
                {"--settings", ""},
                {},
                2,
                "",
                "korvane: --settings needs a file name\n" + kUsage},

        // The offscreen platform leaves the X11 option in place: the toolkit did not take it.
        Refused("OptionTheToolkitLeft", {"-platform", "offscreen", "-display", ":1"}, "-display"),
        NoDisplay("NoDisplay", {}, {},
                  "cannot open the display: neither DISPLAY nor WAYLAND_DISPLAY is set"),
        NoDisplay("DisplayThatDoesNotAnswer", {}, {"DISPLAY=:59873"},
                  "cannot open the display \":59873\""),
        NoDisplay("DisplayOptionThatDoesNotAnswer", {"-display", ":59874"}, {},
                  "cannot open the display \":59874\""),
        NoDisplay("X11ChosenWithoutDisplay", {}, {"QT_QPA_PLATFORM=xcb"},
                  "cannot open the display: DISPLAY is not set"),
        // A platform the toolkit does not know ends the process with our one line, not with
        // the toolkit's several lines and an abort.
        CliCase{"PlatformPluginThatDoesNotExist",
                {"-platform", "nosuchplatform"},
                {},
                1,
                "",
                "korvane: cannot open the display: there is no Qt platform plugin "
                "\"nosuchplatform\" (available: ..."},
        NoDisplay("WaylandChosenWithoutCompositor", {"-platform", "wayland"},
                  {"WAYLAND_DISPLAY=wayland-59875"},
                  "cannot open the display \"wayland-59875\" (Wayland)")),
    [](const ::testing::TestParamInfo<CliCase>& info) { return info.param.name; });

// The toolkit's lines about a platform it does not know stay unsaid: ours is the only one.
TEST(CommandLinePlatformTest, AnUnknownPlatformIsToldInOneLineOfOurs) {
    const Result r = RunKorvane({"-platform", "nosuchplatform"}, {});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find("offscreen"), std::string::npos) << "the available ones are named";
    EXPECT_EQ(r.err.back(), '\n');
}

TEST(CommandLineHelpTest, TellsWhereTheSettingsAndTheLogAre) {
    const Result r = RunKorvane({"--help"}, {});
    ASSERT_EQ(r.exitCode, 0);
    // The build folder can be written: a portable copy keeps its files beside itself.
    EXPECT_NE(r.out.find("\nSettings file: " + kSettingsFile + "\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("--version"), std::string::npos);
    EXPECT_NE(r.out.find("over IPv4 and IPv6"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("or at a steady rate"), std::string::npos) << "both paces are named";
    EXPECT_NE(r.out.find("korvane-cli"), std::string::npos) << "the command-line program is named";
    EXPECT_FALSE(std::filesystem::exists(kSettingsFile)) << "--help wrote nothing";
}

// Both spellings name the settings file, which --help then shows; a relative name is taken from
// the current folder (the run's home folder here). Nothing is written by --help.
TEST(CommandLineHelpTest, ShowsTheSettingsFileNamedOnTheCommandLine) {
    for (const auto& [args, shown] : std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{"--settings", "/nowhere/mine.json", "--help"}, "/nowhere/mine.json"},
             {{"--settings=/nowhere/b.json", "-h"}, "/nowhere/b.json"},
             {{"--settings", "sub/../c.json", "--help"}, "/home/c.json"}}) {
        const Result r = RunKorvane(args, {});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::size_t at = r.out.find("\nSettings file: ");
        ASSERT_NE(at, std::string::npos) << r.out;
        const std::string line = r.out.substr(at + 16, r.out.find('\n', at + 1) - at - 16);
        EXPECT_TRUE(line.size() >= shown.size() &&
                    line.compare(line.size() - shown.size(), shown.size(), shown) == 0)
            << line;
    }
}

} // namespace
