// The main window with its settings file and log file in a temporary folder, on the known
// 1920 x 1080 offscreen screen. Sends go only to a receiver on 127.0.0.1.
#include "FormMain.h"

#include "FormSettings.h"
#include "FormUdpClient.h"
#include "LogFileSetup.h"
#include "LogUnit.h"
#include "log/CLog.h"
#include "settings/Settings.h"
#include "support/FormControls.h"
#include "support/ModalDriver.h"
#include "support/TempDir.h"
#include "support/UdpTestSupport.h"
#include "udp/UdpClient.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <json/json.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

Json::Value ReadJson(const std::string& fileName) {
    Json::Value root;
    Json::Reader().parse(ReadWholeFile(fileName), root);
    return root;
}

// Counts the writes of one file, through inotify on its folder: a new file renamed over it, or the
// file rewritten in place.
class FileWrites {
  public:
    FileWrites(const std::string& folder, std::string name)
        : fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), name(std::move(name)) {
        inotify_add_watch(fd, folder.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE);
    }
    ~FileWrites() { ::close(fd); }
    FileWrites(const FileWrites&) = delete;
    FileWrites& operator=(const FileWrites&) = delete;

    int Count() {
        alignas(inotify_event) char buffer[4096];
        ssize_t got;
        while ((got = ::read(fd, buffer, sizeof buffer)) > 0) {
            for (char* p = buffer; p < buffer + got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(p);
                if (event->len > 0 && name == event->name) {
                    // A file renamed into place is closed after the rename: one write.
                    const bool renamed = (event->mask & IN_MOVED_TO) != 0;
                    if (renamed || !awaitingClose) {
                        ++count;
                    }
                    awaitingClose = renamed;
                }
                p += sizeof(inotify_event) + event->len;
            }
        }
        return count;
    }

  private:
    int fd;
    std::string name;
    int count = 0;
    bool awaitingClose = false;
};

class FormMainTest : public ::testing::Test {
  protected:
    void SetUp() override {
        settings.SetDefaults();
        settings.udpClient = UdpClientConf();
    }

    void TearDown() override {
        window.reset();
        if (frmLog != nullptr) {
            delete frmLog;
            frmLog = nullptr;
        }
        if (frmSettings != nullptr) {
            delete frmSettings;
            frmSettings = nullptr;
        }
        settings.udpClient = UdpClientConf();
        CLog::DestroyInstance();
    }

    std::string SettingsFile() const { return dir.File("korvane.json"); }
    std::string LogFile() const { return dir.File("korvane.log"); }

    void WriteSettings(const std::string& text) { WriteWholeFile(SettingsFile(), text); }

    TfrmMain& Create() {
        window = std::make_unique<TfrmMain>(settings, *CLog::Instance(), client, SettingsFile(),
                                            LogFile());
        window->SetWindows(frmSettings, nullptr, frmLog);
        return *window;
    }

    TfrmMain& CreateAndShow() {
        Create().show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return *window;
    }

    // Closes the window as the close box does; the close handler runs.
    void CloseWindow() {
        window->close();
        EXPECT_FALSE(window->isVisible());
    }

    Settings settings;
    UdpClient client;
    TempDir dir;
    std::unique_ptr<TfrmMain> window;
    TfrmSettings* frmSettings = nullptr;
    TfrmLog* frmLog = nullptr;
};

