#include "udp/Payload.h"

#include <array>
#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#define KORVANE_PAYLOAD_SSE2 1
#else
#define KORVANE_PAYLOAD_SSE2 0
#endif
#if KORVANE_PAYLOAD_SSE2 && (defined(__GNUC__) || defined(__clang__))
#include <tmmintrin.h>
#define KORVANE_PAYLOAD_SSSE3 1
#else
#define KORVANE_PAYLOAD_SSSE3 0
#endif

// The processing runs on every keystroke over the whole memo text, which may hold a datagram of
// 64 KiB as text or far more; it is one pass over the text and one over the digits. Where the
// processor has SSSE3 (chosen at run time, the build targets plain x86-64) the text goes 16
// characters at a time; otherwise, and for the last few characters, a branch-free scalar loop.

namespace {

// 0-9, a-f, A-F. Branch-free, so a text of mixed characters costs no mispredictions.
inline bool IsHexDigit(unsigned char c) {
    return (static_cast<unsigned>(c - '0') < 10u) | (static_cast<unsigned>((c | 0x20) - 'a') < 6u);
}

inline bool IsX(unsigned char c) {
    return (c | 0x20) == 'x';
}

// The value of a hex digit of either case: letters have bit 0x40 and their low nibble counts from
// 1. Anything else yields some value from 0 to 15 (callers pass digits only).
inline unsigned NibbleOf(unsigned char c) {
    return ((c & 0x0Fu) + ((c >> 6) & 1u) * 9u) & 0x0Fu;
}

#if KORVANE_PAYLOAD_SSSE3

// For each 8-bit keep mask: the positions of its set bits in order, and how many there are.
struct Compaction {
    std::array<std::array<std::uint8_t, 8>, 256> order{};
    std::array<std::uint8_t, 256> count{};
};

constexpr Compaction MakeCompaction() {
    Compaction table{};
    for (int mask = 0; mask < 256; ++mask) {
        int n = 0;
        for (int bit = 0; bit < 8; ++bit) {
            if ((mask >> bit) & 1) {
                table.order[mask][n++] = static_cast<std::uint8_t>(bit);
            }
        }
        table.count[mask] = static_cast<std::uint8_t>(n);
    }
    return table;
}

constexpr Compaction kCompaction = MakeCompaction();

bool HaveSsse3() {
    static const bool have = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("ssse3") != 0;
    }();
    return have;
}

// Keeps the digits of whole blocks of 16 characters while a next character follows the block;
// returns how many characters it took. Bytes from 128 on are negative in the signed compares, so
// none passes as a digit.
__attribute__((target("ssse3"))) std::size_t KeepDigitsSsse3(const unsigned char* in,
                                                             std::size_t length, char*& cursor) {
    char* out = cursor; // a local, so the character stores cannot alias it
    const __m128i caseBit = _mm_set1_epi8(0x20);
    const __m128i belowZero = _mm_set1_epi8('0' - 1);
    const __m128i aboveNine = _mm_set1_epi8('9' + 1);
    const __m128i belowA = _mm_set1_epi8('a' - 1);
    const __m128i aboveF = _mm_set1_epi8('f' + 1);
    const __m128i zero = _mm_set1_epi8('0');
    const __m128i x = _mm_set1_epi8('x');
    const __m128i upperHalf = _mm_set1_epi8(8);
    std::size_t i = 0;
    for (; i + 16 < length; i += 16) {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + 1));
        const __m128i lower = _mm_or_si128(c, caseBit);
        const __m128i digit =
            _mm_and_si128(_mm_cmpgt_epi8(c, belowZero), _mm_cmpgt_epi8(aboveNine, c));
        const __m128i letter =
            _mm_and_si128(_mm_cmpgt_epi8(lower, belowA), _mm_cmpgt_epi8(aboveF, lower));
        const __m128i prefix =
            _mm_and_si128(_mm_cmpeq_epi8(c, zero), _mm_cmpeq_epi8(_mm_or_si128(next, caseBit), x));
        const auto keep = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_andnot_si128(prefix, _mm_or_si128(digit, letter))));
        if (keep == 0xFFFFu) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), lower);
            out += 16;
            continue;
        }
        // Each half is packed to its front by one shuffle; 8 bytes are stored and the cursor
        // moves by the kept count. The writes stay behind the reading position.
        const unsigned low = keep & 0xFFu;
        const unsigned high = keep >> 8;
        const __m128i lowOrder =
            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kCompaction.order[low].data()));
        const __m128i highOrder = _mm_add_epi8(
            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kCompaction.order[high].data())),
            upperHalf);
        const __m128i packed = _mm_shuffle_epi8(lower, _mm_unpacklo_epi64(lowOrder, highOrder));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), packed);
        out += kCompaction.count[low];
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_unpackhi_epi64(packed, packed));
        out += kCompaction.count[high];
    }
    cursor = out;
    return i;
}

