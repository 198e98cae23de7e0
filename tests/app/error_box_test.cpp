// The application object's error box: an exception thrown by an event handler is shown with its
// message, the error icon and the title "Korvane", and the application goes on. This test needs
// the application object itself, so it brings its own entry point.
#include "Application.h"

#include "FormUdpClient.h"
#include "settings/Settings.h"
#include "support/FormControls.h"
#include "support/LookupTestSupport.h"
#include "support/QtTestSetup.h"
#include "support/UdpTestSupport.h"
#include "udp/UdpClient.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Holds copies of a box's values, so a test can check them after the box itself has been closed.
struct SeenBox {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

// The error boxes on screen now.
std::vector<QMessageBox*> VisibleBoxes() {
    std::vector<QMessageBox*> boxes;
    // The application lists its hidden top-level widgets too, hence the visibility check. The
    // pointers are not owned, and a box may be closed or gone after events have run, so the tests
    // call this again after waiting instead of keeping an old list.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(w); box != nullptr && box->isVisible()) {
            boxes.push_back(box);
        }
    }
    return boxes;
}

// Watches for error boxes and closes each with the Escape key, as a user would.
class BoxCloser final {
  public:
    BoxCloser() {
        // The lambda keeps `this`, so a closer has to stay where it was built. The connection ends
        // with `poll`. Ticks arrive only while events are being processed, as inside qWaitFor.
        QObject::connect(&poll, &QTimer::timeout, [this] {
            for (QMessageBox* box : VisibleBoxes()) {
                // Recorded before the key press, which closes the box. A box still visible at the
                // next tick would be recorded a second time, which a check for exactly one entry
                // would catch.
                seen.push_back({box->windowTitle(), box->text(), box->icon()});
                QTest::keyClick(box, Qt::Key_Escape);
            }
        });
        poll.start(10);
    }

    std::vector<SeenBox> seen;

  private:
    QTimer poll;
};

TEST(ErrorBoxTest, AnExceptionFromATimerIsShownAndTheLoopGoesOn) {
    BoxCloser closer;
    QTimer failing;
    failing.setSingleShot(true);
    QObject::connect(&failing, &QTimer::timeout, [] { throw std::runtime_error("it broke"); });
    failing.start(0);

    ASSERT_TRUE(QTest::qWaitFor([&] { return !closer.seen.empty(); }));
    EXPECT_EQ(closer.seen[0].title, "Korvane");
    EXPECT_EQ(closer.seen[0].text, "it broke");
    EXPECT_EQ(closer.seen[0].icon, QMessageBox::Critical);

    bool later = false;
    // A fresh timer, started after the exception, can fire only if events are still being
    // delivered, so `later` shows that the loop survived.
    QTimer::singleShot(0, [&] { later = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return later && VisibleBoxes().empty(); }));
    EXPECT_EQ(closer.seen.size(), 1u);
}

TEST(ErrorBoxTest, AnExceptionOfAnotherKindShowsAnEmptyMessage) {
    BoxCloser closer;
    QTimer failing;
    failing.setSingleShot(true);
    // An int carries no message, so the box has nothing to show as its text but still appears with
    // the error icon.
    QObject::connect(&failing, &QTimer::timeout, [] { throw 42; });
    failing.start(0);

    ASSERT_TRUE(QTest::qWaitFor([&] { return !closer.seen.empty(); }));
    EXPECT_EQ(closer.seen[0].text, "");
    EXPECT_EQ(closer.seen[0].icon, QMessageBox::Critical);
}

// There is no BoxCloser here: the first box has to stay open while the second exception is thrown,
// and is closed by hand at the end.
TEST(ErrorBoxTest, AnErrorWhileABoxIsOpenDoesNotStackAnotherBox) {
    QTimer first;
    first.setSingleShot(true);
    QObject::connect(&first, &QTimer::timeout, [] { throw std::runtime_error("first"); });
    first.start(0);
    ASSERT_TRUE(QTest::qWaitFor([] { return VisibleBoxes().size() == 1; }));

    bool secondFired = false;
    QTimer second;
    second.setSingleShot(true);
    QObject::connect(&second, &QTimer::timeout, [&] {
        // Set before the throw, because nothing after it in this handler would run.
        secondFired = true;
        throw std::runtime_error("second");
    });
    second.start(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return secondFired; }));
    // The absence of a second box cannot be waited for as a condition, so one is given 20 ms to
    // turn up before the boxes are counted.
    QTest::qWait(20);

    const std::vector<QMessageBox*> boxes = VisibleBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0]->text(), "first");
    QTest::keyClick(boxes[0], Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([] { return VisibleBoxes().empty(); }));
}

