// The Qt automatic-send timer on a real event loop. Tick times are checked only from below: a tick
// before its interval is a fault; a late one is the platform's business.
#include "QtAutoSendTimer.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr qint64 kMs = 1000000; // nanoseconds

// Records when each tick came, in nanoseconds since Start().
class TickLog final {
  public:
    explicit TickLog(QtAutoSendTimer& timer) {
        QObject::connect(&timer, &QtAutoSendTimer::timeout, &timer,
                         [this] { ticks.push_back(clock_.nsecsElapsed()); });
    }
    void Start() {
        ticks.clear();
        clock_.start();
    }
    bool WaitFor(std::size_t count, int timeoutMs = 3000) {
        return QTest::qWaitFor([&] { return ticks.size() >= count; }, timeoutMs);
    }

    std::vector<qint64> ticks;

  private:
    QElapsedTimer clock_;
};

TEST(QtAutoSendTimerTest, TicksPeriodicallyNeverBeforeTheInterval) {
    QtAutoSendTimer timer;
    TickLog log(timer);
    timer.SetInterval(120);
    timer.SetEnabled(true);
    log.Start(); // after enabling, so a measured time is never longer than the real one
    ASSERT_TRUE(log.WaitFor(2));
    EXPECT_GE(log.ticks[0], 120 * kMs);
    EXPECT_GE(log.ticks[1], 240 * kMs);
    EXPECT_TRUE(timer.IsEnabled());
    EXPECT_EQ(timer.Interval(), 120u);
}

// The period is kept: a handler's own time does not push the following ticks back (re-arming
// after the handler would need at least 8 x 90 ms here).
TEST(QtAutoSendTimerTest, HandlerTimeDoesNotStretchThePeriod) {
    QtAutoSendTimer timer;
    TickLog log(timer);
    QObject::connect(&timer, &QtAutoSendTimer::timeout, &timer, [] {
        QElapsedTimer busy;
        busy.start();
        while (busy.elapsed() < 40) {
        }
    });
    timer.SetInterval(50);
    timer.SetEnabled(true);
    log.Start();
    ASSERT_TRUE(log.WaitFor(8));
    EXPECT_GE(log.ticks[7], 400 * kMs);
    EXPECT_LT(log.ticks[7], 650 * kMs);
}

TEST(QtAutoSendTimerTest, DisablingCancelsTheCountdown) {
    QtAutoSendTimer timer;
    QSignalSpy spy(&timer, &QtAutoSendTimer::timeout);
    timer.SetInterval(60);
    timer.SetEnabled(true);
    QTest::qWait(20);
    timer.SetEnabled(false);
    EXPECT_FALSE(spy.wait(250));
    EXPECT_FALSE(timer.IsEnabled());
}

// Enabling again, with or without disabling first, starts a full new countdown.
TEST(QtAutoSendTimerTest, EnablingRestartsTheFullCountdown) {
    for (const bool disableFirst : {true, false}) {
        SCOPED_TRACE(disableFirst ? "disable, enable" : "enable again");
        QtAutoSendTimer timer;
        TickLog log(timer);
        timer.SetInterval(200);
        timer.SetEnabled(true);
        QTest::qWait(120);
        ASSERT_TRUE(log.ticks.empty());
        if (disableFirst) {
            timer.SetEnabled(false);
        }
        timer.SetEnabled(true);
        log.Start();
        ASSERT_TRUE(log.WaitFor(1));
        EXPECT_GE(log.ticks[0], 200 * kMs);
    }
}

TEST(QtAutoSendTimerTest, IntervalZeroNeverTicks) {
    QtAutoSendTimer timer;
    QSignalSpy spy(&timer, &QtAutoSendTimer::timeout);
    timer.SetInterval(0);
    timer.SetEnabled(true);
    EXPECT_FALSE(spy.wait(200));
    EXPECT_TRUE(timer.IsEnabled());
    EXPECT_EQ(timer.Interval(), 0u);
}

TEST(QtAutoSendTimerTest, NewIntervalTakesEffectAtTheNextEnabling) {
    QtAutoSendTimer timer;
    QSignalSpy spy(&timer, &QtAutoSendTimer::timeout);
    timer.SetInterval(80);
    timer.SetEnabled(true);
    timer.SetInterval(60000);
    EXPECT_TRUE(spy.wait(2000)) << "the running countdown changed with the interval";
    EXPECT_EQ(timer.Interval(), 60000u);
    timer.SetEnabled(true);
    EXPECT_FALSE(spy.wait(200));
}

// QTimer itself wraps intervals above INT_MAX into short or negative ones.
class QtAutoSendTimerHugeTest : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(QtAutoSendTimerHugeTest, DoesNotTickWhileAShortOneDoes) {
    QtAutoSendTimer huge;
    QtAutoSendTimer shortOne;
    QSignalSpy hugeTicks(&huge, &QtAutoSendTimer::timeout);
    TickLog shortLog(shortOne);
    huge.SetInterval(GetParam());
    shortOne.SetInterval(50);
    huge.SetEnabled(true);
    shortOne.SetEnabled(true);
    shortLog.Start();
    ASSERT_TRUE(shortLog.WaitFor(2));
    QTest::qWait(20);
    EXPECT_EQ(hugeTicks.count(), 0);
    EXPECT_TRUE(huge.IsEnabled());
}

INSTANTIATE_TEST_SUITE_P(AboveIntMax, QtAutoSendTimerHugeTest,
                         ::testing::Values(2147483648u, 3000000000u, 4294967196u, 4294967295u));

// Long intervals are waited for in chunks; small chunks show that the pieces add up to exactly
// one interval, tick after tick.
TEST(QtAutoSendTimerTest, ChunkedWaitTicksAfterTheWholeInterval) {
    struct Case {
        std::uint32_t chunk;
        std::uint32_t interval;
    };
    for (const Case c : {Case{25, 130}, Case{7, 30}, Case{1, 15}}) {
        SCOPED_TRACE("chunk " + std::to_string(c.chunk) + " interval " +
                     std::to_string(c.interval));
        QtAutoSendTimer timer;
        TickLog log(timer);
        timer.SetMaxWaitChunk(c.chunk);
        timer.SetInterval(c.interval);
        timer.SetEnabled(true);
        log.Start();
        ASSERT_TRUE(log.WaitFor(2));
        EXPECT_GE(log.ticks[0], c.interval * kMs);
        EXPECT_GE(log.ticks[1], 2 * c.interval * kMs);
    }
}

} // namespace
