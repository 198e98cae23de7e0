// The send engine with a recording timer and status line, sending to a real receiver on 127.0.0.1.
#include "udp/SendEngine.h"

#include "support/LookupTestSupport.h"
#include "support/UdpTestSupport.h"
#include "udp/Random.h"
#include "udp/UdpClient.h"

#include <gtest/gtest.h>

#include <set>

namespace {

const std::string kBindFailure192 = "UDP client: Failed to bind to 192.0.2.7 address";

// Records what the engine does to its timer, in order.
class RecordingTimer final : public AutoSendTimer {
  public:
    void SetEnabled(bool on) override {
        enabled = on;
        calls.push_back(on ? "enable" : "disable");
    }
    void SetInterval(std::uint32_t milliseconds) override {
        interval = milliseconds;
        calls.push_back("interval " + std::to_string(milliseconds));
    }
    void SetDeadline(std::chrono::steady_clock::time_point when) override {
        enabled = true;
        deadline = when;
        calls.push_back("deadline");
    }

    bool enabled = false;
    std::uint32_t interval = 0;
    std::chrono::steady_clock::time_point deadline{};
    std::vector<std::string> calls;
};

// Wires an engine to a real client and a recording timer. The engine is built from conf, client
// and timer, so it is declared after them and destroyed before them. Tests change conf directly
// and expect the next send to follow it.
class SendEngineTest : public ::testing::Test {
  protected:
    SendEngineTest() {
        conf.address = "127.0.0.1";
        conf.port = receiver.Port();
        // The checks sit in a helper returning void because a fatal assertion cannot be used in a
        // constructor. Its failure leaves only the helper, not the test.
        SetPayload({0x11, 0x22, 0x33, 0x44});
    }

    // The payload through its data text, as the panel hands it over; the status line starts empty.
    void SetPayload(const ByteBuffer& bytes) {
        static const char digits[] = "0123456789ABCDEF";
        std::string text;
        for (const std::uint8_t b : bytes) {
            // The high half comes first: 0xAB becomes "AB".
            text += digits[b >> 4];
            text += digits[b & 15];
        }
        engine.SetDataText(text);
        ASSERT_TRUE(engine.DataValid());
        ASSERT_EQ(engine.Payload(), bytes);
        // SetDataText writes to the status line even for valid text, and the tests compare the
        // whole list of writes, so that entry is removed here.
        status.texts.clear();
    }

    // The length must not exceed the size of bytes, or the end iterator would lie past the buffer.
    static ByteBuffer Prefix(const ByteBuffer& bytes, std::size_t length) {
        return ByteBuffer(bytes.begin(), bytes.begin() + static_cast<long>(length));
    }

    StatusRecorder status;
    LogRecorder log;
    UdpReceiver receiver;
    UdpClient client;
    UdpClientConf conf;
    RecordingTimer timer;
    SendEngine engine{conf, client, timer};
};

TEST_F(SendEngineTest, DefaultPayloadIsSentWholeAndReported) {
    const PayloadText text = ProcessPayloadText(UdpClientConf().dataText);
    ASSERT_TRUE(text.valid);
    SetPayload(text.bytes);
    engine.SingleSend();
    engine.SingleSend();
    const std::vector<ReceivedDatagram> got = receiver.ReceiveUntilMarker();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].bytes, text.bytes);
    EXPECT_EQ(got[1].bytes, text.bytes);
    EXPECT_EQ(got[0].bytes.size(), 266u);
    // Single send clears, the endpoint clears, then the report: the line is written once, with the
    // last of them.
    EXPECT_EQ(status.texts, (std::vector<std::string>{"Sent 266 byte(s)", "Sent 266 byte(s)"}));
    EXPECT_TRUE(timer.calls.empty());
}

