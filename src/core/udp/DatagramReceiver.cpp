#include "udp/DatagramReceiver.h"

#include "text/SystemErrorText.h"
#include "udp/HostResolver.h"
#include "udp/UdpSocket.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <optional>
#include <system_error>

namespace {

// The largest datagram either family carries, rounded up: no datagram is ever cut.
constexpr std::size_t kSlotSize = 65536;

[[noreturn]] void Fail(const std::string& what, int error) {
    throw SocketError(what + ": " + SystemErrorText(error));
}

} // namespace

struct DatagramReceiver::Batch {
    std::vector<mmsghdr> headers;
    std::vector<iovec> vectors;
    // Room for one SCM_TIMESTAMPNS message per datagram.
    std::vector<std::uint8_t> controls;
    static constexpr std::size_t kControlSize = CMSG_SPACE(sizeof(timespec));
};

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
        interfaceIndex = ::if_nametoindex(options.interfaceName.c_str());
        if (interfaceIndex == 0) {
            throw SocketError("No interface named " + options.interfaceName);
        }
    }
    // Without an address one IPv6 socket that also takes IPv4 serves every local address.
    const bool ipv6 = !address || address->IsIPv6();
    handle_ = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (handle_ < 0) {
        Fail("Cannot create a UDP socket", errno);
    }
    try {
        const int on = 1;
        const int off = 0;
        // Another receiver of the same group and port on this host does not keep this one out.
        ::setsockopt(handle_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (!address) {
            ::setsockopt(handle_, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
        }
        // As root the buffer may exceed net.core.rmem_max; otherwise the kernel caps it there.
        if (::setsockopt(handle_, SOL_SOCKET, SO_RCVBUFFORCE, &options.bufferBytes,
                         sizeof options.bufferBytes) != 0) {
            ::setsockopt(handle_, SOL_SOCKET, SO_RCVBUF, &options.bufferBytes,
                         sizeof options.bufferBytes);
        }
        int granted = 0;
        socklen_t grantedLength = sizeof granted;
        ::getsockopt(handle_, SOL_SOCKET, SO_RCVBUF, &granted, &grantedLength);
        grantedBuffer_ = granted / 2; // the kernel reports twice what it grants for data
        if (arrivalTimes_ &&
            ::setsockopt(handle_, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on) != 0) {
            Fail("Cannot ask for arrival times", errno);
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
        if (::bind(handle_, reinterpret_cast<const sockaddr*>(&local), length) != 0) {
            Fail("Cannot receive on " +
                     (options.address.empty() ? std::string("every local address")
                                              : options.address) +
                     " port " + std::to_string(options.port),
                 errno);
        }
        sockaddr_storage bound{};
        socklen_t boundLength = sizeof bound;
        ::getsockname(handle_, reinterpret_cast<sockaddr*>(&bound), &boundLength);
        port_ = ntohs(ipv6 ? reinterpret_cast<const sockaddr_in6&>(bound).sin6_port
                           : reinterpret_cast<const sockaddr_in&>(bound).sin_port);

        if (address && address->IsMulticast()) {
            Join(options.address, interfaceIndex);
        }
    } catch (...) {
        ::close(handle_);
        throw;
    }

    const std::size_t count = options.batch == 0 ? 1 : options.batch;
    buffers_.resize(count * kSlotSize);
    datagrams_.resize(count);
    batch_ = std::make_unique<Batch>();
    batch_->headers.resize(count);
    batch_->vectors.resize(count);
    if (arrivalTimes_) {
        batch_->controls.resize(count * Batch::kControlSize);
    }
}

DatagramReceiver::~DatagramReceiver() {
    if (handle_ >= 0) {
        ::close(handle_);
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
        result = ::setsockopt(handle_, IPPROTO_IPV6, IPV6_JOIN_GROUP, &request, sizeof request);
    } else {
        ip_mreqn request{};
        request.imr_multiaddr.s_addr = address->IPv4NetworkOrder();
        request.imr_ifindex = static_cast<int>(interfaceIndex);
        result = ::setsockopt(handle_, IPPROTO_IP, IP_ADD_MEMBERSHIP, &request, sizeof request);
    }
    if (result != 0) {
        Fail("Cannot join " + group, errno);
    }
}

std::size_t DatagramReceiver::ReceiveBatch() {
    Batch& b = *batch_;
    const std::size_t count = b.headers.size();
    for (std::size_t i = 0; i < count; ++i) {
        b.vectors[i] = iovec{buffers_.data() + i * kSlotSize, kSlotSize};
        msghdr& header = b.headers[i].msg_hdr;
        header = msghdr{};
        header.msg_iov = &b.vectors[i];
        header.msg_iovlen = 1;
        if (arrivalTimes_) {
            header.msg_control = b.controls.data() + i * Batch::kControlSize;
            header.msg_controllen = Batch::kControlSize;
        }
    }
    const int got =
        ::recvmmsg(handle_, b.headers.data(), static_cast<unsigned>(count), MSG_DONTWAIT, nullptr);
    if (got < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
            return 0;
        }
        Fail("Cannot receive", errno);
    }
    for (int i = 0; i < got; ++i) {
        ArrivedDatagram& d = datagrams_[static_cast<std::size_t>(i)];
        d.data = buffers_.data() + static_cast<std::size_t>(i) * kSlotSize;
        d.size = b.headers[static_cast<std::size_t>(i)].msg_len;
        d.arrivalNs = 0;
        if (arrivalTimes_) {
            msghdr& header = b.headers[static_cast<std::size_t>(i)].msg_hdr;
            for (cmsghdr* c = CMSG_FIRSTHDR(&header); c != nullptr; c = CMSG_NXTHDR(&header, c)) {
                if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
                    timespec t{};
                    std::memcpy(&t, CMSG_DATA(c), sizeof t);
                    d.arrivalNs = static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
                }
            }
        }
    }
    return static_cast<std::size_t>(got);
}
