// A save that runs out of memory, at several points of building and writing the document: told
// in the program's own words, the file kept as it was, never a library's text or a crash. Run in
// a child process whose address space is limited (not under the sanitizers, which reserve far
// more address space than any limit here).
#include "settings/SettingsFile.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <new>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr std::size_t kMiB = 1024 * 1024;

std::size_t AddressSpaceInUse() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.compare(0, 7, "VmSize:") == 0) {
            return std::stoull(line.substr(7)) * 1024;
        }
    }
    return 0;
}

// What the child found, as its exit code.
enum Outcome { kWritten = 0, kToldInOwnWords = 1, kLibraryText = 2, kFileChanged = 3, kOther = 4 };

class SettingsMemoryTest : public ::testing::TestWithParam<std::size_t> {};

TEST_P(SettingsMemoryTest, ASaveWithoutMemoryIsToldInOwnWordsAndKeepsTheFile) {
    TempDir dir;
    const std::string file = dir.File("korvane.json");
    const std::string old = "{\"udpClient\": {\"port\": 4711}}\n";
    WriteWholeFile(file, old);
    const std::size_t headroom = GetParam();
    const pid_t child = ::fork();
    if (child == 0) {
        Settings settings;
        settings.SetDefaults();
        settings.udpClient.dataText.assign(64 * kMiB, 'a'); // held once before the limit
        const rlim_t limit = AddressSpaceInUse() + headroom;
        const rlimit bound{limit, limit};
        if (::setrlimit(RLIMIT_AS, &bound) != 0) {
            ::_exit(kOther);
        }
        int outcome = kOther;
        try {
            const StatusMessage told = SaveSettingsFile(settings, file, SettingsLoad{});
            const std::string text = told.Text();
            if (told.IsEmpty()) {
                outcome = kWritten;
            } else if (text.find("not enough memory") != std::string::npos &&
                       text.find("Json") == std::string::npos &&
                       text.find("allocate") == std::string::npos) {
                outcome = ReadWholeFile(file) == old ? kToldInOwnWords : kFileChanged;
            } else {
                std::fprintf(stderr, "told: %s\n", text.c_str());
                outcome = kLibraryText;
            }
        } catch (const std::exception& e) {
            std::fprintf(stderr, "thrown: %s\n", e.what());
            outcome = kLibraryText;
        }
        ::_exit(outcome);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child died of signal " << WTERMSIG(status);
    const int outcome = WEXITSTATUS(status);
    EXPECT_TRUE(outcome == kWritten || outcome == kToldInOwnWords) << "outcome " << outcome;
    if (outcome == kWritten) {
        EXPECT_NE(ReadWholeFile(file), old);
    } else {
        EXPECT_EQ(ReadWholeFile(file), old);
    }
}

// From too little to build anything, through room for one copy of the payload, to room for the
// whole save.
INSTANTIATE_TEST_SUITE_P(Headroom, SettingsMemoryTest,
                         ::testing::Values(1 * kMiB, 16 * kMiB, 70 * kMiB, 100 * kMiB, 140 * kMiB,
                                           400 * kMiB));

// The document's text without the memory for it: std::bad_alloc, never a JSON library's error of
// its own, which would reach the user as its text.
TEST(SettingsMemoryToTextTest, RunningOutOfMemoryThrowsBadAlloc) {
    const pid_t child = ::fork();
    if (child == 0) {
        Settings settings;
        settings.SetDefaults();
        settings.udpClient.address.assign(32 * kMiB, 'h');
        const rlim_t limit = AddressSpaceInUse() + 40 * kMiB;
        const rlimit bound{limit, limit};
        if (::setrlimit(RLIMIT_AS, &bound) != 0) {
            ::_exit(3);
        }
        try {
            const std::string text = settings.ToText();
            ::_exit(text.size() > 32 * kMiB ? 0 : 3);
        } catch (const std::bad_alloc&) {
            ::_exit(0);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "thrown: %s\n", e.what());
            ::_exit(2);
        }
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
