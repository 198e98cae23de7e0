// Destination names looked up off the sending thread: literal addresses need no lookup, a name
// is looked up when it is new and then at most once per refresh period while in use, a lookup
// that hangs blocks nobody. The lookups here are stand-ins that the test releases, on a clock the
// test moves; the same tests run under ThreadSanitizer.
#include "udp/HostResolver.h"
#include "udp/SocketPlatform.h"
#include "udp/UdpSocket.h"

#include "support/LookupTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using State = ResolvedHost::State;

class HostResolverTest : public ::testing::Test {
  protected:
    HostResolverTest() { resolver.SetListener(&listener); }
    ~HostResolverTest() override { resolver.RemoveListener(&listener); }

    void Advance(std::chrono::milliseconds step) { nowMs += step.count(); }

    // Resolves and expects the first lookup of `host` to be answered with `address`.
    void ResolveFirst(const std::string& host, const char* address) {
        const int finishedBefore = listener.Finished();
        const std::size_t startedBefore = lookups.Started();
        ASSERT_EQ(resolver.Resolve(host).state, State::Pending);
        lookups.WaitForStarted(startedBefore + 1);
        lookups.AnswerAddress(address);
        ASSERT_TRUE(listener.WaitForFinished(finishedBefore + 1));
        const ResolvedHost r = resolver.Resolve(host);
        ASSERT_EQ(r.state, State::Resolved);
        ASSERT_EQ(r.address, Address(address));
    }

    std::atomic<std::int64_t> nowMs{1000000};
    ScriptedLookups lookups;
    CountingListener listener;
    HostResolver resolver{lookups.Function(), 1000ms, [this] {
                              return HostResolver::Clock::time_point(
                                  std::chrono::milliseconds(nowMs.load()));
                          }};
};

struct LiteralCase {
    const char* text;
    const char* address;
};

void PrintTo(const LiteralCase& c, std::ostream* os) {
    *os << '"' << c.text << "\" -> " << c.address;
}

class HostResolverLiteralTest : public HostResolverTest,
                                public ::testing::WithParamInterface<LiteralCase> {};

TEST_P(HostResolverLiteralTest, NeedsNoLookup) {
    for (int i = 0; i < 3; ++i) {
        const ResolvedHost r = resolver.Resolve(GetParam().text);
        ASSERT_EQ(r.state, State::Resolved);
        EXPECT_EQ(r.address, Address(GetParam().address));
    }
    EXPECT_EQ(resolver.LookupsStarted(), 0u);
    EXPECT_EQ(lookups.Started(), 0u);
}

// Leading zeros are decimal: "010" is ten, never octal eight.
INSTANTIATE_TEST_SUITE_P(
    Literals, HostResolverLiteralTest,
    ::testing::Values(LiteralCase{"localhost", "127.0.0.1"}, LiteralCase{"LocalHost", "127.0.0.1"},
                      LiteralCase{"LOCALHOST", "127.0.0.1"}, LiteralCase{"127.0.0.1", "127.0.0.1"},
                      LiteralCase{"225.1.1.1", "225.1.1.1"},
                      LiteralCase{"255.255.255.255", "255.255.255.255"},
                      LiteralCase{"010.001.000.099", "10.1.0.99"}, LiteralCase{"::1", "::1"},
                      LiteralCase{"0:0:0:0:0:0:0:1", "::1"}, LiteralCase{"ff02::1", "ff02::1"},
                      LiteralCase{"FF15::ABCD", "ff15::abcd"},
                      LiteralCase{"2001:db8::7", "2001:db8::7"},
                      LiteralCase{"::ffff:10.1.2.3", "::ffff:10.1.2.3"}));

struct RefusedCase {
    std::string text;
    const char* message; // what the refusal says, the text shown whole
};

void PrintTo(const RefusedCase& c, std::ostream* os) {
    *os << '"' << EscapedAddressText(c.text) << '"';
}

class HostResolverRefusalTest : public HostResolverTest,
                                public ::testing::WithParamInterface<RefusedCase> {};

