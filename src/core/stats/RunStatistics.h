#pragma once

#include "log/Mutex.h"
#include "status/StatusMessage.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

// The figures of one run of automatic sending, as the statistics window shows and exports them:
// a point every 250 ms for the plot of the last minute, a row every second for the whole run
// (bounded: a day of rows is a few megabytes, an hour about 90 KB; never one record per
// datagram), the totals, and the failure that ended the run. Everything counted is what the
// system took; datagrams this host dropped are counted apart. Fed by the sender, read by the
// window: every member takes the object's lock, so they may be on different threads.
class RunStatistics final {
  public:
    using Clock = std::chrono::steady_clock;

    static constexpr std::chrono::milliseconds kPointSpan{250};
    static constexpr std::size_t kPlotPoints = 240; // 60 s
    static constexpr std::size_t kMaxRows = 86400;  // one day; older rows give way

    // What one 250 ms point or one second holds.
    struct Interval {
        std::uint64_t datagrams = 0;
        std::uint64_t bytes = 0;     // payload
        std::uint64_t wireBytes = 0; // payload with the UDP and IP headers
        std::uint64_t dropped = 0;
        double requestedRate = 0; // datagrams a second; 0 outside rate mode
    };
    struct Point {
        std::int64_t index = 0; // 250 ms steps since the run started
        Interval figures;
    };
    struct Row {
        std::uint32_t second = 0; // since the run started
        std::uint32_t datagrams = 0;
        std::uint32_t dropped = 0;
        float requestedRate = 0;
        std::uint64_t bytes = 0;
    };
    struct Failure {
        StatusMessage message; // as the error box showed it
        int error = 0;         // the system's error number; 0 when there is none
    };
    // A copy of everything, taken under the lock.
    struct Snapshot {
        bool started = false; // a run has started since construction or Clear
        bool running = false;
        double seconds = 0; // the run's length so far, or its whole length once ended
        Interval totals;
        std::uint64_t behind = 0; // datagrams skipped as behind schedule (rate mode)
        std::optional<std::uint64_t> firstSequence;
        std::optional<std::uint64_t> lastSequence;
        std::deque<Point> points; // the last minute, oldest first, the point being filled last
        // The seconds the newest point covers: a whole point, but for an ended run only up to
        // its end (a stop within a point leaves that point short).
        double newestPointSeconds = 0.25;
        std::optional<Failure> failure;
    };

    RunStatistics() = default;
    RunStatistics(const RunStatistics&) = delete;
    RunStatistics& operator=(const RunStatistics&) = delete;

    // A new run starts at `now`: everything of the last one goes.
    void Start(Clock::time_point now, double requestedRate = 0);
    // `datagrams` taken by the system with `bytes` of payload, each with `headerBytes` of UDP and
    // IP headers, and `dropped` dropped by this host, at `now`. Ignored outside a run.
    void Record(Clock::time_point now, std::uint64_t datagrams, std::uint64_t bytes,
                std::uint64_t dropped, std::uint32_t headerBytes);
    void SetRequestedRate(double rate);
    void AddBehind(std::uint64_t count);
    // Datagrams numbered `first` to `last` were taken; the run's first number is kept.
    void NoteSequences(std::uint64_t first, std::uint64_t last);
    // The run ended at `now`, by `failure` when one ended it.
    void Stop(Clock::time_point now, std::optional<Failure> failure = std::nullopt);
    // Forgets the last run; a run going on starts afresh at `now`.
    void Clear(Clock::time_point now);

    // The figures as of `now`: the points up to `now` (empty ones for quiet spans).
    Snapshot Take(Clock::time_point now);
    // The per-second rows of the run, the second being filled last.
    std::vector<Row> Rows();

  private:
    void AdvanceTo(std::int64_t index);
    void CloseSecond(std::uint32_t second);

    Mutex mutex_;
    bool started_ = false;
    bool running_ = false;
    Clock::time_point start_{};
    Clock::time_point end_{};
    double requestedRate_ = 0;
    Interval totals_;
    std::uint64_t behind_ = 0;
    std::optional<std::uint64_t> firstSequence_;
    std::optional<std::uint64_t> lastSequence_;
    std::optional<Failure> failure_;
    std::deque<Point> points_;
    std::deque<Row> rows_;
    Row currentRow_;
};

// The system's own name of an error number ("EMSGSIZE"); empty when it has none.
std::string ErrorName(int error);
