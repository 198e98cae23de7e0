// IPv6, the TTL and hop limit, the multicast loop and the multicast interface, against real
// receivers and captures on real interfaces. Runs only inside the private network namespace that
// run_in_netns.sh makes; the tests that need links make two veth pairs there (kva0-kva1,
// kvb0-kvb1) and remove them again.
#include "udp/UdpClient.h"

#include "support/UdpTestSupport.h"

#include <gtest/gtest.h>

#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/ip.h>
#include <netinet/ip6.h>
#include <netinet/udp.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>

namespace {

// Sent and compared with sizeof, so the terminating null is part of the datagram: 19 characters
// plus one make 20 bytes.
const char kMarker[] = "korvane-test-marker";

// The defaults mean "not told": hops stays -1 and ifindex stays 0 when the kernel hands over no
// matching control message. Neither can be mistaken for a real value, since no interface has index
// 0.
struct Arrival {
    ByteBuffer bytes;
    int hops = -1;        // the TTL or hop limit the datagram arrived with
    unsigned ifindex = 0; // the interface it arrived on
    std::string source;
};

// A UDP receiver of either family that tells each datagram's TTL or hop limit and the interface
// it arrived on.
class HopReceiver final {
  public:
    // With port 0 the kernel picks a free port, which getsockname reads back below for Port(). An
    // explicit port lets a test put an IPv4 and an IPv6 receiver on the same number. A failure
    // throws, so a constructed receiver holds a bound socket.
    explicit HopReceiver(int family, std::uint16_t port = 0) : family_(family) {
        handle_ = ::socket(family, SOCK_DGRAM, 0);
        if (handle_ < 0) {
            throw std::runtime_error(std::string("receiver socket: ") + std::strerror(errno));
        }
        const int on = 1;
        const int off = 0;
        ::setsockopt(handle_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        // Large enough for either family. Zeroing it leaves the address part as the wildcard, so
        // the receiver takes datagrams on each local address and interface.
        sockaddr_storage local{};
        socklen_t length = 0;
        // IPV6_V6ONLY keeps this socket off the IPv4 side of its port, which the tests that bind
        // both families to one port depend on. Turning IPV6_MULTICAST_ALL off, like its IPv4 twin
        // below, limits multicast to the groups this very socket has joined, so memberships
        // elsewhere in the namespace do not leak in.
        if (family == AF_INET6) {
            ::setsockopt(handle_, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
            ::setsockopt(handle_, IPPROTO_IPV6, IPV6_RECVHOPLIMIT, &on, sizeof on);
            ::setsockopt(handle_, IPPROTO_IPV6, IPV6_RECVPKTINFO, &on, sizeof on);
            ::setsockopt(handle_, IPPROTO_IPV6, IPV6_MULTICAST_ALL, &off, sizeof off);
            auto& v6 = reinterpret_cast<sockaddr_in6&>(local);
            v6.sin6_family = AF_INET6;
            v6.sin6_port = htons(port);
            length = sizeof v6;
        } else {
            ::setsockopt(handle_, IPPROTO_IP, IP_RECVTTL, &on, sizeof on);
            ::setsockopt(handle_, IPPROTO_IP, IP_PKTINFO, &on, sizeof on);
            ::setsockopt(handle_, IPPROTO_IP, IP_MULTICAST_ALL, &off, sizeof off);
            auto& v4 = reinterpret_cast<sockaddr_in&>(local);
            v4.sin_family = AF_INET;
            v4.sin_port = htons(port);
            length = sizeof v4;
        }
        if (::bind(handle_, reinterpret_cast<sockaddr*>(&local), length) != 0) {
            // Saved first because close may overwrite errno. The close is needed here because the
            // destructor does not run for an object whose constructor throws.
            const int error = errno;
            ::close(handle_);
            throw std::runtime_error(std::string("receiver bind: ") + std::strerror(error));
        }
        ::getsockname(handle_, reinterpret_cast<sockaddr*>(&local), &length);
        port_ = ntohs(family == AF_INET6 ? reinterpret_cast<sockaddr_in6&>(local).sin6_port
                                         : reinterpret_cast<sockaddr_in&>(local).sin_port);
    }
    ~HopReceiver() { ::close(handle_); }
    HopReceiver(const HopReceiver&) = delete;
    HopReceiver& operator=(const HopReceiver&) = delete;

    std::uint16_t Port() const { return port_; }

    // Membership belongs to the pair of group and interface, so a group joined on kva0 is not
    // thereby joined on kva1. The ASSERT macros return from this function alone; the calling test
    // is marked failed but carries on.
    void Join(const char* group, const char* interfaceName) {
        const unsigned index = ::if_nametoindex(interfaceName);
        ASSERT_NE(index, 0u) << interfaceName;
        int rc = 0;
        if (family_ == AF_INET6) {
            ipv6_mreq request{};
            ::inet_pton(AF_INET6, group, &request.ipv6mr_multiaddr);
            request.ipv6mr_interface = index;
            rc = ::setsockopt(handle_, IPPROTO_IPV6, IPV6_JOIN_GROUP, &request, sizeof request);
        } else {
            ip_mreqn request{};
            ::inet_pton(AF_INET, group, &request.imr_multiaddr);
            request.imr_ifindex = static_cast<int>(index);
            rc = ::setsockopt(handle_, IPPROTO_IP, IP_ADD_MEMBERSHIP, &request, sizeof request);
        }
        ASSERT_EQ(rc, 0) << "join " << group << " on " << interfaceName << ": "
                         << std::strerror(errno);
    }

    // Gives nothing both on a timeout and on a failed call: poll returns 0 or -1 then, and neither
    // equals 1. An empty datagram is different: it yields an Arrival with no bytes.
    std::optional<Arrival> Receive(int timeoutMs = 2000) {
        pollfd p{handle_, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) != 1) {
            return std::nullopt;
        }
        Arrival a;
        // A UDP length field counts at most 65535 bytes with its 8-byte header, so no ordinary
        // datagram outgrows this buffer.
        a.bytes.resize(65536);
        sockaddr_storage from{};
        iovec io{a.bytes.data(), a.bytes.size()};
        // CMSG_FIRSTHDR reads the buffer as cmsghdr structures, so it must be aligned for them.
        alignas(cmsghdr) char control[256];
        msghdr message{};
        message.msg_name = &from;
        message.msg_namelen = sizeof from;
        message.msg_iov = &io;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        // MSG_TRUNC makes the result the datagram's true length rather than the number of bytes
        // copied, so a cut datagram could not pass for a shorter one.
        const ssize_t n = ::recvmsg(handle_, &message, MSG_TRUNC);
        if (n < 0) {
            return std::nullopt;
        }
        a.bytes.resize(static_cast<std::size_t>(n));
        // The kernel attaches one control message for the TTL or hop limit and one for the packet
        // information, as asked for in the constructor. Their order is not relied on. The values
        // are copied out with memcpy because CMSG_DATA promises no alignment for the type stored
        // there.
        for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
            if ((c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_TTL) ||
                (c->cmsg_level == IPPROTO_IPV6 && c->cmsg_type == IPV6_HOPLIMIT)) {
                std::memcpy(&a.hops, CMSG_DATA(c), sizeof a.hops);
            } else if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
                in_pktinfo info{};
                std::memcpy(&info, CMSG_DATA(c), sizeof info);
                a.ifindex = static_cast<unsigned>(info.ipi_ifindex);
            } else if (c->cmsg_level == IPPROTO_IPV6 && c->cmsg_type == IPV6_PKTINFO) {
                in6_pktinfo info{};
                std::memcpy(&info, CMSG_DATA(c), sizeof info);
                a.ifindex = info.ipi6_ifindex;
            }
        }
        // The text holds the address alone, without port or zone. A datagram sent from
        // fe80::a0%kva0 is therefore reported as coming from "fe80::a0".
        char text[INET6_ADDRSTRLEN] = {};
        if (family_ == AF_INET6) {
            ::inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6&>(from).sin6_addr, text,
                        sizeof text);
        } else {
            ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in&>(from).sin_addr, text, sizeof text);
        }
        a.source = text;
        return a;
    }

    // Every datagram that arrived before a marker this receiver sends itself over loopback.
    std::vector<Arrival> UntilMarker() {
        // A client of its own sends the marker, so the settings and socket of the client under
        // test are not touched. The marker goes to the same socket that the test's datagrams reach
        // and queues up behind those already there, so an empty result shows that nothing came
        // without waiting out a timeout.
        UdpClient self;
        UdpClientConf conf;
        conf.address = family_ == AF_INET6 ? "::1" : "127.0.0.1";
        conf.port = port_;
        EXPECT_EQ(self.Send(conf, reinterpret_cast<const std::uint8_t*>(kMarker), sizeof kMarker),
                  0);
        std::vector<Arrival> before;
        // Each round waits up to Receive's default of two seconds. If that runs out before the
        // marker shows up, the loop ends and the failure below is recorded, with what was
        // collected still returned.
        while (std::optional<Arrival> a = Receive()) {
            if (a->bytes == ByteBuffer(kMarker, kMarker + sizeof kMarker)) {
                return before;
            }
            before.push_back(std::move(*a));
        }
        ADD_FAILURE() << "the marker datagram did not come back";
        return before;
    }

  private:
    int family_;
    int handle_ = -1;
    std::uint16_t port_ = 0;
};

