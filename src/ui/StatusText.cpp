/*
 * Turns a StatusMessage into display text: its format is translated first, then its local 8-bit
 * arguments are converted and filled in.
 */
#include "StatusText.h"

#include <QCoreApplication>

#include <array>

namespace {

QString FromLocal(const std::string& text) {
    return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

QString TranslatedStatus(const StatusMessage& message) {
    // Without a format, args[0] already holds the whole text and argCount is not looked at.
    if (message.format == nullptr) {
        return FromLocal(message.args[0]);
    }
    const QString format = QCoreApplication::translate(kStatusContext, message.format);
    std::array<QString, StatusMessage::kMaxArgs> args;
    for (int i = 0; i < message.argCount; ++i) {
        args[static_cast<std::size_t>(i)] = FromLocal(message.args[static_cast<std::size_t>(i)]);
    }
    // All arguments in one call: an argument that holds "%2" is not taken for a placeholder.
    switch (message.argCount) {
    case 0:
        return format;
    case 1:
        return format.arg(args[0]);
    case 2:
        return format.arg(args[0], args[1]);
    // Three arguments end up here, so kMaxArgs must be at least 3.
    default:
        return format.arg(args[0], args[1], args[2]);
    }
}
