#pragma once

#include "udp/HostResolver.h"
#include "udp/Payload.h"
#include "udp/UdpClientConf.h"
#include "udp/UdpSocket.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The sending end: one socket, kept across sends, replaced when the bind address changes.
// Destination names are looked up by its resolver, off the sending thread.
class UdpClient final {
  public:
    // Send's result when the datagram could not go out yet: the first lookup of the destination
    // name is still running. The resolver's listener hears when it ends; send again then.
    static constexpr int kAwaitingLookup = 1;
    // Send's result when this host dropped the datagram because its send queue was full: nothing
    // went out, and nothing stands in the way of the next datagram.
    static constexpr int kDropped = 2;

    // With the system's resolver.
    UdpClient();
    explicit UdpClient(std::unique_ptr<HostResolver> resolver);
    ~UdpClient();
    UdpClient(const UdpClient&) = delete;
    UdpClient& operator=(const UdpClient&) = delete;

    // Sends the `size` bytes at `data` (null when size is 0) as one datagram to conf.address, port
    // conf.port (low 16 bits), from conf.bindAddress when it is not empty, with the TTLs, loop and
    // multicast interface of conf. Clears the status line first. Returns 0 when handed to the
    // socket layer, -1 when the bind was refused, the bind address is of the other family than
    // the destination, or the multicast interface does not exist (status line and log then say
    // so), kAwaitingLookup when the destination's address is not known yet (nothing sent),
    // kDropped when the send queue dropped it. Every other failure, a failed lookup included,
    // throws SocketError.
    int Send(const UdpClientConf& conf, const std::uint8_t* data, std::size_t size);
    int Send(const UdpClientConf& conf, const ByteBuffer& data) {
        return Send(conf, data.data(), data.size());
    }

    // What lengths.size() Send calls in a row with this configuration do, datagram i being
    // lengths[i] bytes at `data` found by `layout` (UdpSocket::SendBatch), in as few system calls
    // as the kernel allows. Same results; the bind and lookup steps run once, as the later calls
    // of such a row find them done, and a dropped datagram does not end the row (0 is returned;
    // with AfterDrop::Stop the row ends after it, the rest untried).
    // `listener` hears of each system call just before it. `outcome` counts the datagrams the
    // socket layer took and dropped, also when SocketError is thrown for the first one refused.
    int SendBatch(const UdpClientConf& conf, const std::uint8_t* data,
                  const std::vector<std::size_t>& lengths, BatchOutcome& outcome,
                  UdpSocket::BatchLayout layout = UdpSocket::BatchLayout::SharedStart,
                  UdpSocket::HandOverListener* listener = nullptr,
                  UdpSocket::AfterDrop afterDrop = UdpSocket::AfterDrop::GoOn);

    HostResolver& Resolver() { return *resolver; }
    const HostResolver& Resolver() const { return *resolver; }
    // The current socket, for the figures of how it sends.
    const UdpSocket& Socket() const { return *client; }

  private:
    int BindFailure(const StatusMessage& message);
    // The index of the interface named `name`, asked of the system only when the name changes
    // or was not found last time; 0 when there is none.
    unsigned InterfaceIndex(const std::string& name);
    // The steps of a send before the datagram itself: clears the status line, replaces and binds
    // the socket when the bind address changed, resolves the destination and applies the socket
    // options. 0 with `to` and `port` set when the datagram can go, else Send's result.
    int Prepare(const UdpClientConf& conf, NetAddress& to, std::uint16_t& port);

    std::unique_ptr<HostResolver> resolver;
    std::unique_ptr<UdpSocket> client;
    std::string boundAddress;
    std::string interfaceName;
    unsigned interfaceIndex = 0;
};
