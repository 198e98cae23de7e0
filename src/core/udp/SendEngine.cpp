#include "udp/SendEngine.h"

#include "log/CLog.h"
#include "status/AppStatus.h"
#include "udp/Random.h"
#include "udp/UdpClient.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>

SendEngine::SendEngine(UdpClientConf& conf, UdpClient& client, AutoSendTimer& timer)
    : conf_(conf), client_(client), timer_(timer) {}

void SendEngine::SetDataText(std::string text) {
    PayloadText result = ProcessPayloadText(text);
    conf_.dataText = std::move(text);
    UsePayload(result);
}

void SendEngine::ProcessDataText() {
    PayloadText result = ProcessPayloadText(conf_.dataText);
    UsePayload(result);
}

void SendEngine::UsePayload(PayloadText& result) {
    if (result.statusText.empty()) {
        SetAppStatus("");
    } else {
        SetAppStatus(StatusMessage(kUnevenHexMessage));
    }
    if (result.valid) {
        payload_ = std::move(result.bytes);
        dataValid_ = true;
    } else {
        dataValid_ = false; // the payload keeps the last valid bytes
    }
    bytesText_ = std::move(result.bytesText);
}

std::size_t SendEngine::LargestDatagram() const {
    const std::optional<NetAddress::Family> family = client_.Resolver().KnownFamily(conf_.address);
    return NetAddress::LargestDatagram(family.value_or(NetAddress::Family::IPv4));
}

std::size_t SendEngine::NextLength() const {
    if (conf_.sendType == RandomBufferFragment) {
        // One draw; the fragment is never longer than the largest value the source yields.
        return NextRandom() % (payload_.size() + 1);
    }
    return payload_.size();
}

int SendEngine::SendDatagram() {
    if (!dataValid_) {
        return -1;
    }
    const std::size_t length = NextLength();
    // A leading part of the payload goes out as it is: the endpoint only reads it.
    const int result = client_.Send(conf_, payload_.data(), length);
    // A send that meets a running lookup is owed, never lost; several such sends owe only one.
    datagramWaiting_ = result == UdpClient::kAwaitingLookup;
    if (result == 0) {
        ReportSent(length);
    }
    return result;
}

void SendEngine::ReportSent(std::size_t length) {
    lastSentSize_ = length;
    SetAppStatus(
        StatusMessage(QT_TRANSLATE_NOOP("AppStatus", "Sent %1 byte(s)"), std::to_string(length)));
}

int SendEngine::SendWaitingDatagram() {
    if (!datagramWaiting_) {
        return 0;
    }
    datagramWaiting_ = false; // an error below leaves nothing owed
    if (figures_.running && CheckRunLimits()) {
        return 0; // the run has all it may send
    }
    const int result = SendDatagram();
    if (result == 0 && figures_.running) {
        // A datagram of the run, late: it counts towards the figures and the limit.
        ++figures_.datagrams;
        figures_.bytes += lastSentSize_;
        if (pacing_) {
            pacer_.Sent(1);
        }
        if (CountLeft() == 0) {
            ReachLimit();
        }
    }
    return result;
}

void SendEngine::SingleSend() {
    const StatusLineBatch batch;
    SetAppStatus("");
    SendDatagram();
}

namespace {

// A steady rate's batch: the lengths of one call of the endpoint; the clock is looked at between
// two of them.
constexpr std::uint64_t kRateBatch = 1024;
// The longest a wake at a steady rate goes on sending, so that the window still answers when
// more is asked than the machine can send; what is left is due at the next wake.
constexpr std::chrono::milliseconds kWakeBudget{4};
// At a steady rate the timer wakes at least this long after the previous wake, and every time
// a datagram is due at rates below one a millisecond.
constexpr std::chrono::milliseconds kShortestWake{1};

} // namespace

