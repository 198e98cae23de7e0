// Runs of automatic sending that end by themselves, at a steady rate or at random intervals, with
// a seed that repeats them: the engine driven by a timer loop of the test's own, in real time,
// and what arrives counted by a real receiver on 127.0.0.1.
#include "udp/SendEngine.h"

#include "support/UdpTestSupport.h"
#include "udp/UdpClient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The engine's timer as an event loop runs it: Run sleeps until the next tick (or the run's time
// limit) and ticks the engine, until the run has reached a limit.
class LoopTimer final : public AutoSendTimer {
  public:
    void SetEnabled(bool on) override {
        enabled_ = on;
        oneTick_ = false;
        next_ = Clock::now() + milliseconds(interval_);
    }
    void SetInterval(std::uint32_t milliseconds) override {
        intervals.push_back(milliseconds);
        interval_ = milliseconds;
    }
    void SetDeadline(Clock::time_point deadline) override {
        enabled_ = true;
        oneTick_ = true;
        next_ = deadline;
    }

    // Ticks `engine` until a limit ends its run or `longest` has passed; returns when the engine
    // said its run had reached a limit (Clock::time_point::max() when it never did).
    Clock::time_point Run(SendEngine& engine, Clock::duration longest = std::chrono::seconds(20)) {
        const Clock::time_point giveUp = Clock::now() + longest;
        while (Clock::now() < giveUp) {
            Clock::time_point wake = enabled_ ? next_ : giveUp;
            if (const auto end = engine.RunEnd()) {
                wake = std::min(wake, *end);
            }
            std::this_thread::sleep_until(std::min(wake, giveUp));
            const auto end = engine.RunEnd();
            if (end && Clock::now() >= *end) {
                engine.Tick(); // the last one: it sends what was due before the end
            } else if (enabled_ && Clock::now() >= next_) {
                if (oneTick_) {
                    enabled_ = false;
                } else {
                    next_ += milliseconds(std::max<std::uint32_t>(interval_, 1));
                }
                engine.Tick();
                ticks.push_back(engine.Figures().datagrams);
            }
            if (engine.RunLimitReached()) {
                return Clock::now();
            }
        }
        return Clock::time_point::max();
    }

    bool Enabled() const { return enabled_; }

    std::vector<std::uint32_t> intervals; // as drawn, one per restart
    std::vector<std::uint64_t> ticks;     // the run's datagrams after each tick

  private:
    bool enabled_ = false;
    bool oneTick_ = false;
    std::uint32_t interval_ = 0;
    Clock::time_point next_{};
};

// Reads everything that arrives, in a thread of its own, so that a long run does not overflow
// the socket's buffer.
class Collector final {
  public:
    explicit Collector(UdpReceiver& receiver)
        : receiver_(receiver), reader_([this] {
              while (!stop_) {
                  if (std::optional<ReceivedDatagram> d = receiver_.Receive(20)) {
                      const std::lock_guard<std::mutex> lock(mutex_);
                      lengths_.push_back(d->bytes.size());
                  }
              }
          }) {}
    ~Collector() { Stop(); }

    // Every datagram's length, in order of arrival, once everything sent has arrived.
    std::vector<std::size_t> Lengths() {
        Stop();
        for (const ReceivedDatagram& d : receiver_.ReceiveUntilMarker()) {
            lengths_.push_back(d.bytes.size());
        }
        return lengths_;
    }

  private:
    void Stop() {
        stop_ = true;
        if (reader_.joinable()) {
            reader_.join();
        }
    }

    UdpReceiver& receiver_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<std::size_t> lengths_;
    std::thread reader_;
};

class SendRunTest : public ::testing::Test {
  protected:
    SendRunTest() {
        conf.address = "127.0.0.1";
        conf.port = receiver.Port();
        conf.autoSend = true;
        engine.SetDataText("00112233445566778899AABBCCDDEEFF");
    }

    void StopRun() {
        conf.autoSend = false;
        engine.RestartAutoSendTimer();
    }

    StatusRecorder status;
    LogRecorder log;
    UdpReceiver receiver;
    UdpClient client;
    UdpClientConf conf;
    LoopTimer timer;
    SendEngine engine{conf, client, timer};
};

struct CountCase {
    const char* name;
    SendMode mode;
    SendType type;
};

