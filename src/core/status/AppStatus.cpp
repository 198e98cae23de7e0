/*
 * Routes status texts to the one registered sink, or holds them while a batch is open. The depth,
 * the flag and the remembered message are shared by both SetAppStatus overloads and the batch
 * destructor, without a lock.
 */
#include "status/AppStatus.h"

namespace {

StatusSink* statusSink = nullptr;

int batchDepth = 0;
bool batchHasText = false;
// Keeps its strings' capacity, so remembering a text allocates nothing.
StatusMessage batchMessage;

void Show(const StatusMessage& message) {
    if (message.format == nullptr) {
        statusSink->ShowStatus(message.args[0]);
    } else {
        statusSink->ShowStatusMessage(message);
    }
}

} // namespace

void SetAppStatus(std::string_view text) {
    if (batchDepth > 0) {
        batchMessage.format = nullptr;
        batchMessage.args[0].assign(text);
        batchMessage.argCount = 1;
        batchHasText = true;
        return;
    }
    if (statusSink != nullptr) {
        statusSink->ShowStatus(std::string(text));
    }
}

void SetAppStatus(const StatusMessage& message) {
    if (batchDepth > 0) {
        // Copied part by part into the existing strings, since assign can reuse their capacity.
        batchMessage.format = message.format;
        for (int i = 0; i < StatusMessage::kMaxArgs; ++i) {
            batchMessage.args[static_cast<std::size_t>(i)].assign(
                message.args[static_cast<std::size_t>(i)]);
        }
        batchMessage.argCount = message.argCount;
        batchHasText = true;
        return;
    }
    if (statusSink != nullptr) {
        Show(message);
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
    // Nested batches: going from depth 2 to 1 shows nothing, and going from 1 to 0 shows the last
    // text set at either level.
    if (--batchDepth > 0 || !batchHasText) {
        return;
    }
    batchHasText = false;
    if (statusSink != nullptr) {
        Show(batchMessage);
    }
}
