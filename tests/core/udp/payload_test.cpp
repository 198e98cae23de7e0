/*
 * Checks how typed payload text becomes the bytes to send: hex digits are picked out of arbitrary
 * text, paired into bytes and reported with a size or an error. Fixed cases pin down the rules for
 * prefixes, line breaks and odd counts. A slow reference that applies the same rules one pass at a
 * time is then compared with the real function on random texts, and a datagram of the largest IPv4
 * size is read back from three layouts.
 */
#include "udp/Payload.h"
#include "udp/SendType.h"
#include "udp/UdpClientConf.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

namespace {

constexpr char kUneven[] = "Number of hex characters in data is uneven!";

TEST(SendTypeTest, NamesTheTwoTypesAndMarksAnyOtherValue) {
    EXPECT_STREQ(SendTypeName(WholeBuffer), "whole buffer");
    EXPECT_STREQ(SendTypeName(RandomBufferFragment), "random buffer fragment");
    EXPECT_STREQ(SendTypeName(static_cast<SendType>(2)), "???");
    EXPECT_STREQ(SendTypeName(static_cast<SendType>(255)), "???");
}

TEST(HexToBytesTest, ConvertsPairsOfEitherCaseAndRefusesAnOddCount) {
    EXPECT_EQ(HexToBytes("0A1b"), (ByteBuffer{0x0A, 0x1B}));
    // An odd count gives the same empty buffer as empty text, so a caller must check the count
    // itself to tell the two apart.
    EXPECT_EQ(HexToBytes("abc"), ByteBuffer{});
    EXPECT_EQ(HexToBytes(""), ByteBuffer{});

    std::string lower;
    std::string upper;
    ByteBuffer all;
    // Covers each byte value in both cases; a pair needs three chars, two digits and the
    // terminating null.
    for (int b = 0; b < 256; ++b) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", b);
        lower += pair;
        std::snprintf(pair, sizeof pair, "%02X", b);
        upper += pair;
        all.push_back(static_cast<std::uint8_t>(b));
    }
    EXPECT_EQ(HexToBytes(lower), all);
    EXPECT_EQ(HexToBytes(upper), all);
}

// The name becomes part of the test's name, so it must be unique and made of letters and digits.
// For an odd digit count, bytes and bytesText are both empty, while empty text is valid and shows
// "0 B".
struct PayloadCase {
    const char* name;
    std::string text;
    std::string digits;
    bool valid;
    ByteBuffer bytes;
    const char* bytesText;
};

void PrintTo(const PayloadCase& c, std::ostream* os) {
    *os << c.name;
}

class PayloadTextTest : public testing::TestWithParam<PayloadCase> {};

TEST_P(PayloadTextTest, KeepsTheDigitsAndGivesTheOutcome) {
    const PayloadCase& c = GetParam();
    const PayloadText result = ProcessPayloadText(c.text);
    EXPECT_EQ(result.hexDigits, c.digits);
    EXPECT_EQ(result.valid, c.valid);
    EXPECT_EQ(result.bytes, c.bytes);
    EXPECT_EQ(result.bytesText, c.bytesText);
    EXPECT_EQ(result.statusText, c.valid ? "" : kUneven);
}

// A prefix is removed in one pass, without looking again at what the removal joins: "00xx" keeps
// its first 0, loses "0x", and the last x is dropped as no digit, leaving the odd "0". In "12
// 0\nx41" the line break parts 0 from x, so the 0 stays and five digits remain. The high-byte text
// is split into several literals because a \x escape would otherwise swallow the hex digit after
// it.
INSTANTIATE_TEST_SUITE_P(
    Texts, PayloadTextTest,
    testing::Values(
        PayloadCase{"Plain",
                    "ABCDEF0123456789",
                    "abcdef0123456789",
                    true,
                    {0xAB, 0xCD, 0xEF, 0x01, 0x23, 0x45, 0x67, 0x89},
                    "8 B"},
        PayloadCase{"Prefixes", "0x41 0x42, 0X43", "414243", true, {0x41, 0x42, 0x43}, "3 B"},
        PayloadCase{"Blank", "4 1", "41", true, {0x41}, "1 B"},
        PayloadCase{"Words", "hello world", "ed", true, {0xED}, "1 B"},
        PayloadCase{"Odd", "abc", "abc", false, {}, ""},
        PayloadCase{"Empty", "", "", true, {}, "0 B"},
        PayloadCase{"NoDigits", " \t\r\n xyz \n", "", true, {}, "0 B"},
        PayloadCase{"PrefixNotRescanned", "00xx", "0", false, {}, ""},
        PayloadCase{"PrefixAcrossLines", "12 0\nx41", "12041", false, {}, ""},
        PayloadCase{"PrefixAcrossCrLf", "0\r\nx4", "04", true, {0x04}, "1 B"},
        PayloadCase{"PrefixAfterZeros", "000x41", "0041", true, {0x00, 0x41}, "2 B"},
        PayloadCase{"DoubleX", "0xx41", "41", true, {0x41}, "1 B"},
        PayloadCase{"PrefixAtTheEnd", "41 0x", "41", true, {0x41}, "1 B"},
        PayloadCase{"ZeroAtTheEnd", "410", "410", false, {}, ""},
        PayloadCase{"TrimmedControls", "\x01\x1f 0x7F\t\x7f\x20", "7f", true, {0x7F}, "1 B"},
        PayloadCase{"HighBytesDropped",
                    "\xc3\xa9"
                    "4\xff"
                    "1\x80",
                    "41",
                    true,
                    {0x41},
                    "1 B"},
        PayloadCase{
            "Separators", "de:ad,be;ef", "deadbeef", true, {0xDE, 0xAD, 0xBE, 0xEF}, "4 B"}),
    [](const testing::TestParamInfo<PayloadCase>& info) { return std::string(info.param.name); });

