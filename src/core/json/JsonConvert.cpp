#include "json/JsonConvert.h"

#include <json/json.h>

#include <limits>

// JsonCpp's reader keeps whole numbers in 64 bits where the settings file's conversions treat
// anything beyond 32 bits as a real number; the range checks below give the same answers either
// way. A real is checked before it is cut, so 2147483647.5 is out of range for an int.

namespace {

constexpr double kIntMin = -2147483648.0;
constexpr double kIntMax = 2147483647.0;
constexpr double kUIntMax = 4294967295.0;

[[noreturn]] void Fail(const char* what) {
    throw Json::LogicError(what);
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
    switch (value.type()) {
    case Json::nullValue:
        return 0;
    case Json::booleanValue:
        return value.asBool() ? 1 : 0;
    case Json::intValue: {
        const Json::Int64 number = value.asInt64();
        if (number < std::numeric_limits<std::int32_t>::min() ||
            number > std::numeric_limits<std::int32_t>::max()) {
            Fail("Integer out of signed 32-bit range");
        }
        return static_cast<std::int32_t>(number);
    }
    case Json::uintValue: {
        // An unsigned value from 2147483647 on is refused, the top signed value included.
        const Json::UInt64 number = value.asUInt64();
        if (number >= 2147483647u) {
            Fail("Unsigned integer out of signed 32-bit range");
        }
        return static_cast<std::int32_t>(number);
    }
    case Json::realValue: {
        const double number = value.asDouble();
        if (!(number >= kIntMin && number <= kIntMax)) {
            Fail("Real out of signed 32-bit range");
        }
        return static_cast<std::int32_t>(number);
    }
    default:
        Fail("Value is not convertible to a signed integer");
    }
}

std::uint32_t JsonAsUInt(const Json::Value& value) {
    switch (value.type()) {
    case Json::nullValue:
        return 0;
    case Json::booleanValue:
        return value.asBool() ? 1 : 0;
    case Json::intValue: {
        const Json::Int64 number = value.asInt64();
        if (number < 0 || number > std::numeric_limits<std::uint32_t>::max()) {
            Fail("Integer out of unsigned 32-bit range");
        }
        return static_cast<std::uint32_t>(number);
    }
    case Json::uintValue: {
        const Json::UInt64 number = value.asUInt64();
        if (number > std::numeric_limits<std::uint32_t>::max()) {
            Fail("Unsigned integer out of unsigned 32-bit range");
        }
        return static_cast<std::uint32_t>(number);
    }
    case Json::realValue: {
        const double number = value.asDouble();
        if (!(number >= 0.0 && number <= kUIntMax)) {
            Fail("Real out of unsigned 32-bit range");
        }
        return static_cast<std::uint32_t>(number);
    }
    default:
        Fail("Value is not convertible to an unsigned integer");
    }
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