class ExactCountTest : public SendRunTest, public ::testing::WithParamInterface<CountCase> {};

// The last tick is cut to what the limit leaves, and nothing goes out after it.
TEST_P(ExactCountTest, ALimitOfNDatagramsSendsExactlyN) {
    conf.sendMode = GetParam().mode;
    conf.sendType = GetParam().type;
    conf.rate = 20000;
    conf.sendIntervalMin = 1;
    conf.sendIntervalMax = 3;
    conf.datagramsPerTickMin = 1;
    conf.datagramsPerTickMax = 128;
    conf.stopAfterCount = 1234;
    Collector collector(receiver);
    engine.RestartAutoSendTimer();
    ASSERT_NE(timer.Run(engine), Clock::time_point::max());
    EXPECT_TRUE(engine.RunLimitReached());
    EXPECT_FALSE(timer.Enabled()) << "the timer stops with the limit";
    EXPECT_EQ(engine.Figures().datagrams, 1234u);

    // A tick that comes all the same, and a restart (a key in the check box) send nothing more.
    engine.Tick();
    engine.RestartAutoSendTimer();
    EXPECT_FALSE(timer.Enabled());
    EXPECT_EQ(collector.Lengths().size(), 1234u);

    StopRun();
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].rfind("Automatic sending stopped: 1234 datagrams, ", 0), 0u)
        << log.lines[0];
    EXPECT_FALSE(engine.RunLimitReached()) << "the next run starts afresh";
}

INSTANTIATE_TEST_SUITE_P(
    Modes, ExactCountTest,
    ::testing::Values(CountCase{"RandomIntervals", RandomIntervals, WholeBuffer},
                      CountCase{"RandomFragments", RandomIntervals, RandomBufferFragment},
                      CountCase{"SteadyRate", SteadyRate, WholeBuffer},
                      CountCase{"SteadyRateFragments", SteadyRate, RandomBufferFragment}),
    [](const ::testing::TestParamInfo<CountCase>& info) { return std::string(info.param.name); });

// ThreadSanitizer slows the receiving thread below 10,000 a second, so its socket overflows:
// the test is left out of that build.
#if !defined(__SANITIZE_THREAD__)
// 10,000 a second for exactly 3 s of the engine's clock: 30,000 datagrams due, counted where they
// arrive. A machine that stops the test for more than 10 ms makes the engine skip what fell due
// meanwhile (counted as behind, never sent late), so the rate itself is judged on a run the
// machine let through, of up to three.
TEST_F(SendRunTest, ASteadyRateIsKeptOverTheRun) {
    conf.sendMode = SteadyRate;
    conf.rate = 10000;
    conf.stopAfterSeconds = 3;
    double best = 0;
    for (int attempt = 0; attempt < 3 && best < 0.99; ++attempt) {
        conf.autoSend = true;
        Collector collector(receiver);
        const Clock::time_point started = Clock::now();
        engine.RestartAutoSendTimer();
        const Clock::time_point ended = timer.Run(engine);
        ASSERT_NE(ended, Clock::time_point::max());
        const double seconds = std::chrono::duration<double>(ended - started).count();
        const std::size_t arrived = collector.Lengths().size();
        EXPECT_EQ(arrived + engine.Figures().behind, 30000u) << "the schedule is exact";
        EXPECT_NEAR(seconds / 3.0, 1.0, 0.01) << seconds << " s";
        const double ratio = static_cast<double>(arrived) / (10000.0 * seconds);
        EXPECT_LE(ratio, 1.01) << arrived << " in " << seconds << " s";
        best = std::max(best, ratio);
        EXPECT_EQ(engine.Figures().requestedRate, 10000u);
        StopRun();
    }
    EXPECT_GE(best, 0.99);
}
#endif

