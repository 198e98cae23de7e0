#include "udp/UdpClientConf.h"

#include "udp/Random.h"
#include "udp/RatePacer.h"
#include "json/JsonSchema.h"

#include <optional>
#include <vector>

namespace {

using Key = JsonKey<UdpClientConf>;

// A stopped reading never leaves a pair out of order, so these also run when the maximum
// failed to convert.
void OrderIntervals(UdpClientConf& c, const JsonNoContext&) {
    if (c.sendIntervalMin > c.sendIntervalMax) {
        c.sendIntervalMax = c.sendIntervalMin;
    }
}

void OrderCounts(UdpClientConf& c, const JsonNoContext&) {
    if (c.datagramsPerTickMin > c.datagramsPerTickMax) {
        c.datagramsPerTickMax = c.datagramsPerTickMin;
    }
}

// A sequence number is 4 or 8 bytes; the sizes between are not one.
void SequenceSize(UdpClientConf& c, const JsonNoContext&) {
    if (c.sequenceBytes != 4 && c.sequenceBytes != 8) {
        c.sequenceBytes = 4;
    }
}

constexpr Key::Check EvenAfterFailure(void (*order)(UdpClientConf&, const JsonNoContext&)) {
    return Key::Check{order, true};
}

// The keys of the "udpClient" object, in the order they are read: a value that does not convert
// stops the reading there. A function, not a global, so that a record built during static
// initialisation finds it built.
const std::vector<Key>& Keys() {
    using C = UdpClientConf;
    using T = JsonType;
    using O = OutOfBounds;
    constexpr const char* g = "udpClient";
    // clang-format off
    static const std::vector<Key> keys{
        // group, name,            field,                   read as, written, default,
        //     bounds, then
        {g, "bindAddress",         &C::bindAddress,         T::Text, T::Text, ""},
        {g, "address",             &C::address,             T::Text, T::Text, "225.1.1.1"},
        {g, "port",                &C::port,                T::Int,  T::UInt, 4242,
            Within(1, 65535, O::Keep)},
        {g, "dataText",            &C::dataText,            T::Text, T::Text, C::DefaultDataText()},
        {g, "autoSend",            &C::autoSend,            T::Bool, T::Bool, false},
        {g, "sendIntervalMin",     &C::sendIntervalMin,     T::UInt, T::UInt, 1000u},
        {g, "sendIntervalMax",     &C::sendIntervalMax,     T::UInt, T::UInt, 1000u,
            {}, EvenAfterFailure(OrderIntervals)},
        {g, "datagramsPerTickMin", &C::datagramsPerTickMin, T::UInt, T::UInt, 1u,
            Within(0, 128, O::Clamp)},
        {g, "datagramsPerTickMax", &C::datagramsPerTickMax, T::UInt, T::UInt, 1u,
            Within(0, 128, O::Clamp), EvenAfterFailure(OrderCounts)},
        {g, "sendType",            &C::sendType,            T::Int,  T::Int,  WholeBuffer,
            Within(0, 1, O::Keep)},
        // Integers only, read as signed, so that a negative TTL is out of bounds rather than
        // unconvertible; a value of another type is told without stopping the reading.
        {g, "unicastTtl",          &C::unicastTtl,          T::WholeInt, T::UInt, 0u,
            Within(0, 255, O::Keep)},
        {g, "multicastTtl",        &C::multicastTtl,        T::WholeInt, T::UInt, 1u,
            Within(1, 255, O::Keep)},
        {g, "multicastLoop",       &C::multicastLoop,       T::Bool, T::Bool, true},
        {g, "multicastInterface",  &C::multicastInterface,  T::Text, T::Text, ""},
        {g, "sendMode",            &C::sendMode,            T::Int,  T::UInt, 0u,
            Within(RandomIntervals, SteadyRate, O::Keep)},
        {g, "rate",                &C::rate,                T::Int,  T::UInt, 1000u,
            Within(RatePacer::kLowestRate, RatePacer::kHighestRate, O::Keep)},
        {g, "stopAfterCount",      &C::stopAfterCount,      T::UInt, T::UInt, 0u},
        {g, "stopAfterSeconds",    &C::stopAfterSeconds,    T::UInt, T::UInt, 0u},
        {g, "randomSeed",          &C::randomSeed,          T::Int,  T::Int,  -1,
            Within(-1, kLargestSeed, O::Keep)},
        // Integers only: a value out of range gives the default; one of another type is told,
        // keeps the field's value and lets the keys after it be read.
        {g, "sequenceOffset",      &C::sequenceOffset,      T::WholeInt, T::Int, -1,
            Within(-1, 65527, O::Default)},
        {g, "sequenceBytes",       &C::sequenceBytes,       T::WholeInt, T::UInt, 4u,
            Within(4, 8, O::Default), Key::Check{SequenceSize, true}},
        {g, "timestampOffset",     &C::timestampOffset,     T::WholeInt, T::Int, -1,
            Within(-1, 65527, O::Default)},
    };
    // clang-format on
    return keys;
}

} // namespace

UdpClientConf::UdpClientConf() {
    for (const Key& key : Keys()) {
        key.SetDefault(*this);
    }
}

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
    // A failure that lets the reading go on is told once every key has been read.
    std::optional<JsonKeyError> told;
    for (const Key& key : Keys()) {
        try {
            key.ReadFrom(object, *this, JsonNoContext{});
        } catch (const JsonKeyError& e) {
            if (e.stopsReading()) {
                throw;
            }
            if (!told) {
                told = e;
            }
        }
    }
    if (told) {
        throw *told;
    }
}

void UdpClientConf::ToJson(Json::Value& object) const {
    object = Json::Value(Json::objectValue);
    for (const Key& key : Keys()) {
        key.WriteTo(object, *this);
    }
}

bool UdpClientConf::operator==(const UdpClientConf& other) const {
    return SameKeys(Keys(), *this, other);
}
