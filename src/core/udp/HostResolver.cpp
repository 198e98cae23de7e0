#include "udp/HostResolver.h"

#include "text/SystemErrorText.h"
#include "udp/SocketPlatform.h"

#include <cerrno>
#include <cstring>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace {

// The dotted quad without the leading zeros of its parts, when `text` is four dotted parts of one
// to three digits; otherwise empty. inet_pton refuses leading zeros, which this parser has
// always read as decimal.
std::string WithoutLeadingZeros(const std::string& text) {
    std::string result;
    std::size_t pos = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (pos >= text.size() || text[pos] != '.') {
                return {};
            }
            result += '.';
            ++pos;
        }
        const std::size_t begin = pos;
        // Stops after three digits; a fourth is then met where a dot or the end of the text must
        // be, and the text is refused.
        while (pos < text.size() && pos - begin < 3 && text[pos] >= '0' && text[pos] <= '9') {
            ++pos;
        }
        if (pos == begin) {
            return {};
        }
        std::size_t first = begin;
        while (first + 1 < pos && text[first] == '0') {
            ++first;
        }
        result.append(text, first, pos - first);
    }
    return pos == text.size() ? result : std::string();
}

} // namespace

std::string EscapedAddressText(const std::string& text) {
    static const char digits[] = "0123456789ABCDEF";
    std::string shown;
    shown.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            shown += "\\x";
            shown += digits[byte >> 4];
            shown += digits[byte & 0xF];
        } else {
            shown += c;
        }
    }
    return shown;
}

AddressRefusal RefusalOfAddressText(const std::string& text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            return AddressRefusal::ControlCharacter;
        }
    }
    const std::size_t percent = text.find('%');
    if (!LooksLikeIPv6(text) || percent == std::string::npos) {
        return AddressRefusal::None;
    }
    in6_addr address{};
    if (::inet_pton(AF_INET6, text.substr(0, percent).c_str(), &address) != 1) {
        return AddressRefusal::None; // not an address at all: the parser says so
    }
    const std::uint8_t* b = address.s6_addr;
    const bool linkLocal = b[0] == 0xFE && (b[1] & 0xC0) == 0x80;
    const bool nearMulticast = b[0] == 0xFF && ((b[1] & 0x0F) == 0x1 || (b[1] & 0x0F) == 0x2);
    return linkLocal || nearMulticast ? AddressRefusal::None : AddressRefusal::ZoneOutOfScope;
}

StatusMessage AddressRefusalMessage(AddressRefusal why, const std::string& text, bool toBind) {
    const char* format = nullptr;
    switch (why) {
    case AddressRefusal::None:
        return {};
    case AddressRefusal::ControlCharacter:
        format = toBind ? QT_TRANSLATE_NOOP("AppStatus", "Cannot bind to \"%1\": a control "
                                                         "character is no part of an address")
                        : QT_TRANSLATE_NOOP("AppStatus", "Cannot send to \"%1\": a control "
                                                         "character is no part of an address");
        break;
    case AddressRefusal::ZoneOutOfScope:
        format = toBind
                     ? QT_TRANSLATE_NOOP("AppStatus",
                                         "Cannot bind to \"%1\": a zone belongs only to a "
                                         "link-local address or to a multicast group of interface "
                                         "or link scope")
                     : QT_TRANSLATE_NOOP("AppStatus",
                                         "Cannot send to \"%1\": a zone belongs only to a "
                                         "link-local address or to a multicast group of interface "
                                         "or link scope");
        break;
    }
    return StatusMessage(format, EscapedAddressText(text));
}

