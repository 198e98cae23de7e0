// The UDP client panel driven by real key and mouse input. Every send goes to a receiver on
// 127.0.0.1.
#include "FormUdpClient.h"

#include "DesktopFonts.h"
#include "PayloadMemo.h"
#include "settings/Settings.h"
#include "support/FormControls.h"
#include "support/TempDir.h"
#include "support/UdpTestSupport.h"
#include "udp/Random.h"
#include "udp/UdpClient.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>

#include <functional>
#include <memory>
#include <optional>

namespace {

// The panel edits settings.udpClient in place and sends through client to receiver. A test first
// sets the record fields it needs, then calls ShowPanel, because the panel fills its controls from
// the record when it is shown. What the user would do is then played with key and mouse events,
// and the results are read from the record, the controls, the panel's engine and timer, the status
// recorder or the receiver.
class FormUdpClientTest : public ::testing::Test {
  protected:
    void SetUp() override {
        settings.SetDefaults();
        settings.udpClient = UdpClientConf();
    }

    void TearDown() override {
        // The panel works on the record and the client by reference and may still have its timer
        // running, so it goes before the record is reset.
        panel.reset();
        settings.udpClient = UdpClientConf();
    }

    // The panel shown in a window of its own, as the main window shows it.
    TfrmUdpClient& ShowPanel() {
        panel = std::make_unique<TfrmUdpClient>(settings.udpClient, client);
        panel->resize(470, 371);
        panel->show();
        // Qt gives keyboard focus only within the active window; the tests that read hasFocus() or
        // focusWidget() depend on this wait.
        QApplication::setActiveWindow(panel.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(panel.get()));
        return *panel;
    }

    // Changes the record, not the controls, so it belongs before ShowPanel; the port is known only
    // from the running receiver.
    void PointAtReceiver() {
        settings.udpClient.address = "127.0.0.1";
        settings.udpClient.port = receiver.Port();
    }

    // Replaces the edit's text by typing, as a user does: select all, then the keys.
    static void TypeInto(QWidget* edit, const QString& text) {
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        if (text.isEmpty()) {
            // Typing an empty string sends no key at all, so the selected text would stay;
            // Backspace removes it.
            QTest::keyClick(edit, Qt::Key_Backspace);
        } else {
            // The first key replaces the selection and each key is an edit of its own: in an
            // interval edit "250" stores 2, then 25, then 250.
            QTest::keyClicks(edit, text);
        }
    }

    Settings settings;
    UdpClient client;
    UdpReceiver receiver;
    StatusRecorder status;
    std::unique_ptr<TfrmUdpClient> panel;
};

TEST_F(FormUdpClientTest, FirstShowingDisplaysTheDefaultConfiguration) {
    TfrmUdpClient& p = ShowPanel();
    const PanelControls c(p);

    EXPECT_EQ(c.edAddress->text(), "225.1.1.1");
    EXPECT_EQ(c.edPort->text(), "4242");
    EXPECT_EQ(c.memo->toPlainText().toStdString(), UdpClientConf::DefaultDataText());
    // Ten breaks make eleven lines. The 266 B below counts payload bytes, two hex digits each, so
    // the text yields 532 digits, whatever its blanks and breaks add.
    EXPECT_EQ(c.memo->toPlainText().count('\n'), 10);
    EXPECT_EQ(c.lblBytes->text(), "266 B");
    EXPECT_FALSE(c.chbSendAutomatically->isChecked());
    EXPECT_EQ(c.edIntervalMin->text(), "1000");
    EXPECT_EQ(c.edIntervalMax->text(), "1000");
    EXPECT_EQ(c.cbDatagramsPerTickMin->currentText(), "1");
    EXPECT_EQ(c.cbDatagramsPerTickMax->currentText(), "1");
    EXPECT_EQ(c.cbSendType->currentText(), "whole buffer");
    EXPECT_TRUE(p.Engine().DataValid());
    EXPECT_EQ(p.Engine().Payload().size(), 266u);
    EXPECT_FALSE(p.AutoSendTimer().IsEnabled());
    EXPECT_EQ(status.Last(), "");

    // Entry i stands for i + 1 datagrams, so the last of the 128 entries, index 127, reads "128".
    ASSERT_EQ(c.cbDatagramsPerTickMin->count(), 128);
    EXPECT_EQ(c.cbDatagramsPerTickMax->itemText(127), "128");
    ASSERT_EQ(c.cbSendType->count(), 2);
    EXPECT_EQ(c.cbSendType->itemText(1), "random buffer fragment");
    // The designed faces and sizes where installed, else the desktop's fonts at its sizes.
    EXPECT_EQ(c.edAddress->font(), DesignedFont("Tahoma", 8));
    EXPECT_EQ(c.memo->font(), DesignedFont("Courier New", 10, QFontDatabase::FixedFont));
}

TEST_F(FormUdpClientTest, ShowsTheConfigurationReadFromASettingsFile) {
    TempDir dir;
    WriteWholeFile(dir.File("korvane.json"), R"({"udpClient": {"address": "127.0.0.1",
        "port": )" + std::to_string(receiver.Port()) +
                                                 R"(, "datagramsPerTickMin": 0,
        "datagramsPerTickMax": 3, "sendType": 1, "autoSend": true,
        "sendIntervalMin": 20, "sendIntervalMax": 20, "dataText": "11 22\n33 44"}})");
    ASSERT_EQ(settings.Read(dir.File("korvane.json"), {1920, 1080}), 0);

    TfrmUdpClient& p = ShowPanel();

    const PanelControls c(p);

    // The list starts at 1 and has no entry for the stored 0, so nothing is selected. The record
    // must keep its 0; taking the list's first entry instead would change what the next write puts
    // into the file.
    EXPECT_EQ(c.cbDatagramsPerTickMin->currentIndex(), -1);
    EXPECT_EQ(settings.udpClient.datagramsPerTickMin, 0u);
    EXPECT_EQ(c.cbDatagramsPerTickMax->currentText(), "3");
    EXPECT_EQ(c.cbSendType->currentText(), "random buffer fragment");
    EXPECT_TRUE(c.chbSendAutomatically->isChecked());
    EXPECT_EQ(c.memo->toPlainText(), "11 22\n33 44");
    EXPECT_EQ(c.lblBytes->text(), "4 B");
    EXPECT_TRUE(p.AutoSendTimer().IsEnabled());
    EXPECT_EQ(p.AutoSendTimer().Interval(), 20u);
    // The showing itself stored nothing new: the record still says what the file said.
    EXPECT_TRUE(settings.udpClient.autoSend);
    EXPECT_EQ(settings.udpClient.dataText, "11 22\n33 44");

    // Automatic sending runs: leading fragments of the payload arrive.
    const ByteBuffer whole{0x11, 0x22, 0x33, 0x44};
    std::optional<ReceivedDatagram> got;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (got = receiver.Receive(0)).has_value(); }));
    EXPECT_LE(got->bytes.size(), whole.size());
    // A fragment has a random length but starts at the first byte: 11 22 passes, 22 33 does not.
    EXPECT_TRUE(std::equal(got->bytes.begin(), got->bytes.end(), whole.begin()));
    c.chbSendAutomatically->click();
    EXPECT_FALSE(p.AutoSendTimer().IsEnabled());
}

