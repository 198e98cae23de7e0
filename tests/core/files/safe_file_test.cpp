#include "files/PlatformFile.h"
#include "files/SafeFile.h"
#include "settings/Settings.h"
#include "settings/SettingsFile.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#ifndef _WIN32
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

class SafeFileTest : public testing::Test {
  protected:
    std::string Path(const std::string& name) const { return dir_.File(name); }

    std::set<std::string> Files() const { return dir_.Names(); }

    TempDir dir_;
};

// A settings document whose data text makes it `size` bytes or so, told apart by `tag`.
std::string Document(std::size_t size, int tag) {
    Settings s;
    s.udpClient.port = 1000 + tag;
    s.udpClient.dataText = std::string(size, static_cast<char>('a' + tag % 26));
    return s.ToText();
}

struct InPlaceCase {
    const char* name;
    std::size_t oldSize;
    std::size_t newSize;
};

class InPlaceTest : public SafeFileTest, public testing::WithParamInterface<InPlaceCase> {};

TEST_P(InPlaceTest, LeavesExactlyTheNewBytesAndNothingElse) {
    const std::string old = Document(GetParam().oldSize, 1);
    const std::string next = Document(GetParam().newSize, 2);
    WriteWholeFile(Path("settings.json"), old);
    const FileResult result = WriteFileInPlace(Path("settings.json"), next);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(ReadWholeFile(Path("settings.json")), next);
    EXPECT_EQ(Files(), std::set<std::string>{"settings.json"});
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, InPlaceTest,
    testing::Values(InPlaceCase{"Grows", 10, 3000}, InPlaceCase{"Shrinks", 3000, 10},
                    InPlaceCase{"SameSize", 500, 500}, InPlaceCase{"ManyPagesGrow", 100, 300000},
                    InPlaceCase{"ManyPagesShrink", 300000, 100000}),
    [](const testing::TestParamInfo<InPlaceCase>& info) { return info.param.name; });

// A dotfile manager keeps the settings file under two names: the close must not split them.
TEST_F(SafeFileTest, AFileWithTwoNamesKeepsOneInodeForBoth) {
    WriteWholeFile(Path("settings.json"), Document(100, 1));
    std::filesystem::create_hard_link(Path("settings.json"), Path("dotfiles-copy.json"));
    platform::FileInfo before;
    ASSERT_TRUE(platform::PathInfo(Path("settings.json"), before, true));

    Settings settings;
    settings.udpClient.port = 4711;
    const SettingsLoad load;
    EXPECT_TRUE(SaveSettingsFile(settings, Path("settings.json"), load).IsEmpty());

    platform::FileInfo mine, other;
    ASSERT_TRUE(platform::PathInfo(Path("settings.json"), mine, true));
    ASSERT_TRUE(platform::PathInfo(Path("dotfiles-copy.json"), other, true));
    EXPECT_TRUE(mine.SameFileAs(before));
    EXPECT_TRUE(other.SameFileAs(before));
    EXPECT_EQ(mine.links, 2U);
    EXPECT_EQ(ReadWholeFile(Path("dotfiles-copy.json")), settings.ToText());
    EXPECT_EQ(Files(), (std::set<std::string>{"dotfiles-copy.json", "settings.json"}));
}

