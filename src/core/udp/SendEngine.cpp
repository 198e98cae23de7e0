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
        // One draw; the fragment is never longer than `shortest` and the largest value the source
        // yields. The stamps' check keeps `shortest` within the payload.
        return shortest + NextRandom() % (payload_.size() - shortest + 1);
    }
    return payload_.size();
}

namespace {

// Writes the send time into the datagrams a system call is about to hand over: one reading of
// the clock per call.
class SendTimeWriter final : public UdpSocket::HandOverListener {
  public:
    SendTimeWriter(std::uint8_t* bytes, const std::vector<std::size_t>& starts,
                   const StampLayout& layout)
        : bytes_(bytes), starts_(starts), layout_(layout) {}

    void HandingOver(std::size_t first, std::size_t count) override {
        const std::uint64_t now = SendTimeNow();
        for (std::size_t i = first; i < first + count; ++i) {
            WriteSendTime(bytes_ + starts_[i], layout_, now);
        }
    }

  private:
    std::uint8_t* bytes_;
    const std::vector<std::size_t>& starts_;
    const StampLayout& layout_;
};

} // namespace

int SendEngine::SendStamped(const StampLayout& layout, std::size_t& sent) {
    std::size_t total = 0;
    for (const std::size_t length : tickLengths_) {
        total += length;
    }
    stamped_.resize(total); // within the capacity of earlier sends: no allocation
    tickStarts_.resize(tickLengths_.size());
    const std::uint64_t first = sequence_.Next();
    std::size_t at = 0;
    for (std::size_t i = 0; i < tickLengths_.size(); ++i) {
        tickStarts_[i] = at;
        std::memcpy(stamped_.data() + at, payload_.data(), tickLengths_[i]);
        WriteSequence(stamped_.data() + at, layout, first + i);
        at += tickLengths_[i];
    }
    SendTimeWriter timeWriter(stamped_.data(), tickStarts_, layout);
    sent = 0;
    try {
        const int result = client_.SendBatch(conf_, stamped_.data(), tickLengths_, sent,
                                             UdpSocket::BatchLayout::EndToEnd,
                                             layout.HasTime() ? &timeWriter : nullptr);
        sequence_.Accepted(sent);
        return result;
    } catch (...) {
        sequence_.Accepted(sent); // those before the refused one went out with their numbers
        throw;
    }
}

int SendEngine::SendDatagram() {
    if (!dataValid_) {
        return -1;
    }
    const StampLayout layout = Stamps();
    if (layout.Any()) {
        const StampCheck check = CheckStamps(layout, payload_.size());
        if (!check.Fits()) {
            SetAppStatus(StampProblemMessage(layout, check));
            stampsProblemShown_ = true;
            return -1;
        }
        tickLengths_.assign(1, NextLength(layout.End()));
        std::size_t sent = 0;
        const int result = SendStamped(layout, sent);
        datagramWaiting_ = result == UdpClient::kAwaitingLookup;
        if (result == 0) {
            ReportSent(tickLengths_[0]);
        }
        return result;
    }
    const std::size_t length = NextLength(0);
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
            figures_ = AutoSendFigures{true, 0, 0, Clock::now()};
            LogStampsOfRun();
        }
        timer_.SetInterval(RandomInRange(conf_.sendIntervalMin, conf_.sendIntervalMax));
        timer_.SetEnabled(true);
    } else if (figures_.running) {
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

void SendEngine::EndRun() {
    figures_.running = false;
    const double seconds = std::chrono::duration<double>(Clock::now() - figures_.started).count();
    const double rate = seconds > 0 ? static_cast<double>(figures_.datagrams) / seconds : 0.0;
    CLog::Instance()->Print("Automatic sending stopped: %llu datagrams, %llu bytes in %.3f s "
                            "(%.1f datagrams/s)",
                            static_cast<unsigned long long>(figures_.datagrams),
                            static_cast<unsigned long long>(figures_.bytes), seconds, rate);
}

void SendEngine::Tick() {
    const StatusLineBatch batch;
    SetAppStatus("");
    const std::uint32_t count = RandomInRange(conf_.datagramsPerTickMin, conf_.datagramsPerTickMax);
    // The first datagram goes alone, through the bind and lookup steps: a refused bind, a lookup
    // still running or failed, or invalid data end the tick there.
    if (count == 0 || SendDatagram() != 0) {
        return;
    }
    ++figures_.datagrams;
    figures_.bytes += lastSentSize_;
    if (count == 1) {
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
    std::size_t sent = 0;
    const auto countSent = [&] {
        figures_.datagrams += sent;
        for (std::size_t i = 0; i < sent; ++i) {
            figures_.bytes += tickLengths_[i];
        }
    };
    int result = 0;
    try {
        result = layout.Any() ? SendStamped(layout, sent)
                              : client_.SendBatch(conf_, payload_.data(), tickLengths_, sent);
    } catch (...) {
        countSent(); // those before the refused one went out
        throw;
    }
    countSent();
    datagramWaiting_ = result == UdpClient::kAwaitingLookup;
    if (result == 0) {
        ReportSent(tickLengths_.back());
    }
}
