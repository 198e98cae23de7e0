#include "udp/UdpClientConf.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <functional>
#include <sstream>
#include <string>

namespace {

// Uses EXPECT_TRUE because gtest's fatal ASSERT macros cannot be used in a function that returns a
// value. A text that doesn't parse is reported, and the test carries on with whatever value holds.
Json::Value Parse(const std::string& text) {
    Json::Value value;
    // A Reader built without explicit features accepts any JSON value as the root. Bare texts such
    // as 5 or "x" have to parse before FromJson can be shown to ignore them.
    Json::Reader reader;
    EXPECT_TRUE(reader.parse(text, value, true)) << text;
    return value;
}

TEST(UdpClientConfTest, DefaultsAndTheDefaultDataText) {
    const UdpClientConf conf;
    EXPECT_EQ(conf.bindAddress, "");
    EXPECT_EQ(conf.address, "225.1.1.1");
    EXPECT_EQ(conf.port, 4242);
    EXPECT_FALSE(conf.autoSend);
    EXPECT_EQ(conf.sendIntervalMin, 1000u);
    EXPECT_EQ(conf.sendIntervalMax, 1000u);
    EXPECT_EQ(conf.datagramsPerTickMin, 1u);
    EXPECT_EQ(conf.datagramsPerTickMax, 1u);
    EXPECT_EQ(conf.sendType, WholeBuffer);
    EXPECT_EQ(conf.unicastTtl, 0u);
    EXPECT_EQ(conf.multicastTtl, 1u);
    EXPECT_TRUE(conf.multicastLoop);
    EXPECT_EQ(conf.multicastInterface, "");
    EXPECT_EQ(conf.sendMode, RandomIntervals);
    EXPECT_EQ(conf.rate, 1000u);
    EXPECT_EQ(conf.stopAfterCount, 0u);
    EXPECT_EQ(conf.stopAfterSeconds, 0u);
    EXPECT_EQ(conf.randomSeed, -1);

    std::string expected = "3AE284B1C598C68ED3ACC59ED0A9D087C5A6CF9AC4A600000";
    for (int line = 2; line <= 10; ++line) {
        expected += "\n" + std::string(52, '0');
    }
    expected += "\n" + std::string(15, '0');
    EXPECT_EQ(conf.dataText, expected);
    EXPECT_EQ(expected.size(), 49u + 9 * 53 + 16);
}

TEST(UdpClientConfTest, AnythingButAnObjectChangesNothing) {
    for (const char* text : {"null", "5", "\"x\"", "[1, 2]", "true", "{}"}) {
        UdpClientConf conf;
        // Port and data text are moved off their defaults, so a FromJson that reset the record
        // before looking at the root would be caught.
        conf.port = 1234;
        conf.dataText = "kept";
        UdpClientConf before = conf;
        conf.FromJson(Parse(text));
        EXPECT_EQ(conf, before) << text;
    }
}

// One row of the table. The flag stands last and has a default, so rows that should succeed can
// leave it out.
struct ConfCase {
    const char* name;
    const char* json;
    std::function<void(UdpClientConf&)> expect; // applied to a default record
    // When true, FromJson must throw Json::LogicError, and expect then describes the partly filled
    // record left behind: keys read before the failing one stay applied.
    bool throws = false;
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of ConfCase.
// Without it a failing case would be printed as raw bytes.
void PrintTo(const ConfCase& c, std::ostream* os) {
    *os << c.name << ": " << c.json;
}

class UdpClientConfReadTest : public testing::TestWithParam<ConfCase> {};

TEST_P(UdpClientConfReadTest, ChecksAndConvertsEachKey) {
    const ConfCase& c = GetParam();
    UdpClientConf conf;
    const Json::Value object = Parse(c.json);
    if (c.throws) {
        EXPECT_THROW(conf.FromJson(object), Json::LogicError);
    } else {
        EXPECT_NO_THROW(conf.FromJson(object));
    }
    UdpClientConf expected;
    c.expect(expected);
    EXPECT_EQ(conf, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, UdpClientConfReadTest,
    testing::Values(
        ConfCase{"AllKeys",
                 R"({"bindAddress":"127.0.0.1","address":"localhost","port":65535,
                     "dataText":"0A\r\n0B","autoSend":true,"sendIntervalMin":10,
                     "sendIntervalMax":20,"datagramsPerTickMin":3,"datagramsPerTickMax":4,
                     "sendType":1})",
                 [](UdpClientConf& e) {
                     e.bindAddress = "127.0.0.1";
                     e.address = "localhost";
                     e.port = 65535;
                     e.dataText = "0A\r\n0B";
                     e.autoSend = true;
                     e.sendIntervalMin = 10;
                     e.sendIntervalMax = 20;
                     e.datagramsPerTickMin = 3;
                     e.datagramsPerTickMax = 4;
                     e.sendType = RandomBufferFragment;
                 }},
        ConfCase{"NetworkKeys",
                 R"({"unicastTtl":9,"multicastTtl":255,"multicastLoop":false,
                     "multicastInterface":"eth0.10"})",
                 [](UdpClientConf& e) {
                     e.unicastTtl = 9;
                     e.multicastTtl = 255;
                     e.multicastLoop = false;
                     e.multicastInterface = "eth0.10";
                 }},
        ConfCase{"RateKeys",
                 R"({"sendMode":1,"rate":10000000,"stopAfterCount":4294967295,
                     "stopAfterSeconds":60,"randomSeed":2147483647})",
                 [](UdpClientConf& e) {
                     e.sendMode = SteadyRate;
                     e.rate = 10000000;
                     e.stopAfterCount = 4294967295u;
                     e.stopAfterSeconds = 60;
                     e.randomSeed = 2147483647;
                 }},
        ConfCase{"RateKeysLowest", R"({"rate":1,"randomSeed":0})",
                 [](UdpClientConf& e) {
                     e.rate = 1;
                     e.randomSeed = 0;
                 }},
        ConfCase{"RateKeysOutOfRange", R"({"sendMode":2,"rate":0,"randomSeed":-2})",
                 [](UdpClientConf&) {}},
        ConfCase{"RateBeyondTheHighest", R"({"rate":10000001,"sendMode":-1})",
                 [](UdpClientConf&) {}},
        ConfCase{"NegativeCountLimit", R"({"stopAfterSeconds":5,"stopAfterCount":-1})",
                 [](UdpClientConf&) {}, true},
        ConfCase{"SeedText", R"({"stopAfterSeconds":5,"randomSeed":"7"})",
                 [](UdpClientConf& e) { e.stopAfterSeconds = 5; }, true},
        ConfCase{"TtlBounds", R"({"unicastTtl":255,"multicastTtl":1})",
                 [](UdpClientConf& e) { e.unicastTtl = 255; }},
        ConfCase{"TtlsOutOfRange", R"({"unicastTtl":256,"multicastTtl":0})", [](UdpClientConf&) {}},
        ConfCase{"TtlsNegative", R"({"unicastTtl":-1,"multicastTtl":-5})", [](UdpClientConf&) {}},
        ConfCase{"LoopAsText", R"({"multicastLoop":""})",
                 [](UdpClientConf& e) { e.multicastLoop = false; }},
        ConfCase{"LoopNull", R"({"multicastLoop":null})",
                 [](UdpClientConf& e) { e.multicastLoop = false; }},
        ConfCase{"PortOne", R"({"port":1})", [](UdpClientConf& e) { e.port = 1; }},
        ConfCase{"PortZero", R"({"port":0})", [](UdpClientConf&) {}},
        ConfCase{"PortNegative", R"({"port":-1})", [](UdpClientConf&) {}},
        ConfCase{"Port65536", R"({"port":65536})", [](UdpClientConf&) {}},
        ConfCase{"PortNullIsZero", R"({"port":null})", [](UdpClientConf&) {}},
        ConfCase{"PortFraction", R"({"port":4000.9})", [](UdpClientConf& e) { e.port = 4000; }},
        ConfCase{"PortTrue", R"({"port":true})", [](UdpClientConf& e) { e.port = 1; }},
        ConfCase{"IntervalsOutOfOrder", R"({"sendIntervalMin":2000,"sendIntervalMax":500})",
                 [](UdpClientConf& e) { e.sendIntervalMin = e.sendIntervalMax = 2000; }},
        ConfCase{"IntervalMinAlone", R"({"sendIntervalMin":5000})",
                 [](UdpClientConf& e) { e.sendIntervalMin = e.sendIntervalMax = 5000; }},
        ConfCase{"IntervalFull32Bits", R"({"sendIntervalMax":4294967295})",
                 [](UdpClientConf& e) { e.sendIntervalMax = 4294967295u; }},
        ConfCase{"CountsAbove128", R"({"datagramsPerTickMin":200,"datagramsPerTickMax":300})",
                 [](UdpClientConf& e) { e.datagramsPerTickMin = e.datagramsPerTickMax = 128; }},
        ConfCase{"CountsOutOfOrder", R"({"datagramsPerTickMin":50,"datagramsPerTickMax":10})",
                 [](UdpClientConf& e) { e.datagramsPerTickMin = e.datagramsPerTickMax = 50; }},
        ConfCase{"CountZero", R"({"datagramsPerTickMin":0})",
                 [](UdpClientConf& e) { e.datagramsPerTickMin = 0; }},
        ConfCase{"SendTypeTwo", R"({"sendType":2})", [](UdpClientConf&) {}},
        ConfCase{"SendTypeNegative", R"({"sendType":-1})", [](UdpClientConf&) {}},
        ConfCase{"SendTypeFraction", R"({"sendType":1.7})",
                 [](UdpClientConf& e) { e.sendType = RandomBufferFragment; }},
        ConfCase{"NullText", R"({"dataText":null,"address":null})",
                 [](UdpClientConf& e) { e.dataText = e.address = ""; }},
        ConfCase{"BooleanAsText", R"({"bindAddress":true})",
                 [](UdpClientConf& e) { e.bindAddress = "true"; }},
        ConfCase{"AutoSendNonEmptyString", R"({"autoSend":"no"})",
                 [](UdpClientConf& e) { e.autoSend = true; }},
        ConfCase{"AutoSendEmptyString", R"({"autoSend":""})", [](UdpClientConf&) {}},
        ConfCase{"AutoSendNonEmptyArray", R"({"autoSend":[0]})",
                 [](UdpClientConf& e) { e.autoSend = true; }},
        ConfCase{"AutoSendEmptyObject", R"({"autoSend":{}})", [](UdpClientConf&) {}},
        ConfCase{"AutoSendFraction", R"({"autoSend":0.5})",
                 [](UdpClientConf& e) { e.autoSend = true; }},
        ConfCase{"UnknownKeysIgnored", R"({"colour":"red","Port":1})", [](UdpClientConf&) {}},
        // A conversion error stops the reading; keys go in the record's order, not the text's.
        ConfCase{"AddressNumber", R"({"bindAddress":"10.0.0.1","address":5,"port":1234})",
                 [](UdpClientConf& e) { e.bindAddress = "10.0.0.1"; }, true},
        ConfCase{"TableOrderNotTextOrder", R"({"port":"4000","bindAddress":"b"})",
                 [](UdpClientConf& e) { e.bindAddress = "b"; }, true},
        ConfCase{"PortBeyond32Bits", R"({"port":2147483648})", [](UdpClientConf&) {}, true},
        ConfCase{"DataTextArray", R"({"dataText":["00"]})", [](UdpClientConf&) {}, true},
        ConfCase{"NegativeInterval", R"({"port":9,"sendIntervalMin":-1})",
                 [](UdpClientConf& e) { e.port = 9; }, true},
        ConfCase{"IntervalBeyond32Bits", R"({"sendIntervalMin":4294967296})", [](UdpClientConf&) {},
                 true},
        ConfCase{"SendTypeText", R"({"datagramsPerTickMax":7,"sendType":"1"})",
                 [](UdpClientConf& e) { e.datagramsPerTickMax = 7; }, true},
        // The TTL keys take integers only; a value of another type is told, keeps the field's
        // value and lets the keys after it be read.
        ConfCase{"TtlText", R"({"sendType":1,"unicastTtl":"9","multicastTtl":5})",
                 [](UdpClientConf& e) {
                     e.sendType = RandomBufferFragment;
                     e.multicastTtl = 5;
                 },
                 true},
        ConfCase{"TtlTrue", R"({"unicastTtl":true,"multicastLoop":false})",
                 [](UdpClientConf& e) { e.multicastLoop = false; }, true},
        ConfCase{"TtlFraction",
                 R"({"unicastTtl":1.9,"multicastTtl":1.0,"multicastInterface":"lo"})",
                 [](UdpClientConf& e) { e.multicastInterface = "lo"; }, true},
        ConfCase{"TtlNull", R"({"multicastTtl":null,"unicastTtl":7})",
                 [](UdpClientConf& e) { e.unicastTtl = 7; }, true},
        ConfCase{"TtlArray", R"({"multicastTtl":[5]})", [](UdpClientConf&) {}, true},
        ConfCase{"MulticastTtlBeyond32Bits", R"({"unicastTtl":3,"multicastTtl":4294967296})",
                 [](UdpClientConf& e) { e.unicastTtl = 3; }, true},
        ConfCase{"InterfaceNumber", R"({"multicastLoop":false,"multicastInterface":2})",
                 [](UdpClientConf& e) { e.multicastLoop = false; }, true},
        // The stamp keys: a value out of range gives the default; a wrong type is told and the
        // reading goes on.
        ConfCase{"StampKeys", R"({"sequenceOffset":0,"sequenceBytes":8,"timestampOffset":65527})",
                 [](UdpClientConf& e) {
                     e.sequenceOffset = 0;
                     e.sequenceBytes = 8;
                     e.timestampOffset = 65527;
                 }},
        ConfCase{"StampOffsetsOff", R"({"sequenceOffset":-1,"timestampOffset":-1})",
                 [](UdpClientConf&) {}},
        ConfCase{"StampOffsetsOutOfRange", R"({"sequenceOffset":65528,"timestampOffset":-2})",
                 [](UdpClientConf&) {}},
        ConfCase{"StampOffsetsBeyond32Bits",
                 R"({"sequenceOffset":4294967296,"timestampOffset":-4294967297})",
                 [](UdpClientConf&) {}, true},
        ConfCase{"SequenceBytesBetween", R"({"sequenceBytes":5})", [](UdpClientConf&) {}},
        ConfCase{"SequenceBytesOutOfRange", R"({"sequenceBytes":16})", [](UdpClientConf&) {}},
        ConfCase{"StampsOfTheWrongType",
                 R"({"sequenceOffset":"4","sequenceBytes":8.0,"timestampOffset":true})",
                 [](UdpClientConf&) {}, true},
        ConfCase{"StampsNullOrObject",
                 R"({"sequenceOffset":null,"sequenceBytes":[8],"timestampOffset":{},
                     "multicastInterface":"lo"})",
                 [](UdpClientConf& e) { e.multicastInterface = "lo"; }, true},
        ConfCase{"StampReadAfterAWrongType", R"({"sequenceOffset":1.5,"timestampOffset":12})",
                 [](UdpClientConf& e) { e.timestampOffset = 12; }, true},
        // A pair whose maximum fails still leaves the pair in order.
        ConfCase{"IntervalMaxFails", R"({"sendIntervalMin":3000,"sendIntervalMax":"x"})",
                 [](UdpClientConf& e) { e.sendIntervalMin = e.sendIntervalMax = 3000; }, true},
        ConfCase{"CountMaxFails", R"({"datagramsPerTickMin":999,"datagramsPerTickMax":{}})",
                 [](UdpClientConf& e) { e.datagramsPerTickMin = e.datagramsPerTickMax = 128; },
                 true}),
    [](const testing::TestParamInfo<ConfCase>& info) { return std::string(info.param.name); });

