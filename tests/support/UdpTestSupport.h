#pragma once
// Test helpers for the sending code: a real UDP receiver, recorders for the status line and the
// log, and the guard for tests that may only run inside a private network namespace.
#include "log/CLog.h"
#include "status/AppStatus.h"
#include "udp/Payload.h"
#include "udp/UdpSocket.h"

#include <gtest/gtest.h>

#include "udp/SocketPlatform.h"

#ifndef _WIN32
#include <poll.h>
#endif

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

struct ReceivedDatagram {
    ByteBuffer bytes;
    std::string sourceAddress;
    std::uint16_t sourcePort = 0;
};

// A UDP socket bound to `address` (host byte order) and a free port, read with a deadline.
class UdpReceiver final {
  public:
    explicit UdpReceiver(std::uint32_t address = INADDR_LOOPBACK, std::uint16_t port = 0) {
        handle_ = platform::OpenDatagramSocket(AF_INET);
        if (handle_ == platform::kNoSocket) {
            throw std::runtime_error("receiver socket: " + LastError());
        }
        const int size = 4 * 1024 * 1024;
        platform::SetSocketOption(handle_, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_port = htons(port);
        local.sin_addr.s_addr = htonl(address);
        if (::bind(handle_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
            const std::string error = LastError();
            platform::CloseSocket(handle_);
            throw std::runtime_error("receiver bind: " + error);
        }
        socklen_t length = sizeof local;
        ::getsockname(handle_, reinterpret_cast<sockaddr*>(&local), &length);
        port_ = ntohs(local.sin_port);
    }
    ~UdpReceiver() { platform::CloseSocket(handle_); }
    UdpReceiver(const UdpReceiver&) = delete;
    UdpReceiver& operator=(const UdpReceiver&) = delete;

    std::uint16_t Port() const { return port_; }

    // Joins a multicast group on the interface with the given local address.
    void JoinGroup(const char* group, const char* interfaceAddress) {
        ip_mreq request{};
        ::inet_pton(AF_INET, group, &request.imr_multiaddr);
        ::inet_pton(AF_INET, interfaceAddress, &request.imr_interface);
        if (platform::SetSocketOption(handle_, IPPROTO_IP, IP_ADD_MEMBERSHIP, &request,
                                      sizeof request) != 0) {
            throw std::runtime_error("IP_ADD_MEMBERSHIP: " + LastError());
        }
    }

    // The next datagram, or nothing when none comes within `timeoutMs`.
    std::optional<ReceivedDatagram> Receive(int timeoutMs = 2000) {
#ifdef _WIN32
        WSAPOLLFD p{handle_, POLLRDNORM, 0};
        if (::WSAPoll(&p, 1, timeoutMs) != 1) {
            return std::nullopt;
        }
        constexpr int kFlags = 0; // the buffer holds any datagram
#else
        pollfd p{handle_, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) != 1) {
            return std::nullopt;
        }
        constexpr int kFlags = MSG_TRUNC;
#endif
        ReceivedDatagram d;
        d.bytes.resize(65536);
        sockaddr_in from{};
        socklen_t length = sizeof from;
        const long long n =
            ::recvfrom(handle_, reinterpret_cast<char*>(d.bytes.data()), d.bytes.size(), kFlags,
                       reinterpret_cast<sockaddr*>(&from), &length);
        if (n < 0) {
            return std::nullopt;
        }
        d.bytes.resize(static_cast<std::size_t>(n));
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
        d.sourceAddress = text;
        d.sourcePort = ntohs(from.sin_port);
        return d;
    }

    // Sends a marker datagram to itself and returns every datagram that arrived before it. On
    // loopback, datagrams sent one after another by one thread arrive in that order, so a datagram
    // that should not have been sent shows up here without waiting for a timeout.
    std::vector<ReceivedDatagram> ReceiveUntilMarker() {
        static const char marker[] = "korvane-test-marker";
        sockaddr_in self{};
        self.sin_family = AF_INET;
        self.sin_port = htons(port_);
        self.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::sendto(handle_, marker, sizeof marker, 0, reinterpret_cast<sockaddr*>(&self),
                 sizeof self);
        std::vector<ReceivedDatagram> before;
        while (std::optional<ReceivedDatagram> d = Receive()) {
            if (d->bytes == ByteBuffer(marker, marker + sizeof marker) && d->sourcePort == port_) {
                return before;
            }
            before.push_back(std::move(*d));
        }
        ADD_FAILURE() << "the marker datagram did not come back";
        return before;
    }

  private:
    static std::string LastError() {
        return platform::SocketErrorText(platform::LastSocketError());
    }

    platform::NativeSocket handle_ = platform::kNoSocket;
    std::uint16_t port_ = 0;
};

// A payload whose bytes differ from their neighbours, so a datagram cut or shifted shows.
inline ByteBuffer Pattern(std::size_t size) {
    ByteBuffer bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    }
    return bytes;
}

// `bytes` as the data text of the panel.
inline std::string HexText(const ByteBuffer& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (const std::uint8_t b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

// Records every text shown in the status line while it exists.
class StatusRecorder final : public StatusSink {
  public:
    StatusRecorder() : previous_(SetAppStatusSink(this)) {}
    ~StatusRecorder() override { SetAppStatusSink(previous_); }
    void ShowStatus(const std::string& text) override { texts.push_back(text); }
    std::string Last() const { return texts.empty() ? std::string("<never set>") : texts.back(); }

    std::vector<std::string> texts;

  private:
    StatusSink* previous_;
};

// Records every text the logger delivers to its callback while it exists.
class LogRecorder final {
  public:
    LogRecorder() { CLog::Instance()->SetCallback(LogCallback::Bind<&LogRecorder::OnLog>(this)); }
    ~LogRecorder() { CLog::Instance()->SetCallback(LogCallback{}); }
    LogRecorder(const LogRecorder&) = delete;
    LogRecorder& operator=(const LogRecorder&) = delete;

    std::vector<std::string> lines;

  private:
    void OnLog(const char* text) { lines.emplace_back(text); }
};

// Sends to multicast or broadcast addresses and host-name lookups could leave the machine
// anywhere but in the private network namespace that run_in_netns.sh makes; there the wrapper sets
// KORVANE_PRIVATE_NETNS=1 and loopback is the only interface. Returns why a test must not run.
inline std::string OutsidePrivateNetns() {
    const char* flag = std::getenv("KORVANE_PRIVATE_NETNS");
    if (flag == nullptr || std::string(flag) != "1") {
        return "needs a private network namespace: run through tests/core/udp/run_in_netns.sh "
               "(ctest -R test_udp_needs_private_netns)";
    }
    return {};
}

#define KORVANE_REQUIRE_PRIVATE_NETNS()                                                            \
    do {                                                                                           \
        const std::string why = OutsidePrivateNetns();                                             \
        if (!why.empty()) {                                                                        \
            GTEST_SKIP() << why;                                                                   \
        }                                                                                          \
        ASSERT_EQ(UdpSocket::InterfaceNames(), std::vector<std::string>{"lo"})                     \
            << "KORVANE_PRIVATE_NETNS is set, but this is not a private network namespace";        \
    } while (false)
