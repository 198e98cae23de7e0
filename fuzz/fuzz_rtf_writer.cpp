// The RTF writer: whatever the texts hold, reading the document back gives the texts again and
// no text can open or close a group or start a control word of its own.
#include "log/RtfWriter.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Strict UTF-8; a byte that does not start a valid sequence stands for its Latin-1 character.
std::vector<std::uint32_t> CodePoints(const std::string& s) {
    std::vector<std::uint32_t> out;
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char b = static_cast<unsigned char>(s[i]);
        const int n = b < 0x80             ? 0
                      : (b & 0xE0) == 0xC0 ? 1
                      : (b & 0xF0) == 0xE0 ? 2
                      : (b & 0xF8) == 0xF0 ? 3
                                           : -1;
        std::uint32_t cp = n == 1 ? (b & 0x1F) : n == 2 ? (b & 0x0F) : n == 3 ? (b & 0x07) : b;
        bool ok = n >= 0 && i + n < s.size() + (n == 0 ? 1 : 0);
        for (int k = 1; ok && k <= n; ++k) {
            const unsigned char c = static_cast<unsigned char>(s[i + k]);
            ok = (c & 0xC0) == 0x80;
            cp = (cp << 6) | (c & 0x3F);
        }
        const std::uint32_t least[] = {0, 0x80, 0x800, 0x10000};
        ok = ok && (n <= 0 || (cp >= least[n] && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF)));
        if (ok && n > 0) {
            out.push_back(cp);
            i += 1 + n;
        } else {
            out.push_back(b);
            i += 1;
        }
    }
    return out;
}

// What the view holds for a text: line breaks in any convention become one paragraph end.
std::vector<std::uint32_t> Expected(const std::string& s) {
    std::vector<std::uint32_t> in = CodePoints(s);
    std::vector<std::uint32_t> out;
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i] == '\r') {
            out.push_back('\n');
            if (i + 1 < in.size() && in[i + 1] == '\n') {
                ++i;
            }
        } else {
            out.push_back(in[i]);
        }
    }
    return out;
}

std::uint32_t FromCp1252(unsigned b) {
    static const std::uint16_t high[32] = {
        0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x8D,   0x017D, 0x8F,   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
    return b >= 0x80 && b < 0xA0 ? high[b - 0x80] : b;
}

// A small RTF reader: the text of the body, skipping the font and colour tables.
std::vector<std::uint32_t> ReadBack(const std::string& doc) {
    std::vector<std::uint32_t> out;
    int depth = 0;
    int skipDepth = -1;
    int skipFallback = 0;
    std::uint32_t highSurrogate = 0;
    std::size_t i = 0;
    const auto emit = [&](std::uint32_t cp) {
        if (skipDepth >= 0 && depth >= skipDepth) {
            return;
        }
        if (skipFallback > 0) {
            --skipFallback;
            return;
        }
        out.push_back(cp);
    };
    while (i < doc.size()) {
        const char c = doc[i];
        if (c == '{') {
            ++depth;
            ++i;
        } else if (c == '}') {
            if (depth == skipDepth) {
                skipDepth = -1;
            }
            --depth;
            ++i;
            if (depth < 0) {
                std::abort(); // a text closed a group it did not open
            }
        } else if (c == '\\') {
            ++i;
            if (i >= doc.size()) {
                std::abort();
            }
            const char d = doc[i];
            if (d == '\\' || d == '{' || d == '}') {
                emit(static_cast<unsigned char>(d));
                ++i;
            } else if (d == '\'') {
                const unsigned value =
                    static_cast<unsigned>(std::stoul(doc.substr(i + 1, 2), nullptr, 16));
                i += 3;
                emit(FromCp1252(value));
            } else if ((d >= 'a' && d <= 'z')) {
                std::string word;
                while (i < doc.size() && doc[i] >= 'a' && doc[i] <= 'z') {
                    word += doc[i++];
                }
                std::string number;
                if (i < doc.size() && (doc[i] == '-' || (doc[i] >= '0' && doc[i] <= '9'))) {
                    number += doc[i++];
                    while (i < doc.size() && doc[i] >= '0' && doc[i] <= '9') {
                        number += doc[i++];
                    }
                }
                if (i < doc.size() && doc[i] == ' ') {
                    ++i;
                }
                if (word == "fonttbl" || word == "colortbl") {
                    skipDepth = depth;
                } else if (word == "par") {
                    emit('\n');
                } else if (word == "tab") {
                    emit('\t');
                } else if (word == "u") {
                    const std::uint32_t unit = static_cast<std::uint16_t>(std::stoi(number));
                    if (unit >= 0xD800 && unit < 0xDC00) {
                        highSurrogate = unit;
                    } else if (unit >= 0xDC00 && unit < 0xE000 && highSurrogate != 0) {
                        emit(0x10000 + ((highSurrogate - 0xD800) << 10) + (unit - 0xDC00));
                        highSurrogate = 0;
                    } else {
                        emit(unit);
                    }
                    if (skipDepth < 0) {
                        skipFallback = 1;
                    }
                }
            } else {
                std::abort(); // an unknown control symbol came from a text
            }
        } else if (c == '\n' || c == '\r') {
            ++i; // line breaks in the file itself carry no text
        } else {
            emit(static_cast<unsigned char>(c));
            ++i;
        }
    }
    if (depth != 0) {
        std::abort();
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The input is split at NUL bytes into runs; the first run's first byte picks a colour.
    const std::string input(reinterpret_cast<const char*>(data), size);
    RtfWriter writer;
    std::vector<std::uint32_t> expected;
    std::size_t start = 0;
    int run = 0;
    while (start <= input.size()) {
        std::size_t end = input.find('\0', start);
        if (end == std::string::npos) {
            end = input.size();
        }
        const std::string text = input.substr(start, end - start);
        writer.AddText(text, run % 2 == 0 ? "Courier New" : "Font {with} \\odd; name",
                       static_cast<std::uint32_t>(run) * 0x123457u, run % 3);
        const std::vector<std::uint32_t> part = Expected(text);
        expected.insert(expected.end(), part.begin(), part.end());
        start = end + 1;
        ++run;
    }
    if (ReadBack(writer.Document()) != expected) {
        std::abort();
    }
    return 0;
}
