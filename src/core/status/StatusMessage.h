#pragma once

#include "text/Translatable.h"

#include <array>
#include <string>
#include <utility>

// A text for the user as its parts: an English format whose "%1", "%2" and "%3" stand for the
// arguments (names, numbers, system messages), so that an interface can show a translation of
// the format with the arguments where that language puts them. The English text is what logs
// and scripts see. Formats are static texts marked with QT_TRANSLATE_NOOP in the context
// kStatusContext; a message without a format is a ready-made text shown as it is.
struct StatusMessage {
    static constexpr int kMaxArgs = 3;

    StatusMessage() = default;
    explicit StatusMessage(const char* format) : format(format) {}
    StatusMessage(const char* format, std::string arg1) : format(format), args{std::move(arg1)} {
        argCount = 1;
    }
    StatusMessage(const char* format, std::string arg1, std::string arg2)
        : format(format), args{std::move(arg1), std::move(arg2)} {
        argCount = 2;
    }
    StatusMessage(const char* format, std::string arg1, std::string arg2, std::string arg3)
        : format(format), args{std::move(arg1), std::move(arg2), std::move(arg3)} {
        argCount = 3;
    }
    // A ready-made text, shown untranslated.
    static StatusMessage Plain(std::string text);

    // The English text: the format with each "%n" replaced by its argument in one pass (an
    // argument that itself holds "%2" stays as it is). Never throws except on allocation.
    std::string Text() const;
    bool IsEmpty() const { return format == nullptr ? args[0].empty() : *format == '\0'; }

    const char* format = nullptr; // static; nullptr for a ready-made text in args[0]
    std::array<std::string, kMaxArgs> args;
    int argCount = 0;
};

// The translation context of the formats the core gives the status line.
inline constexpr char kStatusContext[] = "AppStatus";
