// Payload text: valid exactly when the kept digits are even, and the bytes agree with a plain
// reference conversion written independently of the production code.
#include "udp/Payload.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// Runs ProcessPayloadText on the raw input and aborts when its digits, validity, bytes or texts
// differ from what ReferenceDigits predicts. ReferenceDigits trims bytes up to 32 from both ends,
// lowers the letters, takes out "0x" and only then filters, so that a prefix's zero is not kept as
// a digit: "0X1G2" gives "12". HexToBytes must also turn those digits into the same bytes.
std::string ReferenceDigits(std::string s) {
    std::size_t begin = 0;
    std::size_t end = s.size();
    while (begin < end && static_cast<unsigned char>(s[begin]) <= 32) {
        ++begin;
    }
    while (end > begin && static_cast<unsigned char>(s[end - 1]) <= 32) {
        --end;
    }
    s = s.substr(begin, end - begin);
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    std::string noPrefix;
    for (std::size_t i = 0; i < s.size();) {
        // One pass only, so a "0x" that a removal creates stays: "00xx1" becomes "0x1" and yields
        // the digits "01".
        if (s.compare(i, 2, "0x") == 0) {
            i += 2;
        } else {
            noPrefix += s[i++];
        }
    }
    std::string digits;
    for (char c : noPrefix) {
        if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) {
            digits += c;
        }
    }
    return digits;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const PayloadText result = ProcessPayloadText(text);
    const std::string digits = ReferenceDigits(text);

    if (result.hexDigits != digits || result.valid != (digits.size() % 2 == 0)) {
        std::abort();
    }
    if (!result.valid) {
        if (!result.bytes.empty() || !result.bytesText.empty() ||
            result.statusText != "Number of hex characters in data is uneven!") {
            std::abort();
        }
        return 0;
    }
    // No digits at all count as even, so an empty input must be valid with no bytes and the text
    // "0 B".
    if (result.bytes.size() != digits.size() / 2 || !result.statusText.empty() ||
        result.bytesText != std::to_string(result.bytes.size()) + " B") {
        std::abort();
    }
    for (std::size_t i = 0; i < result.bytes.size(); ++i) {
        const std::string pair = digits.substr(2 * i, 2);
        if (result.bytes[i] != std::strtoul(pair.c_str(), nullptr, 16)) {
            std::abort();
        }
    }
    if (HexToBytes(digits) != result.bytes) {
        std::abort();
    }
    return 0;
}