// stored is 64 bits wide so that one field can hold both the largest 32-bit interval, 4294967295,
// and the marker -1.
struct TextCase {
    const char* typed;
    std::int64_t stored; // -1: the port keeps its value
};

class PortTypingTest : public FormUdpClientTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(PortTypingTest, StoresAPositiveNumberAndKeepsThePortOtherwise) {
    TfrmUdpClient& p = ShowPanel();
    const PanelControls c(p);
    TypeInto(c.edPort, QString::fromLatin1(GetParam().typed));

    // 4242 is the default port. It survives the rejected texts because none of their beginnings is
    // accepted either: "-5" passes through "-", "abc" through "a" and "ab".
    const std::int64_t expected = GetParam().stored < 0 ? 4242 : GetParam().stored;
    EXPECT_EQ(settings.udpClient.port, expected);
    EXPECT_EQ(c.edPort->text(), QString::fromLatin1(GetParam().typed)); // the text stays as typed
}

// "$1F" is hexadecimal, 1 * 16 + 15 = 31. 70000 is above 65535, the highest UDP port, and is
// stored all the same: what counts for these texts is that the number is positive.
INSTANTIATE_TEST_SUITE_P(Texts, PortTypingTest,
                         ::testing::Values(TextCase{"12", 12}, TextCase{"70000", 70000},
                                           TextCase{"$1F", 31}, TextCase{"0", -1},
                                           TextCase{"-5", -1}, TextCase{"abc", -1},
                                           TextCase{"", -1}));

struct IntervalCase {
    const char* edit;
    TextCase text;
};

class IntervalTypingTest : public FormUdpClientTest,
                           public ::testing::WithParamInterface<IntervalCase> {};

TEST_P(IntervalTypingTest, StoresTheConvertedNumberOr1000) {
    TfrmUdpClient& p = ShowPanel();
    const bool isMin = std::string(GetParam().edit) == "edIntervalMin";
    auto* edit = p.findChild<QLineEdit*>(QString::fromLatin1(GetParam().edit));
    ASSERT_NE(edit, nullptr);
    TypeInto(edit, QString::fromLatin1(GetParam().text.typed));

    const std::uint32_t stored =
        isMin ? settings.udpClient.sendIntervalMin : settings.udpClient.sendIntervalMax;
    EXPECT_EQ(stored, static_cast<std::uint32_t>(GetParam().text.stored));
}

// Unlike the port, an interval does not keep its old value when the text is rejected. "25 " shows
// this: its second key stores 25, then the trailing blank makes it 1000, while a leading blank is
// accepted. "-1" wraps to 4294967295, the largest 32-bit number; 4294967296 is one more, no longer
// fits and gives 1000.
INSTANTIATE_TEST_SUITE_P(
    Texts, IntervalTypingTest,
    ::testing::Values(IntervalCase{"edIntervalMin", {"abc", 1000}},
                      IntervalCase{"edIntervalMin", {"-1", 4294967295}},
                      IntervalCase{"edIntervalMin", {"0x10", 16}},
                      IntervalCase{"edIntervalMin", {" 25", 25}},
                      IntervalCase{"edIntervalMin", {"25 ", 1000}},
                      IntervalCase{"edIntervalMin", {"", 1000}},
                      IntervalCase{"edIntervalMax", {"250", 250}},
                      IntervalCase{"edIntervalMax", {"-1", 4294967295}},
                      IntervalCase{"edIntervalMax", {"abc", 1000}},
                      // As shown for a stored "-1": kept, not turned into 1000.
                      IntervalCase{"edIntervalMax", {"4294967295", 4294967295}},
                      IntervalCase{"edIntervalMax", {"4294967296", 1000}}));

// Both values are above 2147483647. Read as signed 32-bit numbers they would turn into -1 and
// -1294967296, so neither the display nor the change signals it sets off may pass through such a
// type.
TEST_F(FormUdpClientTest, AnIntervalAboveTheSignedRangeSurvivesBeingShown) {
    settings.udpClient.sendIntervalMin = 4294967295u;
    settings.udpClient.sendIntervalMax = 3000000000u;
    TfrmUdpClient& p = ShowPanel();
    const PanelControls c(p);
    EXPECT_EQ(c.edIntervalMin->text(), "4294967295");
    EXPECT_EQ(settings.udpClient.sendIntervalMin, 4294967295u);
    EXPECT_EQ(settings.udpClient.sendIntervalMax, 3000000000u);
}

