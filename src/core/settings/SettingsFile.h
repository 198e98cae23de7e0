#pragma once

#include "settings/Settings.h"
#include "status/StatusMessage.h"

#include <string>

// What a start found in the settings file, for whoever shows it to the user.
struct SettingsLoad {
    int result = 2; // as Settings::Read
    // The close must not write over the file: it is not a regular file, or it was not read
    // whole and no copy of it could be kept.
    bool leaveFileAlone = false;
    // One text to tell the user (status line and log), or empty when there is nothing to tell.
    StatusMessage notice;
};

// The start's reading of the settings file: tidies what earlier runs left beside it (see
// TidyAfterEarlierRuns), then reads it into `settings` as Settings::Read does. A file that
// exists but was not read whole (refused by the JSON reader, or a value that did not convert)
// is first copied byte for byte beside itself (KeepBackupCopy), because the close rewrites it
// from what was read; the notice says what was not read and where the copy is. A pipe, device
// or folder in the file's place is not opened. Never throws except on allocation.
SettingsLoad LoadSettingsFile(Settings& settings, const std::string& fileName, ScreenSize screen);

// The close's writing of the settings file (unless `load` says to leave it alone). Returns an
// empty text when the file was written or rightly left alone, otherwise the text to tell the
// user: the file was not written, and why. Never throws except on allocation.
StatusMessage SaveSettingsFile(const Settings& settings, const std::string& fileName,
                               const SettingsLoad& load);
