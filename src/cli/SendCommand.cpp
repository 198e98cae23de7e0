#include "CliOptions.h"
#include "CliValues.h"
#include "Commands.h"
#include "Output.h"
#include "Platform.h"

#include "files/SafeFile.h"
#include "settings/Settings.h"
#include "status/AppStatus.h"
#include "udp/HostResolver.h"
#include "udp/Payload.h"
#include "udp/Random.h"
#include "udp/SendEngine.h"
#include "udp/Stamps.h"
#include "udp/UdpClient.h"
#include "udp/UdpClientConf.h"
#include "udp/UdpSocket.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint64_t kMostDatagrams = std::numeric_limits<std::uint64_t>::max();
// Datagrams handed to one tick of the engine when sending back to back: few enough to look at
// the clock and the signals often, many enough for the engine's batching to fill its calls.
constexpr std::uint32_t kBackToBackBatch = 1024;
// A payload read from a stream (standard input, a pipe) may hold at most this much: far more
// than a datagram carries, so a stream that never ends is refused instead of filling memory.
constexpr std::size_t kLargestStreamedPayload = 16u << 20;

const std::vector<OptionSpec>& SendOptions() {
    static const std::vector<OptionSpec> table{
        {"settings", true, "a settings file whose \"udpClient\" object is the starting point"},
        {"address", true, "an IPv4 or IPv6 address or a host name"},
        {"port", true, "a port number from 1 to 65535"},
        {"bind", true, "a local IPv4 or IPv6 address"},
        {"hex", true, "the payload as hex digits"},
        {"payload-file", true, "a file whose bytes are the payload"},
        {"fragments", false, ""},
        {"count", true, "a number of datagrams from 1 to 18446744073709551615"},
        {"seconds", true, "a number of seconds above 0"},
        {"interval", true, "milliseconds MIN or MIN-MAX, each from 1 to 4294967295"},
        {"per-tick", true, "datagrams per tick MIN or MIN-MAX, each from 1 to 128"},
        {"rate", true, "datagrams per second from 1 to 10000000, with k or M"},
        {"ttl", true, "a TTL or hop limit from 0 to 255"},
        {"multicast-ttl", true, "a TTL or hop limit from 1 to 255"},
        {"no-loop", false, ""},
        {"interface", true, "an interface name"},
        {"sequence", true, "a byte offset from 0 to 65527, optionally with :4 or :8"},
        {"timestamp", true, "a byte offset from 0 to 65527"},
        {"seed", true, "a seed from 0 to 2147483647"},
        {"json", false, ""},
        {"quiet", false, ""},
        {"help", false, ""},
    };
    return table;
}

struct SendRequest {
    UdpClientConf conf;
    std::optional<std::uint64_t> count;
    std::optional<double> seconds;
    std::optional<WholeRange> interval;
    std::optional<WholeRange> perTick;
    std::optional<std::uint32_t> rate;
    std::optional<std::int32_t> seed;
    std::optional<std::string> hex;
    std::optional<std::string> payloadFile;
    bool fragments = false;
    bool noLoop = false;
    bool sequenceGiven = false;  // --sequence, not only the settings file's
    bool timestampGiven = false; // --timestamp likewise
    bool json = false;
    bool quiet = false;
    bool help = false;
};

