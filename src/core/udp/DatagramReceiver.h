#pragma once

#include "udp/NativeSocket.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One datagram of the last batch: its bytes stay valid until the next ReceiveBatch.
struct ArrivedDatagram {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    // When the kernel took it in, in nanoseconds since the Unix epoch (CLOCK_REALTIME); 0 when
    // arrival times were not asked for.
    std::int64_t arrivalNs = 0;
};

// The receiving end: one UDP socket bound to a port, joined to a multicast group when asked, read
// in batches (recvmmsg) from a large receive buffer. Every platform call of receiving lives in
// this class, so another socket API touches this one file.
class DatagramReceiver final {
  public:
    struct Options {
        // A multicast group to join (IPv4 or IPv6), a local address to bind, or empty for every
        // local address of both families.
        std::string address;
        std::uint16_t port = 0;
        // Where to join the group (a name); empty: by route.
        std::string interfaceName;
        // The receive buffer to ask for; the kernel may grant less (see GrantedBuffer).
        int bufferBytes = 64 * 1024 * 1024;
        // Whether each datagram gets its arrival time from the kernel.
        bool arrivalTimes = false;
        // Datagrams read per system call at most.
        std::size_t batch = 256;
    };

    // Opens, binds and joins. Throws SocketError naming what failed (an address that is neither a
    // literal IPv4 nor IPv6 address, an interface that does not exist, a port in use, a refused
    // join).
    explicit DatagramReceiver(const Options& options);
    ~DatagramReceiver();
    DatagramReceiver(const DatagramReceiver&) = delete;
    DatagramReceiver& operator=(const DatagramReceiver&) = delete;

    // What to wait on for datagrams (poll on Linux, WaitForMultipleObjects on Windows, where it
    // is an event the socket sets); readable when datagrams are waiting.
    std::intptr_t Handle() const;
    // The port bound (the one asked, or the system's choice for port 0).
    std::uint16_t Port() const { return port_; }
    // The receive buffer the kernel granted, in bytes as asked (not the doubled figure it
    // reports).
    int GrantedBuffer() const { return grantedBuffer_; }

    // Reads the datagrams waiting now, up to the batch size, without blocking. Returns how many
    // were read (0 when none is waiting or a signal came); they are Datagram(0) .. Datagram(n-1).
    // Throws SocketError when the system refuses the read.
    std::size_t ReceiveBatch();
    const ArrivedDatagram& Datagram(std::size_t i) const { return datagrams_[i]; }

  private:
    struct Batch; // the platform's message headers
    struct BatchDeleter {
        void operator()(Batch* batch) const;
    };
    void Join(const std::string& group, unsigned interfaceIndex);
    // The platform's part: the headers of a batch of `count` datagrams.
    void PrepareBatch(std::size_t count);

    platform::NativeSocket handle_ = platform::kNoSocket;
    std::uint16_t port_ = 0;
    int grantedBuffer_ = 0;
    bool arrivalTimes_ = false;
    std::vector<std::uint8_t> buffers_;
    std::vector<ArrivedDatagram> datagrams_;
    std::unique_ptr<Batch, BatchDeleter> batch_;
};
