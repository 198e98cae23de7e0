/*
 * Decodes UTF-8 one sequence at a time; the validity check runs the same decoder over the whole
 * text and stops at the first refusal.
 */
#include "text/Utf8.h"

bool DecodeUtf8(const std::string& text, std::size_t& i, std::uint32_t& codePoint) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
        codePoint = lead;
        ++i;
        return true;
    }
    int extra = 0;
    std::uint32_t cp = 0;
    std::uint32_t least = 0;
    // Leads 0xC0 and 0xC1 could start only overlong forms, so they fall through to the refusal.
    if (lead >= 0xC2 && lead <= 0xDF) {
        extra = 1;
        cp = lead & 0x1Fu;
        least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        extra = 2;
        cp = lead & 0x0Fu;
        least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        extra = 3;
        cp = lead & 0x07u;
        least = 0x10000;
    } else {
        return false;
    }
    if (text.size() - i <= static_cast<std::size_t>(extra)) {
        return false;
    }
    for (int k = 1; k <= extra; ++k) {
        const unsigned char next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0u) != 0x80u) {
            return false;
        }
        // Each continuation byte adds six bits: E2 82 AC gives 0x2, 0x82, then 0x20AC.
        cp = (cp << 6) | (next & 0x3Fu);
    }
    // Catches what the lead alone does not: E0 80 80 is overlong, ED A0 80 is surrogate 0xD800, F4
    // 90 80 80 is 0x110000.
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return false;
    }
    codePoint = cp;
    i += 1 + static_cast<std::size_t>(extra);
    return true;
}

bool IsValidUtf8(const std::string& text) {
    std::uint32_t ignored = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (!DecodeUtf8(text, i, ignored)) {
            return false;
        }
    }
    return true;
}