// What a packet socket on one interface saw leave by it.
struct Captured {
    bool ipv6 = false;
    int hops = -1;
    std::uint16_t port = 0;  // UDP destination port
    std::size_t payload = 0; // UDP payload bytes
};

// The UDP packets that leave by one interface, seen on the link itself.
class Capture final {
  public:
    // The capture sees packets from the moment it is opened, so tests must construct it before the
    // first send they want to count.
    explicit Capture(const char* interfaceName) : name_(interfaceName) {
        // SOCK_DGRAM strips the link-layer header, so what is read begins at the IP header, as
        // Parse expects. ETH_P_ALL is needed because Linux shows outgoing packets to packet
        // sockets that ask for all protocols, not to those bound to a single one.
        handle_ = ::socket(AF_PACKET, SOCK_DGRAM, htons(ETH_P_ALL));
        if (handle_ < 0) {
            throw std::runtime_error(std::string("packet socket: ") + std::strerror(errno));
        }
        sockaddr_ll link{};
        link.sll_family = AF_PACKET;
        link.sll_protocol = htons(ETH_P_ALL);
        link.sll_ifindex = static_cast<int>(::if_nametoindex(interfaceName));
        // Index 0 would bind the packet socket to all interfaces at once, so an unknown name has
        // to be refused here.
        if (link.sll_ifindex == 0 ||
            ::bind(handle_, reinterpret_cast<sockaddr*>(&link), sizeof link) != 0) {
            ::close(handle_);
            throw std::runtime_error(std::string("packet socket bind: ") + interfaceName);
        }
    }
    ~Capture() { ::close(handle_); }
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    // The outgoing UDP packets to `port` seen before one to `markerPort` (which the caller sends
    // out by this interface after the datagrams under test).
    std::vector<Captured> UntilMarker(std::uint16_t port, std::uint16_t markerPort) {
        std::vector<Captured> seen;
        // One deadline covers the whole wait. Unrelated traffic on the link, such as neighbour
        // discovery, passes through the loop without extending it, and the 200 ms poll makes sure
        // the clock is looked at even when the link is silent.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd p{handle_, POLLIN, 0};
            if (::poll(&p, 1, 200) != 1) {
                continue;
            }
            std::uint8_t packet[70000];
            sockaddr_ll from{};
            socklen_t length = sizeof from;
            const ssize_t n = ::recvfrom(handle_, packet, sizeof packet, 0,
                                         reinterpret_cast<sockaddr*>(&from), &length);
            // The other end of the pair sends into this interface too. Only packets this host puts
            // out by it count, so incoming ones are dropped here.
            if (n <= 0 || from.sll_pkttype != PACKET_OUTGOING) {
                continue;
            }
            const std::optional<Captured> c = Parse(packet, static_cast<std::size_t>(n));
            if (!c) {
                continue;
            }
            // Packets are seen in the order they leave, so whatever was sent by this interface
            // before the marker has been read by now. The two ports must differ; the tests use
            // port and port + 1.
            if (c->port == markerPort) {
                return seen;
            }
            if (c->port == port) {
                seen.push_back(*c);
            }
        }
        ADD_FAILURE() << "the marker did not leave by " << name_;
        return seen;
    }

  private:
    // Reads the header fields by offset and returns nothing for what is not plain UDP. In IPv4 the
    // TTL is byte 8 and the protocol byte 9; in IPv6 the next header is byte 6 and the hop limit
    // byte 7.
    static std::optional<Captured> Parse(const std::uint8_t* p, std::size_t n) {
        Captured c;
        std::size_t udp = 0;
        if (n >= 20 && (p[0] >> 4) == 4 && p[9] == IPPROTO_UDP) {
            c.hops = p[8];
            // The low half of the first byte counts 32-bit words: 0x45 means version 4 and 5
            // words, so the UDP header starts at byte 20. Options make it start later.
            udp = static_cast<std::size_t>(p[0] & 0x0F) * 4;
        } else if (n >= 40 && (p[0] >> 4) == 6 && p[6] == IPPROTO_UDP) {
            c.ipv6 = true;
            c.hops = p[7];
            // The fixed IPv6 header is 40 bytes long. Since byte 6 had to name UDP itself, a
            // packet with extension headers in between does not get here.
            udp = 40;
        } else {
            return std::nullopt;
        }
        if (n < udp + 8) {
            return std::nullopt;
        }
        // Header fields are big-endian: the bytes 0x10 0x92 give 0x1092, which is port 4242.
        c.port = static_cast<std::uint16_t>(p[udp + 2] << 8 | p[udp + 3]);
        // The UDP length includes its own 8-byte header: a datagram with 300 bytes of payload
        // carries 308 here.
        c.payload = (static_cast<std::size_t>(p[udp + 4] << 8 | p[udp + 5])) - 8;
        return c;
    }

    std::string name_;
    int handle_ = -1;
};

