#pragma once

#include <cstdint>
#include <string>

// The edits' integer conversion: leading blanks, an optional sign, then decimal digits or hex
// digits after "$", "x" or "0x" (any case); the value must fit in 32 bits and nothing may follow.
// Any other text, the empty one included, gives `defaultValue`. Decimal must lie in
// -2147483648..2147483647; hex may reach FFFFFFFF and is the 32-bit pattern ("$FFFFFFFF" is -1),
// a "-" negating it. Only spaces are skipped, and only in front. Never throws, never overflows.
std::int32_t StrToIntDef(const std::string& text, std::int32_t defaultValue);
