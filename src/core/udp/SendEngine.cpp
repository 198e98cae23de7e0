#include "udp/SendEngine.h"

#include "log/CLog.h"
#include "status/AppStatus.h"
#include "udp/Random.h"
#include "udp/UdpClient.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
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
    if (result.valid) {
        payload_ = std::move(result.bytes);
        dataValid_ = true;
    } else {
        dataValid_ = false; // the payload keeps the last valid bytes
    }
    if (!result.statusText.empty()) {
        SetAppStatus(StatusMessage(kUnevenHexMessage));
    } else {
        const StatusMessage stamps = StampsMessage();
        SetAppStatus(stamps);
        stampsProblemShown_ = !stamps.IsEmpty();
    }
    bytesText_ = std::move(result.bytesText);
}

StatusMessage SendEngine::StampsMessage() const {
    if (!dataValid_) {
        return StatusMessage("");
    }
    const StampLayout layout = Stamps();
    return StampProblemMessage(layout, CheckStamps(layout, payload_.size()));
}

void SendEngine::StampsChanged() {
    const StatusMessage stamps = StampsMessage();
    if (!stamps.IsEmpty()) {
        SetAppStatus(stamps);
        stampsProblemShown_ = true;
    } else if (stampsProblemShown_) {
        SetAppStatus("");
        stampsProblemShown_ = false;
    }
}

std::size_t SendEngine::LargestDatagram() const {
    const std::optional<NetAddress::Family> family = client_.Resolver().KnownFamily(conf_.address);
    return NetAddress::LargestDatagram(family.value_or(NetAddress::Family::IPv4));
}

std::size_t SendEngine::NextLength(std::size_t shortest) const {
    if (conf_.sendType == RandomBufferFragment) {
        // One draw; the fragment is never shorter than `shortest`, and never longer than that plus
        // the largest value the source yields. The stamps' check keeps `shortest` within the
        // payload.
        return shortest + NextRandom() % (payload_.size() - shortest + 1);
    }
    return payload_.size();
}

namespace {

// Writes the stamps into the datagrams a system call is about to hand over: the numbers follow
// the datagrams taken so far, so one the host dropped leaves no gap, and the clock is read once
// per call.
class StampWriter final : public UdpSocket::HandOverListener {
  public:
    StampWriter(std::uint8_t* bytes, const std::vector<std::size_t>& starts,
                const StampLayout& layout, std::uint64_t firstNumber)
        : bytes_(bytes), starts_(starts), layout_(layout), firstNumber_(firstNumber) {}

    void HandingOver(std::size_t first, std::size_t count, std::size_t taken) override {
        const std::uint64_t now = layout_.HasTime() ? SendTimeNow() : 0;
        for (std::size_t i = first; i < first + count; ++i) {
            std::uint8_t* datagram = bytes_ + starts_[i];
            WriteSequence(datagram, layout_, firstNumber_ + taken + (i - first));
            WriteSendTime(datagram, layout_, now);
        }
    }

  private:
    std::uint8_t* bytes_;
    const std::vector<std::size_t>& starts_;
    const StampLayout& layout_;
    std::uint64_t firstNumber_;
};

} // namespace

int SendEngine::SendStamped(const StampLayout& layout, BatchOutcome& outcome,
                            UdpSocket::AfterDrop afterDrop) {
    std::size_t total = 0;
    for (const std::size_t length : tickLengths_) {
        total += length;
    }
    stamped_.resize(total); // within the capacity of earlier sends: no allocation
    tickStarts_.resize(tickLengths_.size());
    std::size_t at = 0;
    for (std::size_t i = 0; i < tickLengths_.size(); ++i) {
        tickStarts_[i] = at;
        std::memcpy(stamped_.data() + at, payload_.data(), tickLengths_[i]);
        at += tickLengths_[i];
    }
    StampWriter writer(stamped_.data(), tickStarts_, layout, sequence_.Next());
    outcome = BatchOutcome{};
    try {
        const int result = client_.SendBatch(conf_, stamped_.data(), tickLengths_, outcome,
                                             UdpSocket::BatchLayout::EndToEnd, &writer, afterDrop);
        sequence_.Accepted(outcome.sent);
        return result;
    } catch (...) {
        sequence_.Accepted(outcome.sent); // those before the refused one went out numbered
        throw;
    }
}

int SendEngine::SendDatagram() {
    if (!dataValid_) {
        return -1;
    }
    const StampLayout layout = Stamps();
    std::size_t length = 0;
    int result = 0;
    if (layout.Any()) {
        const StampCheck check = CheckStamps(layout, payload_.size());
        if (!check.Fits()) {
            SetAppStatus(StampProblemMessage(layout, check));
            stampsProblemShown_ = true;
            return -1;
        }
        length = NextLength(layout.End());
        tickLengths_.assign(1, length);
        BatchOutcome outcome;
        result = SendStamped(layout, outcome);
        if (result == 0 && outcome.dropped != 0) {
            result = UdpClient::kDropped;
        }
    } else {
        length = NextLength(0);
        // A leading part of the payload goes out as it is: the endpoint only reads it.
        result = client_.Send(conf_, payload_.data(), length);
    }
    // A send that meets a running lookup is owed, never lost; several such sends owe only one.
    datagramWaiting_ = result == UdpClient::kAwaitingLookup;
    lastSentSize_ = length;
    if (result == 0) {
        ReportSent(length);
    } else if (result == UdpClient::kDropped) {
        ReportDropped(1, 1);
    }
    return result;
}

