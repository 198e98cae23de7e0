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
    case JsonType::WholeInt:
        return JsonScalar{JsonAsWholeInt(value), {}};
    }
    return {};
}

Json::Value WriteJsonScalar(const JsonScalar& scalar, JsonType type) {
    switch (type) {
    case JsonType::Bool:
        return Json::Value(scalar.number != 0);
    case JsonType::Int:
    case JsonType::WholeInt:
        return Json::Value(static_cast<Json::Int>(static_cast<std::int32_t>(scalar.number)));
    case JsonType::UInt:
        return Json::Value(static_cast<Json::UInt>(static_cast<std::uint32_t>(scalar.number)));
    case JsonType::Text:
        return Json::Value(scalar.text);
    }
    return {};
}
