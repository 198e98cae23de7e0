#pragma once

#include "udp/AutoSendTimer.h"

#include <cstdint>

// A timer that never ticks, for tests that call the engine's ticks themselves.
class NoTimer final : public AutoSendTimer {
  public:
    void SetEnabled(bool) override {}
    void SetInterval(std::uint32_t) override {}
};
