#include "status/AppStatus.h"

namespace {

StatusSink* statusSink = nullptr;

} // namespace

void SetAppStatus(const std::string& text) {
    if (statusSink != nullptr) {
        statusSink->ShowStatus(text);
    }
}

StatusSink* SetAppStatusSink(StatusSink* sink) {
    StatusSink* previous = statusSink;
    statusSink = sink;
    return previous;
}
