#include "log/CLog.h"

#include "files/PlatformFile.h"
#include "log/Mutex.h"
#include "text/SystemErrorText.h"

#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kSyncEvery = std::chrono::seconds(1);

// Module state, outside the logger object: destroying the logger leaves an open file open.
Mutex moduleMutex;
platform::File logFile;
// The file asked for, kept while it cannot be opened so that the logger can try again.
std::string wantedName;
// A failure was told and has not been mended yet, and what was told.
bool troubleTold = false;
StatusMessage troubleMessage;
// How often the path is looked at: a failed open is tried again, and an open file is compared
// with what the path names now (a log rotation renames or deletes it).
Clock::duration fileCheckEvery = std::chrono::seconds(1);
Clock::time_point nextOpenTry;
Clock::time_point nextPathCheck;
Clock::time_point lastSync;
bool unsynced = false;
// The last write took the file past its size limit.
bool pastLimit = false;
// The file could not be moved aside at its size limit; not tried again until SetLogFile.
bool asideRefused = false;
// A notice given while no callback was set, for the first callback.
std::string heldNotice;

void CloseLogFile() {
    if (logFile.IsOpen()) {
        logFile.SyncData(); // texts are on the disk at every close
        logFile.Close();
    }
    unsynced = false;
}

// One text, whole or not at all. False with errno set when it is not in the file.
bool WriteWhole(platform::File& file, const char* text, std::size_t size, std::uint64_t& endAfter) {
    platform::FileInfo info;
    if (!file.Info(info)) {
        return false;
    }
    const std::uint64_t before = info.size;
    std::size_t done = 0;
    while (done < size) {
        const long long written = file.Write(text + done, size - done);
        if (written <= 0) {
            const int error = written < 0 ? errno : ENOSPC;
            if (done > 0 && !file.Truncate(before)) {
                // Nothing more can be done; the next text starts after the cut one.
            }
            errno = error;
            return false;
        }
        done += static_cast<std::size_t>(written);
    }
    endAfter = before + size;
    return true;
}

// Whether `file` is still the file that `path` names. A path that cannot be looked at for any
// other reason than being gone counts as the same: there is nothing better to write to.
bool PathStillNames(const std::string& path, const platform::File& file) {
    platform::FileInfo named, open;
    if (!file.Info(open)) {
        return true;
    }
    if (open.links == 0) {
        return false; // deleted; on Windows its name stays until it is closed
    }
    if (!platform::PathInfo(path, named, true)) {
        return errno != ENOENT && errno != ENOTDIR;
    }
    return named.SameFileAs(open);
}

StatusMessage CannotOpen(const std::string& name, int error) {
    return StatusMessage(QT_TRANSLATE_NOOP("AppStatus",
                                           "Log file %1: cannot open (%2); texts are not kept in "
                                           "the file until it can be opened"),
                         name, SystemErrorText(error));
}

bool SameMessage(const StatusMessage& a, const StatusMessage& b) {
    return a.format == b.format && a.args == b.args && a.argCount == b.argCount;
}

} // namespace

void CLog::Notice(const StatusMessage& notice) {
    const std::string text = notice.Text();
    const std::string line = text + "\n";
    if (callback.IsSet()) {
        callback(line.c_str());
    } else {
        heldNotice = line;
    }
    if (noticeMessageCallback.IsSet()) {
        noticeMessageCallback(notice);
    }
    if (noticeCallback.IsSet()) {
        noticeCallback(text.c_str());
    }
}

// A told trouble ended without a word of its own (another file set, or none).
void CLog::NoticeTroubleGone() {
    if (noticeMessageCallback.IsSet()) {
        noticeMessageCallback(StatusMessage());
    }
    if (noticeCallback.IsSet()) {
        noticeCallback("");
    }
}

void CLog::TellTrouble(StatusMessage notice) {
    troubleTold = true;
    troubleMessage = std::move(notice);
    Notice(troubleMessage);
}

