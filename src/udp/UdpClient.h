#pragma once

#include "udp/Payload.h"
#include "udp/UdpClientConf.h"

#include <memory>
#include <stdexcept>
#include <string>

class UdpSocket;

// The socket layer refused a bind (the local address is not this host's, ...). UdpClient::Send
// catches it and reports it itself.
class SocketBindError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Any other failure of the socket layer; its message names what failed, the address and the
// system's error text. Nothing in the core catches it.
class SocketError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The sending end: one socket, kept across sends, replaced when the bind address changes.
class UdpClient final {
  public:
    UdpClient();
    ~UdpClient();
    UdpClient(const UdpClient&) = delete;
    UdpClient& operator=(const UdpClient&) = delete;

    // Sends `data` as one datagram to conf.address, port conf.port (low 16 bits), from
    // conf.bindAddress when it is not empty. Clears the status line first. Returns 0 when handed
    // to the socket layer, -1 when the bind was refused (status line and log then say so). Every
    // other failure throws SocketError.
    int Send(const UdpClientConf& conf, const ByteBuffer& data);

  private:
    std::unique_ptr<UdpSocket> client;
    std::string boundAddress;
};

// The process-wide endpoint.
extern UdpClient appUdpClient;
