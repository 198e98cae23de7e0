#include "udp/UdpSocket.h"

#include "udp/SocketInternals.h"

#include <linux/errqueue.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

// Linux's own: the error queue that ICMP errors of earlier datagrams wait in, the sending of many
// datagrams at once (sendmmsg, UDP_SEGMENT) and the interface list.

namespace {

// The most segments one UDP_SEGMENT send may carry on every kernel that has the option (newer
// ones take 128).
constexpr std::size_t kMaxSegments = 64;
// Messages handed to one sendmmsg call; a tick has at most 128 datagrams.
constexpr std::size_t kMaxMessages = 128;

} // namespace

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
                          BatchOutcome& outcome, BatchLayout layout, HandOverListener* listener,
                          AfterDrop afterDrop) {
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

    const bool stopAtDrop = afterDrop == AfterDrop::Stop;
    while (sent < count && !(stopAtDrop && outcome.dropped != 0)) {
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
            // When an earlier datagram's ICMP error cut the call short, the call took the error
            // and lost it; its report still waits in the error queue, which would fill up.
            ReadErrorQueue();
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
