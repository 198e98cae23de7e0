#pragma once

#include <QWidget>

#include <cstdint>

// The log window. (Placeholder until the window is built.)
class TfrmLog final : public QWidget {
    Q_OBJECT
public:
    explicit TfrmLog(QWidget* parent = nullptr);
    ~TfrmLog() override;

    // The logger's callback target: queues a copy of the text. Any thread.
    void OnLog(const char* text);

    std::uint32_t maxLines = 1000;
};

extern TfrmLog* frmLog;
