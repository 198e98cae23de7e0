#include "udp/UdpSocket.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <system_error>

namespace {

std::string ErrorText(int error) {
    return std::generic_category().message(error);
}

// Which bind failures are a refusal of the local address itself: the address does not belong to
// this host (EADDRNOTAVAIL) or this process may not use it (EACCES, EPERM). A conflict with
// another socket (EADDRINUSE) and every other failure are ordinary socket errors.
bool IsBindRefusal(int error) {
    return error == EADDRNOTAVAIL || error == EACCES || error == EPERM;
}

// Exactly four decimal parts of one to three digits, each 0 to 255, joined by single dots and
// nothing else (no blanks, no signs, no hex, no shortened forms; leading zeros are decimal too).
// Returns the address in network byte order.
std::optional<in_addr> ParseDottedQuad(const std::string& text) {
    std::uint32_t value = 0;
    std::size_t pos = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (pos >= text.size() || text[pos] != '.') {
                return std::nullopt;
            }
            ++pos;
        }
        unsigned partValue = 0;
        std::size_t digits = 0;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && digits < 3) {
            partValue = partValue * 10 + static_cast<unsigned>(text[pos] - '0');
            ++pos;
            ++digits;
        }
        if (digits == 0 || partValue > 255) {
            return std::nullopt;
        }
        value = (value << 8) | partValue;
    }
    if (pos != text.size()) {
        return std::nullopt;
    }
    in_addr address{};
    address.s_addr = htonl(value);
    return address;
}

bool IsLocalhost(const std::string& text) {
    static const char name[] = "localhost";
    if (text.size() != sizeof(name) - 1) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != name[i]) {
            return false;
        }
    }
    return true;
}

std::string AddressText(const in_addr& address) {
    char buffer[INET_ADDRSTRLEN] = {};
    if (inet_ntop(AF_INET, &address, buffer, sizeof buffer) == nullptr) {
        return "?";
    }
    return buffer;
}

// The destination of one datagram; the resolver is asked for names only, again for every datagram.
in_addr ResolveHost(const std::string& host) {
    if (IsLocalhost(host)) {
        in_addr loopback{};
        loopback.s_addr = htonl(INADDR_LOOPBACK);
        return loopback;
    }
    if (const std::optional<in_addr> numeric = ParseDottedQuad(host)) {
        return *numeric;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_protocol = IPPROTO_UDP;
    addrinfo* found = nullptr;
    const int rc = getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (rc != 0 || found == nullptr) {
        const std::string reason =
            rc == EAI_SYSTEM ? ErrorText(errno) : (rc != 0 ? gai_strerror(rc) : "no address found");
        if (found != nullptr) {
            freeaddrinfo(found);
        }
        throw SocketError("Cannot resolve host name \"" + host + "\": " + reason);
    }
    const in_addr address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
    freeaddrinfo(found);
    return address;
}

} // namespace

UdpSocket::~UdpSocket() {
    if (handle_ >= 0) {
        ::close(handle_);
    }
}

void UdpSocket::Open() {
    if (handle_ >= 0) {
        return;
    }
    const int handle = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (handle < 0) {
        throw SocketError("Cannot create a UDP socket: " + ErrorText(errno));
    }
    const int on = 1;
    if (::setsockopt(handle, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) {
        const int error = errno;
        ::close(handle);
        throw SocketError("Cannot enable broadcast on a UDP socket: " + ErrorText(error));
    }
    handle_ = handle;
}

void UdpSocket::Bind(const std::string& localAddress) {
    const std::optional<in_addr> address = ParseDottedQuad(localAddress);
    if (!address) {
        throw SocketError("Cannot bind to \"" + localAddress +
                          "\": not an IPv4 address in dotted form");
    }
    Open();
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = 0;
    local.sin_addr = *address;
    if (::bind(handle_, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        const int error = errno;
        const std::string message = "Cannot bind to " + localAddress + ": " + ErrorText(error);
        if (IsBindRefusal(error)) {
            throw SocketBindError(message);
        }
        throw SocketError(message);
    }
}

void UdpSocket::SendTo(const std::string& host, std::uint16_t port, const std::uint8_t* data,
                       std::size_t size) {
    sockaddr_in destination{};
    destination.sin_family = AF_INET;
    destination.sin_port = htons(port);
    destination.sin_addr = ResolveHost(host);
    Open();

    // A zero-length datagram still needs a valid buffer address on some socket layers.
    static const std::uint8_t noData = 0;
    const void* buffer = size == 0 ? &noData : data;
    ssize_t sent = -1;
    do {
        sent = ::sendto(handle_, buffer, size, 0, reinterpret_cast<const sockaddr*>(&destination),
                        sizeof destination);
    } while (sent < 0 && errno == EINTR);

    if (sent >= 0 && static_cast<std::size_t>(sent) == size) {
        return;
    }
    const int error = errno;
    const std::string numeric = AddressText(destination.sin_addr);
    const std::string target =
        (host == numeric ? numeric : host + " (" + numeric + ")") + ":" + std::to_string(port);
    const std::string what = "Cannot send " + std::to_string(size) + " bytes to " + target + ": ";
    if (sent < 0) {
        throw SocketError(what + ErrorText(error));
    }
    throw SocketError(what + "only " + std::to_string(sent) + " bytes were sent");
}
