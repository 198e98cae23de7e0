// What a receiver reports from the datagrams that arrived: the sequence figures of a loss test,
// delay and jitter, and datagrams too short for the fields.
#include "udp/ReceiveFigures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

struct SequenceCase {
    std::string name;
    std::vector<std::uint64_t> arrivals;
    std::uint64_t expected, lost, duplicates, reordered;
};

class SequenceTable : public ::testing::TestWithParam<SequenceCase> {};

TEST_P(SequenceTable, Figures) {
    const SequenceCase& c = GetParam();
    SequenceFigures f;
    for (const std::uint64_t n : c.arrivals) {
        f.Add(n);
    }
    EXPECT_EQ(f.Received(), c.arrivals.size());
    EXPECT_EQ(f.Expected(), c.expected);
    EXPECT_EQ(f.Lost(), c.lost);
    EXPECT_EQ(f.Duplicates(), c.duplicates);
    EXPECT_EQ(f.Reordered(), c.reordered);
}

const std::uint64_t kW = SequenceFigures::kWindow;

INSTANTIATE_TEST_SUITE_P(
    Arrivals, SequenceTable,
    ::testing::Values(
        SequenceCase{"Nothing", {}, 0, 0, 0, 0}, SequenceCase{"One", {7}, 1, 0, 0, 0},
        SequenceCase{"InOrder", {0, 1, 2, 3, 4}, 5, 0, 0, 0},
        SequenceCase{"StartsAnywhere", {1000, 1001, 1002}, 3, 0, 0, 0},
        SequenceCase{"GapsAreLost", {0, 1, 4, 5, 9}, 10, 5, 0, 0},
        SequenceCase{"SwappedPair", {0, 2, 1, 3}, 4, 0, 0, 1},
        // A late one fills its gap: lost goes down, reordered up.
        SequenceCase{"LateArrival", {0, 1, 2, 3, 4, 5, 1000, 6}, 1001, 993, 0, 1},
        // The first to arrive need not be the lowest: expected spans lowest to highest.
        SequenceCase{"LowestArrivesLate", {5, 6, 7, 4, 3}, 5, 0, 0, 2},
        SequenceCase{"DuplicateInOrder", {0, 1, 1, 2}, 3, 0, 1, 0},
        SequenceCase{"DuplicateOfLateOne", {0, 2, 1, 1, 3}, 4, 0, 1, 1},
        SequenceCase{"DuplicateOfHighest", {0, 5, 5, 5}, 6, 4, 2, 0},
        SequenceCase{"EveryHundredthLost",
                     [] {
                         std::vector<std::uint64_t> v;
                         for (std::uint64_t i = 0; i < 1000; ++i) {
                             if (i % 100 != 50) {
                                 v.push_back(i);
                             }
                         }
                         return v;
                     }(),
                     1000, 10, 0, 0},
        // Across the window: bits of old numbers are forgotten, never misread as duplicates.
        SequenceCase{"JumpBeyondWindowThenOld",
                     {0, 3 * kW, 3 * kW - 1, 5},
                     3 * kW + 1,
                     3 * kW + 1 - 4,
                     0,
                     2},
        SequenceCase{
            "WindowReusedAfterAdvance", {0, 1, kW, kW + 1, 1 + kW}, kW + 2, kW + 2 - 4, 1, 0}),
    [](const ::testing::TestParamInfo<SequenceCase>& info) { return info.param.name; });

TEST(DelayFigures, MinMeanMaxAndJitterOfRfc3550) {
    DelayFigures d;
    // Delays of 1, 3, 2 and 2 ms: D changes by 2, 1 and 0 ms.
    const std::int64_t ms = 1000000;
    d.Add(100 * ms, 101 * ms);
    d.Add(110 * ms, 113 * ms);
    d.Add(120 * ms, 122 * ms);
    d.Add(130 * ms, 132 * ms);
    EXPECT_EQ(d.Count(), 4u);
    EXPECT_DOUBLE_EQ(d.MinimumMs(), 1.0);
    EXPECT_DOUBLE_EQ(d.MaximumMs(), 3.0);
    EXPECT_DOUBLE_EQ(d.MeanMs(), 2.0);
    double j = 0;
    for (const double change : {2.0, 1.0, 0.0}) {
        j += (change - j) / 16;
    }
    EXPECT_NEAR(d.JitterMs(), j, 1e-9);
}

TEST(DelayFigures, SteadyDelayHasNoJitterAndNothingGivesZeros) {
    DelayFigures d;
    EXPECT_EQ(d.MinimumMs(), 0.0);
    EXPECT_EQ(d.MeanMs(), 0.0);
    for (std::int64_t i = 0; i < 100; ++i) {
        d.Add(i * 1000000, i * 1000000 + 250000);
    }
    EXPECT_DOUBLE_EQ(d.MinimumMs(), 0.25);
    EXPECT_DOUBLE_EQ(d.MaximumMs(), 0.25);
    EXPECT_EQ(d.JitterMs(), 0.0);
}

