#pragma once

#include "log/CSingleton.h"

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

// The process-wide logger. Each text is cut to 2046 characters, ended with a line feed, and
// delivered whole and in call order to the log file and the callback, under one module lock.
class CLog final : public CSingleton<CLog> {
  public:
    static constexpr int MaxTextLength = 2046;

    ~CLog() override = default;

    // printf-style. A ready-made text is logged as Print("%s", text). Never throws.
    void Print(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // Closes any open log file, then opens `name` for appending. Returns 0 when a file is open
    // afterwards, -1 when the name is empty or the file cannot be opened (the name is then "").
    int SetLogFile(std::string name);

    // Replaces the callback; an empty one switches callback delivery off. Takes no lock.
    void SetCallback(LogCallback cb);
    // The registered callback, so a receiver can tell whether it is still the one. Takes no lock.
    const LogCallback& Callback() const { return callback; }

    // Flush the file after every write.
    void SetFlush(bool on);
    // Restart the file when a write takes it past this many bytes; 0 means no limit.
    void SetMaxFileSize(std::uint32_t bytes);

    std::string FileName() const;

  private:
    friend class CSingleton<CLog>;
    CLog() = default;

    LogCallback callback;
    std::string fileName;
    bool flush = false;
    std::uint32_t maxFileSize = 0;
};