// A hand-edited settings file may hold 8-bit text that is not UTF-8, "\r" line breaks and long
// texts; merely showing them must not change what the record (and the next write) holds.
TEST_F(FormUdpClientTest, ShowingTheRecordKeepsItsTextsByteForByte) {
    const std::string address = "h\xe9st";
    // "\xe9" before a blank is not valid UTF-8, and "\xc2\xa0" is a no-break space, which
    // toPlainText() returns as a plain blank; it also returns line breaks as "\n". Reading the
    // memo back into the record would therefore alter all of these.
    const std::string data = "41\r\n42\r43 caf\xe9 \xc2\xa0";
    settings.udpClient.address = address;
    settings.udpClient.dataText = data;
    TfrmUdpClient& p = ShowPanel();
    const PanelControls c(p);
    EXPECT_EQ(settings.udpClient.address, address);
    EXPECT_EQ(settings.udpClient.dataText, data);
    // The text leaves the digits 414243caf, nine of them, hence no byte count; the other bytes are
    // not hex digits.
    EXPECT_EQ(c.lblBytes->text(), "") << "414243caf is uneven";

    // An edit stores what the control shows from then on.
    TypeInto(c.memo, "4142");
    EXPECT_EQ(settings.udpClient.dataText, "4142");
    EXPECT_EQ(c.lblBytes->text(), "2 B");

    // Longer than the 32767 characters a QLineEdit takes by default, so at that setting the edit
    // shows a shortened text while the record must keep all 40000.
    const std::string longAddress(40000, 'a');
    // The panel loads the record anew when it is shown again, so hiding and showing it brings in
    // the changed address.
    p.hide();
    settings.udpClient.address = longAddress;
    p.show();
    EXPECT_EQ(settings.udpClient.address, longAddress);
}

TEST_F(FormUdpClientTest, TypingAnIntervalRestartsTheRunningCountdown) {
    settings.udpClient.autoSend = true;
    PointAtReceiver();
    TfrmUdpClient& p = ShowPanel();
    const PanelControls c(p);
    ASSERT_TRUE(p.AutoSendTimer().IsEnabled());
    EXPECT_EQ(p.AutoSendTimer().Interval(), 1000u);

    // Every key draws a new interval from what the two edits hold at that moment, so short ones
    // such as 6 pass by. After the last key the range is 30000 to 60000, which is what the checks
    // below rely on.
    TypeInto(c.edIntervalMax, "60000");
    TypeInto(c.edIntervalMin, "30000");
    EXPECT_TRUE(p.AutoSendTimer().IsEnabled());
    EXPECT_GE(p.AutoSendTimer().Interval(), 30000u);
    EXPECT_LE(p.AutoSendTimer().Interval(), 60000u);
}

// Every keystroke in either interval edit restarts the countdown: the next tick comes one full
// interval after the last key, not when the countdown running before would have ended.
class IntervalKeystrokeTest : public FormUdpClientTest,
                              public ::testing::WithParamInterface<const char*> {};

TEST_P(IntervalKeystrokeTest, TheNextTickComesOneIntervalAfterTheLastKeystroke) {
    PointAtReceiver();
    settings.udpClient.autoSend = true;
    settings.udpClient.sendIntervalMin = 400;
    settings.udpClient.sendIntervalMax = 400;
    TfrmUdpClient& p = ShowPanel();
    QTest::qWait(250); // the countdown from the showing would end 150 ms from here
    TypeInto(p.findChild<QLineEdit*>(GetParam()), "400");
    QElapsedTimer sinceLastKey;
    sinceLastKey.start();

    std::optional<ReceivedDatagram> datagram;
    QDeadlineTimer deadline(3000);
    while (!(datagram = receiver.Receive(0)) && !deadline.hasExpired()) {
        QTest::qWait(2);
    }
    ASSERT_TRUE(datagram.has_value());
    // The clock starts just after the last key has been handled, so it can read slightly under
    // 400; 390 allows for that. A countdown left running would have ended after about 150 ms.
    EXPECT_GE(sinceLastKey.elapsed(), 390);
}

INSTANTIATE_TEST_SUITE_P(Edits, IntervalKeystrokeTest,
                         ::testing::Values("edIntervalMin", "edIntervalMax"));

TEST_F(FormUdpClientTest, ListChoicesByKeyboardAreStoredAndShownAgainNextTime) {
    TfrmUdpClient& p = ShowPanel();
    const PanelControls c(p);
    c.cbDatagramsPerTickMin->setFocus();
    // From "1", four steps down: 2, 3, 4, 5. End then takes the other list to its last entry, 128.
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(c.cbDatagramsPerTickMin, Qt::Key_Down);
    }
    QTest::keyClick(c.cbDatagramsPerTickMax, Qt::Key_End);
    QTest::keyClick(c.cbSendType, Qt::Key_Down);
    EXPECT_EQ(settings.udpClient.datagramsPerTickMin, 5u);
    EXPECT_EQ(settings.udpClient.datagramsPerTickMax, 128u);
    EXPECT_EQ(settings.udpClient.sendType, RandomBufferFragment);

    // A restart: a new panel shows what the record holds.
    panel.reset();
    // The first panel and the controls reached through c are gone by now, so the checks go through
    // the new ones.
    TfrmUdpClient& again = ShowPanel();
    const PanelControls a(again);
    EXPECT_EQ(a.cbDatagramsPerTickMin->currentText(), "5");
    EXPECT_EQ(a.cbDatagramsPerTickMax->currentText(), "128");
    EXPECT_EQ(a.cbSendType->currentText(), "random buffer fragment");
}

TEST_F(FormUdpClientTest, AddressAndMemoEditsGoStraightIntoTheRecord) {
    TfrmUdpClient& p = ShowPanel();
    const PanelControls c(p);
    TypeInto(c.edAddress, "10.1.2.3");
    EXPECT_EQ(settings.udpClient.address, "10.1.2.3");

    // The "0x" prefixes in either case, the blank, the comma and the line break are all dropped
    // from the payload, leaving 414243, three bytes, while the record keeps the text as typed.
    TypeInto(c.memo, "0x41 0x42,");
    QTest::keyClick(c.memo, Qt::Key_Return);
    QTest::keyClicks(c.memo, "0X43");
    EXPECT_EQ(settings.udpClient.dataText, "0x41 0x42,\n0X43");
    EXPECT_EQ(c.lblBytes->text(), "3 B");
    EXPECT_EQ(p.Engine().Payload(), (ByteBuffer{0x41, 0x42, 0x43}));
}