// The fragment length is the next random value modulo (size + 1), from a single draw.
TEST_F(SendEngineTest, RandomFragmentIsALeadingPartOfTheDrawnLength) {
    conf.sendType = RandomBufferFragment;
    const ByteBuffer payload = engine.Payload();
    std::set<std::size_t> lengths;
    for (unsigned seed = 1; seed <= 40; ++seed) {
        // Plays the generator ahead: the first draw gives the length to expect, the second is what
        // must come next if the engine draws once. Seeding again puts the engine at the same
        // start. With four bytes and seed 1, the draw 41 modulo 5 gives a fragment of one byte,
        // 0x11.
        SeedRandom(seed);
        const std::size_t expected = NextRandom() % (payload.size() + 1);
        const unsigned following = NextRandom();
        SeedRandom(seed);
        ASSERT_EQ(engine.SendDatagram(), 0);
        EXPECT_EQ(NextRandom(), following) << "more than one draw per datagram";

        const std::vector<ReceivedDatagram> got = receiver.ReceiveUntilMarker();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].bytes, Prefix(payload, expected));
        EXPECT_EQ(status.Last(), "Sent " + std::to_string(expected) + " byte(s)");
        lengths.insert(got[0].bytes.size());
    }
    // The 40 seeds must reach both ends, the empty fragment and the whole payload; a modulo by the
    // size alone would leave out length 4.
    EXPECT_EQ(lengths, (std::set<std::size_t>{0, 1, 2, 3, 4}));
}

TEST_F(SendEngineTest, FragmentOfLargePayloadNeverExceeds32767Bytes) {
    conf.sendType = RandomBufferFragment;
    ByteBuffer payload(40000);
    for (std::size_t i = 0; i < payload.size(); ++i) {
        // The i / 256 term shifts the pattern by one in each block of 256 bytes, so the blocks do
        // not all look alike and a wrong part of the payload is more likely to show.
        payload[i] = static_cast<std::uint8_t>(i * 31 + i / 256);
    }
    SetPayload(payload);
    SeedRandom(7);
    std::size_t longest = 0;
    for (int i = 0; i < 30; ++i) {
        engine.SingleSend();
        const std::vector<ReceivedDatagram> got = receiver.ReceiveUntilMarker();
        ASSERT_EQ(got.size(), 1u);
        const std::size_t length = got[0].bytes.size();
        // A draw is at most 32767, and modulo 40001 leaves it as it is, so the rest of a
        // 40000-byte payload is out of a fragment's reach.
        EXPECT_LE(length, 32767u);
        EXPECT_EQ(got[0].bytes, Prefix(payload, length));
        EXPECT_EQ(status.Last(), "Sent " + std::to_string(length) + " byte(s)");
        longest = std::max(longest, length);
    }
    // Guards against a run in which each fragment was empty, which would pass the comparisons
    // above.
    EXPECT_GT(longest, 0u);
}

TEST_F(SendEngineTest, EmptyPayloadSendsEmptyDatagrams) {
    SetPayload({});
    // An empty payload is valid and still goes out as a datagram. For the fragment type the length
    // is a draw modulo 1, which is 0.
    for (const SendType type : {WholeBuffer, RandomBufferFragment}) {
        conf.sendType = type;
        engine.SingleSend();
        const std::vector<ReceivedDatagram> got = receiver.ReceiveUntilMarker();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_TRUE(got[0].bytes.empty());
        EXPECT_EQ(status.Last(), "Sent 0 byte(s)");
    }
}

TEST_F(SendEngineTest, InvalidDataSendsNothingAndLeavesStatusEmpty) {
    // Seven digits cannot be paired. The earlier bytes remain in Payload(), so a non-empty payload
    // does not mean that sending is possible; DataValid() decides that.
    engine.SetDataText("11 22 33 4");
    EXPECT_FALSE(engine.DataValid());
    EXPECT_EQ(engine.Payload(), (ByteBuffer{0x11, 0x22, 0x33, 0x44}))
        << "the last valid bytes stay";
    EXPECT_EQ(engine.BytesText(), "");
    EXPECT_EQ(status.texts,
              std::vector<std::string>{"Number of hex characters in data is uneven!"});
    status.texts.clear();
    // With three datagrams asked for, a tick that ignored the invalid state would show up at the
    // receiver.
    conf.datagramsPerTickMin = conf.datagramsPerTickMax = 3;

    EXPECT_EQ(engine.SendDatagram(), -1);
    EXPECT_TRUE(status.texts.empty()) << "SendDatagram itself touches the status line";

    engine.SingleSend();
    // The line is cleared before the attempt, and a send stopped by invalid data adds no report,
    // so the cleared text is what stays.
    EXPECT_EQ(status.texts, std::vector<std::string>{""});
    engine.Tick();
    EXPECT_EQ(status.texts, (std::vector<std::string>{"", ""}));
    EXPECT_TRUE(receiver.ReceiveUntilMarker().empty());
}

