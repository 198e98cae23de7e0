// The edits' integer conversion against a reference parser built on a regular expression.
#include "udp/IntText.h"

#include <cstdint>
#include <cstdlib>
#include <regex>
#include <string>

namespace {

// Passes each text of at most 64 bytes to both StrToIntDef and Reference and aborts when the
// results differ. Reference matches the whole text first, then converts decimal and hexadecimal
// digits by separate rules. Both sides share Default, so a rejected text and a plain "123456789"
// give the same result.
constexpr std::int32_t Default = 123456789;

std::int32_t Reference(const std::string& text) {
    static const std::regex form(R"(^ *([+-]?)(?:([0-9]+)|(?:\$|0[xX]|[xX])([0-9a-fA-F]+))$)");
    std::smatch m;
    if (!std::regex_match(text, m, form)) {
        return Default;
    }
    const bool negative = m[1] == "-";
    if (m[2].matched) {
        // For "000" the search returns npos; the min turns it into the size, leaving an empty
        // string that counts as 0.
        const std::string digits =
            m[2].str().substr(std::min(m[2].str().find_first_not_of('0'), m[2].str().size()));
        if (digits.size() > 10) {
            return Default;
        }
        const long long magnitude = digits.empty() ? 0 : std::stoll(digits);
        const long long value = negative ? -magnitude : magnitude;
        if (value < INT32_MIN || value > INT32_MAX) {
            return Default;
        }
        return static_cast<std::int32_t>(value);
    }
    std::string digits = m[3].str();
    digits = digits.substr(std::min(digits.find_first_not_of('0'), digits.size()));
    if (digits.size() > 8) {
        return Default;
    }
    const std::uint32_t pattern =
        digits.empty() ? 0u : static_cast<std::uint32_t>(std::stoull(digits, nullptr, 16));
    // Hexadecimal digits are a bit pattern, not a magnitude: "$FFFFFFFF" gives -1 and "-$FFFFFFFF"
    // wraps round to 1.
    const std::uint32_t bits = negative ? 0u - pattern : pattern;
    return static_cast<std::int32_t>(bits);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 64) {
        return 0; // the regular expression is the slow side; long texts add nothing here
    }
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (StrToIntDef(text, Default) != Reference(text)) {
        std::abort();
    }
    return 0;
}
