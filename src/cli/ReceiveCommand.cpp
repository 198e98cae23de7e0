#include "CliOptions.h"
#include "CliValues.h"
#include "Commands.h"
#include "Output.h"
#include "Platform.h"

#include "udp/DatagramReceiver.h"
#include "udp/HostResolver.h"
#include "udp/ReceiveFigures.h"
#include "udp/UdpSocket.h"

#include <chrono>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kBatchesPerWake = 64;

const std::vector<OptionSpec>& ReceiveOptions() {
    static const std::vector<OptionSpec> table{
        {"port", true, "a port number from 1 to 65535"},
        {"address", true, "a multicast group or a local address, IPv4 or IPv6"},
        {"interface", true, "an interface name"},
        {"count", true, "a number of datagrams from 1 to 18446744073709551615"},
        {"seconds", true, "a number of seconds above 0"},
        {"sequence", true, "a byte offset from 0 to 65527, optionally with :4 or :8"},
        {"timestamp", true, "a byte offset from 0 to 65527"},
        {"json", false, ""},
        {"quiet", false, ""},
        {"help", false, ""},
    };
    return table;
}

struct ReceiveRequest {
    DatagramReceiver::Options socket;
    bool portGiven = false;
    std::optional<std::uint64_t> count;
    std::optional<double> seconds;
    StampLayout fields;
    bool json = false;
    bool quiet = false;
    bool help = false;
};

ReceiveRequest ParseReceive(const std::vector<std::string>& args) {
    ReceiveRequest r;
    ParseOptions(
        "receive", args, ReceiveOptions(), [&r](const std::string& name, const std::string& value) {
            const std::string option = "--" + name;
            if (name == "port") {
                r.socket.port = static_cast<std::uint16_t>(
                    ParseWhole(option, value, 1, 65535, "a port number"));
                r.portGiven = true;
            } else if (name == "address") {
                if (!ParseAddressLiteral(value)) {
                    throw UsageError(option +
                                     " takes a multicast group or a local address, IPv4 or "
                                     "IPv6, not \"" +
                                     value + "\"");
                }
                r.socket.address = value;
            } else if (name == "interface") {
                if (value.empty()) {
                    throw UsageError(option + " takes an interface name, not \"\"");
                }
                r.socket.interfaceName = value;
            } else if (name == "count") {
                r.count = ParseWhole(option, value, 1, std::numeric_limits<std::uint64_t>::max(),
                                     "a number of datagrams");
            } else if (name == "seconds") {
                r.seconds = ParseSeconds(option, value);
            } else if (name == "sequence") {
                const FieldPlace place = ParseFieldPlace(option, value, true);
                r.fields.sequenceOffset = static_cast<std::int32_t>(place.offset);
                r.fields.sequenceBytes = static_cast<std::uint32_t>(place.width);
            } else if (name == "timestamp") {
                r.fields.timestampOffset =
                    static_cast<std::int32_t>(ParseFieldPlace(option, value, false).offset);
            } else if (name == "json") {
                r.json = true;
            } else if (name == "quiet") {
                r.quiet = true;
            } else if (name == "help") {
                r.help = true;
            }
        });
    if (r.help) {
        return r;
    }
    if (!r.portGiven) {
        throw UsageError("--port is required: a port number from 1 to 65535");
    }
    // Fields that share bytes cannot both be read from what a sender wrote.
    const StampCheck check = CheckStamps(r.fields, r.fields.End());
    if (check.problem == StampProblem::Overlap) {
        throw UsageError("--sequence and --timestamp take places that overlap: " +
                         StampProblemMessage(r.fields, check).Text());
    }
    r.socket.arrivalTimes = r.fields.HasTime();
    return r;
}

void PrintSummary(const ReceiveRequest& r, const ReceiveFigures& f, double seconds) {
    if (r.quiet) {
        return;
    }
    const double rate = seconds > 0 ? static_cast<double>(f.Datagrams()) / seconds : 0.0;
    Summary s;
    s.Add("datagrams", f.Datagrams());
    s.Add("bytes", f.Bytes());
    s.Add("seconds", seconds);
    s.Add("rate", rate);
    std::string text = "Received " + std::to_string(f.Datagrams()) + " datagrams, " +
                       std::to_string(f.Bytes()) + " bytes in " + Fixed(seconds, 3) + " s (" +
                       Fixed(rate, 1) + " datagrams/s)";
    if (f.Layout().Any()) {
        s.Add("tooShort", f.TooShort());
        text += "; " + std::to_string(f.TooShort()) + " too short";
    }
    if (f.Layout().HasSequence()) {
        const SequenceFigures& q = f.Sequence();
        s.Add("expected", q.Expected());
        s.Add("lost", q.Lost());
        s.Add("duplicates", q.Duplicates());
        s.Add("reordered", q.Reordered());
        text += "; expected " + std::to_string(q.Expected()) + ", lost " +
                std::to_string(q.Lost()) + ", duplicates " + std::to_string(q.Duplicates()) +
                ", reordered " + std::to_string(q.Reordered());
        if (q.Lowest()) {
            s.Add("firstSequence", *q.Lowest());
            s.Add("lastSequence", *q.Highest());
            text += " (numbers " + std::to_string(*q.Lowest()) + " to " +
                    std::to_string(*q.Highest()) + ")";
        }
    }
    // With no send time read there is no delay: figures of 0 would read as measured.
    if (f.Layout().HasTime() && f.Delay().Count() == 0) {
        text += "; no send time read";
    } else if (f.Layout().HasTime()) {
        const DelayFigures& d = f.Delay();
        s.Add("delayMinMs", d.MinimumMs());
        s.Add("delayMeanMs", d.MeanMs());
        s.Add("delayMaxMs", d.MaximumMs());
        s.Add("jitterMs", d.JitterMs());
        text += "; delay min " + Fixed(d.MinimumMs(), 3) + " ms, mean " + Fixed(d.MeanMs(), 3) +
                " ms, max " + Fixed(d.MaximumMs(), 3) + " ms, jitter " + Fixed(d.JitterMs(), 3) +
                " ms";
    }
    std::printf("%s\n", r.json ? s.Json().c_str() : text.c_str());
    FlushStandardOutput();
}

} // namespace