TEST_F(FormMainTest, FirstStartWithoutSettingsFile) {
    TfrmMain& w = Create();

    EXPECT_EQ(w.windowTitle(), "Korvane");
    EXPECT_EQ(w.frameGeometry().topLeft(), QPoint(30, 30));
    EXPECT_EQ(w.size(), QSize(400, 300)); // the default width 350 is below the minimum
    EXPECT_FALSE(w.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_FALSE(w.windowState().testFlag(Qt::WindowMaximized));
    EXPECT_EQ(CLog::Instance()->FileName(), "");
    EXPECT_FALSE(w.windowIcon().isNull());

    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    const QWidget& panel = *Named<QWidget>(w, "frmUdpClient");
    const PanelControls c(panel);
    EXPECT_EQ(c.edAddress->text(), "225.1.1.1");
    EXPECT_EQ(c.edPort->text(), "4242");
    EXPECT_EQ(c.lblBytes->text(), "266 B");
    EXPECT_EQ(c.cbSendType->currentText(), "whole buffer");
    // Once on screen the window holds the whole panel above the status bar.
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel.height() >= panel.minimumHeight(); }));
    EXPECT_GE(panel.width(), 409);
    EXPECT_EQ(w.frameGeometry().topLeft(), QPoint(30, 30));
    EXPECT_GE(w.statusBar()->geometry().top(), panel.geometry().bottom());

    CloseWindow();
    const Json::Value root = ReadJson(SettingsFile());
    EXPECT_EQ(root["frmMain"]["AppPositionX"].asInt(), 30);
    EXPECT_EQ(root["frmMain"]["AppPositionY"].asInt(), 30);
    EXPECT_EQ(root["frmMain"]["AppWidth"].asInt(), w.frameGeometry().width());
    EXPECT_EQ(root["frmMain"]["AppHeight"].asInt(), w.frameGeometry().height());
    EXPECT_FALSE(root["frmMain"]["Maximized"].asBool());
    EXPECT_EQ(root["udpClient"]["address"].asString(), "225.1.1.1");
    EXPECT_EQ(root["udpClient"]["dataText"].asString(), UdpClientConf::DefaultDataText());
}

TEST_F(FormMainTest, StoredGeometryIsAppliedAndTheMovedWindowIsStored) {
    WriteSettings(R"({"frmMain": {"AppPositionX": 100, "AppPositionY": 120, "AppWidth": 600,
                      "AppHeight": 450}})");
    TfrmMain& w = CreateAndShow();
    EXPECT_EQ(w.frameGeometry(), QRect(100, 120, 600, 450));

    w.move(200, 210);
    w.resize(700, 500);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.frameGeometry() == QRect(200, 210, 700, 500); }));
    CloseWindow();

    const Json::Value frm = ReadJson(SettingsFile())["frmMain"];
    EXPECT_EQ(frm["AppPositionX"].asInt(), 200);
    EXPECT_EQ(frm["AppPositionY"].asInt(), 210);
    EXPECT_EQ(frm["AppWidth"].asInt(), 700);
    EXPECT_EQ(frm["AppHeight"].asInt(), 500);
}

TEST_F(FormMainTest, NarrowStoredWidthIsRaisedToTheMinimum) {
    WriteSettings(R"({"frmMain": {"AppWidth": 300, "AppHeight": 200}})");
    TfrmMain& w = Create();
    EXPECT_EQ(settings.AppWidth, 300);
    EXPECT_EQ(w.width(), 400);
    EXPECT_EQ(w.height(), 200);
}

TEST_F(FormMainTest, ClosingAMaximizedWindowKeepsTheLastNormalGeometry) {
    WriteSettings(R"({"frmMain": {"AppPositionX": 100, "AppPositionY": 120, "AppWidth": 600,
                      "AppHeight": 450}})");
    TfrmMain& w = CreateAndShow();
    w.move(150, 160);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.frameGeometry().topLeft() == QPoint(150, 160); }));
    w.showMaximized();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.width() > 600; }));
    CloseWindow();

    const Json::Value frm = ReadJson(SettingsFile())["frmMain"];
    EXPECT_TRUE(frm["Maximized"].asBool());
    EXPECT_EQ(frm["AppPositionX"].asInt(), 150);
    EXPECT_EQ(frm["AppPositionY"].asInt(), 160);
    EXPECT_EQ(frm["AppWidth"].asInt(), 600);
    EXPECT_EQ(frm["AppHeight"].asInt(), 450);

    // The next start is maximized at once, and restoring returns to that normal geometry.
    window.reset();
    TfrmMain& again = CreateAndShow();
    EXPECT_TRUE(again.isMaximized());
    again.showNormal();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return again.frameGeometry() == QRect(150, 160, 600, 450); }));
    CloseWindow();
    EXPECT_FALSE(ReadJson(SettingsFile())["frmMain"]["Maximized"].asBool());
}

