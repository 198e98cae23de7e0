#include "udp/Stamps.h"

#include "udp/UdpClientConf.h"

#include <algorithm>
#include <chrono>
#include <string>

StampLayout StampLayout::Of(const UdpClientConf& conf) {
    StampLayout layout;
    layout.sequenceOffset = conf.sequenceOffset;
    layout.sequenceBytes = conf.sequenceBytes;
    layout.timestampOffset = conf.timestampOffset;
    return layout;
}

std::size_t StampLayout::End() const {
    std::size_t end = 0;
    if (HasSequence()) {
        end = static_cast<std::size_t>(sequenceOffset) + SequenceSize();
    }
    if (HasTime()) {
        end = std::max(end, static_cast<std::size_t>(timestampOffset) + kTimeBytes);
    }
    return end;
}

StampCheck CheckStamps(const StampLayout& layout, std::size_t payloadSize) {
    StampCheck check;
    check.needed = layout.End();
    if (layout.HasSequence() && layout.HasTime()) {
        const auto sequence = static_cast<std::size_t>(layout.sequenceOffset);
        const auto time = static_cast<std::size_t>(layout.timestampOffset);
        if (sequence < time + StampLayout::kTimeBytes && time < sequence + layout.SequenceSize()) {
            check.problem = StampProblem::Overlap;
            return check;
        }
    }
    if (layout.HasSequence() &&
        static_cast<std::size_t>(layout.sequenceOffset) + layout.SequenceSize() > payloadSize) {
        check.problem = StampProblem::SequenceOutside;
    } else if (layout.HasTime() &&
               static_cast<std::size_t>(layout.timestampOffset) + StampLayout::kTimeBytes >
                   payloadSize) {
        check.problem = StampProblem::TimeOutside;
    }
    return check;
}

namespace {

std::string Bytes(std::int32_t offset, std::size_t size) {
    return std::to_string(offset) + "-" +
           std::to_string(offset + static_cast<std::int32_t>(size) - 1);
}

} // namespace

StatusMessage StampProblemMessage(const StampLayout& layout, const StampCheck& check) {
    switch (check.problem) {
    case StampProblem::None:
        break;
    case StampProblem::SequenceOutside:
        return StatusMessage(
            QT_TRANSLATE_NOOP("AppStatus", "The sequence number at byte %1 needs a payload of at "
                                           "least %2 bytes"),
            std::to_string(layout.sequenceOffset), std::to_string(check.needed));
    case StampProblem::TimeOutside:
        return StatusMessage(
            QT_TRANSLATE_NOOP("AppStatus",
                              "The send time at byte %1 needs a payload of at least %2 "
                              "bytes"),
            std::to_string(layout.timestampOffset), std::to_string(check.needed));
    case StampProblem::Overlap:
        return StatusMessage(QT_TRANSLATE_NOOP("AppStatus",
                                               "The sequence number (bytes %1) and the send time "
                                               "(bytes %2) overlap"),
                             Bytes(layout.sequenceOffset, layout.SequenceSize()),
                             Bytes(layout.timestampOffset, StampLayout::kTimeBytes));
    }
    return StatusMessage("");
}

std::string StampsDescription(const StampLayout& layout) {
    std::string text;
    if (layout.HasSequence()) {
        text = "sequence number (" + std::to_string(layout.SequenceSize()) + " bytes) at byte " +
               std::to_string(layout.sequenceOffset);
    }
    if (layout.HasTime()) {
        text += text.empty() ? "" : ", ";
        text += "send time (8 bytes) at byte " + std::to_string(layout.timestampOffset);
    }
    return text;
}

void WriteBigEndian(std::uint8_t* at, std::uint64_t value, std::size_t size) {
    for (std::size_t i = size; i-- > 0;) {
        at[i] = static_cast<std::uint8_t>(value);
        value >>= 8;
    }
}

std::uint64_t ReadBigEndian(const std::uint8_t* at, std::size_t size) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < size; ++i) {
        value = value << 8 | at[i];
    }
    return value;
}

void WriteSequence(std::uint8_t* datagram, const StampLayout& layout, std::uint64_t number) {
    if (layout.HasSequence()) {
        WriteBigEndian(datagram + layout.sequenceOffset, number, layout.SequenceSize());
    }
}

void WriteSendTime(std::uint8_t* datagram, const StampLayout& layout, std::uint64_t nanoseconds) {
    if (layout.HasTime()) {
        WriteBigEndian(datagram + layout.timestampOffset, nanoseconds, StampLayout::kTimeBytes);
    }
}

std::uint64_t SendTimeNow() {
    // The system clock is the real-time clock (CLOCK_REALTIME on Linux), counted from the epoch.
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                          std::chrono::system_clock::now().time_since_epoch())
                                          .count());
}

StampReading ReadStamps(const std::uint8_t* datagram, std::size_t size, const StampLayout& layout) {
    StampReading reading;
    if (layout.HasSequence() &&
        static_cast<std::size_t>(layout.sequenceOffset) + layout.SequenceSize() <= size) {
        reading.sequence = ReadBigEndian(datagram + layout.sequenceOffset, layout.SequenceSize());
    }
    if (layout.HasTime() &&
        static_cast<std::size_t>(layout.timestampOffset) + StampLayout::kTimeBytes <= size) {
        reading.sendTime =
            ReadBigEndian(datagram + layout.timestampOffset, StampLayout::kTimeBytes);
    }
    return reading;
}