TEST_F(SendEngineTest, EveryDatagramReadsTheConfigurationAfresh) {
    UdpReceiver other;
    engine.SingleSend();
    // The engine is not told of these changes; it has to read conf again for the second datagram,
    // both for the port and for the type.
    conf.port = other.Port();
    conf.sendType = RandomBufferFragment;
    SeedRandom(3);
    // The modulus is the payload's four bytes plus one.
    const std::size_t expected = NextRandom() % 5;
    SeedRandom(3);
    engine.SingleSend();
    EXPECT_EQ(receiver.ReceiveUntilMarker().size(), 1u);
    const std::vector<ReceivedDatagram> got = other.ReceiveUntilMarker();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].bytes.size(), expected);
}

// A min above max is allowed and means min: the case 5..2 expects five datagrams.
struct TickCase {
    std::uint32_t min;
    std::uint32_t max;
    unsigned seed;
};

void PrintTo(const TickCase& c, std::ostream* os) {
    *os << c.min << ".." << c.max << " seed " << c.seed;
}

// Adds the parameter through WithParamInterface, because TestWithParam would bring in a second
// Test base beside the one of SendEngineTest.
class SendEngineTickTest : public SendEngineTest, public ::testing::WithParamInterface<TickCase> {};

TEST_P(SendEngineTickTest, SendsTheDrawnNumberOfDatagrams) {
    const TickCase c = GetParam();
    conf.datagramsPerTickMin = c.min;
    conf.datagramsPerTickMax = c.max;
    SeedRandom(c.seed);
    // Takes the same draw the tick will take, then seeds again so that the engine meets it. The
    // payload is sent whole here, so the datagrams themselves need no draws.
    const std::uint32_t expected = RandomInRange(c.min, c.max);
    SeedRandom(c.seed);

    engine.Tick();

    const std::vector<ReceivedDatagram> got = receiver.ReceiveUntilMarker();
    EXPECT_EQ(got.size(), expected);
    for (const ReceivedDatagram& d : got) {
        EXPECT_EQ(d.bytes, engine.Payload());
    }
    // One write per tick: the last datagram's report, or the cleared line when none went out.
    EXPECT_EQ(status.texts,
              std::vector<std::string>{expected == 0 ? std::string() : "Sent 4 byte(s)"});
    EXPECT_EQ(engine.Figures().datagrams, expected);
    EXPECT_EQ(engine.Figures().bytes, 4u * expected);
    EXPECT_TRUE(timer.calls.empty()) << "a tick must not touch the timer";
}

INSTANTIATE_TEST_SUITE_P(Ranges, SendEngineTickTest,
                         ::testing::Values(TickCase{3, 3, 1}, TickCase{1, 1, 1}, TickCase{0, 0, 1},
                                           TickCase{5, 2, 1}, TickCase{2, 6, 11},
                                           TickCase{2, 6, 12}, TickCase{0, 128, 5}),
                         [](const ::testing::TestParamInfo<TickCase>& info) {
                             // Test names may not hold the dots that PrintTo writes. The seed is
                             // part of the name because 2..6 occurs with two seeds and names must
                             // be unique.
                             return std::to_string(info.param.min) + "_to_" +
                                    std::to_string(info.param.max) + "_seed_" +
                                    std::to_string(info.param.seed);
                         });

TEST_F(SendEngineTest, TickStopsAtTheFirstRefusedBind) {
    conf.bindAddress = "192.0.2.7";
    // Three datagrams are asked for, yet one status text and one log line are expected: a refused
    // bind is reported rather than thrown, and the tick gives up the remaining two. Only the log
    // line carries a line break.
    conf.datagramsPerTickMin = conf.datagramsPerTickMax = 3;
    engine.Tick();
    EXPECT_EQ(status.texts, std::vector<std::string>{kBindFailure192});
    EXPECT_EQ(log.lines, std::vector<std::string>{kBindFailure192 + "\n"});
    EXPECT_TRUE(receiver.ReceiveUntilMarker().empty());
}

// The calls are listed in the order the timer must receive them, so a right final state reached by
// another order still fails.
struct RestartCase {
    bool autoSend;
    std::uint32_t min;
    std::uint32_t max;
    std::vector<std::string> calls;
};

