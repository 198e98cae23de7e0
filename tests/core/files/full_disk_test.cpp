// A small tmpfs filled up, inside the private mount namespace that run_in_mountns.sh makes:
// the settings file and the log file meet a full disk and a disk without free inodes.
#include "files/SafeFile.h"
#include "log/CLog.h"
#include "settings/Settings.h"
#include "settings/SettingsFile.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <set>
#include <string>
#include <sys/mount.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

class FullDiskTest : public testing::Test {
  protected:
    void SetUp() override {
        // Mounting outside a private namespace would be seen by the whole machine.
        ASSERT_NE(std::getenv("KORVANE_PRIVATE_MOUNTNS"), nullptr)
            << "run through run_in_mountns.sh";
    }
    void TearDown() override {
        if (mounted_) {
            ::umount2(dir_.Path().c_str(), MNT_DETACH);
        }
    }

    void Mount(const char* options) {
        ASSERT_EQ(::mount("tmpfs", dir_.Path().c_str(), "tmpfs", 0, options), 0)
            << std::strerror(errno);
        mounted_ = true;
    }
    std::string Path(const std::string& name) const { return dir_.File(name); }

    // Takes every free block: one file grown until the disk refuses.
    void FillBlocks() {
        const int fd = ::open(Path("filler").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        ASSERT_GE(fd, 0);
        const std::string chunk(4096, 'f');
        while (::write(fd, chunk.data(), chunk.size()) > 0) {
        }
        ASSERT_EQ(errno, ENOSPC);
        // A page may be left partly free; take the last bytes one by one.
        while (::write(fd, "f", 1) == 1) {
        }
        ::close(fd);
    }
    // Takes every free inode: empty files until the disk refuses.
    void FillInodes() {
        for (int i = 0;; ++i) {
            const int fd =
                ::open(Path("inode" + std::to_string(i)).c_str(), O_WRONLY | O_CREAT, 0644);
            if (fd < 0) {
                ASSERT_EQ(errno, ENOSPC);
                return;
            }
            ::close(fd);
        }
    }
    std::set<std::string> Files() const { return dir_.Names(); }

    TempDir dir_;
    bool mounted_ = false;
};

Settings UserSettings(std::size_t dataSize) {
    Settings s;
    s.udpClient.address = "10.20.30.40";
    s.udpClient.port = 5555;
    s.udpClient.dataText = std::string(dataSize, 'A');
    return s;
}

TEST_F(FullDiskTest, BlocksAndInodesExhaustedTheOldSettingsStayWholeAndTheFailureIsTold) {
    Mount("size=256k,nr_inodes=64");
    const Settings old = UserSettings(4000);
    ASSERT_EQ(old.Write(Path("korvane.json")), 0);
    const std::string oldBytes = ReadWholeFile(Path("korvane.json"));
    FillBlocks();
    FillInodes();
    const std::set<std::string> before = Files();

    Settings next = UserSettings(9000);
    next.udpClient.port = 6666;
    const std::string told = SaveSettingsFile(next, Path("korvane.json"), SettingsLoad{}).Text();
    EXPECT_EQ(told, "Settings were not saved: cannot write " + Path("korvane.json") +
                        ": No space left on device");
    EXPECT_EQ(ReadWholeFile(Path("korvane.json")), oldBytes);
    EXPECT_EQ(Files(), before) << "nothing made, nothing left behind";
    Settings read;
    EXPECT_EQ(read.Read(Path("korvane.json"), ScreenSize{1920, 1080}), 0);
    EXPECT_EQ(read.udpClient, old.udpClient);
}

// No inode for a temporary file, but room for the bytes: written in place, exactly.
TEST_F(FullDiskTest, InodesExhaustedTheSettingsAreWrittenInPlace) {
    Mount("size=1m,nr_inodes=64");
    ASSERT_EQ(UserSettings(4000).Write(Path("korvane.json")), 0);
    FillInodes();
    const std::set<std::string> before = Files();

    Settings next = UserSettings(20000);
    next.udpClient.port = 6666;
    std::string error;
    ASSERT_EQ(next.Write(Path("korvane.json"), &error), 0) << error;
    EXPECT_EQ(ReadWholeFile(Path("korvane.json")), next.ToText());
    EXPECT_EQ(Files(), before);
}

// The log file on a disk that fills up: only whole lines in the file, the failure told once,
// and when room comes back the next text is a line of its own.
TEST_F(FullDiskTest, TheLogFileKeepsWholeLinesAndResumesWhenThereIsRoom) {
    Mount("size=64k,nr_inodes=64");
    struct Recorder {
        void OnText(const char* text) { texts.emplace_back(text); }
        std::vector<std::string> texts;
    } notices;
    CLog* log = CLog::Instance();
    log->SetNoticeCallback(LogCallback::Bind<&Recorder::OnText>(&notices));
    ASSERT_EQ(log->SetLogFile(Path("korvane.log")), 0);
    FillBlocks();
    ASSERT_EQ(::truncate(Path("filler").c_str(),
                         static_cast<off_t>(fs::file_size(Path("filler")) - 20000)),
              0);

    const std::string padding(90, '.');
    int count = 0;
    while (notices.texts.empty() && count < 10000) {
        log->Print("line %05d %s", count++, padding.c_str()); // 102 bytes with its line feed
    }
    ASSERT_EQ(notices.texts.size(), 1u);
    EXPECT_EQ(notices.texts[0], "Log file " + Path("korvane.log") +
                                    ": cannot write (No space left on device); texts are not "
                                    "kept in the file until it can be written again");
    for (int i = 0; i < 50; ++i) {
        log->Print("line %05d %s", count++, padding.c_str());
    }
    EXPECT_EQ(notices.texts.size(), 1u) << "told once";
    const std::string full = ReadWholeFile(Path("korvane.log"));
    ASSERT_GT(full.size(), 0u);
    EXPECT_EQ(full.size() % 102, 0u) << "only whole lines";
    EXPECT_EQ(full.back(), '\n');

    ASSERT_EQ(::unlink(Path("filler").c_str()), 0);
    log->Print("after the room came back");
    log->SetLogFile("");
    log->SetNoticeCallback({});
    EXPECT_EQ(ReadWholeFile(Path("korvane.log")), full + "after the room came back\n");
    EXPECT_EQ(notices.texts.size(), 2u);
}

} // namespace
