// One writer per settings file: the lock that a second process finds held, with the holder's
// process id, and that goes with its process however it ends.
#include "files/SafeFile.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsLock.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr ScreenSize kScreen{1920, 1080};

class SettingsLockTest : public ::testing::Test {
  protected:
    std::string InUse(long pid) const {
        return "Settings file " + settingsFile + " is in use by another running Korvane (process " +
               std::to_string(pid) + "): changes made here are not saved";
    }

    TempDir dir;
    std::string settingsFile = dir.File("korvane.json");
    std::string lockFile = dir.File("korvane.json.lock");
};

// A process that takes the lock, says so through a pipe and waits to be killed.
pid_t HolderProcess(const std::string& lockFile) {
    int ready[2];
    if (::pipe(ready) != 0) {
        return -1;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ready[0]);
        const FileLockAttempt taken = TryLockFile(lockFile);
        const char byte = taken.outcome == FileLockAttempt::Outcome::Taken ? 'y' : 'n';
        if (::write(ready[1], &byte, 1) != 1) {
            ::_exit(1);
        }
        for (;;) {
            ::pause();
        }
    }
    ::close(ready[1]);
    char byte = 0;
    const bool took = ::read(ready[0], &byte, 1) == 1 && byte == 'y';
    ::close(ready[0]);
    if (!took) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        return -1;
    }
    return child;
}

TEST_F(SettingsLockTest, ASecondWriterFindsItHeldUntilTheFirstLetsGo) {
    auto first = std::make_unique<SettingsWriteLock>(lockFile);
    SettingsWriteLock second(lockFile);
    ASSERT_TRUE(first->TryTake());
    EXPECT_TRUE(first->TryTake()); // held already
    EXPECT_FALSE(second.TryTake());
    EXPECT_EQ(second.Holder(), static_cast<long>(::getpid()));
    first.reset();
    EXPECT_TRUE(second.TryTake());
}

// A window killed with SIGKILL (or crashed) must not keep the file for ever.
TEST_F(SettingsLockTest, AKilledHolderFreesTheFile) {
    const pid_t holder = HolderProcess(lockFile);
    ASSERT_GT(holder, 0);
    SettingsWriteLock mine(lockFile);
    EXPECT_FALSE(mine.TryTake());
    EXPECT_EQ(mine.Holder(), static_cast<long>(holder));
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    EXPECT_TRUE(mine.TryTake());
}

// The start on a file another process writes says so and leaves the file to it; once that
// process has ended, the next save takes the lock and writes.
TEST_F(SettingsLockTest, TheSecondStartNeverWritesWhileTheFirstRuns) {
    WriteWholeFile(settingsFile, "{\"udpClient\": {\"port\": 1111}}\n");
    Settings firstSettings;
    SettingsLoad firstLoad = LoadSettingsFile(firstSettings, settingsFile, kScreen, lockFile);
    EXPECT_TRUE(firstLoad.lockNotice.IsEmpty());

    Settings secondSettings;
    const SettingsLoad secondLoad =
        LoadSettingsFile(secondSettings, settingsFile, kScreen, lockFile);
    EXPECT_EQ(secondSettings.udpClient.port, 1111); // read all the same
    EXPECT_EQ(secondLoad.lockNotice.Text(), InUse(::getpid()));
    secondSettings.udpClient.port = 2222;
    EXPECT_EQ(SaveSettingsFile(secondSettings, settingsFile, secondLoad).Text(), InUse(::getpid()));
    EXPECT_EQ(ReadWholeFile(settingsFile), "{\"udpClient\": {\"port\": 1111}}\n");

    firstSettings.udpClient.port = 3333;
    EXPECT_TRUE(SaveSettingsFile(firstSettings, settingsFile, firstLoad).IsEmpty());
    Settings read;
    ASSERT_EQ(read.Read(settingsFile, kScreen), 0);
    EXPECT_EQ(read.udpClient.port, 3333);

    firstLoad = SettingsLoad(); // the first window has gone
    EXPECT_TRUE(SaveSettingsFile(secondSettings, settingsFile, secondLoad).IsEmpty());
    ASSERT_EQ(read.Read(settingsFile, kScreen), 0);
    EXPECT_EQ(read.udpClient.port, 2222);
}

// Every name of the file has the one lock, in the runtime folder; without one, beside the file.
TEST_F(SettingsLockTest, TheLockFileFollowsTheFileNotItsName) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::string saved = runtime != nullptr ? runtime : "";
    const std::string runtimeDir = dir.File("run");
    std::filesystem::create_directory(runtimeDir);
    ::setenv("XDG_RUNTIME_DIR", runtimeDir.c_str(), 1);
    WriteWholeFile(settingsFile, "{}");
    std::filesystem::create_symlink(settingsFile, dir.File("link.json"));
    const std::string lock = LockFileNameFor(settingsFile);
    EXPECT_EQ(lock.compare(0, runtimeDir.size() + 9, runtimeDir + "/korvane/"), 0) << lock;
    EXPECT_EQ(LockFileNameFor(dir.File("link.json")), lock);
    EXPECT_EQ(LockFileNameFor(dir.File("./korvane.json")), lock);
    EXPECT_NE(LockFileNameFor(dir.File("other.json")), lock);
    ::unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(LockFileNameFor(settingsFile), settingsFile + ".lock");
    if (runtime != nullptr) {
        ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
    }
}

} // namespace