void PrintTo(const RestartCase& c, std::ostream* os) {
    *os << (c.autoSend ? "on " : "off ") << c.min << ".." << c.max;
}

class SendEngineRestartTest : public SendEngineTest,
                              public ::testing::WithParamInterface<RestartCase> {};

// The timer is stopped first, given its interval while stopped, and then started. With automatic
// sending off, the restart ends after the stop and sets no interval.
TEST_P(SendEngineRestartTest, DisablesThenEnablesWithANewInterval) {
    const RestartCase c = GetParam();
    conf.autoSend = c.autoSend;
    conf.sendIntervalMin = c.min;
    conf.sendIntervalMax = c.max;
    engine.RestartAutoSendTimer();
    EXPECT_EQ(timer.calls, c.calls);
    EXPECT_EQ(timer.enabled, c.autoSend);
}

// The range 900..100 is empty and gives its minimum, 900. An interval of 0 and the largest 32-bit
// value are both handed on unchanged.
INSTANTIATE_TEST_SUITE_P(
    Rules, SendEngineRestartTest,
    ::testing::Values(
        RestartCase{false, 500, 500, {"disable"}},
        RestartCase{true, 700, 700, {"disable", "interval 700", "enable"}},
        RestartCase{true, 0, 0, {"disable", "interval 0", "enable"}},
        RestartCase{true, 900, 100, {"disable", "interval 900", "enable"}},
        RestartCase{true, 4294967295u, 4294967295u, {"disable", "interval 4294967295", "enable"}}),
    [](const ::testing::TestParamInfo<RestartCase>& info) {
        return std::string(info.param.autoSend ? "on_" : "off_") + std::to_string(info.param.min) +
               "_to_" + std::to_string(info.param.max);
    });

TEST_F(SendEngineTest, EveryRestartDrawsANewInterval) {
    conf.autoSend = true;
    conf.sendIntervalMin = 100;
    conf.sendIntervalMax = 30000;
    SeedRandom(21);
    const std::uint32_t first = RandomInRange(100, 30000);
    const std::uint32_t second = RandomInRange(100, 30000);
    ASSERT_NE(first, second);
    conf.randomSeed = 21; // the run starts from this seed
    engine.RestartAutoSendTimer();
    EXPECT_EQ(timer.interval, first);
    engine.RestartAutoSendTimer();
    EXPECT_EQ(timer.interval, second);
    EXPECT_EQ(timer.calls.size(), 6u);
    EXPECT_TRUE(timer.enabled);
}

TEST_F(SendEngineTest, DataTextBecomesThePayloadAndTheTextsToShow) {
    engine.SetDataText("0x41 0x42,\r\n 0X43");
    EXPECT_EQ(conf.dataText, "0x41 0x42,\r\n 0X43") << "the text is stored unchanged";
    EXPECT_TRUE(engine.DataValid());
    EXPECT_EQ(engine.Payload(), (ByteBuffer{0x41, 0x42, 0x43}));
    EXPECT_EQ(engine.BytesText(), "3 B");
    // Valid text writes an empty status, which clears an error left by an earlier text.
    EXPECT_EQ(status.texts, std::vector<std::string>{""});

    engine.SetDataText("");
    EXPECT_TRUE(engine.DataValid());
    EXPECT_TRUE(engine.Payload().empty());
    EXPECT_EQ(engine.BytesText(), "0 B");
}