TEST(ErrorBoxTest, AFailedSendFromTheButtonIsShownAndThePanelKeepsWorking) {
    UdpReceiver receiver;
    StatusRecorder status;
    UdpClientConf conf;
    conf.address = "127.0.0.1";
    conf.port = receiver.Port();
    // More than one datagram can carry: the socket layer refuses it.
    conf.dataText = std::string(2 * 70000, 'a');

    UdpClient client;
    TfrmUdpClient panel(conf, client);
    const PanelControls c(panel);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    // Two hex digits make one byte, so 140000 characters become 70000 bytes, above the 65507 that
    // a UDP datagram over IPv4 can carry. Checking the size first makes sure the failure below
    // comes from the length and not from text that was read differently.
    ASSERT_EQ(panel.Engine().Payload().size(), 70000u);

    BoxCloser closer;
    QTest::mouseClick(c.btnSend, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !closer.seen.empty(); }));
    EXPECT_EQ(closer.seen[0].title, "Korvane");
    EXPECT_FALSE(closer.seen[0].text.isEmpty());
    EXPECT_EQ(closer.seen[0].icon, QMessageBox::Critical);
    EXPECT_TRUE(receiver.ReceiveUntilMarker().empty());

    c.memo->setFocus();
    // Selecting everything makes the typed text replace the oversized payload instead of adding to
    // it. The six digits then give the three bytes expected below.
    QTest::keyClick(c.memo, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(c.memo, "c0ffee");
    QTest::mouseClick(c.btnSend, Qt::LeftButton);
    const std::vector<ReceivedDatagram> got = receiver.ReceiveUntilMarker();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].bytes, (ByteBuffer{0xC0, 0xFF, 0xEE}));
    EXPECT_EQ(status.Last(), "Sent 3 byte(s)");
}

// A panel of its own, sending to a receiver on 127.0.0.1 (or to a name the test's stand-in looks
// up), with every box it leaves closed at the end.
class PanelTest : public ::testing::Test {
  protected:
    // The members, the panel among them, are already built when this body runs. Values set here,
    // in a derived constructor or in a test therefore reach the panel through the `conf` object it
    // was given, and the tests fill in address and payload before ShowPanel.
    PanelTest() {
        conf.address = "127.0.0.1";
        conf.port = receiver.Port();
        // Equal bounds leave no spread in the interval: automatic sending ticks about once a
        // millisecond, so short waits cover many ticks.
        conf.sendIntervalMin = conf.sendIntervalMax = 1;
    }
    ~PanelTest() override {
        // A box left open would be found by VisibleBoxes in the next test and upset its count.
        // This runs while the panel and the other members still exist.
        for (QMessageBox* box : VisibleBoxes()) {
            box->close();
        }
    }

    // Records, at the moment each box is shown, whether automatic sending was still on.
    class ShowWatcher final : public QObject {
      public:
        ShowWatcher(TfrmUdpClient& panel, UdpClientConf& conf) : panel_(panel), conf_(conf) {
            // A filter on the application object sees events on their way to other objects, so
            // boxes need not be known beforehand. Qt drops the filter when the watcher is
            // destroyed.
            QApplication::instance()->installEventFilter(this);
        }
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::Show && qobject_cast<QMessageBox*>(watched) != nullptr) {
                // Automatic sending shows in three places: the check box, the configuration and
                // the timer. The entry is false only when all three are off, so a stop that is
                // half done as the box appears is recorded as true.
                autoSendAtShow.push_back(PanelControls(panel_).chbSendAutomatically->isChecked() ||
                                         conf_.autoSend || panel_.AutoSendTimer().IsEnabled());
            }
            // False lets the event go on to its receiver; true would swallow it.
            return false;
        }
        std::vector<bool> autoSendAtShow;

      private:
        TfrmUdpClient& panel_;
        UdpClientConf& conf_;
    };

    void ShowPanel() {
        panel.show();
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    }

    // The order of these members matters. `client` is built with the lookup function of `lookups`,
    // and `panel` with `conf` and `client`; destruction runs backwards, so the panel goes before
    // what it was given.
    UdpReceiver receiver;
    StatusRecorder status;
    UdpClientConf conf;
    ScriptedLookups lookups;
    UdpClient client{std::make_unique<HostResolver>(lookups.Function())};
    TfrmUdpClient panel{conf, client};
    const PanelControls c{panel};
};

