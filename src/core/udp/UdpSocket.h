#pragma once

#include "status/StatusMessage.h"
#include "udp/NativeSocket.h"
#include "udp/NetAddress.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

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
    explicit SocketError(const StatusMessage& message, int error = 0)
        : std::runtime_error(message.Text()), message_(message), error_(error) {}

    StatusMessage Message() const {
        return message_.format != nullptr ? message_ : StatusMessage::Plain(what());
    }
    // The system's error number behind it (EMSGSIZE, ENETUNREACH, ...); 0 when there is none.
    int Error() const { return error_; }

  private:
    StatusMessage message_;
    int error_ = 0;
};

// What became of the datagrams of one SendBatch, in order: `sent` were taken by the system,
// `dropped` were refused because this host's send queue was full (ENOBUFS); sent + dropped is how
// many were dealt with. `sentBytes` adds up the lengths of the ones taken.
struct BatchOutcome {
    std::size_t sent = 0;
    std::size_t dropped = 0;
    std::uint64_t sentBytes = 0;
    bool lastDropped = false; // the last datagram dealt with was dropped
};

// What a socket applies to the datagrams it sends; the defaults are the system's own.
struct SocketOptions {
    int unicastHops = 0;   // TTL or hop limit of unicast and broadcast datagrams; 0: the system's
    int multicastHops = 1; // TTL or hop limit of multicast datagrams
    bool multicastLoop = true;
    // The interface index multicast datagrams leave by; 0: by route or bind address. Nothing:
    // leave it as it is.
    std::optional<unsigned> multicastInterface = 0u;
};

// One IPv4 or IPv6 datagram socket with broadcast sending enabled. Every socket call into the
// platform lives in this class (name lookups and address parsing in HostResolver); what differs
// between BSD sockets and Winsock is in SocketPlatform*.cpp, and the sending of many datagrams at
// once, the error queue and the interface list in UdpSocketLinux.cpp and UdpSocketWin.cpp.
//
// The socket itself is created on first use (Bind, ApplyOptions or the first SendTo), of the
// family of that address, and closed when the object is destroyed; consecutive datagrams therefore
// leave from the same local port. A socket serves one family: for the other, make a new one.
class UdpSocket final {
  public:
    UdpSocket() = default;
    ~UdpSocket();
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    // Binds to `localAddress` (a strict dotted quad or an IPv6 address, with a zone for a
    // link-local one) and a port the system chooses. Throws SocketBindError when the system
    // refuses that local address (not this host's, not permitted), SocketError for every other
    // failure (not an address, address already in use, the socket cannot be created). Never binds
    // twice: call it on a fresh socket only.
    void Bind(const std::string& localAddress);

    // Sets what differs from the options last applied, creating the socket for `family` first
    // when it does not exist yet. Throws SocketError when the system refuses an option.
    void ApplyOptions(NetAddress::Family family, const SocketOptions& options);

    // Sends `size` bytes from `data` (null is allowed when size is 0) as one datagram to
    // `address`, UDP port `port`; `host` is the destination as the user gave it, for messages
    // only. Returns true when the system took it, false when this host dropped it because its
    // send queue was full (ENOBUFS: nothing went out, and sending may go on). An error that an
    // earlier datagram brought back (an ICMP port or host unreachable) is read from the error
    // queue and fails nothing. Throws SocketError when the system refuses the datagram or sends
    // fewer bytes than asked, or when the socket is of the other family.
    bool SendTo(const NetAddress& address, const std::string& host, std::uint16_t port,
                const std::uint8_t* data, std::size_t size);

    // What SendBatch does after a datagram that this host's full send queue dropped: go on with
    // the next one, or stop there and leave the rest untried (a sender that waits for the queue
    // to drain rather than pour every datagram into it).
    enum class AfterDrop { GoOn, Stop };

    // How SendBatch finds the bytes of datagram i.
    enum class BatchLayout {
        SharedStart, // each datagram is the first lengths[i] bytes at `data`
        EndToEnd,    // each has bytes of its own: datagram i follows datagram i - 1 from `data` on
    };

