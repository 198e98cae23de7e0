#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// An IPv4 or IPv6 host address, without a port. Plain data: the socket code turns it into the
// platform's address structures.
struct NetAddress {
    enum class Family : std::uint8_t { IPv4, IPv6 };

    Family family = Family::IPv4;
    // IPv4: the first four bytes, in network order; IPv6: all sixteen.
    std::array<std::uint8_t, 16> bytes{};
    // The zone of an IPv6 link-local address (an interface index); 0 for none.
    std::uint32_t scopeId = 0;

    // The largest payload one datagram carries: 65,535 less the IPv4 and UDP headers, or the
    // IPv6 payload length's 65,535 less the UDP header.
    static constexpr std::size_t kLargestIPv4Datagram = 65507;
    static constexpr std::size_t kLargestIPv6Datagram = 65527;

    static NetAddress IPv4(std::uint32_t networkOrder) {
        NetAddress address;
        const auto* b = reinterpret_cast<const std::uint8_t*>(&networkOrder);
        for (std::size_t i = 0; i < 4; ++i) {
            address.bytes[i] = b[i];
        }
        return address;
    }

    // The IPv4 address in network order (IPv4 only).
    std::uint32_t IPv4NetworkOrder() const {
        std::uint32_t value = 0;
        auto* b = reinterpret_cast<std::uint8_t*>(&value);
        for (std::size_t i = 0; i < 4; ++i) {
            b[i] = bytes[i];
        }
        return value;
    }

    bool IsIPv6() const { return family == Family::IPv6; }

    // 224.0.0.0/4 or ff00::/8.
    bool IsMulticast() const {
        return family == Family::IPv4 ? (bytes[0] & 0xF0) == 0xE0 : bytes[0] == 0xFF;
    }

    static std::size_t LargestDatagram(Family family) {
        return family == Family::IPv6 ? kLargestIPv6Datagram : kLargestIPv4Datagram;
    }

    bool operator==(const NetAddress& other) const {
        return family == other.family && scopeId == other.scopeId &&
               (family == Family::IPv6 ? bytes == other.bytes
                                       : IPv4NetworkOrder() == other.IPv4NetworkOrder());
    }
    bool operator!=(const NetAddress& other) const { return !(*this == other); }
};