// Texts that are no address to send to fail at once, never through a lookup or to this host.
TEST_P(HostResolverRefusalTest, FailsWithoutALookupAndSaysWhy) {
    const ResolvedHost r = resolver.Resolve(GetParam().text);
    ASSERT_EQ(r.state, State::Failed);
    EXPECT_EQ(r.error.Text(), GetParam().message);
    EXPECT_EQ(lookups.Started(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, HostResolverRefusalTest,
    ::testing::Values(
        RefusedCase{std::string("127.0.0.1\0evil", 14),
                    "Cannot send to \"127.0.0.1\\x00evil\": a control character is no part of an "
                    "address"},
        RefusedCase{std::string("localhost\0x", 11),
                    "Cannot send to \"localhost\\x00x\": a control character is no part of an "
                    "address"},
        RefusedCase{std::string("::1\0x", 5),
                    "Cannot send to \"::1\\x00x\": a control character is no part of an address"},
        RefusedCase{"name.test\n", "Cannot send to \"name.test\\x0A\": a control character is "
                                   "no part of an address"},
        RefusedCase{"10.0.0.1\x7f", "Cannot send to \"10.0.0.1\\x7F\": a control character is "
                                    "no part of an address"},
        RefusedCase{"::1%lo", "Cannot send to \"::1%lo\": a zone belongs only to a link-local "
                              "address or to a multicast group of interface or link scope"},
        RefusedCase{"2001:db8::2%lo", "Cannot send to \"2001:db8::2%lo\": a zone belongs only to "
                                      "a link-local address or to a multicast group of interface "
                                      "or link scope"},
        RefusedCase{"ff05::1%1", "Cannot send to \"ff05::1%1\": a zone belongs only to a "
                                 "link-local address or to a multicast group of interface or "
                                 "link scope"},
        RefusedCase{"0.0.0.0", "Cannot send to \"0.0.0.0\": not an address to send to"},
        RefusedCase{"00.0.0.000", "Cannot send to \"00.0.0.000\": not an address to send to"},
        RefusedCase{"::", "Cannot send to \"::\": not an address to send to"},
        RefusedCase{"0:0::0", "Cannot send to \"0:0::0\": not an address to send to"}));

// A name that stands for 0.0.0.0 is refused like the literal.
TEST_F(HostResolverTest, ANameForTheUnspecifiedAddressIsRefused) {
    ASSERT_EQ(resolver.Resolve("blocked.test").state, State::Pending);
    lookups.WaitForStarted(1);
    lookups.AnswerAddress("0.0.0.0");
    ASSERT_TRUE(listener.WaitForFinished(1));
    const ResolvedHost r = resolver.Resolve("blocked.test");
    ASSERT_EQ(r.state, State::Failed);
    EXPECT_EQ(r.error.Text(), "Cannot send to \"blocked.test\": not an address to send to");
}

// A zone names the interface by name or index; the address carries its index.
TEST_F(HostResolverTest, AnIPv6LiteralWithAZoneCarriesTheInterfaceIndex) {
#ifdef _WIN32
    // Windows knows a zone by its index only.
    ASSERT_FALSE(UdpSocket::InterfaceNames().empty());
    const unsigned lo = UdpSocket::InterfaceIndex(UdpSocket::InterfaceNames().front());
    ASSERT_NE(lo, 0u);
    const std::vector<std::string> texts = {"fe80::1%" + std::to_string(lo)};
#else
    const unsigned lo = ::if_nametoindex("lo");
    ASSERT_NE(lo, 0u);
    const std::vector<std::string> texts = {"fe80::1%lo", "fe80::1%" + std::to_string(lo),
                                            "fe80::1%lo"};
#endif
    for (const std::string& text : texts) {
        const ResolvedHost r = resolver.Resolve(text);
        ASSERT_EQ(r.state, State::Resolved) << text;
        NetAddress expected = Address("fe80::1");
        expected.scopeId = lo;
        EXPECT_EQ(r.address, expected) << text;
    }
    EXPECT_EQ(lookups.Started(), 0u);
}

// Text with a colon is never a host name: what does not parse as IPv6 fails at once.
TEST_F(HostResolverTest, AMalformedIPv6LiteralOrUnknownZoneFailsWithoutALookup) {
    for (const char* text :
         {"::1::", "fe80::1%no-such-if", "fe80::1%", "fe80::1%0", "[::1]", "12345::1", "::1 "}) {
        const ResolvedHost r = resolver.Resolve(text);
        EXPECT_EQ(r.state, State::Failed) << text;
        EXPECT_EQ(r.error.Text(),
                  std::string("Cannot send to \"") + text +
                      "\": not an IPv6 address, or its zone is no interface of this host");
        EXPECT_FALSE(ParseAddressLiteral(text).has_value()) << text;
    }
    EXPECT_EQ(lookups.Started(), 0u);
}

// The family of a destination without starting a lookup: the limit of the byte count follows it.
TEST_F(HostResolverTest, KnownFamilyNeedsNoLookup) {
    EXPECT_EQ(resolver.KnownFamily("127.0.0.1"), NetAddress::Family::IPv4);
    EXPECT_EQ(resolver.KnownFamily("LOCALHOST"), NetAddress::Family::IPv4);
    EXPECT_EQ(resolver.KnownFamily("ff02::1"), NetAddress::Family::IPv6);
    EXPECT_EQ(resolver.KnownFamily("v6.test"), std::nullopt);
    ResolveFirst("v6.test", "2001:db8::1");
    EXPECT_EQ(resolver.KnownFamily("v6.test"), NetAddress::Family::IPv6);
    EXPECT_EQ(resolver.KnownFamily("other.test"), std::nullopt);
    EXPECT_EQ(lookups.Started(), 1u);
}

TEST(DottedQuadTest, RefusesEverythingButFourDecimalParts) {
    for (const std::string text :
         {"",           "localhost",   "abc",        "::1",        "127.0.0",    "127.0.0.1.",
          ".127.0.0.1", "127.0.0.256", "256.0.0.1",  "1271.0.0.1", "0127.0.0.1", "127.0.0.0001",
          " 127.0.0.1", "127.0.0.1 ",  "127.0.0.+1", "127.0.0.-1", "0x7f.0.0.1", "127..0.1",
          "127.1",      "2130706433",  "127.0.0.1/8"}) {
        EXPECT_FALSE(ParseDottedQuad(text).has_value()) << '"' << text << '"';
    }
    EXPECT_FALSE(ParseDottedQuad(std::string("127.0.0.1\0x", 11)).has_value());
    EXPECT_FALSE(ParseDottedQuad(std::string("127.0.0.01\0", 11)).has_value());
    EXPECT_FALSE(ParseIPv6Address(std::string("::1\0", 4)).has_value());
}

TEST_F(HostResolverTest, AFirstLookupIsWaitedForAndTheListenerHearsWhenItEnds) {
    EXPECT_EQ(resolver.Resolve("target.test").state, State::Pending);
    EXPECT_EQ(lookups.WaitForStarted(1), std::vector<std::string>{"target.test"});
    // Asking again while it runs starts nothing more.
    EXPECT_EQ(resolver.Resolve("target.test").state, State::Pending);
    EXPECT_EQ(listener.Finished(), 0);

    lookups.AnswerAddress("127.0.0.7");
    ASSERT_TRUE(listener.WaitForFinished(1));
    const ResolvedHost r = resolver.Resolve("target.test");
    EXPECT_EQ(r.state, State::Resolved);
    EXPECT_EQ(r.address, Address("127.0.0.7"));
    EXPECT_EQ(lookups.Started(), 1u);
}

TEST_F(HostResolverTest, ANameInUseIsLookedUpAtMostOncePerPeriodAndNeverWaitedForAgain) {
    ResolveFirst("target.test", "127.0.0.7");
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(resolver.Resolve("target.test").address, Address("127.0.0.7"));
        if (i % 100 == 0) {
            Advance(99ms); // 990 ms in all: still within the period
        }
    }
    EXPECT_EQ(lookups.Started(), 1u);

    Advance(10ms);
    // Aged: a fresh lookup starts, and meanwhile the last address serves without waiting.
    EXPECT_EQ(resolver.Resolve("target.test").address, Address("127.0.0.7"));
    lookups.WaitForStarted(2);
    for (int i = 0; i < 100; ++i) {
        Advance(100ms);
        const ResolvedHost r = resolver.Resolve("target.test");
        ASSERT_EQ(r.state, State::Resolved);
        ASSERT_EQ(r.address, Address("127.0.0.7"));
    }
    EXPECT_EQ(lookups.Started(), 2u) << "a second lookup while one is running";

    lookups.AnswerAddress("127.0.0.8");
    ASSERT_TRUE(listener.WaitForFinished(2));
    EXPECT_EQ(resolver.Resolve("target.test").address, Address("127.0.0.8"));
    EXPECT_EQ(lookups.Started(), 2u);
}

TEST_F(HostResolverTest, ANewNameIsLookedUpAtOnceAndALookupOfTheOldOneIsDropped) {
    ResolveFirst("one.test", "127.0.0.1");
    Advance(1500ms);
    EXPECT_EQ(resolver.Resolve("one.test").address, Address("127.0.0.1")); // refresh starts
    lookups.WaitForStarted(2);

    EXPECT_EQ(resolver.Resolve("two.test").state, State::Pending);
    EXPECT_EQ(lookups.WaitForStarted(3),
              (std::vector<std::string>{"one.test", "one.test", "two.test"}));
    lookups.AnswerAddress("127.0.0.9"); // the refresh of one.test, too late to count
    lookups.AnswerAddress("127.0.0.2");
    ASSERT_TRUE(listener.WaitForFinished(2));
    ResolvedHost r = resolver.Resolve("two.test");
    EXPECT_EQ(r.state, State::Resolved);
    EXPECT_EQ(r.address, Address("127.0.0.2"));

    // Back to the first name: nothing is kept of it, it is looked up again.
    EXPECT_EQ(resolver.Resolve("one.test").state, State::Pending);
    lookups.WaitForStarted(4);
    lookups.AnswerAddress("127.0.0.1");
    ASSERT_TRUE(listener.WaitForFinished(3));
    r = resolver.Resolve("one.test");
    EXPECT_EQ(r.address, Address("127.0.0.1"));
    EXPECT_EQ(listener.Finished(), 3) << "the dropped lookup was announced";
}

TEST_F(HostResolverTest, ALookupThatHangsBlocksNeitherANewNameNorLiterals) {
    EXPECT_EQ(resolver.Resolve("hangs.test").state, State::Pending);
    lookups.WaitForStarted(1); // never answered until the end of the test
    EXPECT_EQ(resolver.Resolve("127.0.0.1").state, State::Resolved);
    EXPECT_EQ(resolver.Resolve("other.test").state, State::Pending);
    lookups.WaitForStarted(2);
    lookups.AnswerAddress("127.0.0.1"); // hangs.test, dropped
    lookups.AnswerAddress("127.0.0.3");
    ASSERT_TRUE(listener.WaitForFinished(1));
    EXPECT_EQ(resolver.Resolve("other.test").address, Address("127.0.0.3"));
}

TEST_F(HostResolverTest, AFailureIsReportedForAPeriodThenLookedUpAgain) {
    EXPECT_EQ(resolver.Resolve("gone.test").state, State::Pending);
    lookups.WaitForStarted(1);
    lookups.AnswerFailure(HostResolver::LookupFailure("gone.test", "Name or service not known"));
    ASSERT_TRUE(listener.WaitForFinished(1));

    // However late the caller comes, the failure is reported once.
    Advance(5000ms);
    ResolvedHost r = resolver.Resolve("gone.test");
    ASSERT_EQ(r.state, State::Failed);
    EXPECT_EQ(r.error.Text(), "Cannot resolve host name \"gone.test\": Name or service not known");
    EXPECT_EQ(lookups.Started(), 1u);

    // Reported and 5 s old: the next use looks the name up again and waits for the answer.
    lookups.AnswerAddress("127.0.0.4"); // answers the next lookup at once
    EXPECT_EQ(resolver.Resolve("gone.test").state, State::Pending);
    ASSERT_TRUE(listener.WaitForFinished(2));
    r = resolver.Resolve("gone.test");
    EXPECT_EQ(r.state, State::Resolved);
    EXPECT_EQ(r.address, Address("127.0.0.4"));
}

TEST_F(HostResolverTest, AFreshFailureIsNotLookedUpAgainWithinThePeriod) {
    EXPECT_EQ(resolver.Resolve("gone.test").state, State::Pending);
    lookups.WaitForStarted(1);
    lookups.AnswerFailure("no");
    ASSERT_TRUE(listener.WaitForFinished(1));
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(resolver.Resolve("gone.test").state, State::Failed);
        Advance(9ms);
    }
    EXPECT_EQ(lookups.Started(), 1u);
    Advance(200ms);
    EXPECT_EQ(resolver.Resolve("gone.test").state, State::Pending);
    EXPECT_EQ(lookups.WaitForStarted(2).size(), 2u);
    lookups.AnswerFailure("no");
    ASSERT_TRUE(listener.WaitForFinished(2));
}