// A run of automatic sending counts what its ticks sent and logs the totals once when it ends;
// a restart while it runs (a new interval) does not end it.
TEST_F(SendEngineTest, RunOfAutomaticSendingLogsItsTotalsWhenItStops) {
    conf.autoSend = true;
    conf.datagramsPerTickMin = conf.datagramsPerTickMax = 3;
    engine.RestartAutoSendTimer();
    ASSERT_TRUE(engine.Figures().running);
    engine.Tick();
    engine.RestartAutoSendTimer();
    engine.Tick();
    engine.SingleSend(); // not automatic sending
    // Two ticks of three datagrams make 6, at four bytes each 24. The single send is left out of
    // the figures but does reach the receiver, hence the 7 datagrams at the end.
    EXPECT_EQ(engine.Figures().datagrams, 6u);
    EXPECT_EQ(engine.Figures().bytes, 24u);
    EXPECT_TRUE(log.lines.empty());

    conf.autoSend = false;
    engine.RestartAutoSendTimer();
    EXPECT_FALSE(engine.Figures().running);
    ASSERT_EQ(log.lines.size(), 1u);
    // Searching backwards from position 0 can match only at the start of the line, so the elapsed
    // time that follows may vary.
    EXPECT_EQ(log.lines[0].rfind("Automatic sending stopped: 6 datagrams, 24 bytes in ", 0), 0u)
        << log.lines[0];
    engine.RestartAutoSendTimer();
    EXPECT_EQ(log.lines.size(), 1u) << "no run, no summary";

    conf.autoSend = true;
    engine.RestartAutoSendTimer();
    // The figures of the ended run are replaced when the next one starts, not when the run stops.
    EXPECT_EQ(engine.Figures().datagrams, 0u) << "a new run counts from zero";
    EXPECT_EQ(receiver.ReceiveUntilMarker().size(), 7u);
}

TEST(StatusLineBatchTest, ShowsOnlyTheLastTextOnceWhenTheOutermostBatchEnds) {
    StatusRecorder status;
    {
        // The batch lasts as long as this object, so it needs a name; an unnamed one would end at
        // its own semicolon.
        const StatusLineBatch outer;
        SetAppStatus("a");
        {
            const StatusLineBatch inner;
            SetAppStatus("b");
        }
        // The end of the inner batch writes nothing, since the outer one is still open. Its "b" is
        // then replaced by "c".
        EXPECT_TRUE(status.texts.empty());
        SetAppStatus("c");
    }
    EXPECT_EQ(status.texts, std::vector<std::string>{"c"});
    { const StatusLineBatch nothingSet; }
    // A batch in which no text was set leaves the line alone, which differs from one that set an
    // empty text.
    EXPECT_EQ(status.texts.size(), 1u);
    // The batch ends while the exception unwinds the stack, so the text set before the throw still
    // reaches the line.
    try {
        const StatusLineBatch batch;
        SetAppStatus("");
        throw std::runtime_error("send failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(status.texts, (std::vector<std::string>{"c", ""}));
    SetAppStatus("direct");
    EXPECT_EQ(status.Last(), "direct");
}

TEST_F(SendEngineTest, EndpointErrorPassesThroughAndTimerStaysEnabled) {
    // 70000 bytes are more than a UDP datagram can carry over either IP version, so the error
    // comes from the send itself.
    SetPayload(ByteBuffer(70000, 0x01));
    conf.autoSend = true;
    conf.datagramsPerTickMin = conf.datagramsPerTickMax = 3;
    engine.RestartAutoSendTimer();
    const std::vector<std::string> callsAfterRestart = timer.calls;

    EXPECT_THROW(engine.Tick(), SocketError);
    EXPECT_THROW(engine.SingleSend(), SocketError);
    // Ticks again after the errors to show that a failure leaves no state behind that would
    // swallow the next one.
    EXPECT_THROW(engine.Tick(), SocketError);

    EXPECT_TRUE(timer.enabled);
    // The engine does not stop the timer on an error; a caller who wants that must do it on
    // catching the exception.
    EXPECT_EQ(timer.calls, callsAfterRestart);
    // The line was cleared before the attempt, and the exception skips the report.
    EXPECT_EQ(status.Last(), "");
    EXPECT_TRUE(log.lines.empty());
    EXPECT_TRUE(receiver.ReceiveUntilMarker().empty());
}

// An error raised by the endpoint ends the tick: the datagrams after it are not even tried. Each
// fragment draws its length before the endpoint raises, so the draws count the tries.
TEST_F(SendEngineTest, ATickEndsAtTheFirstRaisedError) {
    conf.bindAddress = "not-an-address"; // raised by the endpoint, not refused
    conf.sendType = RandomBufferFragment;
    conf.datagramsPerTickMin = conf.datagramsPerTickMax = 3;
    SeedRandom(7);
    // Discards the draw that the one tried datagram will use; the next value is then what must
    // follow the tick.
    NextRandom();
    const unsigned afterOneDraw = NextRandom();
    SeedRandom(7);
    EXPECT_THROW(engine.Tick(), SocketError);
    EXPECT_EQ(NextRandom(), afterOneDraw) << "one datagram was tried, not three";
    EXPECT_TRUE(receiver.ReceiveUntilMarker().empty());
}

// A destination name whose lookup the test answers.
class SendEngineNameTest : public SendEngineTest {
  protected:
    SendEngineNameTest() {
        named.Resolver().SetListener(&finished);
        conf.address = "receiver.test";
    }
    // Runs before the members are destroyed, so the listener is taken off while both it and the
    // resolver still exist.
    ~SendEngineNameTest() override { named.Resolver().RemoveListener(&finished); }

    // The lookups and the listener are declared before the client that uses them, so they outlive
    // it. The second engine shares conf and timer with the first, but SetPayload fills only the
    // first, so each test gives this one its own data text.
    ScriptedLookups lookups;
    CountingListener finished;
    UdpClient named{std::make_unique<HostResolver>(lookups.Function())};
    SendEngine namedEngine{conf, named, timer};
};

TEST_F(SendEngineNameTest, SendsMeetingTheFirstLookupOweOneDatagramSentWhenItEnds) {
    namedEngine.SetDataText("11223344");
    conf.datagramsPerTickMin = conf.datagramsPerTickMax = 3;
    EXPECT_EQ(namedEngine.SendWaitingDatagram(), 0) << "nothing is owed yet";

    // The tick wants three datagrams, but the name has no address yet. Together with the two calls
    // below it makes three attempts, which share one lookup and leave a single datagram owed.
    namedEngine.Tick(); // stops at its first datagram
    namedEngine.SingleSend();
    EXPECT_EQ(namedEngine.SendDatagram(), UdpClient::kAwaitingLookup);
    EXPECT_TRUE(namedEngine.DatagramWaiting());
    EXPECT_EQ(lookups.WaitForStarted(1).size(), 1u);

    lookups.AnswerAddress("127.0.0.1");
    ASSERT_TRUE(finished.WaitForFinished(1));
    // The end of the lookup sends nothing by itself; the owed datagram goes out only when
    // SendWaitingDatagram is called.
    EXPECT_TRUE(receiver.ReceiveUntilMarker().empty());
    EXPECT_EQ(namedEngine.SendWaitingDatagram(), 0);
    EXPECT_EQ(status.Last(), "Sent 4 byte(s)");
    EXPECT_FALSE(namedEngine.DatagramWaiting());
    // The debt is paid once. The result is 0 both for a datagram sent and for none owed, so
    // DatagramWaiting is what tells them apart beforehand.
    EXPECT_EQ(namedEngine.SendWaitingDatagram(), 0);
    const std::vector<ReceivedDatagram> got = receiver.ReceiveUntilMarker();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].bytes, (ByteBuffer{0x11, 0x22, 0x33, 0x44}));
    EXPECT_TRUE(timer.calls.empty());
}

