// The baseline of the send-rate benchmark (bench/send_rate.py), and its receiver. No Qt, no
// Korvane code: what the kernel allows on this machine.
//
//   send_rate_bare bare INTERVAL_MS PER_TICK SIZE SECONDS PORT [fragments]
//       A periodic timerfd of INTERVAL_MS; at every read, PER_TICK sendto calls of SIZE bytes to
//       127.0.0.1:PORT from one socket; with "fragments" each of a leading part of random length
//       from 0 to SIZE, drawn with rand(). Prints "datagrams N ticks M seconds S cpu C".
//   send_rate_bare segmented INTERVAL_MS PER_TICK SIZE SECONDS PORT
//       The same timer; at every read PER_TICK datagrams of SIZE bytes in as few sendmsg calls
//       as UDP_SEGMENT takes (64 segments of at most 64 KB each): the fastest way the kernel
//       sends equal datagrams, as the feed of the receive benchmark (bench/cli_receive.py).
//       Ticks the timer folds together are made up, so the rate is PER_TICK per interval.
//   send_rate_bare segmented INTERVAL_MS PER_TICK SIZE SECONDS PORT
//       The same timer, PER_TICK datagrams of SIZE bytes per read in UDP_SEGMENT sends of up to
//       64 datagrams: a paced loop at PER_TICK / INTERVAL_MS.
//   send_rate_bare flat SIZE SECONDS PORT
//       UDP_SEGMENT sends of 64 datagrams of SIZE bytes back to back, no timer: the most the
//       kernel takes from one core.
//   send_rate_bare drain PORT [windows]
//       Binds 127.0.0.1:PORT and receives everything until SIGTERM or SIGINT; prints
//       "received N". With "windows", also the count in each 10 ms window between SIGUSR1 and
//       SIGUSR2, on one line after "windows".
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/udp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

volatile std::sig_atomic_t stopping = 0;
volatile std::sig_atomic_t windowing = 0; // 1 between SIGUSR1 and SIGUSR2

void OnStop(int) {
    stopping = 1;
}

void OnWindows(int signal) {
    windowing = signal == SIGUSR1 ? 1 : 2;
}