// With window frames (a window manager; the test_app_ui_with_frames run) a window that starts
// maximized must come back, when restored, at the stored outer size, run after run.
TEST_F(FormMainTest, FramedMaximizedStartRestoresToTheStoredOuterSize) {
    WriteSettings(R"({"frmMain": {"AppPositionX": 100, "AppPositionY": 120, "AppWidth": 600,
                      "AppHeight": 450, "Maximized": true}})");
    for (int run = 0; run < 3; ++run) {
        TfrmMain& w = CreateAndShow();
        if (w.frameGeometry().size() == w.size()) {
            GTEST_SKIP() << "no window frames on this platform";
        }
        ASSERT_TRUE(w.isMaximized());
        w.showNormal();
        ASSERT_TRUE(QTest::qWaitFor([&] { return w.frameGeometry() == QRect(100, 120, 600, 450); }))
            << "run " << run << ": " << w.frameGeometry().width() << "x"
            << w.frameGeometry().height();
        w.showMaximized();
        ASSERT_TRUE(QTest::qWaitFor([&] { return w.isMaximized(); }));
        CloseWindow();
        window.reset();
        const Json::Value frm = ReadJson(SettingsFile())["frmMain"];
        EXPECT_EQ(frm["AppWidth"].asInt(), 600);
        EXPECT_EQ(frm["AppHeight"].asInt(), 450);
    }
}

TEST_F(FormMainTest, ClosingIsNeverRefusedEvenWhenTheFileCannotBeWritten) {
    std::filesystem::create_directory(SettingsFile()); // a folder where the file should go
    TfrmMain& w = CreateAndShow();
    CloseWindow();
    EXPECT_FALSE(w.isVisible());
}

// What the files did is told where the user looks: a settings file not read whole and a log
// file that cannot be opened in the status bar (kept in view) and the log window at the start, a
// settings file that cannot be written in the status line at the close.
TEST_F(FormMainTest, FileTroublesAreToldInTheStatusLineAndTheLog) {
    WriteSettings("{\"Logging\": {\"LogToFile\": true, \"MaxFileSize\": \"big\"}}");
    std::filesystem::create_directory(LogFile());
    frmLog = new TfrmLog(*CLog::Instance(), settings, LogFile());
    TfrmMain& w = CreateAndShow();
    const MainControls m(w);
    const QString notRead = QString::fromStdString(w.SettingsFileLoad().notice.Text());
    EXPECT_TRUE(notRead.contains("was not read whole (\"MaxFileSize\" in \"Logging\" (line 1)"))
        << notRead.toStdString();
    const QString logTrouble =
        "Log file " + QString::fromStdString(LogFile()) + ": cannot open (Is a directory)";
    auto logFileField = [&w] { return w.findChild<QLabel*>(QStringLiteral("statusLogFile")); };
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return logFileField() != nullptr && logFileField()->text().contains(logTrouble); }));
    // The log file's trouble stays in view while other texts come and go in the status line.
    SetAppStatus("Sent 3 byte(s)");
    QCoreApplication::processEvents();
    EXPECT_EQ(m.statusPanel1->text(), "Sent 3 byte(s)");
    ASSERT_NE(logFileField(), nullptr);
    EXPECT_TRUE(logFileField()->text().contains(logTrouble));
    EXPECT_TRUE(logFileField()->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] {
        const QString shown = frmLog->findChild<QTextEdit*>("redMain")->toPlainText();
        return shown.contains(notRead) && shown.contains("cannot open (Is a directory)");
    })) << frmLog->findChild<QTextEdit*>("redMain")->toPlainText().toStdString();
    // Showing the log window sets its "Log to file" box as it is: the same trouble is not told
    // again.
    frmLog->show();
    CLog::Instance()->Print("log window shown");
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return frmLog->findChild<QTextEdit*>("redMain")->toPlainText().contains("log window shown");
    }));
    EXPECT_EQ(frmLog->findChild<QTextEdit*>("redMain")->toPlainText().count(logTrouble), 1);

    // Until the trouble ends: here by file logging switched off.
    CLog::Instance()->SetLogFile("");
    EXPECT_TRUE(QTest::qWaitFor([&] { return logFileField() == nullptr; }));

    ASSERT_EQ(::chmod(SettingsFile().c_str(), 0444), 0);
    CloseWindow();
    EXPECT_EQ(w.SettingsSaveFailure(),
              "Settings were not saved: " + SettingsFile() + " is read-only; it was left as it is");
    EXPECT_EQ(m.statusPanel1->text().toStdString(), w.SettingsSaveFailure());
}

