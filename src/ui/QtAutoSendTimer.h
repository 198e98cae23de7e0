#pragma once

#include "udp/AutoSendTimer.h"

#include <QDeadlineTimer>
#include <QObject>

#include <cstdint>

class QTimer;

// The automatic-send timer on the Qt event loop. Interval 0 never ticks; intervals above what
// QTimer takes are counted down in chunks, so a tick never comes early. A deadline of its own
// (a steady rate's next datagram) ticks once, to the millisecond.
class QtAutoSendTimer final : public QObject, public AutoSendTimer {
    Q_OBJECT
  public:
    explicit QtAutoSendTimer(QObject* parent = nullptr);
    ~QtAutoSendTimer() override;

    // Every call with true starts a full new countdown of the interval set last; false cancels it.
    void SetEnabled(bool enabled) override;
    void SetInterval(std::uint32_t milliseconds) override;
    void SetDeadline(std::chrono::steady_clock::time_point deadline) override;

    bool IsEnabled() const;
    std::uint32_t Interval() const;

    // The longest single wait handed to QTimer; longer intervals are waited for in several such
    // waits. Only tests change it (1 to INT_MAX; the default is one day).
    void SetMaxWaitChunk(std::uint32_t milliseconds);

  signals:
    // One full interval has passed while enabled.
    void timeout();

  private:
    void StartCountdown();
    void WaitForDeadline();
    void OnWaitElapsed();

    QTimer* wait_ = nullptr;  // single shot, one chunk of the countdown at a time
    QDeadlineTimer deadline_; // the end of the running countdown
    bool enabled_ = false;
    std::uint32_t interval_ = 1000;
    std::uint32_t runningInterval_ = 0; // the interval taken at the last enabling
    bool oneTick_ = false;              // waiting for a deadline given by SetDeadline
    std::uint32_t maxWaitChunk_ = 24u * 60u * 60u * 1000u;
};
