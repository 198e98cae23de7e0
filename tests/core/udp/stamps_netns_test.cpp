// Stamped datagrams of long runs of automatic sending, caught by a real receiver inside the
// private network namespace that run_in_netns.sh makes: every datagram accepted by the kernel is
// numbered 0, 1, 2, ... without a gap or a repeat, to IPv4 unicast and multicast and to ::1,
// whole and as fragments, and a send refused part-way through a tick takes no number.
#include "udp/SendEngine.h"
#include "udp/Stamps.h"
#include "udp/UdpClient.h"

#include "support/NoTimer.h"
#include "support/UdpTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

// What sends in each test: the engine with its endpoint and a timer that never ticks, the status
// line and the log recorded.
struct Sender {
    explicit Sender(UdpClientConf& conf) : engine(conf, client, timer) {}

    StatusRecorder status;
    LogRecorder log;
    UdpClient client;
    NoTimer timer;
    SendEngine engine;
};

// What a receiver found in the stamps of the datagrams it read on its own thread.
struct Caught {
    std::vector<std::uint64_t> sequence; // in arrival order
    std::uint64_t earliestTime = ~0ull;
    std::uint64_t latestTime = 0;
    std::size_t shortest = ~std::size_t{0};
    std::size_t longest = 0;
    std::size_t withoutStamps = 0; // datagrams too short to hold them
};

// A socket of either family on the namespace's loopback, read with recvmmsg until told to stop.
class StampReceiver final {
  public:
    StampReceiver(int family, const StampLayout& layout) : layout_(layout) {
        handle_ = ::socket(family, SOCK_DGRAM, 0);
        EXPECT_GE(handle_, 0) << std::strerror(errno);
        // Root in the namespace: a buffer that holds a whole run even if this thread falls behind.
        const int size = 256 << 20;
        ::setsockopt(handle_, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof size);
        sockaddr_storage local{};
        socklen_t length = 0;
        if (family == AF_INET6) {
            auto& v6 = reinterpret_cast<sockaddr_in6&>(local);
            v6.sin6_family = AF_INET6;
            v6.sin6_addr = in6addr_loopback;
            length = sizeof v6;
        } else {
            // Any address, so that the multicast group's datagrams reach it too.
            auto& v4 = reinterpret_cast<sockaddr_in&>(local);
            v4.sin_family = AF_INET;
            v4.sin_addr.s_addr = htonl(INADDR_ANY);
            length = sizeof v4;
        }
        EXPECT_EQ(::bind(handle_, reinterpret_cast<sockaddr*>(&local), length), 0)
            << std::strerror(errno);
        ::getsockname(handle_, reinterpret_cast<sockaddr*>(&local), &length);
        port_ = ntohs(family == AF_INET6 ? reinterpret_cast<sockaddr_in6&>(local).sin6_port
                                         : reinterpret_cast<sockaddr_in&>(local).sin_port);
    }
    ~StampReceiver() {
        Stop();
        ::close(handle_);
    }

    std::uint16_t Port() const { return port_; }

    void JoinGroup(const char* group) {
        ip_mreq request{};
        ::inet_pton(AF_INET, group, &request.imr_multiaddr);
        ::inet_pton(AF_INET, "127.0.0.1", &request.imr_interface);
        ASSERT_EQ(::setsockopt(handle_, IPPROTO_IP, IP_ADD_MEMBERSHIP, &request, sizeof request), 0)
            << std::strerror(errno);
    }

    void Start() {
        thread_ = std::thread([this] { Run(); });
    }
    // Waits until `count` datagrams came or a few quiet seconds passed, then stops reading.
    const Caught& Wait(std::size_t count) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (received_.load() < count && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // Anything more than asked for would still come now.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        Stop();
        return caught_;
    }

  private:
    void Stop() {
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
    }

    void Run() {
        constexpr unsigned kBatch = 256;
        static thread_local std::vector<std::uint8_t> buffers(kBatch * 2048);
        mmsghdr messages[kBatch];
        iovec vectors[kBatch];
        while (!stop_) {
            pollfd p{handle_, POLLIN, 0};
            if (::poll(&p, 1, 20) != 1) {
                continue;
            }
            for (unsigned i = 0; i < kBatch; ++i) {
                vectors[i] = iovec{buffers.data() + i * 2048, 2048};
                messages[i] = mmsghdr{};
                messages[i].msg_hdr.msg_iov = &vectors[i];
                messages[i].msg_hdr.msg_iovlen = 1;
            }
            const int n = ::recvmmsg(handle_, messages, kBatch, MSG_DONTWAIT, nullptr);
            for (int i = 0; i < n; ++i) {
                Note(buffers.data() + i * 2048, messages[i].msg_len);
            }
            if (n > 0) {
                received_ += static_cast<std::size_t>(n);
            }
        }
    }