// A value out of range keeps what the record held before, not the default: the record starts
// from values of its own here.
class OutOfRangeTest : public testing::TestWithParam<const char*> {};

TEST_P(OutOfRangeTest, KeepsThePreviousValue) {
    UdpClientConf conf;
    conf.port = 5000;
    conf.sendType = RandomBufferFragment;
    conf.unicastTtl = 7;
    conf.multicastTtl = 9;
    conf.sendMode = SteadyRate;
    conf.rate = 77;
    conf.randomSeed = 5;
    const UdpClientConf before = conf;
    conf.FromJson(Parse(GetParam()));
    EXPECT_EQ(conf, before);
}

INSTANTIATE_TEST_SUITE_P(Values, OutOfRangeTest,
                         testing::Values(R"({"port":0})", R"({"port":-1})", R"({"port":65536})",
                                         R"({"port":null})", R"({"sendType":2})",
                                         R"({"sendType":-1})", R"({"sendType":256})",
                                         R"({"unicastTtl":256})", R"({"multicastTtl":0})",
                                         R"({"multicastTtl":-1})", R"({"sendMode":2})",
                                         R"({"rate":0})", R"({"rate":10000001})",
                                         R"({"randomSeed":-2})"));

// Null is converted like any other value and gives false here, overwriting true, while a key that
// is absent leaves its field alone.
TEST(UdpClientConfTest, NullAutoSendIsFalseAndAMissingKeyKeepsTheCurrentValue) {
    UdpClientConf conf;
    conf.autoSend = true;
    conf.sendType = RandomBufferFragment;
    conf.port = 1000;
    conf.FromJson(Parse(R"({"autoSend":null})"));
    EXPECT_FALSE(conf.autoSend);
    EXPECT_EQ(conf.sendType, RandomBufferFragment);
    EXPECT_EQ(conf.port, 1000);
}