// A settings file that cannot be written stays told in the status bar while changes are lost,
// whatever the status line shows meanwhile, until a write succeeds again.
TEST_F(FormMainTest, ASettingsWriteFailureStaysInViewUntilAWriteSucceeds) {
    WriteSettings(R"({"udpClient": {"port": 4242}})");
    TfrmMain& w = CreateAndShow();
    const MainControls m(w);
    auto field = [&w] { return w.findChild<QLabel*>(QStringLiteral("statusSettingsFile")); };
    EXPECT_EQ(field(), nullptr);
    ASSERT_EQ(::chmod(SettingsFile().c_str(), 0444), 0);
    auto typeIntoPort = [&w](const char* text) {
        Named<QLineEdit>(w, "edPort")->setFocus();
        QTest::keyClick(Named<QLineEdit>(w, "edPort"), Qt::Key_End);
        QTest::keyClicks(Named<QLineEdit>(w, "edPort"), text);
    };
    typeIntoPort("1");
    const QString failure = QString::fromStdString("Settings were not saved: " + SettingsFile() +
                                                   " is read-only; it was left as it is");
    ASSERT_TRUE(QTest::qWaitFor([&] { return field() != nullptr; }, 10000));
    EXPECT_EQ(field()->text(), failure);
    SetAppStatus("Sent 3 byte(s)");
    typeIntoPort("2");
    QCoreApplication::processEvents();
    EXPECT_EQ(m.statusPanel1->text(), "Sent 3 byte(s)");
    ASSERT_NE(field(), nullptr);
    EXPECT_TRUE(field()->isVisible());
    EXPECT_EQ(field()->text(), failure);

    ASSERT_EQ(::chmod(SettingsFile().c_str(), 0644), 0);
    typeIntoPort("3");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return ReadJson(SettingsFile())["udpClient"]["port"] == 4242123; }, 10000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return field() == nullptr; }));
}

TEST_F(FormMainTest, MenuAndStatusBar) {
    TfrmMain& w = CreateAndShow();
    const MainControls m(w);
    const QList<QAction*> menus = w.menuBar()->actions();
    ASSERT_EQ(menus.size(), 4);
    EXPECT_EQ(menus[0]->text(), "&File");
    EXPECT_EQ(menus[1]->text(), "&View");
    EXPECT_EQ(menus[2]->text(), "&Configuration");
    EXPECT_EQ(menus[3]->text(), "&Help");
    EXPECT_EQ(m.miFile->actions().value(0), m.FileExit);
    EXPECT_EQ(m.FileExit->text(), "E&xit");
    EXPECT_EQ(m.FileExit->toolTip(), "Exit");
    EXPECT_TRUE(m.FileExit->statusTip().isEmpty()) << "a status tip would cover the status line";
    EXPECT_FALSE(m.FileExit->icon().isNull());
    EXPECT_EQ(m.miView->actions().value(0)->text(), "&Log");
    EXPECT_EQ(m.miSettings->actions().value(0)->text(), "&Settings");
    EXPECT_EQ(m.miHelp->actions().value(0)->text(), "&About");

    const int width = w.width();
    const std::string longText = std::string(500, 'x') + "<b>end</b>";
    SetAppStatus(longText);
    EXPECT_EQ(m.statusPanel1->text().toStdString(), longText);
    EXPECT_EQ(m.statusPanel1->textFormat(), Qt::PlainText); // shown as it is, not as markup
    EXPECT_EQ(m.statusPanel0->text(), "");
    EXPECT_EQ(m.statusPanel0->width(), 20);
    QCoreApplication::processEvents();
    EXPECT_EQ(w.width(), width); // a long text does not widen the window
    EXPECT_EQ(m.statusPanel1->geometry().left(),
              m.statusPanel0->geometry().right() + 1 + w.statusBar()->layout()->spacing());
    SetAppStatus("");
    EXPECT_EQ(m.statusPanel1->text(), "");
}

