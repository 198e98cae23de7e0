// The main window and the UDP client panel under a translator that marks every text it is asked
// for: each text they show must come out marked, the core's status texts included, with the
// arguments where the translation puts them, while the log keeps the English. Sends go only to
// a receiver on 127.0.0.1.
#include "FormMain.h"

#include "FormUdpClient.h"
#include "StatusText.h"
#include "log/CLog.h"
#include "settings/Settings.h"
#include "support/FormControls.h"
#include "support/TempDir.h"
#include "support/UdpTestSupport.h"
#include "udp/UdpClient.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QStatusBar>
#include <QTest>
#include <QTranslator>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>

namespace {

// "{source}" for the contexts of these two windows and of the core's texts; a text of its own
// for the sources in `replaced`.
class MarkingTranslator final : public QTranslator {
  public:
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char* /*disambiguation*/,
                      int /*n*/) const override {
        const QByteArray scope(context);
        if (scope != "TfrmMain" && scope != "TfrmUdpClient" && scope != "AppStatus" &&
            scope != "SendType") {
            return {};
        }
        const auto found = replaced.find(source);
        if (found != replaced.end()) {
            return found->second;
        }
        return QLatin1Char('{') + QString::fromUtf8(source) + QLatin1Char('}');
    }

    std::map<std::string, QString> replaced;
};

QMessageBox* OpenBox() {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(top); box != nullptr && box->isVisible()) {
            return box;
        }
    }
    return nullptr;
}

bool Marked(const QString& text) {
    return text.startsWith(QLatin1Char('{')) && text.endsWith(QLatin1Char('}'));
}

class TranslatedTextsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        QCoreApplication::installTranslator(&translator);
        settings.SetDefaults();
        settings.udpClient = UdpClientConf();
        settings.udpClient.address = "127.0.0.1";
        settings.udpClient.port = receiver.Port();
    }

    void TearDown() override {
        window.reset();
        QCoreApplication::removeTranslator(&translator);
        CLog::DestroyInstance();
    }

    TfrmMain& CreateAndShow() {
        window = std::make_unique<TfrmMain>(settings, *CLog::Instance(), client,
                                            dir.File("korvane.json"), dir.File("korvane.log"));
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return *window;
    }

    QString StatusLine() const { return MainControls(*window).statusPanel1->text(); }

    MarkingTranslator translator;
    Settings settings;
    UdpClient client;
    UdpReceiver receiver;
    TempDir dir;
    std::unique_ptr<TfrmMain> window;
};

TEST_F(TranslatedTextsTest, EveryTextTheWindowsShowIsTranslated) {
    TfrmMain& w = CreateAndShow();
    const PanelControls panel(*Named<QWidget>(w, "frmUdpClient"));

    std::vector<std::pair<std::string, QString>> shown; // who shows it, what
    const auto add = [&shown](const QObject* owner, const QString& text) {
        if (!text.isEmpty()) {
            shown.emplace_back(owner->objectName().toStdString(), text);
        }
    };
    for (const QWidget* widget : w.findChildren<QWidget*>()) {
        add(widget, widget->accessibleName());
        add(widget, widget->accessibleDescription());
        add(widget, widget->toolTip());
        if (const auto* label = qobject_cast<const QLabel*>(widget)) {
            add(label, label->text());
        }
        if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
            add(button, button->text());
        }
        if (const auto* menu = qobject_cast<const QMenu*>(widget)) {
            add(menu, menu->title());
        }
    }
    for (const QAction* action : w.findChildren<QAction*>()) {
        add(action, action->text());
        add(action, action->toolTip());
    }
    add(panel.cbSendType, panel.cbSendType->itemText(0));
    add(panel.cbSendType, panel.cbSendType->itemText(1));
    add(panel.lblBytes->parentWidget(), panel.lblBytes->parentWidget()->windowTitle());
    ASSERT_GT(shown.size(), 30u);
    for (const auto& [owner, text] : shown) {
        EXPECT_TRUE(Marked(text)) << owner << ": " << text.toStdString();
    }
    EXPECT_EQ(panel.lblBytes->text(), "{266 B}");
    EXPECT_EQ(w.windowTitle(), "Korvane") << "the name stays";

    // The core's texts in the status line, and the live figures of automatic sending.
    QTest::mouseClick(panel.btnSend, Qt::LeftButton);
    EXPECT_EQ(StatusLine(), "{Sent 266 byte(s)}");
    ASSERT_EQ(receiver.ReceiveUntilMarker().size(), 1u);
    QTest::keyClicks(panel.memo, "a");
    EXPECT_EQ(StatusLine(), "{Number of hex characters in data is uneven!}");
    EXPECT_EQ(panel.lblBytes->text(), "");

    settings.udpClient.sendIntervalMin = settings.udpClient.sendIntervalMax = 20;
    QTest::keyClick(panel.memo, Qt::Key_Backspace);
    panel.chbSendAutomatically->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return AutoSendField(w) != nullptr; }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !AutoSendField(w)->text().isEmpty(); }));
    EXPECT_TRUE(Marked(AutoSendField(w)->text())) << AutoSendField(w)->text().toStdString();
    EXPECT_TRUE(Marked(AutoSendField(w)->accessibleDescription()));
    panel.chbSendAutomatically->click();
}

