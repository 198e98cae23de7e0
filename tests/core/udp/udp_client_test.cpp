// The UDP endpoint against a real receiver on 127.0.0.1. Multicast, broadcast, host-name lookups
// and address conflicts are in udp_netns_test.cpp: they run only in a private network namespace.
#include "udp/UdpClient.h"

#include "support/LookupTestSupport.h"
#include "support/UdpTestSupport.h"

#include <gtest/gtest.h>

namespace {

const std::string kBindFailure192 = "UDP client: Failed to bind to 192.0.2.7 address";

// Each test gets a fresh fixture, so a socket kept by one client cannot reach the next test.
// Members are built in the order they are declared: the recorders exist before the client and
// outlive it, and the receiver is ready when the constructor body copies its port into conf.
class UdpClientTest : public ::testing::Test {
  protected:
    UdpClientTest() {
        conf.address = "127.0.0.1";
        conf.port = receiver.Port();
    }

    // The endpoint under test.
    virtual UdpClient& Endpoint() { return client; }

    // Sends and returns the one datagram that arrived for it.
    ReceivedDatagram SendAndReceive(const ByteBuffer& data) {
        // Goes through Endpoint() so that a derived fixture can put another client under the same
        // check.
        EXPECT_EQ(Endpoint().Send(conf, data), 0);
        std::vector<ReceivedDatagram> got = receiver.ReceiveUntilMarker();
        if (got.size() != 1) {
            ADD_FAILURE() << got.size() << " datagrams arrived instead of one";
            // Returns an empty datagram, since front() on an empty vector is undefined; the test
            // is already marked as failed.
            return {};
        }
        return got.front();
    }

