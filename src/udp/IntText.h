#pragma once

#include <cstdint>
#include <string>

// The edits' integer conversion: leading blanks, an optional sign, then decimal digits or hex
// digits after "$", "x" or "0x" (any case); the value must fit in 32 bits and nothing may follow.
// Any other text, the empty one included, gives `defaultValue`. Never throws.
std::int32_t StrToIntDef(const std::string& text, std::int32_t defaultValue);
