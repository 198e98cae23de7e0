#include "udp/UdpSocket.h"

#include "text/SystemErrorText.h"
#include "udp/HostResolver.h"

#include <arpa/inet.h>
#include <linux/errqueue.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netinet/udp.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <system_error>

namespace {

std::string ErrorText(int error) {
    return SystemErrorText(error);
}

// Which bind failures are a refusal of the local address itself: the address does not belong to
// this host (EADDRNOTAVAIL) or this process may not use it (EACCES, EPERM). A conflict with
// another socket (EADDRINUSE) and every other failure are ordinary socket errors.
bool IsBindRefusal(int error) {
    return error == EADDRNOTAVAIL || error == EACCES || error == EPERM;
}

int PlatformFamily(NetAddress::Family family) {
    return family == NetAddress::Family::IPv6 ? AF_INET6 : AF_INET;
}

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

// The error SendTo raises for a datagram of `size` bytes: the system refused it (sent < 0, with
// `error`) or took fewer bytes than asked.
SocketError SendFailure(const NetAddress& address, const std::string& host, std::uint16_t port,
                        std::size_t size, ssize_t sent, int error) {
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

// A zero-length datagram still needs a valid buffer address on some socket layers.
const std::uint8_t noData = 0;

// The most segments one UDP_SEGMENT send may carry on every kernel that has the option (newer
// ones take 128).
constexpr std::size_t kMaxSegments = 64;
// Messages handed to one sendmmsg call; a tick has at most 128 datagrams.
constexpr std::size_t kMaxMessages = 128;
// How often one datagram is sent again after failing for errors of earlier ones: a stream of
// ICMP errors arriving while it is sent cannot hold it up for long.
constexpr int kMaxRetries = 8;

} // namespace

UdpSocket::~UdpSocket() {
    if (handle_ >= 0) {
        ::close(handle_);
    }
}

void UdpSocket::Open(NetAddress::Family family) {
    if (handle_ >= 0) {
        return;
    }
    const int handle = ::socket(PlatformFamily(family), SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (handle < 0) {
        throw SocketError(
            family == NetAddress::Family::IPv6
                ? StatusMessage(
                      QT_TRANSLATE_NOOP("AppStatus", "Cannot create a UDP IPv6 socket: %1"),
                      ErrorText(errno))
                : StatusMessage(QT_TRANSLATE_NOOP("AppStatus", "Cannot create a UDP socket: %1"),
                                ErrorText(errno)));
    }
    const int on = 1;
    if (::setsockopt(handle, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) {
        const int error = errno;
        ::close(handle);
        throw SocketError(StatusMessage(
            QT_TRANSLATE_NOOP("AppStatus", "Cannot enable broadcast on a UDP socket: %1"),
            ErrorText(error)));
    }
    // Without it, Linux drops a datagram its full send queue cannot take and still reports it
    // sent; with it, such a send fails with ENOBUFS, and the ICMP errors that come back wait in
    // the error queue.
    const bool errorsOn =
        family == NetAddress::Family::IPv6
            ? ::setsockopt(handle, IPPROTO_IPV6, IPV6_RECVERR, &on, sizeof on) == 0
            : ::setsockopt(handle, IPPROTO_IP, IP_RECVERR, &on, sizeof on) == 0;
    if (!errorsOn) {
        const int error = errno;
        ::close(handle);
        throw SocketError(StatusMessage(
            QT_TRANSLATE_NOOP("AppStatus", "Cannot ask a UDP socket for its send errors: %1"),
            ErrorText(error)));
    }
    handle_ = handle;
    family_ = family;
    applied_ = SocketOptions{};
}

bool UdpSocket::ReadErrorQueue() {
    bool remote = false;
    // Bounded: the queue is limited by the receive buffer, and a flood must not hold sending up.
    for (int i = 0; i < 4096; ++i) {
        std::uint8_t data[64];
        iovec vector{data, sizeof data};
        alignas(cmsghdr) char control[512];
        msghdr message{};
        message.msg_iov = &vector;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        if (::recvmsg(handle_, &message, MSG_ERRQUEUE | MSG_DONTWAIT) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break; // EAGAIN: empty
        }
        for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr;
             header = CMSG_NXTHDR(&message, header)) {
            const bool isError =
                (header->cmsg_level == IPPROTO_IP && header->cmsg_type == IP_RECVERR) ||
                (header->cmsg_level == IPPROTO_IPV6 && header->cmsg_type == IPV6_RECVERR);
            if (!isError) {
                continue;
            }
            sock_extended_err report{};
            std::memcpy(&report, CMSG_DATA(header), sizeof report);
            if (report.ee_origin == SO_EE_ORIGIN_ICMP || report.ee_origin == SO_EE_ORIGIN_ICMP6) {
                remote = true;
                ++reported_.count;
                reported_.last = static_cast<int>(report.ee_errno);
            }
        }
    }
    return remote;
}

bool UdpSocket::FailedForEarlierDatagram(int error) {
    // An unconnected UDP socket meets ECONNREFUSED only as an earlier datagram's ICMP error; the
    // others may also be this datagram's own (no route), which the error queue tells apart. The
    // queue is read in every case, so that nothing of this send stays in it.
    const bool remote = ReadErrorQueue();
    return error == ECONNREFUSED ||
           (remote && (error == EHOSTUNREACH || error == ENETUNREACH || error == EHOSTDOWN ||
                       error == ENETDOWN || error == EPROTO || error == EACCES ||
                       error == EMSGSIZE || error == ENOPROTOOPT));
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
    if (::bind(handle_, reinterpret_cast<const sockaddr*>(&local), length) != 0) {
        const int error = errno;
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

void SetIntOption(int handle, int level, int name, int value, const char* what) {
    if (::setsockopt(handle, level, name, &value, sizeof value) != 0) {
        throw SocketError(std::string("Cannot set ") + what + " to " + std::to_string(value) +
                          ": " + ErrorText(errno));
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
        // Index 0 with no address: by route again.
        ip_mreqn request{};
        request.imr_ifindex = static_cast<int>(index);
        if (::setsockopt(handle_, IPPROTO_IP, IP_MULTICAST_IF, &request, sizeof request) != 0) {
            throw SocketError("Cannot set the multicast interface to " + std::to_string(index) +
                              ": " + ErrorText(errno));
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
    ssize_t sent = -1;
    int error = 0;
    for (int retries = 0;; ++retries) {
        ++calls_.single;
        sent = ::sendto(handle_, buffer, size, 0, reinterpret_cast<const sockaddr*>(&destination),
                        length);
        error = sent < 0 ? errno : 0;
        if (error == EINTR ||
            (error != 0 && retries < kMaxRetries && FailedForEarlierDatagram(error))) {
            continue;
        }
        break;
    }
    if (error == ENOBUFS) {
        return false;
    }
    if (sent >= 0 && static_cast<std::size_t>(sent) == size) {
        return true;
    }
    throw SendFailure(address, host, port, size, sent, error);
}

std::size_t UdpSocket::RunAt(const std::vector<std::size_t>& lengths, std::size_t first,
                             std::size_t largest) const {
    const std::size_t size = lengths[first];
    if (size == 0 || size >= segmentRefusedFrom_) {
        return 1;
    }
    std::size_t count = 1;
    std::size_t total = size;
    while (first + count < lengths.size() && count < kMaxSegments) {
        const std::size_t next = lengths[first + count];
        // The kernel cuts at every `size` bytes, so only the last datagram may be shorter; an
        // empty one would vanish from the buffer.
        if (next == 0 || next > size || total + next > largest) {
            break;
        }
        ++count;
        total += next;
        if (next < size) {
            break;
        }
    }
    return count;
}

void UdpSocket::SendBatch(const NetAddress& address, const std::string& host, std::uint16_t port,
                          const std::uint8_t* data, const std::vector<std::size_t>& lengths,
                          BatchOutcome& outcome, BatchLayout layout, HandOverListener* listener) {
    outcome = BatchOutcome{};
    std::size_t sent = 0;   // dealt with: taken or dropped
    std::size_t offset = 0; // where datagram `sent` starts, end to end
    // Datagrams [sent, sent + count) went out (taken) or were dropped by this host.
    const auto dealtWith = [&](std::size_t count, bool taken) {
        for (std::size_t i = 0; i < count; ++i) {
            offset += lengths[sent + i];
            if (taken) {
                outcome.sentBytes += lengths[sent + i];
            }
        }
        (taken ? outcome.sent : outcome.dropped) += count;
        outcome.lastDropped = !taken;
        sent += count;
    };
    const bool endToEnd = layout == BatchLayout::EndToEnd;
    const auto handingOver = [&](std::size_t first, std::size_t count) {
        if (listener != nullptr) {
            listener->HandingOver(first, count, outcome.sent);
        }
    };
    if (lengths.empty()) {
        return;
    }
    if (lengths.size() == 1) {
        handingOver(0, 1);
        dealtWith(1, SendTo(address, host, port, data, lengths[0]));
        return;
    }
    Open(address.family);
    if (family_ != address.family) {
        SendTo(address, host, port, data, lengths[0]); // raises what a single send raises
    }
    sockaddr_storage destination{};
    const socklen_t destinationLength = ToSockaddr(address, port, destination);
    // One send carries at most what one datagram of this family can: 65,535 bytes less the
    // headers.
    const std::size_t largest = NetAddress::LargestDatagram(address.family);

    const std::size_t count = lengths.size();
    mmsghdr messages[kMaxMessages];
    iovec vectors[kMaxMessages];
    alignas(cmsghdr) char controls[kMaxMessages][CMSG_SPACE(sizeof(std::uint16_t))];
    std::size_t datagramsOf[kMaxMessages];
    // A refusal of a segmented send that is not yet known to be one: the plain send of the same
    // datagram decides.
    std::size_t tentativeAt = count;
    std::size_t refusedBefore = segmentRefusedFrom_;
    int retries = 0; // of the first datagram not yet dealt with

    while (sent < count) {
        if (multipleUnsupported_) {
            handingOver(sent, 1);
            dealtWith(1,
                      SendTo(address, host, port, endToEnd ? data + offset : data, lengths[sent]));
            continue;
        }
        // Up to kMaxMessages datagrams in one call, each message one datagram or a run of them
        // that the kernel segments.
        std::size_t messageCount = 0;
        std::size_t next = sent;
        std::size_t cursor = offset;
        while (next < count && next - sent < kMaxMessages) {
            const std::size_t run =
                std::min(RunAt(lengths, next, largest), kMaxMessages - (next - sent));
            mmsghdr& m = messages[messageCount];
            m = mmsghdr{};
            m.msg_hdr.msg_name = &destination;
            m.msg_hdr.msg_namelen = destinationLength;
            m.msg_hdr.msg_iov = &vectors[next - sent];
            m.msg_hdr.msg_iovlen = run;
            for (std::size_t i = 0; i < run; ++i) {
                const std::size_t size = lengths[next + i];
                vectors[next - sent + i].iov_base =
                    const_cast<std::uint8_t*>(size == 0  ? &noData
                                              : endToEnd ? data + cursor
                                                         : data);
                vectors[next - sent + i].iov_len = size;
                cursor += size;
            }
            if (run >= 2) {
                m.msg_hdr.msg_control = controls[messageCount];
                m.msg_hdr.msg_controllen = sizeof controls[messageCount];
                cmsghdr* header = CMSG_FIRSTHDR(&m.msg_hdr);
                header->cmsg_level = SOL_UDP;
                header->cmsg_type = UDP_SEGMENT;
                header->cmsg_len = CMSG_LEN(sizeof(std::uint16_t));
                const auto segment = static_cast<std::uint16_t>(lengths[next]);
                std::memcpy(CMSG_DATA(header), &segment, sizeof segment);
            }
            datagramsOf[messageCount] = run;
            ++messageCount;
            next += run;
        }

        handingOver(sent, next - sent);
        ++calls_.multiple;
        const int taken = ::sendmmsg(handle_, messages, static_cast<unsigned>(messageCount), 0);
        if (taken < 0) {
            const int error = errno;
            if (error == EINTR) {
                continue;
            }
            if (error == ENOSYS) {
                multipleUnsupported_ = true;
                continue;
            }
            if (error == ENOBUFS) {
                // The queue dropped the first message whole (a run is one buffer to it); the
                // next ones may find room again.
                dealtWith(datagramsOf[0], false);
                retries = 0;
                continue;
            }
            if (retries < kMaxRetries && FailedForEarlierDatagram(error)) {
                ++retries;
                continue;
            }
            if (datagramsOf[0] >= 2) {
                // A UDP send is whole or nothing: none of this run went out. Its datagrams go one
                // message each; when the first of them is taken, the kernel refused only the
                // segmenting (a route whose MTU is below the segment, a path that cannot offload
                // the checksums, a kernel without the option), and this size and larger ones are
                // not offered for it again. A smaller size is still tried.
                ++calls_.segmentedRefused;
                tentativeAt = sent;
                refusedBefore = segmentRefusedFrom_;
                segmentRefusedFrom_ = error == ENOPROTOOPT ? 0 : lengths[sent];
                continue;
            }
            if (tentativeAt == sent) {
                segmentRefusedFrom_ = refusedBefore; // the datagram's own error, not the run's
            }
            throw SendFailure(address, host, port, lengths[sent], -1, error);
        }
        for (int i = 0; i < taken; ++i) {
            std::size_t expected = 0;
            for (std::size_t d = 0; d < datagramsOf[i]; ++d) {
                expected += lengths[sent + d];
            }
            if (messages[i].msg_len != expected) {
                // Never seen from a UDP socket; for a run, which of its datagrams went out cannot
                // be told, so none is sent again.
                throw SendFailure(address, host, port, lengths[sent], messages[i].msg_len, 0);
            }
            if (datagramsOf[i] >= 2) {
                ++calls_.segmented;
            }
            dealtWith(datagramsOf[i], true);
            retries = 0;
        }
        // Fewer taken than asked: the next message met an error (given again by the next call,
        // which then deals with it: a drop counted, an earlier datagram's error read, any other
        // raised) or a signal; go on from the first one not sent.
        if (static_cast<std::size_t>(taken) < messageCount) {
            ++calls_.partial;
        }
    }
}

unsigned UdpSocket::InterfaceIndex(const std::string& name) {
    if (name.empty() || name.size() >= IF_NAMESIZE || name.find('\0') != std::string::npos) {
        return 0;
    }
    return ::if_nametoindex(name.c_str());
}

std::vector<std::string> UdpSocket::InterfaceNames() {
    std::vector<std::string> names;
    if (struct if_nameindex* list = ::if_nameindex()) {
        for (struct if_nameindex* i = list; i->if_index != 0; ++i) {
            names.emplace_back(i->if_name);
        }
        ::if_freenameindex(list);
    }
    return names;
}