    StatusRecorder status;
    LogRecorder log;
    UdpReceiver receiver;
    UdpClient client;
    UdpClientConf conf;
};

TEST_F(UdpClientTest, BytesArriveUnchangedAndStatusIsCleared) {
    ByteBuffer data;
    // Since 7 is odd, i * 7 cut to 8 bits runs through all 256 byte values before repeating; 37 *
    // 7 = 259, for example, becomes 3. The 600 bytes hold each value at least twice.
    for (int i = 0; i < 600; ++i) {
        data.push_back(static_cast<std::uint8_t>(i * 7));
    }
    EXPECT_EQ(SendAndReceive(data).bytes, data);
    EXPECT_EQ(status.texts, std::vector<std::string>{""});
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(UdpClientTest, EmptyDataIsSentAsZeroLengthDatagram) {
    const ReceivedDatagram d = SendAndReceive({});
    EXPECT_TRUE(d.bytes.empty());
    // Empty bytes alone would also fit the helper's failure result; the source address shows that
    // a real datagram came.
    EXPECT_EQ(d.sourceAddress, "127.0.0.1");
}

TEST_F(UdpClientTest, UnboundSendsKeepOneSocket) {
    const ReceivedDatagram first = SendAndReceive({1});
    const ReceivedDatagram second = SendAndReceive({2});
    EXPECT_NE(first.sourcePort, 0);
    // A new unbound socket would normally get another port from the system, so equal ports show
    // that the socket was kept.
    EXPECT_EQ(first.sourcePort, second.sourcePort);
}

// 127.0.0.2 and .3 are this host's too (all of 127/8 is local) but never the address the system
// would pick by itself for 127.0.0.1, so the source address shows the bind.
TEST_F(UdpClientTest, BoundSocketSendsFromBindAddressUntilItChanges) {
    conf.bindAddress = "127.0.0.1";
    const ReceivedDatagram a = SendAndReceive({1});
    EXPECT_EQ(a.sourceAddress, "127.0.0.1");

    conf.bindAddress = "127.0.0.2";
    const ReceivedDatagram b1 = SendAndReceive({2});
    const ReceivedDatagram b2 = SendAndReceive({3});
    EXPECT_EQ(b1.sourceAddress, "127.0.0.2");
    EXPECT_EQ(b2.sourceAddress, "127.0.0.2");
    EXPECT_EQ(b1.sourcePort, b2.sourcePort);

    conf.bindAddress = "127.0.0.3";
    EXPECT_EQ(SendAndReceive({4}).sourceAddress, "127.0.0.3");

    // An empty bind address has to undo the earlier bind, so that the system picks the source
    // again; a kept socket would still send from 127.0.0.3.
    conf.bindAddress = "";
    EXPECT_EQ(SendAndReceive({5}).sourceAddress, "127.0.0.1");
    EXPECT_TRUE(log.lines.empty());
}

// 192.0.2.7 (a documentation address) is not this host's, so binding fails locally.
TEST_F(UdpClientTest, RefusedBindIsShownLoggedAndRetriedAtEverySend) {
    conf.bindAddress = "192.0.2.7";
    EXPECT_EQ(client.Send(conf, {1, 2, 3}), -1);
    EXPECT_EQ(status.texts, (std::vector<std::string>{"", kBindFailure192}));
    EXPECT_EQ(log.lines, std::vector<std::string>{kBindFailure192 + "\n"});

    EXPECT_EQ(client.Send(conf, {1, 2, 3}), -1);
    EXPECT_EQ(status.texts, (std::vector<std::string>{"", kBindFailure192, "", kBindFailure192}));
    EXPECT_EQ(log.lines.size(), 2u);
    EXPECT_TRUE(receiver.ReceiveUntilMarker().empty());

    // Nothing was remembered, so a later bindable address takes over.
    conf.bindAddress = "127.0.0.2";
    const ReceivedDatagram later = SendAndReceive({9});
    EXPECT_EQ(later.bytes, ByteBuffer{9});
    EXPECT_EQ(log.lines.size(), 2u);
#ifndef _WIN32 // wine binds every UDP socket to the wildcard address: it sends from 127.0.0.1
    EXPECT_EQ(later.sourceAddress, "127.0.0.2");
#endif
}

class UdpClientBadBindAddressTest : public UdpClientTest,
                                    public ::testing::WithParamInterface<const char*> {};

// Text that is no usable address raises SocketError, while a well-formed address that the host
// does not own returns -1 with a status text and a log line. The second attempt must raise again,
// with the same message.
TEST_P(UdpClientBadBindAddressTest, IsAnErrorNotARefusal) {
    conf.bindAddress = GetParam();
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            client.Send(conf, {1});
            ADD_FAILURE() << "no SocketError for bind address \"" << GetParam() << "\"";
        } catch (const SocketError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "Cannot bind to \"" + conf.bindAddress +
                          "\": not an IPv4 address in dotted form or an IPv6 address");
        }
    }
    EXPECT_EQ(status.texts, (std::vector<std::string>{"", ""}));
    EXPECT_TRUE(log.lines.empty());
    EXPECT_TRUE(receiver.ReceiveUntilMarker().empty());
}

INSTANTIATE_TEST_SUITE_P(NotAnAddress, UdpClientBadBindAddressTest,
                         ::testing::Values("localhost", "abc", "::1::", "fe80::1%no-such-if",
                                           "fe80::1%", "[::1]", "127.0.0", "127.0.0.1.",
                                           "127.0.0.256", "1271.0.0.1", " 127.0.0.1", "127.0.0.1 ",
                                           "127.0.0.+1", "0x7f.0.0.1", "127..0.1"));

struct UnusableBind {
    std::string address;
    const char* error; // the SocketError's text, or nullptr for a refused bind
};

class UdpClientUnusableBindTest : public UdpClientTest,
                                  public ::testing::WithParamInterface<UnusableBind> {};

