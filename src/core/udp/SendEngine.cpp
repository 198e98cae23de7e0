#include "udp/SendEngine.h"

#include "log/CLog.h"
#include "status/AppStatus.h"
#include "udp/Random.h"
#include "udp/UdpClient.h"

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

int SendEngine::SendStamped(const StampLayout& layout, BatchOutcome& outcome) {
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
                                             UdpSocket::BatchLayout::EndToEnd, &writer);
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
    return SendDatagram();
}

void SendEngine::SingleSend() {
    const StatusLineBatch batch;
    SetAppStatus("");
    SendDatagram();
}

void SendEngine::RestartAutoSendTimer() {
    timer_.SetEnabled(false);
    if (conf_.autoSend) {
        if (!figures_.running) {
            figures_ = AutoSendFigures{true, 0, 0, Clock::now(), 0};
            failure_.reset();
            statistics_.Start(figures_.started);
            LogStampsOfRun();
        }
        timer_.SetInterval(RandomInRange(conf_.sendIntervalMin, conf_.sendIntervalMax));
        timer_.SetEnabled(true);
    } else if (figures_.running) {
        EndRun();
    }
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
    CLog::Instance()->Print("Automatic sending stopped: %llu datagrams, %llu bytes in %.3f s "
                            "(%.1f datagrams/s)%s",
                            static_cast<unsigned long long>(figures_.datagrams),
                            static_cast<unsigned long long>(figures_.bytes), seconds, rate,
                            dropped.c_str());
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
        // The numbers as the datagrams carry them: a 4-byte field wraps.
        const std::uint64_t mask =
            layout.SequenceSize() == 8 ? ~std::uint64_t{0} : std::uint64_t{0xFFFFFFFFu};
        const std::uint64_t next = sequence_.Next();
        statistics_.NoteSequences((next - sent) & mask, (next - 1) & mask);
    }
}

void SendEngine::Tick() {
    const StatusLineBatch batch;
    SetAppStatus("");
    const std::uint32_t count = RandomInRange(conf_.datagramsPerTickMin, conf_.datagramsPerTickMax);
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
