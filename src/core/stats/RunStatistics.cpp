#include "stats/RunStatistics.h"

#include "udp/SocketPlatform.h"

#include <cstring>

namespace {

std::int64_t PointIndex(RunStatistics::Clock::duration since) {
    return since < RunStatistics::Clock::duration::zero() ? 0 : since / RunStatistics::kPointSpan;
}

} // namespace

void RunStatistics::Start(Clock::time_point now, double requestedRate) {
    const ScopedLock<Mutex> lock(mutex_);
    started_ = running_ = true;
    start_ = end_ = now;
    requestedRate_ = requestedRate;
    totals_ = Interval{};
    totals_.requestedRate = requestedRate;
    behind_ = 0;
    firstSequence_.reset();
    lastSequence_.reset();
    failure_.reset();
    points_.clear();
    points_.push_back(Point{0, Interval{0, 0, 0, 0, requestedRate}});
    rows_.clear();
    currentRow_ = Row{0, 0, 0, static_cast<float>(requestedRate), 0};
}

void RunStatistics::AdvanceTo(std::int64_t index) {
    if (points_.empty() || index <= points_.back().index) {
        return;
    }
    // A quiet span longer than the plot leaves only the plot's worth of empty points.
    std::int64_t next = points_.back().index + 1;
    if (index - next >= static_cast<std::int64_t>(kPlotPoints)) {
        next = index - static_cast<std::int64_t>(kPlotPoints) + 1;
    }
    for (; next <= index; ++next) {
        points_.push_back(Point{next, Interval{0, 0, 0, 0, requestedRate_}});
    }
    while (points_.size() > kPlotPoints) {
        points_.pop_front();
    }
    const auto second = static_cast<std::uint32_t>(index * kPointSpan.count() / 1000);
    if (second != currentRow_.second) {
        CloseSecond(second);
    }
}

void RunStatistics::CloseSecond(std::uint32_t second) {
    // Seconds in between had nothing; each still gets its row, so the export has one a second.
    for (std::uint32_t s = currentRow_.second; s < second; ++s) {
        rows_.push_back(currentRow_);
        currentRow_ = Row{s + 1, 0, 0, static_cast<float>(requestedRate_), 0};
    }
    while (rows_.size() > kMaxRows) {
        rows_.pop_front();
    }
}

void RunStatistics::Record(Clock::time_point now, std::uint64_t datagrams, std::uint64_t bytes,
                           std::uint64_t dropped, std::uint32_t headerBytes) {
    const ScopedLock<Mutex> lock(mutex_);
    if (!running_) {
        return;
    }
    AdvanceTo(PointIndex(now - start_));
    Interval& point = points_.back().figures;
    const std::uint64_t wire = bytes + datagrams * headerBytes;
    point.datagrams += datagrams;
    point.bytes += bytes;
    point.wireBytes += wire;
    point.dropped += dropped;
    totals_.datagrams += datagrams;
    totals_.bytes += bytes;
    totals_.wireBytes += wire;
    totals_.dropped += dropped;
    currentRow_.datagrams += static_cast<std::uint32_t>(datagrams);
    currentRow_.dropped += static_cast<std::uint32_t>(dropped);
    currentRow_.bytes += bytes;
}

void RunStatistics::SetRequestedRate(double rate) {
    const ScopedLock<Mutex> lock(mutex_);
    requestedRate_ = rate;
    totals_.requestedRate = rate;
    if (!points_.empty()) {
        points_.back().figures.requestedRate = rate;
    }
    currentRow_.requestedRate = static_cast<float>(rate);
}

void RunStatistics::AddBehind(std::uint64_t count) {
    const ScopedLock<Mutex> lock(mutex_);
    behind_ += count;
}

void RunStatistics::NoteSequences(std::uint64_t first, std::uint64_t last) {
    const ScopedLock<Mutex> lock(mutex_);
    if (!running_) {
        return;
    }
    if (!firstSequence_) {
        firstSequence_ = first;
    }
    lastSequence_ = last;
}

void RunStatistics::Stop(Clock::time_point now, std::optional<Failure> failure) {
    const ScopedLock<Mutex> lock(mutex_);
    if (!running_) {
        return;
    }
    // A stop on a point's boundary opens no empty point after the last one.
    AdvanceTo(PointIndex(now - start_ - Clock::duration(1)));
    running_ = false;
    end_ = now;
    failure_ = std::move(failure);
}

void RunStatistics::Clear(Clock::time_point now) {
    bool wasRunning = false;
    double rate = 0;
    {
        const ScopedLock<Mutex> lock(mutex_);
        wasRunning = running_;
        rate = requestedRate_;
        started_ = running_ = false;
        points_.clear();
        rows_.clear();
        totals_ = Interval{};
        behind_ = 0;
        firstSequence_.reset();
        lastSequence_.reset();
        failure_.reset();
    }
    if (wasRunning) {
        Start(now, rate);
    }
}

RunStatistics::Snapshot RunStatistics::Take(Clock::time_point now) {
    const ScopedLock<Mutex> lock(mutex_);
    if (running_) {
        AdvanceTo(PointIndex(now - start_));
        end_ = now;
    }
    Snapshot snapshot;
    snapshot.started = started_;
    snapshot.running = running_;
    snapshot.seconds = started_ ? std::chrono::duration<double>(end_ - start_).count() : 0.0;
    snapshot.totals = totals_;
    snapshot.behind = behind_;
    snapshot.firstSequence = firstSequence_;
    snapshot.lastSequence = lastSequence_;
    snapshot.points = points_;
    snapshot.newestPointSeconds = std::chrono::duration<double>(kPointSpan).count();
    if (started_ && !running_ && !points_.empty()) {
        const Clock::duration covered = end_ - (start_ + points_.back().index * kPointSpan);
        // A point the window opened just before the stop covers nothing of the run.
        if (covered >= Clock::duration::zero() && covered < kPointSpan) {
            snapshot.newestPointSeconds = std::chrono::duration<double>(covered).count();
        }
    }
    snapshot.failure = failure_;
    return snapshot;
}

std::vector<RunStatistics::Row> RunStatistics::Rows() {
    const ScopedLock<Mutex> lock(mutex_);
    std::vector<Row> rows(rows_.begin(), rows_.end());
    if (started_) {
        rows.push_back(currentRow_);
    }
    return rows;
}

std::string ErrorName(int error) {
    if (error <= 0) {
        return {};
    }
    return platform::SocketErrorName(error);
}
