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

std::size_t UdpSocket::SegmentsPerCall(std::size_t size) const {
    if (size == 0 || size >= segmentRefusedFrom_) {
        return 0;
    }
    return std::min(kMaxSegments, kMaxPayloadPerCall / size);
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
    const bool equal = std::all_of(lengths.begin(), lengths.end(),
                                   [&](std::size_t length) { return length == lengths[0]; });
    const std::size_t size = count > 0 ? lengths[0] : 0;
    if (equal && SegmentsPerCall(size) >= 2) {
        while (count - sent >= 2) {
            const std::size_t segments = std::min(count - sent, SegmentsPerCall(size));
            const int error = SendSegmented(&destination, sizeof destination, data, size, segments);
            if (error == EINTR) {
                continue;
            }
            if (error < 0) {
                // A UDP send is whole or nothing, so this would be the kernel's fault; which of
                // the datagrams went out cannot be told, so none is sent again.
                throw SendFailure(destination, host, port, size, -1, EIO);
            }
            if (error != 0) {
                // Nothing of this send went out. The same datagrams go one message each; when the
                // first of them is taken, the kernel refused only the segmenting, so this size is
                // not offered for it again. When it is refused too, that error is the datagram's
                // own and is raised as SendTo would.
                const std::size_t before = sent;
                SendEach(&destination, sizeof destination, host, port, data, lengths, sent);
                if (sent > before) {
                    segmentRefusedFrom_ = error == ENOPROTOOPT ? 0 : size;
                }
                return;
            }
            sent += segments;
        }
    }
    SendEach(&destination, sizeof destination, host, port, data, lengths, sent);
}

int UdpSocket::SendSegmented(const void* destination, unsigned destinationSize,
                             const std::uint8_t* data, std::size_t size, std::size_t count) {
    // The kernel cuts the buffer into datagrams of `size` bytes: the payload `count` times.
    iovec vectors[kMaxSegments];
    for (std::size_t i = 0; i < count; ++i) {
        vectors[i].iov_base = const_cast<std::uint8_t*>(data);
        vectors[i].iov_len = size;
    }
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(std::uint16_t))] = {};
    msghdr message{};
    message.msg_name = const_cast<void*>(destination);
    message.msg_namelen = destinationSize;
    message.msg_iov = vectors;
    message.msg_iovlen = count;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_UDP;
    header->cmsg_type = UDP_SEGMENT;
    header->cmsg_len = CMSG_LEN(sizeof(std::uint16_t));
    const auto segment = static_cast<std::uint16_t>(size);
    std::memcpy(CMSG_DATA(header), &segment, sizeof segment);

    const ssize_t sent = ::sendmsg(handle_, &message, 0);
    if (sent < 0) {
        const int error = errno;
        if (error != EINTR) {
            ++calls_.segmentedRefused;
        }
        return error;
    }
    ++calls_.segmented;
    return static_cast<std::size_t>(sent) == size * count ? 0 : -1;
}

void UdpSocket::SendEach(const void* destination, unsigned destinationSize, const std::string& host,
                         std::uint16_t port, const std::uint8_t* data,
                         const std::vector<std::size_t>& lengths, std::size_t& sent) {
    const auto& target = *static_cast<const sockaddr_in*>(destination);
    const std::size_t count = lengths.size();
    mmsghdr messages[kMaxMessages];
    iovec vectors[kMaxMessages];
    while (sent < count) {
        if (multipleUnsupported_) {
            SendTo(target.sin_addr.s_addr, host, port, data, lengths[sent]);
            ++sent;
            continue;
        }
        const std::size_t batch = std::min(count - sent, kMaxMessages);
        for (std::size_t i = 0; i < batch; ++i) {
            const std::size_t size = lengths[sent + i];
            vectors[i].iov_base = const_cast<std::uint8_t*>(size == 0 ? &noData : data);
            vectors[i].iov_len = size;
            messages[i] = mmsghdr{};
            messages[i].msg_hdr.msg_name = const_cast<void*>(destination);
            messages[i].msg_hdr.msg_namelen = destinationSize;
            messages[i].msg_hdr.msg_iov = &vectors[i];
            messages[i].msg_hdr.msg_iovlen = 1;
        }
        ++calls_.multiple;
        const int taken = ::sendmmsg(handle_, messages, static_cast<unsigned>(batch), 0);
        if (taken < 0) {
            const int error = errno;
            if (error == EINTR) {
                continue;
            }
            if (error == ENOSYS) {
                multipleUnsupported_ = true;
                continue;
            }
            throw SendFailure(target, host, port, lengths[sent], -1, error);
        }
        for (int i = 0; i < taken; ++i) {
            const std::size_t size = lengths[sent];
            if (messages[i].msg_len != size) {
                throw SendFailure(target, host, port, size, messages[i].msg_len, 0);
            }
            ++sent;
        }
        // Fewer taken than asked: the next message met an error (given again by the next call,
        // which then raises it) or a signal; go on from the first one not sent.
        if (static_cast<std::size_t>(taken) < batch) {
            ++calls_.partial;
        }
    }
}