TEST_F(FormUdpClientTest, UnevenDigitsAreReportedUntilASendClearsTheMessage) {
    PointAtReceiver();
    TfrmUdpClient& p = ShowPanel();
    const PanelControls c(p);
    TypeInto(c.memo, "ab");
    ASSERT_EQ(c.lblBytes->text(), "1 B");
    // Three digits make one byte and a half; the panel reports this and keeps AB as its payload
    // instead of guessing the missing digit.
    QTest::keyClicks(c.memo, "c");

    EXPECT_EQ(status.Last(), "Number of hex characters in data is uneven!");
    EXPECT_EQ(c.lblBytes->text(), "");
    EXPECT_FALSE(p.Engine().DataValid());
    EXPECT_EQ(p.Engine().Payload(), ByteBuffer{0xAB}); // the last valid bytes stay
    EXPECT_EQ(settings.udpClient.dataText, "abc") << "the text is kept as typed, uneven too";

    QTest::mouseClick(c.btnSend, Qt::LeftButton);
    EXPECT_EQ(status.Last(), "");
    EXPECT_TRUE(receiver.ReceiveUntilMarker().empty()); // nothing was sent

    QTest::keyClicks(c.memo, "d");
    QTest::mouseClick(c.btnSend, Qt::LeftButton);
    std::vector<ReceivedDatagram> got = receiver.ReceiveUntilMarker();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].bytes, (ByteBuffer{0xAB, 0xCD}));
    EXPECT_EQ(status.Last(), "Sent 2 byte(s)");
}

TEST_F(FormUdpClientTest, SendSingleMessageSendsTheDefaultPayload) {
    PointAtReceiver();
    TfrmUdpClient& p = ShowPanel();
    const PanelControls c(p);
    c.btnSend->setFocus();
    QTest::keyClick(c.btnSend, Qt::Key_Space);

    std::vector<ReceivedDatagram> got = receiver.ReceiveUntilMarker();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].bytes,
              HexToBytes(ProcessPayloadText(UdpClientConf::DefaultDataText()).hexDigits));
    EXPECT_EQ(status.Last(), "Sent 266 byte(s)");
}

// A payload text too large for the memo is not loaded into it: the memo stays empty and says so,
// the status line and the log say so, and the whole text is still what is sent and kept. Keys
// that leave the empty memo empty keep it; the first typed character replaces it. A text of the
// largest size shown is shown, and a later small one is shown without the notice.
TEST_F(FormUdpClientTest, APayloadTextTooLargeForTheMemoIsKeptAndSentButNotShown) {
    PointAtReceiver();
    // Fragments have a random length, so the received bytes are compared further down with 5A
    // repeated to the length that came in.
    settings.udpClient.sendType = RandomBufferFragment;
    std::string largest; // lines the memo shows as they are
    // A line is 17 * 3 characters and a line break, 52 in all; lines are added as long as a whole
    // one still fits.
    while (largest.size() + 52 <= PayloadMemo::kLargestShownText) {
        for (int i = 0; i < 17; ++i) {
            largest += "5A ";
        }
        largest += '\n';
    }
    // Tops the text up to the exact limit with at most 51 blanks, which add characters but no
    // payload bytes.
    largest.resize(PayloadMemo::kLargestShownText, ' ');
    settings.udpClient.dataText = largest;
    TfrmUdpClient& p = ShowPanel();
    const PanelControls c(p);
    EXPECT_EQ(c.memo->toPlainText().size(), static_cast<qsizetype>(largest.size()));
    EXPECT_FALSE(c.memo->isReadOnly());
    p.hide();

    // Created after the first showing, so the single line expected below can only come from the
    // showing of the larger text.
    LogRecorder log;
    const std::string tooLarge = largest + "7B";
    settings.udpClient.dataText = tooLarge;
    p.show();
    EXPECT_TRUE(c.memo->toPlainText().isEmpty());
    EXPECT_FALSE(c.memo->isReadOnly());
    EXPECT_EQ(c.memo->placeholderText().toStdString(),
              "The payload text (" + std::to_string(tooLarge.size()) +
                  " characters) is too large to show here. It is kept and sent as it is; typing "
                  "or pasting here replaces it.");
    const std::string told = "Payload text of " + std::to_string(tooLarge.size()) +
                             " characters: too large to show, kept and sent as it is";
    EXPECT_EQ(status.Last(), told);
    EXPECT_EQ(log.lines, std::vector<std::string>{told + "\n"});
    // Each "5A" holds one letter A, so counting them counts the bytes; the 1 is for "7B", which
    // holds none.
    const auto bytes =
        static_cast<std::size_t>(std::count(largest.begin(), largest.end(), 'A')) + 1;
    EXPECT_EQ(c.lblBytes->text().toStdString(), std::to_string(bytes) + " B");
    EXPECT_EQ(settings.udpClient.dataText, tooLarge);

    c.btnSend->setFocus();
    QTest::keyClick(c.btnSend, Qt::Key_Space);
    std::vector<ReceivedDatagram> got = receiver.ReceiveUntilMarker();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].bytes, ByteBuffer(got[0].bytes.size(), 0x5A)) << "a fragment of the payload";

    // Keys that change nothing in the empty memo, an empty paste included, keep the text.
    QGuiApplication::clipboard()->setText(QString());
    c.memo->setFocus();
    // While the text is kept the memo is empty without the payload being so; a key that leaves the
    // memo empty must not be taken for the user clearing the payload.
    for (const QKeySequence::StandardKey key :
         {QKeySequence::Delete, QKeySequence::Cut, QKeySequence::Paste, QKeySequence::SelectAll}) {
        QTest::keySequence(c.memo, key);
    }
    QTest::keyClick(c.memo, Qt::Key_Backspace);
    EXPECT_EQ(settings.udpClient.dataText, tooLarge);
    EXPECT_EQ(c.lblBytes->text().toStdString(), std::to_string(bytes) + " B");
    EXPECT_FALSE(c.memo->placeholderText().isEmpty());

    // The first character typed is the new payload text; emptied again, the payload is empty.
    QTest::keyClicks(c.memo, "7");
    EXPECT_EQ(settings.udpClient.dataText, "7");
    EXPECT_TRUE(c.memo->placeholderText().isEmpty()) << "nothing is kept any more";
    // The same key that changed nothing above now does empty the record: the memo held "7" and no
    // text is kept behind it.
    QTest::keyClick(c.memo, Qt::Key_Backspace);
    EXPECT_EQ(settings.udpClient.dataText, "");
    EXPECT_EQ(c.lblBytes->text(), "0 B");

    p.hide();
    settings.udpClient.dataText = "0102";
    p.show();
    EXPECT_EQ(c.memo->toPlainText(), "0102");
    EXPECT_FALSE(c.memo->isReadOnly());
    EXPECT_TRUE(c.memo->placeholderText().isEmpty());
}

