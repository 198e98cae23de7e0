#include "settings/SettingsLock.h"

#include "files/PlatformFile.h"
#include "files/SafeFile.h"

#include <utility>

SettingsWriteLock::SettingsWriteLock(std::string lockFileName)
    : lockFileName(std::move(lockFileName)) {}

SettingsWriteLock::~SettingsWriteLock() = default;

bool SettingsWriteLock::TryTake() {
    if (handle) {
        return true;
    }
    const FileLockAttempt attempt = TryLockFile(lockFileName);
    switch (attempt.outcome) {
    case FileLockAttempt::Outcome::Taken:
        handle = attempt.handle;
        return true;
    case FileLockAttempt::Outcome::Held:
        holder = attempt.holder;
        return false;
    case FileLockAttempt::Outcome::Unavailable:
        break;
    }
    return true;
}
