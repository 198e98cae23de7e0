#include "AppPaths.h"

#include "Environment.h"
#include "files/AppFiles.h"
#include "text/SystemErrorText.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <utility>
#include <vector>

#ifndef KORVANE_INSTALL_BINDIR
#define KORVANE_INSTALL_BINDIR ""
#endif

namespace {

constexpr const char* kUserFolderName = "korvane";

bool IsWithin(const std::string& folder, const std::string& top) {
    return folder == top || folder.compare(0, top.size() + 1, top + "/") == 0;
}

// Folders that belong to the system's packages: a copy there is installed, not portable, and
// files written beside it would be nobody's (even when root may write there).
bool IsInstallFolder(const std::string& folder) {
    const std::string configured = KORVANE_INSTALL_BINDIR;
    return (!configured.empty() && folder == configured) || IsWithin(folder, "/usr") ||
           IsWithin(folder, "/bin") || IsWithin(folder, "/sbin");
}

// An absolute folder from the environment, or "" (the base directory rules ignore relative
// values).
std::string AbsoluteOrEmpty(const std::string& value) {
    return !value.empty() && value[0] == '/' ? value : std::string();
}

std::string HomeFolder() {
    std::string home = Getenv("HOME");
    if (!home.empty()) {
        return home;
    }
    if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir) {
        return entry->pw_dir;
    }
    return {};
}

std::string Reason(int error) {
    return SystemErrorText(error);
}

std::string Reason(const std::error_code& error) {
    return error.category() == std::generic_category() || error.category() == std::system_category()
               ? SystemErrorText(error.value())
               : error.message();
}

// Makes `folder` and any missing parents, private to the user (mode 0700) as the base directory
// rules ask of the folders an application makes there. Returns the error of the step that
// failed; a file in the way is "Not a directory".
std::error_code MakeFolders(const std::string& folder) {
    namespace fs = std::filesystem;
    std::error_code error;
    std::vector<fs::path> missing; // from `folder` up to the first that exists
    for (fs::path at = folder; !fs::exists(at, error) && at.has_relative_path();
         at = at.parent_path()) {
        missing.push_back(at);
    }
    if (fs::create_directories(folder, error); error) {
        return error;
    }
    for (const fs::path& made : missing) {
        fs::permissions(made, fs::perms::owner_all, error);
    }
    return {};
}

bool Exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// Copies a readable regular file through a temporary file and a rename, so a copy cut short
// never looks like the user's settings. Nothing happens when the source cannot be read.
void CopyStartingFile(const std::string& from, const std::string& to) {
    struct stat info {};
    if (::stat(from.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return;
    }
    std::ifstream in(from, std::ios::binary);
    if (!in) {
        return;
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) {
        return;
    }
    const std::string temporary = to + ".starting";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text.str();
        out.flush();
        if (!out) {
            out.close();
            std::remove(temporary.c_str());
            return;
        }
    }
    if (std::rename(temporary.c_str(), to.c_str()) != 0) {
        std::remove(temporary.c_str());
    }
}

AppFileLocations& CurrentLocations() {
    static AppFileLocations locations = DetectAppFileLocations();
    return locations;
}

StatusMessage& CurrentWarning() {
    static StatusMessage warning;
    return warning;
}

} // namespace

AppFileLocations ChooseAppFileLocations(const std::string& executablePath, bool folderWritable,
                                        const UserFolders& user) {
    AppFileLocations beside;
    beside.settingsFile = ReplaceExtension(executablePath, ".json");
    beside.logFile = ReplaceExtension(executablePath, ".log");
    if (folderWritable && !IsInstallFolder(FolderOf(executablePath))) {
        return beside;
    }
    std::string config = AbsoluteOrEmpty(user.xdgConfigHome);
    std::string state = AbsoluteOrEmpty(user.xdgStateHome);
    const std::string home = AbsoluteOrEmpty(user.home);
    if (config.empty() && !home.empty()) {
        config = home + "/.config";
    }
    if (state.empty() && !home.empty()) {
        state = home + "/.local/state";
    }
    if (config.empty() || state.empty()) {
        return beside;
    }
    AppFileLocations inUserFolders;
    inUserFolders.settingsFile = config + "/" + kUserFolderName + "/korvane.json";
    inUserFolders.logFile = state + "/" + kUserFolderName + "/korvane.log";
    inUserFolders.startingSettingsFile = beside.settingsFile;
    inUserFolders.besideExecutable = false;
    return inUserFolders;
}

std::string ExecutablePath() {
    std::string path(4096, '\0');
    const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) {
        return {};
    }
    path.resize(static_cast<std::size_t>(length));
    return path;
}

AppFileLocations DetectAppFileLocations() {
    const std::string executable = ExecutablePath();
    const bool writable =
        !executable.empty() && ::access(FolderOf(executable).c_str(), W_OK | X_OK) == 0;
    return ChooseAppFileLocations(
        executable, writable,
        UserFolders{HomeFolder(), Getenv("XDG_CONFIG_HOME"), Getenv("XDG_STATE_HOME")});
}

StatusMessage PrepareAppFiles(AppFileLocations& locations) {
    const std::string settingsFolder = FolderOf(locations.settingsFile);
    if (!locations.besideExecutable) {
        MakeFolders(FolderOf(locations.logFile)); // a failure shows when the log file is opened
        if (const std::error_code error = MakeFolders(settingsFolder)) {
            if (Exists(locations.startingSettingsFile)) {
                locations.settingsFile = locations.startingSettingsFile;
            }
            return StatusMessage(
                QT_TRANSLATE_NOOP("AppStatus",
                                  "Settings cannot be saved: the folder %1 cannot be made (%2)"),
                settingsFolder, Reason(error));
        }
        if (!Exists(locations.settingsFile) && !locations.startingSettingsFile.empty()) {
            CopyStartingFile(locations.startingSettingsFile, locations.settingsFile);
        }
    }
    if (::access(settingsFolder.c_str(), W_OK | X_OK) != 0) {
        return StatusMessage(
            QT_TRANSLATE_NOOP("AppStatus",
                              "Settings cannot be saved: the folder %1 is not writable (%2)"),
            settingsFolder, Reason(errno));
    }
    // The settings writer leaves a file without write permission alone, whoever runs it.
    struct stat info {};
    if (::stat(locations.settingsFile.c_str(), &info) == 0 &&
        (::access(locations.settingsFile.c_str(), W_OK) != 0 ||
         (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)) {
        return StatusMessage(
            QT_TRANSLATE_NOOP("AppStatus", "Settings cannot be saved: %1 is read-only"),
            locations.settingsFile);
    }
    return {};
}

AppFileLocations& AppFiles() {
    return CurrentLocations();
}

void UseSettingsFileNamed(const std::string& fileName) {
    std::error_code error;
    const std::filesystem::path full = std::filesystem::absolute(fileName, error);
    AppFileLocations& locations = CurrentLocations();
    locations.settingsFile = error ? fileName : full.lexically_normal().string();
    locations.startingSettingsFile.clear();
    locations.namedOnCommandLine = true;
}

const StatusMessage& AppFilesWarning() {
    return CurrentWarning();
}

void SetAppFilesWarning(StatusMessage warning) {
    CurrentWarning() = std::move(warning);
}

std::string SettingsFileName() {
    return AppFiles().settingsFile;
}

std::string LogFileName() {
    return AppFiles().logFile;
}
