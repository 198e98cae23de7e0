#include "udp/UdpClientConf.h"

#include "json/JsonConvert.h"

#include <json/json.h>

#include <cstring>

namespace {

constexpr std::uint32_t kMaxDatagramsPerTick = 128;
constexpr std::int32_t kMaxTtl = 255;

// The member named `key`, or null when the object has none. A member holding JSON null is
// present: it converts as null, not as the field's default.
const Json::Value* Member(const Json::Value& object, const char* key) {
    return object.find(key, key + std::strlen(key));
}

void ReadText(const Json::Value& object, const char* key, std::string& field) {
    if (const Json::Value* value = Member(object, key)) {
        field = JsonAsString(*value);
    }
}

void ReadUInt(const Json::Value& object, const char* key, std::uint32_t& field) {
    if (const Json::Value* value = Member(object, key)) {
        field = JsonAsUInt(*value);
    }
}

// A value from `lowest` to `highest` replaces the field; any other keeps it.
void ReadIntWithin(const Json::Value& object, const char* key, std::int32_t lowest,
                   std::int32_t highest, std::uint32_t& field) {
    if (const Json::Value* value = Member(object, key)) {
        const std::int32_t read = JsonAsInt(*value);
        if (read >= lowest && read <= highest) {
            field = static_cast<std::uint32_t>(read);
        }
    }
}

} // namespace

std::string UdpClientConf::DefaultDataText() {
    std::string text = "3AE284B1C598C68ED3ACC59ED0A9D087C5A6CF9AC4A600000";
    for (int line = 2; line <= 10; ++line) {
        text += '\n';
        text.append(52, '0');
    }
    text += '\n';
    text.append(15, '0');
    return text;
}

void UdpClientConf::FromJson(const Json::Value& object) {
    if (!object.isObject()) {
        return;
    }
    ReadText(object, "bindAddress", bindAddress);
    ReadText(object, "address", address);

    std::int32_t newPort = port;
    if (const Json::Value* value = Member(object, "port")) {
        newPort = JsonAsInt(*value);
    }
    if (newPort > 0 && newPort < 65536) {
        port = newPort;
    }

    ReadText(object, "dataText", dataText);
    if (const Json::Value* value = Member(object, "autoSend")) {
        autoSend = JsonAsBool(*value);
    }

    // When the maximum of a pair fails to convert, the minimum already holds its new value; the
    // maximum is still raised to it, so a stopped reading never leaves a pair out of order.
    ReadUInt(object, "sendIntervalMin", sendIntervalMin);
    try {
        ReadUInt(object, "sendIntervalMax", sendIntervalMax);
    } catch (...) {
        if (sendIntervalMin > sendIntervalMax) {
            sendIntervalMax = sendIntervalMin;
        }
        throw;
    }
    if (sendIntervalMin > sendIntervalMax) {
        sendIntervalMax = sendIntervalMin;
    }

    ReadUInt(object, "datagramsPerTickMin", datagramsPerTickMin);
    if (datagramsPerTickMin > kMaxDatagramsPerTick) {
        datagramsPerTickMin = kMaxDatagramsPerTick;
    }
    try {
        ReadUInt(object, "datagramsPerTickMax", datagramsPerTickMax);
    } catch (...) {
        if (datagramsPerTickMin > datagramsPerTickMax) {
            datagramsPerTickMax = datagramsPerTickMin;
        }
        throw;
    }
    if (datagramsPerTickMax > kMaxDatagramsPerTick) {
        datagramsPerTickMax = kMaxDatagramsPerTick;
    }
    if (datagramsPerTickMin > datagramsPerTickMax) {
        datagramsPerTickMax = datagramsPerTickMin;
    }

    // The stored 8 bits widened with their sign, as the scratch value starts.
    std::int32_t newSendType = static_cast<std::int8_t>(sendType);
    if (const Json::Value* value = Member(object, "sendType")) {
        newSendType = JsonAsInt(*value);
    }
    if (newSendType == 0 || newSendType == 1) {
        sendType = static_cast<SendType>(newSendType);
    }

    // Read as signed, so that a negative TTL is out of range (kept) rather than unconvertible.
    ReadIntWithin(object, "unicastTtl", 0, kMaxTtl, unicastTtl);
    ReadIntWithin(object, "multicastTtl", 1, kMaxTtl, multicastTtl);
    if (const Json::Value* value = Member(object, "multicastLoop")) {
        multicastLoop = JsonAsBool(*value);
    }
    ReadText(object, "multicastInterface", multicastInterface);
}

void UdpClientConf::ToJson(Json::Value& object) const {
    object = Json::Value(Json::objectValue);
    object["bindAddress"] = bindAddress;
    object["address"] = address;
    object["port"] = static_cast<Json::UInt>(static_cast<std::uint32_t>(port));
    object["dataText"] = dataText;
    object["autoSend"] = autoSend;
    object["sendIntervalMin"] = static_cast<Json::UInt>(sendIntervalMin);
    object["sendIntervalMax"] = static_cast<Json::UInt>(sendIntervalMax);
    object["datagramsPerTickMin"] = static_cast<Json::UInt>(datagramsPerTickMin);
    object["datagramsPerTickMax"] = static_cast<Json::UInt>(datagramsPerTickMax);
    object["sendType"] = static_cast<Json::Int>(static_cast<std::int8_t>(sendType));
    object["unicastTtl"] = static_cast<Json::UInt>(unicastTtl);
    object["multicastTtl"] = static_cast<Json::UInt>(multicastTtl);
    object["multicastLoop"] = multicastLoop;
    object["multicastInterface"] = multicastInterface;
}

bool UdpClientConf::operator==(const UdpClientConf& other) const {
    return bindAddress == other.bindAddress && address == other.address && port == other.port &&
           dataText == other.dataText && autoSend == other.autoSend &&
           sendIntervalMin == other.sendIntervalMin && sendIntervalMax == other.sendIntervalMax &&
           datagramsPerTickMin == other.datagramsPerTickMin &&
           datagramsPerTickMax == other.datagramsPerTickMax && sendType == other.sendType &&
           unicastTtl == other.unicastTtl && multicastTtl == other.multicastTtl &&
           multicastLoop == other.multicastLoop && multicastInterface == other.multicastInterface;
}
