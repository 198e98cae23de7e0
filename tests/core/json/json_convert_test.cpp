/*
 * Checks four conversions of a Json::Value, to string, signed int, unsigned int and bool, against
 * one table of expected results. Cases() builds the rows, INSTANTIATE_TEST_SUITE_P turns each into
 * a test of its own, and GivesTheTableCell passes the row's value through the four conversions.
 * ExpectConversion decides from the expected cell whether to compare a result or to require a
 * Json::LogicError. A string with a zero byte inside is tested apart at the end.
 */
#include "json/JsonConvert.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

// One row of the conversion table: a value and what each conversion gives (nullopt: an error).
struct ConvertCase {
    // Becomes the last part of the test's name, so it must be unique in the table and hold just
    // letters, digits or underscores, or GoogleTest refuses to register the rows.
    std::string name;
    Json::Value value;
    std::optional<std::string> asString;
    std::optional<std::int32_t> asInt;
    std::optional<std::uint32_t> asUInt;
    // Not optional, unlike the other three: a conversion to bool is expected to give an answer for
    // every row, even for NaN, arrays and objects.
    bool asBool;
};

void PrintTo(const ConvertCase& c, std::ostream* os) {
    *os << c.name;
}

Json::Value Parsed(const char* text) {
    // Built while the tests are registered, so no assertion here; a failed parse gives null,
    // whose row then fails.
    Json::Value value;
    Json::Reader reader;
    reader.parse(text, value, true);
    return value;
}

// Array({0}) holds a single zero, yet its row expects true: for arrays the count of elements
// decides, not their values.
Json::Value Array(std::vector<int> items) {
    Json::Value value(Json::arrayValue);
    for (int item : items) {
        value.append(item);
    }
    return value;
}

constexpr std::nullopt_t kError = std::nullopt;
constexpr std::int32_t kIntMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kIntMax = std::numeric_limits<std::int32_t>::max();