// The command's own output is discarded, so the message names the command. A failure returns from
// this function only: SetUp goes on with its next command, but GoogleTest then skips the test body
// and still runs TearDown.
void RunCommand(const std::string& command) {
    ASSERT_EQ(std::system((command + " >/dev/null 2>&1").c_str()), 0) << command;
}

void WriteProc(const char* path, const char* value) {
    std::ofstream out(path);
    out << value << '\n';
    ASSERT_TRUE(out.good()) << path;
}

int ReadProcInt(const char* path) {
    std::ifstream in(path);
    int value = -1;
    in >> value;
    return value;
}

// Two veth pairs with IPv4 and link-local IPv6 addresses on every end, usable at once (no
// duplicate address detection).
class VethTest : public ::testing::Test {
  protected:
    void SetUp() override {
        KORVANE_REQUIRE_PRIVATE_NETNS();
        // Has to come before the links are made, because a new interface takes its settings from
        // the "default" entry. An address still under duplicate detection could not be used as a
        // source yet.
        WriteProc("/proc/sys/net/ipv6/conf/all/accept_dad", "0");
        WriteProc("/proc/sys/net/ipv6/conf/default/accept_dad", "0");
        for (const char* pair : {"a", "b"}) {
            const std::string end0 = std::string("kv") + pair + "0";
            const std::string end1 = std::string("kv") + pair + "1";
            const std::string net = pair[0] == 'a' ? "10.1.0." : "10.2.0.";
            RunCommand("ip link add " + end0 + " type veth peer name " + end1);
            // A veth end has a carrier only while its peer is up too, so both ends are raised.
            RunCommand("ip link set " + end0 + " up");
            RunCommand("ip link set " + end1 + " up");
            RunCommand("ip addr add " + net + "1/24 dev " + end0);
            RunCommand("ip addr add " + net + "2/24 dev " + end1);
            RunCommand("ip -6 addr add fe80::" + std::string(pair) + "0/64 dev " + end0 + " nodad");
            RunCommand("ip -6 addr add fe80::" + std::string(pair) + "1/64 dev " + end1 + " nodad");
        }
        // If SetUp returns before this point, TearDown leaves the links alone.
        made_ = true;
    }
    void TearDown() override {
        if (made_) {
            // Deleting one end of a veth pair removes the other with it, so kva1 and kvb1 need no
            // command.
            std::system("ip link del kva0 >/dev/null 2>&1; ip link del kvb0 >/dev/null 2>&1");
        }
    }

