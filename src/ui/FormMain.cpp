#include "FormMain.h"

#include "AppIcon.h"
#include "DesktopFonts.h"
#include "FormAbout.h"
#include "FormSettings.h"
#include "FormStatistics.h"
#include "FormUdpClient.h"
#include "LogFileSetup.h"
#include "LogUnit.h"
#include "PlotModule.h"
#include "StatusText.h"
#include "WindowFrame.h"
#include "files/SafeFile.h"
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
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <new>
#include <utility>

namespace {

constexpr int kMinWidth = 400;
constexpr int kMinHeight = 200;
// Long enough that typing, or a drag of the window, is one change; short enough that little is
// lost.
constexpr int kSettingsWriteDelayMs = 1500;

// The window whose pending change a process exit writes (see WritePendingAtExit).
TfrmMain* windowWritingAtExit = nullptr;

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

// The bar's fields beside the status line exist only while they have something to show: a
// hidden field would still be listed to screen readers.
QLabel* NewStatusField(QStatusBar* bar, const char* name) {
    auto* field = new QLabel(bar);
    field->setObjectName(QString::fromLatin1(name));
    field->setTextFormat(Qt::PlainText);
    return field;
}

void RemoveStatusField(QStatusBar* bar, QLabel*& field) {
    if (field != nullptr) {
        bar->removeWidget(field);
        delete field;
        field = nullptr;
    }
}

// A file's standing trouble in a field of its own that stays while other texts come and go in
// the status line; no trouble removes the field.
void ShowStandingTrouble(QStatusBar* bar, QLabel*& field, const char* name,
                         const StatusMessage& trouble) {
    if (trouble.IsEmpty()) {
        RemoveStatusField(bar, field);
        return;
    }
    const QString text = TranslatedStatus(trouble);
    if (field == nullptr) {
        field = NewStatusField(bar, name);
        // Shares the bar with the status line rather than widening the window.
        field->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        bar->addPermanentWidget(field, 1);
        field->show();
    }
    field->setText(text);
    field->setToolTip(text);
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
    connect(ui->actShowStatistics, &QAction::triggered, this, &TfrmMain::actShowStatisticsExecute);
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
    connect(frmUdpClient, &TfrmUdpClient::settingsEdited, this, &TfrmMain::SettingsEdited);
    settingsWriteTimer = new QTimer(this);
    settingsWriteTimer->setSingleShot(true);
    settingsWriteTimer->setInterval(kSettingsWriteDelayMs);
    connect(settingsWriteTimer, &QTimer::timeout, this, &TfrmMain::WriteEditedSettings);
    statusPaceTimer = new QTimer(this);
    statusPaceTimer->setSingleShot(true);
    connect(statusPaceTimer, &QTimer::timeout, this, [this] {
        if (statusHeld) {
            ShowHeldStatus();
            statusPaceTimer->start(); // the next change waits for the frame after this one
        }
    });
    static const bool exitHookSet = std::atexit([] { WritePendingAtExit(); }) == 0;
    if (exitHookSet) {
        windowWritingAtExit = this;
    }
    SetAppStatusSink(this);

    // The logger's own troubles with its file reach the status line.
    log.SetNoticeMessageCallback(NoticeCallback::Bind<&TfrmMain::OnLogNotice>(this));

    try {
        FormCreate();
    } catch (...) {
        // No window is left to tell or to write at exit: nothing may still point at it.
        if (windowWritingAtExit == this) {
            windowWritingAtExit = nullptr;
        }
        log.SetNoticeMessageCallback({});
        StatusSink* current = SetAppStatusSink(nullptr);
        if (current != this) {
            SetAppStatusSink(current);
        }
        throw;
    }
}

TfrmMain::~TfrmMain() {
    if (windowWritingAtExit == this) {
        windowWritingAtExit = nullptr;
    }
    log.SetNoticeMessageCallback({});
    StatusSink* current = SetAppStatusSink(nullptr);
    if (current != this) {
        SetAppStatusSink(current);
    }
}

// The field exists only while automatic sending runs, at the bar's right end; without it the
// status line reaches that end again.
void TfrmMain::ShowAutoSendFigures(const QString& text) {
    QStatusBar* bar = statusBar();
    if (text.isEmpty()) {
        statusPaceTimer->stop();
        ShowHeldStatus();
        RemoveStatusField(bar, statusAutoSend);
        return;
    }
    if (statusAutoSend == nullptr) {
        statusAutoSend = NewStatusField(bar, "statusAutoSend");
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
    SetStatusLine(FromLocal(text));
}

void TfrmMain::ShowStatusMessage(const StatusMessage& message) {
    SetStatusLine(TranslatedStatus(message));
}

void TfrmMain::SetStatusLine(const QString& text) {
    if (statusAutoSend == nullptr) { // automatic sending is off
        statusHeld = false;
        ui->statusPanel1->setText(text);
        return;
    }
    heldStatus = text;
    statusHeld = true;
    if (!statusPaceTimer->isActive()) {
        ShowHeldStatus();
        const QScreen* shownOn = screen();
        const qreal hertz = shownOn != nullptr ? shownOn->refreshRate() : 0;
        statusPaceTimer->start(hertz >= 1 ? qMax(1, qRound(1000 / hertz)) : 16);
    }
}

void TfrmMain::ShowHeldStatus() {
    if (statusHeld) {
        statusHeld = false;
        ui->statusPanel1->setText(heldStatus);
    }
}

void TfrmMain::FormCreate() {
    settingsLoad = LoadSettingsFile(settings, settingsFileName, PrimaryScreenSize(),
                                    LockFileNameFor(settingsFileName));
    writtenDigest = DigestOf(settings.ToText());
    // The stored size is the window's outer size, so the client area is what the window
    // manager's frame leaves of it. Asked before the window exists: a window that starts
    // maximized then has the right normal size to restore to, and the position given before the
    // window exists places its outer corner.
    frame = RequestFrameMargins();
    positionUnknown = WindowPositionUnknown();
    ApplyStoredSize();
    if (!positionUnknown) {
        move(settings.AppPositionX, settings.AppPositionY);
    }
    ApplyStayOnTop(settings.AlwaysOnTop);
    if (settings.Maximized) {
        setWindowState(windowState() | Qt::WindowMaximized);
    }
    ConfigureLogFile(log, settings, logFileName);
}

// The outer size from the settings, given the frame as now known.
void TfrmMain::ApplyStoredSize() {
    // The least outer size is 400 x 200 too.
    setMinimumSize(QSize(kMinWidth, kMinHeight).shrunkBy(frame));
    resize(QSize(settings.AppWidth, settings.AppHeight).shrunkBy(frame)); // the minimum raises it
    normalFrame =
        QRect(QPoint(settings.AppPositionX, settings.AppPositionY), size().grownBy(frame));
}

void TfrmMain::setVisible(bool visible) {
    QMainWindow::setVisible(visible);
    if (visible && !frameShownFitted) {
        frameShownFitted = true;
        FitToFrameShown();
    }
}

// On Wayland the toolkit draws the frame itself and its size is known only once the window is
// shown (before anything is drawn): the client area is then made what the stored outer size
// leaves, so that the window does not grow by its frame run after run. A window starting
// maximized gets it as the normal size it restores to.
void TfrmMain::FitToFrameShown() {
    if (!positionUnknown) {
        return;
    }
    const QMargins shown = windowHandle() != nullptr ? windowHandle()->frameMargins() : QMargins();
    if (shown == frame) {
        return;
    }
    frame = shown;
    // Resizing a maximized window makes it normal: the state is given back at once, before the
    // compositor has been told of either.
    const Qt::WindowStates states = windowState();
    ApplyStoredSize();
    FitMinimumSize();
    if (windowState() != states) {
        setWindowState(states);
    }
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
    if (!settingsNoticeTold) {
        settingsNoticeTold = true;
        if (!settingsLoad.notice.IsEmpty()) {
            Tell(settingsLoad.notice);
        }
        // Last, so that it stays in the status line: every change made here is lost otherwise.
        if (!settingsLoad.lockNotice.IsEmpty()) {
            Tell(settingsLoad.lockNotice);
            toldWriteFailure = settingsLoad.lockNotice.Text();
            ShowSettingsFileTrouble(settingsLoad.lockNotice);
        }
    }
}

// Any thread, under the logger's lock: only asks the GUI thread to look.
void TfrmMain::OnLogNotice(const StatusMessage&) {
    QMetaObject::invokeMethod(this, &TfrmMain::ShowLogFileTrouble, Qt::QueuedConnection);
}

// The logger's standing trouble with its file, in a field of its own that stays until the
// trouble ends; the log window has the texts too.
void TfrmMain::ShowLogFileTrouble() {
    ShowStandingTrouble(statusBar(), statusLogFile, "statusLogFile", log.FileTrouble());
}

// So is the settings file's, from the first failed write (or another Korvane holding the file)
// until a write succeeds again: every change made meanwhile would be lost at a crash.
void TfrmMain::ShowSettingsFileTrouble(const StatusMessage& trouble) {
    ShowStandingTrouble(statusBar(), statusSettingsFile, "statusSettingsFile", trouble);
}

// Status line (translated) and log (English), for what the user must know about the files.
// A notice is shown at once, also while automatic sending runs: it replaces any held text.
void TfrmMain::Tell(const StatusMessage& message) {
    statusHeld = false;
    toldStatus = TranslatedStatus(message);
    ui->statusPanel1->setText(*toldStatus);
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
    SettingsEdited();
}

void TfrmMain::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    RememberNormalFrame();
    SettingsEdited();
}

void TfrmMain::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) {
        SettingsEdited();
    }
}

