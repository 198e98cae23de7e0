#include "udp/IntText.h"

#include <cstddef>

namespace {

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// The two's complement reading of a 32-bit pattern, without relying on a narrowing conversion.
std::int32_t FromBits(std::uint32_t bits) {
    if (bits <= 0x7FFFFFFFu) {
        return static_cast<std::int32_t>(bits);
    }
    return -static_cast<std::int32_t>(~bits) - 1;
}

} // namespace

// Decimal: the signed value after the sign must lie in -2147483648..2147483647. Hex ("$", "x",
// "0x"): up to 0xFFFFFFFF, taken as the 32-bit pattern, a "-" negating that pattern. Only spaces
// are skipped, and only in front. Overflow is checked before it happens, so no text is UB.
std::int32_t StrToIntDef(const std::string& text, std::int32_t defaultValue) {
    const std::size_t length = text.size();
    std::size_t i = 0;
    while (i < length && text[i] == ' ') {
        ++i;
    }
    bool negative = false;
    if (i < length && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }

    bool hex = false;
    if (i < length && text[i] == '$') {
        hex = true;
        i += 1;
    } else if (i < length && (text[i] == 'x' || text[i] == 'X')) {
        hex = true;
        i += 1;
    } else if (i + 1 < length && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }
    if (i == length) {
        return defaultValue; // no digits at all
    }

    if (hex) {
        std::uint32_t value = 0;
        for (; i < length; ++i) {
            const int digit = HexDigitValue(text[i]);
            if (digit < 0 || value > 0x0FFFFFFFu) {
                return defaultValue;
            }
            value = value << 4 | static_cast<std::uint32_t>(digit);
        }
        return FromBits(negative ? 0u - value : value);
    }

    // The magnitude may reach 2147483648 for a negative number.
    const std::uint32_t limit = negative ? 0x80000000u : 0x7FFFFFFFu;
    std::uint32_t value = 0;
    for (; i < length; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') {
            return defaultValue;
        }
        const auto digit = static_cast<std::uint32_t>(c - '0');
        if (value > (limit - digit) / 10) {
            return defaultValue;
        }
        value = value * 10 + digit;
    }
    return FromBits(negative ? 0u - value : value);
}