// A payload that no datagram can carry: every send fails with the socket layer's "Message too
// long".
class FailingPanelTest : public PanelTest {
  protected:
    FailingPanelTest() { conf.dataText = std::string(2 * 70000, 'a'); }
};

TEST_F(FailingPanelTest, AnErrorDuringAutomaticSendingStopsItBeforeTheOneBoxOpens) {
    conf.autoSend = true;
    // Installed before the panel is shown, since automatic sending is already on and the first box
    // may open as soon as events run.
    ShowWatcher watcher(panel, conf);
    ShowPanel();
    ASSERT_TRUE(QTest::qWaitFor([] { return !VisibleBoxes().empty(); }));
    QTest::qWait(100); // a hundred more ticks' worth of time
    const std::vector<QMessageBox*> boxes = VisibleBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    // One entry means one box was shown in all this time, and false means sending was already off
    // at that moment. Checking the state afterwards could not prove that order.
    EXPECT_EQ(watcher.autoSendAtShow, std::vector<bool>{false});
    EXPECT_FALSE(c.chbSendAutomatically->isChecked());
    EXPECT_FALSE(conf.autoSend);
    EXPECT_FALSE(panel.AutoSendTimer().IsEnabled());
    EXPECT_EQ(boxes[0]->icon(), QMessageBox::Critical);
    EXPECT_EQ(boxes[0]->windowTitle(), "Korvane");
    const QString text = boxes[0]->text();
    EXPECT_TRUE(text.startsWith("Automatic sending was stopped")) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromLocal8Bit(std::strerror(EMSGSIZE))))
        << text.toStdString();
    EXPECT_TRUE(receiver.ReceiveUntilMarker().empty());

    // The user can start it again: it fails again, and stops again.
    QTest::keyClick(boxes[0], Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([] { return VisibleBoxes().empty(); }));
    QTest::mouseClick(c.chbSendAutomatically, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([] { return VisibleBoxes().size() == 1; }));
    EXPECT_FALSE(c.chbSendAutomatically->isChecked());
    EXPECT_FALSE(conf.autoSend);
    // The watcher has seen both boxes, each with sending already off when it opened.
    EXPECT_EQ(watcher.autoSendAtShow, (std::vector<bool>{false, false}));
}

// A single send keeps the plain box; with automatic sending on, the same error stops it too,
// since its next tick would fail the same way.
TEST_F(FailingPanelTest, ASingleSendShowsThePlainErrorAndStopsAutomaticSendingOnlyWhenOn) {
    ShowPanel();
    QTest::mouseClick(c.btnSend, Qt::LeftButton);
    // Checked without waiting: the click is delivered directly, so the failed send has put its box
    // up by the time mouseClick returns.
    ASSERT_EQ(VisibleBoxes().size(), 1u);
    const QString plain = VisibleBoxes()[0]->text();
    EXPECT_TRUE(plain.startsWith("Cannot send 70000 bytes to 127.0.0.1:")) << plain.toStdString();
    EXPECT_FALSE(c.chbSendAutomatically->isChecked());

    // The box blocks nothing: the panel works on while it is up, and sends.
    c.memo->setFocus();
    QTest::keyClick(c.memo, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(c.memo, "c0ffee");
    QTest::mouseClick(c.btnSend, Qt::LeftButton);
    const std::vector<ReceivedDatagram> got = receiver.ReceiveUntilMarker();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].bytes, (ByteBuffer{0xC0, 0xFF, 0xEE}));
    QTest::keyClick(VisibleBoxes()[0], Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([] { return VisibleBoxes().empty(); }));

    // One hour in milliseconds keeps the timer from ticking again during the test, so the failure
    // below comes from the button.
    conf.sendIntervalMin = conf.sendIntervalMax = 3600000;
    c.edIntervalMin->setText("3600000");
    QTest::mouseClick(c.chbSendAutomatically, Qt::LeftButton);
    ASSERT_TRUE(conf.autoSend);
    // Again 140000 digits and 70000 bytes, the same size as in the first failure, so the new text
    // can be compared with `plain` after its added first line.
    c.memo->setPlainText(QString(2 * 70000, QLatin1Char('b'))); // as a paste would
    QTest::mouseClick(c.btnSend, Qt::LeftButton);
    ASSERT_EQ(VisibleBoxes().size(), 1u);
    EXPECT_EQ(VisibleBoxes()[0]->text(),
              "Automatic sending was stopped because sending failed:\n\n" + plain);
    EXPECT_FALSE(c.chbSendAutomatically->isChecked());
    EXPECT_FALSE(conf.autoSend);
}