// A status text longer than the line's room (a narrow window, the figures of automatic sending
// beside it, a longer translation) is drawn up to an ellipsis, not cut in the middle of a word;
// the label's text, which a screen reader reads, stays whole.
TEST_F(FormMainTest, AStatusTextTooLongForTheLineEndsInAnEllipsis) {
    TfrmMain& w = CreateAndShow();
    const MainControls m(w);
    const QString text = QStringLiteral(
        "Cannot send 65507 bytes to receiver.example.org:4242: No buffer space available, "
        "try again later or lower the rate");
    SetAppStatus(text.toStdString());
    QCoreApplication::processEvents();
    const QRect room = m.statusPanel1->contentsRect();
    ASSERT_GT(m.statusPanel1->fontMetrics().horizontalAdvance(text), room.width());
    EXPECT_EQ(m.statusPanel1->text(), text);

    // What it shows is what a label with the shortened text shows in its place.
    QLabel shortened(w.statusBar());
    shortened.setGeometry(m.statusPanel1->geometry());
    shortened.setText(m.statusPanel1->fontMetrics().elidedText(text, Qt::ElideRight, room.width()));
    ASSERT_TRUE(shortened.text().endsWith(QChar(0x2026)));
    EXPECT_EQ(m.statusPanel1->grab().toImage(), shortened.grab().toImage());
}

TEST_F(FormMainTest, FileExitClosesThroughTheCloseHandler) {
    TfrmMain& w = CreateAndShow();
    const MainControls m(w);
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    QLineEdit* edPort = Named<QLineEdit>(w, "edPort");
    edPort->setFocus();
    QTest::keyClick(edPort, Qt::Key_End);
    QTest::keyClicks(edPort, "1");

    QMenuBar* bar = w.menuBar();
    QTest::mouseClick(bar, Qt::LeftButton, {},
                      bar->actionGeometry(m.miFile->menuAction()).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.miFile->isVisible(); }));
    QTest::mouseClick(m.miFile, Qt::LeftButton, {}, m.miFile->actionGeometry(m.FileExit).center());

    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.isVisible(); }));
    EXPECT_EQ(ReadJson(SettingsFile())["udpClient"]["port"].asInt(), 42421);
}

TEST_F(FormMainTest, ShowingLogsAndConnectsTheLogWindowOnce) {
    // Flush, so that the file shows each text at once.
    WriteSettings(R"({"Logging": {"LogToFile": true, "Flush": true, "MaxUiLogLines": 200}})");
    frmLog = new TfrmLog(*CLog::Instance(), settings, LogFile());
    TfrmMain& w = Create();
    EXPECT_EQ(CLog::Instance()->FileName(), LogFile());
    EXPECT_EQ(frmLog->maxLines, 1000u); // not before the first showing

    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_EQ(frmLog->maxLines, 200u);
    EXPECT_EQ(ReadWholeFile(LogFile()), "Application started\n");

    // Minimizing and restoring is not a new showing; hiding and showing is.
    frmLog->maxLines = 7;
    w.showMinimized();
    w.showNormal();
    QCoreApplication::processEvents();
    EXPECT_EQ(ReadWholeFile(LogFile()), "Application started\n");
    w.hide();
    w.show();
    EXPECT_EQ(ReadWholeFile(LogFile()), "Application started\nApplication started\n");
    EXPECT_EQ(frmLog->maxLines, 7u); // connected at the first showing only
}

TEST_F(FormMainTest, SettingsActionReappliesWhateverTheDialogDid) {
    frmSettings = new TfrmSettings;
    frmLog = new TfrmLog(*CLog::Instance(), settings, LogFile());
    TfrmMain& w = CreateAndShow();
    const MainControls m(w);
    ASSERT_EQ(ReadWholeFile(LogFile()), ""); // no log file yet
    SetAppStatus("before");

    // The dialog applies new values and is closed; the action then applies them to the window.
    bool sawDialog = false;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (QApplication::activeModalWidget() == frmSettings) {
            EXPECT_EQ(frmSettings->editedSettings, &settings);
            settings.AlwaysOnTop = true;
            settings.LogToFile = true;
            settings.Flush = true;
            settings.MaxUiLogLines = 100;
            sawDialog = true;
            frmSettings->reject();
        }
    });
    closer.start(10);
    QTest::mouseClick(w.menuBar(), Qt::LeftButton, {},
                      w.menuBar()->actionGeometry(m.miSettings->menuAction()).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.miSettings->isVisible(); }));
    QTest::mouseClick(m.miSettings, Qt::LeftButton, {},
                      m.miSettings->actionGeometry(m.actShowSettings).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return sawDialog && !frmSettings->isVisible(); }));
    closer.stop();

    EXPECT_TRUE(w.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(CLog::Instance()->FileName(), LogFile());
    EXPECT_EQ(frmLog->maxLines, 100u);
    // Re-showing the restyled window is not a new showing: nothing logged, panel left alone.
    EXPECT_EQ(m.statusPanel1->text(), "before");
    CLog::Instance()->Print("marker");
    EXPECT_EQ(ReadWholeFile(LogFile()), "marker\n");
}

