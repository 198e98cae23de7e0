#include "QtAutoSendTimer.h"

#include <QTimer>

#include <algorithm>
#include <limits>

QtAutoSendTimer::QtAutoSendTimer(QObject* parent) : QObject(parent), wait_(new QTimer(this)) {
    wait_->setSingleShot(true);
    // A coarse timer may fire up to 5 % early; the deadline check would absorb that, but short
    // intervals should also be kept accurately.
    wait_->setTimerType(Qt::PreciseTimer);
    connect(wait_, &QTimer::timeout, this, &QtAutoSendTimer::OnWaitElapsed);
}

QtAutoSendTimer::~QtAutoSendTimer() = default;

void QtAutoSendTimer::SetEnabled(bool enabled) {
    enabled_ = enabled;
    wait_->stop();
    if (enabled_) {
        StartCountdown();
    }
}

void QtAutoSendTimer::SetInterval(std::uint32_t milliseconds) {
    interval_ = milliseconds;
}

bool QtAutoSendTimer::IsEnabled() const {
    return enabled_;
}

std::uint32_t QtAutoSendTimer::Interval() const {
    return interval_;
}

void QtAutoSendTimer::SetMaxWaitChunk(std::uint32_t milliseconds) {
    // QTimer takes an int; anything above INT_MAX would wrap.
    maxWaitChunk_ = std::clamp<std::uint32_t>(milliseconds, 1, std::numeric_limits<int>::max());
}

void QtAutoSendTimer::StartCountdown() {
    runningInterval_ = interval_;
    if (runningInterval_ == 0) {
        return;
    }
    deadline_ = QDeadlineTimer(static_cast<qint64>(runningInterval_), Qt::PreciseTimer);
    WaitForDeadline();
}

void QtAutoSendTimer::WaitForDeadline() {
    // Round up, so that the wait never ends before the deadline.
    const qint64 remainingNs = std::max<qint64>(deadline_.remainingTimeNSecs(), 0);
    const qint64 remainingMs = (remainingNs + 999999) / 1000000;
    const qint64 chunk = std::clamp<qint64>(remainingMs, 1, maxWaitChunk_);
    wait_->start(static_cast<int>(chunk));
}

void QtAutoSendTimer::OnWaitElapsed() {
    if (!enabled_ || runningInterval_ == 0) {
        return;
    }
    if (!deadline_.hasExpired()) {
        WaitForDeadline();
        return;
    }
    // The next countdown starts now, before the handler runs, so the handler's own time does not
    // delay the following tick; the handler may still stop or restart the timer.
    deadline_ = QDeadlineTimer(static_cast<qint64>(runningInterval_), Qt::PreciseTimer);
    WaitForDeadline();
    emit timeout();
}
