// A tick's datagrams as they leave: captured on the loopback interface (or, for IPv6 multicast, a
// veth pair) of the private network namespace that run_in_netns.sh makes, and compared with what
// one sendto per datagram puts out. The interface is made to segment in software
// (gso_max_segs 1), so the capture sees each datagram as it would go onto a wire, not the
// kernel's 64 KB batch. The other tests make the
// kernel refuse a batch and check that every datagram still goes out exactly once.
#include "udp/HostResolver.h"
#include "udp/Random.h"
#include "udp/SendEngine.h"
#include "udp/UdpClient.h"

#include "support/NoTimer.h"
#include "support/UdpTestSupport.h"

#include <gtest/gtest.h>

#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <netinet/ip.h>
#include <netinet/udp.h>
#include <sys/time.h>

#include <array>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace {

// Runs a command of the namespace's own network set-up.
void Ip(const std::string& command) {
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

struct CapturedDatagram {
    std::uint8_t trafficClass = 0; // IPv4: type of service
    std::uint8_t hops = 0;         // IPv4: time to live
    std::uint16_t fragment = 0;    // IPv4: flags and offset
    std::uint32_t flowLabel = 0;   // IPv6
    std::array<std::uint8_t, 16> source{};
    std::array<std::uint8_t, 16> destination{};
    std::uint16_t sourcePort = 0;
    bool checksumLeftToDevice = false; // the device completes it, as hardware would
    bool checksumValid = false;        // the checksum that goes on the wire is right
    ByteBuffer payload;
};

std::uint32_t AddSum(std::uint32_t sum, const std::uint8_t* data, std::size_t size) {
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        sum += static_cast<std::uint32_t>(data[i] << 8 | data[i + 1]);
    }
    if (size % 2 != 0) {
        sum += static_cast<std::uint32_t>(data[size - 1] << 8);
    }
    return sum;
}