double Now(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

sockaddr_in Loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// The sending socket and a periodic timer of `intervalMs` (not started); false when either
// cannot be made.
bool OpenSender(int intervalMs, int& sock, int& timer, itimerspec& spec) {
    sock = socket(AF_INET, SOCK_DGRAM, 0);
    timer = timerfd_create(CLOCK_MONOTONIC, 0);
    if (sock < 0 || timer < 0) {
        std::perror("socket/timerfd");
        return false;
    }
    spec = itimerspec{};
    spec.it_interval.tv_sec = intervalMs / 1000;
    spec.it_interval.tv_nsec = static_cast<long>(intervalMs % 1000) * 1000000L;
    spec.it_value = spec.it_interval;
    return true;
}

int Bare(int intervalMs, int perTick, std::size_t size, double seconds, int port, bool fragments) {
    int sock = -1;
    int timer = -1;
    itimerspec spec{};
    if (!OpenSender(intervalMs, sock, timer, spec)) {
        return 1;
    }
    const std::vector<std::uint8_t> payload(size, 0x5A);
    const sockaddr_in to = Loopback(port);
    timerfd_settime(timer, 0, &spec, nullptr);
    const double start = Now(CLOCK_MONOTONIC);
    const double cpuStart = Now(CLOCK_PROCESS_CPUTIME_ID);
    unsigned long long datagrams = 0;
    unsigned long long ticks = 0;
    while (Now(CLOCK_MONOTONIC) - start < seconds) {
        std::uint64_t expirations = 0;
        if (read(timer, &expirations, sizeof expirations) != sizeof expirations) {
            continue;
        }
        ++ticks;
        for (int i = 0; i < perTick; ++i) {
            const std::size_t length =
                fragments ? static_cast<std::size_t>(std::rand()) % (size + 1) : size;
            if (sendto(sock, payload.data(), length, 0, reinterpret_cast<const sockaddr*>(&to),
                       sizeof to) == static_cast<ssize_t>(length)) {
                ++datagrams;
            }
        }
    }
    const double elapsed = Now(CLOCK_MONOTONIC) - start;
    std::printf("datagrams %llu ticks %llu seconds %.3f cpu %.3f\n", datagrams, ticks, elapsed,
                Now(CLOCK_PROCESS_CPUTIME_ID) - cpuStart);
    return 0;
}

// One message to `to` with `vector`, cut by the kernel into datagrams of `segment` bytes
// (UDP_SEGMENT, in `control`); 0: one datagram.
msghdr SegmentedMessage(sockaddr_in& to, iovec& vector,
                        char (&control)[CMSG_SPACE(sizeof(std::uint16_t))], std::size_t segment) {
    msghdr message{};
    message.msg_name = &to;
    message.msg_namelen = sizeof to;
    message.msg_iov = &vector;
    message.msg_iovlen = 1;
    if (segment != 0) {
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        cmsghdr* c = CMSG_FIRSTHDR(&message);
        c->cmsg_level = SOL_UDP;
        c->cmsg_type = UDP_SEGMENT;
        c->cmsg_len = CMSG_LEN(sizeof(std::uint16_t));
        const auto size = static_cast<std::uint16_t>(segment);
        std::memcpy(CMSG_DATA(c), &size, sizeof size);
    }
    return message;
}

int Segmented(int intervalMs, int perTick, std::size_t size, double seconds, int port) {
    int sock = -1;
    int timer = -1;
    itimerspec spec{};
    if (size == 0 || !OpenSender(intervalMs, sock, timer, spec)) {
        return 1;
    }
    const int perCall = static_cast<int>(std::min<std::size_t>(64, 65507 / size));
    const std::vector<std::uint8_t> payload(size * static_cast<std::size_t>(perCall), 0x5A);
    sockaddr_in to = Loopback(port);
    timerfd_settime(timer, 0, &spec, nullptr);
    const double start = Now(CLOCK_MONOTONIC);
    const double cpuStart = Now(CLOCK_PROCESS_CPUTIME_ID);
    unsigned long long datagrams = 0;
    unsigned long long ticks = 0;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(std::uint16_t))] = {};
    while (Now(CLOCK_MONOTONIC) - start < seconds) {
        std::uint64_t expirations = 0;
        if (read(timer, &expirations, sizeof expirations) != sizeof expirations) {
            continue;
        }
        // Ticks the timer had to fold together are made up: the rate stays the one asked.
        ticks += expirations;
        for (long long left = perTick * static_cast<long long>(expirations); left > 0;) {
            const int n = static_cast<int>(std::min<long long>(left, perCall));
            iovec vector{const_cast<std::uint8_t*>(payload.data()),
                         size * static_cast<std::size_t>(n)};
            const msghdr message = SegmentedMessage(to, vector, control, n > 1 ? size : 0);
            if (sendmsg(sock, &message, 0) == static_cast<ssize_t>(vector.iov_len)) {
                datagrams += static_cast<unsigned long long>(n);
            }
            left -= n;
        }
    }
    const double elapsed = Now(CLOCK_MONOTONIC) - start;
    std::printf("datagrams %llu ticks %llu seconds %.3f cpu %.3f\n", datagrams, ticks, elapsed,
                Now(CLOCK_PROCESS_CPUTIME_ID) - cpuStart);
    return 0;
}

int Flat(std::size_t size, double seconds, int port) {
    const int sock = socket(AF_INET, SOCK_DGRAM, 0);
    if (size == 0 || sock < 0) {
        return 1;
    }
    const int perCall = static_cast<int>(std::min<std::size_t>(64, 65507 / size));
    const std::vector<std::uint8_t> payload(size * static_cast<std::size_t>(perCall), 0x5A);
    sockaddr_in to = Loopback(port);
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(std::uint16_t))] = {};
    iovec vector{const_cast<std::uint8_t*>(payload.data()), payload.size()};
    const msghdr message = SegmentedMessage(to, vector, control, size);
    const double start = Now(CLOCK_MONOTONIC);
    const double cpuStart = Now(CLOCK_PROCESS_CPUTIME_ID);
    unsigned long long datagrams = 0;
    unsigned long long calls = 0;
    while ((calls & 63) != 0 || Now(CLOCK_MONOTONIC) - start < seconds) {
        if (sendmsg(sock, &message, 0) == static_cast<ssize_t>(vector.iov_len)) {
            datagrams += static_cast<unsigned long long>(perCall);
        }
        ++calls;
    }
    const double elapsed = Now(CLOCK_MONOTONIC) - start;
    std::printf("datagrams %llu ticks %llu seconds %.3f cpu %.3f\n", datagrams, calls, elapsed,
                Now(CLOCK_PROCESS_CPUTIME_ID) - cpuStart);
    return 0;
}