TEST(PayloadTextDefaultTest, TheDefaultTextGives266Bytes) {
    const PayloadText result = ProcessPayloadText(UdpClientConf::DefaultDataText());
    ASSERT_TRUE(result.valid);
    EXPECT_EQ(result.hexDigits.size(), 532u);
    EXPECT_EQ(result.bytesText, "266 B");
    const ByteBuffer head{0x3A, 0xE2, 0x84, 0xB1, 0xC5, 0x98, 0xC6, 0x8E, 0xD3, 0xAC, 0xC5,
                          0x9E, 0xD0, 0xA9, 0xD0, 0x87, 0xC5, 0xA6, 0xCF, 0x9A, 0xC4, 0xA6};
    ByteBuffer expected = head;
    // The 22 leading bytes are followed by 244 zero bytes, 266 in all, which is why 532 digits are
    // expected.
    expected.resize(266, 0x00);
    EXPECT_EQ(result.bytes, expected);
}

// The processing done step by step, with erasures, as the text is described to be handled.
std::string LiteralDigits(const std::string& text) {
    // Trims characters up to and including the blank, 32, at both ends. Without the cast to
    // unsigned char, high bytes would be negative where char is signed and would be trimmed too.
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && static_cast<unsigned char>(text[begin]) <= 32) {
        ++begin;
    }
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 32) {
        --end;
    }
    std::string s = text.substr(begin, end - begin);
    // Lower-casing comes before the prefix search, so that one comparison finds both 0x and 0X.
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    std::string noPrefix;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Skips both characters of a prefix, one here and one in the loop header. The text is read
        // from s and written elsewhere, so a new "0x" formed by the removal is not seen.
        if (s.compare(i, 2, "0x") == 0) {
            ++i;
        } else {
            noPrefix += s[i];
        }
    }
    // Line breaks go only after the prefix pass; removed earlier, they would turn "0\r\nx4" into a
    // prefix and lose the digit 0.
    std::string noLf;
    for (char c : noPrefix) {
        if (c != '\n') {
            noLf += c;
        }
    }
    std::string noCr;
    for (char c : noLf) {
        if (c != '\r') {
            noCr += c;
        }
    }
    std::string digits;
    for (char c : noCr) {
        if (std::string("0123456789abcdef").find(c) != std::string::npos) {
            digits += c;
        }
    }
    return digits;
}

// The alphabet takes an explicit length of 20 because its last character is a null. Zero is listed
// twice, so it is drawn twice as often and prefixes turn up more. The seed is fixed, so a failing
// text comes back on the next run.
TEST(PayloadTextPropertyTest, MatchesTheStepByStepProcessingOnRandomTexts) {
    // Characters that interact: zeros, x of both cases, line breaks, blanks, controls, high bytes.
    const std::string alphabet("00xX\n\r \t\x01\x1f"
                               "aAfFgG9\x80\xff\0",
                               20);
    std::mt19937 gen(12345);
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::uniform_int_distribution<int> length(0, 70); // whole blocks of 16 and a tail
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        for (int n = length(gen); n > 0; --n) {
            text += alphabet[pick(gen)];
        }
        const PayloadText result = ProcessPayloadText(text);
        const std::string expected = LiteralDigits(text);
        ASSERT_EQ(result.hexDigits, expected) << testing::PrintToString(text);
        ASSERT_EQ(result.valid, expected.size() % 2 == 0);
        ASSERT_EQ(result.bytes, result.valid ? HexToBytes(expected) : ByteBuffer{});
    }
}

TEST(PayloadTextPropertyTest, ALargeDatagramComesBackWhateverItsLayout) {
    std::mt19937 gen(777);
    // 65507 is the largest UDP payload over IPv4: 65535 less 20 bytes of IP header and 8 of UDP
    // header. Two digits per byte give the 131014 expected below.
    ByteBuffer bytes(65507);
    for (auto& b : bytes) {
        b = static_cast<std::uint8_t>(gen());
    }
    const char* const upper = "0123456789ABCDEF";
    const char* const lower = "0123456789abcdef";
    std::string digits;
    std::string spaced;
    std::string prefixed;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // The digit sets are picked first: GCC 12 with -fsanitize=shift miscompiles a shifted
        // index into a conditional pointer, (c ? p : q)[b >> 4].
        const char* const highSet = i % 3 != 0 ? upper : lower;
        const char* const lowSet = i % 5 != 0 ? lower : upper;
        const char high = highSet[bytes[i] >> 4];
        const char low = lowSet[bytes[i] & 0x0F];
        digits += {high, low};
        spaced += {high, low, (i + 1) % 16 == 0 ? '\n' : ' '};
        // Each byte gets its own prefix, of alternating case, and a comma; every eighth is
        // followed by a CR and LF instead of a blank.
        prefixed += {'0', (i % 2 ? 'x' : 'X'), high, low, ',', (i + 1) % 8 == 0 ? '\r' : ' '};
        if ((i + 1) % 8 == 0) {
            prefixed += '\n';
        }
    }
    for (const std::string* text : {&digits, &spaced, &prefixed}) {
        // The blanks and line break added around the text must not change the outcome.
        const PayloadText result = ProcessPayloadText(" \t" + *text + "\r\n");
        ASSERT_TRUE(result.valid);
        EXPECT_EQ(result.bytes, bytes);
        EXPECT_EQ(result.bytesText, "65507 B");
        EXPECT_EQ(result.hexDigits.size(), 131014u);
    }
}

} // namespace
