// What a destination name costs per datagram. Every datagram goes to a receiver on 127.0.0.1.
//   DottedQuad      the baseline: a literal address, no lookup at all
//   NameKnown       a name whose address the resolver holds (looked up once, then about once a
//                   second on its own thread): a lock and a clock reading per datagram
//   LookupEveryTime the system resolver asked for every datagram, as a name was sent before;
//                   answered from the hosts file ("localhost"), the cheapest lookup there is,
//                   so a real name server only makes it dearer
// Run: bench_resolve --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include "udp/HostResolver.h"
#include "udp/UdpClient.h"
#include "udp/UdpSocket.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>

namespace {

// A socket on 127.0.0.1 that takes the datagrams (the kernel drops what it cannot buffer).
class Sink final {
  public:
    Sink() {
        handle_ = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (handle_ < 0 || ::bind(handle_, reinterpret_cast<sockaddr*>(&local), sizeof local)) {
            throw std::runtime_error("no receiver socket");
        }
        socklen_t length = sizeof local;
        ::getsockname(handle_, reinterpret_cast<sockaddr*>(&local), &length);
        port_ = ntohs(local.sin_port);
    }
    ~Sink() { ::close(handle_); }
    std::uint16_t Port() const { return port_; }

  private:
    int handle_ = -1;
    std::uint16_t port_ = 0;
};

const ByteBuffer kPayload(16, 0x5A);

void DottedQuad(benchmark::State& state) {
    Sink sink;
    UdpClient client;
    UdpClientConf conf;
    conf.address = "127.0.0.1";
    conf.port = sink.Port();
    for (auto _ : state) {
        benchmark::DoNotOptimize(client.Send(conf, kPayload));
    }
}

void NameKnown(benchmark::State& state) {
    Sink sink;
    const NetAddress loopback = NetAddress::IPv4(htonl(INADDR_LOOPBACK));
    UdpClient client(std::make_unique<HostResolver>([loopback](const std::string&) {
        return HostResolver::LookupResult{true, loopback, {}};
    }));
    UdpClientConf conf;
    conf.address = "receiver.test";
    conf.port = sink.Port();
    while (client.Send(conf, kPayload) == UdpClient::kAwaitingLookup) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1)); // the first lookup
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(client.Send(conf, kPayload));
    }
    state.counters["lookups"] = static_cast<double>(client.Resolver().LookupsStarted());
}

void LookupEveryTime(benchmark::State& state) {
    Sink sink;
    UdpSocket socket;
    for (auto _ : state) {
        const HostResolver::LookupResult found = HostResolver::SystemLookup("localhost");
        socket.SendTo(found.address, "localhost", sink.Port(), kPayload.data(), kPayload.size());
    }
}

BENCHMARK(DottedQuad);
BENCHMARK(NameKnown);
BENCHMARK(LookupEveryTime);

} // namespace

BENCHMARK_MAIN();