void TfrmMain::RememberNormalFrame() {
    if (isVisible() && IsNormalState(windowState())) {
        const QRect shown = frameGeometry();
        normalFrame = positionUnknown ? QRect(normalFrame.topLeft(), shown.size()) : shown;
    }
}

void TfrmMain::closeEvent(QCloseEvent* event) {
    FormCloseQuery();
    event->accept(); // the close is never refused
}

void TfrmMain::StoreGeometry() {
    settings.Maximized = isMaximized();
    if (!settings.Maximized) {
        RememberNormalFrame();
    }
    StoreNormalFrame();
}

// A maximized (or minimized) window keeps the geometry it had when last shown normally.
void TfrmMain::StoreNormalFrame() {
    if (normalFrame.isValid()) {
        settings.AppWidth = normalFrame.width();
        settings.AppHeight = normalFrame.height();
        settings.AppPositionY = normalFrame.y();
        settings.AppPositionX = normalFrame.x();
    }
}

void TfrmMain::SettingsEdited() {
    // While hidden (before the first showing, after the close) the close is what writes.
    if (isVisible()) {
        settingsWriteTimer->start(); // restarted by every change until they stop
    }
}

void TfrmMain::TellSettingsFileTrouble(const StatusMessage& trouble) {
    Tell(trouble);
    toldWriteFailure = trouble.Text();
    ShowSettingsFileTrouble(trouble);
}