// The cells follow the order of the ConvertCase fields. The stored type counts as well as the
// number: an unsigned 2147483647 is an error as a signed int, while the same number parsed from
// text gives 2147483647. For reals the range is checked before the fraction is dropped:
// 2147483647.5 is an error as a signed int although it would fit once cut, and -0.5 gives 0 signed
// but an error unsigned.
std::vector<ConvertCase> Cases() {
    Json::Value object(Json::objectValue);
    object["a"] = 1;
    return {
        // null
        {"Null", Json::Value(), "", 0, 0u, false},
        // boolean
        {"True", Json::Value(true), "true", 1, 1u, true},
        {"False", Json::Value(false), "false", 0, 0u, false},
        // signed integer
        {"IntZero", Json::Value(0), kError, 0, 0u, false},
        {"IntFive", Json::Value(5), kError, 5, 5u, true},
        {"IntMinusFive", Json::Value(-5), kError, -5, kError, true},
        {"IntMax", Json::Value(kIntMax), kError, kIntMax, 2147483647u, true},
        {"IntMin", Json::Value(kIntMin), kError, kIntMin, kError, true},
        // the reader keeps 64 bits where a 32-bit reader stores a real: still out of range
        {"Int64Above", Json::Value(Json::Int64(2147483648LL)), kError, kError, 2147483648u, true},
        {"Int64Below", Json::Value(Json::Int64(-2147483649LL)), kError, kError, kError, true},
        {"Int64BeyondUnsigned", Json::Value(Json::Int64(4294967296LL)), kError, kError, kError,
         true},
        // unsigned integer
        {"UIntZero", Json::Value(0u), kError, 0, 0u, false},
        {"UIntBelowLimit", Json::Value(2147483646u), kError, 2147483646, 2147483646u, true},
        {"UIntAtLimit", Json::Value(2147483647u), kError, kError, 2147483647u, true},
        {"UIntMax", Json::Value(4294967295u), kError, kError, 4294967295u, true},
        {"UInt64Beyond", Json::Value(Json::UInt64(4294967296ULL)), kError, kError, kError, true},
        // real number
        {"RealZero", Json::Value(0.0), kError, 0, 0u, false},
        {"RealPositive", Json::Value(4.9), kError, 4, 4u, true},
        {"RealNegative", Json::Value(-4.9), kError, -4, kError, true},
        {"RealSmallNegative", Json::Value(-0.5), kError, 0, kError, true},
        {"RealIntMax", Json::Value(2147483647.0), kError, kIntMax, 2147483647u, true},
        {"RealAboveIntMax", Json::Value(2147483647.5), kError, kError, 2147483647u, true},
        {"RealIntMin", Json::Value(-2147483648.0), kError, kIntMin, kError, true},
        {"RealBelowIntMin", Json::Value(-2147483648.5), kError, kError, kError, true},
        {"RealUIntMax", Json::Value(4294967295.0), kError, kError, 4294967295u, true},
        {"RealAboveUIntMax", Json::Value(4294967295.5), kError, kError, kError, true},
        {"RealHuge", Json::Value(1e300), kError, kError, kError, true},
        {"RealNaN", Json::Value(std::nan("")), kError, kError, kError, true},
        // string
        {"StringEmpty", Json::Value(""), "", kError, kError, false},
        {"StringText", Json::Value("no"), "no", kError, kError, true},
        {"StringDigits", Json::Value("5"), "5", kError, kError, true},
        {"StringFalse", Json::Value("false"), "false", kError, kError, true},
        // array and object
        {"ArrayEmpty", Json::Value(Json::arrayValue), kError, kError, kError, false},
        {"ArrayOne", Array({0}), kError, kError, kError, true},
        {"ObjectEmpty", Json::Value(Json::objectValue), kError, kError, kError, false},
        {"ObjectOne", object, kError, kError, kError, true},
        // as the settings reader stores numbers
        {"ParsedIntMax", Parsed("2147483647"), kError, kIntMax, 2147483647u, true},
        {"ParsedAboveIntMax", Parsed("2147483648"), kError, kError, 2147483648u, true},
        {"ParsedUIntMax", Parsed("4294967295"), kError, kError, 4294967295u, true},
        {"ParsedBeyond32Bits", Parsed("4294967296"), kError, kError, kError, true},
        {"ParsedBelowIntMin", Parsed("-2147483649"), kError, kError, kError, true},
        {"ParsedBeyond64Bits", Parsed("18446744073709551616"), kError, kError, kError, true},
        {"ParsedExponent", Parsed("1e3"), kError, 1000, 1000u, true},
        {"ParsedFraction", Parsed("400.9"), kError, 400, 400u, true},
        {"ParsedNegativeZero", Parsed("-0"), kError, 0, 0u, false},
    };
}

class JsonConvertTest : public testing::TestWithParam<ConvertCase> {};

template <typename Convert, typename Expected>
void ExpectConversion(Convert convert, const Json::Value& value, const Expected& expected,
                      const char* what) {
    // Asks whether the cell holds a value, not whether that value is true, so an expected 0 or
    // empty string is still compared.
    if (expected) {
        EXPECT_EQ(convert(value), *expected) << what;
    } else {
        // A result without an exception fails here, and so does an exception of another type.
        EXPECT_THROW(convert(value), Json::LogicError) << what;
    }
}

TEST_P(JsonConvertTest, GivesTheTableCell) {
    const ConvertCase& c = GetParam();
    ExpectConversion(JsonAsString, c.value, c.asString, "asString");
    ExpectConversion(JsonAsInt, c.value, c.asInt, "asInt");
    ExpectConversion(JsonAsUInt, c.value, c.asUInt, "asUInt");
    EXPECT_EQ(JsonAsBool(c.value), c.asBool) << "asBool";
}

INSTANTIATE_TEST_SUITE_P(Table, JsonConvertTest, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<ConvertCase>& info) {
                             return info.param.name;
                         });

TEST(JsonConvertTextTest, KeepsEveryByteOfAString) {
    // The length is given because the constructor would otherwise stop at the zero byte and keep
    // just the "a"; the 4 bytes are a, 0, b and 0xff.
    const std::string text("a\0b\xff", 4);
    EXPECT_EQ(JsonAsString(Json::Value(text)), text);
}

} // namespace