    // Sends a marker by `interfaceName` (a multicast datagram to `port`), which a Capture there
    // waits for.
    static void SendMarker(const char* interfaceName, bool ipv6, std::uint16_t port) {
        // A separate client, so that sending a marker neither changes the configuration of the
        // client under test nor makes it open a new socket between two of its datagrams.
        UdpClient marker;
        UdpClientConf conf;
        conf.address = ipv6 ? "ff02::4243" : "225.1.1.2";
        conf.port = port;
        conf.multicastInterface = interfaceName;
        conf.multicastLoop = false;
        ASSERT_EQ(marker.Send(conf, {0x4D}), 0);
    }

    // Members are built in this order and destroyed in reverse, so both recorders exist before the
    // client and outlive it.
    StatusRecorder status;
    LogRecorder log;
    UdpClient client;
    UdpClientConf conf;
    bool made_ = false;
};

// The pattern is 3, 10, 17 and so on, wrapping at 256: index 37 gives 262, stored as 6. As 7 is
// odd, 256 consecutive bytes are all different, so lost, swapped or shifted bytes show up in a
// comparison.
ByteBuffer Numbered(std::size_t size) {
    ByteBuffer bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
    }
    return bytes;
}

// IPv6 to loopback: the bytes arrive exactly, an empty datagram included, up to the largest one.
TEST(UdpClientIPv6NetnsTest, LoopbackDatagramsArriveByteExact) {
    KORVANE_REQUIRE_PRIVATE_NETNS();
    StatusRecorder status;
    HopReceiver receiver(AF_INET6);
    UdpClient client;
    UdpClientConf conf;
    conf.address = "::1";
    conf.port = receiver.Port();
    // 65507 is the most an IPv4 datagram can carry (65535 less 20 and 8 bytes of headers); the
    // last size goes beyond that, as IPv6 does not count its fixed header in the length.
    for (const std::size_t size :
         {std::size_t{0}, std::size_t{266}, std::size_t{65507}, NetAddress::kLargestIPv6Datagram}) {
        const ByteBuffer data = Numbered(size);
        ASSERT_EQ(client.Send(conf, data), 0) << size;
        const std::optional<Arrival> a = receiver.Receive();
        ASSERT_TRUE(a.has_value()) << size;
        EXPECT_EQ(a->bytes, data) << size;
        EXPECT_EQ(a->source, "::1");
    }
    // One byte over the limit must raise an error rather than send a shortened datagram; the
    // marker check below confirms that nothing went out.
    const ByteBuffer tooLarge(NetAddress::kLargestIPv6Datagram + 1);
    EXPECT_THROW(client.Send(conf, tooLarge), SocketError);
    EXPECT_TRUE(receiver.UntilMarker().empty());
}

