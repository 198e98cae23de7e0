#pragma once

#include "text/Translatable.h"

#include <cstdint>
#include <string>
#include <vector>

using ByteBuffer = std::vector<std::uint8_t>;

// Converts pairs of hex digits (0-9, a-f, A-F) into bytes. An odd number of characters gives an
// empty result. Characters outside the digit set are not checked: callers pass digits only.
ByteBuffer HexToBytes(const std::string& hexDigits);

// The status text for a payload text with an odd number of hex digits (English; the interface
// translates it in the context "AppStatus").
inline constexpr char kUnevenHexMessage[] =
    QT_TRANSLATE_NOOP("AppStatus", "Number of hex characters in data is uneven!");

// What the memo's text turns into: the kept hex digits, and whether they form whole bytes.
struct PayloadText {
    std::string hexDigits;  // the digits kept, lower case, in order
    bool valid = false;     // an even number of digits (zero included)
    ByteBuffer bytes;       // the payload when valid; empty otherwise
    std::string statusText; // "" when valid, else "Number of hex characters in data is uneven!"
    std::string bytesText;  // "%u B" with the payload size when valid, else ""
};

// Processes a memo text the way the payload handler does: trim, lower case, drop "0x" prefixes
// (one left-to-right pass), drop line breaks, keep hex digits. Never throws except on allocation.
PayloadText ProcessPayloadText(const std::string& text);