void TfrmMain::CreateMissingSettingsFile() {
    if (KindOfPath(settingsFileName) != PathKind::Missing) {
        return;
    }
    StoreGeometry();
    const StatusMessage failure = SaveSettingsFile(settings, settingsFileName, settingsLoad);
    if (failure.IsEmpty()) {
        writtenDigest = DigestOf(settings.ToText());
    }
    // A failure is told with the start's other notices: the folder check says why.
}

bool TfrmMain::SettingsWritePending() const {
    return settingsWriteTimer->isActive();
}

TfrmMain::DocumentDigest TfrmMain::DigestOf(const std::string& document) {
    return {document.size(), std::hash<std::string>{}(document)};
}

// The same write as the close's, when the document differs from the one last written.
void TfrmMain::WriteEditedSettings() {
    StoreGeometry();
    // The document goes again before the write builds its own: it would be held twice.
    DocumentDigest digest;
    StatusMessage failure;
    try {
        digest = DigestOf(settings.ToText());
    } catch (const std::bad_alloc&) {
        failure = NotEnoughMemoryToSave(settingsFileName);
    }
    if (failure.IsEmpty()) {
        if (digest == writtenDigest) {
            return;
        }
        failure = SaveSettingsFile(settings, settingsFileName, settingsLoad);
    }
    if (failure.IsEmpty()) {
        writtenDigest = digest;
        SettingsWrittenAgain();
    } else if (failure.Text() != toldWriteFailure) {
        toldWriteFailure = failure.Text();
        Tell(failure);
        ShowSettingsFileTrouble(failure);
    }
}

// A write succeeded after one that was told had failed (or after another process held the
// file): the notice leaves the status line, and the log says the trouble is over.
void TfrmMain::SettingsWrittenAgain() {
    if (toldWriteFailure.empty()) {
        return;
    }
    toldWriteFailure.clear();
    ShowSettingsFileTrouble({});
    if (toldStatus.has_value() && ui->statusPanel1->text() == *toldStatus) {
        ui->statusPanel1->clear();
    }
    toldStatus.reset();
    log.Print("%s", StatusMessage(QT_TRANSLATE_NOOP("AppStatus", "Settings file %1: written again"),
                                  settingsFileName)
                        .Text()
                        .c_str());
}

