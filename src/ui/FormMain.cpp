#include "FormMain.h"

#include "AppIcon.h"
#include "DesktopFonts.h"
#include "FormAbout.h"
#include "FormSettings.h"
#include "FormUdpClient.h"
#include "LogFileSetup.h"
#include "LogUnit.h"
#include "StatusText.h"
#include "WindowFrame.h"
#include "log/CLog.h"
#include "settings/Settings.h"
#include "ui_FormMain.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QScreen>
#include <QShowEvent>
#include <QStatusBar>

#include <cstdio>
#include <utility>

namespace {

constexpr int kMinWidth = 400;
constexpr int kMinHeight = 200;

ScreenSize PrimaryScreenSize() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return {};
    }
    const QRect bounds = screen->geometry();
    return {bounds.width(), bounds.height()};
}

QString FromLocal(const std::string& text) {
    return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
}

bool IsNormalState(Qt::WindowStates state) {
    return !(state & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen));
}

} // namespace

TfrmMain::TfrmMain(Settings& settings, CLog& log, UdpClient& client, std::string settingsFileName,
                   std::string logFileName, QWidget* parent)
    : QMainWindow(parent), ui(std::make_unique<Ui::TfrmMain>()), settings(settings), log(log),
      settingsFileName(std::move(settingsFileName)), logFileName(std::move(logFileName)) {
    ui->setupUi(this);
    setWindowIcon(AppIcon());
    setFont(DesignedFont("Tahoma", 8));
    ui->FileExit->setIcon(AppExitIcon());
    // The long hint "Quits the application" is not set as a status tip: QMainWindow would show it
    // over the status line while the item is hovered.
    connect(ui->actShowLog, &QAction::triggered, this, &TfrmMain::actShowLogExecute);
    connect(ui->actShowSettings, &QAction::triggered, this, &TfrmMain::actShowSettingsExecute);
    connect(ui->actShowAbout, &QAction::triggered, this, &TfrmMain::actShowAboutExecute);
    // The form places the panels in the bar; the second takes the room up to the bar's end.
    ui->StatusBar->addWidget(ui->statusPanel0);
    ui->StatusBar->addWidget(ui->statusPanel1, 1);

    // Built here, not in the form: the panel edits this window's settings and sends through
    // its client.
    frmUdpClient = new TfrmUdpClient(settings.udpClient, client);
    setCentralWidget(frmUdpClient); // makes the main window its parent
    connect(frmUdpClient, &TfrmUdpClient::autoSendFiguresChanged, this,
            &TfrmMain::ShowAutoSendFigures);
    SetAppStatusSink(this);

    // The logger's own troubles with its file reach the status line.
    log.SetNoticeMessageCallback(NoticeCallback::Bind<&TfrmMain::OnLogNotice>(this));

    try {
        FormCreate();
    } catch (...) {
        // No window is left to tell: nothing may still point at it.
        log.SetNoticeCallback({});
        StatusSink* current = SetAppStatusSink(nullptr);
        if (current != this) {
            SetAppStatusSink(current);
        }
        throw;
    }
}

TfrmMain::~TfrmMain() {
    log.SetNoticeMessageCallback({});
    StatusSink* current = SetAppStatusSink(nullptr);
    if (current != this) {
        SetAppStatusSink(current);
    }
}

// The field exists only while automatic sending runs, at the bar's right end; without it the
// status line reaches that end again. (A hidden field would still be listed to screen readers.)
void TfrmMain::ShowAutoSendFigures(const QString& text) {
    QStatusBar* bar = statusBar();
    if (text.isEmpty()) {
        if (statusAutoSend != nullptr) {
            bar->removeWidget(statusAutoSend);
            delete statusAutoSend;
            statusAutoSend = nullptr;
        }
        return;
    }
    if (statusAutoSend == nullptr) {
        statusAutoSend = new QLabel(bar);
        statusAutoSend->setObjectName(QStringLiteral("statusAutoSend"));
        statusAutoSend->setTextFormat(Qt::PlainText);
        statusAutoSend->setAccessibleDescription(tr("Automatic sending: datagrams sent and rate"));
        // Room for large figures from the start, so the status line does not jump as they grow.
        const QString largeFigures =
            QCoreApplication::translate("TfrmUdpClient", "%1 datagrams, %2/s")
                .arg(QStringLiteral("0000000"), QStringLiteral("000000"));
        statusAutoSend->setMinimumWidth(
            statusAutoSend->fontMetrics().horizontalAdvance(largeFigures));
        statusAutoSend->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        bar->addPermanentWidget(statusAutoSend);
        statusAutoSend->show();
    }
    statusAutoSend->setText(text);
}

void TfrmMain::ShowStatus(const std::string& text) {
    ui->statusPanel1->setText(FromLocal(text));
}

void TfrmMain::ShowStatusMessage(const StatusMessage& message) {
    ui->statusPanel1->setText(TranslatedStatus(message));
}

void TfrmMain::FormCreate() {
    settingsLoad = LoadSettingsFile(settings, settingsFileName, PrimaryScreenSize());
    // The stored size is the window's outer size, so the client area is what the window
    // manager's frame leaves of it. Asked before the window exists: a window that starts
    // maximized then has the right normal size to restore to, and the position given before the
    // window exists places its outer corner.
    frame = RequestFrameMargins();
    // The least outer size is 400 x 200 too.
    setMinimumSize(QSize(kMinWidth, kMinHeight).shrunkBy(frame));
    resize(QSize(settings.AppWidth, settings.AppHeight).shrunkBy(frame)); // the minimum raises it
    move(settings.AppPositionX, settings.AppPositionY);
    normalFrame =
        QRect(QPoint(settings.AppPositionX, settings.AppPositionY), size().grownBy(frame));
    ApplyStayOnTop(settings.AlwaysOnTop);
    if (settings.Maximized) {
        setWindowState(windowState() | Qt::WindowMaximized);
    }
    ConfigureLogFile(log, settings, logFileName);
}

void TfrmMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Spontaneous: the window system restoring a minimized window. Restyling: the window
    // re-shown after a change of its stay-on-top style. Neither is a new showing.
    if (event->spontaneous() || restyling) {
        return;
    }
    if (!shownOnce) {
        shownOnce = true;
        FitMinimumSize();
    }
    FormShow();
}

void TfrmMain::FormShow() {
    if (!logWindowConnected) {
        logWindowConnected = true;
        if (frmLog != nullptr) {
            frmLog->maxLines = settings.MaxUiLogLines;
            frmLog->Connect();
        }
    }
    log.Print("Application started");
    if (!settingsLoad.notice.IsEmpty() && !settingsNoticeTold) {
        settingsNoticeTold = true;
        Tell(settingsLoad.notice);
    }
}

// Any thread, under the logger's lock: only asks the GUI thread to look.
void TfrmMain::OnLogNotice(const StatusMessage&) {
    QMetaObject::invokeMethod(this, &TfrmMain::ShowLogFileTrouble, Qt::QueuedConnection);
}

// The logger's standing trouble with its file, in a field of its own that stays until the
// trouble ends; the log window has the texts too.
void TfrmMain::ShowLogFileTrouble() {
    const StatusMessage trouble = log.FileTrouble();
    QStatusBar* bar = statusBar();
    if (trouble.IsEmpty()) {
        if (statusLogFile != nullptr) {
            bar->removeWidget(statusLogFile);
            delete statusLogFile;
            statusLogFile = nullptr;
        }
        return;
    }
    if (statusLogFile == nullptr) {
        statusLogFile = new QLabel(bar);
        statusLogFile->setObjectName(QStringLiteral("statusLogFile"));
        statusLogFile->setTextFormat(Qt::PlainText);
        // Shares the bar with the status line rather than widening the window.
        statusLogFile->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        bar->addPermanentWidget(statusLogFile, 1);
        statusLogFile->show();
    }
    const QString text = TranslatedStatus(trouble);
    statusLogFile->setText(text);
    statusLogFile->setToolTip(text);
}

// Status line (translated) and log (English), for what the user must know about the files.
void TfrmMain::Tell(const StatusMessage& message) {
    ShowStatusMessage(message);
    log.Print("%s", message.Text().c_str());
}

// Once on screen, the window may not become smaller than the panel needs.
void TfrmMain::FitMinimumSize() {
    setMinimumSize(
        layout()->totalMinimumSize().expandedTo(QSize(kMinWidth, kMinHeight).shrunkBy(frame)));
}

void TfrmMain::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    RememberNormalFrame();
}

void TfrmMain::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    RememberNormalFrame();
}

void TfrmMain::RememberNormalFrame() {
    if (isVisible() && IsNormalState(windowState())) {
        normalFrame = frameGeometry();
    }
}

void TfrmMain::closeEvent(QCloseEvent* event) {
    FormCloseQuery();
    event->accept(); // the close is never refused
}

void TfrmMain::FormCloseQuery() {
    settings.Maximized = isMaximized();
    if (!settings.Maximized) {
        RememberNormalFrame();
    }
    // A maximized (or minimized) window keeps the geometry it had when last shown normally.
    if (normalFrame.isValid()) {
        settings.AppWidth = normalFrame.width();
        settings.AppHeight = normalFrame.height();
        settings.AppPositionY = normalFrame.y();
        settings.AppPositionX = normalFrame.x();
    }
    const StatusMessage saveFailure = SaveSettingsFile(settings, settingsFileName, settingsLoad);
    settingsSaveFailure = saveFailure.Text();
    if (!settingsSaveFailure.empty()) {
        // The window is about to go: stderr is where the failure still shows afterwards.
        Tell(saveFailure);
        std::fprintf(stderr, "korvane: %s\n", settingsSaveFailure.c_str());
    }
}

void TfrmMain::ApplyStayOnTop(bool onTop) {
    if (windowFlags().testFlag(Qt::WindowStaysOnTopHint) == onTop) {
        return;
    }
    // Changing the style hides the window; show it again as it was.
    const bool wasVisible = isVisible();
    restyling = true;
    frmUdpClient->SetShowHandlerSuspended(true);
    setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    if (wasVisible) {
        show();
    }
    frmUdpClient->SetShowHandlerSuspended(false);
    restyling = false;
}

void TfrmMain::SetWindows(TfrmSettings* settingsDialog, TfrmAbout* aboutDialog,
                          TfrmLog* logWindow) {
    frmSettings = settingsDialog;
    frmAbout = aboutDialog;
    frmLog = logWindow;
}

void TfrmMain::actShowLogExecute() {
    if (frmLog == nullptr) {
        return;
    }
    if (!frmLog->isVisible()) {
        frmLog->show();
    }
    frmLog->raise();
    frmLog->activateWindow();
}

void TfrmMain::actShowSettingsExecute() {
    if (frmSettings != nullptr) {
        frmSettings->editedSettings = &settings;
        frmSettings->exec();
    }
    ApplyStayOnTop(settings.AlwaysOnTop);
    ConfigureLogFile(log, settings, logFileName);
    if (frmLog != nullptr) {
        frmLog->maxLines = settings.MaxUiLogLines;
    }
}

void TfrmMain::actShowAboutExecute() {
    if (frmAbout != nullptr) {
        frmAbout->exec();
    }
}
