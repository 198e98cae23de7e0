#include "udp/ReceiveFigures.h"

#include <algorithm>
#include <cmath>

SequenceFigures::SequenceFigures() : seen_(kWindow / 64, 0) {}

bool SequenceFigures::TestAndSet(std::uint64_t number) {
    const std::uint64_t bit = number % kWindow;
    std::uint64_t& word = seen_[bit / 64];
    const std::uint64_t mask = std::uint64_t{1} << (bit % 64);
    const bool was = (word & mask) != 0;
    word |= mask;
    return was;
}

void SequenceFigures::ClearAbove(std::uint64_t from, std::uint64_t to) {
    if (to - from >= kWindow) {
        std::fill(seen_.begin(), seen_.end(), 0);
        return;
    }
    for (std::uint64_t n = from + 1; n != to + 1; ++n) {
        const std::uint64_t bit = n % kWindow;
        if (bit % 64 == 0 && to - n >= 63) {
            seen_[bit / 64] = 0; // a whole word at once
            n += 63;
            continue;
        }
        seen_[bit / 64] &= ~(std::uint64_t{1} << (bit % 64));
    }
}

void SequenceFigures::Add(std::uint64_t number) {
    ++received_;
    if (received_ == 1) {
        lowest_ = highest_ = number;
        TestAndSet(number);
        distinct_ = 1;
        return;
    }
    lowest_ = std::min(lowest_, number);
    if (number > highest_) {
        ClearAbove(highest_, number);
        highest_ = number;
        TestAndSet(number);
        ++distinct_;
        return;
    }
    if (highest_ - number >= kWindow) {
        ++distinct_; // too old to tell: taken as new
        ++reordered_;
        return;
    }
    if (!TestAndSet(number)) {
        ++distinct_;
        ++reordered_;
    }
}

std::optional<std::uint64_t> SequenceFigures::Lowest() const {
    return received_ == 0 ? std::nullopt : std::optional<std::uint64_t>(lowest_);
}

std::optional<std::uint64_t> SequenceFigures::Highest() const {
    return received_ == 0 ? std::nullopt : std::optional<std::uint64_t>(highest_);
}

std::uint64_t SequenceFigures::Expected() const {
    return received_ == 0 ? 0 : highest_ - lowest_ + 1;
}

std::uint64_t SequenceFigures::Lost() const {
    const std::uint64_t expected = Expected();
    return expected > distinct_ ? expected - distinct_ : 0;
}

void DelayFigures::Add(std::uint64_t sentNs, std::int64_t arrivedNs) {
    const long double delay =
        static_cast<long double>(arrivedNs) - static_cast<long double>(sentNs);
    if (count_ == 0) {
        min_ = max_ = delay;
    } else {
        min_ = std::min(min_, delay);
        max_ = std::max(max_, delay);
        const auto change = static_cast<double>(std::fabs(delay - previous_));
        jitter_ += (change - jitter_) / 16.0;
    }
    previous_ = delay;
    sum_ += delay;
    ++count_;
}

double DelayFigures::MeanMs() const {
    return count_ == 0 ? 0.0 : static_cast<double>(sum_ / count_) / 1e6;
}

void ReceiveFigures::Add(const std::uint8_t* data, std::size_t size, std::int64_t arrivedNs) {
    ++datagrams_;
    bytes_ += size;
    if (size < layout_.End()) {
        ++tooShort_;
        return;
    }
    const StampReading stamps = ReadStamps(data, size, layout_);
    if (stamps.sequence) {
        std::uint64_t number = *stamps.sequence;
        if (layout_.SequenceSize() == 4 && sequence_.Received() != 0) {
            // A 4-byte number wraps: taken as the one nearest the highest seen, so a run past
            // 2^32 datagrams goes on counting.
            const std::uint64_t highest = *sequence_.Highest();
            const auto step = static_cast<std::int32_t>(static_cast<std::uint32_t>(number) -
                                                        static_cast<std::uint32_t>(highest));
            if (step >= 0 ||
                static_cast<std::uint64_t>(-static_cast<std::int64_t>(step)) <= highest) {
                number = highest + static_cast<std::uint64_t>(static_cast<std::int64_t>(step));
            }
        }
        sequence_.Add(number);
    }
    if (stamps.sendTime) {
        delay_.Add(*stamps.sendTime, arrivedNs);
    }
}
