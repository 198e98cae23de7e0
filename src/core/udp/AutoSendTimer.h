#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>

// What the send engine needs of the automatic-send timer.
class AutoSendTimer {
  public:
    virtual ~AutoSendTimer() = default;
    // Disabling cancels the countdown; enabling starts a full new one of the current interval.
    // An enabled timer with interval 0 never ticks.
    virtual void SetEnabled(bool enabled) = 0;
    // Takes effect at the next enabling.
    virtual void SetInterval(std::uint32_t milliseconds) = 0;
    // One tick at `deadline` on the steady clock, or as soon as it can when that has passed,
    // then none until told again; replaces any countdown. Accurate to about a millisecond.
    // SetEnabled(false) cancels it. By default a countdown of the whole milliseconds to the
    // deadline, rounded up: its later ticks, should the caller not set a new deadline, find
    // nothing due.
    virtual void SetDeadline(std::chrono::steady_clock::time_point deadline) {
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        SetInterval(static_cast<std::uint32_t>(
            std::clamp<std::int64_t>(wait.count(), 1, std::numeric_limits<std::uint32_t>::max())));
        SetEnabled(true);
    }
};
