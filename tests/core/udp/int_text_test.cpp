/*
 * Checks the reading of text as a signed 32-bit number, where text that is not accepted gives back
 * a default chosen by the caller. Three tables of texts feed one parameterised test, in which an
 * absent expected value stands for the default. Separate tests vary that default and read back
 * random bit patterns printed in three notations.
 */
#include "udp/IntText.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <string>

namespace {

// Must differ from each value expected in the tables, or a refusal could not be told from a
// conversion.
constexpr std::int32_t kDefault = 777;
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

struct IntCase {
    std::string text;
    std::optional<std::int32_t> value; // nullopt: the default comes back
};

void PrintTo(const IntCase& c, std::ostream* os) {
    *os << testing::PrintToString(c.text);
}

class StrToIntDefTest : public testing::TestWithParam<IntCase> {};

TEST_P(StrToIntDefTest, ConvertsOrGivesTheDefault) {
    const IntCase& c = GetParam();
    EXPECT_EQ(StrToIntDef(c.text, kDefault), c.value.value_or(kDefault));
}

// Both limits convert and one step past either gives the default. Leading zeros do not count
// towards the size: the last text has 20 digits and still reads as 2147483647.
INSTANTIATE_TEST_SUITE_P(Decimal, StrToIntDefTest,
                         testing::Values(IntCase{"0", 0}, IntCase{"-1", -1}, IntCase{"-5", -5},
                                         IntCase{" 25", 25}, IntCase{"+7", 7}, IntCase{"007", 7},
                                         IntCase{"   -0", 0}, IntCase{"2147483647", kMax},
                                         IntCase{"-2147483648", kMin}, IntCase{"2147483648", {}},
                                         IntCase{"-2147483649", {}}, IntCase{"99999999999", {}},
                                         IntCase{"00000000002147483647", kMax}));

// The digits are a 32-bit pattern and the sign is applied afterwards: $FFFFFFFF is -1, so
// -$FFFFFFFF is 1, and negating 0x80000000 wraps back to the minimum.
INSTANTIATE_TEST_SUITE_P(Hex, StrToIntDefTest,
                         testing::Values(IntCase{"0x10", 16}, IntCase{"0X1f", 31},
                                         IntCase{"$FF", 255}, IntCase{"$ff", 255},
                                         IntCase{"x1A", 26}, IntCase{"X1a", 26},
                                         IntCase{"  -0x10", -16}, IntCase{"+$10", 16},
                                         IntCase{"$FFFFFFFF", -1}, IntCase{"$7FFFFFFF", kMax},
                                         IntCase{"$80000000", kMin}, IntCase{"-$1", -1},
                                         IntCase{"-0x80000000", kMin}, IntCase{"-$FFFFFFFF", 1},
                                         IntCase{"$000000001", 1}, IntCase{"$100000000", {}}));

// The text "5\0" is built with an explicit length, since a plain literal would end at the null and
// test "5", which converts.
INSTANTIATE_TEST_SUITE_P(
    Refused, StrToIntDefTest,
    testing::Values(IntCase{"", {}}, IntCase{" ", {}}, IntCase{"abc", {}}, IntCase{"25 ", {}},
                    IntCase{"\t5", {}}, IntCase{"- 5", {}}, IntCase{"+-5", {}}, IntCase{"-", {}},
                    IntCase{"+", {}}, IntCase{"0x", {}}, IntCase{"$", {}}, IntCase{"x", {}},
                    IntCase{"-0x", {}}, IntCase{"0x-5", {}}, IntCase{"00x10", {}},
                    IntCase{"$$1", {}}, IntCase{"1e3", {}}, IntCase{"12a", {}}, IntCase{"$g", {}},
                    IntCase{"0b1", {}}, IntCase{"1.0", {}}, IntCase{std::string("5\0", 2), {}},
                    IntCase{"\xef\xbc\x95", {}}));

TEST(StrToIntDefDefaultTest, GivesTheCallersDefaultUnchanged) {
    EXPECT_EQ(StrToIntDef("junk", kMin), kMin);
    EXPECT_EQ(StrToIntDef("", -1), -1);
}

TEST(StrToIntDefRoundTripTest, ReadsBackWhatPrintfWrites) {
    std::mt19937 gen(99);
    std::uniform_int_distribution<std::uint32_t> any;
    for (int i = 0; i < 20000; ++i) {
        const std::uint32_t bits = any(gen);
        std::int32_t value;
        // Copies the bits unchanged, so bits 0xFFFFFFFF are printed as -1, $FFFFFFFF and
        // 0xffffffff, and each must read back as -1.
        std::memcpy(&value, &bits, sizeof value);
        char text[32];
        std::snprintf(text, sizeof text, "%d", value);
        ASSERT_EQ(StrToIntDef(text, kDefault), value) << text;
        std::snprintf(text, sizeof text, "$%X", bits);
        ASSERT_EQ(StrToIntDef(text, kDefault), value) << text;
        std::snprintf(text, sizeof text, "0x%08x", bits);
        ASSERT_EQ(StrToIntDef(text, kDefault), value) << text;
    }
}

} // namespace