// The socket follows the destination's family, with no bind address: IPv4, IPv6, IPv4 again.
TEST(UdpClientIPv6NetnsTest, TheSocketIsMadeAgainWhenTheFamilyChanges) {
    KORVANE_REQUIRE_PRIVATE_NETNS();
    StatusRecorder status;
    HopReceiver v4(AF_INET);
    // Sharing the port means that the address is all that changes between the sends.
    HopReceiver v6(AF_INET6, v4.Port());
    UdpClient client;
    UdpClientConf conf;
    conf.port = v4.Port();
    // The last entry is another spelling of ::1, so the sequence changes family at each step:
    // IPv4, IPv6, IPv4, IPv6.
    for (const char* address : {"127.0.0.1", "::1", "127.0.0.1", "0:0::1"}) {
        conf.address = address;
        ASSERT_EQ(client.Send(conf, {0x46}), 0) << address;
        HopReceiver& receiver = std::string(address).find(':') == std::string::npos ? v4 : v6;
        const std::optional<Arrival> a = receiver.Receive();
        ASSERT_TRUE(a.has_value()) << address;
        EXPECT_EQ(a->bytes, ByteBuffer{0x46});
    }
    EXPECT_EQ(status.texts.back(), "");
}

// A bind address of the other family than the destination is told as a refused bind, at every
// send; one of the same family serves.
TEST(UdpClientIPv6NetnsTest, ABindAddressOfTheOtherFamilyIsABindFailure) {
    KORVANE_REQUIRE_PRIVATE_NETNS();
    StatusRecorder status;
    LogRecorder log;
    HopReceiver v4(AF_INET);
    HopReceiver v6(AF_INET6, v4.Port());
    UdpClient client;
    UdpClientConf conf;
    conf.port = v4.Port();
    const struct {
        const char* bind;
        const char* address;
    } mismatched[] = {{"::1", "127.0.0.1"}, {"127.0.0.1", "::1"}};
    for (const auto& c : mismatched) {
        conf.bindAddress = c.bind;
        conf.address = c.address;
        const std::string text =
            std::string("UDP client: Failed to bind to ") + c.bind + " address";
        // The second attempt shows that a failed bind is tried and reported afresh, not remembered
        // silently.
        for (int attempt = 0; attempt < 2; ++attempt) {
            EXPECT_EQ(client.Send(conf, {1}), -1) << c.bind;
            EXPECT_EQ(status.Last(), text);
            ASSERT_FALSE(log.lines.empty());
            EXPECT_EQ(log.lines.back(), text + "\n");
        }
    }
    // The refused sends must not have gone out from some other source address, so both receivers
    // have to be empty.
    EXPECT_TRUE(v4.UntilMarker().empty());
    EXPECT_TRUE(v6.UntilMarker().empty());

    // The same client recovers once the families match, and the successful send clears the status
    // text.
    conf.bindAddress = "::1";
    conf.address = "::1";
    ASSERT_EQ(client.Send(conf, {2}), 0);
    const std::optional<Arrival> a = v6.Receive();
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(a->bytes, ByteBuffer{2});
    EXPECT_EQ(status.Last(), "");

    conf.bindAddress = "2001:db8::7"; // not this host's
    EXPECT_EQ(client.Send(conf, {3}), -1);
    EXPECT_EQ(status.Last(), "UDP client: Failed to bind to 2001:db8::7 address");
}

// A link-local destination with its zone leaves by that interface and reaches the other end of
// the pair, byte for byte; a link-local bind address with its zone is the source.
TEST_F(VethTest, LinkLocalDestinationWithZoneCrossesTheLink) {
    HopReceiver receiver(AF_INET6);
    Capture onA("kva0");
    // The zone names the interface to send from, while the address belongs to the far end:
    // fe80::a1 is on kva1 and is reached by way of kva0.
    conf.address = "fe80::a1%kva0";
    conf.port = receiver.Port();
    const ByteBuffer data = Numbered(1400);
    ASSERT_EQ(client.Send(conf, data), 0);
    std::optional<Arrival> a = receiver.Receive();
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(a->bytes, data);
    EXPECT_EQ(a->ifindex, ::if_nametoindex("kva1"));

    conf.bindAddress = "fe80::a0%kva0";
    ASSERT_EQ(client.Send(conf, {0x11, 0x22}), 0);
    a = receiver.Receive();
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(a->bytes, (ByteBuffer{0x11, 0x22}));
    EXPECT_EQ(a->source, "fe80::a0");

    // Sent after both datagrams, so the capture, opened before the first of them, must hold
    // exactly those two in sending order.
    SendMarker("kva0", true, receiver.Port() + 1);
    const std::vector<Captured> seen = onA.UntilMarker(receiver.Port(), receiver.Port() + 1);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].payload, 1400u);
    EXPECT_EQ(seen[1].payload, 2u);
    std::cout << "link-local unicast over kva0: hop limit " << seen[0].hops << "\n";

    // A zone that names no interface is an error of the destination, not a lookup.
    conf.bindAddress.clear();
    conf.address = "fe80::a1%nosuch0";
    EXPECT_THROW(client.Send(conf, {1}), SocketError);
}

