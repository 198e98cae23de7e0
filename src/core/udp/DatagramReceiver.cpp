#include "udp/DatagramReceiver.h"

#include "udp/HostResolver.h"
#include "udp/ReceiverInternals.h"
#include "udp/UdpSocket.h"

#include <cstring>
#include <optional>

using platform::LastSocketError;

[[noreturn]] void FailReceiving(const std::string& what, int error) {
    throw SocketError(what + ": " + platform::SocketErrorText(error));
}

DatagramReceiver::DatagramReceiver(const Options& options) : arrivalTimes_(options.arrivalTimes) {
    std::optional<NetAddress> address;
    if (!options.address.empty()) {
        address = ParseAddressLiteral(options.address);
        if (!address) {
            throw SocketError("Not an IPv4 or IPv6 address: " + options.address);
        }
    }
    unsigned interfaceIndex = 0;
    if (!options.interfaceName.empty()) {
        interfaceIndex = UdpSocket::InterfaceIndex(options.interfaceName);
        if (interfaceIndex == 0) {
            throw SocketError("No interface named " + options.interfaceName);
        }
    }
    // Without an address one IPv6 socket that also takes IPv4 serves every local address.
    const bool ipv6 = !address || address->IsIPv6();
    handle_ = platform::OpenDatagramSocket(ipv6 ? AF_INET6 : AF_INET);
    if (handle_ == platform::kNoSocket) {
        FailReceiving("Cannot create a UDP socket", LastSocketError());
    }
    try {
        if (!platform::SetNonBlocking(handle_)) {
            FailReceiving("Cannot create a UDP socket", LastSocketError());
        }
        const int on = 1;
        const int off = 0;
        // Another receiver of the same group and port on this host does not keep this one out.
        platform::SetSocketOption(handle_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (!address) {
            platform::SetSocketOption(handle_, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
        }
        grantedBuffer_ = platform::SetReceiveBuffer(handle_, options.bufferBytes);
        if (arrivalTimes_ && !platform::AskForArrivalTimes(handle_)) {
            FailReceiving("Cannot ask for arrival times", LastSocketError());
        }

        sockaddr_storage local{};
        socklen_t length = 0;
        if (ipv6) {
            auto& v6 = reinterpret_cast<sockaddr_in6&>(local);
            v6.sin6_family = AF_INET6;
            v6.sin6_port = htons(options.port);
            if (address && !address->IsMulticast()) {
                std::memcpy(&v6.sin6_addr, address->bytes.data(), sizeof v6.sin6_addr);
                v6.sin6_scope_id = address->scopeId;
            } else {
                v6.sin6_addr = in6addr_any; // a group's datagrams arrive on the wildcard
            }
            length = sizeof v6;
        } else {
            auto& v4 = reinterpret_cast<sockaddr_in&>(local);
            v4.sin_family = AF_INET;
            v4.sin_port = htons(options.port);
            // Bound to the group itself, the socket takes only that group's datagrams.
            v4.sin_addr.s_addr = address->IPv4NetworkOrder();
            length = sizeof v4;
        }
        if (platform::BindSocket(handle_, reinterpret_cast<const sockaddr*>(&local),
                                 static_cast<int>(length)) != 0) {
            const int error = LastSocketError();
            FailReceiving("Cannot receive on " +
                              (options.address.empty() ? std::string("every local address")
                                                       : options.address) +
                              " port " + std::to_string(options.port),
                          error);
        }
        sockaddr_storage bound{};
        socklen_t boundLength = sizeof bound;
        ::getsockname(handle_, reinterpret_cast<sockaddr*>(&bound), &boundLength);
        port_ = ntohs(ipv6 ? reinterpret_cast<const sockaddr_in6&>(bound).sin6_port
                           : reinterpret_cast<const sockaddr_in&>(bound).sin_port);

        if (address && address->IsMulticast()) {
            Join(options.address, interfaceIndex);
        }

        const std::size_t count = options.batch == 0 ? 1 : options.batch;
        buffers_.resize(count * kSlotSize);
        datagrams_.resize(count);
        PrepareBatch(count);
    } catch (...) {
        // A constructor that throws runs no destructor: the socket is closed here.
        platform::CloseSocket(handle_);
        handle_ = platform::kNoSocket;
        throw;
    }
}

DatagramReceiver::~DatagramReceiver() {
    if (handle_ != platform::kNoSocket) {
        platform::CloseSocket(handle_);
    }
}

void DatagramReceiver::Join(const std::string& group, unsigned interfaceIndex) {
    const std::optional<NetAddress> address = ParseAddressLiteral(group);
    int result = 0;
    if (address->IsIPv6()) {
        ipv6_mreq request{};
        std::memcpy(&request.ipv6mr_multiaddr, address->bytes.data(),
                    sizeof request.ipv6mr_multiaddr);
        // A zone in the group's text names the interface too.
        request.ipv6mr_interface = interfaceIndex != 0 ? interfaceIndex : address->scopeId;
        result = platform::SetSocketOption(handle_, IPPROTO_IPV6, IPV6_JOIN_GROUP, &request,
                                           sizeof request);
    } else {
        result = platform::JoinGroupV4(handle_, address->IPv4NetworkOrder(), interfaceIndex);
    }
    if (result != 0) {
        FailReceiving("Cannot join " + group, LastSocketError());
    }
}