TEST(UdpClientConfTest, ToJsonWritesEveryMemberWithItsType) {
    UdpClientConf conf;
    conf.sendType = RandomBufferFragment;
    Json::Value object(Json::arrayValue);
    object.append(1);
    conf.ToJson(object);
    ASSERT_TRUE(object.isObject());
    EXPECT_EQ(object.getMemberNames(), (std::vector<std::string>{"address",
                                                                 "autoSend",
                                                                 "bindAddress",
                                                                 "dataText",
                                                                 "datagramsPerTickMax",
                                                                 "datagramsPerTickMin",
                                                                 "multicastInterface",
                                                                 "multicastLoop",
                                                                 "multicastTtl",
                                                                 "port",
                                                                 "randomSeed",
                                                                 "rate",
                                                                 "sendIntervalMax",
                                                                 "sendIntervalMin",
                                                                 "sendMode",
                                                                 "sendType",
                                                                 "sequenceBytes",
                                                                 "sequenceOffset",
                                                                 "stopAfterCount",
                                                                 "stopAfterSeconds",
                                                                 "timestampOffset",
                                                                 "unicastTtl"}));
    for (const char* key : {"sendMode", "rate", "stopAfterCount", "stopAfterSeconds"}) {
        EXPECT_EQ(object[key].type(), Json::uintValue) << key;
    }
    EXPECT_EQ(object["randomSeed"].type(), Json::intValue);
    EXPECT_EQ(object["randomSeed"].asInt(), -1);
    EXPECT_EQ(object["sequenceOffset"], Json::Value(-1));
    EXPECT_EQ(object["sequenceBytes"], Json::Value(4u));
    EXPECT_EQ(object["timestampOffset"], Json::Value(-1));
    EXPECT_EQ(object["unicastTtl"].type(), Json::uintValue);
    EXPECT_EQ(object["multicastTtl"].type(), Json::uintValue);
    EXPECT_EQ(object["multicastLoop"].type(), Json::booleanValue);
    EXPECT_EQ(object["multicastInterface"].type(), Json::stringValue);
    EXPECT_EQ(object["bindAddress"].type(), Json::stringValue);
    EXPECT_EQ(object["address"].type(), Json::stringValue);
    EXPECT_EQ(object["port"].type(), Json::uintValue);
    EXPECT_EQ(object["dataText"].type(), Json::stringValue);
    EXPECT_EQ(object["autoSend"].type(), Json::booleanValue);
    for (const char* key :
         {"sendIntervalMin", "sendIntervalMax", "datagramsPerTickMin", "datagramsPerTickMax"}) {
        EXPECT_EQ(object[key].type(), Json::uintValue) << key;
    }
    EXPECT_EQ(object["sendType"].type(), Json::intValue);
    EXPECT_EQ(object["sendType"].asInt(), 1);
    EXPECT_EQ(object["port"].asUInt(), 4242u);
}

