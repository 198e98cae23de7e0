#pragma once

#include "udp/SocketPlatform.h"

#include <cstddef>
#include <string>

// What the receiver's platform files share.

// The largest datagram either family carries, rounded up: no datagram is ever cut.
constexpr std::size_t kSlotSize = 65536;

// Throws SocketError with `what` and the system's text for `error`.
[[noreturn]] void FailReceiving(const std::string& what, int error);