// Compares without regard to ASCII case and independently of the locale. The whole text must
// match: "LocalHost" does, "localhost." does not.
bool IsLocalhostName(const std::string& text) {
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

// Returns the address in network byte order, as inet_pton stores it.
std::optional<std::uint32_t> ParseDottedQuad(const std::string& text) {
    in_addr address{};
    // inet_pton stops at the first NUL, so a text with one inside could pass on its beginning
    // alone.
    if (::inet_pton(AF_INET, text.c_str(), &address) == 1 && text.find('\0') == std::string::npos) {
        return address.s_addr;
    }
    const std::string plain = WithoutLeadingZeros(text);
    if (!plain.empty() && plain != text && ::inet_pton(AF_INET, plain.c_str(), &address) == 1) {
        return address.s_addr;
    }
    return std::nullopt;
}

// Neither a host name nor a dotted quad holds a colon, so this is enough to choose the path;
// whether the address is valid is for ParseIPv6Address to decide.
bool LooksLikeIPv6(const std::string& text) {
    return text.find(':') != std::string::npos;
}

std::optional<NetAddress> ParseIPv6Address(const std::string& text) {
    if (!LooksLikeIPv6(text) || text.find('\0') != std::string::npos) {
        return std::nullopt;
    }
    NetAddress result;
    result.family = NetAddress::Family::IPv6;
    const std::size_t percent = text.find('%');
    if (percent == std::string::npos) {
        in6_addr address{};
        if (::inet_pton(AF_INET6, text.c_str(), &address) != 1) {
            return std::nullopt;
        }
        std::memcpy(result.bytes.data(), &address, sizeof address);
        return result;
    }
    // A zone: getaddrinfo knows both interface names and indexes, and never asks a name server
    // for a numeric host.
    platform::StartSockets();
    addrinfo hints{};
    hints.ai_family = AF_INET6;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_flags = AI_NUMERICHOST;
    addrinfo* found = nullptr;
    if (percent + 1 >= text.size() || ::getaddrinfo(text.c_str(), nullptr, &hints, &found) != 0) {
        return std::nullopt;
    }
    const auto* address = reinterpret_cast<const sockaddr_in6*>(found->ai_addr);
    std::memcpy(result.bytes.data(), &address->sin6_addr, sizeof address->sin6_addr);
    result.scopeId = address->sin6_scope_id;
    ::freeaddrinfo(found);
    if (result.scopeId == 0) {
        return std::nullopt; // "%0" names no interface
    }
    return result;
}

std::optional<NetAddress> ParseAddressLiteral(const std::string& text) {
    if (const std::optional<std::uint32_t> v4 = ParseDottedQuad(text)) {
        return NetAddress::IPv4(*v4);
    }
    return ParseIPv6Address(text);
}

namespace {

// getaddrinfo for one family; `found` holds the list on success.
int LookUp(const std::string& host, int family, addrinfo*& found) {
    platform::StartSockets();
    addrinfo hints{};
    hints.ai_family = family;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_protocol = IPPROTO_UDP;
    found = nullptr;
    const int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (rc == 0 && found == nullptr) {
        return EAI_NONAME;
    }
    return rc;
}

} // namespace

StatusMessage HostResolver::LookupFailure(const std::string& host, const std::string& reason) {
    return StatusMessage(QT_TRANSLATE_NOOP("AppStatus", "Cannot resolve host name \"%1\": %2"),
                         host, reason);
}

HostResolver::LookupResult HostResolver::SystemLookup(const std::string& host) {
    // IPv4 first, and IPv6 only for a name without an IPv4 address: a name with both goes where
    // it always went, and asks the name server nothing more than before.
    addrinfo* found = nullptr;
    int rc = LookUp(host, AF_INET, found);
    const int errorNumber = errno;
    if (rc == EAI_NODATA || rc == EAI_NONAME) {
        addrinfo* v6 = nullptr;
        if (LookUp(host, AF_INET6, v6) == 0) {
            found = v6;
            rc = 0;
        }
    }
    LookupResult result;
    if (rc != 0) {
        const std::string reason = platform::LookupErrorText(rc, errorNumber);
        result.error = LookupFailure(host, reason);
        return result;
    }
    result.ok = true;
    if (found->ai_family == AF_INET) {
        result.address =
            NetAddress::IPv4(reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr);
    } else {
        const auto* address = reinterpret_cast<const sockaddr_in6*>(found->ai_addr);
        result.address.family = NetAddress::Family::IPv6;
        std::memcpy(result.address.bytes.data(), &address->sin6_addr, sizeof address->sin6_addr);
        result.address.scopeId = address->sin6_scope_id;
    }
    ::freeaddrinfo(found);
    return result;
}

// Everything a lookup thread touches; it keeps this alive after the resolver itself is gone.
struct HostResolver::Shared {
    Shared(LookupFunction lookupFunction, Clock::duration refreshPeriod, NowFunction nowFunction)
        : lookup(std::move(lookupFunction)), refresh(refreshPeriod), now(std::move(nowFunction)) {}

    // These three are const and set before a thread starts, so they are read without the mutex.
    const LookupFunction lookup;
    const Clock::duration refresh;
    const NowFunction now;

    // Guards the members below it.
    std::mutex mutex;
    LookupListener* listener = nullptr;
    bool hostSet = false;
    std::string host;
    std::uint64_t generation = 0; // changes with the name; a lookup of an older one is dropped
    bool running = false;         // a lookup of the current name is running
    bool hasResult = false;
    LookupResult result;
    Clock::time_point finishedAt{};
    // Whether Resolve has already handed the stored failure to a caller; a failure is reported at
    // least once before it is looked up again.
    bool failureReported = false;
    std::uint64_t started = 0;
};

HostResolver::HostResolver(LookupFunction lookup, Clock::duration refresh, NowFunction now)
    : shared_(std::make_shared<Shared>(std::move(lookup), refresh, std::move(now))) {}

// Does not wait for a running lookup. The new generation makes its thread drop the answer, and
// because listeners are called under this mutex, none is being called once the lock is held here.
HostResolver::~HostResolver() {
    const std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->listener = nullptr;
    shared_->hostSet = false;
    ++shared_->generation;
}

// Called with the lock held.
void HostResolver::StartLookup() {
    Shared& s = *shared_;
    s.running = true;
    ++s.started;
    const std::uint64_t generation = s.generation;
    try {
        std::thread([shared = shared_, host = s.host, generation] {
            LookupResult result;
            try {
                result = shared->lookup(host);
            } catch (const std::exception& e) {
                result = {false, {}, StatusMessage::Plain(e.what())};
            } catch (...) {
                result = {
                    false,
                    {},
                    StatusMessage(QT_TRANSLATE_NOOP("AppStatus", "Cannot resolve host name \"%1\""),
                                  host)};
            }
            const std::lock_guard<std::mutex> lock(shared->mutex);
            if (generation != shared->generation) {
                return;
            }
            shared->result = std::move(result);
            shared->hasResult = true;
            shared->running = false;
            shared->finishedAt = shared->now();
            shared->failureReported = false;
            if (shared->listener != nullptr) {
                shared->listener->LookupFinished();
            }
        }).detach();
    } catch (const std::system_error& e) {
        // No thread to be had: the lookup fails at once rather than never ending.
        s.running = false;
        s.result = {false, {}, LookupFailure(s.host, SystemErrorText(e.code().value()))};
        s.hasResult = true;
        s.finishedAt = s.now();
        s.failureReported = false;
    }
}

namespace {

ResolvedHost Refused(StatusMessage why) {
    ResolvedHost resolved;
    resolved.state = ResolvedHost::State::Failed;
    resolved.error = std::move(why);
    return resolved;
}

// 0.0.0.0 and :: name no host: the system sends what goes there to this host itself.
bool IsUnspecified(const NetAddress& address) {
    const std::size_t size = address.IsIPv6() ? 16 : 4;
    for (std::size_t i = 0; i < size; ++i) {
        if (address.bytes[i] != 0) {
            return false;
        }
    }
    return true;
}

} // namespace

ResolvedHost HostResolver::Resolve(const std::string& host) {
    if (const AddressRefusal why = RefusalOfAddressText(host); why != AddressRefusal::None) {
        return Refused(AddressRefusalMessage(why, host, false));
    }
    ResolvedHost resolved = ResolveText(host);
    if (resolved.state == ResolvedHost::State::Resolved && IsUnspecified(resolved.address)) {
        return Refused(StatusMessage(
            QT_TRANSLATE_NOOP("AppStatus", "Cannot send to \"%1\": not an address to send to"),
            host));
    }
    return resolved;
}

ResolvedHost HostResolver::ResolveText(const std::string& host) {
    ResolvedHost resolved;
    if (IsLocalhostName(host)) {
        resolved.state = ResolvedHost::State::Resolved;
        resolved.address = NetAddress::IPv4(htonl(INADDR_LOOPBACK));
        return resolved;
    }
    if (const std::optional<std::uint32_t> numeric = ParseDottedQuad(host)) {
        resolved.state = ResolvedHost::State::Resolved;
        resolved.address = NetAddress::IPv4(*numeric);
        return resolved;
    }
    if (LooksLikeIPv6(host)) {
        std::optional<NetAddress> v6;
        if (host.find('%') == std::string::npos) {
            v6 = ParseIPv6Address(host);
        } else if (host == zonedText_ && shared_->now() - zonedAt_ < shared_->refresh) {
            v6 = zonedAddress_;
        } else if ((v6 = ParseIPv6Address(host))) {
            zonedText_ = host;
            zonedAddress_ = *v6;
            zonedAt_ = shared_->now();
        }
        if (v6) {
            resolved.state = ResolvedHost::State::Resolved;
            resolved.address = *v6;
        } else {
            resolved.state = ResolvedHost::State::Failed;
            resolved.error =
                StatusMessage(QT_TRANSLATE_NOOP("AppStatus", "Cannot send to \"%1\": not an IPv6 "
                                                             "address, or its zone is no interface "
                                                             "of this host"),
                              host);
        }
        return resolved;
    }

    Shared& s = *shared_;
    const std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.hostSet || host != s.host) {
        s.hostSet = true;
        s.host = host;
        ++s.generation;
        s.running = false;
        s.hasResult = false;
    }
    if (!s.hasResult) {
        if (!s.running) {
            StartLookup();
        }
        if (!s.hasResult) { // unless the lookup could not even start
            resolved.state = ResolvedHost::State::Pending;
            return resolved;
        }
    }
    const bool aged = s.now() - s.finishedAt >= s.refresh;
    if (s.result.ok) {
        if (aged && !s.running) {
            StartLookup(); // meanwhile the last address serves
        }
        resolved.state = ResolvedHost::State::Resolved;
        resolved.address = s.result.address;
        return resolved;
    }
    if (!s.failureReported || !aged) {
        s.failureReported = true;
        resolved.state = ResolvedHost::State::Failed;
        resolved.error = s.result.error;
        return resolved;
    }
    // A failure the caller has heard about and that has aged: ask again, and wait for the answer.
    s.hasResult = false;
    StartLookup();
    if (s.hasResult) {
        s.failureReported = true;
        resolved.state = ResolvedHost::State::Failed;
        resolved.error = s.result.error;
        return resolved;
    }
    resolved.state = ResolvedHost::State::Pending;
    return resolved;
}