// Texts that are no local address to send from: the error shows the text whole, a multicast
// group is refused as a bind is, and nothing reaches the receiver.
TEST_P(UdpClientUnusableBindTest, SendsNothing) {
    conf.bindAddress = GetParam().address;
    if (GetParam().error == nullptr) {
        EXPECT_EQ(client.Send(conf, {1}), -1);
        const std::string refused =
            "UDP client: Failed to bind to " + conf.bindAddress + " address";
        EXPECT_EQ(status.texts, (std::vector<std::string>{"", refused}));
        EXPECT_EQ(log.lines, std::vector<std::string>{refused + "\n"});
    } else {
        try {
            client.Send(conf, {1});
            ADD_FAILURE() << "no SocketError";
        } catch (const SocketError& e) {
            EXPECT_EQ(std::string(e.what()), GetParam().error);
        }
    }
    EXPECT_TRUE(receiver.ReceiveUntilMarker().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Texts, UdpClientUnusableBindTest,
    ::testing::Values(
        UnusableBind{std::string("127.0.0.1\0x", 11),
                     "Cannot bind to \"127.0.0.1\\x00x\": a control character is no part of an "
                     "address"},
        UnusableBind{"::1%lo", "Cannot bind to \"::1%lo\": a zone belongs only to a link-local "
                               "address or to a multicast group of interface or link scope"},
        UnusableBind{"225.1.1.1", nullptr}, UnusableBind{"ff02::1", nullptr}));

// The destination 0.0.0.0 would reach this host; it is refused rather than reported as sent.
TEST_F(UdpClientTest, TheUnspecifiedDestinationIsRefused) {
    for (const char* address : {"0.0.0.0", "::"}) {
        conf.address = address;
        try {
            client.Send(conf, {1, 2, 3});
            ADD_FAILURE() << address << " was sent to";
        } catch (const SocketError& e) {
            EXPECT_EQ(std::string(e.what()),
                      std::string("Cannot send to \"") + address + "\": not an address to send to");
        }
    }
    EXPECT_TRUE(receiver.ReceiveUntilMarker().empty());
}

TEST_F(UdpClientTest, PortUsesItsLow16Bits) {
    // With receiver port 40000 this is 105536, or 0x19C40, whose low 16 bits are 0x9C40, 40000
    // again. FromJson refuses such ports, so the test sets the field directly.
    conf.port = 65536 + receiver.Port();
    EXPECT_EQ(SendAndReceive({1}).bytes, ByteBuffer{1});
    // Stays within a signed 32-bit integer: the sum is at most 0x7FFFFFFF.
    conf.port = 0x7FFF0000 + receiver.Port();
    EXPECT_EQ(SendAndReceive({2}).bytes, ByteBuffer{2});
}

class UdpClientLocalhostTest : public UdpClientTest,
                               public ::testing::WithParamInterface<const char*> {};

TEST_P(UdpClientLocalhostTest, ReachesLoopback) {
    conf.address = GetParam();
    // The very first Send must deliver, so localhost in any mix of capitals has to be ready
    // without the wait that a looked-up name goes through.
    EXPECT_EQ(SendAndReceive({0x42}).bytes, ByteBuffer{0x42});
}

INSTANTIATE_TEST_SUITE_P(AnyCase, UdpClientLocalhostTest,
                         ::testing::Values("localhost", "LocalHost", "LOCALHOST", "lOCALHOSt"));

TEST_F(UdpClientTest, OversizedDatagramRaisesWithClearMessage) {
    try {
        client.Send(conf, ByteBuffer(70000, 0xAB));
        ADD_FAILURE() << "no SocketError for a 70000-byte datagram";
    } catch (const SocketError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Cannot send 70000 bytes to 127.0.0.1:" + std::to_string(receiver.Port()) +
                      ": Message too long");
    }
    EXPECT_EQ(status.texts, std::vector<std::string>{""});
    EXPECT_TRUE(log.lines.empty());
    EXPECT_TRUE(receiver.ReceiveUntilMarker().empty());
    // The socket is still good for the next datagram.
    EXPECT_EQ(SendAndReceive({7}).bytes, ByteBuffer{7});
}

TEST_F(UdpClientTest, LargestDatagramArrivesWhole) {
    const ByteBuffer data(65507, 0x5A); // 65535 minus the IPv4 and UDP headers
    EXPECT_EQ(SendAndReceive(data).bytes, data);
}

