#pragma once

#include "udp/AutoSendTimer.h"

#include <QObject>

#include <cstdint>

// The automatic-send timer on the Qt event loop. Interval 0 never ticks; intervals above what
// QTimer takes are counted down in chunks, so a tick never comes early.
class QtAutoSendTimer final : public QObject, public AutoSendTimer {
    Q_OBJECT
  public:
    explicit QtAutoSendTimer(QObject* parent = nullptr);
    ~QtAutoSendTimer() override;

    void SetEnabled(bool enabled) override;
    void SetInterval(std::uint32_t milliseconds) override;

    bool IsEnabled() const;
    std::uint32_t Interval() const;

  signals:
    // One full interval has passed while enabled.
    void timeout();
};
