#include "udp/UdpSocket.h"

#include "udp/HostResolver.h"
#include "udp/SocketInternals.h"

#include <cstring>
#include <optional>

using platform::IsBindRefusal;
using platform::LastSocketError;

namespace {

std::string ErrorText(int error) {
    return platform::SocketErrorText(error);
}

int PlatformFamily(NetAddress::Family family) {
    return family == NetAddress::Family::IPv6 ? AF_INET6 : AF_INET;
}

} // namespace

// `address` and `port` as the platform's socket address; returns its length.
socklen_t ToSockaddr(const NetAddress& address, std::uint16_t port, sockaddr_storage& out) {
    out = sockaddr_storage{};
    if (address.IsIPv6()) {
        auto& v6 = reinterpret_cast<sockaddr_in6&>(out);
        v6.sin6_family = AF_INET6;
        v6.sin6_port = htons(port);
        std::memcpy(&v6.sin6_addr, address.bytes.data(), sizeof v6.sin6_addr);
        v6.sin6_scope_id = address.scopeId;
        return sizeof v6;
    }
    auto& v4 = reinterpret_cast<sockaddr_in&>(out);
    v4.sin_family = AF_INET;
    v4.sin_port = htons(port);
    v4.sin_addr.s_addr = address.IPv4NetworkOrder();
    return sizeof v4;
}

namespace {

std::string AddressText(const NetAddress& address) {
    char buffer[INET6_ADDRSTRLEN] = {};
    if (::inet_ntop(PlatformFamily(address.family), address.bytes.data(), buffer, sizeof buffer) ==
        nullptr) {
        return "?";
    }
    std::string text = buffer;
    if (address.scopeId != 0) {
        char name[IF_NAMESIZE] = {};
        text += '%';
        text += ::if_indextoname(address.scopeId, name) != nullptr
                    ? std::string(name)
                    : std::to_string(address.scopeId);
    }
    return text;
}

// The destination as messages show it: the name the user gave with the address it stands for.
std::string TargetText(const NetAddress& address, const std::string& host, std::uint16_t port) {
    const std::string numeric = AddressText(address);
    const std::string shown = address.IsIPv6() ? "[" + numeric + "]" : numeric;
    return (host == numeric ? shown : host + " (" + shown + ")") + ":" + std::to_string(port);
}

} // namespace

SocketError SendFailure(const NetAddress& address, const std::string& host, std::uint16_t port,
                        std::size_t size, long long sent, int error) {
    const std::string target = TargetText(address, host, port);
    if (sent < 0) {
        return SocketError(
            StatusMessage(QT_TRANSLATE_NOOP("AppStatus", "Cannot send %1 bytes to %2: %3"),
                          std::to_string(size), target, ErrorText(error)),
            error);
    }
    return SocketError(StatusMessage(
        QT_TRANSLATE_NOOP("AppStatus", "Cannot send %1 bytes to %2: only %3 bytes were sent"),
        std::to_string(size), target, std::to_string(sent)));
}

const std::uint8_t noData = 0;

UdpSocket::~UdpSocket() {
    if (handle_ != platform::kNoSocket) {
        platform::CloseSocket(handle_);
    }
}

