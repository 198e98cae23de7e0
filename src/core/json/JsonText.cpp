#include "json/JsonText.h"

#include "text/Utf8.h"

#include <json/json.h>

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

namespace {

// A JSON string literal with every byte from 0x20 up written as it is, appended to `out`.
void AppendQuotedBytes(std::string& out, const std::string& text) {
    out += '"';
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
            if (static_cast<unsigned char>(c) < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(c));
                out += escaped;
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

std::string QuoteBytes(const std::string& text) {
    std::string out;
    AppendQuotedBytes(out, text);
    return out;
}

// About the length of the literal the StyledWriter makes of the valid UTF-8 `text` (it writes
// every code point from U+0080 up as \uXXXX), so that room for it is made once.
std::size_t QuotedLength(const std::string& text) {
    std::size_t length = 2;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '"' || byte == '\\' || byte == '\b' || byte == '\f' || byte == '\n' ||
            byte == '\r' || byte == '\t') {
            length += 2;
        } else if (byte < 0x20) {
            length += 6;
        } else if (byte < 0x80) {
            length += 1;
        } else if ((byte & 0xC0) != 0x80) {
            length += byte >= 0xF0 ? 12 : 6; // a lead byte: one code point
        }
    }
    return length;
}

// The literal the StyledWriter makes of the valid UTF-8 `text`, appended to `out`: made by the
// writer itself, a piece at a time, so that the text is never copied whole.
void AppendQuotedUtf8(std::string& out, const std::string& text) {
    constexpr std::size_t kPiece = 65536;
    Json::StyledWriter writer;
    out += '"';
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = std::min(text.size(), at + kPiece);
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
            ++end; // pieces end between code points
        }
        const std::string quoted =
            writer.write(Json::Value(text.data() + at, text.data() + end)); // "\"...\"\n"
        out.append(quoted, 1, quoted.size() - 3);
        at = end;
    }
    out += '"';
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

std::string StyledJsonTextWithString(Json::Value& root, Json::Value& slot,
                                     const std::string& text) {
    const bool utf8 = IsValidUtf8(text);
    for (int salt = 0;; ++salt) {
        const std::string token = "@korvane-text-" + std::to_string(salt);
        slot = token;
        const std::string around = StyledJsonText(root);
        const std::string quotedToken = "\"" + token + "\"";
        const std::size_t at = around.find(quotedToken);
        if (at == std::string::npos || around.find(quotedToken, at + 1) != std::string::npos) {
            continue; // some text already held the placeholder: try another one
        }
        std::string document;
        document.reserve(around.size() - quotedToken.size() +
                         (utf8 ? QuotedLength(text) : text.size() + 2));
        document.append(around, 0, at);
        if (utf8) {
            AppendQuotedUtf8(document, text);
        } else {
            AppendQuotedBytes(document, text);
        }
        document.append(around, at + quotedToken.size(), std::string::npos);
        return document;
    }
}

std::string StyledJsonText(const Json::Value& root) {
    Json::StyledWriter writer;
    for (int salt = 0;; ++salt) {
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