std::string HexOf(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

// The "udpClient" object of a settings file, read as the window reads it; the file is never
// written.
void ReadSettingsFile(const std::string& fileName, UdpClientConf& conf) {
    std::string text;
    if (!ReadRegularFile(fileName, text)) {
        throw UsageError("--settings takes a readable settings file; cannot read \"" + fileName +
                         "\"");
    }
    Settings settings;
    std::string notRead;
    const int result = settings.ReadText(text, ScreenSize{1920, 1080}, &notRead);
    if (result == 2) {
        throw UsageError("--settings takes a JSON settings file; \"" + fileName +
                         "\" is not one: " + notRead);
    }
    if (result == 1) {
        // The window goes on with what it could read; so does this.
        TellError("--settings: \"" + fileName + "\" was not read whole (" + notRead +
                  "); the rest keeps its defaults");
    }
    conf = settings.udpClient;
}

SendRequest ParseSend(const std::vector<std::string>& args) {
    SendRequest r;
    // The settings file first, wherever it stands: the other options override it.
    std::vector<std::pair<std::string, std::string>> given;
    ParseOptions("send", args, SendOptions(),
                 [&](const std::string& name, const std::string& value) {
                     given.emplace_back(name, value);
                 });
    for (const auto& [name, value] : given) {
        if (name == "help") {
            r.help = true;
            return r;
        }
    }
    for (const auto& [name, value] : given) {
        if (name == "settings") {
            ReadSettingsFile(value, r.conf);
        }
    }
    for (const auto& [name, value] : given) {
        const std::string option = "--" + name;
        if (name == "address") {
            if (value.empty() || (LooksLikeIPv6(value) && !ParseIPv6Address(value))) {
                throw UsageError(option + " takes an IPv4 or IPv6 address or a host name, not \"" +
                                 value + "\"");
            }
            r.conf.address = value;
        } else if (name == "port") {
            r.conf.port =
                static_cast<std::int32_t>(ParseWhole(option, value, 1, 65535, "a port number"));
        } else if (name == "bind") {
            if (!ParseAddressLiteral(value)) {
                throw UsageError(option + " takes a local IPv4 or IPv6 address, not \"" + value +
                                 "\"");
            }
            r.conf.bindAddress = value;
        } else if (name == "hex") {
            r.hex = value;
        } else if (name == "payload-file") {
            r.payloadFile = value;
        } else if (name == "fragments") {
            r.fragments = true;
        } else if (name == "count") {
            r.count = ParseWhole(option, value, 1, kMostDatagrams, "a number of datagrams");
        } else if (name == "seconds") {
            r.seconds = ParseSeconds(option, value);
        } else if (name == "interval") {
            r.interval = ParseRange(option, value, 1, 4294967295u, "milliseconds");
        } else if (name == "rate") {
            r.rate = ParseRate(option, value);
        } else if (name == "per-tick") {
            r.perTick = ParseRange(option, value, 1, 128, "datagrams per tick");
        } else if (name == "ttl") {
            r.conf.unicastTtl =
                static_cast<std::uint32_t>(ParseWhole(option, value, 0, 255, "a TTL or hop limit"));
        } else if (name == "multicast-ttl") {
            r.conf.multicastTtl =
                static_cast<std::uint32_t>(ParseWhole(option, value, 1, 255, "a TTL or hop limit"));
        } else if (name == "no-loop") {
            r.noLoop = true;
        } else if (name == "interface") {
            if (value.empty()) {
                throw UsageError(option + " takes an interface name, not \"\"");
            }
            r.conf.multicastInterface = value;
        } else if (name == "sequence") {
            const FieldPlace place = ParseFieldPlace(option, value, true);
            r.conf.sequenceOffset = static_cast<std::int32_t>(place.offset);
            r.conf.sequenceBytes = static_cast<std::uint32_t>(place.width);
            r.sequenceGiven = true;
        } else if (name == "timestamp") {
            r.timestampGiven = true;
            r.conf.timestampOffset =
                static_cast<std::int32_t>(ParseFieldPlace(option, value, false).offset);
        } else if (name == "seed") {
            r.seed = static_cast<std::int32_t>(
                ParseWhole(option, value, 0, static_cast<std::uint64_t>(kLargestSeed), "a seed"));
        } else if (name == "json") {
            r.json = true;
        } else if (name == "quiet") {
            r.quiet = true;
        }
    }
    if (r.hex && r.payloadFile) {
        throw UsageError("--hex and --payload-file each give the payload; use one of them");
    }
    if (r.rate && r.count && *r.count > 4294967295u) {
        throw UsageError("--count takes a number of datagrams from 1 to 4294967295 with --rate, "
                         "not \"" +
                         std::to_string(*r.count) + "\"");
    }
    if (r.interval && r.rate) {
        throw UsageError("--interval and --rate each set the pace; use one of them");
    }
    if (r.perTick && !r.interval) {
        throw UsageError("--per-tick takes effect with --interval; give both");
    }
    if (r.hex) {
        if (!ProcessPayloadText(*r.hex).valid) {
            throw UsageError("--hex takes an even number of hex digits (blanks, commas, line "
                             "breaks and 0x prefixes are ignored), not \"" +
                             *r.hex + "\"");
        }
        r.conf.dataText = *r.hex;
    }
    if (r.payloadFile) {
        std::string bytes;
        // "-": standard input, for a payload larger than a command line holds (a full datagram
        // in hex is 131,014 characters; Windows takes 32,767).
        // A stream (standard input, a pipe) is read up to a bound: /dev/zero never ends.
        const bool fromStandardInput = *r.payloadFile == "-";
        StreamRead read = StreamRead::Done;
        if (fromStandardInput) {
            read = ReadStandardInput(bytes, kLargestStreamedPayload);
        } else if (KindOfPath(*r.payloadFile) == PathKind::Other) {
            read = ReadStreamFile(*r.payloadFile, bytes, kLargestStreamedPayload);
        } else if (!ReadRegularFile(*r.payloadFile, bytes)) {
            read = StreamRead::Failed;
        }
        const std::string where =
            fromStandardInput ? "standard input" : "\"" + *r.payloadFile + "\"";
        if (read == StreamRead::TooLarge) {
            throw UsageError("--payload-file takes at most 16 MiB from a stream; " + where +
                             " holds more (a datagram carries at most 65527 bytes)");
        }
        if (read == StreamRead::Failed) {
            throw UsageError(fromStandardInput
                                 ? std::string("--payload-file -: cannot read standard input")
                                 : "--payload-file takes a readable file; cannot read " + where);
        }
        r.conf.dataText = HexOf(bytes);
    } else if (!r.hex && !ProcessPayloadText(r.conf.dataText).valid) {
        throw UsageError("--settings: the \"dataText\" of the settings file has an uneven number "
                         "of hex digits; give the payload with --hex or --payload-file");
    }
    if (!r.interval && !r.rate && !r.count && !r.seconds) {
        r.count = 1; // back to back: one datagram unless told how many or how long
    }
    if (r.fragments) {
        r.conf.sendType = RandomBufferFragment;
    }
    if (r.noLoop) {
        r.conf.multicastLoop = false;
    }
    const StampLayout stamps = StampLayout::Of(r.conf);
    const StampCheck check = CheckStamps(stamps, ProcessPayloadText(r.conf.dataText).bytes.size());
    if (!check.Fits()) {
        // The line names the option of each field at fault, or the settings file they came from.
        std::vector<std::string> named;
        const bool sequence = check.problem != StampProblem::TimeOutside;
        const bool timestamp = check.problem != StampProblem::SequenceOutside;
        if (sequence && r.sequenceGiven) {
            named.push_back("--sequence");
        }
        if (timestamp && r.timestampGiven) {
            named.push_back("--timestamp");
        }
        const std::string why = StampProblemMessage(stamps, check).Text();
        if (named.empty()) {
            throw UsageError("--settings: the stamps of the settings file do not fit: " + why);
        }
        throw UsageError(named.size() == 1
                             ? named[0] + " takes a place inside the payload: " + why
                             : named[0] + " and " + named[1] + " take places that overlap: " + why);
    }
    // The run's own limits come from the options alone: this program ends the run itself.
    r.conf.stopAfterCount = 0;
    r.conf.stopAfterSeconds = 0;
    if (r.seed) {
        r.conf.randomSeed = *r.seed;
    }
    if (r.rate) {
        r.conf.sendMode = SteadyRate;
        r.conf.rate = *r.rate;
    } else {
        r.conf.sendMode = RandomIntervals;
    }
    if (r.interval) {
        r.conf.sendIntervalMin = r.interval->min;
        r.conf.sendIntervalMax = r.interval->max;
    }
    if (r.perTick) {
        r.conf.datagramsPerTickMin = r.perTick->min;
        r.conf.datagramsPerTickMax = r.perTick->max;
    }
    return r;
}

// The engine's status line: only a refusal is worth keeping (the send counts are the summary's).
// A refused bind or a missing interface ends a send without an exception; the endpoint tells it
// only here.
class StatusKeeper final : public StatusSink {
  public:
    StatusKeeper() { previous_ = SetAppStatusSink(this); }
    ~StatusKeeper() override { SetAppStatusSink(previous_); }
    void ShowStatus(const std::string& text) override { last_ = text; }
    void ShowStatusMessage(const StatusMessage& message) override {
        last_ = message.Text();
        if (message.format != nullptr &&
            std::string_view(message.format).rfind("UDP client: Failed to bind to ", 0) == 0) {
            refusal_ = last_;
        }
    }
    const std::string& Last() const { return last_; }
    // The refusal told since the last call, or "".
    std::string TakeRefusal() { return std::exchange(refusal_, std::string()); }

  private:
    StatusSink* previous_ = nullptr;
    std::string last_;
    std::string refusal_;
};

// A run of sending: the engine, its timer, what has been sent and why it stopped.
class SendRun final {
  public:
    SendRun(SendRequest& request, SignalWatch& signals)
        : r_(request), signals_(signals), engine_(r_.conf, client_, timer_),
          live_(!r_.quiet && StandardErrorIsTerminal()) {
        // The configuration's own limits per tick; a count limit lowers them near its end.
        perTickMin_ = r_.conf.datagramsPerTickMin;
        perTickMax_ = r_.conf.datagramsPerTickMax;
    }

    int Run();

  private:
    bool Stopping();
    // Waits for the first lookup of a destination name; false when a signal came first.
    bool AwaitLookup();
    // One tick of `n` datagrams at most (back to back) or as the configuration draws them
    // (paced); false when the run must end with a failure.
    bool Tick(std::optional<std::uint32_t> exactly);
    std::uint64_t Sent() const { return engine_.Figures().datagrams; }
    std::uint64_t Dropped() const { return engine_.Figures().dropped; }
    // A dropped datagram counts against --count too: it was dealt with, not owed.
    std::uint64_t Remaining() const {
        const std::uint64_t done = Sent() + Dropped();
        return r_.count ? (*r_.count > done ? *r_.count - done : 0) : kMostDatagrams;
    }
    void ShowProgress();
    void PrintSummary(double seconds) const;

    SendRequest& r_;
    SignalWatch& signals_;
    StatusKeeper status_;
    UdpClient client_;
    IntervalTimer timer_;
    SendEngine engine_;
    LiveLine live_;
    std::uint32_t perTickMin_ = 1;
    std::uint32_t perTickMax_ = 1;
    std::uint64_t failed_ = 0;
    std::string failure_;
    Clock::time_point started_{};
    std::optional<Clock::time_point> deadline_;
    bool pacedByRate_ = false;
};

bool SendRun::Stopping() {
    return signals_.Caught() || (deadline_ && Clock::now() >= *deadline_) || Remaining() == 0 ||
           engine_.RunLimitReached();
}

bool SendRun::AwaitLookup() {
    std::vector<bool> ready;
    while (client_.Resolver().Resolve(r_.conf.address).state == ResolvedHost::State::Pending) {
        if (signals_.Caught()) {
            return false;
        }
        WaitReadable({signals_.Handle()}, std::chrono::milliseconds(2), ready);
    }
    return true;
}

bool SendRun::Tick(std::optional<std::uint32_t> exactly) {
    const std::uint64_t remaining = Remaining();
    const auto cap = [remaining](std::uint32_t n) {
        return static_cast<std::uint32_t>(std::min<std::uint64_t>(n, remaining));
    };
    if (exactly) {
        r_.conf.datagramsPerTickMin = r_.conf.datagramsPerTickMax = cap(*exactly);
    } else {
        r_.conf.datagramsPerTickMin = cap(perTickMin_);
        r_.conf.datagramsPerTickMax = cap(perTickMax_);
    }
    if (pacedByRate_ && r_.count) {
        // The engine's count limit is of datagrams sent; here a dropped one counts too, so the
        // engine is left exactly what remains.
        r_.conf.stopAfterCount = static_cast<std::uint32_t>(Sent() + remaining);
    }
    const std::uint64_t before = Sent() + engine_.Figures().dropped;
    try {
        engine_.Tick();
        if (engine_.DatagramWaiting()) {
            // The name's address went stale and its lookup failed meanwhile: wait for it.
            if (!AwaitLookup()) {
                return true;
            }
            engine_.SendWaitingDatagram();
        }
    } catch (const SocketError& e) {
        failure_ = e.what();
        ++failed_;
        return false;
    }
    if (std::string refusal = status_.TakeRefusal(); !refusal.empty()) {
        failure_ = std::move(refusal);
        ++failed_;
        return false;
    }
    // With nothing sent and nothing owed the status line says why; a paced tick may also have
    // drawn no datagrams at all (a settings file's 0 per tick), which fails nothing.
    if (!pacedByRate_ && Sent() + engine_.Figures().dropped == before &&
        !engine_.DatagramWaiting() && (exactly || !status_.Last().empty())) {
        failure_ = status_.Last().empty() ? "the datagram was not sent" : status_.Last();
        ++failed_;
        return false;
    }
    return true;
}

void SendRun::ShowProgress() {
    if (!live_.Due()) {
        return;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - started_).count();
    live_.Show("sent " + std::to_string(Sent()) + " datagrams, " +
               std::to_string(engine_.Figures().bytes) + " bytes in " + Fixed(seconds, 1) + " s");
}

int SendRun::Run() {
    engine_.ProcessDataText();
    // A signal during the first lookup ends the run before its first send: nothing failed.
    const bool looked = AwaitLookup();
    bool ok = true;
    started_ = Clock::now();
    // Counted from the first send, as the summary's seconds are: a lookup takes none of them.
    if (r_.seconds) {
        deadline_ = started_ + std::chrono::duration_cast<Clock::duration>(
                                   std::chrono::duration<double>(*r_.seconds));
    }
    if (looked && !r_.interval && !r_.rate) {
        while (ok && !Stopping()) {
            ok = Tick(kBackToBackBatch);
            ShowProgress();
        }
    } else if (looked) {
        pacedByRate_ = r_.rate.has_value();
        if (pacedByRate_) {
            // The engine's own limits end a steady run exactly: the datagrams due before the
            // time limit, no more than the count. A time in fractions of a second is kept here.
            r_.conf.stopAfterCount = static_cast<std::uint32_t>(r_.count.value_or(0));
            if (r_.seconds && std::floor(*r_.seconds) == *r_.seconds) {
                r_.conf.stopAfterSeconds = static_cast<std::uint32_t>(*r_.seconds);
                deadline_.reset();
            }
        }
        r_.conf.autoSend = true;
        engine_.RestartAutoSendTimer(); // at a steady rate, the first wake is now
        if (!pacedByRate_) {
            ok = Tick(std::nullopt); // the first tick at once, the next one an interval later
        }
        std::vector<bool> ready;
        while (ok && !Stopping()) {
            std::optional<std::chrono::nanoseconds> wait;
            if (deadline_) {
                wait = *deadline_ - Clock::now();
            }
            if (live_.Due() || wait) {
                wait = std::min(wait.value_or(live_.Period()), live_.Period());
            }
            WaitReadable({timer_.Handle(), signals_.Handle()}, wait, ready);
            if (timer_.TakeExpirations() != 0 && !Stopping()) {
                ok = Tick(std::nullopt);
            }
            ShowProgress();
        }
        r_.conf.autoSend = false;
        engine_.RestartAutoSendTimer();
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - started_).count();
    live_.Clear();
    if (!ok) {
        TellError("send failed: " + failure_);
    }
    if (Dropped() != 0) {
        TellError(std::to_string(Dropped()) +
                  " datagram(s) not sent: this host's send queue was full (ENOBUFS)");
    }
    PrintSummary(seconds);
    return ok && Dropped() == 0 ? kExitOk : kExitFailed;
}

void SendRun::PrintSummary(double seconds) const {
    if (r_.quiet) {
        return;
    }
    const std::uint64_t datagrams = Sent();
    const std::uint64_t bytes = engine_.Figures().bytes;
    const double rate = seconds > 0 ? static_cast<double>(datagrams) / seconds : 0.0;
    const auto seed = static_cast<std::uint32_t>(r_.conf.randomSeed);
    const std::uint64_t behind = engine_.Figures().behind;
    Summary s;
    s.Add("datagrams", datagrams);
    s.Add("bytes", bytes);
    s.Add("seconds", seconds);
    s.Add("rate", rate);
    s.Add("behindSchedule", behind);
    s.Add("dropped", Dropped());
    s.Add("failed", failed_);
    s.Add("seed", std::uint64_t{seed});
    std::string numbers;
    const std::optional<std::uint64_t> last = engine_.LastSequenceNumber();
    if (StampLayout::Of(r_.conf).HasSequence() && last) {
        s.Add("firstSequence", std::uint64_t{0});
        s.Add("lastSequence", *last);
        numbers = "; sequence 0 to " + std::to_string(*last);
    }
    if (r_.json) {
        std::printf("%s\n", s.Json().c_str());
    } else {
        std::printf("Sent %llu datagrams, %llu bytes in %s s (%s datagrams/s); %llu behind "
                    "schedule, %llu dropped by this host, %llu failed; seed %u%s\n",
                    static_cast<unsigned long long>(datagrams),
                    static_cast<unsigned long long>(bytes), Fixed(seconds, 3).c_str(),
                    Fixed(rate, 1).c_str(), static_cast<unsigned long long>(behind),
                    static_cast<unsigned long long>(Dropped()),
                    static_cast<unsigned long long>(failed_), seed, numbers.c_str());
    }
    FlushStandardOutput();
}

} // namespace