void CLog::TellOpenFailure() {
    nextOpenTry = Clock::now() + fileCheckEvery;
    TellTrouble(CannotOpen(wantedName, errno));
}

bool CLog::OpenWanted(bool truncate) {
    platform::File file =
        platform::File::Open(wantedName, platform::Access::Append, {true, truncate, false});
    if (!file.IsOpen()) {
        return false;
    }
    platform::FileInfo info;
    if (!file.Info(info) || !info.regular) {
        errno = EINVAL; // a pipe or device would block or swallow the texts
        return false;
    }
    logFile = std::move(file);
    fileName = wantedName;
    lastSync = Clock::now();
    nextPathCheck = lastSync + fileCheckEvery;
    return true;
}

// A log rotation renamed or deleted the open file: the texts go to a new file at the path, which
// starts by saying so (the log window hears it too).
void CLog::FollowRotation() {
    const Clock::time_point now = Clock::now();
    if (now < nextPathCheck) {
        return;
    }
    nextPathCheck = now + fileCheckEvery;
    if (PathStillNames(wantedName, logFile)) {
        return;
    }
    CloseLogFile();
    if (!OpenWanted(false)) {
        TellOpenFailure();
        return;
    }
    const std::string line = "Log file reopened: " + wantedName + "\n";
    std::uint64_t end = 0;
    WriteWhole(logFile, line.data(), line.size(), end);
    if (callback.IsSet()) {
        callback(line.c_str());
    }
}

void CLog::WriteToFile(const char* text, std::size_t size) {
    if (!logFile.IsOpen() && !wantedName.empty() && Clock::now() >= nextOpenTry) {
        if (!OpenWanted(false)) {
            nextOpenTry = Clock::now() + fileCheckEvery;
        }
    } else if (logFile.IsOpen()) {
        FollowRotation();
    }
    if (!logFile.IsOpen()) {
        return;
    }
    std::uint64_t end = 0;
    if (!WriteWhole(logFile, text, size, end)) {
        if (!troubleTold) {
            TellTrouble(StatusMessage(
                QT_TRANSLATE_NOOP("AppStatus",
                                  "Log file %1: cannot write (%2); texts are not kept in the file "
                                  "until it can be written again"),
                fileName, SystemErrorText(errno)));
        }
        return;
    }
    if (troubleTold) {
        troubleTold = false;
        troubleMessage = StatusMessage();
        Notice(
            StatusMessage(QT_TRANSLATE_NOOP("AppStatus", "Log file %1: written again"), fileName));
    }
    unsynced = true;
    if (flush || Clock::now() - lastSync >= kSyncEvery) {
        logFile.SyncData();
        lastSync = Clock::now();
        unsynced = false;
    }
    pastLimit = maxFileSize != 0 && end > maxFileSize;
}

// The file past its size limit goes aside whole, as "<name>.1" (replacing an older one), and a
// new file at the path starts with a line that says where the earlier lines are. When it cannot
// be moved the file grows on: nothing is dropped to keep it small.
void CLog::MoveFileAside() {
    const std::string aside = wantedName + ".1";
    if (!PathStillNames(wantedName, logFile)) {
        nextPathCheck = Clock::now(); // moved already, by another writer: follow it
        FollowRotation();
        return;
    }
    if (asideRefused) {
        return;
    }
    if (!platform::RenameOver(wantedName, aside)) {
        asideRefused = true; // told once for this file, not at every text
        const StatusMessage notice(
            QT_TRANSLATE_NOOP("AppStatus",
                              "Log file %1: cannot move it to %2 at its size limit (%3); it "
                              "grows past the limit"),
            fileName, aside, SystemErrorText(errno));
        const std::string line = notice.Text() + "\n";
        std::uint64_t end = 0;
        WriteWhole(logFile, line.data(), line.size(), end);
        Notice(notice);
        return;
    }
    CloseLogFile();
    if (!OpenWanted(false)) {
        TellOpenFailure();
        return;
    }
    const std::string line = "Earlier lines of this log are in " + aside + "\n";
    std::uint64_t end = 0;
    WriteWhole(logFile, line.data(), line.size(), end);
    if (callback.IsSet()) {
        callback(line.c_str());
    }
}

