#include "udp/UdpSocket.h"

#include "udp/HostResolver.h"

#include <arpa/inet.h>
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

std::string AddressText(const in_addr& address) {
    char buffer[INET_ADDRSTRLEN] = {};
    if (inet_ntop(AF_INET, &address, buffer, sizeof buffer) == nullptr) {
        return "?";
    }
    return buffer;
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
        throw SocketError(StatusMessage(
            QT_TRANSLATE_NOOP("AppStatus", "Cannot create a UDP socket: %1"), ErrorText(errno)));
    }
    const int on = 1;
    if (::setsockopt(handle, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) {
        const int error = errno;
        ::close(handle);
        throw SocketError(StatusMessage(
            QT_TRANSLATE_NOOP("AppStatus", "Cannot enable broadcast on a UDP socket: %1"),
            ErrorText(error)));
    }
    handle_ = handle;
}

void UdpSocket::Bind(const std::string& localAddress) {
    const std::optional<std::uint32_t> address = ParseDottedQuad(localAddress);
    if (!address) {
        throw SocketError(StatusMessage(
            QT_TRANSLATE_NOOP("AppStatus",
                              "Cannot bind to \"%1\": not an IPv4 address in dotted form"),
            localAddress));
    }
    Open();
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = 0;
    local.sin_addr.s_addr = *address;
    if (::bind(handle_, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        const int error = errno;
        const StatusMessage message(QT_TRANSLATE_NOOP("AppStatus", "Cannot bind to %1: %2"),
                                    localAddress, ErrorText(error));
        if (IsBindRefusal(error)) {
            throw SocketBindError(message.Text());
        }
        throw SocketError(message);
    }
}

void UdpSocket::SendTo(std::uint32_t address, const std::string& host, std::uint16_t port,
                       const std::uint8_t* data, std::size_t size) {
    sockaddr_in destination{};
    destination.sin_family = AF_INET;
    destination.sin_port = htons(port);
    destination.sin_addr.s_addr = address;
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
    if (sent < 0) {
        throw SocketError(
            StatusMessage(QT_TRANSLATE_NOOP("AppStatus", "Cannot send %1 bytes to %2: %3"),
                          std::to_string(size), target, ErrorText(error)));
    }
    throw SocketError(StatusMessage(
        QT_TRANSLATE_NOOP("AppStatus", "Cannot send %1 bytes to %2: only %3 bytes were sent"),
        std::to_string(size), target, std::to_string(sent)));
}
