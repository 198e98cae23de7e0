/*
 * Runs a small key table through defaults, reading, writing and comparison. Keys() describes the
 * fields of Record once, and the helpers walk it in order: Defaults() fills a new record,
 * ReadAll() reads one JSON object into it, and the write test does the reverse. A failing key
 * throws, which ends the walk, so keys before it are already read and keys after it are untouched.
 */
#include "json/JsonSchema.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// A record with one field of each kind a key table holds, to show what a new row gets: the
// bounds' three answers, an 8-bit number, an enumeration and the check after a failure.
enum Mode : std::uint8_t { Off = 0, On = 1 };

// Apart from checks, the fields start without a value, so a Record is to be made through
// Defaults().
struct Record {
    std::int32_t kept;
    std::int32_t reset;
    std::uint32_t clamped;
    std::uint8_t small;
    Mode mode;
    std::string text;
    bool flag;
    int checks = 0;
};

void Count(Record& r, const JsonNoContext&) {
    ++r.checks;
}

const std::vector<JsonKey<Record>>& Keys() {
    using T = JsonType;
    using O = OutOfBounds;
    // A row gives group, key, field, type to read, type to write and default, then bounds and a
    // check where it has them. "small" is read signed, so that -1 reaches the bounds as a number,
    // and written unsigned.
    static const std::vector<JsonKey<Record>> keys{
        {"g", "kept", &Record::kept, T::Int, T::Int, 5, Within(1, 9, O::Keep)},
        {"g", "reset", &Record::reset, T::Int, T::Int, 5, Within(1, 9, O::Default)},
        {"g", "clamped", &Record::clamped, T::UInt, T::UInt, 5u, Within(2, 9, O::Clamp)},
        {"g", "small", &Record::small, T::Int, T::UInt, 1, Within(0, 255, O::Keep)},
        {"g", "mode", &Record::mode, T::Int, T::Int, Off, Within(0, 1, O::Keep)},
        {"g", "text", &Record::text, T::Text, T::Text, "t", {}, {Count, true}},
        {"g", "flag", &Record::flag, T::Bool, T::Bool, true},
    };
    return keys;
}

Record Defaults() {
    Record r;
    for (const auto& key : Keys()) {
        key.SetDefault(r);
    }
    return r;
}

Json::Value Parse(const std::string& text) {
    Json::Value value;
    Json::Reader reader;
    EXPECT_TRUE(reader.parse(text, value, true)) << text;
    return value;
}

void ReadAll(const Json::Value& object, Record& r) {
    for (const auto& key : Keys()) {
        key.ReadFrom(object, r, JsonNoContext{});
    }
}

struct BoundsCase {
    const char* json;
    std::int32_t kept, reset;
    std::uint32_t clamped;
    std::uint8_t small;
};

class JsonKeyBoundsTest : public testing::TestWithParam<BoundsCase> {};

// The record holds values other than the defaults, so "keep" and "default" differ.
TEST_P(JsonKeyBoundsTest, KeepsResetsOrClamps) {
    Record r = Defaults();
    r.kept = r.reset = 7;
    r.clamped = 7;
    r.small = 7;
    ReadAll(Parse(GetParam().json), r);
    EXPECT_EQ(r.kept, GetParam().kept);
    EXPECT_EQ(r.reset, GetParam().reset);
    EXPECT_EQ(r.clamped, GetParam().clamped);
    EXPECT_EQ(r.small, GetParam().small);
}

// Both ends of a range are allowed. From a start of 7, a 10 leaves the 7, brings back the default
// 5 or is clamped to 9. Null counts as 0 and goes through the bounds, giving 7, 5 and 2, while an
// absent key changes nothing. 256 must be judged before it is narrowed to 8 bits, where it would
// become 0.
INSTANTIATE_TEST_SUITE_P(
    Values, JsonKeyBoundsTest,
    testing::Values(BoundsCase{"{}", 7, 7, 7, 7},
                    BoundsCase{R"({"kept":1,"reset":9,"clamped":2,"small":255})", 1, 9, 2, 255},
                    BoundsCase{R"({"kept":0,"reset":0,"clamped":0,"small":-1})", 7, 5, 2, 7},
                    BoundsCase{R"({"kept":10,"reset":10,"clamped":10,"small":256})", 7, 5, 9, 7},
                    BoundsCase{R"({"kept":null,"reset":null,"clamped":null})", 7, 5, 2, 7}));

TEST(JsonKeyTest, DefaultsGoThroughTheConversion) {
    const Record r = Defaults();
    EXPECT_EQ(r.kept, 5);
    EXPECT_EQ(r.clamped, 5u);
    EXPECT_EQ(r.small, 1);
    EXPECT_EQ(r.mode, Off);
    EXPECT_EQ(r.text, "t");
    EXPECT_TRUE(r.flag);
}

TEST(JsonKeyTest, AFailureNamesTheKeyAndWhereItsValueStarts) {
    Record r = Defaults();
    // The '[' is at offset 21, counted from the start of the whole text and across the line break.
    const std::string text = "{\"kept\": 3,\n \"text\": [1], \"flag\": false}";
    try {
        ReadAll(Parse(text), r);
        FAIL() << "no failure";
    } catch (const JsonKeyError& e) {
        EXPECT_STREQ(e.group(), "g");
        EXPECT_STREQ(e.key(), "text");
        EXPECT_EQ(e.offset(), static_cast<std::ptrdiff_t>(text.find('[')));
        EXPECT_STREQ(e.what(), "Value is not convertible to a string");
    }
    EXPECT_EQ(r.kept, 3) << "read before the failure";
    EXPECT_EQ(r.text, "t");
    EXPECT_TRUE(r.flag) << "not read after it";
    EXPECT_EQ(r.checks, 1) << "the check runs after a failure when it says so";

    ReadAll(Parse("{}"), r);
    EXPECT_EQ(r.checks, 2) << "and after an absent key";
}

TEST(JsonKeyTest, WritesEachFieldAsItsJsonType) {
    Record r = Defaults();
    r.kept = -3;
    r.small = 200;
    r.mode = static_cast<Mode>(0xff); // an enumeration's bits widen with their sign
    Json::Value object(Json::objectValue);
    for (const auto& key : Keys()) {
        key.WriteTo(object, r);
    }
    EXPECT_EQ(object["kept"], Json::Value(-3));
    EXPECT_EQ(object["small"].type(), Json::uintValue);
    EXPECT_EQ(object["small"].asUInt(), 200u);
    EXPECT_EQ(object["clamped"].type(), Json::uintValue);
    EXPECT_EQ(object["mode"], Json::Value(-1));
    EXPECT_EQ(object["text"], Json::Value("t"));
    EXPECT_EQ(object["flag"], Json::Value(true));

    Record back = Defaults();
    back.mode = On;
    ReadAll(object, back);
    EXPECT_EQ(back.mode, On) << "-1 is outside the enumeration's bounds";
    EXPECT_EQ(back.small, 200);
    // -3 lies outside 1 to 9, so reading left the default 5 here; kept and mode are copied over by
    // hand to make the keys equal.
    back.kept = r.kept;
    back.mode = r.mode;
    EXPECT_TRUE(SameKeys(Keys(), back, r));
    back.flag = !r.flag;
    EXPECT_FALSE(SameKeys(Keys(), back, r));
}

} // namespace