TEST_F(FormMainTest, LogFileSettingsApplyFlushAndSizeLimit) {
    settings.LogToFile = true;
    settings.Flush = true;
    settings.MaxFileSize = 64;
    ConfigureLogFile(*CLog::Instance(), settings, LogFile());
    for (int i = 0; i < 10; ++i) {
        CLog::Instance()->Print("line %02d of the log file", i);
    }
    // Flushed after every write: the files hold the texts without closing the logger, and the
    // size limit moved the file aside on the way (each text here takes a new file past 64).
    const std::string pointer = "Earlier lines of this log are in " + LogFile() + ".1\n";
    EXPECT_EQ(ReadWholeFile(LogFile()), pointer);
    EXPECT_EQ(ReadWholeFile(LogFile() + ".1"), pointer + "line 09 of the log file\n");

    settings.LogToFile = false;
    ConfigureLogFile(*CLog::Instance(), settings, LogFile());
    EXPECT_EQ(CLog::Instance()->FileName(), "");
}

TEST_F(FormMainTest, SettingsFileStatesAreShownByThePanelAndAutomaticSendingStarts) {
    UdpReceiver receiver;
    WriteSettings(R"({"udpClient": {"address": "127.0.0.1", "port": )" +
                  std::to_string(receiver.Port()) +
                  R"(, "datagramsPerTickMin": 0, "datagramsPerTickMax": 2, "sendType": 1,
                  "autoSend": true, "sendIntervalMin": 30, "sendIntervalMax": 30,
                  "dataText": "0102030405"}})");
    TfrmMain& w = CreateAndShow();
    const MainControls m(w);
    const QWidget& panel = *Named<QWidget>(w, "frmUdpClient");
    const PanelControls c(panel);
    EXPECT_EQ(c.cbDatagramsPerTickMin->currentIndex(), -1);
    EXPECT_EQ(c.cbSendType->currentText(), "random buffer fragment");
    EXPECT_TRUE(c.chbSendAutomatically->isChecked());

    std::optional<ReceivedDatagram> got;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (got = receiver.Receive(0)).has_value(); }));
    EXPECT_LE(got->bytes.size(), 5u);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.statusPanel1->text().startsWith("Sent "); }));

    // The live figures sit at the bar's right end, beside the status line, while sending runs.
    ASSERT_TRUE(QTest::qWaitFor([&] { return AutoSendField(w) != nullptr; }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return AutoSendField(w)->text().contains(" datagrams, "); }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(AutoSendField(w)->isVisible());
    EXPECT_GT(AutoSendField(w)->geometry().left(), m.statusPanel1->geometry().right());
    EXPECT_GE(AutoSendField(w)->geometry().right() + 30, w.statusBar()->width());
    c.chbSendAutomatically->setChecked(false);
    EXPECT_EQ(AutoSendField(w), nullptr);
    QCoreApplication::processEvents();
    EXPECT_EQ(w.statusBar()->findChildren<QLabel*>().size(), 2)
        << "without the field the status line runs to the bar's end";
    c.chbSendAutomatically->setChecked(true);

    CloseWindow();
    const Json::Value conf = ReadJson(SettingsFile())["udpClient"];
    EXPECT_EQ(conf["datagramsPerTickMin"].asUInt(), 0u);
    EXPECT_EQ(conf["sendType"].asUInt(), 1u);
    EXPECT_TRUE(conf["autoSend"].asBool());
}

