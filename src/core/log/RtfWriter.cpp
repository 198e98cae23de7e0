#include "log/RtfWriter.h"

#include "text/Utf8.h"

#include <algorithm>
#include <cstdio>

namespace {

// Decodes one code point at `i` and advances past it; a byte that does not start a valid UTF-8
// sequence is taken as its Latin-1 character.
std::uint32_t NextCodePoint(const std::string& text, std::size_t& i) {
    std::uint32_t cp = 0;
    if (!DecodeUtf8(text, i, cp)) {
        cp = static_cast<unsigned char>(text[i]);
        ++i;
    }
    return cp;
}

void AppendHexChar(std::string& out, unsigned value) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "\\'%02x", value & 0xFFu);
    out += hex;
}

// The Windows-1252 byte of a code point, for readers that do not know \uN; '?' when it has none.
unsigned char Cp1252Fallback(std::uint32_t cp) {
    if (cp >= 0xA0 && cp <= 0xFF) {
        return static_cast<unsigned char>(cp);
    }
    static const std::uint16_t high[32] = {
        0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
    for (unsigned k = 0; k < 32; ++k) {
        if (high[k] != 0 && high[k] == cp) {
            return static_cast<unsigned char>(0x80 + k);
        }
    }
    return '?';
}

// \uN takes a signed 16-bit number. The fallback that follows is written as \'hh, a token of
// its own, so a reader skipping it never takes the next letters along.
void AppendUnicodeUnit(std::string& out, std::uint32_t unit, unsigned char fallback) {
    out += "\\u";
    out += std::to_string(static_cast<std::int16_t>(static_cast<std::uint16_t>(unit)));
    AppendHexChar(out, fallback);
}

// Escapes `text` so that it stays plain text in the document: the three RTF specials, control
// characters and everything outside ASCII.
void AppendEscaped(std::string& out, const std::string& text, bool inTable) {
    std::size_t i = 0;
    while (i < text.size()) {
        const std::uint32_t cp = NextCodePoint(text, i);
        if (cp == '\\' || cp == '{' || cp == '}') {
            out += '\\';
            out += static_cast<char>(cp);
        } else if (cp == '\n' && !inTable) {
            out += "\\par\n";
        } else if (cp == '\r' && !inTable) {
            if (i < text.size() && text[i] == '\n') {
                ++i;
            }
            out += "\\par\n";
        } else if (cp == '\t' && !inTable) {
            out += "\\tab ";
        } else if (cp == ';' && inTable) {
            AppendHexChar(out, cp); // a semicolon would end the table entry
        } else if (cp < 0x20 || cp == 0x7F) {
            AppendHexChar(out, cp);
        } else if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x10000) {
            AppendUnicodeUnit(out, cp, Cp1252Fallback(cp));
        } else {
            const std::uint32_t v = cp - 0x10000;
            AppendUnicodeUnit(out, 0xD800 + (v >> 10), '?');
            AppendUnicodeUnit(out, 0xDC00 + (v & 0x3FF), '?');
        }
    }
}

} // namespace

int RtfWriter::FontIndex(const std::string& fontName) {
    const auto it = std::find(fonts.begin(), fonts.end(), fontName);
    if (it != fonts.end()) {
        return static_cast<int>(it - fonts.begin());
    }
    fonts.push_back(fontName);
    return static_cast<int>(fonts.size() - 1);
}

int RtfWriter::ColorIndex(std::uint32_t color) {
    color &= 0xFFFFFFu;
    const auto it = std::find(colors.begin(), colors.end(), color);
    // Entry 0 of the colour table is the reader's automatic colour, so ours start at 1.
    if (it != colors.end()) {
        return static_cast<int>(it - colors.begin()) + 1;
    }
    colors.push_back(color);
    return static_cast<int>(colors.size());
}

void RtfWriter::AddText(const std::string& text, const std::string& fontName, std::uint32_t color,
                        int pointSize) {
    body +=
        "{\\f" + std::to_string(FontIndex(fontName)) + "\\cf" + std::to_string(ColorIndex(color));
    if (pointSize > 0) {
        body += "\\fs" + std::to_string(pointSize * 2);
    }
    body += ' ';
    AppendEscaped(body, text, false);
    body += '}';
}

std::string RtfWriter::Document() const {
    std::string out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\n{\\fonttbl";
    for (std::size_t i = 0; i < fonts.size(); ++i) {
        out += "{\\f" + std::to_string(i) + "\\fnil ";
        AppendEscaped(out, fonts[i], true);
        out += ";}";
    }
    if (fonts.empty()) {
        out += "{\\f0\\fnil Courier New;}";
    }
    out += "}\n{\\colortbl;";
    for (const std::uint32_t c : colors) {
        out += "\\red" + std::to_string((c >> 16) & 0xFFu) + "\\green" +
               std::to_string((c >> 8) & 0xFFu) + "\\blue" + std::to_string(c & 0xFFu) + ';';
    }
    out += "}\n";
    out += body;
    out += "}\n";
    return out;
}