TEST_F(SendEngineNameTest, TheOwedDatagramOfAFailedLookupRaisesOnceAndIsNotOwedAgain) {
    namedEngine.SetDataText("11");
    EXPECT_EQ(namedEngine.SendDatagram(), UdpClient::kAwaitingLookup);
    lookups.WaitForStarted(1);
    lookups.AnswerFailure(
        HostResolver::LookupFailure("receiver.test", "Name or service not known"));
    ASSERT_TRUE(finished.WaitForFinished(1));
    EXPECT_THROW(namedEngine.SendWaitingDatagram(), SocketError);
    // The debt is dropped although the send raised, so a caller that asks again gets 0 and not the
    // same error over and over.
    EXPECT_FALSE(namedEngine.DatagramWaiting());
    EXPECT_EQ(namedEngine.SendWaitingDatagram(), 0);
    EXPECT_TRUE(receiver.ReceiveUntilMarker().empty());
}

} // namespace

namespace {

// The largest datagram follows the destination's family: IPv6 carries 20 bytes more.
TEST_F(SendEngineTest, TheLargestDatagramFollowsTheDestinationsFamily) {
    // Over IPv4 the 65535 bytes include a 20-byte IP header and the 8-byte UDP header, leaving
    // 65507. The IPv6 length does not count the fixed IP header, leaving 65527. A name gets the
    // IPv4 size here, even before it has been looked up.
    const struct {
        const char* address;
        std::size_t largest;
    } cases[] = {{"127.0.0.1", 65507},  {"225.1.1.1", 65507}, {"::1", 65527},
                 {"ff02::1%lo", 65527}, {"name.test", 65507}, {"localhost", 65507}};
    for (const auto& c : cases) {
        conf.address = c.address;
        EXPECT_EQ(engine.LargestDatagram(), c.largest) << c.address;
    }
}

} // namespace

