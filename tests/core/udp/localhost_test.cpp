// "localhost" needs no resolver: inside the private mount namespace that run_in_mountns.sh
// makes, the host table is emptied and the name service told to use nothing else, so a name
// can only be reached without asking it.
#include "udp/UdpClient.h"

#include "support/LookupTestSupport.h"
#include "support/TempDir.h"
#include "support/UdpTestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <netdb.h>
#include <sys/mount.h>

namespace {

class WithoutResolverTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("KORVANE_PRIVATE_MOUNTNS"), nullptr)
            << "run through run_in_mountns.sh";
        WriteWholeFile(files_.File("hosts"), HostTable());
        WriteWholeFile(files_.File("nsswitch.conf"), "hosts: files\n");
        Cover("/etc/hosts", files_.File("hosts"));
        Cover("/etc/nsswitch.conf", files_.File("nsswitch.conf"));
    }
    void TearDown() override {
        for (const char* path : {"/etc/nsswitch.conf", "/etc/hosts"}) {
            ::umount2(path, MNT_DETACH);
        }
    }
    // What the host table holds while the test runs.
    virtual std::string HostTable() const { return ""; }
    static void Cover(const char* path, const std::string& with) {
        ASSERT_EQ(::mount(with.c_str(), path, nullptr, MS_BIND, nullptr), 0)
            << path << ": " << std::strerror(errno);
    }

    TempDir files_;
    StatusRecorder status;
    LogRecorder log;
    UdpReceiver receiver;
    UdpClient client;
    UdpClientConf conf;
};

TEST_F(WithoutResolverTest, LocalhostInAnyCaseIsReachedWithoutTheResolver) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    const int lookup = ::getaddrinfo("localhost", nullptr, &hints, &found);
    if (lookup == 0) {
        ::freeaddrinfo(found);
    }
    ASSERT_NE(lookup, 0) << "the resolver still knows localhost here";

    conf.port = receiver.Port();
    for (const char* name : {"localhost", "LocalHost", "LOCALHOST"}) {
        conf.address = name;
        ASSERT_EQ(client.Send(conf, {0x7F}), 0) << name;
        const std::optional<ReceivedDatagram> d = receiver.Receive();
        ASSERT_TRUE(d.has_value()) << name;
        EXPECT_EQ(d->bytes, ByteBuffer{0x7F});
    }
}

// Names from the host table alone (no name server is asked): one with only an IPv6 address gives
// that, one with both keeps its IPv4 address whatever the table's order.
class HostTableTest : public WithoutResolverTest {
  protected:
    std::string HostTable() const override {
        return "2001:db8::5 v6only.test both.test\n127.0.0.9 both.test\n";
    }
};

TEST_F(HostTableTest, ANameWithOnlyAnIPv6AddressGivesItAndOneWithBothItsIPv4Address) {
    const HostResolver::LookupResult both = HostResolver::SystemLookup("both.test");
    ASSERT_TRUE(both.ok) << both.error.Text();
    EXPECT_FALSE(both.address.IsIPv6());
    EXPECT_EQ(both.address, Address("127.0.0.9"));
    const HostResolver::LookupResult v6 = HostResolver::SystemLookup("v6only.test");
    ASSERT_TRUE(v6.ok) << v6.error.Text();
    EXPECT_EQ(v6.address, Address("2001:db8::5"));
    const HostResolver::LookupResult none = HostResolver::SystemLookup("none.test");
    EXPECT_FALSE(none.ok);
}

} // namespace
