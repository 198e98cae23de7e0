#pragma once

#include <cstdint>

// How much of the payload one datagram carries. Stored as 8 bits; a list position in the
// panel's send-type box equals the value.
enum SendType : std::uint8_t {
    WholeBuffer = 0,
    RandomBufferFragment = 1,
};

// The display name of a send type, in English (the interface translates it in the context
// "SendType"); "???" for any value outside the enumeration. Never null.
const char* SendTypeName(SendType value);
