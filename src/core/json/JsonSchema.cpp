#include "json/JsonSchema.h"

#include "json/JsonConvert.h"

#include <cstdint>

JsonScalar ReadJsonScalar(const Json::Value& value, JsonType type) {
    switch (type) {
    case JsonType::Bool:
        return JsonScalar{JsonAsBool(value) ? 1 : 0, {}};
    case JsonType::Int:
        return JsonScalar{JsonAsInt(value), {}};
    case JsonType::UInt:
        return JsonScalar{JsonAsUInt(value), {}};
    case JsonType::Text:
        return JsonScalar{0, JsonAsString(value)};
    case JsonType::Integer:
        return JsonScalar{IsJsonInteger(value) ? static_cast<long long>(value.asInt64()) : 0, {}};
    case JsonType::WholeInt:
        return JsonScalar{JsonAsWholeInt(value), {}};
    }
    return {};
}

bool IsJsonInteger(const Json::Value& value) {
    return (value.type() == Json::intValue || value.type() == Json::uintValue) && value.isInt64();
}

Json::Value WriteJsonScalar(const JsonScalar& scalar, JsonType type) {
    switch (type) {
    case JsonType::Bool:
        return Json::Value(scalar.number != 0);
    case JsonType::Int:
    case JsonType::Integer:
    case JsonType::WholeInt:
        return Json::Value(static_cast<Json::Int>(static_cast<std::int32_t>(scalar.number)));
    case JsonType::UInt:
        return Json::Value(static_cast<Json::UInt>(static_cast<std::uint32_t>(scalar.number)));
    case JsonType::Text:
        return Json::Value(scalar.text);
    }
    return {};
}