    // Told by SendBatch right before each system call which datagrams, [first, first + count),
    // that call hands to the system, so that it can still write into their bytes (a sequence
    // number, a send time read at that moment). `taken` of the datagrams before `first` were
    // taken, the others dropped. Datagrams handed over but not taken are handed over again.
    class HandOverListener {
      public:
        virtual void HandingOver(std::size_t first, std::size_t count, std::size_t taken) = 0;

      protected:
        ~HandOverListener() = default;
    };

    // Sends datagrams of lengths[i] bytes, found by `layout`, for every i in order, to one
    // destination: on the wire exactly what lengths.size() SendTo calls in a row send, in as few
    // system calls as the kernel takes: sendmmsg, each of its messages one datagram or a run of up
    // to 64 KB that the kernel cuts into datagrams (UDP_SEGMENT): equal lengths, the last one
    // possibly shorter. A datagram that this host's full send queue drops is counted in
    // `outcome.dropped` and sending goes on with the next one, or with AfterDrop::Stop ends there
    // (sent + dropped then tells how many were dealt with). `listener`, when given, hears of
    // each system call just before it. `outcome` is final also when this throws SocketError,
    // with SendTo's message, for the first datagram refused otherwise: the ones before it were
    // dealt with, none after it was tried.
    void SendBatch(const NetAddress& address, const std::string& host, std::uint16_t port,
                   const std::uint8_t* data, const std::vector<std::size_t>& lengths,
                   BatchOutcome& outcome, BatchLayout layout = BatchLayout::SharedStart,
                   HandOverListener* listener = nullptr, AfterDrop afterDrop = AfterDrop::GoOn);

    // The system calls this socket has sent with, by kind.
    struct SendCalls {
        std::uint64_t single = 0;           // sendto, one datagram each
        std::uint64_t multiple = 0;         // sendmmsg
        std::uint64_t segmented = 0;        // messages with UDP_SEGMENT that the kernel took
        std::uint64_t segmentedRefused = 0; // ... that it refused (nothing of them was sent)
        std::uint64_t partial = 0;          // sendmmsg calls that sent fewer than asked
    };
    const SendCalls& Calls() const { return calls_; }

    // Errors that datagrams already sent brought back (ICMP port, host or network unreachable,
    // ...), read from the socket's error queue.
    struct ReportedErrors {
        std::uint64_t count = 0;
        int last = 0; // the system's error number of the last one
    };
    const ReportedErrors& Reported() const { return reported_; }

    // Whether the platform socket exists yet, and its family when it does.
    bool IsOpen() const { return handle_ != platform::kNoSocket; }
    NetAddress::Family Family() const { return family_; }

    // The index of the interface named `name`, 0 when there is none.
    static unsigned InterfaceIndex(const std::string& name);
    // The names of this host's interfaces, in index order.
    static std::vector<std::string> InterfaceNames();

  private:
    // Creates the socket of `family` with SO_BROADCAST on, unless it exists. Throws SocketError.
    void Open(NetAddress::Family family);

    void SetUnicastHops(int hops);
    void SetMulticastHops(int hops);
    void SetMulticastLoop(bool loop);
    void SetMulticastInterface(unsigned index);

    // How many datagrams from lengths[first] on one message may carry for the kernel to cut:
    // `size` = lengths[first] bytes each, the last of them possibly shorter, `largest` bytes in
    // all. 1 when not worth it.
    std::size_t RunAt(const std::vector<std::size_t>& lengths, std::size_t first,
                      std::size_t largest) const;

    // Reads the error queue empty. Returns whether it held an error that a remote host reported
    // (ICMP), which the kernel also hands to the next send as that send's failure.
    bool ReadErrorQueue();
    // Whether a send that failed with `error` failed only for an error an earlier datagram
    // brought back, so that sending it again is right.
    bool FailedForEarlierDatagram(int error);

    platform::NativeSocket handle_ = platform::kNoSocket;
    NetAddress::Family family_ = NetAddress::Family::IPv4;
    SocketOptions applied_; // what the socket has now; a new socket has the defaults
    SendCalls calls_;
    ReportedErrors reported_;
    // Segmented sends of this size and larger were refused here: such datagrams go one message
    // each from then on.
    std::size_t segmentRefusedFrom_ = static_cast<std::size_t>(-1);
    bool multipleUnsupported_ = false; // no sendmmsg on this system: one sendto per datagram
};