std::uint16_t Fold(std::uint32_t sum) {
    while (sum >> 16 != 0) {
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    return static_cast<std::uint16_t>(sum);
}

// What leaves through the interface `device` for UDP port `port`, as the device transmits it.
class Capture final {
  public:
    Capture(const char* device, std::uint16_t port) : port_(port) {
        // Outgoing packets reach only sockets for every protocol.
        handle_ = ::socket(AF_PACKET, SOCK_DGRAM, htons(ETH_P_ALL));
        if (handle_ < 0) {
            throw std::runtime_error(std::string("AF_PACKET socket: ") + std::strerror(errno));
        }
        const int on = 1;
        ::setsockopt(handle_, SOL_PACKET, PACKET_AUXDATA, &on, sizeof on);
        const int size = 32 << 20;
        ::setsockopt(handle_, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof size);
        sockaddr_ll local{};
        local.sll_family = AF_PACKET;
        local.sll_protocol = htons(ETH_P_ALL);
        local.sll_ifindex = static_cast<int>(::if_nametoindex(device));
        if (::bind(handle_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
            throw std::runtime_error(std::string("AF_PACKET bind: ") + std::strerror(errno));
        }
    }
    ~Capture() { ::close(handle_); }
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    // The next `count` datagrams sent to the port, and any more that come within a short while.
    std::vector<CapturedDatagram> Take(std::size_t count) {
        std::vector<CapturedDatagram> got;
        while (true) {
            pollfd p{handle_, POLLIN, 0};
            if (::poll(&p, 1, got.size() < count ? 3000 : 100) != 1) {
                return got;
            }
            static std::uint8_t frame[70000];
            sockaddr_ll from{};
            alignas(cmsghdr) char control[CMSG_SPACE(sizeof(tpacket_auxdata))];
            iovec vector{frame, sizeof frame};
            msghdr message{};
            message.msg_name = &from;
            message.msg_namelen = sizeof from;
            message.msg_iov = &vector;
            message.msg_iovlen = 1;
            message.msg_control = control;
            message.msg_controllen = sizeof control;
            const ssize_t n = ::recvmsg(handle_, &message, 0);
            if (n < 0 || from.sll_pkttype != PACKET_OUTGOING) {
                continue; // loopback shows each packet again as received
            }
            std::uint32_t status = 0;
            for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
                if (c->cmsg_level == SOL_PACKET && c->cmsg_type == PACKET_AUXDATA) {
                    tpacket_auxdata aux{};
                    std::memcpy(&aux, CMSG_DATA(c), sizeof aux);
                    status = aux.tp_status;
                }
            }
            std::optional<CapturedDatagram> d;
            if (from.sll_protocol == htons(ETH_P_IP)) {
                d = ParseIPv4(frame, static_cast<std::size_t>(n));
            } else if (from.sll_protocol == htons(ETH_P_IPV6)) {
                d = ParseIPv6(frame, static_cast<std::size_t>(n));
            }
            if (d) {
                d->checksumLeftToDevice = (status & TP_STATUS_CSUMNOTREADY) != 0;
                CheckChecksum(*d);
                got.push_back(std::move(*d));
            }
        }
    }

  private:
    std::optional<CapturedDatagram> ParseIPv4(const std::uint8_t* packet, std::size_t size) {
        if (size < sizeof(iphdr)) {
            return std::nullopt;
        }
        iphdr ip{};
        std::memcpy(&ip, packet, sizeof ip);
        const std::size_t headerLength = ip.ihl * 4u;
        if (ip.protocol != IPPROTO_UDP) {
            return std::nullopt;
        }
        CapturedDatagram d;
        d.trafficClass = ip.tos;
        d.hops = ip.ttl;
        d.fragment = ntohs(ip.frag_off);
        std::memcpy(d.source.data(), &ip.saddr, 4);
        std::memcpy(d.destination.data(), &ip.daddr, 4);
        pseudo_.assign(packet + 12, packet + 20); // source and destination
        pseudo_.insert(pseudo_.end(), {0, IPPROTO_UDP});
        return ParseUdp(std::move(d), packet + headerLength, size - headerLength, 2);
    }

    std::optional<CapturedDatagram> ParseIPv6(const std::uint8_t* packet, std::size_t size) {
        constexpr std::size_t kHeader = 40;
        if (size < kHeader || packet[6] != IPPROTO_UDP) {
            return std::nullopt;
        }
        CapturedDatagram d;
        d.trafficClass = static_cast<std::uint8_t>((packet[0] & 0x0F) << 4 | packet[1] >> 4);
        d.flowLabel =
            static_cast<std::uint32_t>((packet[1] & 0x0F) << 16 | packet[2] << 8 | packet[3]);
        d.hops = packet[7];
        std::memcpy(d.source.data(), packet + 8, 16);
        std::memcpy(d.destination.data(), packet + 24, 16);
        pseudo_.assign(packet + 8, packet + 40);
        pseudo_.insert(pseudo_.end(), {0, 0, 0, IPPROTO_UDP});
        return ParseUdp(std::move(d), packet + kHeader, size - kHeader, 4);
    }

    // `lengthBytes`: the width of the UDP length in the pseudo header (IPv4 2, IPv6 4).
    std::optional<CapturedDatagram> ParseUdp(CapturedDatagram d, const std::uint8_t* udp,
                                             std::size_t size, int lengthBytes) {
        udphdr header{};
        if (size < sizeof header) {
            return std::nullopt;
        }
        std::memcpy(&header, udp, sizeof header);
        const std::size_t udpLength = ntohs(header.len);
        if (ntohs(header.dest) != port_ || udpLength < sizeof header || udpLength > size) {
            return std::nullopt;
        }
        d.sourcePort = ntohs(header.source);
        d.payload.assign(udp + sizeof header, udp + udpLength);
        for (int i = lengthBytes - 1; i >= 0; --i) {
            pseudo_.push_back(static_cast<std::uint8_t>(udpLength >> (8 * i)));
        }
        datagram_.assign(udp, udp + udpLength);
        return d;
    }

    // The sum over the pseudo header and the whole datagram, checksum field included, is 0xFFFF
    // when the checksum is right. A device that completes it starts from the field the kernel
    // left (the pseudo header's sum) and sums the datagram; its result must be right.
    void CheckChecksum(CapturedDatagram& d) {
        if (d.checksumLeftToDevice) {
            const auto completed =
                static_cast<std::uint16_t>(~Fold(AddSum(0, datagram_.data(), datagram_.size())));
            datagram_[6] = static_cast<std::uint8_t>(completed >> 8);
            datagram_[7] = static_cast<std::uint8_t>(completed);
        } else if (datagram_[6] == 0 && datagram_[7] == 0) {
            d.checksumValid = false; // no checksum at all
            return;
        }
        d.checksumValid = Fold(AddSum(AddSum(0, pseudo_.data(), pseudo_.size()), datagram_.data(),
                                      datagram_.size())) == 0xFFFF;
    }

    int handle_ = -1;
    std::uint16_t port_;
    std::vector<std::uint8_t> pseudo_;
    std::vector<std::uint8_t> datagram_;
};

// A UDP socket of either family on a free port, joined to a multicast group when asked.
class Receiver final {
  public:
    Receiver(bool ipv6, const char* group, const char* joinOn) {
        handle_ = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_DGRAM, 0);
        const int size = 4 * 1024 * 1024;
        ::setsockopt(handle_, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
        sockaddr_storage local{};
        local.ss_family = static_cast<sa_family_t>(ipv6 ? AF_INET6 : AF_INET);
        socklen_t length = ipv6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
        if (::bind(handle_, reinterpret_cast<sockaddr*>(&local), length) != 0) {
            throw std::runtime_error(std::string("receiver bind: ") + std::strerror(errno));
        }
        ::getsockname(handle_, reinterpret_cast<sockaddr*>(&local), &length);
        port_ = ntohs(ipv6 ? reinterpret_cast<sockaddr_in6&>(local).sin6_port
                           : reinterpret_cast<sockaddr_in&>(local).sin_port);
        if (group == nullptr) {
            return;
        }
        int result = 0;
        if (ipv6) {
            ipv6_mreq request{};
            ::inet_pton(AF_INET6, group, &request.ipv6mr_multiaddr);
            request.ipv6mr_interface = ::if_nametoindex(joinOn);
            result = ::setsockopt(handle_, IPPROTO_IPV6, IPV6_JOIN_GROUP, &request, sizeof request);
        } else {
            ip_mreq request{};
            ::inet_pton(AF_INET, group, &request.imr_multiaddr);
            ::inet_pton(AF_INET, "127.0.0.1", &request.imr_interface);
            result = ::setsockopt(handle_, IPPROTO_IP, IP_ADD_MEMBERSHIP, &request, sizeof request);
        }
        if (result != 0) {
            throw std::runtime_error(std::string("joining the group: ") + std::strerror(errno));
        }
    }
    ~Receiver() { ::close(handle_); }
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;

    std::uint16_t Port() const { return port_; }

    // The next datagram's payload, or nothing when none comes within `timeoutMs`.
    std::optional<ByteBuffer> Receive(int timeoutMs = 2000) {
        pollfd p{handle_, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) != 1) {
            return std::nullopt;
        }
        ByteBuffer bytes(65536);
        const ssize_t n = ::recv(handle_, bytes.data(), bytes.size(), MSG_TRUNC);
        if (n < 0) {
            return std::nullopt;
        }
        bytes.resize(static_cast<std::size_t>(n));
        return bytes;
    }

  private:
    int handle_ = -1;
    std::uint16_t port_ = 0;
};

