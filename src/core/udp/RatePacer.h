#pragma once

#include <chrono>
#include <cstdint>

// The schedule of a run at a steady rate: datagram i of the run is due at start + i / rate, so
// the rate is kept over the whole run however late single wakes come. The caller asks how many
// datagrams are due at a moment of its own clock, sends them and says how many went out. A
// backlog older than kLargestBacklog (the process was paused, the machine cannot keep up) is
// skipped and counted as behind instead of being sent in a burst. No clock of its own: every
// time point is given, so it is tested with made-up times and runs under any loop.
class RatePacer final {
  public:
    using Clock = std::chrono::steady_clock;
    using TimePoint = Clock::time_point;

    static constexpr std::uint32_t kLowestRate = 1;
    static constexpr std::uint32_t kHighestRate = 10'000'000;
    static constexpr std::chrono::milliseconds kLargestBacklog{10};

    // A new run at `rate` datagrams a second (brought into kLowestRate..kHighestRate), its
    // first datagram due at `start`; the counts start from zero.
    void Start(TimePoint start, std::uint32_t rate);

    // The rate from the next datagram not yet due at `now` on: that one is due one interval of
    // the new rate after the last one due, or at `now` when that has passed already. Datagrams
    // due before `now` stay due; the counts go on.
    void SetRate(TimePoint now, std::uint32_t rate);

    // How many datagrams are due by `now` and neither sent nor skipped. When the oldest of them
    // was due more than kLargestBacklog before `now`, all of them are skipped (counted in
    // Behind()) and the answer is 0.
    std::uint64_t Due(TimePoint now);

    // `count` of the datagrams Due reported went out (never more than it reported).
    void Sent(std::uint64_t count);

    // When the first datagram not yet sent or skipped is due; in the past while some are due.
    TimePoint NextDue() const { return DueTime(accounted_); }
    // When the first datagram not yet due at `now` is due: always after `now`.
    TimePoint NextDueAfter(TimePoint now) const { return DueTime(DueBy(now)); }

    std::uint32_t Rate() const { return rate_; }
    std::uint64_t SentCount() const { return sent_; }
    std::uint64_t Behind() const { return behind_; }

  private:
    // The number of datagrams of the run due by `t` (datagram i is due by t when its due time
    // is at or before t).
    std::uint64_t DueBy(TimePoint t) const;
    TimePoint DueTime(std::uint64_t index) const;

    TimePoint segmentStart_{};       // when datagram segmentFirst_ is due
    std::uint64_t segmentFirst_ = 0; // the first datagram at the current rate
    std::uint32_t rate_ = 1000;
    // When the oldest datagram still owed from before the last rate change was due.
    TimePoint carriedDue_{};
    std::uint64_t accounted_ = 0; // sent or skipped
    std::uint64_t sent_ = 0;
    std::uint64_t behind_ = 0;
};