double SendEngine::AutoSendFigures::AchievedRate(Clock::time_point now) const {
    const double seconds = std::chrono::duration<double>(now - started).count();
    return seconds > 0 ? static_cast<double>(datagrams) / seconds : 0.0;
}

void SendEngine::RestartAutoSendTimer() {
    timer_.SetEnabled(false);
    if (!conf_.autoSend) {
        if (figures_.running) {
            EndRun();
        }
        return;
    }
    const Clock::time_point now = Clock::now();
    if (!figures_.running) {
        StartRun(now);
    }
    if (limitReached_) {
        return;
    }
    if (conf_.sendMode == SteadyRate) {
        if (!pacing_) {
            pacer_.Start(now, conf_.rate);
            pacing_ = true;
            figures_.requestedRate = pacer_.Rate();
        }
        lastWake_ = std::max(now, pacer_.NextDue());
        timer_.SetDeadline(lastWake_);
    } else {
        pacing_ = false;
        figures_.requestedRate = 0;
        timer_.SetInterval(RandomInRange(conf_.sendIntervalMin, conf_.sendIntervalMax));
        timer_.SetEnabled(true);
    }
}

void SendEngine::StartRun(Clock::time_point now) {
    figures_ = AutoSendFigures{};
    figures_.running = true;
    figures_.started = now;
    // Before anything of the run is drawn, so that the seed repeats all of it.
    figures_.seed = SeedRandomWith(conf_.randomSeed);
    pacing_ = false;
    limitReached_ = false;
}

void SendEngine::EndRun() {
    figures_.running = false;
    pacing_ = false;
    limitReached_ = false;
    const double seconds = std::chrono::duration<double>(Clock::now() - figures_.started).count();
    const double rate = seconds > 0 ? static_cast<double>(figures_.datagrams) / seconds : 0.0;
    char steady[96] = "";
    if (figures_.requestedRate != 0) {
        std::snprintf(steady, sizeof steady, ", %lu/s requested, %llu behind",
                      static_cast<unsigned long>(figures_.requestedRate),
                      static_cast<unsigned long long>(figures_.behind));
    }
    CLog::Instance()->Print("Automatic sending stopped: %llu datagrams, %llu bytes in %.3f s "
                            "(%.1f datagrams/s%s), seed %lu",
                            static_cast<unsigned long long>(figures_.datagrams),
                            static_cast<unsigned long long>(figures_.bytes), seconds, rate, steady,
                            static_cast<unsigned long>(figures_.seed));
}

std::optional<SendEngine::Clock::time_point> SendEngine::RunEnd() const {
    if (!figures_.running || conf_.stopAfterSeconds == 0) {
        return std::nullopt;
    }
    return figures_.started + std::chrono::seconds(conf_.stopAfterSeconds);
}

std::uint64_t SendEngine::CountLeft() const {
    if (conf_.stopAfterCount == 0 || !figures_.running) {
        return UINT64_MAX;
    }
    return conf_.stopAfterCount > figures_.datagrams ? conf_.stopAfterCount - figures_.datagrams
                                                     : 0;
}

void SendEngine::ReachLimit() {
    limitReached_ = true;
    timer_.SetEnabled(false);
}

bool SendEngine::CheckRunLimits() {
    if (limitReached_) {
        return true;
    }
    if (!figures_.running) {
        return false;
    }
    const std::optional<Clock::time_point> end = RunEnd();
    if (CountLeft() == 0 || (end && Clock::now() >= *end)) {
        ReachLimit();
        return true;
    }
    return false;
}

void SendEngine::RateChanged() {
    if (!pacing_) {
        return;
    }
    const Clock::time_point now = Clock::now();
    pacer_.SetRate(now, conf_.rate);
    figures_.requestedRate = pacer_.Rate();
    if (!limitReached_) {
        // A wake set for the old rate may be far off.
        lastWake_ = std::max(now, pacer_.NextDue());
        timer_.SetDeadline(lastWake_);
    }
}

