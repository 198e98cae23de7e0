#include "udp/DatagramReceiver.h"

#include "udp/ReceiverInternals.h"

#include <cerrno>
#include <cstring>
#include <ctime>

// Linux reads a batch in one call (recvmmsg), each datagram with the kernel's arrival time.

struct DatagramReceiver::Batch {
    std::vector<mmsghdr> headers;
    std::vector<iovec> vectors;
    // Room for one SCM_TIMESTAMPNS message per datagram.
    std::vector<std::uint8_t> controls;
    static constexpr std::size_t kControlSize = CMSG_SPACE(sizeof(timespec));
};

void DatagramReceiver::BatchDeleter::operator()(Batch* batch) const {
    delete batch;
}

void DatagramReceiver::PrepareBatch(std::size_t count) {
    batch_.reset(new Batch);
    batch_->headers.resize(count);
    batch_->vectors.resize(count);
    if (arrivalTimes_) {
        batch_->controls.resize(count * Batch::kControlSize);
    }
}

std::intptr_t DatagramReceiver::Handle() const {
    return handle_;
}

std::size_t DatagramReceiver::ReceiveBatch() {
    Batch& b = *batch_;
    const std::size_t count = b.headers.size();
    for (std::size_t i = 0; i < count; ++i) {
        b.vectors[i] = iovec{buffers_.data() + i * kSlotSize, kSlotSize};
        msghdr& header = b.headers[i].msg_hdr;
        header = msghdr{};
        header.msg_iov = &b.vectors[i];
        header.msg_iovlen = 1;
        if (arrivalTimes_) {
            header.msg_control = b.controls.data() + i * Batch::kControlSize;
            header.msg_controllen = Batch::kControlSize;
        }
    }
    const int got =
        ::recvmmsg(handle_, b.headers.data(), static_cast<unsigned>(count), MSG_DONTWAIT, nullptr);
    if (got < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
            return 0;
        }
        FailReceiving("Cannot receive", errno);
    }
    for (int i = 0; i < got; ++i) {
        ArrivedDatagram& d = datagrams_[static_cast<std::size_t>(i)];
        d.data = buffers_.data() + static_cast<std::size_t>(i) * kSlotSize;
        d.size = b.headers[static_cast<std::size_t>(i)].msg_len;
        d.arrivalNs = 0;
        if (arrivalTimes_) {
            msghdr& header = b.headers[static_cast<std::size_t>(i)].msg_hdr;
            for (cmsghdr* c = CMSG_FIRSTHDR(&header); c != nullptr; c = CMSG_NXTHDR(&header, c)) {
                if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
                    timespec t{};
                    std::memcpy(&t, CMSG_DATA(c), sizeof t);
                    d.arrivalNs = static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
                }
            }
        }
    }
    return static_cast<std::size_t>(got);
}