TEST_F(PanelTest, ASendToANameWaitsForItsLookupWithTheWindowAliveAndGoesOutWhenItEnds) {
    conf.address = "receiver.test";
    conf.dataText = "c0ffee";
    ShowPanel();
    QTest::mouseClick(c.btnSend, Qt::LeftButton);
    // The scripted lookup stays unanswered until the test answers it, which holds the send in its
    // waiting state for the checks that follow.
    EXPECT_EQ(lookups.WaitForStarted(1), std::vector<std::string>{"receiver.test"});
    // The window goes on meanwhile: typing reaches the panel.
    c.memo->setFocus();
    // The cursor goes to the end so that the typed digits are appended: c0ffee becomes c0ffee11,
    // four bytes.
    QTest::keyClick(c.memo, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(c.memo, "11");
    EXPECT_EQ(c.lblBytes->text(), "4 B");
    EXPECT_TRUE(receiver.ReceiveUntilMarker().empty());

    lookups.AnswerAddress("127.0.0.1");
    ASSERT_TRUE(QTest::qWaitFor([&] { return status.Last() == "Sent 4 byte(s)"; }));
    const std::vector<ReceivedDatagram> got = receiver.ReceiveUntilMarker();
    ASSERT_EQ(got.size(), 1u);
    // The button was pressed with three bytes in the panel, yet four arrive: the payload is taken
    // when the lookup ends, not when the send is asked for.
    EXPECT_EQ(got[0].bytes, (ByteBuffer{0xC0, 0xFF, 0xEE, 0x11}));
    EXPECT_TRUE(VisibleBoxes().empty());
}

TEST_F(PanelTest, AFailedLookupDuringAutomaticSendingStopsItAndSaysWhy) {
    conf.address = "gone.test";
    conf.dataText = "c0ffee";
    conf.autoSend = true;
    ShowWatcher watcher(panel, conf);
    ShowPanel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return lookups.Started() == 1; }));
    // At a one-millisecond interval this leaves room for many ticks while the lookup is pending;
    // the count of one at the end shows that none of them started another.
    QTest::qWait(20); // ticks meanwhile start no further lookup
    lookups.AnswerFailure(HostResolver::LookupFailure("gone.test", "Name or service not known"));
    ASSERT_TRUE(QTest::qWaitFor([] { return VisibleBoxes().size() == 1; }));
    EXPECT_EQ(VisibleBoxes()[0]->text(), "Automatic sending was stopped because sending failed:\n\n"
                                         "Cannot resolve host name \"gone.test\": Name or service "
                                         "not known");
    EXPECT_EQ(watcher.autoSendAtShow, std::vector<bool>{false});
    EXPECT_FALSE(conf.autoSend);
    EXPECT_EQ(lookups.Started(), 1u);
    EXPECT_TRUE(receiver.ReceiveUntilMarker().empty());
}

} // namespace

int main(int argc, char** argv) {
    // Declared before the application object, so the folder is removed only after that object is
    // gone.
    QTemporaryDir runtimeDir;
    UseKnownTestScreen(runtimeDir);
    ::testing::InitGoogleTest(&argc, argv);
    // Widgets need an application object, and the fixtures create theirs as members, so it has to
    // exist before the tests run. GoogleTest has already taken its own flags out of the arguments.
    Application app(argc, argv);
    // The application's exec() is not called; events are processed while a test waits, as in
    // qWaitFor and qWait.
    return RUN_ALL_TESTS();
}