void UdpSocket::Open(NetAddress::Family family) {
    if (handle_ != platform::kNoSocket) {
        return;
    }
    const platform::NativeSocket handle = platform::OpenDatagramSocket(PlatformFamily(family));
    if (handle == platform::kNoSocket) {
        throw SocketError(
            family == NetAddress::Family::IPv6
                ? StatusMessage(
                      QT_TRANSLATE_NOOP("AppStatus", "Cannot create a UDP IPv6 socket: %1"),
                      ErrorText(LastSocketError()))
                : StatusMessage(QT_TRANSLATE_NOOP("AppStatus", "Cannot create a UDP socket: %1"),
                                ErrorText(LastSocketError())));
    }
    const int on = 1;
    if (platform::SetSocketOption(handle, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) {
        const int error = LastSocketError();
        platform::CloseSocket(handle);
        throw SocketError(StatusMessage(
            QT_TRANSLATE_NOOP("AppStatus", "Cannot enable broadcast on a UDP socket: %1"),
            ErrorText(error)));
    }
    if (!platform::AskForSendErrors(handle, family == NetAddress::Family::IPv6)) {
        const int error = LastSocketError();
        platform::CloseSocket(handle);
        throw SocketError(StatusMessage(
            QT_TRANSLATE_NOOP("AppStatus", "Cannot ask a UDP socket for its send errors: %1"),
            ErrorText(error)));
    }
    handle_ = handle;
    family_ = family;
    applied_ = SocketOptions{};
}

void UdpSocket::Bind(const std::string& localAddress) {
    if (const AddressRefusal why = RefusalOfAddressText(localAddress);
        why != AddressRefusal::None) {
        throw SocketError(AddressRefusalMessage(why, localAddress, true));
    }
    const std::optional<NetAddress> address = ParseAddressLiteral(localAddress);
    if (!address) {
        throw SocketError(StatusMessage(
            QT_TRANSLATE_NOOP("AppStatus", "Cannot bind to \"%1\": not an IPv4 address in dotted "
                                           "form or an IPv6 address"),
            localAddress));
    }
    if (address->IsMulticast()) {
        // A group is where datagrams go, never where they come from.
        throw SocketBindError(StatusMessage(QT_TRANSLATE_NOOP("AppStatus", "Cannot bind to %1: %2"),
                                            localAddress, "a multicast group is no local address")
                                  .Text());
    }
    Open(address->family);
    sockaddr_storage local{};
    const socklen_t length = ToSockaddr(*address, 0, local);
    if (platform::BindSocket(handle_, reinterpret_cast<const sockaddr*>(&local), length) != 0) {
        const int error = LastSocketError();
        const StatusMessage message(QT_TRANSLATE_NOOP("AppStatus", "Cannot bind to %1: %2"),
                                    localAddress, ErrorText(error));
        if (IsBindRefusal(error)) {
            throw SocketBindError(message.Text());
        }
        throw SocketError(message);
    }
}

void UdpSocket::ApplyOptions(NetAddress::Family family, const SocketOptions& options) {
    Open(family);
    if (options.unicastHops != applied_.unicastHops) {
        SetUnicastHops(options.unicastHops);
    }
    if (options.multicastHops != applied_.multicastHops) {
        SetMulticastHops(options.multicastHops);
    }
    if (options.multicastLoop != applied_.multicastLoop) {
        SetMulticastLoop(options.multicastLoop);
    }
    if (options.multicastInterface && options.multicastInterface != applied_.multicastInterface) {
        SetMulticastInterface(*options.multicastInterface);
    }
}

namespace {

void SetIntOption(platform::NativeSocket handle, int level, int name, int value, const char* what) {
    if (platform::SetSocketOption(handle, level, name, &value, sizeof value) != 0) {
        throw SocketError(std::string("Cannot set ") + what + " to " + std::to_string(value) +
                          ": " + ErrorText(LastSocketError()));
    }
}

} // namespace

void UdpSocket::SetUnicastHops(int hops) {
    // -1 gives the socket back the system's default.
    const int value = hops == 0 ? -1 : hops;
    if (family_ == NetAddress::Family::IPv6) {
        SetIntOption(handle_, IPPROTO_IPV6, IPV6_UNICAST_HOPS, value, "the unicast hop limit");
    } else {
        SetIntOption(handle_, IPPROTO_IP, IP_TTL, value, "the unicast TTL");
    }
    applied_.unicastHops = hops;
}

void UdpSocket::SetMulticastHops(int hops) {
    if (family_ == NetAddress::Family::IPv6) {
        SetIntOption(handle_, IPPROTO_IPV6, IPV6_MULTICAST_HOPS, hops, "the multicast hop limit");
    } else {
        SetIntOption(handle_, IPPROTO_IP, IP_MULTICAST_TTL, hops, "the multicast TTL");
    }
    applied_.multicastHops = hops;
}

void UdpSocket::SetMulticastLoop(bool loop) {
    if (family_ == NetAddress::Family::IPv6) {
        SetIntOption(handle_, IPPROTO_IPV6, IPV6_MULTICAST_LOOP, loop ? 1 : 0,
                     "the multicast loop");
    } else {
        SetIntOption(handle_, IPPROTO_IP, IP_MULTICAST_LOOP, loop ? 1 : 0, "the multicast loop");
    }
    applied_.multicastLoop = loop;
}

void UdpSocket::SetMulticastInterface(unsigned index) {
    if (family_ == NetAddress::Family::IPv6) {
        SetIntOption(handle_, IPPROTO_IPV6, IPV6_MULTICAST_IF, static_cast<int>(index),
                     "the multicast interface");
    } else {
        if (platform::SetMulticastInterfaceV4(handle_, index) != 0) {
            throw SocketError("Cannot set the multicast interface to " + std::to_string(index) +
                              ": " + ErrorText(LastSocketError()));
        }
    }
    applied_.multicastInterface = index;
}

bool UdpSocket::SendTo(const NetAddress& address, const std::string& host, std::uint16_t port,
                       const std::uint8_t* data, std::size_t size) {
    sockaddr_storage destination{};
    const socklen_t length = ToSockaddr(address, port, destination);
    Open(address.family);
    if (family_ != address.family) {
        throw SocketError(StatusMessage(
            QT_TRANSLATE_NOOP("AppStatus", "Cannot send to %1 from a socket of the other family"),
            TargetText(address, host, port)));
    }

    const void* buffer = size == 0 ? &noData : data;
    long long sent = -1;
    int error = 0;
    for (int retries = 0;; ++retries) {
        ++calls_.single;
        sent = ::sendto(handle_, static_cast<const char*>(buffer), size, 0,
                        reinterpret_cast<const sockaddr*>(&destination), length);
        error = sent < 0 ? LastSocketError() : 0;
        if (platform::IsInterrupted(error) ||
            (error != 0 && retries < kMaxRetries && FailedForEarlierDatagram(error))) {
            continue;
        }
        break;
    }
    if (platform::IsSendQueueFull(error)) {
        return false;
    }
    if (sent >= 0 && static_cast<std::size_t>(sent) == size) {
        return true;
    }
    throw SendFailure(address, host, port, size, sent, error);
}
