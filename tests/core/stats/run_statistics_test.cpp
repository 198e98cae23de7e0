// The figures of a run on a clock the test moves.
#include "stats/RunStatistics.h"
#include "udp/SocketPlatform.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

using Clock = RunStatistics::Clock;
using std::chrono::milliseconds;

const Clock::time_point t0 = Clock::time_point{} + std::chrono::hours(1);

TEST(RunStatisticsTest, PointsAreQuarterSecondsAndQuietSpansAreEmptyPoints) {
    RunStatistics s;
    s.Start(t0, 1000);
    s.Record(t0 + milliseconds(10), 3, 300, 1, 28);
    s.Record(t0 + milliseconds(240), 2, 200, 0, 28);
    s.Record(t0 + milliseconds(1010), 4, 400, 0, 28); // point 4, after three quiet ones
    const RunStatistics::Snapshot snap = s.Take(t0 + milliseconds(1300));
    ASSERT_EQ(snap.points.size(), 6u);
    EXPECT_EQ(snap.points[0].figures.datagrams, 5u);
    EXPECT_EQ(snap.points[0].figures.dropped, 1u);
    EXPECT_EQ(snap.points[0].figures.wireBytes, 500u + 5 * 28);
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(snap.points[i].figures.datagrams, 0u) << i;
        EXPECT_EQ(snap.points[i].figures.requestedRate, 1000) << i;
    }
    EXPECT_EQ(snap.points[4].index, 4);
    EXPECT_EQ(snap.points[4].figures.datagrams, 4u);
    EXPECT_EQ(snap.points[5].figures.datagrams, 0u);
    EXPECT_EQ(snap.totals.datagrams, 9u);
    EXPECT_EQ(snap.totals.bytes, 900u);
    EXPECT_EQ(snap.totals.dropped, 1u);
    EXPECT_DOUBLE_EQ(snap.seconds, 1.3);
    EXPECT_TRUE(snap.running);
}

TEST(RunStatisticsTest, ThePlotKeepsTheLastMinuteAndTheRowsEverySecond) {
    RunStatistics s;
    s.Start(t0);
    // An hour at one record a quarter second, 10 datagrams each.
    for (int i = 0; i < 4 * 3600; ++i) {
        s.Record(t0 + milliseconds(250 * i + 1), 10, 1000, 0, 28);
    }
    s.Stop(t0 + milliseconds(250 * 4 * 3600));
    const RunStatistics::Snapshot snap = s.Take(t0 + std::chrono::hours(2));
    EXPECT_FALSE(snap.running);
    EXPECT_EQ(snap.points.size(), RunStatistics::kPlotPoints);
    EXPECT_EQ(snap.points.back().index, 4 * 3600 - 1) << "a stop on a boundary opens no point";
    EXPECT_DOUBLE_EQ(snap.seconds, 3600.0) << "a stopped run keeps its length";
    const std::vector<RunStatistics::Row> rows = s.Rows();
    ASSERT_EQ(rows.size(), 3600u);
    for (std::size_t i = 0; i < 3600; ++i) {
        ASSERT_EQ(rows[i].second, i);
        ASSERT_EQ(rows[i].datagrams, 40u) << i;
        ASSERT_EQ(rows[i].bytes, 4000u) << i;
    }
    EXPECT_LE(rows.size() * sizeof(RunStatistics::Row), 100u * 1024) << "an hour in memory";
}

TEST(RunStatisticsTest, ALongQuietSpanStillGivesARowASecondAndAPlotOfZeros) {
    RunStatistics s;
    s.Start(t0);
    s.Record(t0, 1, 10, 0, 28);
    s.Record(t0 + std::chrono::seconds(600), 1, 10, 0, 28);
    const RunStatistics::Snapshot snap = s.Take(t0 + std::chrono::seconds(600));
    EXPECT_EQ(snap.points.size(), RunStatistics::kPlotPoints);
    EXPECT_EQ(snap.points.front().figures.datagrams, 0u);
    EXPECT_EQ(snap.points.back().figures.datagrams, 1u);
    const std::vector<RunStatistics::Row> rows = s.Rows();
    ASSERT_EQ(rows.size(), 601u);
    EXPECT_EQ(rows.front().datagrams, 1u);
    EXPECT_EQ(rows[300].datagrams, 0u);
    EXPECT_EQ(rows.back().second, 600u);
    EXPECT_EQ(rows.back().datagrams, 1u);
}

