#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

// A usage error: an unknown option, a missing or malformed value, a value out of range. The text
// is one line naming the option and what it accepts; the program exits with code 2.
class UsageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A whole decimal number from `min` to `max`, or UsageError for `option`, which takes `what`
// ("a port number", ...).
std::uint64_t ParseWhole(const std::string& option, const std::string& text, std::uint64_t min,
                         std::uint64_t max, const char* what);

// A decimal number of seconds above 0 ("2", "0.5").
double ParseSeconds(const std::string& option, const std::string& text);

// "MIN" or "MIN-MAX", each from `min` to `max`, MIN <= MAX.
struct WholeRange {
    std::uint32_t min = 0;
    std::uint32_t max = 0;
};
WholeRange ParseRange(const std::string& option, const std::string& text, std::uint32_t min,
                      std::uint32_t max, const char* what);

// A whole number of datagrams per second from 1 to 10,000,000, with an optional suffix k
// (thousand) or M (million): "500", "2.5k", "1M".
std::uint32_t ParseRate(const std::string& option, const std::string& text);

// A field's place in the datagram: "OFFSET" or, with `widths`, "OFFSET:4" or "OFFSET:8" (the
// default width 4, as the settings' default).
struct FieldPlace {
    std::size_t offset = 0;
    std::size_t width = 4;
};
FieldPlace ParseFieldPlace(const std::string& option, const std::string& text, bool widths);