// With at least 100 seconds between ticks no countdown ends during a test, and the wide range
// makes it unlikely that two draws give the same interval, so Interval() tells which draw is in
// force.
class CheckBoxKeyTest : public FormUdpClientTest {
  protected:
    void SetUp() override {
        // The base goes first because it resets the whole udpClient record and would wipe out the
        // port and the range set after it.
        FormUdpClientTest::SetUp();
        PointAtReceiver();
        settings.udpClient.sendIntervalMin = 100000;
        settings.udpClient.sendIntervalMax = 130000;
    }
};

TEST_F(CheckBoxKeyTest, ALetterKeyRestartsTheCountdownWithoutToggling) {
    settings.udpClient.autoSend = true;
    TfrmUdpClient& p = ShowPanel();
    const PanelControls c(p);
    c.chbSendAutomatically->setFocus();
    ASSERT_TRUE(c.chbSendAutomatically->hasFocus());

    // The key-down handler and the character handler each draw an interval; the second counts.
    SeedRandom(4711);
    RandomInRange(100000, 130000);
    const std::uint32_t expected = RandomInRange(100000, 130000);
    // Seeding again with the same number makes the panel repeat the two draws just made here. The
    // seed has to come after ShowPanel, which draws an interval of its own for the first
    // countdown.
    SeedRandom(4711);
    QTest::keyClick(c.chbSendAutomatically, Qt::Key_A);

    EXPECT_TRUE(c.chbSendAutomatically->isChecked());
    EXPECT_TRUE(settings.udpClient.autoSend);
    EXPECT_TRUE(p.AutoSendTimer().IsEnabled());
    EXPECT_EQ(p.AutoSendTimer().Interval(), expected);

    // A key without a character (Shift) runs the key-down handler only: one draw.
    SeedRandom(99);
    const std::uint32_t afterShift = RandomInRange(100000, 130000);
    SeedRandom(99);
    QTest::keyClick(c.chbSendAutomatically, Qt::Key_Shift);
    EXPECT_EQ(p.AutoSendTimer().Interval(), afterShift);
}

TEST_F(CheckBoxKeyTest, TheSpaceBarTogglesAutomaticSending) {
    TfrmUdpClient& p = ShowPanel();
    const PanelControls c(p);
    c.chbSendAutomatically->setFocus();

    // keyClick sends a press and a release; the check box toggles on the release.
    QTest::keyClick(c.chbSendAutomatically, Qt::Key_Space);
    EXPECT_TRUE(c.chbSendAutomatically->isChecked());
    EXPECT_TRUE(settings.udpClient.autoSend);
    EXPECT_TRUE(p.AutoSendTimer().IsEnabled());

    QTest::keyClick(c.chbSendAutomatically, Qt::Key_Space);
    EXPECT_FALSE(settings.udpClient.autoSend);
    EXPECT_FALSE(p.AutoSendTimer().IsEnabled());

    // A letter with automatic sending off leaves the timer stopped.
    QTest::keyClick(c.chbSendAutomatically, Qt::Key_B);
    // The key handlers that restart a running countdown must not start a stopped one.
    EXPECT_FALSE(p.AutoSendTimer().IsEnabled());
    EXPECT_FALSE(c.chbSendAutomatically->isChecked());
}

TEST_F(FormUdpClientTest, TabMovesThroughTheControlsInReadingOrder) {
    TfrmUdpClient& p = ShowPanel();
    const PanelControls c(p);
    c.edAddress->setFocus();
    const std::vector<QWidget*> order{c.edPort,
                                      c.memo,
                                      c.cbSendType,
                                      c.chbSendAutomatically,
                                      c.edIntervalMin,
                                      c.edIntervalMax,
                                      c.cbDatagramsPerTickMin,
                                      c.cbDatagramsPerTickMax,
                                      c.btnSend,
                                      c.cbSendMode, // the rate is skipped, being disabled
                                      c.edStopAfterCount,
                                      c.edStopAfterSeconds,
                                      c.edRandomSeed,
                                      c.edAddress};
    for (QWidget* next : order) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next)
            << "expected " << next->objectName().toStdString() << ", focus is on "
            << (QApplication::focusWidget()
                    ? QApplication::focusWidget()->objectName().toStdString()
                    : std::string("nothing"));
    }
    // Tab leaves the memo without typing a tab into it.
    EXPECT_FALSE(c.memo->toPlainText().contains('\t'));
}