// A translation may put the arguments in another order; the log keeps the English text.
TEST_F(TranslatedTextsTest, CoreTextsAreShownTranslatedAndLoggedInEnglish) {
    translator.replaced["Settings file %1 was not read whole (%2); its original content is "
                        "kept in %3"] = QStringLiteral("%3 < %2 < %1");
    WriteWholeFile(dir.File("korvane.json"), "{\"udpClient\": {\"port\": 5000,}}");
    LogRecorder log;
    CreateAndShow();
    const QString file = QString::fromStdString(dir.File("korvane.json"));
    EXPECT_TRUE(StatusLine().startsWith(file + ".bak < line 1, column "))
        << StatusLine().toStdString();
    EXPECT_TRUE(StatusLine().endsWith(" < " + file)) << StatusLine().toStdString();
    const std::string english = "Settings file " + dir.File("korvane.json") + " was not read whole";
    EXPECT_TRUE(std::any_of(log.lines.begin(), log.lines.end(),
                            [&](const std::string& line) { return line.rfind(english, 0) == 0; }));

    // A refused bind: shown translated, logged as it always was. Nothing is sent.
    settings.udpClient.bindAddress = "192.0.2.7";
    QTest::mouseClick(Named<QPushButton>(*window, "btnSend"), Qt::LeftButton);
    EXPECT_EQ(StatusLine(), "{UDP client: Failed to bind to 192.0.2.7 address}");
    EXPECT_EQ(log.lines.back(), "UDP client: Failed to bind to 192.0.2.7 address\n");
}

// The boxes on the send path: the socket layer's text translated inside the panel's own.
TEST_F(TranslatedTextsTest, SendErrorsAreShownTranslated) {
    settings.udpClient.dataText = std::string(2 * 70000, 'a'); // more than a datagram carries
    CreateAndShow();
    const PanelControls panel(*Named<QWidget>(*window, "frmUdpClient"));
    const auto openBox = OpenBox;
    const QString failure =
        "{Cannot send 70000 bytes to 127.0.0.1:" + QString::number(receiver.Port()) + ": ";

    QTest::mouseClick(panel.btnSend, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return openBox() != nullptr; }));
    EXPECT_TRUE(openBox()->text().startsWith(failure)) << openBox()->text().toStdString();
    EXPECT_TRUE(Marked(openBox()->text()));
    QTest::keyClick(openBox(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return openBox() == nullptr; }));

    settings.udpClient.sendIntervalMin = settings.udpClient.sendIntervalMax = 1;
    panel.chbSendAutomatically->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return openBox() != nullptr; }));
    EXPECT_TRUE(openBox()->text().startsWith(
        "{Automatic sending was stopped because sending failed:\n\n" + failure))
        << openBox()->text().toStdString();
    QTest::keyClick(openBox(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return openBox() == nullptr; }));
    EXPECT_EQ(receiver.ReceiveUntilMarker().size(), 0u);
    ASSERT_FALSE(panel.chbSendAutomatically->isChecked()) << "the failure stopped it";

    // A destination that is no address: refused before any socket is used.
    settings.udpClient.dataText = "c0ffee";
    settings.udpClient.address = "fe80::1%nosuch0";
    QTest::mouseClick(panel.btnSend, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return openBox() != nullptr; }));
    EXPECT_EQ(openBox()->text(), "{Cannot send to \"fe80::1%nosuch0\": not an IPv6 address, or its "
                                 "zone is no interface of this host}");
    QTest::keyClick(openBox(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return openBox() == nullptr; }));
}

// A failed name lookup is told in the box translated, the arguments where the translation puts
// them. The lookup is answered here: no name server is asked.
TEST_F(TranslatedTextsTest, AFailedLookupIsShownTranslated) {
    translator.replaced["Cannot resolve host name \"%1\": %2"] = QStringLiteral("%2 <- %1");
    UdpClient named(std::make_unique<HostResolver>([](const std::string& host) {
        return HostResolver::LookupResult{
            false, {}, HostResolver::LookupFailure(host, "Name or service not known")};
    }));
    settings.udpClient.address = "gone.test";
    TfrmUdpClient panel(settings.udpClient, named);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    QTest::mouseClick(PanelControls(panel).btnSend, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([] { return OpenBox() != nullptr; }));
    EXPECT_EQ(OpenBox()->text(), "Name or service not known <- gone.test");
    QTest::keyClick(OpenBox(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([] { return OpenBox() == nullptr; }));
}

// Without a translation the shown text is the English one; a file name holding "%2" is a name,
// not a place for the next argument, in the English and in the shown text alike.
TEST(StatusTextTest, ArgumentsAreFilledInOnceAndReadyMadeTextsStayAsTheyAre) {
    const StatusMessage notice("Settings file %1 was not read whole (%2); its original content "
                               "is kept in %3",
                               "/data/%2/k.json", "line 1", "/data/%2/k.json.bak");
    const std::string english = "Settings file /data/%2/k.json was not read whole (line 1); its "
                                "original content is kept in /data/%2/k.json.bak";
    EXPECT_EQ(notice.Text(), english);
    EXPECT_EQ(TranslatedStatus(notice).toStdString(), english);

    const StatusMessage plain = StatusMessage::Plain("100% sure, %1 stays");
    EXPECT_EQ(plain.Text(), "100% sure, %1 stays");
    EXPECT_EQ(TranslatedStatus(plain).toStdString(), "100% sure, %1 stays");
    EXPECT_TRUE(StatusMessage().IsEmpty());
    EXPECT_FALSE(plain.IsEmpty());
}

} // namespace
