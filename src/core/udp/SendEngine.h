#pragma once

#include "stats/RunStatistics.h"
#include "udp/AutoSendTimer.h"
#include "udp/NetAddress.h"
#include "udp/Payload.h"
#include "udp/RatePacer.h"
#include "udp/Stamps.h"
#include "udp/UdpClientConf.h"
#include "udp/UdpSocket.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class UdpClient;

// Single and automatic sending. Owns the payload state made from the data text; reads the
// configuration afresh for every datagram. Automatic sending goes at random intervals or at a
// steady rate (conf.sendMode), and a run may end by itself after a count or a time. GUI thread
// only.
class SendEngine final {
  public:
    using Clock = std::chrono::steady_clock;

    // The largest payload one IPv4 datagram carries (65,535 less the IP and UDP headers).
    static constexpr std::size_t kLargestDatagram = NetAddress::kLargestIPv4Datagram;

    // How much the current run of automatic sending has sent. A run starts when
    // RestartAutoSendTimer finds auto-send on while no run is going, and ends when it finds it off.
    struct AutoSendFigures {
        bool running = false;
        std::uint64_t datagrams = 0; // sent by ticks of this run: taken by the system
        std::uint64_t bytes = 0;
        Clock::time_point started{};
        std::uint64_t dropped = 0; // dropped by this host: its send queue was full
        // The random source's seed at the run's start: given as randomSeed, it repeats the run.
        std::uint32_t seed = 0;
        // At a steady rate, the rate asked for; 0 at random intervals.
        std::uint32_t requestedRate = 0;
        // Datagrams of the steady rate skipped, being more than 10 ms overdue when their turn
        // came (the process was stopped, the machine could not keep up).
        std::uint64_t behind = 0;

        // Datagrams a second over the run so far, at `now`.
        double AchievedRate(Clock::time_point now) const;
    };

    SendEngine(UdpClientConf& conf, UdpClient& client, AutoSendTimer& timer);

    // A new data text: stores it into the configuration and makes the payload from it. An even
    // number of hex digits replaces the payload; an odd number only marks it invalid (the last
    // valid bytes stay, unsent). Shows the outcome in the status line: empty, or the uneven-digit
    // message.
    void SetDataText(std::string text);
    // The same for the data text the configuration holds, without a copy of it (it can be large).
    void ProcessDataText();

    const ByteBuffer& Payload() const { return payload_; }
    // Whether the current data text has an even number of hex digits, so Payload() matches it.
    bool DataValid() const { return dataValid_; }
    // The byte count to show beside the data text: "%u B" when valid, empty otherwise.
    const std::string& BytesText() const { return bytesText_; }
    // The largest payload one datagram to the destination carries: the IPv6 figure for an IPv6
    // address or a name last resolved to one, the IPv4 figure otherwise.
    std::size_t LargestDatagram() const;

    // The stamps of the configuration. A payload that cannot carry them is told by the status
    // line when the data text is processed and at every send it stops.
    StampLayout Stamps() const { return StampLayout::Of(conf_); }
    // What the status line says about the stamps: the problem, or the empty message.
    StatusMessage StampsMessage() const;
    // The stamps' place in the configuration changed: the status line tells a problem with them
    // now, or is cleared when it told one and the payload now carries them.
    void StampsChanged();
    // The number the next datagram accepted by the kernel carries.
    std::uint64_t NextSequence() const { return sequence_.Next(); }
    // The sequence number the last accepted datagram carried (a 4-byte field wrapped), nothing
    // before the first.
    std::optional<std::uint64_t> LastSequenceNumber() const {
        if (sequence_.Next() == 0) {
            return std::nullopt;
        }
        return Stamps().SequenceNumber(sequence_.Next() - 1);
    }
    void SetNextSequenceForTest(std::uint64_t next) { sequence_.SetNextForTest(next); }

