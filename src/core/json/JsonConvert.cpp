#include "json/JsonConvert.h"

#include <json/json.h>

#include <limits>

// JsonCpp's reader keeps whole numbers in 64 bits where the settings file's conversions treat
// anything beyond 32 bits as a real number; the range checks below give the same answers either
// way. A real is checked before it is cut, so 2147483647.5 is out of range for an int.

namespace {

[[noreturn]] void Fail(const std::string& what) {
    throw Json::LogicError(what);
}

// The 32-bit range of one whole-number conversion.
struct WholeRange {
    long long min;
    long long max;
    // The largest unsigned JSON integer taken: asInt refuses an unsigned 2147483647 already,
    // though it takes the same number held as a signed integer.
    unsigned long long maxUnsigned;
    const char* range; // for the messages
    const char* noun;
};

constexpr WholeRange kInt{std::numeric_limits<std::int32_t>::min(),
                          std::numeric_limits<std::int32_t>::max(), 2147483646u,
                          " out of signed 32-bit range", "a signed integer"};
constexpr WholeRange kUInt{0, std::numeric_limits<std::uint32_t>::max(),
                           std::numeric_limits<std::uint32_t>::max(),
                           " out of unsigned 32-bit range", "an unsigned integer"};

// null is 0, a boolean 0 or 1, a whole number in range itself, a real in range cut toward zero.
long long AsWhole(const Json::Value& value, const WholeRange& range) {
    switch (value.type()) {
    case Json::nullValue:
        return 0;
    case Json::booleanValue:
        return value.asBool() ? 1 : 0;
    case Json::intValue: {
        const Json::Int64 number = value.asInt64();
        if (number < range.min || number > range.max) {
            Fail(std::string("Integer") + range.range);
        }
        return number;
    }
    case Json::uintValue: {
        const Json::UInt64 number = value.asUInt64();
        if (number > range.maxUnsigned) {
            Fail(std::string("Unsigned integer") + range.range);
        }
        return static_cast<long long>(number);
    }
    case Json::realValue: {
        const double number = value.asDouble();
        if (!(number >= static_cast<double>(range.min) &&
              number <= static_cast<double>(range.max))) {
            Fail(std::string("Real") + range.range); // a NaN too
        }
        return static_cast<long long>(number);
    }
    default:
        Fail(std::string("Value is not convertible to ") + range.noun);
    }
}

} // namespace

std::string JsonAsString(const Json::Value& value) {
    switch (value.type()) {
    case Json::nullValue:
        return {};
    case Json::booleanValue:
        return value.asBool() ? "true" : "false";
    case Json::stringValue:
        return value.asString();
    default:
        Fail("Value is not convertible to a string");
    }
}

std::int32_t JsonAsInt(const Json::Value& value) {
    return static_cast<std::int32_t>(AsWhole(value, kInt));
}

std::uint32_t JsonAsUInt(const Json::Value& value) {
    return static_cast<std::uint32_t>(AsWhole(value, kUInt));
}

std::int32_t JsonAsWholeInt(const Json::Value& value) {
    if (value.type() != Json::intValue && value.type() != Json::uintValue) {
        Fail("Value is not an integer"); // true, 1.9 and "5" are not taken for a number
    }
    return static_cast<std::int32_t>(AsWhole(value, kInt));
}

bool JsonAsBool(const Json::Value& value) {
    switch (value.type()) {
    case Json::nullValue:
        return false;
    case Json::booleanValue:
        return value.asBool();
    case Json::intValue:
        return value.asInt64() != 0;
    case Json::uintValue:
        return value.asUInt64() != 0;
    case Json::realValue:
        return value.asDouble() != 0.0; // a NaN is "not 0", so true
    case Json::stringValue: {
        const char* begin = nullptr;
        const char* end = nullptr;
        return value.getString(&begin, &end) && begin != end;
    }
    case Json::arrayValue:
    case Json::objectValue:
        return !value.empty();
    }
    return false;
}