#ifndef _WIN32
TEST_F(SafeFileTest, NotARegularFileIsNeitherOpenedNorReplaced) {
    ASSERT_EQ(::mkfifo(Path("settings.json").c_str(), 0644), 0);
    EXPECT_EQ(KindOfPath(Path("settings.json")), PathKind::Other);
    std::string bytes;
    EXPECT_FALSE(ReadRegularFile(Path("settings.json"), bytes)); // returns: no blocking open
    const FileResult written = WriteFileSafely(Path("settings.json"), "{}\n");
    EXPECT_FALSE(written.ok);
    EXPECT_NE(written.error.find("not a regular file"), std::string::npos) << written.error;
    EXPECT_FALSE(WriteFileInPlace(Path("settings.json"), "{}\n").ok);
    struct stat info {};
    ASSERT_EQ(::lstat(Path("settings.json").c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}
#endif

TEST_F(SafeFileTest, AStartRemovesTemporaryFilesOfEndedRunsOnly) {
    WriteWholeFile(Path("settings.json"), "{}\n");
    WriteWholeFile(Path("settings.json.tmp-a1B2c3"), "left by a killed run");
    WriteWholeFile(Path("settings.json.tmp-d4e5f6"), "being written right now");
    WriteWholeFile(Path("settings.json.tmp-toolong"), "not one of ours");
    WriteWholeFile(Path("other.json.tmp-a1B2c3"), "another file's");
    platform::File busy =
        platform::File::Open(Path("settings.json.tmp-d4e5f6"), platform::Access::Read);
    ASSERT_TRUE(busy.IsOpen());
    ASSERT_TRUE(busy.Lock(true));

    TidyAfterEarlierRuns(Path("settings.json"));
    busy.Close();
    EXPECT_EQ(Files(),
              (std::set<std::string>{"other.json.tmp-a1B2c3", "settings.json",
                                     "settings.json.tmp-d4e5f6", "settings.json.tmp-toolong"}));
    EXPECT_EQ(ReadWholeFile(Path("settings.json")), "{}\n");
}

TEST_F(SafeFileTest, BackupCopiesAreNumberedAndNotMultiplied) {
    std::string name;
    ASSERT_TRUE(KeepBackupCopy(Path("settings.json"), "first", name).ok);
    EXPECT_EQ(name, Path("settings.json.bak"));
    ASSERT_TRUE(KeepBackupCopy(Path("settings.json"), "first", name).ok);
    EXPECT_EQ(name, Path("settings.json.bak")) << "the same bytes are kept once";
    ASSERT_TRUE(KeepBackupCopy(Path("settings.json"), "second", name).ok);
    EXPECT_EQ(name, Path("settings.json.bak.2"));
    EXPECT_EQ(ReadWholeFile(Path("settings.json.bak")), "first");
    EXPECT_EQ(ReadWholeFile(Path("settings.json.bak.2")), "second");
    EXPECT_EQ(Files(), (std::set<std::string>{"settings.json.bak", "settings.json.bak.2"}));
}

#ifndef _WIN32
// The close killed at random moments, 200 times per path: each time the next start (which
// tidies first) finds exactly the old or exactly the new document, and nothing else beside it.
enum class WritePath { Atomic, InPlace };

class KilledWriteTest : public SafeFileTest, public testing::WithParamInterface<WritePath> {
  protected:
    static FileResult Write(WritePath path, const std::string& name, const std::string& text) {
        return path == WritePath::Atomic ? WriteFileSafely(name, text)
                                         : WriteFileInPlace(name, text);
    }

    // Runs one write in a child process and kills it after `delay`; false when the child ended
    // on its own before the kill.
    static bool WriteAndKill(WritePath path, const std::string& name, const std::string& text,
                             std::chrono::microseconds delay) {
        const pid_t child = ::fork();
        if (child == 0) {
            const FileResult result = Write(path, name, text);
            ::_exit(result.ok ? 0 : 1);
        }
        const auto deadline = std::chrono::steady_clock::now() + delay;
        int status = 0;
        pid_t ended = 0;
        while (std::chrono::steady_clock::now() < deadline &&
               (ended = ::waitpid(child, &status, WNOHANG)) == 0) {
        }
        if (ended == 0) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
        }
        return WIFSIGNALED(status);
    }
};

TEST_P(KilledWriteTest, NeverLeavesABrokenFileOrAStrayOne) {
    const std::string name = Path("settings.json");
    // Large enough that a write takes a while; the in-place path also gets a one-page text,
    // which must read as old or new even before the next start.
    std::string current = Document(400000, 0);
    WriteWholeFile(name, current);

    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(Write(GetParam(), name, Document(400000, 1)).ok);
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - start);
    current = Document(400000, 1);
    std::mt19937 random(20260);
    // Moments drawn up to a bound that follows how long a write takes now (the disk is shared
    // and its speed varies): shorter after a write that finished, longer after one killed.
    double bound = static_cast<double>(took.count()) * 1.5 + 200;

    int killed = 0;
    for (int i = 0; i < 200; ++i) {
        const bool small = GetParam() == WritePath::InPlace && i % 4 == 0;
        const std::string next = Document(small ? 1500 : 400000, i + 2);
        const auto moment =
            std::uniform_int_distribution<long>(0, static_cast<long>(bound))(random);
        const bool wasKilled =
            WriteAndKill(GetParam(), name, next, std::chrono::microseconds(moment));
        killed += wasKilled;
        bound = wasKilled ? bound * 1.05 : std::max(bound * 0.9, 100.0);

        std::string seen = ReadWholeFile(name);
        if (small || GetParam() == WritePath::Atomic) {
            Settings read;
            ASSERT_EQ(read.ReadText(seen, ScreenSize{1920, 1080}), 0) << "kill " << i;
        }
        TidyAfterEarlierRuns(name); // the next start
        seen = ReadWholeFile(name);
        ASSERT_TRUE(seen == current || seen == next)
            << "kill " << i << ": " << seen.size() << " bytes, neither old nor new";
        ASSERT_EQ(Files(), std::set<std::string>{"settings.json"}) << "kill " << i;
        current = seen;
    }
    // The moments are spread over the write: most runs were killed, some finished.
    RecordProperty("killed", killed);
    EXPECT_GT(killed, 40);
    EXPECT_LT(killed, 200);
}

INSTANTIATE_TEST_SUITE_P(Paths, KilledWriteTest,
                         testing::Values(WritePath::Atomic, WritePath::InPlace),
                         [](const testing::TestParamInfo<WritePath>& info) {
                             return info.param == WritePath::Atomic ? "Atomic" : "InPlace";
                         });
#endif

} // namespace