#endif

} // namespace

ByteBuffer HexToBytes(const std::string& hexDigits) {
    const std::size_t length = hexDigits.size();
    if (length % 2 != 0) {
        return {};
    }
    ByteBuffer bytes(length / 2);
    const auto* in = reinterpret_cast<const unsigned char*>(hexDigits.data());
    std::uint8_t* out = bytes.data();
    const std::size_t count = bytes.size();
    std::size_t i = 0;
#if KORVANE_PAYLOAD_SSE2
    const __m128i lowNibble = _mm_set1_epi8(0x0F);
    const __m128i letterBit = _mm_set1_epi8(0x40);
    const __m128i nine = _mm_set1_epi8(9);
    const __m128i lowByte = _mm_set1_epi16(0x00FF);
    // 16 digits -> 8 bytes in the low halves of the 16-bit lanes, as NibbleOf computes them.
    auto pairs = [&](const unsigned char* p) {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i letter = _mm_cmpeq_epi8(_mm_and_si128(c, letterBit), letterBit);
        const __m128i v = _mm_and_si128(
            _mm_add_epi8(_mm_and_si128(c, lowNibble), _mm_and_si128(letter, nine)), lowNibble);
        return _mm_or_si128(_mm_slli_epi16(_mm_and_si128(v, lowByte), 4), _mm_srli_epi16(v, 8));
    };
    for (; i + 16 <= count; i += 16) {
        const __m128i first = pairs(in + 2 * i);
        const __m128i second = pairs(in + 2 * i + 16);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(first, second));
    }
#endif
    for (; i < count; ++i) {
        out[i] = static_cast<std::uint8_t>(NibbleOf(in[2 * i]) << 4 | NibbleOf(in[2 * i + 1]));
    }
    return bytes;
}

// The memo text is trimmed of characters up to 32, lower-cased, stripped of "0x" in one
// left-to-right pass, stripped of line feeds and carriage returns, and filtered to hex digits.
// Done literally that is five passes with erasures; it collapses into one local rule:
//  - trimming drops only characters up to 32, never digits or an 'x', and what lies beyond the
//    trimmed ends is no 'x' either, so it cannot change what the other steps keep;
//  - "0x" cannot overlap itself, so the single pass removes exactly each '0' directly followed by
//    an 'x' or 'X' (plus that 'x', which the filter drops anyway). Line breaks go only after it,
//    so a "0" ending one line and an "x" starting the next stay apart, as they do here, since the
//    rule looks at the raw next character;
//  - the filter keeps hex digits of either case, lower-cased (setting bit 0x20 leaves digits as
//    they are).
PayloadText ProcessPayloadText(const std::string& text) {
    PayloadText result;
    const std::size_t length = text.size();
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());

    // Every character is written, the cursor moves only for a kept one; it never passes the
    // reading position, so the buffer of the text's length is enough.
    result.hexDigits.resize(length);
    char* const begin = &result.hexDigits[0];
    char* out = begin;
    std::size_t i = 0;
#if KORVANE_PAYLOAD_SSSE3
    if (HaveSsse3()) {
        i = KeepDigitsSsse3(in, length, out);
    }
#endif
    for (; i < length; ++i) {
        const unsigned char c = in[i];
        const bool prefix = (c == '0') & (i + 1 < length) && IsX(in[i + 1]);
        *out = static_cast<char>(c | 0x20);
        out += IsHexDigit(c) & !prefix;
    }
    result.hexDigits.resize(static_cast<std::size_t>(out - begin));

    if (result.hexDigits.size() % 2 != 0) {
        result.valid = false;
        result.statusText = kUnevenHexMessage;
        return result;
    }
    result.valid = true;
    result.bytes = HexToBytes(result.hexDigits);
    result.bytesText = std::to_string(result.bytes.size()) + " B";
    return result;
}