// A payload text too large to show comes back from the close byte for byte while nothing was
// typed; what is typed into the empty memo replaces it.
TEST_F(FormMainTest, APayloadTextTooLargeToShowIsWrittenBackUntilTextIsTyped) {
    std::string large = "0x";
    for (std::size_t i = 0; i < (2u << 20) / 10; ++i) {
        large += R"(c0ffee\n\\\"\t)"; // escapes to write back as they were read
    }
    WriteSettings(R"({"udpClient": {"address": "127.0.0.1", "dataText": ")" + large + R"("}})");
    const std::string original = ReadJson(SettingsFile())["udpClient"]["dataText"].asString();
    ASSERT_GE(original.size(), 2u << 20);
    {
        TfrmMain& w = CreateAndShow();
        const PanelControls c(*Named<QWidget>(w, "frmUdpClient"));
        EXPECT_TRUE(c.memo->toPlainText().isEmpty());
        EXPECT_FALSE(c.memo->isReadOnly());
        EXPECT_FALSE(c.memo->placeholderText().isEmpty());
        CloseWindow();
    }
    EXPECT_EQ(ReadJson(SettingsFile())["udpClient"]["dataText"].asString(), original);

    window.reset();
    settings.udpClient = UdpClientConf();
    TfrmMain& w = CreateAndShow();
    const PanelControls c(*Named<QWidget>(w, "frmUdpClient"));
    EXPECT_TRUE(c.memo->toPlainText().isEmpty());
    c.memo->setFocus();
    QTest::keyClicks(c.memo, "ab");
    EXPECT_EQ(c.lblBytes->text(), "1 B");
    CloseWindow();
    EXPECT_EQ(ReadJson(SettingsFile())["udpClient"]["dataText"].asString(), "ab");
}

// Ticks a millisecond apart change the status line faster than a screen shows it; when sending
// stops, the line says what the last datagram was, whatever the line showed a moment before.
TEST_F(FormMainTest, StoppedSendingLeavesTheLastDatagramInTheStatusLine) {
    UdpReceiver receiver;
    WriteSettings(R"({"udpClient": {"address": "127.0.0.1", "port": )" +
                  std::to_string(receiver.Port()) +
                  R"(, "datagramsPerTickMin": 4, "datagramsPerTickMax": 4, "sendType": 1,
                  "autoSend": true, "sendIntervalMin": 1, "sendIntervalMax": 1,
                  "dataText": ")" +
                  std::string(400, '7') + R"("}})");
    TfrmMain& w = CreateAndShow();
    const MainControls m(w);
    const PanelControls c(*Named<QWidget>(w, "frmUdpClient"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.statusPanel1->text().startsWith("Sent "); }));
    const QString seen = m.statusPanel1->text();
    // Many ticks later, and the line has moved on with them.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return AutoSendField(w) != nullptr &&
               AutoSendField(w)->text().section(' ', 0, 0).toInt() >= 400;
    }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.statusPanel1->text() != seen; }));
    c.chbSendAutomatically->setChecked(false);
    const std::string last = m.statusPanel1->text().toStdString();
    const std::vector<ReceivedDatagram> got = receiver.ReceiveUntilMarker();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(last, "Sent " + std::to_string(got.back().bytes.size()) + " byte(s)");
    // Nothing held back shows up later (a few frames on).
    QTest::qWait(50);
    EXPECT_EQ(m.statusPanel1->text().toStdString(), last);
}

// A change of each kind reaches the file a moment later, in one write however many steps it
// took, and before the close.
struct EditCase {
    const char* name;
    std::function<void(TfrmMain&, TfrmLog&)> edit;
    std::function<bool(const Json::Value&)> written;
    friend void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }
};

class FormMainWriteAfterEditTest : public FormMainTest,
                                   public ::testing::WithParamInterface<EditCase> {};

TEST_P(FormMainWriteAfterEditTest, OneWriteSoonAfterTheLastChange) {
    WriteSettings(R"({"frmMain": {"AppPositionX": 100, "AppPositionY": 120, "AppWidth": 600,
                      "AppHeight": 450}, "udpClient": {"port": 4242}})");
    frmSettings = new TfrmSettings;
    frmLog = new TfrmLog(*CLog::Instance(), settings, LogFile());
    TfrmMain& w = CreateAndShow();
    FileWrites writes(dir.Path().string(), "korvane.json");

    GetParam().edit(w, *frmLog);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return GetParam().written(ReadJson(SettingsFile())); }, 10000))
        << ReadWholeFile(SettingsFile());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.SettingsWritePending(); }));
    EXPECT_EQ(writes.Count(), 1);
    EXPECT_TRUE(w.isVisible());
}

