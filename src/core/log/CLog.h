#pragma once

// The formats Print takes are C99's (%zu, %lld) on every platform; mingw's "printf" would check
// them against the old Microsoft runtime's.
#ifdef _WIN32
#define KORVANE_PRINTF gnu_printf
#else
#define KORVANE_PRINTF printf
#endif

#include "log/CSingleton.h"
#include "status/StatusMessage.h"

#include <chrono>
#include <cstdint>
#include <string>

// A bound method: a target object and a member function taking the logged text. The text is
// valid only during the call.
struct LogCallback {
    void* object = nullptr;
    void (*function)(void* object, const char* text) = nullptr;

    bool IsSet() const { return function != nullptr; }
    void operator()(const char* text) const { function(object, text); }

    // LogCallback::Bind<&Receiver::OnLog>(receiver)
    template <auto Method, class T> static LogCallback Bind(T* target) {
        LogCallback cb;
        cb.object = target;
        cb.function = [](void* obj, const char* text) { (static_cast<T*>(obj)->*Method)(text); };
        return cb;
    }
};

// A bound method taking a notice as its parts (see StatusMessage), valid only during the call.
struct NoticeCallback {
    void* object = nullptr;
    void (*function)(void* object, const StatusMessage& notice) = nullptr;

    bool IsSet() const { return function != nullptr; }
    void operator()(const StatusMessage& notice) const { function(object, notice); }

    // NoticeCallback::Bind<&Receiver::OnNotice>(receiver)
    template <auto Method, class T> static NoticeCallback Bind(T* target) {
        NoticeCallback cb;
        cb.object = target;
        cb.function = [](void* obj, const StatusMessage& notice) {
            (static_cast<T*>(obj)->*Method)(notice);
        };
        return cb;
    }
};

// The process-wide logger. Each text is cut to 2046 characters, ended with a line feed, and
// delivered whole and in call order to the log file and the callback, under one module lock.
//
// The log file keeps whole lines: each text goes to the system in one write and is either all
// in the file or not at all (a write cut short by a full disk is taken back), so it is visible
// to readers at once and survives a crash of the program. When the file cannot be opened or
// written, the logger says so once, as a notice (see SetNoticeCallback), and tries again: a
// failed open about once a second, a failed write at the next text; when it succeeds again it
// says that too. When the path no longer names the open file (a log rotation renamed or deleted
// it), the next text, looked at about once a second, goes to a new file at the path, which starts
// with the line "Log file reopened: <path>". A file that was copied and cut to nothing in place
// goes on taking the texts at its end.
class CLog final : public CSingleton<CLog> {
  public:
    static constexpr int MaxTextLength = 2046;

    ~CLog() override = default;

    // printf-style. A ready-made text is logged as Print("%s", text). Never throws.
    void Print(const char* format, ...) __attribute__((format(KORVANE_PRINTF, 2, 3)));

    // Closes any open log file, then opens `name` for appending. Returns 0 when a file is open
    // afterwards, -1 when the name is empty or the file cannot be opened (the name is then "";
    // the logger tells it and keeps trying to open `name` until the next SetLogFile).
    int SetLogFile(std::string name);

    // Replaces the callback; an empty one switches callback delivery off. Takes no lock.
    void SetCallback(LogCallback cb);
    // The registered callback, so a receiver can tell whether it is still the one. Takes no lock.
    const LogCallback& Callback() const { return callback; }

    // Where the logger tells about its own file ("Log file ...: cannot write ..."), for the
    // status line; called under the module lock, from whichever thread logs, so the receiver
    // only hands the text on. The same notices also reach the callback, as texts of their own
    // (one that comes before a callback is set is given to the first callback set). A trouble
    // that SetLogFile ends without a word (another file, or none) is told as the empty text.
    // The same file refused again for the same reason is not told again.
    void SetNoticeCallback(LogCallback cb);
    // The same notices as their parts, for a receiver that shows them translated; the English
    // text goes to the log all the same. Called like the notice callback, before it (an ended
    // trouble as the empty message).
    void SetNoticeMessageCallback(NoticeCallback cb);
    // The trouble with the log file that was told and still stands, or an empty message when
    // there is none.
    StatusMessage FileTrouble() const;

    // Sync the file to the disk after every write (without it, about once a second and at
    // every close).
    void SetFlush(bool on);
    // When a write takes the file past this many bytes, the file is renamed to "<name>.1"
    // (replacing an older one) and a new one starts with the line "Earlier lines of this log are
    // in <name>.1"; 0 means no limit.
    void SetMaxFileSize(std::uint32_t bytes);
    // How often the logger looks at the log file's path again (a failed open tried again, a
    // rotated file followed); one second unless changed, zero for every text.
    void SetFileCheckInterval(std::chrono::steady_clock::duration interval);

    std::string FileName() const;

  private:
    friend class CSingleton<CLog>;
    CLog() = default;

    void Notice(const StatusMessage& notice);
    void NoticeTroubleGone();
    void TellTrouble(StatusMessage notice);
    void TellOpenFailure();
    bool OpenWanted(bool truncate);
    void FollowRotation();
    void MoveFileAside();
    void WriteToFile(const char* text, std::size_t size);

    LogCallback callback;
    LogCallback noticeCallback;
    NoticeCallback noticeMessageCallback;
    std::string fileName;
    bool flush = false;
    std::uint32_t maxFileSize = 0;
};
