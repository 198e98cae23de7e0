#pragma once

#include "udp/AutoSendTimer.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The few platform calls the command-line program makes besides sockets: signals, timers,
// waiting, the terminal test, its arguments and standard input. Platform.cpp on Linux,
// PlatformWin.cpp on Windows.

// What WaitReadable waits on: a descriptor on Linux, a waitable object's handle on Windows.
using WaitHandle = std::intptr_t;

// SIGINT and SIGTERM held back from their default action and taken as a request to end: the
// program finishes its summary and exits normally.
class SignalWatch final {
  public:
    SignalWatch();
    ~SignalWatch();
    SignalWatch(const SignalWatch&) = delete;
    SignalWatch& operator=(const SignalWatch&) = delete;

    // Readable when a signal is waiting.
    WaitHandle Handle() const { return handle_; }
    // Whether an ending signal has come (looked at now, without waiting).
    bool Caught();

  private:
    WaitHandle handle_ = -1;
    bool caught_ = false;
};

// The automatic-send timer of the send engine on a timerfd: periodic at its interval while
// enabled. A tick missed while the program was busy is not made up (the window's timer does
// the same).
class IntervalTimer final : public AutoSendTimer {
  public:
    IntervalTimer();
    ~IntervalTimer() override;
    IntervalTimer(const IntervalTimer&) = delete;
    IntervalTimer& operator=(const IntervalTimer&) = delete;

    void SetEnabled(bool enabled) override;
    void SetInterval(std::uint32_t milliseconds) override;
    // One expiry at `deadline` on the steady clock (at once when it has passed), then none.
    void SetDeadline(std::chrono::steady_clock::time_point deadline) override;

    // Readable when the timer has expired.
    WaitHandle Handle() const { return handle_; }
    // How many periods have ended since the last call (0 when none), without waiting.
    std::uint64_t TakeExpirations();

  private:
    WaitHandle handle_ = -1;
    std::uint32_t interval_ = 0;
    bool rearm_ = false; // a period the system's timer cannot repeat: set again at each expiry
};

// Waits until one of `handles` is readable or `timeout` has passed (nothing: no limit), also
// returning early for a signal. `ready[i]` says whether handles[i] is readable.
void WaitReadable(const std::vector<WaitHandle>& handles,
                  std::optional<std::chrono::nanoseconds> timeout, std::vector<bool>& ready);

// Whether standard error is a terminal (a live line is shown there only then).
bool StandardErrorIsTerminal();

// Now on CLOCK_REALTIME, in nanoseconds since the Unix epoch.
std::int64_t RealTimeNs();

// The program's arguments after its name, in UTF-8 (Windows gives them as UTF-16).
std::vector<std::string> ProgramArguments(int argc, char** argv);

enum class StreamRead { Done, TooLarge, Failed };

// All of standard input, byte for byte, as long as it holds at most `limit` bytes: TooLarge as
// soon as it has more (a stream such as /dev/zero never ends), Failed when it cannot be read.
StreamRead ReadStandardInput(std::string& bytes, std::size_t limit);
// The same for a file that is read as a stream: a pipe (the shell's <(...), a named pipe) or a
// device.
StreamRead ReadStreamFile(const std::string& fileName, std::string& bytes, std::size_t limit);
