#pragma once

#include "status/StatusMessage.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

struct UdpClientConf;

// Where the two stamps go in every datagram: a big-endian sequence number of 4 or 8 bytes and a
// big-endian 8-byte send time (nanoseconds since 1970-01-01 00:00 UTC), each at a byte offset of
// the payload, written over the payload's own bytes. An offset of kOff leaves that stamp out.
struct StampLayout {
    static constexpr std::int32_t kOff = -1;
    // The largest offset a stamp may have: an 8-byte field then ends at the largest payload one
    // IPv4 datagram carries (65,507 bytes).
    static constexpr std::int32_t kLargestOffset = 65527;
    static constexpr std::size_t kTimeBytes = 8;

    std::int32_t sequenceOffset = kOff;
    std::uint32_t sequenceBytes = 4; // 4 or 8
    std::int32_t timestampOffset = kOff;

    // The layout a configuration record asks for.
    static StampLayout Of(const UdpClientConf& conf);

    bool HasSequence() const { return sequenceOffset >= 0; }
    bool HasTime() const { return timestampOffset >= 0; }
    bool Any() const { return HasSequence() || HasTime(); }
    // The size of the sequence number: 8 when sequenceBytes says 8, 4 otherwise.
    std::size_t SequenceSize() const { return sequenceBytes == 8 ? 8 : 4; }
    // The number a datagram carries when `count` datagrams were numbered before it: a 4-byte
    // field wraps at 2^32.
    std::uint64_t SequenceNumber(std::uint64_t count) const {
        return SequenceSize() == 8 ? count : count & 0xFFFFFFFFu;
    }
    // The byte just after the last stamp; 0 with none on. A datagram at least this long carries
    // every stamp whole.
    std::size_t End() const;

    bool operator==(const StampLayout& other) const {
        return sequenceOffset == other.sequenceOffset && sequenceBytes == other.sequenceBytes &&
               timestampOffset == other.timestampOffset;
    }
};

// Why a payload cannot carry its stamps.
enum class StampProblem {
    None,
    SequenceOutside, // the sequence number does not fit inside the payload
    TimeOutside,     // the send time does not fit inside the payload
    Overlap,         // the two fields share bytes
};

struct StampCheck {
    StampProblem problem = StampProblem::None;
    std::size_t needed = 0; // the payload size the layout needs (its End())

    bool Fits() const { return problem == StampProblem::None; }
};

// Whether a payload of `payloadSize` bytes carries the stamps of `layout`. Overlap is told before
// a field that does not fit, since moving a field mends both. Never fails with no stamp on.
StampCheck CheckStamps(const StampLayout& layout, std::size_t payloadSize);

// The status text for a failed check: which field, and how many bytes the payload needs (for an
// overlap, where both lie). The empty message when the check passed.
StatusMessage StampProblemMessage(const StampLayout& layout, const StampCheck& check);

// A short description of the stamps that are on, for the log ("sequence number (4 bytes) at byte
// 0, send time (8 bytes) at byte 4"); empty with none on. English.
std::string StampsDescription(const StampLayout& layout);

// Writes the low `size` bytes of `value` at `at`, most significant first.
void WriteBigEndian(std::uint8_t* at, std::uint64_t value, std::size_t size);
// Reads `size` bytes at `at` as a big-endian number.
std::uint64_t ReadBigEndian(const std::uint8_t* at, std::size_t size);

// Writes the sequence number `number` (its low 32 bits for a 4-byte field) into a datagram whose
// length is at least layout.End(). Does nothing when the sequence number is off.
void WriteSequence(std::uint8_t* datagram, const StampLayout& layout, std::uint64_t number);
// Writes the send time `nanoseconds` likewise; nothing when the send time is off.
void WriteSendTime(std::uint8_t* datagram, const StampLayout& layout, std::uint64_t nanoseconds);

// The system's real-time clock as the send time stamp gives it: nanoseconds since the epoch.
std::uint64_t SendTimeNow();

// The stamps a receiver finds in a datagram of `size` bytes: each field that is on and lies whole
// inside the datagram; nothing for one that is off or cut short.
struct StampReading {
    std::optional<std::uint64_t> sequence;
    std::optional<std::uint64_t> sendTime;
};
StampReading ReadStamps(const std::uint8_t* datagram, std::size_t size, const StampLayout& layout);

// The numbers of the datagrams the kernel accepted. The first accepted after start carries 0;
// each accepted one takes the next, a refused one none. Wraps after 2^64 - 1 (a 4-byte field shows
// the low 32 bits, so it wraps after 2^32 - 1).
class SequenceCounter final {
  public:
    // The number the next accepted datagram carries.
    std::uint64_t Next() const { return next_; }
    // `count` datagrams numbered from Next() on were accepted.
    void Accepted(std::uint64_t count) { next_ += count; }
    // For tests: start near the top to see the wrap.
    void SetNextForTest(std::uint64_t next) { next_ = next; }

  private:
    std::uint64_t next_ = 0;
};