TEST_F(FormUdpClientTest, EveryControlHasAnAccessibleName) {
    TfrmUdpClient& p = ShowPanel();
    const PanelControls c(p);
    const std::vector<std::pair<QWidget*, QString>> controls{
        {c.edAddress, "Address"},
        {c.edPort, "Port"},
        {c.memo, "Data to send (hex string, e.g. ABCDEF0123456789)"},
        {c.cbSendType, "Send"},
        {c.chbSendAutomatically, "Send automatically at specified interval"},
        {c.edIntervalMin, "Interval (random) from"},
        {c.edIntervalMax, "Interval (random) to"},
        {c.cbDatagramsPerTickMin, "Datagrams sent per tick from"},
        {c.cbDatagramsPerTickMax, "Datagrams sent per tick to"},
        {c.btnSend, "Send single message"}};
    for (const auto& [widget, name] : controls) {
        EXPECT_EQ(widget->accessibleName().toStdString(), name.toStdString());
        QAccessibleInterface* a11y = QAccessible::queryAccessibleInterface(widget);
        ASSERT_NE(a11y, nullptr);
        // Only tested for being non-empty, because a list may give its current item here instead
        // of the name.
        EXPECT_FALSE(a11y->text(QAccessible::Name).isEmpty()) << widget->objectName().toStdString();
    }
    // On Linux a list reports its current item as its name; its label comes as a relation, and
    // the labels that read only "to" say what they stand for.
    const std::vector<std::pair<QWidget*, QString>> labelled{
        {c.cbDatagramsPerTickMin, "Datagrams sent per tick from"},
        {c.cbDatagramsPerTickMax, "Datagrams sent per tick to"},
        {c.cbSendType, "Send"},
        {c.edIntervalMin, "Interval (random) from"},
        {c.edIntervalMax, "Interval (random) to"}};
    for (const auto& [widget, name] : labelled) {
        QAccessibleInterface* a11y = QAccessible::queryAccessibleInterface(widget);
        // Each relation is a pair whose first part is the label's own interface. The size check
        // has to stop the test before labels[0] is read from an empty list.
        const auto labels = a11y->relations(QAccessible::Label);
        ASSERT_EQ(labels.size(), 1) << widget->objectName().toStdString();
        EXPECT_EQ(labels[0].first->text(QAccessible::Name), name);
    }
    // The range controls also say which end of the range they hold, and in which unit.
    for (QWidget* end : std::vector<QWidget*>{c.edIntervalMin, c.edIntervalMax,
                                              c.cbDatagramsPerTickMin, c.cbDatagramsPerTickMax}) {
        EXPECT_FALSE(end->accessibleDescription().isEmpty()) << end->objectName().toStdString();
    }
}

TEST_F(FormUdpClientTest, GrowingThePanelGrowsTheMemoOnly) {
    TfrmUdpClient& p = ShowPanel();
    const PanelControls c(p);
    EXPECT_GE(p.minimumWidth(), 409);
    EXPECT_GE(p.minimumHeight(), 300);
    // Starting from the smallest size gives known figures to grow from; the window system may
    // apply a resize later, hence the wait.
    p.resize(p.minimumSize());
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.size() == p.minimumSize(); }));
    const QRect memoBefore = c.memo->geometry();
    const int bottomHeight = c.pnlBottom->height();

    // The memo has to take up all of the added 300 by 200 pixels. Waiting on its height rather
    // than the panel's makes sure the layout has run.
    p.resize(p.minimumWidth() + 300, p.minimumHeight() + 200);
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.memo->height() == memoBefore.height() + 200; }));
    EXPECT_EQ(c.memo->width(), memoBefore.width() + 300);
    EXPECT_EQ(c.pnlBottom->height(), bottomHeight);
    // QRect::bottom() is the last row inside, top + height - 1, so a strip that reaches the
    // panel's lower edge ends at height() - 1.
    EXPECT_EQ(c.pnlBottom->geometry().bottom(), p.height() - 1);
    // The button keeps to the right edge, as far from it as before.
    const QPoint buttonRight = c.btnSend->mapTo(&p, QPoint(c.btnSend->width(), 0));
    // Both sides are distances to the panel's right edge. right() is the last column inside, hence
    // the - 1: a memo starting at 8 and 384 wide, in a panel of 400, has right() 391 and a margin
    // of 8.
    EXPECT_EQ(p.width() - buttonRight.x(), p.width() - c.memo->geometry().right() - 1);
    // Nothing overlaps at the minimum size.
    EXPECT_GE(c.pnlBottom->geometry().top(), memoBefore.bottom());
}

} // namespace

namespace {

// While automatic sending runs the panel reports its figures a few times a second; when it stops
// they go empty and the log gets one line with the totals, which match what arrived.
TEST_F(FormUdpClientTest, AutomaticSendingReportsLiveFiguresAndLogsItsTotals) {
    PointAtReceiver();
    // Two datagrams every 10 ms with no random spread: the 20 datagrams awaited below take ten
    // ticks, about 100 ms.
    settings.udpClient.sendIntervalMin = settings.udpClient.sendIntervalMax = 10;
    settings.udpClient.datagramsPerTickMin = settings.udpClient.datagramsPerTickMax = 2;
    LogRecorder log;
    TfrmUdpClient& p = ShowPanel();
    const PanelControls c(p);
    std::vector<QString> reported;
    QObject::connect(&p, &TfrmUdpClient::autoSendFiguresChanged, &p,
                     [&reported](const QString& text) { reported.push_back(text); });
    EXPECT_TRUE(p.AutoSendFigures().isEmpty());

    c.chbSendAutomatically->setFocus();
    QTest::keyClick(c.chbSendAutomatically, Qt::Key_Space);
    ASSERT_TRUE(c.chbSendAutomatically->isChecked());
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.Engine().Figures().datagrams >= 20; }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return reported.size() >= 3; }));
    EXPECT_TRUE(p.AutoSendFigures().endsWith("/s")) << p.AutoSendFigures().toStdString();
    EXPECT_TRUE(p.AutoSendFigures().contains(" datagrams, "));
    EXPECT_TRUE(log.lines.empty());

    QTest::keyClick(c.chbSendAutomatically, Qt::Key_Space);
    ASSERT_FALSE(c.chbSendAutomatically->isChecked());
    EXPECT_TRUE(p.AutoSendFigures().isEmpty());
    EXPECT_TRUE(reported.back().isEmpty());
    // Counted after the stop, when no further datagram is sent, so the number can be compared
    // exactly with the logged total.
    const std::size_t arrived = receiver.ReceiveUntilMarker().size();
    ASSERT_EQ(log.lines.size(), 1u);
    // The default payload goes out whole, 266 bytes each time; 20 datagrams, for example, give
    // 5320 bytes.
    const std::string expected = "Automatic sending stopped: " + std::to_string(arrived) +
                                 " datagrams, " + std::to_string(arrived * 266) + " bytes in ";
    // rfind with position 0 matches only at the start of the line; the time that follows "in "
    // differs from run to run.
    EXPECT_EQ(log.lines[0].rfind(expected, 0), 0u) << log.lines[0];
}

} // namespace

