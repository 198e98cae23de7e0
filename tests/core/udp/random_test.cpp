/*
 * Checks the seeded random source and the range function built on it. Reseeding with the same
 * number replays the same draws, and the tests use this both to compare sequences and to count how
 * many draws a call made.
 */
#include "udp/Random.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(RandomTest, YieldsFifteenBitValuesAndRepeatsForTheSameSeed) {
    SeedRandom(42);
    std::vector<unsigned> first;
    // The upper bound alone would also hold for a generator stuck at zero.
    bool sawHigh = false;
    for (int i = 0; i < 10000; ++i) {
        const unsigned r = NextRandom();
        ASSERT_LE(r, RandomMax);
        sawHigh = sawHigh || r > 30000;
        first.push_back(r);
    }
    EXPECT_TRUE(sawHigh);
    SeedRandom(42);
    for (unsigned expected : first) {
        ASSERT_EQ(NextRandom(), expected);
    }
}

TEST(RandomTest, RandomInRangeStaysInsideAndDrawsNothingForAnEmptyRange) {
    SeedRandom(7);
    const unsigned afterSeed = NextRandom();
    SeedRandom(7);
    EXPECT_EQ(RandomInRange(5, 5), 5u);
    // A minimum above the maximum counts as an empty range and gives the minimum.
    EXPECT_EQ(RandomInRange(10, 3), 10u);
    EXPECT_EQ(NextRandom(), afterSeed) << "an empty range must not draw";

    std::set<std::uint32_t> seen;
    for (int i = 0; i < 300; ++i) {
        const std::uint32_t v = RandomInRange(0, 2);
        ASSERT_LE(v, 2u);
        seen.insert(v);
    }
    EXPECT_EQ(seen.size(), 3u);

    for (int i = 0; i < 300; ++i) {
        const std::uint32_t v = RandomInRange(4294967290u, 4294967295u);
        ASSERT_GE(v, 4294967290u);
    }
}

TEST(RandomTest, AWideRangeYieldsItsLowest32768ValuesButTheFullRangeReachesEverywhere) {
    SeedRandom(1);
    std::uint32_t wideMax = 0;
    // The full range has 2^32 values, a size that wraps to 0 in 32 bits, so it cannot follow the
    // modulo rule.
    std::uint32_t fullMax = 0;
    for (int i = 0; i < 5000; ++i) {
        wideMax = std::max(wideMax, RandomInRange(1000, 4000000000u));
        fullMax = std::max(fullMax, RandomInRange(0, 4294967295u));
    }
    EXPECT_LE(wideMax, 1000u + RandomMax);
    EXPECT_GT(fullMax, 4000000000u);
}

} // namespace

namespace {

// The classic 15-bit generator: the familiar sequence for seed 1, and one draw taken modulo the
// range's size.
TEST(RandomTest, FollowsTheClassicSequenceAndTheModuloRule) {
    SeedRandom(1);
    for (unsigned expected : {41u, 18467u, 6334u, 26500u, 19169u}) {
        EXPECT_EQ(NextRandom(), expected);
    }
    SeedRandom(1);
    // Three calls use three successive draws: 41 % 11 is 8, giving 18; 18467 is odd, giving 1;
    // 6334 is below 99901, giving 6434.
    EXPECT_EQ(RandomInRange(10, 20), 10u + 41u % 11u);
    EXPECT_EQ(RandomInRange(0, 1), 18467u % 2u);
    EXPECT_EQ(RandomInRange(100, 100000), 100u + 6334u % 99901u);
}

} // namespace
