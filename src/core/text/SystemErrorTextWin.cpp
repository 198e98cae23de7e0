#include "text/SystemErrorText.h"

#include "udp/SocketPlatform.h"

#include <cstring>

// The Windows C runtime's texts are English whatever the language; errno values come from the
// platform layers, which map Windows' own errors to them.
std::string SystemErrorText(int error) {
    return std::strerror(error);
}

std::string LookupErrorText(int result) {
    return platform::LookupErrorText(result, 0);
}
