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
    oneTick_ = false;
    wait_->stop();
    if (enabled_) {
        StartCountdown();
    }
}

void QtAutoSendTimer::SetInterval(std::uint32_t milliseconds) {
    interval_ = milliseconds;
}

void QtAutoSendTimer::SetDeadline(std::chrono::steady_clock::time_point deadline) {
    wait_->stop();
    enabled_ = true;
    oneTick_ = true;
    // QDeadlineTimer's precise clock is the steady clock: the remaining time carries over.
    const auto remaining = std::chrono::duration_cast<std::chrono::nanoseconds>(
        deadline - std::chrono::steady_clock::now());
    deadline_ = QDeadlineTimer(Qt::PreciseTimer);
    deadline_.setPreciseRemainingTime(0, std::max<qint64>(remaining.count(), 0), Qt::PreciseTimer);
    WaitForDeadline();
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
    // Round up, so that the wait never ends before the deadline; a deadline already passed is
    // waited for not at all.
    const qint64 remainingNs = std::max<qint64>(deadline_.remainingTimeNSecs(), 0);
    const qint64 remainingMs = (remainingNs + 999999) / 1000000;
    const qint64 chunk = remainingMs == 0 ? 0 : std::clamp<qint64>(remainingMs, 1, maxWaitChunk_);
    wait_->start(static_cast<int>(chunk));
}

void QtAutoSendTimer::OnWaitElapsed() {
    if (!enabled_ || (runningInterval_ == 0 && !oneTick_)) {
        return;
    }
    if (!deadline_.hasExpired()) {
        WaitForDeadline();
        return;
    }
    if (oneTick_) {
        oneTick_ = false;
        enabled_ = false;
        emit timeout();
        return;
    }
    // The next countdown ends one interval after this one ended, not one interval after now, so
    // neither the handler's time nor the event loop's lateness stretches the period. When ticks
    // fell behind by whole intervals, the ends passed meanwhile make one tick, due at once (as
    // a periodic timerfd's expirations do). The wait starts before the handler runs; the handler
    // may still stop or restart the timer.
    const qint64 intervalNs = static_cast<qint64>(runningInterval_) * 1000000;
    const qint64 nowNs = QDeadlineTimer::current(Qt::PreciseTimer).deadlineNSecs();
    qint64 nextNs = deadline_.deadlineNSecs() + intervalNs;
    if (nextNs <= nowNs) {
        nextNs += (nowNs - nextNs) / intervalNs * intervalNs;
    }
    deadline_.setPreciseDeadline(nextNs / 1000000000, nextNs % 1000000000, Qt::PreciseTimer);
    WaitForDeadline();
    emit timeout();
}