namespace {

// A port on 127.0.0.1 that nothing listens on: each datagram there brings back an ICMP port
// unreachable, which the socket reads from its error queue.
std::uint16_t ClosedPort() {
    UdpReceiver gone;
    return gone.Port();
}

TEST_F(SendEngineTest, AnAbsentReceiverEndsNoRunAndFailsNoSend) {
    conf.port = ClosedPort();
    conf.autoSend = true;
    conf.datagramsPerTickMin = conf.datagramsPerTickMax = 16;
    engine.RestartAutoSendTimer();
    for (int i = 0; i < 30; ++i) {
        ASSERT_NO_THROW(engine.Tick()) << "tick " << i;
        ASSERT_NO_THROW(engine.SingleSend()) << "single send " << i;
        EXPECT_EQ(status.Last(), "Sent 4 byte(s)");
    }
    EXPECT_EQ(engine.Figures().datagrams, 30u * 16);
    EXPECT_EQ(engine.Figures().dropped, 0u);
    EXPECT_GT(client.Socket().Reported().count, 0u) << "no ICMP error came back";
    EXPECT_EQ(client.Socket().Reported().last, ECONNREFUSED);
    EXPECT_TRUE(timer.enabled);
}

// The failure that ends a run stays with the run's statistics, with its error number.
TEST_F(SendEngineTest, TheRunsStatisticsKeepTheFailureThatEndedIt) {
    conf.autoSend = true;
    conf.datagramsPerTickMin = conf.datagramsPerTickMax = 5;
    engine.RestartAutoSendTimer();
    engine.Tick();
    SetPayload(ByteBuffer(70000, 0x01));
    try {
        engine.Tick();
        ADD_FAILURE() << "no SocketError for a 70000-byte datagram";
    } catch (const SocketError& e) {
        EXPECT_EQ(ErrorName(e.Error()), "EMSGSIZE");
        engine.NoteFailure(e.Message(), e.Error());
    }
    conf.autoSend = false;
    engine.RestartAutoSendTimer();
    const RunStatistics::Snapshot s = engine.Statistics().Take(RunStatistics::Clock::now());
    EXPECT_FALSE(s.running);
    EXPECT_EQ(s.totals.datagrams, 5u);
    EXPECT_EQ(s.totals.bytes, 20u);
    EXPECT_EQ(s.totals.wireBytes, 20u + 5 * 28);
    ASSERT_TRUE(s.failure.has_value());
    EXPECT_EQ(ErrorName(s.failure->error), "EMSGSIZE");
    EXPECT_EQ(s.failure->message.Text().rfind("Cannot send 70000 bytes to 127.0.0.1:", 0), 0u);

    conf.autoSend = true;
    engine.RestartAutoSendTimer();
    EXPECT_FALSE(engine.Statistics().Take(RunStatistics::Clock::now()).failure)
        << "a new run starts without the last one's failure";
}

// The run's statistics keep the first and last sequence number the datagrams carried.
TEST_F(SendEngineTest, TheRunsStatisticsKeepItsFirstAndLastSequenceNumber) {
    conf.sequenceOffset = 0;
    conf.sequenceBytes = 4;
    conf.autoSend = true;
    conf.datagramsPerTickMin = conf.datagramsPerTickMax = 3;
    engine.SingleSend(); // numbered 0, before the run
    engine.RestartAutoSendTimer();
    engine.Tick();
    engine.Tick();
    RunStatistics::Snapshot s = engine.Statistics().Take(RunStatistics::Clock::now());
    ASSERT_TRUE(s.firstSequence && s.lastSequence);
    EXPECT_EQ(*s.firstSequence, 1u);
    EXPECT_EQ(*s.lastSequence, 6u);

    conf.sequenceOffset = -1;
    engine.Tick();
    s = engine.Statistics().Take(RunStatistics::Clock::now());
    EXPECT_EQ(*s.lastSequence, 6u) << "unstamped datagrams carry no number";
}

} // namespace