TEST(UdpClientConfTest, WrittenAndReadBackThroughTextGivesAnEqualRecord) {
    UdpClientConf conf;
    conf.bindAddress = "127.0.0.1";
    conf.address = "127.0.0.1";
    conf.port = 65535;
    conf.dataText = "0x41 \"quoted\" \\ \t\r\n\xc3\xa9\n42";
    conf.autoSend = true;
    conf.sendIntervalMin = 0;
    conf.sendIntervalMax = 4294967295u;
    conf.datagramsPerTickMin = 0;
    conf.datagramsPerTickMax = 128;
    conf.sendType = RandomBufferFragment;
    conf.unicastTtl = 255;
    conf.multicastTtl = 200;
    conf.multicastLoop = false;
    conf.multicastInterface = "eth0.10";
    conf.sendMode = SteadyRate;
    conf.rate = 10000000;
    conf.stopAfterCount = 4294967295u;
    conf.stopAfterSeconds = 4294967295u;
    conf.randomSeed = 2147483647;
    conf.sequenceOffset = 65527;
    conf.sequenceBytes = 8;
    conf.timestampOffset = 0;

    Json::Value object;
    conf.ToJson(object);
    Json::StyledWriter writer;
    UdpClientConf back;
    back.FromJson(Parse(writer.write(object)));
    EXPECT_EQ(back, conf);

    UdpClientConf defaults;
    defaults.ToJson(object);
    back.FromJson(Parse(writer.write(object)));
    EXPECT_EQ(back, defaults);
}

