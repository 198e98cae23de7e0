#include "status/AppStatus.h"

namespace {

StatusSink* statusSink = nullptr;

int batchDepth = 0;
bool batchHasText = false;
std::string batchText; // keeps its capacity, so remembering a text allocates nothing

} // namespace

void SetAppStatus(std::string_view text) {
    if (batchDepth > 0) {
        batchText.assign(text);
        batchHasText = true;
        return;
    }
    if (statusSink != nullptr) {
        statusSink->ShowStatus(std::string(text));
    }
}

StatusSink* SetAppStatusSink(StatusSink* sink) {
    StatusSink* previous = statusSink;
    statusSink = sink;
    return previous;
}

StatusLineBatch::StatusLineBatch() {
    ++batchDepth;
}

StatusLineBatch::~StatusLineBatch() {
    if (--batchDepth > 0 || !batchHasText) {
        return;
    }
    batchHasText = false;
    if (statusSink != nullptr) {
        statusSink->ShowStatus(batchText);
    }
}
