// The steady-rate schedule, on made-up times.
#include "udp/RatePacer.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;
using std::chrono::seconds;

const RatePacer::TimePoint t0 = RatePacer::TimePoint{} + seconds(1000);

// Wakes every `step` from t0 on and last at t0 + `length`, sending everything due; returns the
// sent total.
std::uint64_t Follow(RatePacer& pacer, microseconds step, std::chrono::nanoseconds length) {
    for (std::chrono::nanoseconds t{0}; t < length; t += step) {
        pacer.Sent(pacer.Due(t0 + t));
    }
    pacer.Sent(pacer.Due(t0 + length));
    return pacer.SentCount();
}

struct KeptRate {
    std::uint32_t rate;
    microseconds step;
};

class RatePacerKeepsTheRate : public ::testing::TestWithParam<KeptRate> {};

// Over one second, whatever the wakes, exactly `rate` datagrams are due: datagram 0 at t0, the
// last at t0 + (rate - 1) / rate.
TEST_P(RatePacerKeepsTheRate, OneSecondHoldsExactlyTheRate) {
    RatePacer pacer;
    pacer.Start(t0, GetParam().rate);
    const auto almostOneSecond = seconds(1) - std::chrono::nanoseconds(1);
    EXPECT_EQ(Follow(pacer, GetParam().step, almostOneSecond), GetParam().rate);
    EXPECT_EQ(pacer.Behind(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Rates, RatePacerKeepsTheRate,
                         ::testing::Values(KeptRate{1, microseconds(1000)},
                                           KeptRate{3, microseconds(1000)},
                                           KeptRate{1000, microseconds(1000)},
                                           KeptRate{1000, microseconds(3700)},
                                           KeptRate{999'983, microseconds(1000)},
                                           KeptRate{10'000'000, microseconds(250)}));

TEST(RatePacer, DatagramIIsDueAtStartPlusIOverRate) {
    RatePacer pacer;
    pacer.Start(t0, 3); // due at 0, 333,333,334 ns, 666,666,667 ns, 1 s
    EXPECT_EQ(pacer.Due(t0 - microseconds(1)), 0u);
    EXPECT_EQ(pacer.Due(t0), 1u);
    pacer.Sent(1);
    EXPECT_EQ(pacer.NextDue(), t0 + std::chrono::nanoseconds(333'333'334));
    EXPECT_EQ(pacer.Due(t0 + std::chrono::nanoseconds(333'333'333)), 0u);
    EXPECT_EQ(pacer.Due(t0 + std::chrono::nanoseconds(333'333'334)), 1u);
    EXPECT_EQ(pacer.NextDueAfter(t0 + milliseconds(400)),
              t0 + std::chrono::nanoseconds(666'666'667));
}

TEST(RatePacer, WhatIsNotSentStaysDueUntilItIsTooOld) {
    RatePacer pacer;
    pacer.Start(t0, 100'000);
    ASSERT_EQ(pacer.Due(t0 + milliseconds(2)), 201u);
    pacer.Sent(150); // the rest did not fit into this wake
    EXPECT_EQ(pacer.Due(t0 + milliseconds(3)), 151u);
    EXPECT_EQ(pacer.Behind(), 0u);
}

// A pause (SIGSTOP, a suspended machine) does not end in a burst: the backlog is counted as
// behind, and afterwards the run goes on at its rate from where the schedule stands.
TEST(RatePacer, ABacklogOlderThanTenMillisecondsIsSkippedAndCounted) {
    RatePacer pacer;
    pacer.Start(t0, 10'000);
    pacer.Sent(pacer.Due(t0 + milliseconds(1))); // 11
    // Ten milliseconds late is still sent ...
    EXPECT_EQ(pacer.Due(t0 + milliseconds(10) + microseconds(100)), 91u);
    // ... a second late is not.
    EXPECT_EQ(pacer.Due(t0 + seconds(1) + microseconds(50)), 0u);
    EXPECT_EQ(pacer.Behind(), 10'000u - 11u + 1u);
    EXPECT_EQ(pacer.Due(t0 + seconds(1) + microseconds(1050)), 10u);
    EXPECT_EQ(pacer.SentCount(), 11u);
}

TEST(RatePacer, ANewRateStartsOneNewIntervalAfterTheLastDatagramDue) {
    RatePacer pacer;
    pacer.Start(t0, 1000);
    pacer.Sent(pacer.Due(t0 + microseconds(4500))); // 0 .. 4 ms: 5 datagrams
    pacer.SetRate(t0 + microseconds(4500), 10);     // the next one 100 ms after the one at 4 ms
    EXPECT_EQ(pacer.Due(t0 + microseconds(103'999)), 0u);
    EXPECT_EQ(pacer.Due(t0 + milliseconds(104)), 1u);
    pacer.Sent(1);
    EXPECT_EQ(pacer.NextDue(), t0 + milliseconds(204));

    // Faster again: the interval since the last one has passed, so the next one is due at once.
    pacer.SetRate(t0 + milliseconds(150), 2000);
    EXPECT_EQ(pacer.NextDue(), t0 + milliseconds(150));
    EXPECT_EQ(pacer.Due(t0 + milliseconds(151)), 3u);
    EXPECT_EQ(pacer.SentCount(), 6u);
    EXPECT_EQ(pacer.Behind(), 0u);
}

// Datagrams owed at a change of rate keep their own due times for the backlog rule.
TEST(RatePacer, ABacklogOwedAtARateChangeStillAges) {
    RatePacer pacer;
    pacer.Start(t0, 1000);
    pacer.Sent(1);
    pacer.SetRate(t0 + milliseconds(5), 100); // datagrams 1 to 5 owed, the oldest due at 1 ms
    EXPECT_EQ(pacer.Due(t0 + milliseconds(11)), 5u);
    EXPECT_EQ(pacer.Due(t0 + milliseconds(12)), 0u);
    EXPECT_EQ(pacer.Behind(), 5u);
    EXPECT_EQ(pacer.NextDue(), t0 + milliseconds(15));
}

TEST(RatePacer, RatesOutsideTheRangeAreBroughtIntoIt) {
    RatePacer pacer;
    pacer.Start(t0, 0);
    EXPECT_EQ(pacer.Rate(), 1u);
    pacer.Start(t0, 4'000'000'000u);
    EXPECT_EQ(pacer.Rate(), 10'000'000u);
}

// Days into a run at the highest rate the counts neither overflow nor drift.
TEST(RatePacer, LongRunsAtTheHighestRateStayExact) {
    RatePacer pacer;
    pacer.Start(t0, 10'000'000);
    const auto later = t0 + std::chrono::hours(24 * 40);
    const std::uint64_t expected = 40ull * 24 * 3600 * 10'000'000 + 1;
    EXPECT_EQ(pacer.Due(later), 0u) << "everything before the last 10 ms was skipped";
    EXPECT_EQ(pacer.Behind(), expected);
    EXPECT_EQ(pacer.NextDue(), later + std::chrono::nanoseconds(100));
}

} // namespace
