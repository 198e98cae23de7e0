#pragma once

#include "udp/SendType.h"

#include <cstdint>
#include <string>

namespace Json {
class Value;
}

// The UDP client configuration: everything the panel edits plus the local bind address.
struct UdpClientConf {
    std::string bindAddress;
    std::string address = "225.1.1.1";
    std::int32_t port = 4242;
    std::string dataText = DefaultDataText();
    bool autoSend = false;
    std::uint32_t sendIntervalMin = 1000;
    std::uint32_t sendIntervalMax = 1000;
    std::uint32_t datagramsPerTickMin = 1;
    std::uint32_t datagramsPerTickMax = 1;
    SendType sendType = WholeBuffer;
    // TTL (IPv4) or hop limit (IPv6) of unicast and broadcast datagrams, 0 to 255; 0 is the
    // system's default.
    std::uint32_t unicastTtl = 0;
    // TTL or hop limit of multicast datagrams, 1 to 255.
    std::uint32_t multicastTtl = 1;
    // Whether this host's own members of a group get its datagrams.
    bool multicastLoop = true;
    // The interface multicast datagrams leave by; empty: by route or bind address.
    std::string multicastInterface;

    // The 11-line default payload text (532 hex digits, 266 bytes).
    static std::string DefaultDataText();

    // Overwrites fields from a JSON object, key by key, with bounds applied. Not an object: no
    // change. A value that cannot be converted throws Json::LogicError; the fields read before it
    // keep their new values, that field and the later ones keep theirs, except that a pair whose
    // maximum fails still has its maximum raised to the new minimum, so the pair stays in order.
    void FromJson(const Json::Value& object);

    // Replaces `object` by a new JSON object holding all fourteen fields. Never throws on valid
    // input.
    void ToJson(Json::Value& object) const;

    bool operator==(const UdpClientConf& other) const;
    bool operator!=(const UdpClientConf& other) const { return !(*this == other); }
};