struct WireCase {
    const char* name;
    const char* destination; // as the user writes it
    SendType type;
    std::size_t payloadSize;
    std::uint32_t count;
    const char* group = nullptr; // the multicast group the receiver joins
    const char* device = "lo";   // where the datagrams leave; another is a veth pair's end
};

void PrintTo(const WireCase& c, std::ostream* os) {
    *os << c.name;
}

class BatchOnTheWireTest : public ::testing::TestWithParam<WireCase> {
  protected:
    void SetUp() override {
        KORVANE_REQUIRE_PRIVATE_NETNS();
        const std::string device = GetParam().device;
        if (device != "lo") {
            // IPv6 multicast needs an interface that has it: a veth pair, its far end joined.
            std::ofstream("/proc/sys/net/ipv6/conf/all/accept_dad") << "0\n";
            Ip("ip link add " + device + " type veth peer name " + device + "p");
            Ip("ip link set " + device + " up && ip link set " + device + "p up");
            Ip("ip -6 addr add fe80::b0/64 dev " + device + " nodad");
            Ip("ip -6 addr add fe80::b1/64 dev " + device + "p nodad");
        }
        Ip("ip link set dev " + device + " gso_max_segs 1");
    }
    void TearDown() override {
        if (!OutsidePrivateNetns().empty()) {
            return;
        }
        const std::string device = GetParam().device;
        if (device != "lo") {
            std::system(("ip link del " + device + " >/dev/null 2>&1").c_str());
        } else {
            Ip("ip link set dev lo gso_max_segs 65535");
        }
    }
};