    void Note(const std::uint8_t* bytes, std::size_t size) {
        const StampReading stamps = ReadStamps(bytes, size, layout_);
        caught_.shortest = std::min(caught_.shortest, size);
        caught_.longest = std::max(caught_.longest, size);
        if (!stamps.sequence || (layout_.HasTime() && !stamps.sendTime)) {
            ++caught_.withoutStamps;
            return;
        }
        caught_.sequence.push_back(*stamps.sequence);
        if (stamps.sendTime) {
            caught_.earliestTime = std::min(caught_.earliestTime, *stamps.sendTime);
            caught_.latestTime = std::max(caught_.latestTime, *stamps.sendTime);
        }
    }

    StampLayout layout_;
    int handle_ = -1;
    std::uint16_t port_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<std::size_t> received_{0};
    Caught caught_;
};

// How many of `numbers` are not the sequence 0, 1, 2, ...: the first place where it breaks.
std::size_t FirstBreak(const std::vector<std::uint64_t>& numbers) {
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        if (numbers[i] != i) {
            return i;
        }
    }
    return numbers.size();
}

struct RunCase {
    const char* name;
    int family;
    const char* address;
    SendType sendType;
};

void PrintTo(const RunCase& c, std::ostream* os) {
    *os << c.name;
}

class StampedRunTest : public testing::TestWithParam<RunCase> {
  protected:
    void SetUp() override { KORVANE_REQUIRE_PRIVATE_NETNS(); }
};