// The hop limit or TTL each datagram arrives with, for every kind of destination and the key
// that governs it; the other key leaves it alone.
struct HopCase {
    const char* name;
    const char* address;
    const char* joinOn; // interface to join the group on, or null
    // 0 leaves the system's default in force, as the cases with an expected value of -1 check.
    std::uint32_t unicastTtl;
    std::uint32_t multicastTtl;
    int expected; // -1: the system's unicast default
};

// GoogleTest finds this by argument-dependent lookup and prints a parameter by its name instead of
// as raw bytes.
void PrintTo(const HopCase& c, std::ostream* os) {
    *os << c.name;
}

// SetUp runs for each parameter, so each case gets newly made links.
class HopLimitTest : public VethTest, public ::testing::WithParamInterface<HopCase> {};

TEST_P(HopLimitTest, ReceiverSeesTheConfiguredValue) {
    const HopCase& c = GetParam();
    const bool ipv6 = std::string(c.address).find(':') != std::string::npos;
    HopReceiver receiver(ipv6 ? AF_INET6 : AF_INET);
    if (c.joinOn != nullptr) {
        // The group is written out again because c.address may carry a zone, as in
        // ff02::4242%kva0, which inet_pton does not accept. The interface goes to Join separately.
        receiver.Join(ipv6 ? "ff02::4242" : "225.1.1.1", c.joinOn);
    }
    conf.address = c.address;
    conf.port = receiver.Port();
    conf.unicastTtl = c.unicastTtl;
    conf.multicastTtl = c.multicastTtl;
    ASSERT_EQ(client.Send(conf, {0x54, 0x54}), 0);
    const std::optional<Arrival> a = receiver.Receive();
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(a->bytes, (ByteBuffer{0x54, 0x54}));
    // The loopback interface's hop limit is the right one to compare with, because the cases that
    // expect the default all send to ::1 or 127.0.0.1.
    const int systemDefault = ReadProcInt(ipv6 ? "/proc/sys/net/ipv6/conf/lo/hop_limit"
                                               : "/proc/sys/net/ipv4/ip_default_ttl");
    EXPECT_EQ(a->hops, c.expected < 0 ? systemDefault : c.expected);
    std::cout << c.name << ": the receiver saw " << (ipv6 ? "hop limit " : "TTL ") << a->hops
              << "\n";
}

// Each "ignores" case sets the key that must not matter to a telling value. With unicast 0 and
// multicast 200, a unicast datagram must still arrive with the system default; with unicast 9 and
// multicast 1, a multicast one must arrive with 1. Broadcast follows the unicast key, so 17 is
// seen there.
INSTANTIATE_TEST_SUITE_P(
    EveryKey, HopLimitTest,
    ::testing::Values(HopCase{"v4_unicast_default", "127.0.0.1", nullptr, 0, 1, -1},
                      HopCase{"v4_unicast_ttl_9", "127.0.0.1", nullptr, 9, 1, 9},
                      HopCase{"v4_unicast_ignores_multicast_ttl", "127.0.0.1", nullptr, 0, 200, -1},
                      HopCase{"v4_unicast_ttl_255", "127.0.0.1", nullptr, 255, 1, 255},
                      HopCase{"v4_broadcast_ttl_17", "255.255.255.255", nullptr, 17, 1, 17},
                      HopCase{"v4_multicast_default", "225.1.1.1", "lo", 0, 1, 1},
                      HopCase{"v4_multicast_ttl_33", "225.1.1.1", "lo", 0, 33, 33},
                      HopCase{"v4_multicast_ignores_unicast_ttl", "225.1.1.1", "lo", 9, 1, 1},
                      HopCase{"v6_unicast_default", "::1", nullptr, 0, 1, -1},
                      HopCase{"v6_unicast_hops_9", "::1", nullptr, 9, 1, 9},
                      HopCase{"v6_unicast_ignores_multicast_hops", "::1", nullptr, 0, 200, -1},
                      HopCase{"v6_multicast_default", "ff02::4242%kva0", "kva1", 0, 1, 1},
                      HopCase{"v6_multicast_hops_33", "ff02::4242%kva0", "kva1", 0, 33, 33},
                      HopCase{"v6_multicast_hops_255", "ff02::4242%kva0", "kva1", 0, 255, 255},
                      HopCase{"v6_multicast_ignores_unicast_hops", "ff02::4242%kva0", "kva1", 9, 1,
                              1}),
    [](const ::testing::TestParamInfo<HopCase>& info) { return std::string(info.param.name); });

