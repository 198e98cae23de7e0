#include "Platform.h"

#include "text/WideText.h"

#include <windows.h>

#include <shellapi.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <limits>
#include <set>
#include <stdexcept>
#include <string>

// Windows' counterparts: Ctrl+C, Ctrl+Break and the console's close come to a handler thread,
// which sets an event; the timer is a waitable timer; waiting is WaitForMultipleObjects.

namespace {

[[noreturn]] void Fail(const char* what) {
    throw std::runtime_error(std::string(what) + ": " + WindowsErrorText(::GetLastError()));
}

HANDLE endingEvent = nullptr;
std::atomic<bool> ending{false};

BOOL WINAPI OnConsoleEvent(DWORD type) {
    switch (type) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
        ending = true;
        ::SetEvent(endingEvent);
        return TRUE; // the program ends by itself, after its summary
    default:
        return FALSE;
    }
}

// A wait that an auto-reset timer ended took its expiry with it: kept here for TakeExpirations.
HANDLE expiredTimer = nullptr;
std::set<HANDLE> timers; // the interval timers, whose waits take their expiry

HANDLE AsHandle(WaitHandle handle) {
    return reinterpret_cast<HANDLE>(handle);
}

} // namespace

SignalWatch::SignalWatch() {
    endingEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (endingEvent == nullptr || !::SetConsoleCtrlHandler(OnConsoleEvent, TRUE)) {
        Fail("Cannot watch for Ctrl+C");
    }
    handle_ = reinterpret_cast<WaitHandle>(endingEvent);
}

SignalWatch::~SignalWatch() {
    ::SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
    ::CloseHandle(endingEvent);
    endingEvent = nullptr;
}

bool SignalWatch::Caught() {
    caught_ = caught_ || ending;
    return caught_;
}

IntervalTimer::IntervalTimer() {
    HANDLE timer = ::CreateWaitableTimerW(nullptr, FALSE, nullptr);
    if (timer == nullptr) {
        Fail("Cannot create a timer");
    }
    handle_ = reinterpret_cast<WaitHandle>(timer);
    timers.insert(timer);
}

IntervalTimer::~IntervalTimer() {
    timers.erase(AsHandle(handle_));
    ::CloseHandle(AsHandle(handle_));
}

void IntervalTimer::SetEnabled(bool enabled) {
    rearm_ = false;
    if (!enabled || interval_ == 0) {
        ::CancelWaitableTimer(AsHandle(handle_));
        return;
    }
    // The timer's period is a signed 32-bit count of milliseconds: a longer one (from 24.8 days)
    // is one expiry at a time, set again when it is taken.
    rearm_ = interval_ > static_cast<std::uint32_t>(std::numeric_limits<LONG>::max());
    LARGE_INTEGER due{};
    due.QuadPart = -static_cast<LONGLONG>(interval_) * 10000; // relative, in 100 ns
    if (!::SetWaitableTimer(AsHandle(handle_), &due, rearm_ ? 0 : static_cast<LONG>(interval_),
                            nullptr, nullptr, FALSE)) {
        Fail("Cannot set a timer");
    }
}

void IntervalTimer::SetDeadline(std::chrono::steady_clock::time_point deadline) {
    rearm_ = false;
    // A waitable timer takes a wall-clock time or a time from now: the deadline as a time from
    // now, at least one tick of 100 ns (zero would be refused).
    const auto wait = std::chrono::duration_cast<std::chrono::nanoseconds>(
        deadline - std::chrono::steady_clock::now());
    LARGE_INTEGER due{};
    due.QuadPart = -std::max<LONGLONG>(1, static_cast<LONGLONG>(wait.count() / 100));
    ::SetWaitableTimer(AsHandle(handle_), &due, 0, nullptr, nullptr, FALSE);
}

void IntervalTimer::SetInterval(std::uint32_t milliseconds) {
    interval_ = milliseconds;
}

std::uint64_t IntervalTimer::TakeExpirations() {
    // An auto-reset timer: one wait takes one expiry; missed periods are not made up.
    bool expired = false;
    if (expiredTimer == AsHandle(handle_)) {
        expiredTimer = nullptr;
        expired = true;
    } else {
        expired = ::WaitForSingleObject(AsHandle(handle_), 0) == WAIT_OBJECT_0;
    }
    if (expired && rearm_) {
        SetEnabled(true);
    }
    return expired ? 1 : 0;
}

void WaitReadable(const std::vector<WaitHandle>& handles,
                  std::optional<std::chrono::nanoseconds> timeout, std::vector<bool>& ready) {
    std::vector<HANDLE> objects;
    for (const WaitHandle handle : handles) {
        objects.push_back(AsHandle(handle));
    }
    DWORD wait = INFINITE;
    if (timeout) {
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(*timeout).count();
        wait = ms < 0 ? 0 : static_cast<DWORD>(ms);
    }
    ready.assign(handles.size(), false);
    const DWORD result =
        ::WaitForMultipleObjects(static_cast<DWORD>(objects.size()), objects.data(), FALSE, wait);
    if (result >= WAIT_OBJECT_0 + objects.size()) {
        return; // the time passed
    }
    // The one that woke the wait; the others are looked at again by the next wait.
    const std::size_t woke = result - WAIT_OBJECT_0;
    ready[woke] = true;
    if (timers.count(objects[woke]) != 0) {
        expiredTimer = objects[woke];
    }
}

bool StandardErrorIsTerminal() {
    DWORD mode = 0;
    return ::GetConsoleMode(::GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

std::int64_t RealTimeNs() {
    FILETIME now{};
    ::GetSystemTimePreciseAsFileTime(&now);
    const std::int64_t ticks =
        (static_cast<std::int64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    // 100 ns ticks since 1601; the Unix epoch is 11,644,473,600 seconds later.
    return (ticks - 116444736000000000LL) * 100;
}

std::vector<std::string> ProgramArguments(int, char**) {
    // The narrow argv is in the ANSI code page; the wide command line keeps every character.
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::vector<std::string> words;
    for (int i = 1; wide != nullptr && i < count; ++i) {
        words.push_back(Utf8FromWide(wide[i]));
    }
    ::LocalFree(wide);
    return words;
}

namespace {

StreamRead ReadStream(std::FILE* stream, std::string& bytes, std::size_t limit) {
    bytes.clear();
    char buffer[65536];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, stream)) > 0) {
        if (bytes.size() + got > limit) {
            bytes.clear();
            return StreamRead::TooLarge;
        }
        bytes.append(buffer, got);
    }
    return std::ferror(stream) == 0 ? StreamRead::Done : StreamRead::Failed;
}

} // namespace

StreamRead ReadStandardInput(std::string& bytes, std::size_t limit) {
    ::_setmode(::_fileno(stdin), _O_BINARY); // no line-end translation, no stop at Ctrl+Z
    return ReadStream(stdin, bytes, limit);
}

StreamRead ReadStreamFile(const std::string& fileName, std::string& bytes, std::size_t limit) {
    std::FILE* stream = ::_wfopen(WideFromUtf8(fileName).c_str(), L"rb");
    if (stream == nullptr) {
        bytes.clear();
        return StreamRead::Failed;
    }
    const StreamRead result = ReadStream(stream, bytes, limit);
    std::fclose(stream);
    return result;
}