TEST(RunStatisticsTest, ClearForgetsTheRunAndARunGoingOnStartsAfresh) {
    RunStatistics s;
    EXPECT_FALSE(s.Take(t0).started);
    EXPECT_TRUE(s.Rows().empty());
    s.Start(t0);
    s.Record(t0 + milliseconds(100), 5, 50, 0, 28);
    s.NoteSequences(7, 8);
    s.NoteSequences(9, 9);
    s.AddBehind(3);
    RunStatistics::Snapshot snap = s.Take(t0 + milliseconds(200));
    EXPECT_EQ(*snap.firstSequence, 7u);
    EXPECT_EQ(*snap.lastSequence, 9u);
    EXPECT_EQ(snap.behind, 3u);

    s.Clear(t0 + milliseconds(500));
    snap = s.Take(t0 + milliseconds(600));
    EXPECT_TRUE(snap.running);
    EXPECT_EQ(snap.totals.datagrams, 0u);
    EXPECT_FALSE(snap.firstSequence);
    EXPECT_NEAR(snap.seconds, 0.1, 1e-9);

    s.Stop(t0 + milliseconds(700), RunStatistics::Failure{StatusMessage::Plain("x"), EMSGSIZE});
    s.Record(t0 + milliseconds(800), 5, 50, 0, 28); // after the end: not counted
    snap = s.Take(t0 + milliseconds(900));
    EXPECT_EQ(snap.totals.datagrams, 0u);
    ASSERT_TRUE(snap.failure);
    s.Clear(t0 + milliseconds(1000));
    snap = s.Take(t0 + milliseconds(1000));
    EXPECT_FALSE(snap.started);
    EXPECT_FALSE(snap.failure);
    EXPECT_TRUE(snap.points.empty());
}

// An ended run's newest point covers the time up to its end, never the quiet after it.
TEST(RunStatisticsTest, AnEndedRunsNewestPointCoversUpToItsEnd) {
    using std::chrono::microseconds;
    const struct {
        microseconds end;
        std::int64_t newest;
        double seconds;
    } cases[] = {
        // On a quarter second: the point that a look just before the stop opened covers none.
        {microseconds(3000000), 12, 0.0},
        {microseconds(3000004), 12, 0.000004}, // just after one
        {microseconds(3130000), 12, 0.13},     // within one
    };
    for (const auto& c : cases) {
        RunStatistics s;
        s.Start(t0, 1000);
        s.Record(t0 + c.end - microseconds(1), 1, 100, 0, 28);
        // The window looks while the run goes on, the moment before it ends.
        EXPECT_DOUBLE_EQ(s.Take(t0 + c.end).newestPointSeconds, 0.25) << "while it runs";
        s.Stop(t0 + c.end);
        const RunStatistics::Snapshot snap = s.Take(t0 + c.end + std::chrono::seconds(5));
        ASSERT_FALSE(snap.points.empty());
        EXPECT_EQ(snap.points.back().index, c.newest) << c.end.count();
        EXPECT_NEAR(snap.newestPointSeconds, c.seconds, 1e-9) << c.end.count();
    }
    // Stopped on a quarter second with no look before: the last point is whole.
    RunStatistics s;
    s.Start(t0, 1000);
    s.Record(t0 + milliseconds(2999), 1, 100, 0, 28);
    s.Stop(t0 + milliseconds(3000));
    const RunStatistics::Snapshot snap = s.Take(t0 + std::chrono::seconds(9));
    EXPECT_EQ(snap.points.back().index, 11);
    EXPECT_DOUBLE_EQ(snap.newestPointSeconds, 0.25);
}

TEST(RunStatisticsTest, ErrorNamesAreTheSystemsOwn) {
    // The socket layer's own codes: Winsock's on Windows, with the POSIX names.
#ifdef _WIN32
    const int tooLong = WSAEMSGSIZE, unreachable = WSAENETUNREACH, denied = WSAEACCES;
#else
    const int tooLong = EMSGSIZE, unreachable = ENETUNREACH, denied = EACCES;
#endif
    EXPECT_EQ(ErrorName(tooLong), "EMSGSIZE");
    EXPECT_EQ(ErrorName(unreachable), "ENETUNREACH");
    EXPECT_EQ(ErrorName(denied), "EACCES");
    EXPECT_EQ(ErrorName(0), "");
}

} // namespace