void SendEngine::ReportDropped(std::size_t dropped, std::size_t count) {
    SetAppStatus(StatusMessage(QT_TRANSLATE_NOOP("AppStatus", "%1 of %2 datagram(s) dropped by "
                                                              "this host: its send queue is full"),
                               std::to_string(dropped), std::to_string(count)));
}

void SendEngine::ReportSent(std::size_t length) {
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
    if (figures_.running && (result == 0 || result == UdpClient::kDropped)) {
        // A datagram of the run, late: it counts towards the figures and the limit.
        const bool dropped = result == UdpClient::kDropped;
        CountTick(dropped ? 0 : 1, dropped ? 0 : lastSentSize_, dropped ? 1 : 0);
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
// ... and no more bytes than this in one batch: stamped datagrams are built end to end.
constexpr std::uint64_t kRateBatchBytes = 1 << 20;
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
            statistics_.SetRequestedRate(pacer_.Rate());
        }
        lastWake_ = std::max(now, pacer_.NextDue());
        timer_.SetDeadline(lastWake_);
    } else {
        if (pacing_) {
            pacing_ = false;
            figures_.requestedRate = 0;
            statistics_.SetRequestedRate(0);
        }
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
    failure_.reset();
    statistics_.Start(now);
    LogStampsOfRun();
}

void SendEngine::EndAutoSendRun() {
    timer_.SetEnabled(false);
    if (figures_.running) {
        EndRun();
    }
}

void SendEngine::LogStampsOfRun() const {
    const StampLayout layout = Stamps();
    if (layout.Any()) {
        CLog::Instance()->Print("Automatic sending with stamps: %s",
                                StampsDescription(layout).c_str());
    }
}

void SendEngine::NoteFailure(const StatusMessage& message, int error) {
    if (figures_.running) {
        failure_ = RunStatistics::Failure{message, error};
    }
}

void SendEngine::EndRun() {
    figures_.running = false;
    const Clock::time_point now = Clock::now();
    statistics_.Stop(now, std::move(failure_));
    failure_.reset();
    const double seconds = std::chrono::duration<double>(now - figures_.started).count();
    const double rate = seconds > 0 ? static_cast<double>(figures_.datagrams) / seconds : 0.0;
    // Drops are told only when there were any, so a run without them logs what it always did.
    const std::string dropped =
        figures_.dropped == 0 ? std::string()
                              : ", " + std::to_string(figures_.dropped) + " dropped by this host";
    // A run that went on at random intervals after a steady part still names what fell behind.
    const std::string behind = ", " + std::to_string(figures_.behind) + " behind";
    const std::string steady =
        figures_.requestedRate != 0
            ? ", " + std::to_string(figures_.requestedRate) + "/s requested" + behind
            : (figures_.behind != 0 ? behind : std::string());
    CLog::Instance()->Print("Automatic sending stopped: %llu datagrams, %llu bytes in %.3f s "
                            "(%.1f datagrams/s%s)%s, seed %lu",
                            static_cast<unsigned long long>(figures_.datagrams),
                            static_cast<unsigned long long>(figures_.bytes), seconds, rate,
                            steady.c_str(), dropped.c_str(),
                            static_cast<unsigned long>(figures_.seed));
    pacing_ = false;
    limitReached_ = false;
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
    statistics_.SetRequestedRate(pacer_.Rate());
    if (!limitReached_) {
        // A wake set for the old rate may be far off.
        lastWake_ = std::max(now, pacer_.NextDue());
        timer_.SetDeadline(lastWake_);
    }
}

void SendEngine::CountTick(std::uint64_t sent, std::uint64_t bytes, std::uint64_t dropped) {
    figures_.datagrams += sent;
    figures_.bytes += bytes;
    figures_.dropped += dropped;
    if (sent != 0 || dropped != 0) {
        const std::uint32_t headers =
            client_.Socket().Family() == NetAddress::Family::IPv6 ? 8 + 40 : 8 + 20;
        statistics_.Record(Clock::now(), sent, bytes, dropped, headers);
    }
    const StampLayout layout = Stamps();
    if (sent != 0 && layout.HasSequence()) {
        // The numbers as the datagrams carry them.
        const std::uint64_t next = sequence_.Next();
        statistics_.NoteSequences(layout.SequenceNumber(next - sent),
                                  layout.SequenceNumber(next - 1));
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
        if (CountLeft() == 0) {
            ReachLimit();
        }
    }
    if (timeUp) {
        ReachLimit();
    }
}

