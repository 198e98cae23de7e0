// The executable under an address-space limit (ulimit -v), started with a settings file too large
// for it: the start ends with one line on standard error, the file stays as it was, no crash.
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

const std::string kExecutable = KORVANE_EXECUTABLE;

// A copy of the executable in a folder of its own, so that its settings file lies beside it.
class LimitedRun {
  public:
    LimitedRun() {
        std::filesystem::create_directory(dir.File("home"));
        ::mkdir(dir.File("runtime").c_str(), 0700);
        std::filesystem::copy_file(kExecutable, Program());
    }

    std::string Program() const { return dir.File("korvane"); }
    std::string SettingsFile() const { return dir.File("korvane.json"); }
    std::string LogFile() const { return dir.File("korvane.log"); }
    std::string Err() const { return ReadWholeFile(dir.File("err")); }
    std::set<std::string> Names() const {
        std::set<std::string> names = dir.Names();
        for (const char* ours : {"home", "runtime", "err"}) {
            names.erase(ours);
        }
        return names;
    }

    // Starts the program under the offscreen platform, its address space limited to
    // `limitBytes` (0: no limit).
    void Start(rlim_t limitBytes) {
        pid = ::fork();
        if (pid == 0) {
            const int err = ::open(dir.File("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int null = ::open("/dev/null", O_RDWR);
            const rlimit limit{limitBytes, limitBytes};
            if (err < 0 || null < 0 || ::dup2(null, 0) < 0 || ::dup2(null, 1) < 0 ||
                ::dup2(err, 2) < 0 || ::chdir(dir.Path().c_str()) != 0 ||
                (limitBytes != 0 && ::setrlimit(RLIMIT_AS, &limit) != 0)) {
                ::_exit(127);
            }
            const std::string home = "HOME=" + dir.File("home");
            const std::string runtime = "XDG_RUNTIME_DIR=" + dir.File("runtime");
            const std::string program = Program();
            char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("-platform"),
                            const_cast<char*>("offscreen"), nullptr};
            char* envp[] = {const_cast<char*>("PATH=/usr/bin:/bin"),
                            const_cast<char*>(home.c_str()), const_cast<char*>(runtime.c_str()),
                            nullptr};
            ::execve(argv[0], argv, envp);
            ::_exit(127);
        }
    }

    // Whether the log file says the window is up, waited for at most `seconds`.
    bool WaitForStart(int seconds) const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < deadline) {
            if (ReadWholeFile(LogFile()).find("Application started") != std::string::npos) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20)); // another process writes it
        }
        return false;
    }

    // The process's peak address-space size so far, in bytes.
    long long PeakAddressSpace() const {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.compare(0, 7, "VmPeak:") == 0) {
                return std::atoll(line.c_str() + 7) * 1024;
            }
        }
        return 0;
    }

    // The exit code; 128 + the signal for a process that a signal ended. A process still
    // running after `seconds` is ended by SIGKILL (and reported so).
    int Wait(int seconds) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        int status = 0;
        while (::waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    void Terminate() const { ::kill(pid, SIGTERM); }

  private:
    TempDir dir;
    pid_t pid = -1;
};

// A settings file of about `bytes` bytes, nearly all of it payload text in lines of 52 digits.
std::string LargeSettings(std::size_t bytes) {
    std::string text = "{\n   \"udpClient\" : {\n      \"address\" : \"127.0.0.1\",\n"
                       "      \"dataText\" : \"";
    const std::string line = std::string(52, 'A') + "\\n";
    text.reserve(bytes + 64);
    while (text.size() < bytes) {
        text += line;
    }
    return text + "00\"\n   }\n}\n";
}

TEST(MemoryLimitTest, AStartWithASettingsFileTooLargeForTheLimitSaysSoAndLeavesTheFile) {
    // What the program takes with a small settings file, measured here, is the limit (and a
    // little more): its own start fits. Reading a settings file holds its text, the JSON value
    // and the record's copy of the payload text at once, so a file of a third of the limit and
    // more does not fit.
    long long idlePeak = 0;
    {
        LimitedRun idle;
        WriteWholeFile(idle.SettingsFile(), "{\"Logging\": {\"LogToFile\": true}}\n");
        idle.Start(0);
        ASSERT_TRUE(idle.WaitForStart(30)) << idle.Err();
        idlePeak = idle.PeakAddressSpace();
        idle.Terminate();
        ASSERT_EQ(idle.Wait(30), 0) << idle.Err();
    }
    ASSERT_GT(idlePeak, 0);
    const long long limit = idlePeak + 8 * 1024 * 1024;

    LimitedRun run;
    const std::string original = LargeSettings(static_cast<std::size_t>(limit / 3) + 16000000);
    WriteWholeFile(run.SettingsFile(), original);
    run.Start(static_cast<rlim_t>(limit));
    EXPECT_EQ(run.Wait(60), 1) << run.Err();

    const std::string line = "korvane: not enough memory to start with the settings file " +
                             run.SettingsFile() + " (" + std::to_string(original.size()) +
                             " bytes); the file was left as it is\n";
    const std::string err = run.Err();
    EXPECT_NE(err.find(line), std::string::npos) << err;
    EXPECT_EQ(err.find("korvane:"), err.rfind("korvane:")) << "one line of ours:\n" << err;
    EXPECT_TRUE(ReadWholeFile(run.SettingsFile()) == original) << "the file is unchanged";
    EXPECT_EQ(run.Names(), (std::set<std::string>{"korvane", "korvane.json"}));
}

} // namespace
