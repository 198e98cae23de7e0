/*
 * Writes a JSON tree as styled text, carrying strings that are not valid UTF-8 past the JSON
 * writer. StyledJsonText works on a copy of the tree, has SwapOutRawStrings put plain ASCII
 * placeholders where such strings stood, lets the writer format the result, and then replaces each
 * placeholder with the literal that QuoteBytes built from the original bytes. IsValidUtf8 decides
 * which strings take this detour.
 */
#include "settings/JsonText.h"

#include <json/json.h>

#include <cstdio>
#include <utility>
#include <vector>

// Decodes each sequence and checks the resulting code point, so E2 82 AC gives 0x20AC and passes.
// The empty string is valid.
bool IsValidUtf8(const std::string& text) {
    const std::size_t size = text.size();
    for (std::size_t i = 0; i < size;) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        int extra = 0;
        std::uint32_t cp = 0;
        std::uint32_t least = 0;
        // C0 and C1 are left out because they could only start overlong forms of ASCII.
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
        // size - i counts the lead byte too: E2 82 at the end leaves 2 bytes where 3 are needed,
        // and 2 <= 2 rejects it.
        if (size - i <= static_cast<std::size_t>(extra)) {
            return false;
        }
        for (int k = 1; k <= extra; ++k) {
            const unsigned char next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0u) != 0x80u) {
                return false;
            }
            cp = (cp << 6) | (next & 0x3Fu);
        }
        // Rejects overlong forms, values past the end of Unicode and surrogates: E0 80 80 gives 0,
        // below 0x800, and ED A0 80 gives 0xD800.
        if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            return false;
        }
        i += 1 + static_cast<std::size_t>(extra);
    }
    return true;
}

namespace {

// A JSON string literal with every byte from 0x20 up written as it is.
std::string QuoteBytes(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            // Where char is signed, bytes from 0x80 up are negative and would pass for control
            // characters without the cast.
            if (static_cast<unsigned char>(c) < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(c));
                out += escaped;
            } else {
                out += c;
            }
        }
    }
    return out + '"';
}

// Replaces every string that is not valid UTF-8 by a placeholder and remembers its bytes.
void SwapOutRawStrings(Json::Value& value, const std::string& salt,
                       std::vector<std::pair<std::string, std::string>>& swapped) {
    if (value.isObject()) {
        for (const std::string& name : value.getMemberNames()) {
            SwapOutRawStrings(value[name], salt, swapped);
        }
    } else if (value.isArray()) {
        for (Json::ArrayIndex i = 0; i < value.size(); ++i) {
            SwapOutRawStrings(value[i], salt, swapped);
        }
    } else if (value.isString()) {
        const char* begin = nullptr;
        const char* end = nullptr;
        value.getString(&begin, &end);
        std::string text(begin, end);
        if (!IsValidUtf8(text)) {
            std::string token = "@korvane-raw-" + salt + "-" + std::to_string(swapped.size());
            value = token;
            // The quotes are part of the search text, so a placeholder ending in -1 does not match
            // the start of one ending in -10.
            swapped.emplace_back("\"" + token + "\"", QuoteBytes(text));
        }
    }
}

std::size_t CountOf(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

} // namespace

std::string StyledJsonText(const Json::Value& root) {
    Json::StyledWriter writer;
    for (int salt = 0;; ++salt) {
        // Each try needs a fresh copy, since the swap overwrites strings in it and root must keep
        // the original bytes.
        Json::Value copy = root;
        std::vector<std::pair<std::string, std::string>> swapped;
        SwapOutRawStrings(copy, std::to_string(salt), swapped);
        std::string text = writer.write(copy);
        bool unique = true;
        for (const auto& entry : swapped) {
            unique = unique && CountOf(text, entry.first) == 1;
        }
        if (!unique) {
            continue; // some text already held the placeholder: try another one
        }
        for (const auto& [placeholder, quoted] : swapped) {
            text.replace(text.find(placeholder), placeholder.size(), quoted);
        }
        return text;
    }
}