// 100,000 datagrams at 1 ms x 128, the ticks driven as the timer would.
TEST_P(StampedRunTest, NumbersEveryDatagramOnceInOrderWithItsSendTime) {
    const RunCase& c = GetParam();
    constexpr std::size_t kDatagrams = 100000;
    constexpr std::uint32_t kPerTick = 128;

    UdpClientConf conf;
    conf.address = c.address;
    conf.sendType = c.sendType;
    conf.sendIntervalMin = conf.sendIntervalMax = 1;
    conf.datagramsPerTickMin = conf.datagramsPerTickMax = kPerTick;
    conf.sequenceOffset = 100;
    conf.sequenceBytes = 4;
    conf.timestampOffset = 40;
    const StampLayout layout = StampLayout::Of(conf);
    StampReceiver receiver(c.family, layout);
    if (std::string(c.address) == "225.1.1.1") {
        receiver.JoinGroup(c.address);
    }
    conf.port = receiver.Port();
    receiver.Start();

    Sender sender(conf);
    SendEngine& engine = sender.engine;
    engine.SetDataText(UdpClientConf::DefaultDataText()); // 266 bytes

    const std::uint64_t before = SendTimeNow();
    std::size_t sent = 0;
    while (sent < kDatagrams) {
        engine.Tick();
        sent += kPerTick;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const Caught& caught = receiver.Wait(sent);
    const std::uint64_t after = SendTimeNow();

    EXPECT_EQ(engine.NextSequence(), sent);
    EXPECT_EQ(caught.withoutStamps, 0u);
    ASSERT_EQ(caught.sequence.size(), sent);
    EXPECT_EQ(FirstBreak(caught.sequence), sent) << "a gap, a repeat or a datagram out of order";
    EXPECT_GE(caught.earliestTime, before);
    EXPECT_LE(caught.latestTime, after);
    EXPECT_EQ(caught.longest, 266u);
    EXPECT_EQ(caught.shortest, c.sendType == WholeBuffer ? 266u : 104u)
        << "a fragment ends after the last stamp at the earliest";
    EXPECT_GT(sender.client.Socket().Calls().segmented + sender.client.Socket().Calls().multiple,
              0u);
}

INSTANTIATE_TEST_SUITE_P(
    Destinations, StampedRunTest,
    testing::Values(RunCase{"IPv4UnicastWhole", AF_INET, "127.0.0.1", WholeBuffer},
                    RunCase{"IPv4UnicastFragments", AF_INET, "127.0.0.1", RandomBufferFragment},
                    RunCase{"IPv4MulticastWhole", AF_INET, "225.1.1.1", WholeBuffer},
                    RunCase{"IPv4MulticastFragments", AF_INET, "225.1.1.1", RandomBufferFragment},
                    RunCase{"IPv6LoopbackWhole", AF_INET6, "::1", WholeBuffer},
                    RunCase{"IPv6LoopbackFragments", AF_INET6, "::1", RandomBufferFragment}),
    [](const testing::TestParamInfo<RunCase>& info) { return std::string(info.param.name); });

// A rule on the output path refuses every 50th datagram with EPERM: inside a batch the kernel then
// takes only the datagrams before it (the rest go again in the next call), at the head of a call
// the refusal ends the tick with an error. Either way a refused datagram takes no number, so the
// receiver still sees no gap.
TEST(StampedRefusalTest, DatagramsRefusedPartWayThroughATickTakeNoNumber) {
    KORVANE_REQUIRE_PRIVATE_NETNS();
    UdpClientConf conf;
    conf.address = "127.0.0.1";
    conf.datagramsPerTickMin = conf.datagramsPerTickMax = 128;
    // Fragments of random lengths go one message each, so the rule sees every datagram.
    conf.sendType = RandomBufferFragment;
    conf.sequenceOffset = 0;
    conf.sequenceBytes = 8;
    StampReceiver receiver(AF_INET, StampLayout::Of(conf));
    conf.port = receiver.Port();
    const std::string table = "korvane_stamps_" + std::to_string(conf.port);
    ASSERT_EQ(std::system(("nft add table inet " + table + " && nft add chain inet " + table +
                           " out '{ type filter hook output priority 0; }' && nft add rule inet " +
                           table + " out udp dport " + std::to_string(conf.port) +
                           " numgen inc mod 50 0 drop")
                              .c_str()),
              0);
    receiver.Start();

    Sender sender(conf);
    SendEngine& engine = sender.engine;
    engine.SetDataText(UdpClientConf::DefaultDataText());
    std::size_t refused = 0;
    for (int tick = 0; tick < 60; ++tick) {
        try {
            engine.Tick();
        } catch (const SocketError&) {
            ++refused;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const Caught& caught = receiver.Wait(engine.NextSequence());
    std::system(("nft delete table inet " + table).c_str());

    EXPECT_GT(refused, 0u);
    EXPECT_GT(sender.client.Socket().Calls().partial, 10u);
    EXPECT_EQ(caught.sequence.size(), engine.NextSequence());
    EXPECT_EQ(FirstBreak(caught.sequence), caught.sequence.size())
        << "a refused send took a number";
    EXPECT_LT(engine.NextSequence(), 60u * 128u);
}

// A slow loopback with a small queue drops datagrams on this host (ENOBUFS): a dropped datagram
// was never accepted, so it takes no number and the next one carries it.
TEST(StampedRefusalTest, DatagramsTheHostDropsTakeNoNumber) {
    KORVANE_REQUIRE_PRIVATE_NETNS();
    ASSERT_EQ(std::system("tc qdisc add dev lo root tbf rate 8mbit burst 80kb limit 100kb"), 0);
    UdpClientConf conf;
    conf.address = "127.0.0.1";
    conf.datagramsPerTickMin = conf.datagramsPerTickMax = 128;
    conf.sequenceOffset = 0;
    conf.sequenceBytes = 8;
    conf.timestampOffset = 8;
    conf.autoSend = true;
    StampReceiver receiver(AF_INET, StampLayout::Of(conf));
    conf.port = receiver.Port();
    receiver.Start();

    Sender sender(conf);
    SendEngine& engine = sender.engine;
    std::string text;
    for (int i = 0; i < 1400; ++i) {
        text += "5a";
    }
    engine.SetDataText(text);
    engine.RestartAutoSendTimer();
    for (int tick = 0; tick < 20; ++tick) {
        engine.Tick();
    }
    const SendEngine::AutoSendFigures figures = engine.Figures();
    const Caught& caught = receiver.Wait(figures.datagrams);
    std::system("tc qdisc del dev lo root");

    EXPECT_GT(figures.dropped, 0u) << "the queue dropped nothing: the test sees nothing";
    EXPECT_EQ(engine.NextSequence(), figures.datagrams);
    EXPECT_EQ(caught.sequence.size(), figures.datagrams);
    EXPECT_EQ(FirstBreak(caught.sequence), caught.sequence.size()) << "a dropped datagram took a "
                                                                      "number";
}

} // namespace