void CLog::Print(const char* format, ...) {
    ScopedLock<Mutex> lock(moduleMutex);

    // 2046 characters, the line feed that makes each text a line of its own, and the NUL.
    char buffer[MaxTextLength + 2];
    va_list args;
    va_start(args, format);
    int length = std::vsnprintf(buffer, MaxTextLength + 1, format, args);
    va_end(args);
    if (length < 0) {
        length = 0; // an encoding error logs an empty line rather than garbage
    } else if (length > MaxTextLength) {
        length = MaxTextLength;
    }
    buffer[length] = '\n';
    buffer[length + 1] = '\0';
    const std::size_t size = static_cast<std::size_t>(length) + 1;

    WriteToFile(buffer, size);
    if (callback.IsSet()) {
        callback(buffer);
    }
    if (pastLimit) {
        pastLimit = false;
        MoveFileAside(); // after the text that took it there, in the log window too
    }
}

int CLog::SetLogFile(std::string name) {
    ScopedLock<Mutex> lock(moduleMutex);
    CloseLogFile();
    // The same file refused again for the same reason (the log window's check box set as it
    // already was, the settings dialog closed) was told already.
    const bool wasTold = troubleTold;
    const StatusMessage toldBefore =
        troubleTold && name == wantedName ? troubleMessage : StatusMessage();
    wantedName = std::move(name);
    fileName.clear();
    asideRefused = false;
    troubleTold = false;
    troubleMessage = StatusMessage();
    if (!wantedName.empty()) {
        if (OpenWanted(false)) {
            if (wasTold) {
                NoticeTroubleGone();
            }
            return 0;
        }
        nextOpenTry = Clock::now() + fileCheckEvery;
        StatusMessage notice = CannotOpen(wantedName, errno);
        if (SameMessage(notice, toldBefore)) {
            troubleTold = true;
            troubleMessage = std::move(notice);
        } else {
            TellTrouble(std::move(notice));
        }
        return -1;
    }
    if (wasTold) {
        NoticeTroubleGone();
    }
    return -1;
}

void CLog::SetCallback(LogCallback cb) {
    callback = cb;
    if (callback.IsSet()) {
        ScopedLock<Mutex> lock(moduleMutex);
        if (!heldNotice.empty()) {
            const std::string held = std::move(heldNotice);
            heldNotice.clear();
            callback(held.c_str());
        }
    }
}

void CLog::SetNoticeCallback(LogCallback cb) {
    ScopedLock<Mutex> lock(moduleMutex);
    noticeCallback = cb;
}

void CLog::SetNoticeMessageCallback(NoticeCallback cb) {
    ScopedLock<Mutex> lock(moduleMutex);
    noticeMessageCallback = cb;
}

void CLog::SetFlush(bool on) {
    ScopedLock<Mutex> lock(moduleMutex);
    flush = on;
    if (on && logFile.IsOpen() && unsynced) {
        logFile.SyncData();
        unsynced = false;
    }
}

void CLog::SetFileCheckInterval(std::chrono::steady_clock::duration interval) {
    ScopedLock<Mutex> lock(moduleMutex);
    fileCheckEvery = interval;
    nextOpenTry = nextPathCheck = Clock::now();
}

void CLog::SetMaxFileSize(std::uint32_t bytes) {
    ScopedLock<Mutex> lock(moduleMutex);
    maxFileSize = bytes;
}

StatusMessage CLog::FileTrouble() const {
    ScopedLock<Mutex> lock(moduleMutex);
    return troubleTold ? troubleMessage : StatusMessage();
}

std::string CLog::FileName() const {
    ScopedLock<Mutex> lock(moduleMutex);
    return fileName;
}
