#include "udp/SocketPlatform.h"

#include "text/WideText.h"

#include <cstring>
#include <mutex>
#include <vector>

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
    // The texts Linux gives for the same errors, so that a message reads alike on both (and
    // wine has no texts of its own for them).
    switch (error) {
    case WSAEACCES:
        return "Permission denied";
    case WSAEINTR:
        return "Interrupted system call";
    case WSAEINVAL:
        return "Invalid argument";
    case WSAEMFILE:
        return "Too many open files";
    case WSAEWOULDBLOCK:
        return "Resource temporarily unavailable";
    case WSAEMSGSIZE:
        return "Message too long";
    case WSAEAFNOSUPPORT:
        return "Address family not supported by protocol";
    case WSAEADDRINUSE:
        return "Address already in use";
    case WSAEADDRNOTAVAIL:
        return "Cannot assign requested address";
    case WSAENETDOWN:
        return "Network is down";
    case WSAENETUNREACH:
        return "Network is unreachable";
    case WSAENOBUFS:
        return "No buffer space available";
    case WSAECONNRESET:
        return "Connection reset by peer";
    case WSAECONNREFUSED:
        return "Connection refused";
    case WSAEHOSTUNREACH:
        return "No route to host";
    case WSAHOST_NOT_FOUND:
        return "Name or service not known";
    case WSATRY_AGAIN:
        return "Temporary failure in name resolution";
    case WSANO_RECOVERY:
        return "Non-recoverable failure in name resolution";
    case WSANO_DATA:
        return "No address associated with hostname";
    default:
        return WindowsErrorText(static_cast<unsigned long>(error));
    }
}

std::string SocketErrorName(int error) {
    switch (error) {
    case WSAEACCES:
        return "EACCES";
    case WSAEINTR:
        return "EINTR";
    case WSAEINVAL:
        return "EINVAL";
    case WSAEWOULDBLOCK:
        return "EWOULDBLOCK";
    case WSAEMSGSIZE:
        return "EMSGSIZE";
    case WSAEADDRINUSE:
        return "EADDRINUSE";
    case WSAEADDRNOTAVAIL:
        return "EADDRNOTAVAIL";
    case WSAENETDOWN:
        return "ENETDOWN";
    case WSAENETUNREACH:
        return "ENETUNREACH";
    case WSAENOBUFS:
        return "ENOBUFS";
    case WSAECONNRESET:
        return "ECONNRESET";
    case WSAECONNREFUSED:
        return "ECONNREFUSED";
    case WSAEHOSTUNREACH:
        return "EHOSTUNREACH";
    default:
        return {};
    }
}

std::string LookupErrorText(int rc, int) {
    // gai_strerror's Windows texts come from the system with a line break at the end; the codes
    // are Winsock's.
    return SocketErrorText(rc);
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

std::vector<unsigned char> AdapterList(int family) {
    ULONG size = 16 * 1024;
    std::vector<unsigned char> buffer;
    for (int attempt = 0; attempt < 4; ++attempt) {
        buffer.resize(size);
        const ULONG rc = ::GetAdaptersAddresses(
            static_cast<ULONG>(family),
            GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER, nullptr,
            reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
        if (rc == NO_ERROR) {
            return buffer;
        }
        if (rc != ERROR_BUFFER_OVERFLOW) {
            break;
        }
    }
    return {};
}

namespace {

bool IsLoopbackOrAny(const sockaddr* address) {
    if (address->sa_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
        const unsigned long host = ::ntohl(v4->sin_addr.s_addr);
        return host == INADDR_ANY || (host >> 24) == 127;
    }
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(address);
    static const in6_addr any = IN6ADDR_ANY_INIT, loopback = IN6ADDR_LOOPBACK_INIT;
    return std::memcmp(&v6->sin6_addr, &any, sizeof any) == 0 ||
           std::memcmp(&v6->sin6_addr, &loopback, sizeof loopback) == 0;
}

// Whether one of this host's adapters has the address (the zone aside).
bool IsOwnAddress(const sockaddr* address) {
    std::vector<unsigned char> buffer = AdapterList(address->sa_family);
    if (buffer.empty()) {
        return true; // cannot tell: the system's bind decides
    }
    for (auto* a = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()); a != nullptr;
         a = a->Next) {
        for (auto* u = a->FirstUnicastAddress; u != nullptr; u = u->Next) {
            const sockaddr* own = u->Address.lpSockaddr;
            if (own == nullptr || own->sa_family != address->sa_family) {
                continue;
            }
            if (address->sa_family == AF_INET
                    ? reinterpret_cast<const sockaddr_in*>(own)->sin_addr.s_addr ==
                          reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr
                    : std::memcmp(&reinterpret_cast<const sockaddr_in6*>(own)->sin6_addr,
                                  &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr,
                                  sizeof(in6_addr)) == 0) {
                return true;
            }
        }
    }
    return false;
}

} // namespace

int BindSocket(NativeSocket socket, const sockaddr* address, int length) {
    if (!IsLoopbackOrAny(address) && !IsOwnAddress(address)) {
        ::WSASetLastError(WSAEADDRNOTAVAIL);
        return SOCKET_ERROR;
    }
    return ::bind(socket, address, length);
}

bool AskForSendErrors(NativeSocket, bool) {
    return true;
}

bool IsSendQueueFull(int error) {
    return error == WSAENOBUFS;
}

bool SetNonBlocking(NativeSocket socket) {
    u_long on = 1;
    return ::ioctlsocket(socket, FIONBIO, &on) == 0;
}

int SetReceiveBuffer(NativeSocket socket, int bytes) {
    ::setsockopt(socket, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&bytes),
                 sizeof bytes);
    int granted = 0;
    int length = sizeof granted;
    ::getsockopt(socket, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<char*>(&granted), &length);
    return granted;
}

bool AskForArrivalTimes(NativeSocket) {
    return true;
}

int JoinGroupV4(NativeSocket socket, std::uint32_t group, unsigned index) {
    // An interface address in 0.0.0.0/8 is taken as its index, in network order.
    ip_mreq request{};
    request.imr_multiaddr.s_addr = group;
    request.imr_interface.s_addr = ::htonl(index);
    return ::setsockopt(socket, IPPROTO_IP, IP_ADD_MEMBERSHIP,
                        reinterpret_cast<const char*>(&request), sizeof request);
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
