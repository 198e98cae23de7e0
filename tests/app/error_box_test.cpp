// The application object's error box: an exception thrown by an event handler is shown with its
// message, the error icon and the title "Korvane", and the application goes on. This test needs
// the application object itself, so it brings its own entry point.
#include "Application.h"

#include "FormUdpClient.h"
#include "settings/Settings.h"
#include "support/QtTestSetup.h"
#include "support/UdpTestSupport.h"
#include "support/WaitUntil.h"
#include "udp/UdpClient.h"

#include <QAbstractButton>
#include <QFile>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <clocale>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct SeenBox {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

// Watches for error boxes and closes each with the Escape key, as a user would.
class BoxCloser final {
  public:
    BoxCloser() {
        QObject::connect(&poll, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box != nullptr && box->isVisible()) {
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

    ASSERT_TRUE(WaitUntil([&] { return !closer.seen.empty(); }));
    EXPECT_EQ(closer.seen[0].title, "Korvane");
    EXPECT_EQ(closer.seen[0].text, "it broke");
    EXPECT_EQ(closer.seen[0].icon, QMessageBox::Critical);

    bool later = false;
    QTimer::singleShot(0, [&] { later = true; });
    EXPECT_TRUE(WaitUntil([&] { return later && QApplication::activeModalWidget() == nullptr; }));
    EXPECT_EQ(closer.seen.size(), 1u);
}

TEST(ErrorBoxTest, AnExceptionOfAnotherKindShowsAnEmptyMessage) {
    BoxCloser closer;
    QTimer failing;
    failing.setSingleShot(true);
    QObject::connect(&failing, &QTimer::timeout, [] { throw 42; });
    failing.start(0);

    ASSERT_TRUE(WaitUntil([&] { return !closer.seen.empty(); }));
    EXPECT_EQ(closer.seen[0].text, "");
    EXPECT_EQ(closer.seen[0].icon, QMessageBox::Critical);
}

TEST(ErrorBoxTest, AnErrorWhileABoxIsOpenDoesNotStackAnotherBox) {
    auto thrower = [](const char* message) {
        return [message] { throw std::runtime_error(message); };
    };
    QTimer first;
    first.setSingleShot(true);
    QObject::connect(&first, &QTimer::timeout, thrower("first"));
    QTimer second;
    second.setSingleShot(true);
    bool secondFired = false;
    QObject::connect(&second, &QTimer::timeout, [&] {
        secondFired = true;
        throw std::runtime_error("second");
    });

    // Inside the first box's own loop: let the second timer fail, then count the boxes.
    int boxesOpen = -1;
    QString text;
    QTimer inspector;
    QObject::connect(&inspector, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) {
            return;
        }
        if (!second.isActive() && !secondFired) {
            second.start(0);
            return;
        }
        if (!secondFired) {
            return;
        }
        inspector.stop();
        boxesOpen = 0;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            boxesOpen += qobject_cast<QMessageBox*>(w) != nullptr && w->isVisible();
        }
        text = box->text();
        QTest::keyClick(box, Qt::Key_Escape);
    });
    inspector.start(10);
    first.start(0);

    ASSERT_TRUE(WaitUntil([&] { return boxesOpen >= 0; }));
    EXPECT_EQ(boxesOpen, 1);
    EXPECT_EQ(text, "first");
    EXPECT_TRUE(WaitUntil([] { return QApplication::activeModalWidget() == nullptr; }));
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
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    ASSERT_EQ(panel.Engine().Payload().size(), 70000u);

    BoxCloser closer;
    QTest::mouseClick(panel.btnSend, Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return !closer.seen.empty(); }));
    EXPECT_EQ(closer.seen[0].title, "Korvane");
    EXPECT_FALSE(closer.seen[0].text.isEmpty());
    EXPECT_EQ(closer.seen[0].icon, QMessageBox::Critical);
    EXPECT_TRUE(receiver.ReceiveUntilMarker().empty());

    panel.memo->setFocus();
    QTest::keyClick(panel.memo, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(panel.memo, "c0ffee");
    QTest::mouseClick(panel.btnSend, Qt::LeftButton);
    const std::vector<ReceivedDatagram> got = receiver.ReceiveUntilMarker();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].bytes, (ByteBuffer{0xC0, 0xFF, 0xEE}));
    EXPECT_EQ(status.Last(), "Sent 3 byte(s)");
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir runtimeDir;
    UseKnownTestScreen(runtimeDir);
    ::testing::InitGoogleTest(&argc, argv);
    Application app(argc, argv);
    return RUN_ALL_TESTS();
}