void SendEngine::RandomTick() {
    const StatusLineBatch batch;
    SetAppStatus("");
    const std::uint64_t drawn = RandomInRange(conf_.datagramsPerTickMin, conf_.datagramsPerTickMax);
    const auto count = static_cast<std::uint32_t>(std::min(drawn, CountLeft()));
    // The first datagram goes alone, through the bind and lookup steps: a refused bind, a lookup
    // still running or failed, or invalid data end the tick there.
    if (count == 0) {
        return;
    }
    const int first = SendDatagram();
    if (first != 0 && first != UdpClient::kDropped) {
        return;
    }
    const bool firstDropped = first == UdpClient::kDropped;
    if (count == 1) {
        CountTick(firstDropped ? 0 : 1, firstDropped ? 0 : lastSentSize_, firstDropped ? 1 : 0);
        return;
    }
    // The rest in one batch. The whole tick runs on the GUI thread, so nothing can change the
    // configuration or the payload between its datagrams: reading them once here sends exactly
    // what reading them afresh for every datagram would.
    const StampLayout layout = Stamps();
    tickLengths_.clear();
    for (std::uint32_t i = 1; i < count; ++i) {
        tickLengths_.push_back(NextLength(layout.End()));
    }
    BatchOutcome outcome;
    const auto countTick = [&] {
        CountTick(outcome.sent + (firstDropped ? 0 : 1),
                  outcome.sentBytes + (firstDropped ? 0 : lastSentSize_),
                  outcome.dropped + (firstDropped ? 1 : 0));
    };
    int result = 0;
    try {
        result = layout.Any() ? SendStamped(layout, outcome)
                              : client_.SendBatch(conf_, payload_.data(), tickLengths_, outcome);
    } catch (...) {
        countTick(); // those before the refused one were dealt with
        throw;
    }
    countTick();
    datagramWaiting_ = result == UdpClient::kAwaitingLookup;
    if (result != 0) {
        return;
    }
    const std::size_t dropped = outcome.dropped + (firstDropped ? 1 : 0);
    if (dropped != 0) {
        ReportDropped(dropped, count);
    } else {
        ReportSent(tickLengths_.back());
    }
}

int SendEngine::SendRateBatch(const StampLayout& layout, BatchOutcome& outcome) {
    outcome = BatchOutcome{};
    const auto countBatch = [&] {
        CountTick(outcome.sent, outcome.sentBytes, outcome.dropped);
        pacer_.Sent(outcome.sent + outcome.dropped);
    };
    // At a steady rate the sender backs off at the first datagram the full queue drops: the rest
    // stay due, are tried at the next wake, and count as behind once they are older than the
    // backlog it may catch up.
    constexpr UdpSocket::AfterDrop kBackOff = UdpSocket::AfterDrop::Stop;
    int result = 0;
    try {
        result = layout.Any()
                     ? SendStamped(layout, outcome, kBackOff)
                     : client_.SendBatch(conf_, payload_.data(), tickLengths_, outcome,
                                         UdpSocket::BatchLayout::SharedStart, nullptr, kBackOff);
    } catch (...) {
        countBatch(); // those before the refused one were dealt with
        throw;
    }
    countBatch();
    datagramWaiting_ = result == UdpClient::kAwaitingLookup;
    return result;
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
    const std::uint64_t behindBefore = pacer_.Behind();
    std::uint64_t due = std::min(pacer_.Due(until), CountLeft());
    if (pacer_.Behind() != behindBefore) {
        // Added, not copied: a change of mode in the run starts the schedule, and its count,
        // afresh.
        figures_.behind += pacer_.Behind() - behindBefore;
        statistics_.AddBehind(pacer_.Behind() - behindBefore);
    }
    if (due == 0) {
        return;
    }
    const StatusLineBatch batch;
    SetAppStatus("");
    if (!dataValid_) {
        return; // nothing goes out; the schedule counts them as behind once they are old
    }
    const StampLayout layout = Stamps();
    if (layout.Any()) {
        const StampCheck check = CheckStamps(layout, payload_.size());
        if (!check.Fits()) {
            SetAppStatus(StampProblemMessage(layout, check));
            stampsProblemShown_ = true;
            return;
        }
    }
    std::uint64_t handled = 0;
    std::uint64_t dropped = 0;
    int result = 0;
    while (due > 0) {
        tickLengths_.clear();
        const std::uint64_t batchSize = std::min(
            {due, kRateBatch, std::max<std::uint64_t>(kRateBatchBytes / (payload_.size() + 1), 1)});
        for (std::uint64_t i = 0; i < batchSize; ++i) {
            tickLengths_.push_back(NextLength(layout.End()));
        }
        BatchOutcome outcome;
        result = SendRateBatch(layout, outcome);
        handled += outcome.sent + outcome.dropped;
        dropped += outcome.dropped;
        if (result != 0 || outcome.dropped != 0 || Clock::now() - now >= kWakeBudget) {
            break;
        }
        due -= batchSize;
    }
    if (result == 0) {
        if (dropped != 0) {
            ReportDropped(dropped, handled);
        } else if (handled != 0) {
            ReportSent(tickLengths_.back());
        }
    }
    if (CountLeft() == 0) {
        ReachLimit();
    }
}