namespace {

struct PanelLimitCase {
    const char* name;
    std::uint32_t mode;
};

class PanelLimitTest : public FormUdpClientTest,
                       public ::testing::WithParamInterface<PanelLimitCase> {};

// A limit reached turns the check box off as the user's click would: the record follows, the
// run's summary is logged, and exactly the count arrived.
TEST_P(PanelLimitTest, ACountLimitClearsTheCheckBoxAfterExactlyN) {
    PointAtReceiver();
    settings.udpClient.dataText = "11223344";
    settings.udpClient.sendMode = GetParam().mode;
    settings.udpClient.rate = 5000;
    settings.udpClient.sendIntervalMin = settings.udpClient.sendIntervalMax = 2;
    settings.udpClient.datagramsPerTickMin = 7;
    settings.udpClient.datagramsPerTickMax = 9;
    LogRecorder log;
    TfrmUdpClient& p = ShowPanel();
    const PanelControls c(p);
    TypeInto(c.edStopAfterCount, "100");
    ASSERT_EQ(settings.udpClient.stopAfterCount, 100u);
    c.chbSendAutomatically->setFocus();
    QTest::keyClick(c.chbSendAutomatically, Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !c.chbSendAutomatically->isChecked(); }, 10000));
    EXPECT_FALSE(settings.udpClient.autoSend);
    EXPECT_FALSE(p.AutoSendTimer().IsEnabled());
    EXPECT_TRUE(p.AutoSendFigures().isEmpty());
    QTest::qWait(50); // nothing more comes
    EXPECT_EQ(receiver.ReceiveUntilMarker().size(), 100u);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].rfind("Automatic sending stopped: 100 datagrams, 400 bytes in ", 0), 0u)
        << log.lines[0];
}

INSTANTIATE_TEST_SUITE_P(Paces, PanelLimitTest,
                         ::testing::Values(PanelLimitCase{"RandomIntervals", RandomIntervals},
                                           PanelLimitCase{"SteadyRate", SteadyRate}),
                         [](const ::testing::TestParamInfo<PanelLimitCase>& info) {
                             return std::string(info.param.name);
                         });

// The time limit ends a run between two ticks of a long interval, within 50 ms of it.
TEST_F(FormUdpClientTest, ALimitInSecondsClearsTheCheckBoxOnTime) {
    PointAtReceiver();
    settings.udpClient.sendIntervalMin = settings.udpClient.sendIntervalMax = 700;
    settings.udpClient.stopAfterSeconds = 1;
    TfrmUdpClient& p = ShowPanel();
    const PanelControls c(p);
    QElapsedTimer sinceStart;
    c.chbSendAutomatically->setFocus();
    QTest::keyClick(c.chbSendAutomatically, Qt::Key_Space);
    sinceStart.start();
    ASSERT_TRUE(c.chbSendAutomatically->isChecked());
    while (c.chbSendAutomatically->isChecked() && sinceStart.elapsed() < 5000) {
        QTest::qWait(1);
    }
    const qint64 took = sinceStart.elapsed();
    EXPECT_FALSE(c.chbSendAutomatically->isChecked());
    EXPECT_GE(took, 990);
    EXPECT_LE(took, 1050);
    EXPECT_EQ(receiver.ReceiveUntilMarker().size(), 1u) << "one tick at 700 ms";
}

// A time limit further off than a timer can wait wakes the panel early; that wake sends nothing
// and waits again.
TEST_F(FormUdpClientTest, ATimeLimitBeyondATimersReachWaitsAgainWhenWokenEarly) {
    PointAtReceiver();
    settings.udpClient.sendIntervalMin = settings.udpClient.sendIntervalMax = 600000;
    settings.udpClient.stopAfterSeconds = 30 * 24 * 3600; // 30 days
    TfrmUdpClient& p = ShowPanel();
    const PanelControls c(p);
    c.chbSendAutomatically->setFocus();
    QTest::keyClick(c.chbSendAutomatically, Qt::Key_Space);
    auto* runEnd = p.findChild<QTimer*>(QStringLiteral("tmrRunEnd"));
    ASSERT_NE(runEnd, nullptr);
    ASSERT_TRUE(runEnd->isActive());
    runEnd->start(0); // the early wake, as it comes after 24.8 days
    QTest::qWait(50);
    EXPECT_TRUE(c.chbSendAutomatically->isChecked());
    EXPECT_TRUE(runEnd->isActive());
    EXPECT_GT(runEnd->remainingTime(), 1000000);
    c.chbSendAutomatically->setChecked(false);
    EXPECT_TRUE(receiver.ReceiveUntilMarker().empty()) << "the early wake sent nothing";
}