// Tells the family from the text or from a stored good result, and starts no lookup. A text with a
// colon counts as IPv6 even if it would not parse.
std::optional<NetAddress::Family> HostResolver::KnownFamily(const std::string& host) const {
    if (IsLocalhostName(host) || ParseDottedQuad(host)) {
        return NetAddress::Family::IPv4;
    }
    if (LooksLikeIPv6(host)) {
        return NetAddress::Family::IPv6;
    }
    const std::lock_guard<std::mutex> lock(shared_->mutex);
    if (shared_->hostSet && shared_->host == host && shared_->hasResult && shared_->result.ok) {
        return shared_->result.address.family;
    }
    return std::nullopt;
}

void HostResolver::SetListener(LookupListener* listener) {
    const std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->listener = listener;
}

// Does nothing when another listener has taken the place, so a former owner cannot remove its
// successor. Taking the mutex also waits out a call in progress.
void HostResolver::RemoveListener(LookupListener* listener) {
    const std::lock_guard<std::mutex> lock(shared_->mutex);
    if (shared_->listener == listener) {
        shared_->listener = nullptr;
    }
}

// Includes refreshes and lookups whose thread could not be started; localhost and numeric
// addresses are not counted.
std::uint64_t HostResolver::LookupsStarted() const {
    const std::lock_guard<std::mutex> lock(shared_->mutex);
    return shared_->started;
}
