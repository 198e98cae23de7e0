// Datagrams this host drops: the loopback of the private network namespace that run_in_netns.sh
// makes is given a token bucket with a short queue, so the kernel drops what the queue cannot
// take. Every datagram must then be counted once, as sent or as dropped, and what counts as sent
// must be what the receiver got. The bucket's burst is larger than one segmented send, so the
// queue takes or drops such a send whole.
#include "stats/RunStatistics.h"
#include "udp/HostResolver.h"
#include "udp/Random.h"
#include "udp/SendEngine.h"
#include "udp/UdpClient.h"

#include "support/NoTimer.h"
#include "support/UdpTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

void Ip(const std::string& command) {
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// A slow loopback with a queue of about 100 KB, removed again at the end of the test.
class DroppingLoopback : public ::testing::Test {
  protected:
    void SetUp() override {
        KORVANE_REQUIRE_PRIVATE_NETNS();
        Ip("tc qdisc add dev lo root tbf rate 8mbit burst 80kb limit 100kb");
        added_ = true;
    }
    void TearDown() override {
        if (added_) {
            Ip("tc qdisc del dev lo root");
        }
    }

    // Every datagram that arrives until none has come for a second (the queue drains at
    // 1 MB/s).
    static std::size_t Drain(UdpReceiver& receiver) {
        std::size_t count = 0;
        while (receiver.Receive(1000)) {
            ++count;
        }
        return count;
    }

    // Automatic sending to `receiver`, as every run into the queue starts.
    static UdpClientConf AutoSendTo(const UdpReceiver& receiver) {
        UdpClientConf conf;
        conf.address = "127.0.0.1";
        conf.port = receiver.Port();
        conf.autoSend = true;
        return conf;
    }

  private:
    bool added_ = false;
};

TEST_F(DroppingLoopback, PlainSendsThatTheQueueDropsAreReportedAndNotSent) {
    UdpReceiver receiver;
    UdpSocket socket;
    const NetAddress to = *ParseAddressLiteral("127.0.0.1");
    const ByteBuffer payload = Pattern(1400);
    std::size_t taken = 0;
    for (int i = 0; i < 400; ++i) {
        if (socket.SendTo(to, "127.0.0.1", receiver.Port(), payload.data(), payload.size())) {
            ++taken;
        }
    }
    EXPECT_LT(taken, 400u) << "the queue dropped nothing: the test sees nothing";
    EXPECT_GT(taken, 0u);
    EXPECT_EQ(Drain(receiver), taken);
}

struct TickCase {
    const char* name;
    SendType sendType;
    std::size_t payloadSize;
};

void PrintTo(const TickCase& c, std::ostream* os) {
    *os << c.name;
}

class DroppingTicks : public DroppingLoopback, public ::testing::WithParamInterface<TickCase> {};

// Automatic sending into the dropping queue: the run goes on through every drop, its figures,
// its statistics and the log line count exactly what went and what was dropped.
TEST_P(DroppingTicks, SentAndDroppedAddUpAndSentIsWhatArrived) {
    const TickCase& c = GetParam();
    StatusRecorder status;
    LogRecorder log;
    UdpReceiver receiver;
    UdpClientConf conf = AutoSendTo(receiver);
    conf.sendType = c.sendType;
    conf.datagramsPerTickMin = conf.datagramsPerTickMax = 128;
    UdpClient client;
    NoTimer timer;
    SendEngine engine(conf, client, timer);
    engine.SetDataText(HexText(Pattern(c.payloadSize)));
    SeedRandom(11);
    engine.RestartAutoSendTimer();
    constexpr int kTicks = 20;
    for (int i = 0; i < kTicks; ++i) {
        ASSERT_NO_THROW(engine.Tick()) << "tick " << i;
    }
    const SendEngine::AutoSendFigures figures = engine.Figures();
    const RunStatistics::Snapshot statistics =
        engine.Statistics().Take(RunStatistics::Clock::now());
    conf.autoSend = false;
    engine.RestartAutoSendTimer();

    EXPECT_EQ(figures.datagrams + figures.dropped, 128u * kTicks);
    EXPECT_GT(figures.dropped, 0u) << "the queue dropped nothing: the test sees nothing";
    EXPECT_EQ(Drain(receiver), figures.datagrams);
    EXPECT_EQ(statistics.totals.datagrams, figures.datagrams);
    EXPECT_EQ(statistics.totals.dropped, figures.dropped);
    EXPECT_EQ(statistics.totals.bytes, figures.bytes);
    EXPECT_NE(status.Last().find("dropped by this host"), std::string::npos) << status.Last();
    ASSERT_FALSE(log.lines.empty());
    EXPECT_NE(
        log.lines.back().find(", " + std::to_string(figures.dropped) + " dropped by this host"),
        std::string::npos)
        << log.lines.back();
}

INSTANTIATE_TEST_SUITE_P(Batches, DroppingTicks,
                         ::testing::Values(TickCase{"segmented", WholeBuffer, 1400},
                                           TickCase{"one_message_each", RandomBufferFragment, 3000},
                                           TickCase{"full_size", WholeBuffer, 60000}),
                         [](const ::testing::TestParamInfo<TickCase>& info) {
                             return std::string(info.param.name);
                         });

// At a steady rate far above what the queue drains, the sender backs off at the first drop of a
// wake instead of pouring every due datagram into the full queue: at most one datagram is dropped
// per wake, what is left counts as behind once it is old, and the schedule still adds up.
TEST_F(DroppingLoopback, ASteadyRateBacksOffAtADropAndGoesOn) {
    StatusRecorder status;
    LogRecorder log;
    UdpReceiver receiver;
    UdpClientConf conf = AutoSendTo(receiver);
    conf.sendMode = SteadyRate;
    conf.rate = 10000; // 400 MB/s into a queue that drains 1 MB/s
    UdpClient client;
    NoTimer timer;
    SendEngine engine(conf, client, timer);
    engine.SetDataText(HexText(Pattern(40000))); // two make more than a segmented send: one each
    const auto started = std::chrono::steady_clock::now();
    engine.RestartAutoSendTimer();
    std::uint64_t wakes = 0;
    while (std::chrono::steady_clock::now() - started < std::chrono::milliseconds(500)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_NO_THROW(engine.Tick());
        ++wakes;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const SendEngine::AutoSendFigures figures = engine.Figures();
    conf.autoSend = false;
    engine.RestartAutoSendTimer();

    EXPECT_GT(figures.dropped, 0u) << "the queue dropped nothing: the test sees nothing";
    EXPECT_LE(figures.dropped, wakes + 1) << "one drop a wake at most";
    EXPECT_GT(figures.behind, 0u);
    EXPECT_GT(figures.datagrams, 0u) << "the run goes on through the drops";
    const auto dealtWith =
        static_cast<double>(figures.datagrams + figures.dropped + figures.behind);
    EXPECT_LE(dealtWith, 10000 * seconds + 1);
    EXPECT_GE(dealtWith, 10000 * (seconds - 0.02)) << "the schedule adds up";
    EXPECT_EQ(Drain(receiver), figures.datagrams);
}

} // namespace