std::vector<std::uint8_t> Datagram(std::size_t size, std::size_t at, std::uint64_t value,
                                   std::size_t width) {
    std::vector<std::uint8_t> d(size, 0xEE);
    for (std::size_t i = 0; i < width; ++i) {
        d[at + i] = static_cast<std::uint8_t>(value >> (8 * (width - 1 - i)));
    }
    return d;
}

TEST(ReceiveFigures, FieldsAreReadBigEndianAtTheirOffsets) {
    StampLayout fields;
    fields.sequenceOffset = 3;
    fields.sequenceBytes = 8;
    fields.timestampOffset = 11;
    ReceiveFigures f(fields);
    std::vector<std::uint8_t> d = Datagram(40, 3, 0x0102030405060708u, 8);
    const std::uint64_t sent = 1700000000123456789u;
    for (std::size_t i = 0; i < 8; ++i) {
        d[11 + i] = static_cast<std::uint8_t>(sent >> (8 * (7 - i)));
    }
    f.Add(d.data(), d.size(), static_cast<std::int64_t>(sent) + 2000000);
    EXPECT_EQ(f.Sequence().Lowest(), 0x0102030405060708u);
    EXPECT_DOUBLE_EQ(f.Delay().MinimumMs(), 2.0);
    EXPECT_EQ(f.Datagrams(), 1u);
    EXPECT_EQ(f.Bytes(), 40u);
    EXPECT_EQ(f.TooShort(), 0u);
}

// A send time is 8 bytes of whatever arrived: a clock far ahead, or a datagram that no sender
// stamped (bytes of 0xFF, of 0x80...). Each gives its true delay, negative when the stamp lies
// after the arrival, and neither the delay nor the jitter overflows.
TEST(ReceiveFigures, SendTimesOfAnyBytesGiveTheirTrueDelay) {
    StampLayout fields;
    fields.timestampOffset = 0;
    ReceiveFigures f(fields);
    const std::int64_t arrived = 1700000000000000000;
    const std::uint64_t stamps[] = {0xFFFFFFFFFFFFFFFFu, 0x8000000000000000u, 0,
                                    0x7FFFFFFFFFFFFFFFu};
    for (const std::uint64_t sent : stamps) {
        const std::vector<std::uint8_t> d = Datagram(8, 0, sent, 8);
        f.Add(d.data(), d.size(), arrived);
    }
    const double ms = 1e-6;
    EXPECT_DOUBLE_EQ(f.Delay().MinimumMs(),
                     (static_cast<double>(arrived) - 18446744073709551615.0) * ms);
    EXPECT_DOUBLE_EQ(f.Delay().MaximumMs(), static_cast<double>(arrived) * ms);
    EXPECT_GT(f.Delay().JitterMs(), 0.0);
}

TEST(ReceiveFigures, TooShortDatagramsAreCountedApartAndNotRead) {
    StampLayout fields;
    fields.sequenceOffset = 0;
    fields.sequenceBytes = 4;
    fields.timestampOffset = 4; // needs 12 bytes
    ReceiveFigures f(fields);
    const std::vector<std::uint8_t> whole = Datagram(12, 0, 5, 4);
    f.Add(whole.data(), whole.size(), 0);
    for (const std::size_t size : {0u, 4u, 11u}) {
        f.Add(whole.data(), size, 0);
    }
    EXPECT_EQ(f.Datagrams(), 4u);
    EXPECT_EQ(f.Bytes(), 12u + 4u + 11u);
    EXPECT_EQ(f.TooShort(), 3u);
    EXPECT_EQ(f.Sequence().Received(), 1u);
    EXPECT_EQ(f.Delay().Count(), 1u);
}

TEST(ReceiveFigures, WithoutFieldsNothingIsTooShort) {
    ReceiveFigures f(StampLayout{});
    f.Add(nullptr, 0, 0);
    EXPECT_EQ(f.Datagrams(), 1u);
    EXPECT_EQ(f.TooShort(), 0u);
    EXPECT_EQ(f.Sequence().Received(), 0u);
}

TEST(ReceiveFigures, FourByteNumbersGoOnAcrossTheWrap) {
    StampLayout fields;
    fields.sequenceOffset = 0;
    fields.sequenceBytes = 4;
    ReceiveFigures f(fields);
    // 0xFFFFFFFE, 0xFFFFFFFF, 0, 2, then 1 late: one run of five numbers, none lost.
    for (const std::uint64_t n : {0xFFFFFFFEu, 0xFFFFFFFFu, 0u, 2u, 1u}) {
        const std::vector<std::uint8_t> d = Datagram(4, 0, n, 4);
        f.Add(d.data(), d.size(), 0);
    }
    EXPECT_EQ(f.Sequence().Expected(), 5u);
    EXPECT_EQ(f.Sequence().Lost(), 0u);
    EXPECT_EQ(f.Sequence().Reordered(), 1u);
    // A number just below the first is not taken for one past 2^64.
    ReceiveFigures low(fields);
    for (const std::uint64_t n : {3u, 0xFFFFFFFFu}) {
        const std::vector<std::uint8_t> d = Datagram(4, 0, n, 4);
        low.Add(d.data(), d.size(), 0);
    }
    EXPECT_EQ(low.Sequence().Highest(), 0xFFFFFFFFu);
}

} // namespace
