#include "udp/SendEngine.h"

#include "status/AppStatus.h"
#include "udp/Random.h"
#include "udp/UdpClient.h"

#include <string>

SendEngine::SendEngine(UdpClientConf& conf, UdpClient& client, AutoSendTimer& timer)
    : conf_(conf), client_(client), timer_(timer) {}

int SendEngine::SendDatagram() {
    if (!dataValid) {
        return -1;
    }
    ByteBuffer datagram;
    if (conf_.sendType == RandomBufferFragment) {
        // One draw; the fragment is never longer than the largest value the source yields.
        const std::size_t length = NextRandom() % (payload.size() + 1);
        datagram.assign(payload.begin(),
                        payload.begin() + static_cast<ByteBuffer::difference_type>(length));
    } else {
        datagram = payload;
    }
    const int result = client_.Send(conf_, datagram);
    if (result == 0) {
        SetAppStatus("Sent " + std::to_string(datagram.size()) + " byte(s)");
    }
    return result;
}

void SendEngine::SingleSend() {
    SetAppStatus("");
    SendDatagram();
}

void SendEngine::RestartAutoSendTimer() {
    timer_.SetEnabled(false);
    if (conf_.autoSend) {
        timer_.SetInterval(RandomInRange(conf_.sendIntervalMin, conf_.sendIntervalMax));
        timer_.SetEnabled(true);
    }
}

void SendEngine::Tick() {
    SetAppStatus("");
    const std::uint32_t count = RandomInRange(conf_.datagramsPerTickMin, conf_.datagramsPerTickMax);
    for (std::uint32_t i = 0; i < count; ++i) {
        if (SendDatagram() != 0) {
            break;
        }
    }
}
