#pragma once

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
    using std::runtime_error::runtime_error;
};

// One IPv4 datagram socket with broadcast sending enabled. Every call into the platform's socket
// interface lives in this class, so porting to another socket API touches one file.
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

    // Sends `size` bytes from `data` (null is allowed when size is 0) as one datagram to `host`,
    // UDP port `port`. `host` is "localhost" in any letter case, a dotted-quad IPv4 address, or a
    // name for the system resolver (IPv4 only, first address). Throws SocketError when the name
    // cannot be resolved, the system refuses the datagram or sends fewer bytes than asked.
    void SendTo(const std::string& host, std::uint16_t port, const std::uint8_t* data,
                std::size_t size);

    // Whether the platform socket exists yet.
    bool IsOpen() const { return handle_ >= 0; }

  private:
    // Creates the socket with SO_BROADCAST on, unless it exists. Throws SocketError.
    void Open();

    int handle_ = -1;
};
