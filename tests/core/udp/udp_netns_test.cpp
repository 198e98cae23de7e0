// The UDP endpoint where a datagram could leave the machine anywhere else: broadcast, the default
// multicast group, host-name lookups and address conflicts. This program runs only inside the
// private network namespace that run_in_netns.sh makes, where loopback is the only interface.
#include "udp/UdpClient.h"

#include "support/LookupTestSupport.h"
#include "support/UdpTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

namespace {

class UdpClientNetnsTest : public ::testing::Test {
  protected:
    StatusRecorder status;
    LogRecorder log;
    UdpClient client;
    UdpClientConf conf;
};

TEST_F(UdpClientNetnsTest, BroadcastIsSentAsBroadcast) {
    KORVANE_REQUIRE_PRIVATE_NETNS();
    UdpReceiver receiver(INADDR_ANY);
    conf.address = "255.255.255.255";
    conf.port = receiver.Port();
    ASSERT_EQ(client.Send(conf, {0xB0, 0xB1}), 0);
    const std::optional<ReceivedDatagram> d = receiver.Receive();
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(d->bytes, (ByteBuffer{0xB0, 0xB1}));
}

TEST_F(UdpClientNetnsTest, DefaultMulticastGroupReceivesDatagram) {
    KORVANE_REQUIRE_PRIVATE_NETNS();
    UdpReceiver receiver(INADDR_ANY);
    receiver.JoinGroup("225.1.1.1", "127.0.0.1");
    ASSERT_EQ(conf.address, "225.1.1.1");
    conf.port = receiver.Port();
    ASSERT_EQ(client.Send(conf, {0xC0}), 0);
    const std::optional<ReceivedDatagram> d = receiver.Receive();
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(d->bytes, ByteBuffer{0xC0});
}

// A new destination address takes effect at the very next datagram (127.0.0.2 is loopback too,
// which only this namespace may send to).
TEST_F(UdpClientNetnsTest, ANewAddressTakesEffectAtTheNextDatagram) {
    KORVANE_REQUIRE_PRIVATE_NETNS();
    UdpReceiver first(INADDR_LOOPBACK);
    UdpReceiver second(INADDR_LOOPBACK + 1, first.Port());
    conf.address = "127.0.0.1";
    conf.port = first.Port();
    ASSERT_EQ(client.Send(conf, {0x01}), 0);
    conf.address = "127.0.0.2";
    ASSERT_EQ(client.Send(conf, {0x02}), 0);

    const std::optional<ReceivedDatagram> d = second.Receive();
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(d->bytes, ByteBuffer{0x02});
    const std::vector<ReceivedDatagram> atFirst = first.ReceiveUntilMarker();
    ASSERT_EQ(atFirst.size(), 1u);
    EXPECT_EQ(atFirst[0].bytes, ByteBuffer{0x01});
}

// A new name is looked up at its first use, and datagrams go to the address it resolved to (the
// names are answered by a stand-in; 127.0.0.2 is loopback too, which only this namespace may
// send to).
TEST(UdpClientNameNetnsTest, ANewNameIsLookedUpAndDatagramsGoToItsAddress) {
    KORVANE_REQUIRE_PRIVATE_NETNS();
    StatusRecorder status;
    ScriptedLookups lookups;
    CountingListener finished;
    UdpClient client(std::make_unique<HostResolver>(lookups.Function()));
    client.Resolver().SetListener(&finished);
    UdpReceiver first(INADDR_LOOPBACK);
    UdpReceiver second(INADDR_LOOPBACK + 1, first.Port());
    UdpClientConf conf;
    conf.address = "first.test";
    conf.port = first.Port();

    EXPECT_EQ(client.Send(conf, {1}), UdpClient::kAwaitingLookup);
    lookups.WaitForStarted(1);
    lookups.AnswerAddress("127.0.0.1");
    ASSERT_TRUE(finished.WaitForFinished(1));
    EXPECT_EQ(client.Send(conf, {1}), 0);

    conf.address = "second.test";
    EXPECT_EQ(client.Send(conf, {2}), UdpClient::kAwaitingLookup);
    EXPECT_EQ(lookups.WaitForStarted(2).back(), "second.test");
    lookups.AnswerAddress("127.0.0.2");
    ASSERT_TRUE(finished.WaitForFinished(2));
    EXPECT_EQ(client.Send(conf, {2}), 0);
    client.Resolver().RemoveListener(&finished);

    const std::optional<ReceivedDatagram> d = second.Receive();
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(d->bytes, ByteBuffer{2});
    const std::vector<ReceivedDatagram> atFirst = first.ReceiveUntilMarker();
    ASSERT_EQ(atFirst.size(), 1u);
    EXPECT_EQ(atFirst[0].bytes, ByteBuffer{1});
}

TEST_F(UdpClientNetnsTest, UnresolvableHostRaisesWithClearMessage) {
    KORVANE_REQUIRE_PRIVATE_NETNS();
    conf.address = "no.such.host.invalid";
    conf.port = 4242;
    CountingListener finished;
    client.Resolver().SetListener(&finished);
    EXPECT_EQ(client.Send(conf, {1}), UdpClient::kAwaitingLookup);
    ASSERT_TRUE(finished.WaitForFinished(1));
    client.Resolver().RemoveListener(&finished);
    try {
        client.Send(conf, {1});
        ADD_FAILURE() << "no SocketError for an unresolvable host";
    } catch (const SocketError& e) {
        const std::string prefix = "Cannot resolve host name \"no.such.host.invalid\": ";
        const std::string message = e.what();
        EXPECT_EQ(message.substr(0, prefix.size()), prefix);
        EXPECT_GT(message.size(), prefix.size()) << "the resolver's reason is missing";
        EXPECT_STREQ(e.Message().format, "Cannot resolve host name \"%1\": %2") << "translatable";
        EXPECT_EQ(e.Message().args[0], "no.such.host.invalid");
    }
    EXPECT_EQ(status.texts, (std::vector<std::string>{"", ""}));
    EXPECT_TRUE(log.lines.empty());
}

// The namespace's own ephemeral port range is narrowed to one port that is already taken, so a
// bind with port 0 finds the local address in use.
TEST_F(UdpClientNetnsTest, AddressInUseIsAnErrorNotARefusal) {
    KORVANE_REQUIRE_PRIVATE_NETNS();
    const char* rangeFile = "/proc/sys/net/ipv4/ip_local_port_range";
    std::string savedRange;
    {
        std::ifstream in(rangeFile);
        std::getline(in, savedRange);
    }
    ASSERT_FALSE(savedRange.empty());
    UdpReceiver occupant;
    {
        std::ofstream out(rangeFile);
        out << occupant.Port() << ' ' << occupant.Port() << '\n';
        ASSERT_TRUE(out.good()) << "cannot narrow the port range";
    }
    conf.address = "127.0.0.1";
    conf.port = occupant.Port();
    conf.bindAddress = "127.0.0.1";
    std::string message;
    try {
        client.Send(conf, {1});
    } catch (const SocketError& e) {
        message = e.what();
    }
    std::ofstream(rangeFile) << savedRange << '\n';
    EXPECT_EQ(message, std::string("Cannot bind to 127.0.0.1: ") + std::strerror(EADDRINUSE));
    EXPECT_EQ(status.texts, std::vector<std::string>{""});
    EXPECT_TRUE(log.lines.empty());
}

} // namespace
