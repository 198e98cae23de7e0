#pragma once

#include "status/StatusMessage.h"
#include "udp/NetAddress.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// "localhost" in any letter case.
bool IsLocalhostName(const std::string& text);

// Exactly four decimal parts of one to three digits, each 0 to 255, joined by single dots and
// nothing else (no blanks, signs, hex or shortened forms); leading zeros are decimal ("010" is
// ten). Returns the address in network byte order, nothing for any other text.
std::optional<std::uint32_t> ParseDottedQuad(const std::string& text);

// An IPv6 address in any form inet_pton takes, optionally followed by "%" and a zone: the name or
// the index of an interface of this host ("fe80::1%eth0", "fe80::1%2"). Nothing for any other
// text, a zone that names no interface included.
std::optional<NetAddress> ParseIPv6Address(const std::string& text);

// A dotted quad (ParseDottedQuad) or an IPv6 address (ParseIPv6Address).
std::optional<NetAddress> ParseAddressLiteral(const std::string& text);

// `text` as a message shows it: a control character (a NUL included) as "\xHH", so that the whole
// text is seen and nothing after it is cut off.
std::string EscapedAddressText(const std::string& text);

// Why `text` can never be an address, whatever a lookup would say: it holds a control
// character, or it is an IPv6 address with a zone that is neither link-local (fe80::/10) nor a
// multicast group of interface or link scope (ff01::/16, ff02::/16 and their flagged forms).
enum class AddressRefusal { None, ControlCharacter, ZoneOutOfScope };
AddressRefusal RefusalOfAddressText(const std::string& text);
// The message for such a text as a destination (`toBind` false) or a bind address, with the text
// escaped (EscapedAddressText).
StatusMessage AddressRefusalMessage(AddressRefusal why, const std::string& text, bool toBind);

// A colon: no host name has one, so the text is meant as an IPv6 address, well formed or not.
bool LooksLikeIPv6(const std::string& text);

// Told when a lookup has ended, so that a datagram waiting for it can go out. Called on the
// lookup's own thread, with the resolver's lock held: hand the news to the sending thread and
// return; never call back into the resolver from here.
class LookupListener {
  public:
    virtual ~LookupListener() = default;
    virtual void LookupFinished() = 0;
};

// What a destination text stands for right now.
struct ResolvedHost {
    enum class State {
        Resolved, // `address` holds it
        Failed,   // the last lookup failed; `error` says why
        Pending,  // the first lookup of this name is still running
    };
    State state = State::Pending;
    NetAddress address;
    StatusMessage error;
};

// Destination names looked up off the sending thread, at most once per refresh period while the
// name is in use. Literal addresses ("localhost", dotted quads, IPv6 addresses) need no lookup. A
// name that has resolved keeps its last address while a fresh lookup runs, so a datagram never
// waits for a refresh; only the first lookup of a name (or one after a failure has been reported
// and has aged) makes callers wait. Lookups that cannot be cancelled (a name server that does not
// answer) run on detached threads: neither a new name nor the destruction of the resolver waits for
// them.
class HostResolver final {
  public:
    using Clock = std::chrono::steady_clock;

    struct LookupResult {
        bool ok = false;
        NetAddress address;  // when ok
        StatusMessage error; // when not ok
    };
    // Resolves one name; blocks as long as the lookup takes. Must be safe to call on any thread.
    using LookupFunction = std::function<LookupResult(const std::string& host)>;
    using NowFunction = std::function<Clock::time_point()>;

    // The system's resolver: the first IPv4 address getaddrinfo gives, or its first IPv6 address
    // when the name has no IPv4 one, so a name with both keeps going where it always went.
    // Never throws.
    static LookupResult SystemLookup(const std::string& host);
    // "Cannot resolve host name "<host>": <reason>", the failure of a lookup as the user reads it.
    static StatusMessage LookupFailure(const std::string& host, const std::string& reason);

    explicit HostResolver(LookupFunction lookup = SystemLookup,
                          Clock::duration refresh = std::chrono::seconds(1),
                          NowFunction now = Clock::now);
    // Returns at once; lookups still running end on their own and their results are dropped.
    ~HostResolver();
    HostResolver(const HostResolver&) = delete;
    HostResolver& operator=(const HostResolver&) = delete;

    // The address for `host`, starting a lookup when the name is new (a different text than the
    // last call's), when its result is older than the refresh period, or when a reported failure
    // has aged. A failure is reported at least once, however late the caller asks. Never blocks
    // on a lookup and never throws for a failed one. A text that is no address at all
    // (AddressTextRefusal) and a destination 0.0.0.0 or :: (a name for one included) fail,
    // without a lookup.
    ResolvedHost Resolve(const std::string& host);

    // The family `host` stands for, when known without a lookup: a literal address, or the name
    // last resolved with its last address. Never starts a lookup.
    std::optional<NetAddress::Family> KnownFamily(const std::string& host) const;

    // Who hears about finished lookups; nullptr for nobody. Clearing it waits until no listener
    // call is running, so the old listener may be destroyed once this returns.
    void SetListener(LookupListener* listener);
    // Clears the listener only when it is `listener`.
    void RemoveListener(LookupListener* listener);

    // Lookups started so far (including running ones).
    std::uint64_t LookupsStarted() const;

  private:
    struct Shared;
    void StartLookup();
    ResolvedHost ResolveText(const std::string& host);

    std::shared_ptr<Shared> shared_;
    // The last literal with a zone and what it stood for: turning a zone name into its index asks
    // the system, which every datagram need not do again; asked again after a refresh period,
    // for an interface that went away and came back.
    std::string zonedText_;
    NetAddress zonedAddress_;
    Clock::time_point zonedAt_{};
};
