#include "udp/RatePacer.h"

#include <algorithm>

namespace {

constexpr std::int64_t kNsPerSecond = 1'000'000'000;

std::uint32_t Bounded(std::uint32_t rate) {
    return std::clamp(rate, RatePacer::kLowestRate, RatePacer::kHighestRate);
}

} // namespace

void RatePacer::Start(TimePoint start, std::uint32_t rate) {
    *this = RatePacer{};
    segmentStart_ = start;
    rate_ = Bounded(rate);
}

void RatePacer::SetRate(TimePoint now, std::uint32_t rate) {
    rate = Bounded(rate);
    if (rate == rate_) {
        return;
    }
    const std::uint64_t due = DueBy(now);
    if (due == segmentFirst_) {
        // Nothing due at the old rate yet (a run not begun): the first one keeps its time.
        rate_ = rate;
        return;
    }
    const TimePoint last = DueTime(due - 1);
    if (accounted_ < due) {
        carriedDue_ = DueTime(accounted_);
    }
    rate_ = rate;
    segmentFirst_ = due;
    segmentStart_ =
        std::max(now, last + std::chrono::nanoseconds((kNsPerSecond + rate_ - 1) / rate_));
}

std::uint64_t RatePacer::DueBy(TimePoint t) const {
    if (t < segmentStart_) {
        return segmentFirst_;
    }
    // Whole seconds and the rest apart, so that a run of days at the highest rate does not
    // overflow 64 bits.
    const std::int64_t elapsed = std::chrono::nanoseconds(t - segmentStart_).count();
    const auto seconds = static_cast<std::uint64_t>(elapsed / kNsPerSecond);
    const auto rest = static_cast<std::uint64_t>(elapsed % kNsPerSecond);
    return segmentFirst_ + seconds * rate_ + rest * rate_ / kNsPerSecond + 1;
}

RatePacer::TimePoint RatePacer::DueTime(std::uint64_t index) const {
    if (index < segmentFirst_) {
        return carriedDue_;
    }
    // Datagram j of the segment is due at the first nanosecond at or after j / rate.
    const std::uint64_t j = index - segmentFirst_;
    const std::uint64_t seconds = j / rate_;
    const std::uint64_t rest = j % rate_;
    const std::uint64_t restNs = (rest * kNsPerSecond + rate_ - 1) / rate_;
    return segmentStart_ + std::chrono::seconds(seconds) + std::chrono::nanoseconds(restNs);
}

std::uint64_t RatePacer::Due(TimePoint now) {
    const std::uint64_t due = DueBy(now);
    if (due <= accounted_) {
        return 0;
    }
    if (now - DueTime(accounted_) > kLargestBacklog) {
        behind_ += due - accounted_;
        accounted_ = due;
        return 0;
    }
    return due - accounted_;
}

void RatePacer::Sent(std::uint64_t count) {
    accounted_ += count;
    sent_ += count;
}