TEST(UdpClientConfTest, EqualityLooksAtEveryField) {
    const std::vector<std::function<void(UdpClientConf&)>> changes{
        [](UdpClientConf& c) { c.bindAddress = "x"; },
        [](UdpClientConf& c) { c.address = "x"; },
        [](UdpClientConf& c) { c.port = 1; },
        [](UdpClientConf& c) { c.dataText = "x"; },
        [](UdpClientConf& c) { c.autoSend = true; },
        [](UdpClientConf& c) { c.sendIntervalMin = 1; },
        [](UdpClientConf& c) { c.sendIntervalMax = 1; },
        [](UdpClientConf& c) { c.datagramsPerTickMin = 2; },
        [](UdpClientConf& c) { c.datagramsPerTickMax = 2; },
        [](UdpClientConf& c) { c.sendType = RandomBufferFragment; },
        [](UdpClientConf& c) { c.unicastTtl = 1; },
        [](UdpClientConf& c) { c.multicastTtl = 2; },
        [](UdpClientConf& c) { c.multicastLoop = false; },
        [](UdpClientConf& c) { c.multicastInterface = "x"; },
        [](UdpClientConf& c) { c.sendMode = SteadyRate; },
        [](UdpClientConf& c) { c.rate = 1; },
        [](UdpClientConf& c) { c.stopAfterCount = 1; },
        [](UdpClientConf& c) { c.stopAfterSeconds = 1; },
        [](UdpClientConf& c) { c.randomSeed = 0; },
        [](UdpClientConf& c) { c.sequenceOffset = 0; },
        [](UdpClientConf& c) { c.sequenceBytes = 8; },
        [](UdpClientConf& c) { c.timestampOffset = 0; },
    };
    const UdpClientConf base;
    for (std::size_t i = 0; i < changes.size(); ++i) {
        UdpClientConf changed;
        changes[i](changed);
        EXPECT_NE(changed, base) << "field " << i;
    }
    EXPECT_EQ(UdpClientConf{}, base);
}

} // namespace