// The run ends when its time is up (within 50 ms), whatever the next tick would have been. A
// machine busy with other work may wake the loop late; such a run is not judged, of up to three.
TEST_F(SendRunTest, ALimitInSecondsEndsTheRunOnTime) {
    for (const SendMode mode : {RandomIntervals, SteadyRate}) {
        const std::uint64_t expected = mode == SteadyRate ? 3u : 2u;
        bool onTime = false;
        for (int attempt = 0; attempt < 3 && !onTime; ++attempt) {
            conf.autoSend = true;
            conf.sendMode = mode;
            conf.rate = 3; // a datagram every 333 ms
            conf.sendIntervalMin = conf.sendIntervalMax = 400;
            conf.stopAfterSeconds = 1;
            const Clock::time_point started = Clock::now();
            engine.RestartAutoSendTimer();
            const Clock::time_point ended = timer.Run(engine);
            ASSERT_NE(ended, Clock::time_point::max());
            const double late = std::chrono::duration<double>(ended - started).count() - 1.0;
            const std::uint64_t sent = engine.Figures().datagrams;
            EXPECT_GE(late, 0.0) << mode;
            EXPECT_LE(sent, expected) << mode << ": never one more than the limit lets through";
            onTime = late < 0.05 && sent == expected;
            StopRun();
        }
        EXPECT_TRUE(onTime) << mode << ": no run of three ended within 50 ms with every datagram";
    }
}

// A rate typed while the run goes on applies from the next datagram: same run, counts go on.
TEST_F(SendRunTest, ANewRateTakesEffectWithoutANewRun) {
    conf.sendMode = SteadyRate;
    conf.rate = 1;
    conf.stopAfterCount = 201;
    Collector collector(receiver);
    engine.RestartAutoSendTimer();
    ASSERT_EQ(timer.Run(engine, milliseconds(100)), Clock::time_point::max());
    ASSERT_EQ(engine.Figures().datagrams, 1u) << "the first datagram is due at the start";
    const Clock::time_point faster = Clock::now();
    conf.rate = 2000;
    engine.RateChanged();
    ASSERT_NE(timer.Run(engine), Clock::time_point::max());
    const double seconds = std::chrono::duration<double>(Clock::now() - faster).count();
    EXPECT_LT(seconds, 5.0) << "200 datagrams at 2000/s take 0.1 s, at 1/s 200 s";
    EXPECT_EQ(engine.Figures().requestedRate, 2000u);
    EXPECT_EQ(collector.Lengths().size(), 201u);
}

// What a seed decides: the interval, the count of every tick and every fragment's length.
struct RecordedRun {
    std::uint32_t seed;
    std::vector<std::uint32_t> intervals;
    std::vector<std::uint64_t> ticks;
    std::vector<std::size_t> lengths;
};

class SeededRunTest : public SendRunTest {
  protected:
    RecordedRun Record(std::int32_t seed) {
        conf.randomSeed = seed;
        LoopTimer loop;
        SendEngine runner(conf, client, loop);
        runner.SetDataText(conf.dataText);
        Collector collector(receiver);
        runner.RestartAutoSendTimer();
        EXPECT_NE(loop.Run(runner), Clock::time_point::max());
        RecordedRun run{runner.Figures().seed, loop.intervals, loop.ticks, collector.Lengths()};
        conf.autoSend = false;
        runner.RestartAutoSendTimer();
        conf.autoSend = true;
        return run;
    }
};

TEST_F(SeededRunTest, TheSameSeedRepeatsTheRunDatagramForDatagram) {
    conf.dataText = std::string(2 * 3000, 'A');
    conf.sendType = RandomBufferFragment;
    conf.sendIntervalMin = 1;
    conf.sendIntervalMax = 4;
    conf.datagramsPerTickMin = 1;
    conf.datagramsPerTickMax = 40;
    conf.stopAfterCount = 500;

    const RecordedRun first = Record(3517);
    const RecordedRun again = Record(3517);
    EXPECT_EQ(first.seed, 3517u);
    ASSERT_EQ(first.lengths.size(), 500u);
    EXPECT_EQ(again.intervals, first.intervals);
    EXPECT_EQ(again.ticks, first.ticks);
    EXPECT_EQ(again.lengths, first.lengths);

    const RecordedRun other = Record(3518);
    EXPECT_NE(other.lengths, first.lengths);
    EXPECT_NE(other.ticks, first.ticks);

    // Without a seed each run draws one from the time and names it: given back, it repeats.
    const RecordedRun drawn = Record(-1);
    const RecordedRun repeated = Record(static_cast<std::int32_t>(drawn.seed));
    EXPECT_EQ(repeated.ticks, drawn.ticks);
    EXPECT_EQ(repeated.lengths, drawn.lengths);
    const RecordedRun drawnAgain = Record(-1);
    EXPECT_NE(drawnAgain.seed, drawn.seed);
    ASSERT_FALSE(log.lines.empty());
    EXPECT_NE(log.lines.back().find(", seed " + std::to_string(drawnAgain.seed)), std::string::npos)
        << log.lines.back();
}