TEST_F(HostResolverTest, ARefreshThatFailsIsReported) {
    ResolveFirst("target.test", "127.0.0.7");
    Advance(1000ms);
    EXPECT_EQ(resolver.Resolve("target.test").state, State::Resolved);
    lookups.WaitForStarted(2);
    lookups.AnswerFailure("gone now");
    ASSERT_TRUE(listener.WaitForFinished(2));
    const ResolvedHost r = resolver.Resolve("target.test");
    EXPECT_EQ(r.state, State::Failed);
    EXPECT_EQ(r.error.Text(), "gone now");
}

TEST_F(HostResolverTest, OnlyTheListenerItselfIsRemoved) {
    CountingListener other;
    resolver.RemoveListener(&other);
    ResolveFirst("target.test", "127.0.0.7"); // the fixture's listener still hears
    resolver.SetListener(&other);
    resolver.RemoveListener(&listener);
    Advance(1000ms);
    resolver.Resolve("target.test");
    lookups.WaitForStarted(2);
    lookups.AnswerAddress("127.0.0.7");
    EXPECT_TRUE(other.WaitForFinished(1));
    resolver.RemoveListener(&other);
}

TEST(HostResolverLifetimeTest, DestructionDoesNotWaitForAHangingLookupNorHearsOfItLater) {
    ScriptedLookups lookups;
    CountingListener listener;
    auto sentinel = std::make_shared<Sentinel>();
    const auto mutex = sentinel->mutex;
    const auto changed = sentinel->changed;
    const auto gone = sentinel->gone;
    {
        HostResolver resolver(lookups.Function(std::move(sentinel)));
        resolver.SetListener(&listener);
        EXPECT_EQ(resolver.Resolve("hangs.test").state, State::Pending);
        lookups.WaitForStarted(1);
    } // the lookup still hangs here
    lookups.AnswerAddress("127.0.0.1");
    std::unique_lock<std::mutex> lock(*mutex);
    ASSERT_TRUE(changed->wait_for(lock, 10s, [&] { return *gone; }))
        << "the lookup thread did not end";
    EXPECT_EQ(listener.Finished(), 0);
}

