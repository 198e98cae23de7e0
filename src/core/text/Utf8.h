#pragma once

#include <cstdint>
#include <string>

// Decodes the well-formed UTF-8 sequence starting at `i` (no overlong forms, surrogates or values
// past U+10FFFF): on success stores its code point, moves `i` past it and returns true; otherwise
// returns false and leaves `i` and `codePoint` as they were. `i` must be inside `text`.
bool DecodeUtf8(const std::string& text, std::size_t& i, std::uint32_t& codePoint);

// Whether all of `text` is well-formed UTF-8.
bool IsValidUtf8(const std::string& text);