// A changed value takes effect at the very next datagram, and 0 gives the system's default back.
TEST(UdpClientIPv6NetnsTest, ATtlChangeTakesEffectAtTheNextDatagram) {
    KORVANE_REQUIRE_PRIVATE_NETNS();
    StatusRecorder status;
    const int v4Default = ReadProcInt("/proc/sys/net/ipv4/ip_default_ttl");
    const int v6Default = ReadProcInt("/proc/sys/net/ipv6/conf/lo/hop_limit");
    for (const bool ipv6 : {false, true}) {
        HopReceiver receiver(ipv6 ? AF_INET6 : AF_INET);
        UdpClient client;
        UdpClientConf conf;
        conf.address = ipv6 ? "::1" : "127.0.0.1";
        conf.port = receiver.Port();
        const int systemDefault = ipv6 ? v6Default : v4Default;
        // One client goes through all the steps of a family, so a value left on its socket would
        // show. The zeros follow 9 and 1, and each must bring back the default rather than keep
        // the number before it.
        const struct {
            std::uint32_t ttl;
            int seen;
        } steps[] = {{9, 9}, {0, systemDefault}, {200, 200}, {1, 1}, {0, systemDefault}};
        for (const auto& step : steps) {
            conf.unicastTtl = step.ttl;
            ASSERT_EQ(client.Send(conf, {0x01}), 0);
            const std::optional<Arrival> a = receiver.Receive();
            ASSERT_TRUE(a.has_value());
            EXPECT_EQ(a->hops, step.seen) << (ipv6 ? "IPv6 " : "IPv4 ") << step.ttl;
        }
    }
}

// A member on the sending interface of this host gets the group's datagrams only while the loop
// is on; the datagram leaves by the link either way.
struct LoopCase {
    const char* name;
    const char* group;
};

class MulticastLoopTest : public VethTest, public ::testing::WithParamInterface<LoopCase> {};

TEST_P(MulticastLoopTest, AMemberOnThisHostGetsTheDatagramOnlyWithTheLoopOn) {
    const bool ipv6 = std::string(GetParam().group).find(':') != std::string::npos;
    HopReceiver member(ipv6 ? AF_INET6 : AF_INET);
    // Joined on the sending interface itself, not on the far end, because the loop concerns the
    // copy handed back to members on the sending side.
    member.Join(GetParam().group, "kva0");
    Capture onA("kva0");
    conf.address = GetParam().group;
    conf.port = member.Port();
    conf.multicastInterface = "kva0";
    const unsigned a0 = ::if_nametoindex("kva0");
    // The second false shows that the loop can be switched off again on a client that has already
    // used it.
    for (const bool loop : {false, true, false}) {
        conf.multicastLoop = loop;
        ASSERT_EQ(client.Send(conf, {loop ? std::uint8_t{1} : std::uint8_t{0}}), 0);
        // Emptying the receiver after each send keeps one round's datagrams from being counted in
        // the next.
        std::vector<Arrival> got = member.UntilMarker();
        std::size_t looped = 0;
        for (const Arrival& a : got) {
            // A looped copy is reported with the sending interface as its arrival interface, so
            // only arrivals at kva0 count.
            looped += a.ifindex == a0 ? 1 : 0;
        }
        EXPECT_EQ(looped, loop ? 1u : 0u) << "loop " << loop;
    }
    SendMarker("kva0", ipv6, member.Port() + 1);
    // Three sends give three packets on the link: the two with the loop off must leave as well.
    EXPECT_EQ(onA.UntilMarker(member.Port(), member.Port() + 1).size(), 3u);
}

// The IPv6 groups carry no zone, so the interface comes from conf.multicastInterface alone.
// GoogleTest allows only letters, digits and underscores in the generated test names.
INSTANTIATE_TEST_SUITE_P(BothFamilies, MulticastLoopTest,
                         ::testing::Values(LoopCase{"ipv4", "225.1.1.1"},
                                           LoopCase{"ipv6_link_scope", "ff02::4242"},
                                           LoopCase{"ipv6_site_scope", "ff15::4242"}),
                         [](const ::testing::TestParamInfo<LoopCase>& info) {
                             return std::string(info.param.name);
                         });

