#pragma once

#include <cstdint>

namespace platform {

// A socket as the platform names it (a descriptor, or Winsock's SOCKET), without its headers.
#ifdef _WIN32
using NativeSocket = std::uintptr_t;
constexpr NativeSocket kNoSocket = ~NativeSocket{0}; // INVALID_SOCKET
#else
using NativeSocket = int;
constexpr NativeSocket kNoSocket = -1;
#endif

} // namespace platform
