#include "udp/UdpSocket.h"

#include "text/WideText.h"
#include "udp/SocketInternals.h"

#include <algorithm>
#include <vector>

// Windows has no call that sends many datagrams at once: one send per datagram. Interfaces are
// known by their names as Windows shows them ("Ethernet", "Wi-Fi").

void UdpSocket::SendBatch(const NetAddress& address, const std::string& host, std::uint16_t port,
                          const std::uint8_t* data, const std::vector<std::size_t>& lengths,
                          BatchOutcome& outcome, BatchLayout layout, HandOverListener* listener,
                          AfterDrop afterDrop) {
    outcome = BatchOutcome{};
    std::size_t offset = 0; // where datagram i starts, end to end
    for (std::size_t i = 0; i < lengths.size(); ++i) {
        if (listener != nullptr) {
            listener->HandingOver(i, 1, outcome.sent);
        }
        const std::uint8_t* bytes = layout == BatchLayout::EndToEnd ? data + offset : data;
        const bool taken = SendTo(address, host, port, bytes, lengths[i]);
        offset += lengths[i];
        (taken ? outcome.sent : outcome.dropped) += 1;
        if (taken) {
            outcome.sentBytes += lengths[i];
        }
        outcome.lastDropped = !taken;
        if (!taken && afterDrop == AfterDrop::Stop) {
            return;
        }
    }
}

// Windows keeps no queue of the errors earlier datagrams brought back: it fails the next call
// on the socket with WSAECONNRESET for an ICMP port unreachable instead.
bool UdpSocket::ReadErrorQueue() {
    return false;
}

bool UdpSocket::FailedForEarlierDatagram(int error) {
    if (error != WSAECONNRESET) {
        return false;
    }
    ++reported_.count;
    reported_.last = error;
    return true;
}

namespace {

unsigned IndexOf(const IP_ADAPTER_ADDRESSES& adapter) {
    return adapter.IfIndex != 0 ? adapter.IfIndex : adapter.Ipv6IfIndex;
}

} // namespace

unsigned UdpSocket::InterfaceIndex(const std::string& name) {
    if (name.empty() || name.find('\0') != std::string::npos) {
        return 0;
    }
    std::vector<unsigned char> buffer = platform::AdapterList(AF_UNSPEC);
    if (!buffer.empty()) {
        for (auto* a = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()); a != nullptr;
             a = a->Next) {
            if (a->FriendlyName != nullptr && Utf8FromWide(a->FriendlyName) == name) {
                return IndexOf(*a);
            }
        }
    }
    // The system's own interface names ("ethernet_32768") too.
    return ::if_nametoindex(name.c_str());
}

std::vector<std::string> UdpSocket::InterfaceNames() {
    std::vector<std::pair<unsigned, std::string>> found;
    std::vector<unsigned char> buffer = platform::AdapterList(AF_UNSPEC);
    if (!buffer.empty()) {
        for (auto* a = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()); a != nullptr;
             a = a->Next) {
            if (a->FriendlyName != nullptr) {
                found.emplace_back(IndexOf(*a), Utf8FromWide(a->FriendlyName));
            }
        }
    }
    std::sort(found.begin(), found.end());
    std::vector<std::string> names;
    for (auto& entry : found) {
        names.push_back(std::move(entry.second));
    }
    return names;
}
