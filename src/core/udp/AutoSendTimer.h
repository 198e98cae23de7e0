#pragma once

#include <cstdint>

// What the send engine needs of the automatic-send timer.
class AutoSendTimer {
  public:
    virtual ~AutoSendTimer() = default;
    // Disabling cancels the countdown; enabling starts a full new one of the current interval.
    // An enabled timer with interval 0 never ticks.
    virtual void SetEnabled(bool enabled) = 0;
    // Takes effect at the next enabling.
    virtual void SetInterval(std::uint32_t milliseconds) = 0;
};
