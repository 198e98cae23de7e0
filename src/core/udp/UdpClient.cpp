#include "udp/UdpClient.h"

#include "log/CLog.h"
#include "status/AppStatus.h"
#include "text/Translatable.h"
#include "udp/UdpSocket.h"

#include <cstdint>
#include <utility>

UdpClient::UdpClient() : UdpClient(std::make_unique<HostResolver>()) {}

UdpClient::UdpClient(std::unique_ptr<HostResolver> resolver)
    : resolver(std::move(resolver)), client(std::make_unique<UdpSocket>()) {}

UdpClient::~UdpClient() = default;

// `what` is the address or interface that could not be used, with its kind.
int UdpClient::BindFailure(const StatusMessage& message) {
    SetAppStatus(message);
    CLog::Instance()->Print("%s", message.Text().c_str()); // the log stays English
    return -1;
}

unsigned UdpClient::InterfaceIndex(const std::string& name) {
    if (name != interfaceName || interfaceIndex == 0) {
        interfaceName = name;
        interfaceIndex = UdpSocket::InterfaceIndex(name);
    }
    return interfaceIndex;
}

namespace {

// Reading the file and the settings dialog keep the values in range; a record set otherwise is
// brought into range here rather than refused by the socket layer.
int Hops(std::uint32_t value, int lowest) {
    return value > 255 ? 255
                       : (static_cast<int>(value) < lowest ? lowest : static_cast<int>(value));
}

} // namespace

int UdpClient::Prepare(const UdpClientConf& conf, NetAddress& to, std::uint16_t& port) {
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
                return BindFailure(StatusMessage(
                    QT_TRANSLATE_NOOP("AppStatus", "UDP client: Failed to bind to %1 address"),
                    conf.bindAddress));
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
    to = destination.address;
    if (client->IsOpen() && client->Family() != to.family) {
        if (!boundAddress.empty()) {
            // A socket bound to an address of one family cannot reach the other.
            return BindFailure(StatusMessage(
                QT_TRANSLATE_NOOP("AppStatus", "UDP client: Failed to bind to %1 address"),
                conf.bindAddress));
        }
        client = std::make_unique<UdpSocket>(); // the family follows the destination
    }

    SocketOptions options;
    options.unicastHops = Hops(conf.unicastTtl, 0);
    options.multicastHops = Hops(conf.multicastTtl, 1);
    options.multicastLoop = conf.multicastLoop;
    options.multicastInterface.reset(); // only multicast datagrams need it
    if (to.IsMulticast()) {
        options.multicastInterface = 0u;
        if (!conf.multicastInterface.empty()) {
            options.multicastInterface = InterfaceIndex(conf.multicastInterface);
            if (*options.multicastInterface == 0) {
                return BindFailure(StatusMessage(
                    QT_TRANSLATE_NOOP("AppStatus", "UDP client: Failed to bind to %1 interface"),
                    conf.multicastInterface));
            }
        }
    }
    try {
        client->ApplyOptions(to.family, options);
    } catch (const SocketError&) {
        interfaceIndex = 0; // an interface that went away and came back has a new index
        throw;
    }

    port = static_cast<std::uint16_t>(static_cast<std::uint32_t>(conf.port) & 0xFFFFu);
    return 0;
}

int UdpClient::Send(const UdpClientConf& conf, const std::uint8_t* data, std::size_t size) {
    NetAddress to;
    std::uint16_t port = 0;
    if (const int result = Prepare(conf, to, port); result != 0) {
        return result;
    }
    return client->SendTo(to, conf.address, port, data, size) ? 0 : kDropped;
}

int UdpClient::SendBatch(const UdpClientConf& conf, const std::uint8_t* data,
                         const std::vector<std::size_t>& lengths, BatchOutcome& outcome,
                         UdpSocket::BatchLayout layout, UdpSocket::HandOverListener* listener,
                         UdpSocket::AfterDrop afterDrop) {
    outcome = BatchOutcome{};
    NetAddress to;
    std::uint16_t port = 0;
    if (const int result = Prepare(conf, to, port); result != 0) {
        return result;
    }
    client->SendBatch(to, conf.address, port, data, lengths, outcome, layout, listener, afterDrop);
    return 0;
}
