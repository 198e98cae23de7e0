#pragma once

#include "udp/SendType.h"

#include <cstdint>
#include <string>

namespace Json {
class Value;
}

// The ways automatic sending paces itself (the "sendMode" key).
enum SendMode : std::uint32_t {
    RandomIntervals = 0, // a random number of datagrams per tick, at a random interval
    SteadyRate = 1,      // datagram i of a run due at its start + i / rate
};

// The UDP client configuration: everything the panel edits plus the local bind address. Every
// field is a key of the "udpClient" object; the key table in UdpClientConf.cpp gives each one's
// default, bounds and conversions.
struct UdpClientConf {
    std::string bindAddress;
    std::string address;
    std::int32_t port;
    std::string dataText;
    bool autoSend;
    std::uint32_t sendIntervalMin;
    std::uint32_t sendIntervalMax;
    std::uint32_t datagramsPerTickMin;
    std::uint32_t datagramsPerTickMax;
    SendType sendType;
    // TTL (IPv4) or hop limit (IPv6) of unicast and broadcast datagrams, 0 to 255; 0 is the
    // system's default.
    std::uint32_t unicastTtl;
    // TTL or hop limit of multicast datagrams, 1 to 255.
    std::uint32_t multicastTtl;
    // Whether this host's own members of a group get its datagrams.
    bool multicastLoop;
    // The interface multicast datagrams leave by; empty: by route or bind address.
    std::string multicastInterface;
    // How automatic sending paces itself (SendMode): at random intervals, or at a steady rate.
    std::uint32_t sendMode;
    // Datagrams a second at the steady rate, 1 to 10,000,000.
    std::uint32_t rate;
    // A run of automatic sending ends by itself after this many datagrams; 0: no limit.
    std::uint32_t stopAfterCount;
    // ... or after this many seconds; 0: no limit.
    std::uint32_t stopAfterSeconds;
    // The random source's seed at start and at each run's start, 0 to 2,147,483,647; -1: one
    // drawn from the time for each run.
    std::int32_t randomSeed;
    // Byte offset of the big-endian sequence number in every datagram, 0 to 65,527; -1: off.
    std::int32_t sequenceOffset;
    // Size of the sequence number: 4 or 8 bytes.
    std::uint32_t sequenceBytes;
    // Byte offset of the 8-byte big-endian send time (nanoseconds since the epoch); -1: off.
    std::int32_t timestampOffset;

    // The defaults of the key table.
    UdpClientConf();

    // The 11-line default payload text (532 hex digits, 266 bytes).
    static std::string DefaultDataText();

    // Overwrites fields from a JSON object, key by key in the table's order, with bounds applied.
    // Not an object: no change. A value that cannot be converted throws JsonKeyError (a
    // Json::LogicError naming the key); the fields read before it keep their new values, that
    // field and the later ones keep theirs, except that a pair whose maximum fails still has its
    // maximum raised to the new minimum, so the pair stays in order. A TTL key of the wrong type
    // (anything but an integer) keeps its value and the reading goes on; its JsonKeyError is
    // thrown once the other keys are read.
    void FromJson(const Json::Value& object);

    // Replaces `object` by a new JSON object holding every key. Never throws on valid input.
    void ToJson(Json::Value& object) const;

    bool operator==(const UdpClientConf& other) const;
    bool operator!=(const UdpClientConf& other) const { return !(*this == other); }
};
