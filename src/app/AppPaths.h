#pragma once

#include "status/StatusMessage.h"

#include <string>

// Where the application keeps its settings file and its log file.
struct AppFileLocations {
    std::string settingsFile;
    std::string logFile;
    // The settings file beside the executable, read as the starting point while the user's own
    // settings file does not exist yet; empty when the settings live beside the executable.
    std::string startingSettingsFile;
    bool besideExecutable = true;
    // The settings file was named with --settings: made from the defaults when missing.
    bool namedOnCommandLine = false;
};

// The user's folders as the environment gives them.
struct UserFolders {
    std::string home;          // $HOME, or the password database's entry when it is unset
    std::string xdgConfigHome; // $XDG_CONFIG_HOME as set (a relative value is ignored)
    std::string xdgStateHome;  // $XDG_STATE_HOME as set (a relative value is ignored)
};

// The locations for an executable at `executablePath` (a full path). Beside the executable — its
// path with the extension made ".json" and ".log" — when `folderWritable` and the folder is not
// an installation folder (the configured binary folder, or anything under /usr, /bin or /sbin);
// otherwise <config>/korvane/korvane.json and <state>/korvane/korvane.log, with <config>
// $XDG_CONFIG_HOME or ~/.config and <state> $XDG_STATE_HOME or ~/.local/state. Without any
// home folder the files stay beside the executable.
AppFileLocations ChooseAppFileLocations(const std::string& executablePath, bool folderWritable,
                                        const UserFolders& user);

// The running executable's full path, in the local 8-bit encoding ("" when the system does not
// tell).
std::string ExecutablePath();

// The locations for the running process: its executable, whether this process may write into
// the executable's folder (a read-only mount counts, also for root), its environment.
AppFileLocations DetectAppFileLocations();

// Makes the folders the settings file and the log file go into (mode 0700 for those it creates)
// and, when the settings live in the user's folder and it holds no settings file yet, copies the
// starting file there. When the user's folder cannot be made, the starting file becomes the
// settings file, so the session starts from it all the same. Returns "" when the settings file
// can be written, otherwise a sentence for the user saying why it cannot. Never throws except
// on allocation.
StatusMessage PrepareAppFiles(AppFileLocations& locations);

// The locations this process uses: DetectAppFileLocations() on first use, as changed since.
AppFileLocations& AppFiles();

// `korvane --settings FILE`: the settings file in use becomes FILE, taken from the current
// folder when relative, with no starting file copied into it; the log file stays where it was.
void UseSettingsFileNamed(const std::string& fileName);

// What PrepareAppFiles reported for the locations in use ("" when there was nothing to say).
const StatusMessage& AppFilesWarning();
void SetAppFilesWarning(StatusMessage warning);

// The settings file and the log file in use.
std::string SettingsFileName();
std::string LogFileName();