// Many lookups ending on their own threads while the sending thread keeps asking and the names
// keep changing: under ThreadSanitizer this shows the shared state is only touched under its lock.
TEST(HostResolverThreadsTest, LookupsEndingWhileTheSenderAsks) {
    // Everything the lookup threads touch is theirs: they may outlive the resolver.
    auto lookupsRun = std::make_shared<std::atomic<int>>(0);
    auto sentinel = std::make_shared<Sentinel>();
    const auto mutex = sentinel->mutex;
    const auto changed = sentinel->changed;
    const auto gone = sentinel->gone;
    CountingListener listener;
    int resolved = 0;
    {
        const NetAddress address = Address("127.0.0.5");
        HostResolver resolver(
            [lookupsRun, sentinel = std::move(sentinel), address](const std::string& host) {
                ++*lookupsRun;
                return HostResolver::LookupResult{host != "bad.test", address,
                                                  StatusMessage::Plain("bad")};
            },
            0ms);
        resolver.SetListener(&listener);
        // With a refresh period of zero every answer starts the next lookup at once, so lookups
        // keep ending while the names are asked for and changed.
        const char* names[] = {"a.test", "b.test", "bad.test"};
        for (int round = 0; round < 20; ++round) {
            for (const char* name : names) {
                const auto deadline = std::chrono::steady_clock::now() + 10s;
                ResolvedHost r;
                do {
                    r = resolver.Resolve(name);
                } while (r.state == State::Pending && std::chrono::steady_clock::now() < deadline);
                ASSERT_NE(r.state, State::Pending) << name;
                for (int i = 0; i < 20; ++i) {
                    resolved += resolver.Resolve(name).state == State::Resolved;
                }
            }
        }
    }
    std::unique_lock<std::mutex> lock(*mutex);
    ASSERT_TRUE(changed->wait_for(lock, 10s, [&] { return *gone; }))
        << "the lookup threads did not end";
    EXPECT_GT(lookupsRun->load(), 0);
    EXPECT_GT(resolved, 0);
}

// The system resolver for the one name every host knows without asking a name server.
TEST(HostResolverSystemTest, LooksUpLocalhostFromTheHostsFile) {
    const HostResolver::LookupResult r = HostResolver::SystemLookup("localhost");
    ASSERT_TRUE(r.ok) << r.error.Text();
    EXPECT_EQ(r.address, Address("127.0.0.1"));
}

} // namespace
