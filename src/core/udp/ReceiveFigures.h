#pragma once

#include "udp/Stamps.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// The sequence numbers of the datagrams that arrived, in arrival order, summed up as a loss test
// reads them. Numbers are tracked exactly within a window of the last kWindow numbers below the
// highest one seen; an arrival older than that is taken as new (and reordered), never as a
// duplicate, so memory stays fixed however long a run lasts.
class SequenceFigures final {
  public:
    static constexpr std::uint64_t kWindow = std::uint64_t{1} << 24;

    SequenceFigures();

    void Add(std::uint64_t number);

    std::uint64_t Received() const { return received_; }
    std::uint64_t Distinct() const { return distinct_; }
    // Nothing until a number has arrived.
    std::optional<std::uint64_t> Lowest() const;
    std::optional<std::uint64_t> Highest() const;
    // highest - lowest + 1; 0 before the first number.
    std::uint64_t Expected() const;
    // Expected - distinct: the numbers in the range that never arrived.
    std::uint64_t Lost() const;
    // Received - distinct.
    std::uint64_t Duplicates() const { return received_ - distinct_; }
    // Arrivals below the highest number seen before them, duplicates not counted.
    std::uint64_t Reordered() const { return reordered_; }

  private:
    bool TestAndSet(std::uint64_t number);
    void ClearAbove(std::uint64_t from, std::uint64_t to); // (from, to]

    std::vector<std::uint64_t> seen_; // one bit per number, modulo kWindow
    std::uint64_t received_ = 0;
    std::uint64_t distinct_ = 0;
    std::uint64_t reordered_ = 0;
    std::uint64_t lowest_ = 0;
    std::uint64_t highest_ = 0;
};

// One-way delay (arrival time less send time) and the interarrival jitter of RFC 3550: J moves
// by (|D| - J) / 16 at each arrival, D being the change of the delay from the arrival before.
// Times in nanoseconds; the figures in milliseconds.
class DelayFigures final {
  public:
    // `sentNs` is the stamp as it arrived, any 64-bit value.
    void Add(std::uint64_t sentNs, std::int64_t arrivedNs);

    std::uint64_t Count() const { return count_; }
    // 0 before the first arrival; negative when the clocks of sender and receiver differ so.
    double MinimumMs() const { return count_ == 0 ? 0.0 : static_cast<double>(min_) / 1e6; }
    double MeanMs() const;
    double MaximumMs() const { return count_ == 0 ? 0.0 : static_cast<double>(max_) / 1e6; }
    double JitterMs() const { return jitter_ / 1e6; }

  private:
    // Wider than 64 bits: the delay of a stamp of any bytes fits, exact for the delays of real
    // clocks.
    std::uint64_t count_ = 0;
    long double min_ = 0;
    long double max_ = 0;
    long double sum_ = 0;
    long double previous_ = 0;
    double jitter_ = 0;
};

// What a receiver counts: every datagram and its bytes, and from those long enough for the
// stamps of `layout`, their sequence and delay figures. A datagram too short for every stamp that
// is on is counted apart and read no further.
class ReceiveFigures final {
  public:
    explicit ReceiveFigures(const StampLayout& layout) : layout_(layout) {}

    // One datagram; `arrivedNs` is its arrival time (CLOCK_REALTIME, nanoseconds), used only for
    // the delay.
    void Add(const std::uint8_t* data, std::size_t size, std::int64_t arrivedNs);

    const StampLayout& Layout() const { return layout_; }
    std::uint64_t Datagrams() const { return datagrams_; }
    std::uint64_t Bytes() const { return bytes_; }
    std::uint64_t TooShort() const { return tooShort_; }
    const SequenceFigures& Sequence() const { return sequence_; }
    const DelayFigures& Delay() const { return delay_; }

  private:
    StampLayout layout_;
    std::uint64_t datagrams_ = 0;
    std::uint64_t bytes_ = 0;
    std::uint64_t tooShort_ = 0;
    SequenceFigures sequence_;
    DelayFigures delay_;
};
