#include "udp/HostResolver.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/types.h>

#include <cerrno>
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

std::optional<std::uint32_t> ParseDottedQuad(const std::string& text) {
    in_addr address{};
    if (::inet_pton(AF_INET, text.c_str(), &address) == 1 && text.find('\0') == std::string::npos) {
        return address.s_addr;
    }
    const std::string plain = WithoutLeadingZeros(text);
    if (!plain.empty() && plain != text && ::inet_pton(AF_INET, plain.c_str(), &address) == 1) {
        return address.s_addr;
    }
    return std::nullopt;
}

HostResolver::LookupResult HostResolver::SystemLookup(const std::string& host) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_protocol = IPPROTO_UDP;
    addrinfo* found = nullptr;
    const int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &found);
    LookupResult result;
    if (rc != 0 || found == nullptr) {
        const std::string reason = rc == EAI_SYSTEM
                                       ? std::generic_category().message(errno)
                                       : (rc != 0 ? ::gai_strerror(rc) : "no address found");
        if (found != nullptr) {
            ::freeaddrinfo(found);
        }
        result.error = "Cannot resolve host name \"" + host + "\": " + reason;
        return result;
    }
    result.ok = true;
    result.address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
    ::freeaddrinfo(found);
    return result;
}

// Everything a lookup thread touches; it keeps this alive after the resolver itself is gone.
struct HostResolver::Shared {
    Shared(LookupFunction lookupFunction, Clock::duration refreshPeriod, NowFunction nowFunction)
        : lookup(std::move(lookupFunction)), refresh(refreshPeriod), now(std::move(nowFunction)) {}

    const LookupFunction lookup;
    const Clock::duration refresh;
    const NowFunction now;

    std::mutex mutex;
    LookupListener* listener = nullptr;
    bool hostSet = false;
    std::string host;
    std::uint64_t generation = 0; // changes with the name; a lookup of an older one is dropped
    bool running = false;         // a lookup of the current name is running
    bool hasResult = false;
    LookupResult result;
    Clock::time_point finishedAt{};
    bool failureReported = false;
    std::uint64_t started = 0;
};

HostResolver::HostResolver(LookupFunction lookup, Clock::duration refresh, NowFunction now)
    : shared_(std::make_shared<Shared>(std::move(lookup), refresh, std::move(now))) {}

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
                result = {false, 0, e.what()};
            } catch (...) {
                result = {false, 0, "Cannot resolve host name \"" + host + "\""};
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
        s.result = {false, 0, "Cannot resolve host name \"" + s.host + "\": " + e.what()};
        s.hasResult = true;
        s.finishedAt = s.now();
        s.failureReported = false;
    }
}

ResolvedHost HostResolver::Resolve(const std::string& host) {
    ResolvedHost resolved;
    if (IsLocalhostName(host)) {
        resolved.state = ResolvedHost::State::Resolved;
        resolved.address = htonl(INADDR_LOOPBACK);
        return resolved;
    }
    if (const std::optional<std::uint32_t> numeric = ParseDottedQuad(host)) {
        resolved.state = ResolvedHost::State::Resolved;
        resolved.address = *numeric;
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

void HostResolver::SetListener(LookupListener* listener) {
    const std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->listener = listener;
}

void HostResolver::RemoveListener(LookupListener* listener) {
    const std::lock_guard<std::mutex> lock(shared_->mutex);
    if (shared_->listener == listener) {
        shared_->listener = nullptr;
    }
}

std::uint64_t HostResolver::LookupsStarted() const {
    const std::lock_guard<std::mutex> lock(shared_->mutex);
    return shared_->started;
}
