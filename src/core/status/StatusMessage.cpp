/*
 * Builds the English text of a message from its format and arguments.
 */
#include "status/StatusMessage.h"

StatusMessage StatusMessage::Plain(std::string text) {
    StatusMessage message;
    message.args[0] = std::move(text);
    message.argCount = 1;
    return message;
}

std::string StatusMessage::Text() const {
    if (format == nullptr) {
        return args[0];
    }
    std::string text;
    for (const char* p = format; *p != '\0'; ++p) {
        // With two arguments "%2" is replaced, while "%3", "%0" and a lone "%" are copied as they
        // stand.
        const int n = p[0] == '%' && p[1] >= '1' && p[1] <= '9' ? p[1] - '0' : 0;
        if (n >= 1 && n <= argCount) {
            text += args[static_cast<std::size_t>(n - 1)];
            ++p;
        } else {
            text += *p;
        }
    }
    return text;
}
