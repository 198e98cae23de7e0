#include "Output.h"

#include "text/SystemErrorText.h"

#include <json/json.h>

#include <cerrno>
#include <cstdio>
#include <type_traits>

std::string Summary::Json() const {
    Json::Value object(Json::objectValue);
    for (const auto& [key, value] : figures_) {
        std::visit(
            [&object, &key = key](const auto& v) {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, std::uint64_t>) {
                    object[key] = Json::Value(static_cast<Json::UInt64>(v));
                } else {
                    object[key] = Json::Value(v);
                }
            },
            value);
    }
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, object);
}

std::string Fixed(double value, int decimals) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    return buffer;
}

LiveLine::LiveLine(bool enabled) : enabled_(enabled) {}

LiveLine::~LiveLine() {
    Clear();
}

bool LiveLine::Due() const {
    return enabled_ && std::chrono::steady_clock::now() - last_ >= kPeriod;
}

void LiveLine::Show(const std::string& text) {
    if (!enabled_) {
        return;
    }
    last_ = std::chrono::steady_clock::now();
    // Back to the start of the line, the text, the rest of the old one erased.
    std::fprintf(stderr, "\r%s\033[K", text.c_str());
    std::fflush(stderr);
    shown_ = true;
}

void LiveLine::Clear() {
    if (shown_) {
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
        shown_ = false;
    }
}

void TellError(const std::string& text) {
    std::fprintf(stderr, "korvane-cli: %s\n", text.c_str());
}

namespace {

bool outputFailed = false;
int outputError = 0;

} // namespace

void FlushStandardOutput() {
    errno = 0;
    if ((std::fflush(stdout) != 0 || std::ferror(stdout) != 0) && !outputFailed) {
        outputFailed = true;
        outputError = errno;
    }
}

std::string StandardOutputFailure() {
    FlushStandardOutput();
    if (!outputFailed) {
        return {};
    }
    return outputError != 0 ? SystemErrorText(outputError) : "the write failed";
}