    // One datagram from the payload by the send type. 0 sent, -1 invalid data, stamps that do not
    // fit the payload (the status line says why) or bind refused,
    // UdpClient::kAwaitingLookup when the destination's first lookup is still running: then one
    // datagram is owed, and SendWaitingDatagram sends it once the lookup has ended. SocketError
    // from the endpoint passes through. Sends from the payload itself, no copy.
    int SendDatagram();
    // The datagram owed since a send met a running lookup, built and sent now (from the payload
    // and configuration as they are now). Does nothing when none is owed. Same results and
    // errors as SendDatagram.
    int SendWaitingDatagram();
    bool DatagramWaiting() const { return datagramWaiting_; }
    // "Send single message": clears the status line, then one SendDatagram.
    void SingleSend();
    // Stops the timer and, when auto-send is on, starts it with a newly drawn interval, or, at a
    // steady rate, wakes it when the next datagram is due (the schedule goes on: a restart is
    // not a new run). Turning auto-send on starts a run, seeding the random source first
    // (conf.randomSeed, or a seed from the time); turning it off ends the run and logs its
    // totals. After a limit was reached the timer stays stopped until auto-send goes off.
    void RestartAutoSendTimer();
    // Ends a run of automatic sending that is going, without touching the configuration (the
    // window closes, a signal or a lost display ends the process): stops the timer and logs the
    // totals, as turning auto-send off does. Does nothing when no run is going.
    void EndAutoSendRun();
    // One timer tick. At random intervals: clears the status line, sends RandomInRange(min, max)
    // datagrams (no more than the count limit leaves), stops at the first that does not return
    // 0 or kDropped (a datagram dropped by this host is counted and sending goes on). At a
    // steady rate: sends the datagrams due, as long as that takes at most a few milliseconds,
    // and sets the next wake. Either way the status line is written once, with the last text;
    // the datagrams go out together, in as few system calls as the kernel allows. A tick at or
    // after the time limit stops the run (see RunLimitReached), having sent at a steady rate the
    // datagrams due before the limit; a wake is set for that moment.
    void Tick();
    // The rate was edited: it applies from the next datagram, in the same run.
    void RateChanged();
    // A limit of the run (stopAfterCount, stopAfterSeconds) has been reached: the timer is
    // stopped, and auto-send should now be turned off as the user would, which ends the run.
    bool RunLimitReached() const { return limitReached_; }
    // When the time limit ends the current run (a Tick then ends it); nothing without one or
    // while no run goes on.
    std::optional<Clock::time_point> RunEnd() const;

    const AutoSendFigures& Figures() const { return figures_; }
    // The figures of the current or last run, for the statistics window.
    RunStatistics& Statistics() { return statistics_; }
    // The failure about to end the run (the caller turns automatic sending off next): the run's
    // statistics keep it.
    void NoteFailure(const StatusMessage& message, int error);

  private:
    void StartRun(Clock::time_point now);
    void EndRun();
    void ReachLimit();
    // Stops the run when a limit has passed, sending nothing; true when one has been reached
    // (now or before).
    bool CheckRunLimits();
    // How many more datagrams the count limit lets this run send.
    std::uint64_t CountLeft() const;
    void RandomTick();
    void RateTick();
    void WakeForNextDatagram(Clock::time_point now);
    // Sends tickLengths_ (stamped when `layout` says so) and counts what was dealt with, also
    // when the endpoint throws. UdpClient::SendBatch's results.
    int SendRateBatch(const StampLayout& layout, BatchOutcome& outcome);
    // One log line naming the stamps' offsets when a run starts with stamps on.
    void LogStampsOfRun() const;
    // The length of the next datagram by the send type; a random fragment draws once, from
    // `shortest` (where the stamps end) to the whole payload.
    std::size_t NextLength(std::size_t shortest) const;
    // Sends the datagrams of tickLengths_ with their stamps: builds them end to end in stamped_;
    // the sequence number (counting on from the datagrams accepted) and the send time are
    // written as each system call hands them over. The counter moves on by the datagrams
    // accepted, also when this throws. UdpClient::SendBatch's results.
    int SendStamped(const StampLayout& layout, BatchOutcome& outcome,
                    UdpSocket::AfterDrop afterDrop = UdpSocket::AfterDrop::GoOn);
    // A datagram of `length` bytes went out: the status line says so.
    void ReportSent(std::size_t length);
    // `dropped` of `count` datagrams were dropped by this host: the status line says so.
    void ReportDropped(std::size_t dropped, std::size_t count);
    // What a tick dealt with, into the run's figures.
    void CountTick(std::uint64_t sent, std::uint64_t bytes, std::uint64_t dropped);
    void UsePayload(PayloadText& result);

    UdpClientConf& conf_;
    UdpClient& client_;
    AutoSendTimer& timer_;
    ByteBuffer payload_;
    bool dataValid_ = false;
    std::string bytesText_;
    std::size_t lastSentSize_ = 0;
    AutoSendFigures figures_;
    bool datagramWaiting_ = false;
    std::vector<std::size_t> tickLengths_; // kept between ticks: no allocation per tick
    RunStatistics statistics_;
    std::optional<RunStatistics::Failure> failure_;
    SequenceCounter sequence_;
    ByteBuffer stamped_;                  // the stamped datagrams of a send, end to end; kept too
    std::vector<std::size_t> tickStarts_; // where each of them starts
    bool stampsProblemShown_ = false;
    RatePacer pacer_;
    bool pacing_ = false; // the run goes at a steady rate now
    bool limitReached_ = false;
    Clock::time_point lastWake_{}; // the last wake asked of the timer at a steady rate
};