// Leading zeros in a dotted quad are decimal, for the destination and the bind address alike.
TEST_F(UdpClientTest, DottedQuadsWithLeadingZerosAreDecimal) {
    conf.address = "127.000.000.001";
    conf.bindAddress = "127.0.0.010";
    const ReceivedDatagram d = SendAndReceive({1});
    EXPECT_EQ(d.bytes, ByteBuffer{1});
    // Read as octal, 010 would be 8 and the source would be 127.0.0.8.
    EXPECT_EQ(d.sourceAddress, "127.0.0.10");
}

// A destination name, looked up by a stand-in that the test answers.
class UdpClientNameTest : public UdpClientTest {
  protected:
    UdpClientNameTest() {
        named.Resolver().SetListener(&finished);
        conf.address = "receiver.test";
    }
    // Deregisters while both finished and named still exist, because this body runs before the
    // members are destroyed.
    ~UdpClientNameTest() override { named.Resolver().RemoveListener(&finished); }
    UdpClient& Endpoint() override { return named; }

    // Has to be declared before named, whose initializer calls lookups.Function(); destruction
    // runs the other way, so named goes first.
    ScriptedLookups lookups;
    CountingListener finished;
    UdpClient named{std::make_unique<HostResolver>(lookups.Function())};
};

TEST_F(UdpClientNameTest, ASendWaitsForTheFirstLookupWithoutBlockingThenReachesTheAddress) {
    EXPECT_EQ(named.Send(conf, {1}), UdpClient::kAwaitingLookup);
    EXPECT_EQ(lookups.WaitForStarted(1), std::vector<std::string>{"receiver.test"});
    // Joins the lookup already under way; the count of 1 at the end proves that no second one
    // started.
    EXPECT_EQ(named.Send(conf, {2}), UdpClient::kAwaitingLookup);
    EXPECT_EQ(status.texts, (std::vector<std::string>{"", ""}));

    lookups.AnswerAddress("127.0.0.1");
    ASSERT_TRUE(finished.WaitForFinished(1));
    // Datagrams 1 and 2 are dropped, not queued: nothing arrives even once the address is known,
    // and the caller has to send again.
    EXPECT_TRUE(receiver.ReceiveUntilMarker().empty()) << "sent before the address was known";
    EXPECT_EQ(SendAndReceive({3}).bytes, ByteBuffer{3});
    // The configuration is read at every datagram: a new port takes effect at once, no lookup.
    UdpReceiver other;
    conf.port = other.Port();
    EXPECT_EQ(named.Send(conf, {4}), 0);
    const std::optional<ReceivedDatagram> d = other.Receive();
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(d->bytes, ByteBuffer{4});
    EXPECT_EQ(lookups.Started(), 1u);
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(UdpClientNameTest, AFailedLookupRaisesItsMessageWithAnEmptyStatusLine) {
    EXPECT_EQ(named.Send(conf, {1}), UdpClient::kAwaitingLookup);
    lookups.WaitForStarted(1);
    lookups.AnswerFailure(
        HostResolver::LookupFailure("receiver.test", "Name or service not known"));
    ASSERT_TRUE(finished.WaitForFinished(1));
    try {
        // The failure surfaces at the next Send after the answer, since the first one had already
        // returned.
        named.Send(conf, {1});
        ADD_FAILURE() << "no SocketError for a failed lookup";
    } catch (const SocketError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Cannot resolve host name \"receiver.test\": Name or service not known");
        EXPECT_STREQ(e.Message().format, "Cannot resolve host name \"%1\": %2") << "translatable";
    }
    EXPECT_EQ(status.texts, (std::vector<std::string>{"", ""}));
    EXPECT_TRUE(log.lines.empty());
    EXPECT_TRUE(receiver.ReceiveUntilMarker().empty());
}

// A refused bind is reported before the destination is looked at, as before.
TEST_F(UdpClientNameTest, ARefusedBindIsReportedWithoutALookup) {
    conf.bindAddress = "192.0.2.7";
    EXPECT_EQ(named.Send(conf, {1}), -1);
    EXPECT_EQ(status.Last(), kBindFailure192);
    // A Send that resolved the name first would have started one lookup, even though the bind
    // fails.
    EXPECT_EQ(lookups.Started(), 0u);
}

} // namespace
