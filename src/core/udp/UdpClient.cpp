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

int UdpClient::Prepare(const UdpClientConf& conf, std::uint32_t& address, std::uint16_t& port) {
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
                const std::string text =
                    "UDP client: Failed to bind to " + conf.bindAddress + " address";
                SetAppStatus(text);
                CLog::Instance()->Print("%s", text.c_str());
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
    address = destination.address;
    port = static_cast<std::uint16_t>(static_cast<std::uint32_t>(conf.port) & 0xFFFFu);
    return 0;
}

int UdpClient::Send(const UdpClientConf& conf, const std::uint8_t* data, std::size_t size) {
    std::uint32_t address = 0;
    std::uint16_t port = 0;
    if (const int result = Prepare(conf, address, port); result != 0) {
        return result;
    }
    client->SendTo(address, conf.address, port, data, size);
    return 0;
}

int UdpClient::SendBatch(const UdpClientConf& conf, const std::uint8_t* data,
                         const std::vector<std::size_t>& lengths, std::size_t& sent) {
    sent = 0;
    std::uint32_t address = 0;
    std::uint16_t port = 0;
    if (const int result = Prepare(conf, address, port); result != 0) {
        return result;
    }
    client->SendBatch(address, conf.address, port, data, lengths, sent);
    return 0;
}