// Qt ends the process with exit() when the display connection breaks. A change still waiting
// for its write is written then, from the GUI thread only and without asking the window system
// anything: the geometry is the one last seen.
void TfrmMain::WritePendingAtExit() {
    TfrmMain* window = windowWritingAtExit;
    if (window == nullptr || std::this_thread::get_id() != window->guiThread) {
        return;
    }
    window->frmUdpClient->EndAutoSendRun(); // its totals, as a close logs them
    if (!window->SettingsWritePending()) {
        return;
    }
    windowWritingAtExit = nullptr;
    window->settings.Maximized = window->isMaximized();
    window->StoreNormalFrame();
    const StatusMessage failure =
        SaveSettingsFile(window->settings, window->settingsFileName, window->settingsLoad);
    if (!failure.IsEmpty()) {
        std::fprintf(stderr, "korvane: %s\n", failure.Text().c_str());
    }
}

void TfrmMain::FormCloseQuery() {
    // The run's totals go to the log before anything else can end the process.
    frmUdpClient->EndAutoSendRun();
    settingsWriteTimer->stop(); // this write takes whatever was waiting
    StoreGeometry();
    const StatusMessage saveFailure = SaveSettingsFile(settings, settingsFileName, settingsLoad);
    settingsSaveFailure = saveFailure.Text();
    if (settingsSaveFailure.empty()) {
        SettingsWrittenAgain();
    }
    // The window may be shown again; what the file then holds is for the next write to compare.
    writtenDigest = {};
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
    if (frmLog != nullptr) {
        connect(frmLog, &TfrmLog::settingsEdited, this, &TfrmMain::SettingsEdited,
                Qt::UniqueConnection);
    }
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

void TfrmMain::actShowStatisticsExecute() {
    if (frmStatistics == nullptr) {
        // Made at first use: nobody sees it before, and the figures it shows are kept by the
        // engine whether it exists or not.
        frmStatistics = new TfrmStatistics(
            frmUdpClient->Statistics(),
            plotModules.isEmpty() ? PlotModuleFiles(QCoreApplication::applicationDirPath())
                                  : plotModules,
            this);
        frmStatistics->setObjectName(QStringLiteral("frmStatistics"));
        // Where it was last, at the size it had; a new window centred on the screen.
        frmStatistics->resize(settings.StatisticsWidth, settings.StatisticsHeight);
        if (settings.StatisticsPositionX != -1 || settings.StatisticsPositionY != -1) {
            frmStatistics->move(settings.StatisticsPositionX, settings.StatisticsPositionY);
        } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            frmStatistics->move(area.center() -
                                QPoint(frmStatistics->width() / 2, frmStatistics->height() / 2));
        }
        connect(frmStatistics, &TfrmStatistics::geometryEdited, this, [this] {
            settings.StatisticsWidth = frmStatistics->width();
            settings.StatisticsHeight = frmStatistics->height();
            // Where the window system does not say where windows are, the stored place stays.
            if (QGuiApplication::platformName() != QLatin1String("wayland")) {
                settings.StatisticsPositionX = frmStatistics->pos().x();
                settings.StatisticsPositionY = frmStatistics->pos().y();
            }
            SettingsEdited();
        });
    }
    if (!frmStatistics->isVisible()) {
        frmStatistics->show();
    }
    frmStatistics->raise();
    frmStatistics->activateWindow();
}

void TfrmMain::actShowSettingsExecute() {
    if (frmSettings == nullptr && dialogMakers.settings) {
        frmSettings = dialogMakers.settings();
    }
    if (frmSettings != nullptr) {
        frmSettings->editedSettings = &settings;
        frmSettings->exec();
        SettingsEdited(); // Apply copies the dialog's settings back
        frmUdpClient->StampsChanged();
    }
    ApplyStayOnTop(settings.AlwaysOnTop);
    ConfigureLogFile(log, settings, logFileName);
    if (frmLog != nullptr) {
        frmLog->maxLines = settings.MaxUiLogLines;
    }
}

void TfrmMain::actShowAboutExecute() {
    if (frmAbout == nullptr && dialogMakers.about) {
        frmAbout = dialogMakers.about();
    }
    if (frmAbout != nullptr) {
        frmAbout->exec();
    }
}