std::string SendHelp() {
    return "Usage: korvane-cli send [OPTIONS]\n"
           "Sends UDP datagrams over IPv4 or IPv6: --count datagrams (default 1) back to back\n"
           "(with --seconds alone, as many as fit), or paced with --interval or --rate until\n"
           "--count, --seconds or SIGINT/SIGTERM.\n"
           "\n"
           "      --settings FILE     start from the \"udpClient\" object of a korvane settings\n"
           "                          file (never written); the options below override it\n"
           "      --address ADDR      destination: IPv4 or IPv6 address or host name\n"
           "                          (default 225.1.1.1)\n"
           "      --port N            destination port, 1-65535 (default 4242)\n"
           "      --bind ADDR         local address to send from\n"
           "      --hex TEXT          payload as hex digits (blanks, commas, line breaks and 0x\n"
           "                          are ignored)\n"
           "      --payload-file FILE payload as the raw bytes of FILE; - reads them from\n"
           "                          standard input\n"
           "      --fragments         each datagram a random leading part of the payload\n"
           "      --count N           datagrams to send\n"
           "      --seconds S         stop after S seconds\n"
           "      --interval MIN[-MAX]  send a tick every MIN to MAX milliseconds (drawn once)\n"
           "      --per-tick MIN[-MAX]  datagrams per tick, 1-128 (default 1)\n"
           "      --rate N            send at a steady N datagrams a second (k and M: thousands,\n"
           "                          millions), 1 to 10M, instead of --interval\n"
           "      --ttl N             TTL or hop limit of unicast datagrams, 0-255 (0: system's)\n"
           "      --multicast-ttl N   TTL or hop limit of multicast datagrams, 1-255 (default 1)\n"
           "      --no-loop           no copy of multicast datagrams for this host's members\n"
           "      --interface NAME    interface multicast datagrams leave by\n"
           "      --sequence OFFSET[:4|8]  a big-endian sequence number of 4 (default) or 8 bytes\n"
           "                          at byte OFFSET of each datagram, 0 for the first sent\n"
           "      --timestamp OFFSET  the send time at byte OFFSET (8 bytes big-endian,\n"
           "                          nanoseconds since 1970)\n"
           "      --seed N            seed of the random draws, 0-2147483647 (default: the\n"
           "                          settings file's randomSeed, or one from the time)\n"
           "      --json              the summary as one JSON object\n"
           "      --quiet             no summary and no progress line\n"
           "      --help              show this help and exit\n"
           "\n"
           "Exit status: 0 every datagram went out (also after a signal), 1 a send failed,\n"
           "2 a usage error.\n";
}

int RunSend(const std::vector<std::string>& args) {
    SendRequest request = ParseSend(args);
    if (request.help) {
        std::fputs(SendHelp().c_str(), stdout);
        return kExitOk;
    }
    // One seed for the whole run: the one given, the settings file's, or one from the time; a
    // paced run's start seeds the source with it again, so the draws are the same either way.
    request.conf.randomSeed =
        static_cast<std::int32_t>(SeedRandomWith(request.seed.value_or(request.conf.randomSeed)));
    SignalWatch signals;
    SendRun run(request, signals);
    return run.Run();
}
