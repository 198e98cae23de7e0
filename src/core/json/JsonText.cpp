#include "json/JsonText.h"

#include "text/Utf8.h"

#include <json/json.h>

#include <cstdio>
#include <utility>
#include <vector>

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
