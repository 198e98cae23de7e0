#include "udp/SocketPlatform.h"

#include "text/WideText.h"

#include <mutex>

namespace platform {

void StartSockets() {
    // Once per process and never undone: sockets may be in use until the process ends.
    static std::once_flag started;
    std::call_once(started, [] {
        WSADATA data{};
        ::WSAStartup(MAKEWORD(2, 2), &data);
    });
}

int LastSocketError() {
    return ::WSAGetLastError();
}

std::string SocketErrorText(int error) {
    return SystemErrorText(static_cast<unsigned long>(error));
}

std::string LookupErrorText(int rc, int) {
    // gai_strerror's Windows texts come from the system with a line break at the end.
    return SystemErrorText(static_cast<unsigned long>(rc));
}

// WSAEADDRNOTAVAIL: the address does not belong to this host; WSAEACCES: this process may not
// use it. WSAEADDRINUSE is a conflict with another socket.
bool IsBindRefusal(int error) {
    return error == WSAEADDRNOTAVAIL || error == WSAEACCES;
}

bool IsInterrupted(int error) {
    return error == WSAEINTR;
}

void CloseSocket(NativeSocket socket) {
    ::closesocket(socket);
}

NativeSocket OpenDatagramSocket(int family) {
    StartSockets();
    // No inheritance by child processes, as SOCK_CLOEXEC elsewhere.
    return ::WSASocketW(family, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
}

int SetSocketOption(NativeSocket socket, int level, int name, const void* value, std::size_t size) {
    return ::setsockopt(socket, level, name, static_cast<const char*>(value),
                        static_cast<int>(size));
}

int SetMulticastInterfaceV4(NativeSocket socket, unsigned index) {
    // An address in 0.0.0.0/8 is taken as the interface index, in network order; 0: by route.
    const DWORD value = ::htonl(index);
    return ::setsockopt(socket, IPPROTO_IP, IP_MULTICAST_IF, reinterpret_cast<const char*>(&value),
                        sizeof value);
}

} // namespace platform
