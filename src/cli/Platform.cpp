#include "Platform.h"

#include "text/SystemErrorText.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <string>

namespace {

[[noreturn]] void Fail(const char* what) {
    throw std::runtime_error(std::string(what) + ": " + SystemErrorText(errno));
}

sigset_t EndingSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

} // namespace

SignalWatch::SignalWatch() {
    const sigset_t set = EndingSignals();
    // Held back before the descriptor exists, so no signal between the two ends the process.
    if (::sigprocmask(SIG_BLOCK, &set, nullptr) != 0) {
        Fail("Cannot hold back SIGINT and SIGTERM");
    }
    handle_ = ::signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
    if (handle_ < 0) {
        Fail("Cannot watch for SIGINT and SIGTERM");
    }
}

SignalWatch::~SignalWatch() {
    ::close(static_cast<int>(handle_));
    const sigset_t set = EndingSignals();
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

bool SignalWatch::Caught() {
    signalfd_siginfo info{};
    while (::read(static_cast<int>(handle_), &info, sizeof info) ==
           static_cast<ssize_t>(sizeof info)) {
        caught_ = true;
    }
    return caught_;
}

IntervalTimer::IntervalTimer() {
    handle_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (handle_ < 0) {
        Fail("Cannot create a timer");
    }
}

IntervalTimer::~IntervalTimer() {
    ::close(static_cast<int>(handle_));
}

void IntervalTimer::SetEnabled(bool enabled) {
    itimerspec spec{};
    if (enabled && interval_ != 0) {
        spec.it_interval.tv_sec = static_cast<time_t>(interval_ / 1000);
        spec.it_interval.tv_nsec = static_cast<long>(interval_ % 1000) * 1000000L;
        spec.it_value = spec.it_interval;
    }
    ::timerfd_settime(static_cast<int>(handle_), 0, &spec, nullptr); // a zero value disarms it
}

void IntervalTimer::SetDeadline(std::chrono::steady_clock::time_point deadline) {
    // The steady clock is CLOCK_MONOTONIC, the timer's clock: its time points are absolute
    // times of that clock.
    const auto ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(deadline.time_since_epoch());
    itimerspec spec{};
    spec.it_value.tv_sec = static_cast<time_t>(ns.count() / 1000000000);
    spec.it_value.tv_nsec = static_cast<long>(ns.count() % 1000000000);
    if (spec.it_value.tv_sec <= 0 && spec.it_value.tv_nsec <= 0) {
        spec.it_value.tv_nsec = 1; // zero would disarm it
    }
    ::timerfd_settime(static_cast<int>(handle_), TFD_TIMER_ABSTIME, &spec, nullptr);
}

void IntervalTimer::SetInterval(std::uint32_t milliseconds) {
    interval_ = milliseconds;
}

std::uint64_t IntervalTimer::TakeExpirations() {
    std::uint64_t count = 0;
    if (::read(static_cast<int>(handle_), &count, sizeof count) !=
        static_cast<ssize_t>(sizeof count)) {
        return 0;
    }
    return count;
}

void WaitReadable(const std::vector<WaitHandle>& handles,
                  std::optional<std::chrono::nanoseconds> timeout, std::vector<bool>& ready) {
    std::vector<pollfd> polled;
    polled.reserve(handles.size());
    for (const WaitHandle handle : handles) {
        polled.push_back(pollfd{static_cast<int>(handle), POLLIN, 0});
    }
    timespec limit{};
    if (timeout) {
        const auto ns = timeout->count() < 0 ? 0 : timeout->count();
        limit.tv_sec = static_cast<time_t>(ns / 1000000000);
        limit.tv_nsec = static_cast<long>(ns % 1000000000);
    }
    const int result = ::ppoll(polled.data(), polled.size(), timeout ? &limit : nullptr, nullptr);
    ready.assign(handles.size(), false);
    if (result <= 0) {
        return; // the time passed, or a signal came
    }
    for (std::size_t i = 0; i < polled.size(); ++i) {
        ready[i] = (polled[i].revents & (POLLIN | POLLERR | POLLHUP)) != 0;
    }
}

bool StandardErrorIsTerminal() {
    return ::isatty(STDERR_FILENO) == 1;
}

std::int64_t RealTimeNs() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

std::vector<std::string> ProgramArguments(int argc, char** argv) {
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

namespace {

StreamRead ReadDescriptor(int fd, std::string& bytes, std::size_t limit) {
    bytes.clear();
    char buffer[65536];
    while (true) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return StreamRead::Failed;
        }
        if (got == 0) {
            return StreamRead::Done;
        }
        if (bytes.size() + static_cast<std::size_t>(got) > limit) {
            bytes.clear();
            return StreamRead::TooLarge;
        }
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
}

} // namespace

StreamRead ReadStandardInput(std::string& bytes, std::size_t limit) {
    return ReadDescriptor(STDIN_FILENO, bytes, limit);
}

StreamRead ReadStreamFile(const std::string& fileName, std::string& bytes, std::size_t limit) {
    const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        bytes.clear();
        return StreamRead::Failed;
    }
    const StreamRead result = ReadDescriptor(fd, bytes, limit);
    ::close(fd);
    return result;
}