INSTANTIATE_TEST_SUITE_P(
    Edits, FormMainWriteAfterEditTest,
    ::testing::Values(
        EditCase{
            "PortTyped",
            [](TfrmMain& w, TfrmLog&) {
                Named<QLineEdit>(w, "edPort")->setFocus();
                QTest::keyClick(Named<QLineEdit>(w, "edPort"), Qt::Key_End);
                QTest::keyClicks(Named<QLineEdit>(w, "edPort"), "12");
            },
            [](const Json::Value& root) { return root["udpClient"]["port"].asInt() == 424212; }},
        EditCase{"LogToFileChecked",
                 [](TfrmMain&, TfrmLog& logWindow) {
                     logWindow.findChild<QCheckBox*>("chbLogToFile")->setChecked(true);
                 },
                 [](const Json::Value& root) { return root["Logging"]["LogToFile"].asBool(); }},
        EditCase{"SettingsApplied",
                 [](TfrmMain& w, TfrmLog&) {
                     WhenModal<TfrmSettings>([](TfrmSettings* dialog) {
                         dialog->findChild<QCheckBox*>("chbAlwaysOnTop")->setChecked(true);
                         dialog->findChild<QPushButton*>("btnApply")->click();
                     });
                     MainControls(w).actShowSettings->trigger();
                 },
                 [](const Json::Value& root) { return root["frmMain"]["AlwaysOnTop"].asBool(); }},
        EditCase{"WindowMovedInSteps",
                 [](TfrmMain& w, TfrmLog&) {
                     for (int x : {130, 160, 200}) {
                         w.move(x, 210);
                         QCoreApplication::processEvents();
                     }
                 },
                 [](const Json::Value& root) {
                     return root["frmMain"]["AppPositionX"].asInt() == 200 &&
                            root["frmMain"]["AppPositionY"].asInt() == 210;
                 }},
        EditCase{"WindowMaximized", [](TfrmMain& w, TfrmLog&) { w.showMaximized(); },
                 [](const Json::Value& root) {
                     // The normal bounds stay, as at the close.
                     return root["frmMain"]["Maximized"].asBool() &&
                            root["frmMain"]["AppWidth"].asInt() == 600 &&
                            root["frmMain"]["AppPositionX"].asInt() == 100;
                 }}),
    [](const ::testing::TestParamInfo<EditCase>& info) { return std::string(info.param.name); });

// Changes that leave the document as the file holds it write nothing; the close writes all the
// same.
TEST_F(FormMainTest, NoWriteWhileNothingChanged) {
    WriteSettings(R"({"frmMain": {"AppPositionX": 100, "AppPositionY": 120, "AppWidth": 600,
                      "AppHeight": 450}, "udpClient": {"port": 4242}})");
    TfrmMain& w = CreateAndShow();
    FileWrites writes(dir.Path().string(), "korvane.json");

    Named<QLineEdit>(w, "edPort")->setFocus();
    QTest::keyClick(Named<QLineEdit>(w, "edPort"), Qt::Key_End);
    QTest::keyClicks(Named<QLineEdit>(w, "edPort"), "7");
    QTest::keyClick(Named<QLineEdit>(w, "edPort"), Qt::Key_Backspace);
    w.move(150, 150);
    QCoreApplication::processEvents();
    w.move(100, 120);
    ASSERT_TRUE(w.SettingsWritePending());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.SettingsWritePending(); }, 10000));
    EXPECT_EQ(writes.Count(), 0);

    CloseWindow();
    EXPECT_EQ(writes.Count(), 1);
}

// The settings dialog is made when the menu first opens it, once, and then opened again as it is.
TEST_F(FormMainTest, TheSettingsDialogIsMadeAtItsFirstUseOnly) {
    TfrmMain& w = CreateAndShow();
    int made = 0;
    w.SetDialogMakers(TfrmMain::DialogMakers{[&] {
                                                 ++made;
                                                 return frmSettings = new TfrmSettings(&w);
                                             },
                                             {}});
    EXPECT_EQ(made, 0);
    for (int i = 0; i < 2; ++i) {
        WhenModal<TfrmSettings>([](TfrmSettings* dialog) { dialog->reject(); });
        MainControls(w).actShowSettings->trigger();
        EXPECT_EQ(made, 1) << "opening " << i;
    }
    EXPECT_NO_THROW(MainControls(w).actShowAbout->trigger()) << "no about dialog, no maker";
    frmSettings = nullptr; // the main window's child: goes with it
}

} // namespace
