#include "udp/SocketPlatform.h"

#include "text/SystemErrorText.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>

namespace platform {

void StartSockets() {}

int LastSocketError() {
    return errno;
}

std::string SocketErrorText(int error) {
    return SystemErrorText(error);
}

std::string SocketErrorName(int error) {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 32))
    const char* name = ::strerrorname_np(error);
    return name != nullptr ? std::string(name) : std::string();
#else
    (void)error;
    return {};
#endif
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

bool SetNonBlocking(NativeSocket socket) {
    const int flags = ::fcntl(socket, F_GETFL);
    return flags >= 0 && ::fcntl(socket, F_SETFL, flags | O_NONBLOCK) == 0;
}

int SetReceiveBuffer(NativeSocket socket, int bytes) {
    // As root the buffer may exceed net.core.rmem_max; otherwise the kernel caps it there.
    if (::setsockopt(socket, SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof bytes) != 0) {
        ::setsockopt(socket, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
    }
    int granted = 0;
    socklen_t length = sizeof granted;
    ::getsockopt(socket, SOL_SOCKET, SO_RCVBUF, &granted, &length);
    return granted / 2; // the kernel reports twice what it grants for data
}

bool AskForArrivalTimes(NativeSocket socket) {
    const int on = 1;
    return ::setsockopt(socket, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on) == 0;
}

int JoinGroupV4(NativeSocket socket, std::uint32_t group, unsigned index) {
    ip_mreqn request{};
    request.imr_multiaddr.s_addr = group;
    request.imr_ifindex = static_cast<int>(index);
    return ::setsockopt(socket, IPPROTO_IP, IP_ADD_MEMBERSHIP, &request, sizeof request);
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