void SendEngine::Tick() {
    if (limitReached_) {
        return;
    }
    if (figures_.running && CountLeft() == 0) {
        ReachLimit();
        return;
    }
    const std::optional<Clock::time_point> end = RunEnd();
    const bool timeUp = end && Clock::now() >= *end;
    if (pacing_) {
        RateTick(); // at the end, what fell due before it
    } else if (!timeUp) {
        RandomTick();
    }
    if (timeUp) {
        ReachLimit();
    }
}

int SendEngine::SendTickLengths(std::size_t& sent) {
    sent = 0;
    const auto countSent = [&] {
        figures_.datagrams += sent;
        for (std::size_t i = 0; i < sent; ++i) {
            figures_.bytes += tickLengths_[i];
        }
        if (pacing_) {
            pacer_.Sent(sent);
        }
    };
    int result = 0;
    try {
        result = client_.SendBatch(conf_, payload_.data(), tickLengths_, sent);
    } catch (...) {
        countSent(); // those before the refused one went out
        throw;
    }
    countSent();
    datagramWaiting_ = result == UdpClient::kAwaitingLookup;
    if (result == 0 && sent > 0) {
        ReportSent(tickLengths_[sent - 1]);
    }
    return result;
}

void SendEngine::RandomTick() {
    const StatusLineBatch batch;
    SetAppStatus("");
    const std::uint64_t drawn = RandomInRange(conf_.datagramsPerTickMin, conf_.datagramsPerTickMax);
    const std::uint64_t count = std::min(drawn, CountLeft());
    // The first datagram goes alone, through the bind and lookup steps: a refused bind, a lookup
    // still running or failed, or invalid data end the tick there.
    if (count == 0 || SendDatagram() != 0) {
        return;
    }
    ++figures_.datagrams;
    figures_.bytes += lastSentSize_;
    if (count > 1) {
        // The rest in one batch. The whole tick runs on the GUI thread, so nothing can change
        // the configuration or the payload between its datagrams: reading them once here sends
        // exactly what reading them afresh for every datagram would.
        tickLengths_.clear();
        for (std::uint64_t i = 1; i < count; ++i) {
            tickLengths_.push_back(NextLength());
        }
        std::size_t sent = 0;
        SendTickLengths(sent);
    }
    if (CountLeft() == 0) {
        ReachLimit();
    }
}

void SendEngine::WakeForNextDatagram(Clock::time_point now) {
    Clock::time_point next = std::max(pacer_.NextDueAfter(now), lastWake_ + kShortestWake);
    if (const std::optional<Clock::time_point> end = RunEnd()) {
        next = std::min(next, *end);
    }
    lastWake_ = next;
    timer_.SetDeadline(next);
}

void SendEngine::RateTick() {
    const Clock::time_point now = Clock::now();
    // The next wake is set before sending, so that an error below leaves the timer going, as a
    // tick at random intervals does.
    WakeForNextDatagram(now);
    // Datagrams due at or after the time limit are not the run's.
    Clock::time_point until = now;
    if (const std::optional<Clock::time_point> end = RunEnd()) {
        until = std::min(until, *end - Clock::duration(1));
    }
    std::uint64_t due = std::min(pacer_.Due(until), CountLeft());
    figures_.behind = pacer_.Behind();
    if (due == 0) {
        return;
    }
    const StatusLineBatch batch;
    SetAppStatus("");
    if (!dataValid_) {
        return; // nothing goes out; the schedule counts them as behind once they are old
    }
    while (due > 0) {
        tickLengths_.clear();
        const std::uint64_t batchSize = std::min(due, kRateBatch);
        for (std::uint64_t i = 0; i < batchSize; ++i) {
            tickLengths_.push_back(NextLength());
        }
        std::size_t sent = 0;
        if (SendTickLengths(sent) != 0 || Clock::now() - now >= kWakeBudget) {
            break;
        }
        due -= batchSize;
    }
    if (CountLeft() == 0) {
        ReachLimit();
    }
}