// Count, sizes, payload bytes, checksums, IP header and source port of every datagram of a tick
// are those that one sendto per datagram gives.
TEST_P(BatchOnTheWireTest, ATickLeavesAsOneSendtoPerDatagramWould) {
    const WireCase c = GetParam();
    StatusRecorder status;
    const std::optional<NetAddress> address = ParseAddressLiteral(c.destination);
    ASSERT_TRUE(address.has_value());
    const bool ipv6 = address->IsIPv6();
    std::string joinOn = std::string(c.device) + "p";
    Receiver receiver(ipv6, c.group, joinOn.c_str());
    Capture capture(c.device, receiver.Port());
    const ByteBuffer payload = Pattern(c.payloadSize);

    // The reference: one datagram by a plain sendto from a socket of its own.
    sockaddr_storage to{};
    socklen_t toLength = 0;
    if (ipv6) {
        auto& v6 = reinterpret_cast<sockaddr_in6&>(to);
        v6.sin6_family = AF_INET6;
        v6.sin6_port = htons(receiver.Port());
        std::memcpy(&v6.sin6_addr, address->bytes.data(), 16);
        v6.sin6_scope_id = address->scopeId;
        toLength = sizeof v6;
    } else {
        auto& v4 = reinterpret_cast<sockaddr_in&>(to);
        v4.sin_family = AF_INET;
        v4.sin_port = htons(receiver.Port());
        std::memcpy(&v4.sin_addr, address->bytes.data(), 4);
        toLength = sizeof v4;
    }
    const int plain = ::socket(to.ss_family, SOCK_DGRAM, 0);
    const int on = 1;
    ::setsockopt(plain, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    ASSERT_EQ(::sendto(plain, payload.data(), payload.size(), 0,
                       reinterpret_cast<const sockaddr*>(&to), toLength),
              static_cast<ssize_t>(payload.size()))
        << std::strerror(errno);
    ::close(plain);
    const std::vector<CapturedDatagram> reference = capture.Take(1);
    ASSERT_EQ(reference.size(), 1u);
    ASSERT_TRUE(reference[0].checksumValid);
    ASSERT_EQ(receiver.Receive(), payload);

    UdpClientConf conf;
    conf.address = c.destination;
    conf.port = receiver.Port();
    conf.sendType = c.type;
    conf.datagramsPerTickMin = conf.datagramsPerTickMax = c.count;
    UdpClient client;
    NoTimer timer;
    SendEngine engine(conf, client, timer);
    engine.SetDataText(HexText(payload));
    ASSERT_TRUE(engine.DataValid());
    SeedRandom(17);
    std::vector<std::size_t> lengths;
    for (std::uint32_t i = 0; i < c.count; ++i) {
        lengths.push_back(c.type == RandomBufferFragment ? NextRandom() % (payload.size() + 1)
                                                         : payload.size());
    }
    SeedRandom(17);
    engine.Tick();

    EXPECT_EQ(status.Last(), "Sent " + std::to_string(lengths.back()) + " byte(s)");
    std::size_t bytes = 0;
    for (const std::size_t length : lengths) {
        bytes += length;
    }
    EXPECT_EQ(engine.Figures().datagrams, c.count);
    EXPECT_EQ(engine.Figures().bytes, bytes);
    const UdpSocket::SendCalls& calls = client.Socket().Calls();
    EXPECT_EQ(calls.single, 1u) << "the first datagram goes alone";
    EXPECT_GE(calls.multiple, 1u);
    if (c.payloadSize > 0 && c.payloadSize * 2 <= NetAddress::LargestDatagram(address->family)) {
        EXPECT_GE(calls.segmented, 1u) << "no run was cut by the kernel";
    } else {
        EXPECT_EQ(calls.segmented, 0u);
    }
    EXPECT_LT(calls.single + calls.multiple + calls.segmented, c.count);

    const std::vector<CapturedDatagram> wire = capture.Take(c.count);
    ASSERT_EQ(wire.size(), c.count);
    for (std::size_t i = 0; i < wire.size(); ++i) {
        SCOPED_TRACE("datagram " + std::to_string(i));
        const CapturedDatagram& d = wire[i];
        ASSERT_EQ(d.payload, ByteBuffer(payload.begin(), payload.begin() + lengths[i]));
        EXPECT_TRUE(d.checksumValid);
        EXPECT_EQ(d.checksumLeftToDevice, reference[0].checksumLeftToDevice);
        EXPECT_EQ(d.sourcePort, wire[0].sourcePort);
        EXPECT_EQ(d.source, reference[0].source);
        EXPECT_EQ(d.destination, reference[0].destination);
        EXPECT_EQ(d.trafficClass, reference[0].trafficClass);
        EXPECT_EQ(d.hops, reference[0].hops);
        EXPECT_EQ(d.fragment, reference[0].fragment);
        EXPECT_EQ(d.flowLabel, wire[0].flowLabel) << "one flow, as from one socket";
    }
    for (std::size_t i = 0; i < c.count; ++i) {
        const std::optional<ByteBuffer> d = receiver.Receive();
        ASSERT_TRUE(d.has_value()) << "datagram " << i << " did not arrive";
        EXPECT_EQ(d->size(), lengths[i]);
    }
    EXPECT_FALSE(receiver.Receive(100).has_value()) << "a datagram arrived twice";
}

INSTANTIATE_TEST_SUITE_P(
    Destinations, BatchOnTheWireTest,
    ::testing::Values(
        WireCase{"unicast_whole_266", "127.0.0.1", WholeBuffer, 266, 128},
        WireCase{"multicast_whole_266", "225.1.1.1", WholeBuffer, 266, 128, "225.1.1.1"},
        WireCase{"broadcast_whole_266", "255.255.255.255", WholeBuffer, 266, 128},
        WireCase{"unicast_whole_empty", "127.0.0.1", WholeBuffer, 0, 10},
        WireCase{"unicast_whole_30000", "127.0.0.1", WholeBuffer, 30000, 7},
        WireCase{"unicast_whole_largest", "127.0.0.1", WholeBuffer, 65507, 4},
        WireCase{"unicast_fragments", "127.0.0.1", RandomBufferFragment, 266, 128},
        WireCase{"multicast_fragments", "225.1.1.1", RandomBufferFragment, 1000, 50, "225.1.1.1"},
        WireCase{"broadcast_fragments", "255.255.255.255", RandomBufferFragment, 1000, 50},
        WireCase{"v6_unicast_whole_266", "::1", WholeBuffer, 266, 128},
        // Below loopback's MTU: larger ones go out as IPv6 fragments, not parsed here.
        WireCase{"v6_unicast_whole_65000", "::1", WholeBuffer, 65000, 4},
        WireCase{"v6_unicast_fragments", "::1", RandomBufferFragment, 266, 128},
        WireCase{"v6_multicast_whole_266", "ff02::4242%kbs0", WholeBuffer, 266, 128, "ff02::4242",
                 "kbs0"},
        WireCase{"v6_multicast_fragments", "ff02::4242%kbs0", RandomBufferFragment, 1000, 50,
                 "ff02::4242", "kbs0"}),
    [](const ::testing::TestParamInfo<WireCase>& info) { return std::string(info.param.name); });

// A route whose MTU is below one segment: the kernel refuses the segmented send, and the same
// datagrams go as one message each (fragmented by IP, as a plain send of that size is). The
// refusal is kept for that size; a smaller payload is segmented again.
TEST(BatchFallbackTest, ARefusedSegmentedSendIsRetriedMessageByMessageAndRemembered) {
    KORVANE_REQUIRE_PRIVATE_NETNS();
    Ip("ip route change local 127.0.0.1 dev lo proto kernel scope host src 127.0.0.1 table local "
       "mtu 600");
    StatusRecorder status;
    UdpReceiver receiver;
    UdpClientConf conf;
    conf.address = "127.0.0.1";
    conf.port = receiver.Port();
    conf.datagramsPerTickMin = conf.datagramsPerTickMax = 30;
    UdpClient client;
    NoTimer timer;
    SendEngine engine(conf, client, timer);
    const UdpSocket::SendCalls& calls = client.Socket().Calls();

    for (const std::size_t size : {1000u, 1000u, 266u}) {
        SCOPED_TRACE("payload of " + std::to_string(size));
        const ByteBuffer payload = Pattern(size);
        engine.SetDataText(HexText(payload));
        engine.Tick();
        EXPECT_EQ(status.Last(), "Sent " + std::to_string(size) + " byte(s)");
        const std::vector<ReceivedDatagram> got = receiver.ReceiveUntilMarker();
        ASSERT_EQ(got.size(), 30u);
        for (const ReceivedDatagram& d : got) {
            ASSERT_EQ(d.bytes, payload);
        }
    }
    EXPECT_EQ(calls.segmentedRefused, 1u) << "the refusal was not remembered";
    EXPECT_GE(calls.segmented, 1u) << "the smaller payload was not segmented";
    EXPECT_GE(calls.multiple, 2u);
    Ip("ip route change local 127.0.0.1 dev lo proto kernel scope host src 127.0.0.1 table local");
}

// A payload too large for one datagram fails at the tick's first datagram, exactly as a plain send
// does, and nothing goes out.
TEST(BatchFallbackTest, ADatagramTooLargeFailsAsAPlainSendDoes) {
    KORVANE_REQUIRE_PRIVATE_NETNS();
    StatusRecorder status;
    UdpReceiver receiver;
    UdpClientConf conf;
    conf.address = "127.0.0.1";
    conf.port = receiver.Port();
    conf.datagramsPerTickMin = conf.datagramsPerTickMax = 5;
    UdpClient client;
    NoTimer timer;
    SendEngine engine(conf, client, timer);
    engine.SetDataText(HexText(Pattern(65508)));
    const std::string expected =
        "Cannot send 65508 bytes to 127.0.0.1:" + std::to_string(receiver.Port()) + ": " +
        std::strerror(EMSGSIZE);
    for (int tick = 0; tick < 2; ++tick) {
        try {
            engine.Tick();
            ADD_FAILURE() << "no error for a datagram of 65,508 bytes";
        } catch (const SocketError& e) {
            EXPECT_EQ(e.what(), expected);
        }
    }
    EXPECT_EQ(status.Last(), "");
    EXPECT_TRUE(receiver.ReceiveUntilMarker().empty());
}

std::atomic<int> alarms{0};
void OnAlarm(int) {
    alarms.fetch_add(1);
}

// Loopback slowed to 8 Mbit/s by a token bucket holds the datagrams in its queue, so the socket's
// send buffer fills and sendmmsg waits; a signal then ends the call after some of its messages.
// Sending goes on from the first one not sent: every datagram arrives once, in order.
TEST(BatchFallbackTest, APartialSendmmsgGoesOnFromTheFirstDatagramNotSent) {
    KORVANE_REQUIRE_PRIVATE_NETNS();
    Ip("tc qdisc add dev lo root tbf rate 8mbit burst 16kb limit 4mb");
    StatusRecorder status;
    UdpReceiver receiver;
    UdpClientConf conf;
    conf.address = "127.0.0.1";
    conf.port = receiver.Port();
    conf.sendType = RandomBufferFragment;
    conf.datagramsPerTickMin = conf.datagramsPerTickMax = 128;
    UdpClient client;
    NoTimer timer;
    SendEngine engine(conf, client, timer);
    const ByteBuffer payload = Pattern(8000);
    engine.SetDataText(HexText(payload));
    SeedRandom(5);
    std::vector<std::size_t> lengths;
    for (int i = 0; i < 128; ++i) {
        lengths.push_back(NextRandom() % (payload.size() + 1));
    }

    std::vector<ReceivedDatagram> got;
    std::thread reader([&] {
        sigset_t alarm;
        sigemptyset(&alarm);
        sigaddset(&alarm, SIGALRM);
        pthread_sigmask(SIG_BLOCK, &alarm, nullptr); // the signal is for the sender
        while (got.size() < lengths.size()) {
            std::optional<ReceivedDatagram> d = receiver.Receive(5000);
            if (!d) {
                break;
            }
            got.push_back(std::move(*d));
        }
    });
    struct sigaction action {};
    action.sa_handler = OnAlarm; // no SA_RESTART: a waiting call ends
    struct sigaction previous {};
    sigaction(SIGALRM, &action, &previous);
    itimerval every{{0, 15000}, {0, 15000}};
    setitimer(ITIMER_REAL, &every, nullptr);
    SeedRandom(5);
    engine.Tick();
    const itimerval off{};
    setitimer(ITIMER_REAL, &off, nullptr);
    sigaction(SIGALRM, &previous, nullptr);
    reader.join();
    Ip("tc qdisc del dev lo root");

    EXPECT_GT(alarms.load(), 0);
    EXPECT_GE(client.Socket().Calls().partial, 1u) << "no sendmmsg call was cut short";
    EXPECT_EQ(status.Last(), "Sent " + std::to_string(lengths.back()) + " byte(s)");
    ASSERT_EQ(got.size(), lengths.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        ASSERT_EQ(got[i].bytes, ByteBuffer(payload.begin(), payload.begin() + lengths[i]))
            << "datagram " << i;
    }
    EXPECT_TRUE(receiver.ReceiveUntilMarker().empty()) << "a datagram arrived twice";
}

} // namespace
