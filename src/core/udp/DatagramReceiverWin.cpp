#include "udp/DatagramReceiver.h"

#include "udp/ReceiverInternals.h"

#include <vector>

// Windows reads one datagram per call (no recvmmsg) and has no arrival stamp: the time is taken
// as each datagram is read. The socket sets an event when datagrams wait, for
// WaitForMultipleObjects.

struct DatagramReceiver::Batch {
    WSAEVENT readable = WSA_INVALID_EVENT;
};

void DatagramReceiver::BatchDeleter::operator()(Batch* batch) const {
    if (batch->readable != WSA_INVALID_EVENT) {
        ::WSACloseEvent(batch->readable);
    }
    delete batch;
}

void DatagramReceiver::PrepareBatch(std::size_t) {
    batch_.reset(new Batch);
    batch_->readable = ::WSACreateEvent();
    if (batch_->readable == WSA_INVALID_EVENT ||
        ::WSAEventSelect(handle_, batch_->readable, FD_READ) != 0) {
        FailReceiving("Cannot wait for datagrams", platform::LastSocketError());
    }
}

std::intptr_t DatagramReceiver::Handle() const {
    return reinterpret_cast<std::intptr_t>(batch_->readable);
}

namespace {

std::int64_t NowNs() {
    FILETIME now{};
    ::GetSystemTimePreciseAsFileTime(&now);
    const std::int64_t ticks =
        (static_cast<std::int64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    return (ticks - 116444736000000000LL) * 100; // 100 ns since 1601 to ns since 1970
}

} // namespace

std::size_t DatagramReceiver::ReceiveBatch() {
    // The event is set again by the next datagram, or at once when datagrams still wait.
    WSANETWORKEVENTS events{};
    ::WSAEnumNetworkEvents(handle_, batch_->readable, &events);
    std::size_t got = 0;
    while (got < datagrams_.size()) {
        char* slot = reinterpret_cast<char*>(buffers_.data() + got * kSlotSize);
        const int size = ::recv(handle_, slot, static_cast<int>(kSlotSize), 0);
        if (size < 0) {
            const int error = platform::LastSocketError();
            // WSAECONNRESET: an ICMP port unreachable for a datagram this socket never sent.
            if (error == WSAEWOULDBLOCK || error == WSAEINTR || error == WSAECONNRESET ||
                error == WSAEMSGSIZE) {
                if (error == WSAEWOULDBLOCK || error == WSAEINTR) {
                    break;
                }
                continue;
            }
            FailReceiving("Cannot receive", error);
        }
        ArrivedDatagram& d = datagrams_[got];
        d.data = buffers_.data() + got * kSlotSize;
        d.size = static_cast<std::size_t>(size);
        d.arrivalNs = arrivalTimes_ ? NowNs() : 0;
        ++got;
    }
    return got;
}
