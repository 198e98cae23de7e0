#pragma once

#include <cstdint>
#include <string>

namespace Json {
class Value;
}

// The conversions of the settings file, written out so that they do not depend on the JsonCpp
// release: each throws Json::LogicError where the conversion is not defined.
std::string JsonAsString(const Json::Value& value);
std::int32_t JsonAsInt(const Json::Value& value);
std::uint32_t JsonAsUInt(const Json::Value& value);
bool JsonAsBool(const Json::Value& value);
// A JSON integer in the signed 32-bit range and nothing else: no null, boolean, real or text.
std::int32_t JsonAsWholeInt(const Json::Value& value);
