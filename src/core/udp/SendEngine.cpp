#include "udp/SendEngine.h"

#include "log/CLog.h"
#include "status/AppStatus.h"
#include "udp/Random.h"
#include "udp/UdpClient.h"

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
    tickLengths_.clear();
    for (std::uint32_t i = 1; i < count; ++i) {
        tickLengths_.push_back(NextLength());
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
        result = client_.SendBatch(conf_, payload_.data(), tickLengths_, sent);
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
