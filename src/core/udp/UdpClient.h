#pragma once

#include "udp/Payload.h"
#include "udp/UdpClientConf.h"
#include "udp/UdpSocket.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// The sending end: one socket, kept across sends, replaced when the bind address changes.
class UdpClient final {
  public:
    UdpClient();
    ~UdpClient();
    UdpClient(const UdpClient&) = delete;
    UdpClient& operator=(const UdpClient&) = delete;

    // Sends the `size` bytes at `data` (null when size is 0) as one datagram to conf.address, port
    // conf.port (low 16 bits), from conf.bindAddress when it is not empty. Clears the status line
    // first. Returns 0 when handed to the socket layer, -1 when the bind was refused (status line
    // and log then say so). Every other failure throws SocketError.
    int Send(const UdpClientConf& conf, const std::uint8_t* data, std::size_t size);
    int Send(const UdpClientConf& conf, const ByteBuffer& data) {
        return Send(conf, data.data(), data.size());
    }

  private:
    std::unique_ptr<UdpSocket> client;
    std::string boundAddress;
};
