#pragma once

#include "status/StatusMessage.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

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
    using std::runtime_error::runtime_error; // a ready-made text
    // what() gives the English text; Message() the parts, for an interface that translates.
    explicit SocketError(const StatusMessage& message)
        : std::runtime_error(message.Text()), message_(message) {}

    StatusMessage Message() const {
        return message_.format != nullptr ? message_ : StatusMessage::Plain(what());
    }

  private:
    StatusMessage message_;
};

// One IPv4 datagram socket with broadcast sending enabled. Every socket call into the platform
// lives in this class (name lookups and address parsing in HostResolver), so porting to another
// socket API touches these two files.
//
// The socket itself is created on first use (Bind or the first SendTo) and closed when the object
// is destroyed; consecutive datagrams therefore leave from the same local port.
class UdpSocket final {
  public:
    UdpSocket() = default;
    ~UdpSocket();
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    // Binds to `localAddress` (strict dotted-quad IPv4) and a port the system chooses. Throws
    // SocketBindError when the system refuses that local address (not this host's, not permitted),
    // SocketError for every other failure (not a dotted-quad text, address already in use, the
    // socket cannot be created). Never binds twice: call it on a fresh socket only.
    void Bind(const std::string& localAddress);

    // Sends `size` bytes from `data` (null is allowed when size is 0) as one datagram to the IPv4
    // `address` (network byte order), UDP port `port`; `host` is the destination as the user gave
    // it, for messages only. Throws SocketError when the system refuses the datagram or sends
    // fewer bytes than asked.
    void SendTo(std::uint32_t address, const std::string& host, std::uint16_t port,
                const std::uint8_t* data, std::size_t size);

    // Whether the platform socket exists yet.
    bool IsOpen() const { return handle_ >= 0; }

  private:
    // Creates the socket with SO_BROADCAST on, unless it exists. Throws SocketError.
    void Open();

    int handle_ = -1;
};
