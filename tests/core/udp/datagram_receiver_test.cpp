// The receiving socket against the core's own sender on 127.0.0.1 and ::1: every datagram whole,
// in order, batch after batch, with the kernel's arrival time when asked. Groups and interfaces
// are in the command line's end-to-end tests, inside private network namespaces.
#include "udp/DatagramReceiver.h"

#include "udp/HostResolver.h"
#include "udp/UdpSocket.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <poll.h>
#endif

#include <chrono>
#include <cstdint>
#include <ctime>
#include <vector>

namespace {

// Wall-clock time in nanoseconds since the epoch: 2 s and 5 ns give 2000000005. The seconds are
// widened before the multiplication, which would overflow a 32-bit time_t. Arrival times are
// compared with this value, so it has to come from the real-time clock; a monotonic one counts
// from another origin.
std::int64_t Now() {
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Reads until `count` datagrams have arrived or two seconds pass.
std::vector<std::vector<std::uint8_t>> ReadAll(DatagramReceiver& r, std::size_t count,
                                               std::vector<std::int64_t>* times = nullptr) {
    std::vector<std::vector<std::uint8_t>> got;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    // The deadline is looked at only between batches, and a batch is taken whole, so the result
    // can hold fewer or more than `count` datagrams; callers check the size.
    while (got.size() < count && std::chrono::steady_clock::now() < deadline) {
#ifdef _WIN32
        ::WaitForSingleObject(reinterpret_cast<HANDLE>(r.Handle()), 100);
#else
        // A wait of at most 100 ms lets the loop see its deadline even when nothing comes. The
        // result of poll can be ignored, since a read with nothing waiting yields 0.
        pollfd p{static_cast<int>(r.Handle()), POLLIN, 0};
        ::poll(&p, 1, 100);
#endif
        // ReceiveBatch runs once, in the initializer; the bytes are then copied out before the
        // next batch is read.
        for (std::size_t n = r.ReceiveBatch(), i = 0; i < n; ++i) {
            const ArrivedDatagram& d = r.Datagram(i);
            got.emplace_back(d.data, d.data + d.size);
            if (times != nullptr) {
                times->push_back(d.arrivalNs);
            }
        }
    }
    return got;
}

TEST(DatagramReceiver, EverySizeArrivesWholeInOrderAcrossBatches) {
    DatagramReceiver::Options options;
    options.address = "127.0.0.1";
    options.batch = 4; // several reads for the ten datagrams
    DatagramReceiver receiver(options);
    ASSERT_NE(receiver.Port(), 0);
    EXPECT_GT(receiver.GrantedBuffer(), 0);

    // 65507 is the most IPv4 UDP can carry: 65535 less 20 and 8 bytes of headers. The tiny sizes
    // after it would show a length or bytes left over from a large datagram. All ten are sent
    // before the first read, so 110491 bytes of payload wait in the socket.
    const std::vector<std::size_t> sizes{0, 1, 266, 1472, 1473, 9000, 32767, 65507, 2, 3};
    std::vector<std::uint8_t> payload(65507);
    for (std::size_t i = 0; i < payload.size(); ++i) {
        // The pattern runs 7, 38, 69 and repeats only after 256 bytes, so shifted or swapped
        // pieces show up.
        payload[i] = static_cast<std::uint8_t>(i * 31 + 7);
    }
    UdpSocket sender;
    const NetAddress to = *ParseAddressLiteral("127.0.0.1");
    for (const std::size_t size : sizes) {
        sender.SendTo(to, "127.0.0.1", receiver.Port(), payload.data(), size);
    }
    const auto got = ReadAll(receiver, sizes.size());
    ASSERT_EQ(got.size(), sizes.size());
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        EXPECT_EQ(got[i], std::vector<std::uint8_t>(payload.begin(), payload.begin() + sizes[i]))
            << "datagram " << i;
    }
}

TEST(DatagramReceiver, WithoutAnAddressBothFamiliesArriveWithTheirArrivalTimes) {
    DatagramReceiver::Options options;
    options.arrivalTimes = true;
    DatagramReceiver receiver(options);
    const std::int64_t before = Now();
    const std::uint8_t bytes[] = {1, 2, 3};
    UdpSocket v4;
    v4.SendTo(*ParseAddressLiteral("127.0.0.1"), "127.0.0.1", receiver.Port(), bytes, 3);
    // Two bytes here against three over IPv4 tell the two arrivals apart below.
    UdpSocket v6;
    v6.SendTo(*ParseAddressLiteral("::1"), "::1", receiver.Port(), bytes, 2);
    std::vector<std::int64_t> times;
    const auto got = ReadAll(receiver, 2, &times);
    const std::int64_t after = Now();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].size(), 3u);
    EXPECT_EQ(got[1].size(), 2u);
    for (const std::int64_t t : times) {
        EXPECT_GE(t, before);
        EXPECT_LE(t, after);
    }
}

TEST(DatagramReceiver, WithoutArrivalTimesNoneIsMade) {
    DatagramReceiver::Options options;
    options.address = "::1";
    DatagramReceiver receiver(options);
    const std::uint8_t byte = 9;
    UdpSocket sender;
    sender.SendTo(*ParseAddressLiteral("::1"), "::1", receiver.Port(), &byte, 1);
    std::vector<std::int64_t> times;
    // The assertion also guards times[0], which does not exist if nothing arrived.
    ASSERT_EQ(ReadAll(receiver, 1, &times).size(), 1u);
    EXPECT_EQ(times[0], 0);
}

TEST(DatagramReceiver, NothingWaitingReadsNothing) {
    DatagramReceiver receiver(DatagramReceiver::Options{});
    EXPECT_EQ(receiver.ReceiveBatch(), 0u);
}

TEST(DatagramReceiver, WhatCannotBeUsedIsRefusedByName) {
    struct Case {
        // `named` is the text the error must contain: the interface where that is at fault,
        // otherwise the address.
        std::string address, interfaceName, named;
    };
    for (const Case& c :
         {Case{"receiver.example", "", "receiver.example"}, Case{"1.2.3.256", "", "1.2.3.256"},
          Case{"225.1.1.1", "korvane-none0", "korvane-none0"},
          // Not this host's address.
          Case{"192.0.2.1", "", "192.0.2.1"}}) {
        DatagramReceiver::Options options;
        options.address = c.address;
        options.interfaceName = c.interfaceName;
        try {
            DatagramReceiver receiver(options);
            ADD_FAILURE() << c.address << " was taken";
        } catch (const SocketError& e) {
            EXPECT_NE(std::string(e.what()).find(c.named), std::string::npos) << e.what();
        }
    }
}

} // namespace
