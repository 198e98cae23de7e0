#include "udp/SocketPlatform.h"

#include "text/SystemErrorText.h"

#include <cerrno>

namespace platform {

void StartSockets() {}

int LastSocketError() {
    return errno;
}

std::string SocketErrorText(int error) {
    return SystemErrorText(error);
}

std::string LookupErrorText(int rc, int systemError) {
    return rc == EAI_SYSTEM ? SystemErrorText(systemError) : ::LookupErrorText(rc);
}

// EADDRNOTAVAIL: the address does not belong to this host; EACCES, EPERM: this process may not
// use it. EADDRINUSE is a conflict with another socket.
bool IsBindRefusal(int error) {
    return error == EADDRNOTAVAIL || error == EACCES || error == EPERM;
}

bool IsInterrupted(int error) {
    return error == EINTR;
}

void CloseSocket(NativeSocket socket) {
    ::close(socket);
}

NativeSocket OpenDatagramSocket(int family) {
    return ::socket(family, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
}

int BindSocket(NativeSocket socket, const sockaddr* address, int length) {
    return ::bind(socket, address, static_cast<socklen_t>(length));
}

bool AskForSendErrors(NativeSocket socket, bool ipv6) {
    const int on = 1;
    return ipv6 ? ::setsockopt(socket, IPPROTO_IPV6, IPV6_RECVERR, &on, sizeof on) == 0
                : ::setsockopt(socket, IPPROTO_IP, IP_RECVERR, &on, sizeof on) == 0;
}

bool IsSendQueueFull(int error) {
    return error == ENOBUFS;
}

int SetSocketOption(NativeSocket socket, int level, int name, const void* value, std::size_t size) {
    return ::setsockopt(socket, level, name, value, static_cast<socklen_t>(size));
}

int SetMulticastInterfaceV4(NativeSocket socket, unsigned index) {
    // Index 0 with no address: by route again.
    ip_mreqn request{};
    request.imr_ifindex = static_cast<int>(index);
    return ::setsockopt(socket, IPPROTO_IP, IP_MULTICAST_IF, &request, sizeof request);
}

} // namespace platform