// The controls of the pace not chosen are disabled, not hidden; a rate typed while the run goes
// on applies at once, and the status bar's figures show it beside the achieved rate.
TEST_F(FormUdpClientTest, ThePaceChoosesItsControlsAndANewRateAppliesInTheRun) {
    PointAtReceiver();
    settings.udpClient.dataText = "11223344";
    TfrmUdpClient& p = ShowPanel();
    const PanelControls c(p);
    EXPECT_EQ(c.cbSendMode->currentIndex(), 0);
    EXPECT_FALSE(c.edRate->isEnabled());
    EXPECT_TRUE(c.edIntervalMin->isEnabled());
    EXPECT_TRUE(c.cbDatagramsPerTickMax->isEnabled());

    c.cbSendMode->setFocus();
    QTest::keyClick(c.cbSendMode, Qt::Key_Down); // a closed list: the next item is chosen
    ASSERT_EQ(settings.udpClient.sendMode, SteadyRate);
    EXPECT_TRUE(c.edRate->isEnabled());
    EXPECT_TRUE(c.edRate->isVisible());
    for (QWidget* random : std::vector<QWidget*>{
             c.edIntervalMin, c.edIntervalMax, c.cbDatagramsPerTickMin, c.cbDatagramsPerTickMax}) {
        EXPECT_FALSE(random->isEnabled()) << random->objectName().toStdString();
        EXPECT_TRUE(random->isVisible()) << random->objectName().toStdString();
    }

    TypeInto(c.edRate, "20");
    ASSERT_EQ(settings.udpClient.rate, 20u);
    c.chbSendAutomatically->setFocus();
    QTest::keyClick(c.chbSendAutomatically, Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.AutoSendFigures().contains("of 20/s"); }))
        << p.AutoSendFigures().toStdString();
    const std::uint64_t before = p.Engine().Figures().datagrams;
    TypeInto(c.edRate, "2000");
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.AutoSendFigures().contains("of 2000/s"); }))
        << p.AutoSendFigures().toStdString();
    EXPECT_GE(p.Engine().Figures().datagrams, before) << "the same run goes on";
    EXPECT_TRUE(QTest::qWaitFor([&] { return p.Engine().Figures().datagrams > before + 500; }));
    EXPECT_TRUE(p.Engine().Figures().running);
    EXPECT_EQ(p.Engine().Figures().requestedRate, 2000u);

    // Typing a rate out of range keeps the one before.
    TypeInto(c.edRate, "0");
    EXPECT_EQ(settings.udpClient.rate, 2000u);
    QTest::keyClick(c.chbSendAutomatically, Qt::Key_Space);
}

// The bit rate beside the rate follows the payload, the send type, the rate and the family of
// the destination: payload bits, then with 8 bytes of UDP and 20 (IPv4) or 40 (IPv6) of IP.
TEST_F(FormUdpClientTest, TheBitRateFollowsThePayloadTheRateAndTheHeaders) {
    settings.udpClient.sendMode = SteadyRate;
    TfrmUdpClient& p = ShowPanel();
    const PanelControls c(p);
    EXPECT_EQ(c.lblBitRate->text(), "2.13 / 2.35 Mbit/s"); // 266 B at 1000/s
    TypeInto(c.edRate, "10000000");
    EXPECT_EQ(c.lblBitRate->text(), "21.3 / 23.5 Gbit/s");
    TypeInto(c.edRate, "3");
    EXPECT_EQ(c.lblBitRate->text(), "6.38 / 7.06 kbit/s");
    TypeInto(c.edAddress, "::1");
    EXPECT_EQ(c.lblBitRate->text(), "6.38 / 7.54 kbit/s");
    TypeInto(c.memo, "");
    EXPECT_EQ(c.lblBitRate->text(), "0.00 / 1.15 kbit/s") << "headers only";
    TypeInto(c.memo, "1122");
    c.cbSendType->setFocus();
    QTest::keyClick(c.cbSendType, Qt::Key_Down); // random fragments: 0, 1 or 2 bytes, 1 on average
    ASSERT_EQ(settings.udpClient.sendType, RandomBufferFragment);
    EXPECT_EQ(c.lblBitRate->text(), "0.02 / 1.18 kbit/s");
    EXPECT_NE(c.lblBitRate->accessibleDescription().indexOf("on average"), -1);
}

// With a stamp on, a random fragment is drawn from the stamp's end to the whole payload: the bit
// rate is that mean's, here 4 to 12 bytes, 8 on average.
TEST_F(FormUdpClientTest, TheBitRateOfStampedFragmentsIsDrawnFromTheStampsEnd) {
    settings.udpClient.sendMode = SteadyRate;
    settings.udpClient.sendType = RandomBufferFragment;
    settings.udpClient.sequenceOffset = 0;
    TfrmUdpClient& p = ShowPanel();
    const PanelControls c(p);
    TypeInto(c.memo, "112233445566778899AABBCC");
    EXPECT_EQ(c.lblBitRate->text(), "64.0 / 288 kbit/s");
}

// The limits and the seed come from the record and go back into it as typed.
TEST_F(FormUdpClientTest, LimitsAndTheSeedAreShownAndStored) {
    settings.udpClient.sendMode = SteadyRate;
    settings.udpClient.rate = 250000;
    settings.udpClient.stopAfterCount = 4294967295u;
    settings.udpClient.stopAfterSeconds = 60;
    settings.udpClient.randomSeed = 2147483647;
    TfrmUdpClient& p = ShowPanel();
    const PanelControls c(p);
    EXPECT_EQ(c.cbSendMode->currentText(), "steady rate");
    EXPECT_EQ(c.edRate->text(), "250000");
    EXPECT_EQ(c.edStopAfterCount->text(), "4294967295");
    EXPECT_EQ(c.edStopAfterSeconds->text(), "60");
    EXPECT_EQ(c.edRandomSeed->text(), "2147483647");

    const struct {
        QLineEdit* edit;
        const char* typed;
        std::function<long long()> stored;
        long long expected;
    } cases[] = {
        {c.edStopAfterCount, "12", [&] { return settings.udpClient.stopAfterCount; }, 12},
        {c.edStopAfterCount, "", [&] { return settings.udpClient.stopAfterCount; }, 0},
        {c.edStopAfterCount, "abc", [&] { return settings.udpClient.stopAfterCount; }, 0},
        {c.edStopAfterSeconds, "5", [&] { return settings.udpClient.stopAfterSeconds; }, 5},
        {c.edRandomSeed, "0", [&] { return settings.udpClient.randomSeed; }, 0},
        {c.edRandomSeed, "-1", [&] { return settings.udpClient.randomSeed; }, -1},
        {c.edRandomSeed, "-7", [&] { return settings.udpClient.randomSeed; }, -1},
        {c.edRandomSeed, "4711", [&] { return settings.udpClient.randomSeed; }, 4711},
    };
    for (const auto& t : cases) {
        TypeInto(t.edit, QString::fromLatin1(t.typed));
        EXPECT_EQ(t.stored(), t.expected) << t.edit->objectName().toStdString() << " " << t.typed;
    }
}

} // namespace