// A named interface: the datagram leaves by that veth and not by the other, with the configured
// TTL or hop limit on the wire; changing the name takes effect at the next datagram.
class MulticastInterfaceTest : public VethTest, public ::testing::WithParamInterface<LoopCase> {};

TEST_P(MulticastInterfaceTest, TheDatagramLeavesByTheNamedInterfaceOnly) {
    const bool ipv6 = std::string(GetParam().group).find(':') != std::string::npos;
    // No receiver is bound here, so a fixed number will do; the captures tell packets apart by
    // this port and the marker's, one higher.
    const std::uint16_t port = 4242;
    conf.address = GetParam().group;
    conf.port = port;
    conf.multicastTtl = 5;
    for (const char* chosen : {"kva0", "kvb0", "kva0"}) {
        // New captures in each round, opened before the send, so the counts below belong to this
        // round alone.
        Capture onA("kva0");
        Capture onB("kvb0");
        conf.multicastInterface = chosen;
        const ByteBuffer data = Numbered(300);
        ASSERT_EQ(client.Send(conf, data), 0) << chosen;
        // Both links need a marker, even the one expected to stay silent: each capture waits for
        // its own and would otherwise fail after three seconds.
        SendMarker("kva0", ipv6, port + 1);
        SendMarker("kvb0", ipv6, port + 1);
        const std::vector<Captured> a = onA.UntilMarker(port, port + 1);
        const std::vector<Captured> b = onB.UntilMarker(port, port + 1);
        const std::vector<Captured>& by = std::string(chosen) == "kva0" ? a : b;
        const std::vector<Captured>& notBy = std::string(chosen) == "kva0" ? b : a;
        ASSERT_EQ(by.size(), 1u) << chosen;
        EXPECT_TRUE(notBy.empty()) << chosen;
        EXPECT_EQ(by[0].ipv6, ipv6);
        EXPECT_EQ(by[0].hops, 5);
        EXPECT_EQ(by[0].payload, 300u);
        std::cout << GetParam().name << " named " << chosen << ": left by " << chosen << " with "
                  << (ipv6 ? "hop limit " : "TTL ") << by[0].hops << ", " << notBy.size()
                  << " by the other\n";
    }
    if (!ipv6) {
        // No name: by route again, which here is loopback, so neither link sees it.
        Capture onA("kva0");
        Capture onB("kvb0");
        // Clearing the name after kva0 was in use shows that the earlier choice does not stick to
        // the client.
        conf.multicastInterface.clear();
        ASSERT_EQ(client.Send(conf, {0x52}), 0);
        SendMarker("kva0", ipv6, port + 1);
        SendMarker("kvb0", ipv6, port + 1);
        EXPECT_TRUE(onA.UntilMarker(port, port + 1).empty());
        EXPECT_TRUE(onB.UntilMarker(port, port + 1).empty());
    }
}

TEST_P(MulticastInterfaceTest, AnInterfaceThatDoesNotExistIsABindFailureAtEachSend) {
    conf.address = GetParam().group;
    conf.port = 4242;
    conf.multicastInterface = "nosuch0";
    Capture onA("kva0");
    // The log must grow by one line per attempt, to one and then two, so a repeated failure is
    // neither swallowed nor reported twice.
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_EQ(client.Send(conf, {1}), -1);
        EXPECT_EQ(status.Last(), "UDP client: Failed to bind to nosuch0 interface");
        ASSERT_EQ(log.lines.size(), static_cast<std::size_t>(attempt + 1));
        EXPECT_EQ(log.lines.back(), "UDP client: Failed to bind to nosuch0 interface\n");
    }
    const bool ipv6 = std::string(GetParam().group).find(':') != std::string::npos;
    // The capture was opened before the attempts, so an empty result up to this marker shows that
    // the datagrams did not fall back to kva0.
    SendMarker("kva0", ipv6, 4243);
    EXPECT_TRUE(onA.UntilMarker(4242, 4243).empty());

    // Only multicast datagrams use the interface: unicast goes on as before.
    HopReceiver receiver(ipv6 ? AF_INET6 : AF_INET);
    // conf.multicastInterface still says "nosuch0" here, so a successful send shows that the bad
    // name does not hinder a unicast destination.
    conf.address = ipv6 ? "::1" : "127.0.0.1";
    conf.port = receiver.Port();
    EXPECT_EQ(client.Send(conf, {2}), 0);
    EXPECT_TRUE(receiver.Receive().has_value());
}

INSTANTIATE_TEST_SUITE_P(BothFamilies, MulticastInterfaceTest,
                         ::testing::Values(LoopCase{"ipv4", "225.1.1.1"},
                                           LoopCase{"ipv6_link_scope", "ff02::4242"},
                                           LoopCase{"ipv6_site_scope", "ff15::4242"}),
                         [](const ::testing::TestParamInfo<LoopCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
