#pragma once

#include "udp/SocketPlatform.h"
#include "udp/UdpSocket.h"

#include <cstdint>
#include <string>

// What the socket class's platform files share.

// `address` and `port` as the platform's socket address; returns its length.
socklen_t ToSockaddr(const NetAddress& address, std::uint16_t port, sockaddr_storage& out);

// The error SendTo raises for a datagram of `size` bytes: the system refused it (sent < 0, with
// `error`) or took fewer bytes than asked.
SocketError SendFailure(const NetAddress& address, const std::string& host, std::uint16_t port,
                        std::size_t size, long long sent, int error);

// A zero-length datagram still needs a valid buffer address on some socket layers.
extern const std::uint8_t noData;

// How often one datagram is sent again after failing for errors of earlier ones: a stream of
// ICMP errors arriving while it is sent cannot hold it up for long.
constexpr int kMaxRetries = 8;