int Drain(int port, bool windows) {
    std::signal(SIGTERM, OnStop);
    std::signal(SIGINT, OnStop);
    std::signal(SIGUSR1, OnWindows);
    std::signal(SIGUSR2, OnWindows);
    const int sock = socket(AF_INET, SOCK_DGRAM, 0);
    const int buffer = 16 << 20;
    if (setsockopt(sock, SOL_SOCKET, SO_RCVBUFFORCE, &buffer, sizeof buffer) != 0) {
        setsockopt(sock, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    }
    const timeval wake{0, 100000}; // look at the stop flag ten times a second
    setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &wake, sizeof wake);
    const sockaddr_in local = Loopback(port);
    if (bind(sock, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        std::perror("bind");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    constexpr int kBatch = 64;
    static std::uint8_t data[kBatch][65536];
    mmsghdr messages[kBatch]{};
    iovec vectors[kBatch]{};
    for (int i = 0; i < kBatch; ++i) {
        vectors[i] = {data[i], sizeof data[i]};
        messages[i].msg_hdr.msg_iov = &vectors[i];
        messages[i].msg_hdr.msg_iovlen = 1;
    }
    unsigned long long received = 0;
    std::vector<unsigned> counts; // per 10 ms window since SIGUSR1
    double windowsFrom = -1;
    const timespec noWait{0, 1000000}; // 1 ms, so that windows are read on time
    while (!stopping) {
        timespec wait = noWait;
        const int n = recvmmsg(sock, messages, kBatch, MSG_WAITFORONE, windows ? &wait : nullptr);
        const double now = Now(CLOCK_MONOTONIC);
        if (windowing == 1 && windowsFrom < 0) {
            windowsFrom = now;
        }
        if (n > 0) {
            received += static_cast<unsigned long long>(n);
            if (windows && windowing == 1 && windowsFrom >= 0) {
                const auto index = static_cast<std::size_t>((now - windowsFrom) / 0.010);
                if (counts.size() <= index) {
                    counts.resize(index + 1, 0);
                }
                counts[index] += static_cast<unsigned>(n);
            }
        }
    }
    std::printf("received %llu\n", received);
    if (windows) {
        std::printf("windows");
        for (const unsigned count : counts) {
            std::printf(" %u", count);
        }
        std::printf("\n");
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if ((argc == 7 || argc == 8) && std::strcmp(argv[1], "bare") == 0) {
        return Bare(std::atoi(argv[2]), std::atoi(argv[3]),
                    static_cast<std::size_t>(std::atol(argv[4])), std::atof(argv[5]),
                    std::atoi(argv[6]), argc == 8 && std::strcmp(argv[7], "fragments") == 0);
    }
    if (argc == 7 && std::strcmp(argv[1], "segmented") == 0) {
        return Segmented(std::atoi(argv[2]), std::atoi(argv[3]),
                         static_cast<std::size_t>(std::atol(argv[4])), std::atof(argv[5]),
                         std::atoi(argv[6]));
    }
    if (argc == 5 && std::strcmp(argv[1], "flat") == 0) {
        return Flat(static_cast<std::size_t>(std::atol(argv[2])), std::atof(argv[3]),
                    std::atoi(argv[4]));
    }
    if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "drain") == 0) {
        return Drain(std::atoi(argv[2]), argc == 4 && std::strcmp(argv[3], "windows") == 0);
    }
    std::fprintf(stderr,
                 "usage: %s bare INTERVAL_MS PER_TICK SIZE SECONDS PORT [fragments] | segmented "
                 "INTERVAL_MS PER_TICK SIZE SECONDS PORT | flat SIZE SECONDS PORT | drain PORT "
                 "[windows]\n",
                 argv[0]);
    return 2;
}
