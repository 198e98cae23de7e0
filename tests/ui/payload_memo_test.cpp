// The payload memo's handling of long lines, and the panel with full-size payloads: pasted by
// real key events, with the byte count's oversize warning.
#include "FormUdpClient.h"
#include "PayloadMemo.h"

#include "settings/Settings.h"
#include "support/FormControls.h"
#include "support/UdpTestSupport.h"
#include "udp/UdpClient.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Gives a payload of `bytes` bytes as twice as many lower-case digits, with no prefix, blank or
// line break: HexOf(65507) is one line of 131,014 characters. HexOf(0) is empty.
std::string HexOf(std::size_t bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < bytes; ++i) {
        // The bytes run 00, 07, 0e and so on, wrapping at 256: i = 37 gives 259, stored as 03. The
        // i / 251 part shifts the pattern by one every 251 bytes, so it does not simply repeat
        // every 256 and a lost or moved piece shows up in a comparison.
        const unsigned b = static_cast<unsigned>((i * 7 + i / 251) & 0xFF);
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

// Expected bytes come from ProcessPayloadText, so the panel tests compare against that function's
// reading of the text, not against a second decoder.
ByteBuffer BytesOf(const std::string& text) {
    return ProcessPayloadText(text).bytes;
}

struct BreakCase {
    // Becomes the end of the test's name, so it may hold only letters, digits and underscores and
    // must differ from the other cases' names.
    const char* name;
    QString text;
};

class BreakLongLinesTest : public ::testing::TestWithParam<BreakCase> {};

// The shown text gives the same payload, keeps every character in order, and has no line above
// the limit unless it cannot be broken.
TEST_P(BreakLongLinesTest, KeepsThePayloadAndEveryCharacter) {
    const QString& text = GetParam().text;
    const QString shown = PayloadMemo::BreakLongLines(text);
    const std::string before = text.toStdString();
    const std::string after = shown.toStdString();
    const PayloadText a = ProcessPayloadText(before);
    const PayloadText b = ProcessPayloadText(after);
    // Validity is compared, not required: a text that is no valid payload passes as long as
    // breaking it does not change that.
    EXPECT_EQ(a.valid, b.valid);
    EXPECT_EQ(a.hexDigits, b.hexDigits);
    QString withoutAdded = shown;
    // Line feeds are taken out of both sides because the original may have its own. Everything
    // else, carriage returns included, must be there in the same order. QString::remove changes
    // the string in place, hence the copies.
    EXPECT_EQ(withoutAdded.remove(QLatin1Char('\n')), QString(text).remove(QLatin1Char('\n')));
    for (const QString& line : shown.split(QLatin1Char('\n'))) {
        EXPECT_LE(line.size(), PayloadMemo::kLongLine) << GetParam().name;
    }
}

// fromLatin1 makes one character of each byte, so the two bytes "\xc3\xa9" become two non-ASCII
// characters, not one.
QString Repeat(const char* piece, int times) {
    return QString::fromLatin1(piece).repeated(times);
}

// Several texts are built so that a cut could split a "0x". After 63 zeros the next "0" is
// character 64 and its "x" character 65, so a cut after 64 falls between them. With "0x4"
// repeated, cuts after 64, 128 and 192 characters fall one, two and no characters into a piece.
// The "1" after "\xa9" is a literal of its own because a hex escape would otherwise take it in as
// another digit.
INSTANTIATE_TEST_SUITE_P(
    Texts, BreakLongLinesTest,
    ::testing::Values(BreakCase{"full_datagram", QString::fromStdString(HexOf(65507))},
                      BreakCase{"prefixes_at_every_cut", Repeat("0x4", 3000)},
                      BreakCase{"zeros_then_x", Repeat("0", 63) + Repeat("0x", 2000)},
                      BreakCase{"crlf_lines", Repeat("ab", 700) + "\r\n" + Repeat("cd", 900)},
                      BreakCase{"odd_digits", Repeat("abc", 700)},
                      BreakCase{"non_ascii", Repeat("\xc3\xa9"
                                                    "1",
                                                    1) +
                                                 Repeat("a1", 1000)},
                      BreakCase{"trailing_blanks", Repeat("12", 800) + "   \n  "}),
    [](const ::testing::TestParamInfo<BreakCase>& info) { return std::string(info.param.name); });

// The limit is inclusive: a line of exactly kLongLine characters comes back unchanged, as do an
// empty text and one with its own line breaks.
TEST(BreakLongLinesTest, LeavesOrdinaryTextsAsTheyAre) {
    for (const QString& text :
         {QString(), QStringLiteral("0x41 0x42,\r\n0X43"), Repeat("a", PayloadMemo::kLongLine),
          QString::fromStdString(UdpClientConf::DefaultDataText())}) {
        EXPECT_EQ(PayloadMemo::BreakLongLines(text), text);
    }
    const QString broken = PayloadMemo::BreakLongLines(Repeat("a", 130));
    EXPECT_EQ(broken, Repeat("a", 130)) << "130 characters are not a long line";
    // 16 lines of 64 characters hold 1024, and the last character needs a 17th. The 130 characters
    // above stay whole although they exceed 64, so the length that triggers breaking is larger
    // than the length of the lines it produces.
    EXPECT_EQ(PayloadMemo::BreakLongLines(Repeat("a", 1025)).split('\n').size(), 17);
}

// Fixture for the panel with a real receiver on the loopback address. The panel is not built here:
// a test may change `conf` first and then calls ShowPanel, which has to come before Paste.
class PanelPayloadTest : public ::testing::Test {
  protected:
    PanelPayloadTest() {
        conf.address = "127.0.0.1";
        // `receiver` is declared after `conf`, but all members are constructed before this body
        // runs, so its port is already known.
        conf.port = receiver.Port();
    }

    TfrmUdpClient& ShowPanel() {
        panel = std::make_unique<TfrmUdpClient>(conf, client);
        panel->resize(470, 371);
        panel->show();
        QApplication::setActiveWindow(panel.get());
        // Focus and key events need an active window, so the tests type only after this wait.
        EXPECT_TRUE(QTest::qWaitForWindowActive(panel.get()));
        return *panel;
    }

    // Select all, then Ctrl+V, as a user pastes.
    void Paste(const std::string& text) {
        // The system clipboard is replaced and not restored. Selecting all first means a second
        // Paste replaces the memo's text and does not add to it.
        QGuiApplication::clipboard()->setText(QString::fromStdString(text));
        QPlainTextEdit* memo = Named<QPlainTextEdit>(*panel, "memo");
        memo->setFocus();
        QTest::keyClick(memo, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(memo, Qt::Key_V, Qt::ControlModifier);
    }

    UdpClientConf conf;
    UdpClient client;
    UdpReceiver receiver;
    StatusRecorder status;
    // Declared last, so it is destroyed first, while the client and the record it was built with
    // still exist.
    std::unique_ptr<TfrmUdpClient> panel;
};

TEST_F(PanelPayloadTest, AFullDatagramPastedAsOneLineIsShownInLinesAndSentWhole) {
    TfrmUdpClient& p = ShowPanel();
    const PanelControls c(p);
    const std::string digits = HexOf(65507);
    Paste(digits);

    EXPECT_EQ(c.lblBytes->text(), "65507 B");
    EXPECT_EQ(p.Engine().Payload(), BytesOf(digits));
    // 131,014 digits in lines of 64 make 2,048 lines, the last one short.
    EXPECT_GT(c.memo->document()->blockCount(), 2000);
    for (QTextBlock b = c.memo->document()->begin(); b.isValid(); b = b.next()) {
        // QTextBlock::length() counts the block's end mark as a character, hence the 1 taken off.
        ASSERT_LE(b.length() - 1, PayloadMemo::kShownLineLength);
    }
    // All of it can be reached: the vertical scroll bar spans the lines.
    EXPECT_EQ(c.memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_GT(c.memo->verticalScrollBar()->maximum(), 1000);

    // Typing at the end goes on as in any line.
    QTest::keyClick(c.memo, Qt::Key_End, Qt::ControlModifier);
    // Two more digits are one more byte. They are deleted again before Send, so the datagram has
    // the pasted size.
    QTest::keyClicks(c.memo, "ab");
    EXPECT_EQ(c.lblBytes->text(), "65508 B");
    QTest::keyClick(c.memo, Qt::Key_Backspace);
    QTest::keyClick(c.memo, Qt::Key_Backspace);
    QTest::mouseClick(c.btnSend, Qt::LeftButton);
    const std::vector<ReceivedDatagram> got = receiver.ReceiveUntilMarker();
    // Exactly one datagram: the line breaks added for showing neither split the payload nor end up
    // in it.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].bytes, BytesOf(digits));
    EXPECT_EQ(status.Last(), "Sent 65507 byte(s)");
}

TEST_F(PanelPayloadTest, APayloadAboveTheLargestDatagramIsShownAsAWarning) {
    TfrmUdpClient& p = ShowPanel();
    const PanelControls c(p);
    // Read before anything is pasted, as the colour the label must keep or return to when there is
    // no warning.
    const QColor normal = c.lblBytes->palette().color(QPalette::WindowText);
    // 65,507 is what IPv4 leaves for data: 65,535 less 20 bytes of IP header and 8 of UDP header.
    // The limit itself gives no warning; one byte more does.
    Paste(HexOf(65507));
    EXPECT_EQ(c.lblBytes->text(), "65507 B");
    EXPECT_EQ(c.lblBytes->palette().color(QPalette::WindowText), normal);
    EXPECT_TRUE(c.lblBytes->toolTip().isEmpty());

    QTest::keyClick(c.memo, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(c.memo, "00");
    EXPECT_EQ(c.lblBytes->text(), "65508 B") << "the text stays as it is";
    EXPECT_NE(c.lblBytes->palette().color(QPalette::WindowText), normal);
    EXPECT_EQ(c.lblBytes->toolTip(), "The largest datagram is 65,507 bytes");

    QTest::keyClick(c.memo, Qt::Key_Backspace); // uneven: no count, no warning
    EXPECT_EQ(c.lblBytes->text(), "");
    EXPECT_EQ(c.lblBytes->palette().color(QPalette::WindowText), normal);
    EXPECT_TRUE(c.lblBytes->toolTip().isEmpty());
}

// The limit follows the destination's family as the address is typed: IPv6 carries 20 bytes more.
TEST_F(PanelPayloadTest, TheWarningFollowsTheFamilyOfTheTypedAddress) {
    TfrmUdpClient& p = ShowPanel();
    const PanelControls c(p);
    const QColor normal = c.lblBytes->palette().color(QPalette::WindowText);
    Paste(HexOf(65508));
    EXPECT_EQ(c.lblBytes->toolTip(), "The largest datagram is 65,507 bytes");

    c.edAddress->setFocus();
    QTest::keyClick(c.edAddress, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(c.edAddress, "::1");
    EXPECT_EQ(c.lblBytes->palette().color(QPalette::WindowText), normal);
    EXPECT_TRUE(c.lblBytes->toolTip().isEmpty());

    c.memo->setFocus();
    QTest::keyClick(c.memo, Qt::Key_End, Qt::ControlModifier);
    // 38 zeros are 19 bytes: 65,508 + 19 = 65,527, exactly the IPv6 limit and still without a
    // warning.
    QTest::keyClicks(c.memo, std::string(2 * 19, '0').c_str());
    EXPECT_EQ(c.lblBytes->text(), "65527 B");
    EXPECT_TRUE(c.lblBytes->toolTip().isEmpty());
    QTest::keyClicks(c.memo, "00");
    EXPECT_EQ(c.lblBytes->text(), "65528 B");
    EXPECT_NE(c.lblBytes->palette().color(QPalette::WindowText), normal);
    EXPECT_EQ(c.lblBytes->toolTip(), "The largest datagram is 65,527 bytes");
    EXPECT_EQ(c.lblBytes->accessibleDescription(),
              "Payload size, above the largest datagram of 65,527 bytes");

    c.edAddress->setFocus();
    QTest::keyClick(c.edAddress, Qt::Key_A, Qt::ControlModifier);
    // The memo's 65,528 bytes are above both limits, so the warning stays and only its number
    // changes.
    QTest::keyClicks(c.edAddress, "127.0.0.1");
    EXPECT_EQ(c.lblBytes->toolTip(), "The largest datagram is 65,507 bytes");
}

// A data text from the settings file with a line of 131,014 digits is shown in lines, and while
// it is shown unchanged the record keeps it byte for byte.
TEST_F(PanelPayloadTest, ALongLineFromTheSettingsIsShownInLinesAndKeptAsItIs) {
    // Set before ShowPanel, so the panel starts with it. The prefix adds two characters but no
    // byte to the count.
    conf.dataText = "0x" + HexOf(65507);
    TfrmUdpClient& p = ShowPanel();
    const PanelControls c(p);
    EXPECT_EQ(c.lblBytes->text(), "65507 B");
    EXPECT_GT(c.memo->document()->blockCount(), 2000);
    // Showing the text in lines must not write those line breaks back into the record.
    EXPECT_EQ(conf.dataText, "0x" + HexOf(65507));
    EXPECT_EQ(status.Last(), "");

    QTest::keyClick(c.memo, Qt::Key_End, Qt::ControlModifier);
    // A single digit leaves the count uneven, so no size is shown; deleting it brings the same
    // payload back.
    QTest::keyClicks(c.memo, "1");
    EXPECT_EQ(c.lblBytes->text(), "");
    QTest::keyClick(c.memo, Qt::Key_Backspace);
    EXPECT_EQ(c.lblBytes->text(), "65507 B");
    EXPECT_EQ(p.Engine().Payload(), BytesOf(HexOf(65507)));
}

} // namespace