std::string ReceiveHelp() {
    return "Usage: korvane-cli receive --port N [OPTIONS]\n"
           "Receives UDP datagrams and counts them until --count, --seconds or SIGINT/SIGTERM;\n"
           "with --sequence and --timestamp also loss, duplicates, reordering, delay and jitter.\n"
           "\n"
           "      --port N            port to receive on, 1-65535 (required)\n"
           "      --address ADDR      multicast group to join or local address to bind, IPv4 or\n"
           "                          IPv6 (default: every local address of both families)\n"
           "      --interface NAME    interface to join the group on\n"
           "      --count N           stop after N datagrams\n"
           "      --seconds S         stop after S seconds\n"
           "      --sequence OFFSET[:4|8]  a big-endian sequence number of 4 (default) or 8 bytes\n"
           "                          at byte OFFSET of each datagram\n"
           "      --timestamp OFFSET  a big-endian send time (8 bytes, nanoseconds since 1970)\n"
           "                          at byte OFFSET\n"
           "      --json              the summary as one JSON object\n"
           "      --quiet             no summary and no progress line\n"
           "      --help              show this help and exit\n"
           "\n"
           "Exit status: 0 done (also after a signal), 1 the socket failed, 2 a usage error.\n";
}

int RunReceive(const std::vector<std::string>& args) {
    const ReceiveRequest r = ParseReceive(args);
    if (r.help) {
        std::fputs(ReceiveHelp().c_str(), stdout);
        return kExitOk;
    }
    SignalWatch signals;
    std::optional<DatagramReceiver> receiver;
    try {
        receiver.emplace(r.socket);
    } catch (const SocketError& e) {
        TellError(e.what());
        return kExitFailed;
    }
    if (receiver->GrantedBuffer() < r.socket.bufferBytes && !r.quiet) {
        TellError("the receive buffer is " + std::to_string(receiver->GrantedBuffer()) +
                  " bytes, less than the " + std::to_string(r.socket.bufferBytes) +
                  " asked for: a fast sender may overrun it (raise net.core.rmem_max, or run "
                  "as root)");
    }

    ReceiveFigures figures(r.fields);
    LiveLine live(!r.quiet && StandardErrorIsTerminal());
    const Clock::time_point started = Clock::now();
    std::optional<Clock::time_point> deadline;
    if (r.seconds) {
        deadline = started + std::chrono::duration_cast<Clock::duration>(
                                 std::chrono::duration<double>(*r.seconds));
    }
    Clock::time_point first{};
    Clock::time_point last{};
    const auto done = [&] {
        return (r.count && figures.Datagrams() >= *r.count) ||
               (deadline && Clock::now() >= *deadline);
    };
    std::vector<bool> ready;
    int exitCode = kExitOk;
    while (!done() && !signals.Caught()) {
        std::optional<std::chrono::nanoseconds> wait;
        if (deadline) {
            wait = *deadline - Clock::now();
        }
        if (live.Due() || figures.Datagrams() != 0) {
            wait = std::min(wait.value_or(live.Period()), live.Period());
        }
        WaitReadable({receiver->Handle(), signals.Handle()}, wait, ready);
        try {
            // What is waiting, batch after batch, before looking at the clock and the signals
            // again; a bounded number of batches, so a sender faster than this reader cannot
            // hold off the end.
            for (std::size_t batch = 0; batch < kBatchesPerWake; ++batch) {
                const std::size_t n = receiver->ReceiveBatch();
                if (n == 0) {
                    break;
                }
                last = Clock::now();
                if (figures.Datagrams() == 0) {
                    first = last;
                }
                for (std::size_t i = 0; i < n && !(r.count && figures.Datagrams() >= *r.count);
                     ++i) {
                    const ArrivedDatagram& d = receiver->Datagram(i);
                    figures.Add(d.data, d.size, d.arrivalNs);
                }
                if (r.count && figures.Datagrams() >= *r.count) {
                    break;
                }
            }
        } catch (const SocketError& e) {
            live.Clear();
            TellError(e.what());
            exitCode = kExitFailed;
            break;
        }
        if (live.Due()) {
            live.Show("received " + std::to_string(figures.Datagrams()) + " datagrams, " +
                      std::to_string(figures.Bytes()) + " bytes");
        }
    }
    live.Clear();
    PrintSummary(r, figures, std::chrono::duration<double>(last - first).count());
    return exitCode;
}
