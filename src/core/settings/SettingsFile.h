#pragma once

#include "settings/Settings.h"
#include "settings/SettingsLock.h"
#include "status/StatusMessage.h"

#include <memory>
#include <string>

// What a start found in the settings file, for whoever shows it to the user.
struct SettingsLoad {
    int result = 2; // as Settings::Read
    // The close must not write over the file: it is not a regular file, or it was not read
    // whole and no copy of it could be kept.
    bool leaveFileAlone = false;
    // One text to tell the user (status line and log), or empty when there is nothing to tell.
    StatusMessage notice;
    // This process's claim to be the file's one writer; null when the file is not locked (a
    // load without a lock file, as in tests).
    std::shared_ptr<SettingsWriteLock> writeLock;
    // Another running process writes the file: the text that says so, or empty.
    StatusMessage lockNotice;
};

// The start's reading of the settings file: takes the file's write lock in `lockFileName` (when
// not empty; see LockFileNameFor), and when another running process holds it says so in
// `lockNotice` and leaves every write to that process. Otherwise it tidies what earlier runs left
// beside the file (see TidyAfterEarlierRuns). Then it reads it into `settings` as Settings::Read
// does. A file that exists but was not read whole (refused by the JSON reader, or a value that did
// not convert) is first copied byte for byte beside itself (KeepBackupCopy), because the close
// rewrites it from what was read; the notice says what was not read and where the copy is. A pipe,
// device or folder in the file's place is not opened. Never throws except on allocation.
SettingsLoad LoadSettingsFile(Settings& settings, const std::string& fileName, ScreenSize screen,
                              const std::string& lockFileName = std::string());

// The close's writing of the settings file (unless `load` says to leave it alone). While another
// running process holds the write lock nothing is written; once it has ended, the lock is taken
// here and the file written. Returns an empty text when the file was written or rightly left
// alone, otherwise the text to tell the user: the file was not written, and why. Running out of
// memory is told in the same way, never thrown.
StatusMessage SaveSettingsFile(const Settings& settings, const std::string& fileName,
                               const SettingsLoad& load);

// What a save that ran out of memory tells: the settings were not saved, the file is kept.
StatusMessage NotEnoughMemoryToSave(const std::string& fileName);
