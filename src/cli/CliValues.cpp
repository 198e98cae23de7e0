#include "CliValues.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace {

[[noreturn]] void Refuse(const std::string& option, const std::string& text,
                         const std::string& what) {
    throw UsageError(option + " takes " + what + ", not \"" + text + "\"");
}

bool AllDigits(const std::string& text) {
    if (text.empty()) {
        return false;
    }
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

std::string Between(std::uint64_t min, std::uint64_t max) {
    return "from " + std::to_string(min) + " to " + std::to_string(max);
}

// A plain decimal number: digits with at most one point, nothing else (no sign, exponent, blanks,
// "inf" or "nan", which strtod would take).
std::optional<double> PlainDecimal(const std::string& text) {
    bool point = false;
    bool digit = false;
    for (const char c : text) {
        if (c == '.' && !point) {
            point = true;
        } else if (c >= '0' && c <= '9') {
            digit = true;
        } else {
            return std::nullopt;
        }
    }
    if (!digit) {
        return std::nullopt;
    }
    return std::strtod(text.c_str(), nullptr);
}

} // namespace

std::uint64_t ParseWhole(const std::string& option, const std::string& text, std::uint64_t min,
                         std::uint64_t max, const char* what) {
    const std::string accepted = std::string(what) + " " + Between(min, max);
    if (!AllDigits(text)) {
        Refuse(option, text, accepted);
    }
    errno = 0;
    const unsigned long long value = std::strtoull(text.c_str(), nullptr, 10);
    if (errno == ERANGE || value < min || value > max) {
        Refuse(option, text, accepted);
    }
    return value;
}

double ParseSeconds(const std::string& option, const std::string& text) {
    const std::optional<double> value = PlainDecimal(text);
    // Up to about 31 years: far beyond any run, and exact enough in nanoseconds.
    if (!value || !(*value > 0) || *value > 1e9) {
        Refuse(option, text, "a number of seconds above 0 (such as 10 or 0.5)");
    }
    return *value;
}

WholeRange ParseRange(const std::string& option, const std::string& text, std::uint32_t min,
                      std::uint32_t max, const char* what) {
    const std::string accepted =
        std::string(what) + " MIN or MIN-MAX, each " + Between(min, max) + ", MIN not above MAX";
    const std::size_t dash = text.find('-');
    const std::string low = text.substr(0, dash);
    const std::string high = dash == std::string::npos ? low : text.substr(dash + 1);
    if (!AllDigits(low) || !AllDigits(high)) {
        Refuse(option, text, accepted);
    }
    errno = 0;
    const unsigned long long a = std::strtoull(low.c_str(), nullptr, 10);
    const unsigned long long b = std::strtoull(high.c_str(), nullptr, 10);
    if (errno == ERANGE || a < min || b > max || a > b) {
        Refuse(option, text, accepted);
    }
    return WholeRange{static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b)};
}

std::uint32_t ParseRate(const std::string& option, const std::string& text) {
    const std::string accepted = "datagrams per second from 1 to 10000000, with k or M for "
                                 "thousands or millions (such as 500, 2.5k or 1M)";
    std::string number = text;
    double scale = 1;
    if (!number.empty() && (number.back() == 'k' || number.back() == 'M')) {
        scale = number.back() == 'k' ? 1e3 : 1e6;
        number.pop_back();
    }
    const std::optional<double> value = PlainDecimal(number);
    if (!value) {
        Refuse(option, text, accepted);
    }
    // A whole number of datagrams a second: "2.5k" is 2500, "1.5" is refused.
    const double rate = *value * scale;
    if (!(rate >= 1 && rate <= 1e7) || std::nearbyint(rate) != rate) {
        Refuse(option, text, accepted);
    }
    return static_cast<std::uint32_t>(rate);
}

FieldPlace ParseFieldPlace(const std::string& option, const std::string& text, bool widths) {
    const std::string accepted =
        widths ? "a byte offset from 0 to 65527, optionally with :4 or :8 for the width"
               : "a byte offset from 0 to 65527";
    FieldPlace place;
    std::string offset = text;
    const std::size_t colon = text.find(':');
    if (colon != std::string::npos) {
        const std::string width = text.substr(colon + 1);
        if (!widths || (width != "4" && width != "8")) {
            Refuse(option, text, accepted);
        }
        place.width = width == "4" ? 4 : 8;
        offset = text.substr(0, colon);
    }
    if (!AllDigits(offset)) {
        Refuse(option, text, accepted);
    }
    errno = 0;
    const unsigned long long value = std::strtoull(offset.c_str(), nullptr, 10);
    if (errno == ERANGE || value > 65527) {
        Refuse(option, text, accepted);
    }
    place.offset = static_cast<std::size_t>(value);
    return place;
}
