// The stamps' layout rules, their bytes, and the engine stamping real datagrams to a receiver on
// 127.0.0.1.
#include "udp/Stamps.h"

#include "support/NoTimer.h"
#include "support/UdpTestSupport.h"
#include "udp/Random.h"
#include "udp/SendEngine.h"
#include "udp/UdpClient.h"

#include <gtest/gtest.h>

#include <limits>
#include <set>

namespace {

struct LayoutCase {
    const char* name;
    std::int32_t sequenceOffset;
    std::uint32_t sequenceBytes;
    std::int32_t timestampOffset;
    std::size_t payloadSize;
    StampProblem problem;
    std::size_t needed;
    const char* message; // the status text; "" when it fits
};

void PrintTo(const LayoutCase& c, std::ostream* os) {
    *os << c.name;
}

class StampLayoutTest : public testing::TestWithParam<LayoutCase> {};

TEST_P(StampLayoutTest, ChecksThePayload) {
    const LayoutCase& c = GetParam();
    StampLayout layout;
    layout.sequenceOffset = c.sequenceOffset;
    layout.sequenceBytes = c.sequenceBytes;
    layout.timestampOffset = c.timestampOffset;
    const StampCheck check = CheckStamps(layout, c.payloadSize);
    EXPECT_EQ(check.problem, c.problem);
    EXPECT_EQ(check.needed, c.needed);
    EXPECT_EQ(StampProblemMessage(layout, check).Text(), c.message);
}

using P = StampProblem;

INSTANTIATE_TEST_SUITE_P(
    Cases, StampLayoutTest,
    testing::Values(
        LayoutCase{"NoneOn", -1, 4, -1, 0, P::None, 0, ""},
        LayoutCase{"SequenceAtTheStart", 0, 4, -1, 4, P::None, 4, ""},
        LayoutCase{"SequenceAtTheEnd", 262, 4, -1, 266, P::None, 266, ""},
        LayoutCase{"EightByteSequenceAtTheEnd", 258, 8, -1, 266, P::None, 266, ""},
        LayoutCase{"SequenceOneBytePastTheEnd", 263, 4, -1, 266, P::SequenceOutside, 267,
                   "The sequence number at byte 263 needs a payload of at least 267 bytes"},
        LayoutCase{"SequenceInAnEmptyPayload", 0, 4, -1, 0, P::SequenceOutside, 4,
                   "The sequence number at byte 0 needs a payload of at least 4 bytes"},
        LayoutCase{"TimeAtTheEnd", -1, 4, 258, 266, P::None, 266, ""},
        LayoutCase{"TimeTooShort", -1, 4, 0, 7, P::TimeOutside, 8,
                   "The send time at byte 0 needs a payload of at least 8 bytes"},
        LayoutCase{"LargestOffset", -1, 4, 65527, 65535, P::None, 65535, ""},
        LayoutCase{"BothSideBySide", 0, 4, 4, 12, P::None, 12, ""},
        LayoutCase{"TimeFirstThenSequence", 8, 8, 0, 16, P::None, 16, ""},
        // The payload needs the end of the last field, whichever one does not fit.
        LayoutCase{"SequenceFitsTimeDoesNot", 0, 8, 8, 15, P::TimeOutside, 16,
                   "The send time at byte 8 needs a payload of at least 16 bytes"},
        LayoutCase{"TimeFitsSequenceDoesNot", 20, 4, 0, 20, P::SequenceOutside, 24,
                   "The sequence number at byte 20 needs a payload of at least 24 bytes"},
        LayoutCase{"OverlapByOneByte", 0, 4, 3, 266, P::Overlap, 11,
                   "The sequence number (bytes 0-3) and the send time (bytes 3-10) overlap"},
        LayoutCase{"EightByteOverlap", 10, 8, 3, 266, P::Overlap, 18,
                   "The sequence number (bytes 10-17) and the send time (bytes 3-10) overlap"},
        LayoutCase{"SameOffset", 5, 4, 5, 266, P::Overlap, 13,
                   "The sequence number (bytes 5-8) and the send time (bytes 5-12) overlap"},
        // Overlap is told first even in a payload too short for either.
        LayoutCase{"OverlapInAShortPayload", 2, 4, 0, 3, P::Overlap, 8,
                   "The sequence number (bytes 2-5) and the send time (bytes 0-7) overlap"}),
    [](const testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

TEST(StampBytesTest, BigEndianOfEachSizeAndTheReaderTakesOnlyWholeFields) {
    std::uint8_t bytes[16] = {};
    WriteBigEndian(bytes, 0x0102030405060708ull, 8);
    EXPECT_EQ(ByteBuffer(bytes, bytes + 8), (ByteBuffer{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(ReadBigEndian(bytes, 8), 0x0102030405060708ull);
    WriteBigEndian(bytes + 8, 0x0102030405060708ull, 4); // the low 4 bytes only
    EXPECT_EQ(ByteBuffer(bytes + 8, bytes + 12), (ByteBuffer{5, 6, 7, 8}));

    StampLayout layout;
    layout.sequenceOffset = 12;
    layout.timestampOffset = 0;
    WriteSequence(bytes, layout, 0x1FFFFFFFFull); // a 4-byte field shows the low 32 bits
    EXPECT_EQ(ReadStamps(bytes, 16, layout).sequence, 0xFFFFFFFFull);
    EXPECT_EQ(ReadStamps(bytes, 16, layout).sendTime, 0x0102030405060708ull);
    const StampReading cut = ReadStamps(bytes, 15, layout);
    EXPECT_FALSE(cut.sequence);
    EXPECT_EQ(cut.sendTime, 0x0102030405060708ull);
    EXPECT_FALSE(ReadStamps(bytes, 16, StampLayout{}).sendTime);
    EXPECT_EQ(StampsDescription(layout),
              "sequence number (4 bytes) at byte 12, send time (8 bytes) at byte 0");
}

class StampedSendTest : public ::testing::Test {
  protected:
    StampedSendTest() {
        conf.address = "127.0.0.1";
        conf.port = receiver.Port();
        SetPayloadSize(32);
    }

    // A payload of `size` bytes, byte i holding i % 251, so every byte left alone is known.
    void SetPayloadSize(std::size_t size) {
        std::string text;
        static const char digits[] = "0123456789abcdef";
        for (std::size_t i = 0; i < size; ++i) {
            text += digits[(i % 251) >> 4];
            text += digits[(i % 251) & 15];
        }
        engine.SetDataText(text);
    }

    std::vector<ReceivedDatagram> Received() { return receiver.ReceiveUntilMarker(); }

    StatusRecorder status;
    LogRecorder log;
    UdpReceiver receiver;
    UdpClient client;
    UdpClientConf conf;
    NoTimer timer;
    SendEngine engine{conf, client, timer};
};

TEST_F(StampedSendTest, WithNoStampOnEveryDatagramIsThePayloadItself) {
    conf.datagramsPerTickMin = conf.datagramsPerTickMax = 5;
    engine.SingleSend();
    engine.Tick();
    const std::vector<ReceivedDatagram> got = Received();
    ASSERT_EQ(got.size(), 6u);
    for (const ReceivedDatagram& d : got) {
        EXPECT_EQ(d.bytes, engine.Payload());
    }
    EXPECT_EQ(engine.NextSequence(), 0u) << "nothing numbered while the stamps are off";
}

TEST_F(StampedSendTest, SingleSendsAndTicksCountOnAndOnlyTheStampsChange) {
    conf.sequenceOffset = 28; // the payload's last 4 bytes
    conf.sequenceBytes = 4;
    conf.timestampOffset = 2;
    conf.datagramsPerTickMin = conf.datagramsPerTickMax = 40;
    const std::uint64_t before = SendTimeNow();
    engine.SingleSend();
    EXPECT_EQ(status.Last(), "Sent 32 byte(s)");
    engine.Tick();
    engine.SingleSend();
    const std::vector<ReceivedDatagram> got = Received();
    const std::uint64_t after = SendTimeNow();
    ASSERT_EQ(got.size(), 42u);
    const StampLayout layout = engine.Stamps();
    for (std::size_t i = 0; i < got.size(); ++i) {
        const ByteBuffer& bytes = got[i].bytes;
        ASSERT_EQ(bytes.size(), 32u);
        const StampReading stamps = ReadStamps(bytes.data(), bytes.size(), layout);
        EXPECT_EQ(stamps.sequence, i);
        ASSERT_TRUE(stamps.sendTime);
        EXPECT_GE(*stamps.sendTime, before);
        EXPECT_LE(*stamps.sendTime, after);
        ByteBuffer rest = bytes;
        std::copy(engine.Payload().begin() + 2, engine.Payload().begin() + 10, rest.begin() + 2);
        std::copy(engine.Payload().begin() + 28, engine.Payload().end(), rest.begin() + 28);
        EXPECT_EQ(rest, engine.Payload()) << "datagram " << i << ": a byte besides the stamps";
    }
    EXPECT_EQ(engine.NextSequence(), 42u);
    // The payload itself is never written into.
    EXPECT_EQ(engine.Payload()[2], 2u);
    EXPECT_EQ(engine.Payload()[28], 28u);
}

// The 4-byte field shows the low half of the count; the 8-byte one wraps at 2^64.
TEST_F(StampedSendTest, BothSizesWrapToZeroAfterTheirLargestValue) {
    for (const std::uint32_t size : {4u, 8u}) {
        SCOPED_TRACE(size);
        conf.sequenceOffset = 0;
        conf.sequenceBytes = size;
        conf.datagramsPerTickMin = conf.datagramsPerTickMax = 128;
        const std::uint64_t top =
            size == 4 ? 0xFFFFFFFFull : std::numeric_limits<std::uint64_t>::max();
        engine.SetNextSequenceForTest(top - 99);
        engine.Tick();
        const std::vector<ReceivedDatagram> got = Received();
        ASSERT_EQ(got.size(), 128u);
        for (std::size_t i = 0; i < got.size(); ++i) {
            const std::uint64_t expected = i < 100 ? top - 99 + i : i - 100;
            EXPECT_EQ(ReadBigEndian(got[i].bytes.data(), size), expected) << i;
        }
        EXPECT_EQ(engine.LastSequenceNumber(), std::optional<std::uint64_t>(27))
            << "the number the last datagram carried";
    }
}

TEST_F(StampedSendTest, FragmentsAreNeverShorterThanTheStampsEnd) {
    conf.sendType = RandomBufferFragment;
    conf.sequenceOffset = 4;
    conf.sequenceBytes = 8;
    conf.datagramsPerTickMin = conf.datagramsPerTickMax = 128;
    SeedRandom(7);
    SetPayloadSize(20);
    engine.Tick();
    engine.Tick();
    const std::vector<ReceivedDatagram> got = Received();
    ASSERT_EQ(got.size(), 256u);
    std::set<std::size_t> lengths;
    for (std::size_t i = 0; i < got.size(); ++i) {
        lengths.insert(got[i].bytes.size());
        EXPECT_EQ(ReadStamps(got[i].bytes.data(), got[i].bytes.size(), engine.Stamps()).sequence,
                  i);
    }
    // Every length from the stamps' end to the whole payload, and no other.
    EXPECT_EQ(lengths, (std::set<std::size_t>{12, 13, 14, 15, 16, 17, 18, 19, 20}));
}

// A payload that cannot carry its stamps is told, shown as the byte count's problem, and nothing
// goes out until it is mended; then the first datagram still carries 0.
TEST_F(StampedSendTest, APayloadTooShortForTheStampsSendsNothingAndSaysWhy) {
    conf.timestampOffset = 30;
    engine.StampsChanged();
    const std::string told = "The send time at byte 30 needs a payload of at least 38 bytes";
    EXPECT_EQ(status.Last(), told);
    EXPECT_EQ(engine.StampsMessage().Text(), told);
    engine.SingleSend();
    EXPECT_EQ(status.Last(), told);
    conf.datagramsPerTickMin = conf.datagramsPerTickMax = 3;
    engine.Tick();
    EXPECT_EQ(status.Last(), told);
    SetPayloadSize(31);
    EXPECT_EQ(status.Last(), told) << "processing the data text tells it too";
    EXPECT_TRUE(Received().empty());

    SetPayloadSize(38);
    EXPECT_EQ(status.Last(), "");
    EXPECT_TRUE(engine.StampsMessage().IsEmpty());
    conf.sequenceOffset = 0;
    engine.SingleSend();
    std::vector<ReceivedDatagram> got = Received();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(ReadBigEndian(got[0].bytes.data(), 4), 0u);

    conf.sequenceOffset = 35; // overlaps the send time
    engine.StampsChanged();
    EXPECT_EQ(status.Last(),
              "The sequence number (bytes 35-38) and the send time (bytes 30-37) overlap");
    conf.sequenceOffset = 0;
    engine.StampsChanged();
    EXPECT_EQ(status.Last(), "") << "mended: the message goes";
}

// A datagram the kernel refuses takes no number: the next one accepted carries it.
TEST_F(StampedSendTest, AFailedSendTakesNoNumber) {
    conf.sequenceOffset = 0;
    engine.SingleSend();
    SetPayloadSize(SendEngine::kLargestDatagram + 1);
    EXPECT_THROW(engine.SingleSend(), SocketError);
    conf.datagramsPerTickMin = conf.datagramsPerTickMax = 10;
    EXPECT_THROW(engine.Tick(), SocketError);
    EXPECT_EQ(engine.NextSequence(), 1u);
    SetPayloadSize(8);
    engine.Tick();
    const std::vector<ReceivedDatagram> got = Received();
    ASSERT_EQ(got.size(), 11u);
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(ReadBigEndian(got[i].bytes.data(), 4), i);
    }
}

// Each datagram has bytes of its own, yet a tick goes in the same system calls as without stamps:
// one sendto for the first datagram, one sendmmsg of segmented runs for the rest.
TEST_F(StampedSendTest, StampsKeepTheBatching) {
    conf.datagramsPerTickMin = conf.datagramsPerTickMax = 128;
    SetPayloadSize(266);
    const auto ticks = [&](UdpClientConf& c) {
        UdpClient own;
        SendEngine sender(c, own, timer);
        sender.SetDataText(conf.dataText);
        for (int i = 0; i < 10; ++i) {
            sender.Tick();
        }
        EXPECT_EQ(Received().size(), 1280u);
        return own.Socket().Calls();
    };
    const UdpSocket::SendCalls plain = ticks(conf);
    conf.sequenceOffset = 0;
    conf.sequenceBytes = 8;
    conf.timestampOffset = 8;
    const UdpSocket::SendCalls stamped = ticks(conf);
    EXPECT_EQ(stamped.single, plain.single);
    EXPECT_EQ(stamped.multiple, plain.multiple);
    EXPECT_EQ(stamped.segmented, plain.segmented);
    EXPECT_EQ(stamped.partial, plain.partial);
    EXPECT_EQ(stamped.single, 10u);
    EXPECT_EQ(stamped.multiple, 10u);
    EXPECT_GE(stamped.segmented, 10u);
}

TEST_F(StampedSendTest, ARunWithStampsOnNamesThemInTheLogOnce) {
    conf.autoSend = true;
    engine.RestartAutoSendTimer();
    conf.autoSend = false;
    engine.RestartAutoSendTimer();
    conf.sequenceOffset = 0;
    conf.sequenceBytes = 8;
    conf.timestampOffset = 8;
    conf.autoSend = true;
    engine.RestartAutoSendTimer();
    engine.RestartAutoSendTimer(); // the same run, a new interval
    std::vector<std::string> named;
    for (const std::string& line : log.lines) {
        if (line.find("stamps") != std::string::npos) {
            named.push_back(line);
        }
    }
    EXPECT_EQ(named, std::vector<std::string>{"Automatic sending with stamps: sequence number (8 "
                                              "bytes) at byte 0, send time (8 bytes) at byte 8\n"});
}

} // namespace