// A pause (the process stopped, the machine suspended) makes no burst afterwards: what fell
// due meanwhile is counted as behind.
TEST_F(SendRunTest, APauseIsSkippedNotCaughtUp) {
    conf.sendMode = SteadyRate;
    conf.rate = 10000;
    Collector collector(receiver);
    engine.RestartAutoSendTimer();
    timer.Run(engine, milliseconds(200));
    std::this_thread::sleep_for(milliseconds(500)); // no wake for half a second
    const std::uint64_t before = engine.Figures().datagrams;
    const Clock::time_point resumedFrom = Clock::now();
    engine.Tick();
    const Clock::time_point resumedTo = Clock::now();
    EXPECT_EQ(engine.Figures().datagrams, before) << "nothing of the pause is sent";
    EXPECT_GE(engine.Figures().behind, 4500u);
    const std::uint64_t behindBefore = engine.Figures().behind;
    timer.Run(engine, milliseconds(200));
    const Clock::time_point settledFrom = Clock::now();
    engine.Tick(); // settles the schedule up to now
    const Clock::time_point settledTo = Clock::now();
    const auto seconds = [](Clock::time_point from, Clock::time_point to) {
        return std::chrono::duration<double>(to - from).count();
    };
    const std::uint64_t after = engine.Figures().datagrams - before;
    const double longest = seconds(resumedFrom, settledTo);
    EXPECT_LE(after, static_cast<std::uint64_t>(10000 * (longest + 0.01)) + 1)
        << "at 10,000/s for " << longest << " s, with no more than 10 ms caught up";
    // The run goes on: what fell due since is sent, or (on a machine that starved the loop
    // again) counted as behind; nothing is lost from the schedule.
    EXPECT_GT(after, 0u);
    const double shortest = seconds(resumedTo, settledFrom);
    EXPECT_GE(static_cast<double>(after + engine.Figures().behind - behindBefore),
              10000 * shortest - 2)
        << shortest << " s";
    StopRun();
    EXPECT_NE(log.lines.back().find(", 10000/s requested, "), std::string::npos)
        << log.lines.back();
}

// The run goes on at the other pace when the mode changes; what fell behind before still counts,
// in the live figures, the statistics and the summary alike.
TEST_F(SendRunTest, WhatFellBehindStaysCountedAcrossAChangeOfMode) {
    conf.sendMode = SteadyRate;
    conf.rate = 10000;
    // Runs a while, then misses `pause` of wakes; the tick after it counts them as behind.
    const auto runThenPause = [this](milliseconds run, milliseconds pause) {
        timer.Run(engine, run);
        std::this_thread::sleep_for(pause);
        engine.Tick();
    };
    engine.RestartAutoSendTimer(); // what arrives is not looked at
    runThenPause(milliseconds(100), milliseconds(300));
    const std::uint64_t first = engine.Figures().behind;
    ASSERT_GE(first, 2500u);
    conf.sendMode = RandomIntervals;
    engine.RestartAutoSendTimer();
    conf.sendMode = SteadyRate;
    engine.RestartAutoSendTimer();
    runThenPause(milliseconds(50), milliseconds(100));
    const std::uint64_t behind = engine.Figures().behind;
    EXPECT_GE(behind, first + 800);
    EXPECT_EQ(engine.Statistics().Take(Clock::now()).behind, behind);
    StopRun();
    EXPECT_NE(log.lines.back().find("/s requested, " + std::to_string(behind) + " behind"),
              std::string::npos)
        << log.lines.back();

    // Ended at random intervals after the steady part: the count is still named.
    conf.autoSend = true;
    engine.RestartAutoSendTimer();
    runThenPause(milliseconds(50), milliseconds(100));
    const std::uint64_t again = engine.Figures().behind;
    ASSERT_GT(again, 0u);
    conf.sendMode = RandomIntervals;
    engine.RestartAutoSendTimer();
    StopRun();
    const std::string named = "datagrams/s, " + std::to_string(again) + " behind)";
    EXPECT_NE(log.lines.back().find(named), std::string::npos) << log.lines.back();
}

} // namespace
