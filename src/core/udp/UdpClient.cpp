#include "udp/UdpClient.h"

#include "log/CLog.h"
#include "status/AppStatus.h"
#include "udp/UdpSocket.h"

#include <cstdint>
#include <utility>

UdpClient::UdpClient() : UdpClient(std::make_unique<HostResolver>()) {}

UdpClient::UdpClient(std::unique_ptr<HostResolver> resolver)
    : resolver(std::move(resolver)), client(std::make_unique<UdpSocket>()) {}

UdpClient::~UdpClient() = default;

int UdpClient::Send(const UdpClientConf& conf, const std::uint8_t* data, std::size_t size) {
    SetAppStatus("");
    if (conf.bindAddress != boundAddress) {
        // The old socket closes before the new one exists, so its port is free again.
        client.reset();
        client = std::make_unique<UdpSocket>();
        if (!conf.bindAddress.empty()) {
            try {
                client->Bind(conf.bindAddress);
            } catch (const SocketBindError&) {
                // boundAddress stays as it was, so the next send tries again with a fresh socket.
                const StatusMessage message(
                    QT_TRANSLATE_NOOP("AppStatus", "UDP client: Failed to bind to %1 address"),
                    conf.bindAddress);
                SetAppStatus(message);
                CLog::Instance()->Print("%s", message.Text().c_str()); // the log stays English
                return -1;
            }
        }
        boundAddress = conf.bindAddress;
    }
    const ResolvedHost destination = resolver->Resolve(conf.address);
    if (destination.state == ResolvedHost::State::Pending) {
        return kAwaitingLookup;
    }
    if (destination.state == ResolvedHost::State::Failed) {
        throw SocketError(destination.error);
    }
    const auto port = static_cast<std::uint16_t>(static_cast<std::uint32_t>(conf.port) & 0xFFFFu);
    client->SendTo(destination.address, conf.address, port, data, size);
    return 0;
}
