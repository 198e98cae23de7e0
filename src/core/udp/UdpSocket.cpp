#include "udp/UdpSocket.h"

#include "udp/HostResolver.h"

#include <arpa/inet.h>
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
    return std::generic_category().message(error);
}

// Which bind failures are a refusal of the local address itself: the address does not belong to
// this host (EADDRNOTAVAIL) or this process may not use it (EACCES, EPERM). A conflict with
// another socket (EADDRINUSE) and every other failure are ordinary socket errors.
bool IsBindRefusal(int error) {
    return error == EADDRNOTAVAIL || error == EACCES || error == EPERM;
}

std::string AddressText(const in_addr& address) {
    char buffer[INET_ADDRSTRLEN] = {};
    if (inet_ntop(AF_INET, &address, buffer, sizeof buffer) == nullptr) {
        return "?";
    }
    return buffer;
}

// The error SendTo raises for a datagram of `size` bytes: the system refused it (sent < 0, with
// `error`) or took fewer bytes than asked.
SocketError SendFailure(const sockaddr_in& destination, const std::string& host, std::uint16_t port,
                        std::size_t size, ssize_t sent, int error) {
    const std::string numeric = AddressText(destination.sin_addr);
    const std::string target =
        (host == numeric ? numeric : host + " (" + numeric + ")") + ":" + std::to_string(port);
    const std::string what = "Cannot send " + std::to_string(size) + " bytes to " + target + ": ";
    if (sent < 0) {
        return SocketError(what + ErrorText(error));
    }
    return SocketError(what + "only " + std::to_string(sent) + " bytes were sent");
}

// A zero-length datagram still needs a valid buffer address on some socket layers.
const std::uint8_t noData = 0;

// The most segments one UDP_SEGMENT send may carry on every kernel that has the option (newer
// ones take 128).
constexpr std::size_t kMaxSegments = 64;
// One send, segmented or not, carries at most 65,535 bytes less the IPv4 and UDP headers.
constexpr std::size_t kMaxPayloadPerCall = 65535 - 20 - 8;
// Messages handed to one sendmmsg call; a tick has at most 128 datagrams.
constexpr std::size_t kMaxMessages = 128;

} // namespace

UdpSocket::~UdpSocket() {
    if (handle_ >= 0) {
        ::close(handle_);
    }
}

void UdpSocket::Open() {
    if (handle_ >= 0) {
        return;
    }
    const int handle = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (handle < 0) {
        throw SocketError("Cannot create a UDP socket: " + ErrorText(errno));
    }
    const int on = 1;
    if (::setsockopt(handle, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) {
        const int error = errno;
        ::close(handle);
        throw SocketError("Cannot enable broadcast on a UDP socket: " + ErrorText(error));
    }
    handle_ = handle;
}

void UdpSocket::Bind(const std::string& localAddress) {
    const std::optional<std::uint32_t> address = ParseDottedQuad(localAddress);
    if (!address) {
        throw SocketError("Cannot bind to \"" + localAddress +
                          "\": not an IPv4 address in dotted form");
    }
    Open();
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = 0;
    local.sin_addr.s_addr = *address;
    if (::bind(handle_, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        const int error = errno;
        const std::string message = "Cannot bind to " + localAddress + ": " + ErrorText(error);
        if (IsBindRefusal(error)) {
            throw SocketBindError(message);
        }
        throw SocketError(message);
    }
}

void UdpSocket::SendTo(std::uint32_t address, const std::string& host, std::uint16_t port,
                       const std::uint8_t* data, std::size_t size) {
    sockaddr_in destination{};
    destination.sin_family = AF_INET;
    destination.sin_port = htons(port);
    destination.sin_addr.s_addr = address;
    Open();

    const void* buffer = size == 0 ? &noData : data;
    ssize_t sent = -1;
    do {
        ++calls_.single;
        sent = ::sendto(handle_, buffer, size, 0, reinterpret_cast<const sockaddr*>(&destination),
                        sizeof destination);
    } while (sent < 0 && errno == EINTR);

    if (sent >= 0 && static_cast<std::size_t>(sent) == size) {
        return;
    }
    throw SendFailure(destination, host, port, size, sent, errno);
}

std::size_t UdpSocket::RunAt(const std::vector<std::size_t>& lengths, std::size_t first) const {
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
        if (next == 0 || next > size || total + next > kMaxPayloadPerCall) {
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

void UdpSocket::SendBatch(std::uint32_t address, const std::string& host, std::uint16_t port,
                          const std::uint8_t* data, const std::vector<std::size_t>& lengths,
                          std::size_t& sent) {
    sent = 0;
    if (lengths.size() == 1) {
        SendTo(address, host, port, data, lengths[0]);
        sent = 1;
        return;
    }
    sockaddr_in destination{};
    destination.sin_family = AF_INET;
    destination.sin_port = htons(port);
    destination.sin_addr.s_addr = address;
    Open();

    const std::size_t count = lengths.size();
    mmsghdr messages[kMaxMessages];
    iovec vectors[kMaxMessages];
    alignas(cmsghdr) char controls[kMaxMessages][CMSG_SPACE(sizeof(std::uint16_t))];
    std::size_t datagramsOf[kMaxMessages];
    // A refusal of a segmented send that is not yet known to be one: the plain send of the same
    // datagram decides.
    std::size_t tentativeAt = count;
    std::size_t refusedBefore = segmentRefusedFrom_;

    while (sent < count) {
        if (multipleUnsupported_) {
            SendTo(address, host, port, data, lengths[sent]);
            ++sent;
            continue;
        }
        // Up to kMaxMessages datagrams in one call, each message one datagram or a run of them
        // that the kernel segments.
        std::size_t messageCount = 0;
        std::size_t next = sent;
        while (next < count && next - sent < kMaxMessages) {
            const std::size_t run = std::min(RunAt(lengths, next), kMaxMessages - (next - sent));
            mmsghdr& m = messages[messageCount];
            m = mmsghdr{};
            m.msg_hdr.msg_name = &destination;
            m.msg_hdr.msg_namelen = sizeof destination;
            m.msg_hdr.msg_iov = &vectors[next - sent];
            m.msg_hdr.msg_iovlen = run;
            for (std::size_t i = 0; i < run; ++i) {
                const std::size_t size = lengths[next + i];
                vectors[next - sent + i].iov_base =
                    const_cast<std::uint8_t*>(size == 0 ? &noData : data);
                vectors[next - sent + i].iov_len = size;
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
            throw SendFailure(destination, host, port, lengths[sent], -1, error);
        }
        for (int i = 0; i < taken; ++i) {
            std::size_t expected = 0;
            for (std::size_t d = 0; d < datagramsOf[i]; ++d) {
                expected += lengths[sent + d];
            }
            if (messages[i].msg_len != expected) {
                // Never seen from a UDP socket; for a run, which of its datagrams went out cannot
                // be told, so none is sent again.
                throw SendFailure(destination, host, port, lengths[sent], messages[i].msg_len, 0);
            }
            if (datagramsOf[i] >= 2) {
                ++calls_.segmented;
            }
            sent += datagramsOf[i];
        }
        // Fewer taken than asked: the next message met an error (given again by the next call,
        // which then raises it) or a signal; go on from the first one not sent.
        if (static_cast<std::size_t>(taken) < messageCount) {
            ++calls_.partial;
        }
    }
}
