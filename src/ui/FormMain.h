#pragma once

#include "settings/SettingsFile.h"
#include "status/AppStatus.h"

#include <QMainWindow>
#include <QMargins>
#include <QRect>
#include <QStringList>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

class QCloseEvent;
class QLabel;
class QShowEvent;
class QTimer;
class CLog;
class Settings;
class TfrmAbout;
class TfrmLog;
class TfrmSettings;
class TfrmStatistics;
class TfrmUdpClient;
class UdpClient;

namespace Ui {
class TfrmMain;
}

// The main window: hosts the UDP client panel, carries the menu and the status line, restores
// its geometry from the settings when created and writes the settings file when it closes.
class TfrmMain final : public QMainWindow, public StatusSink {
    Q_OBJECT
  public:
    // Reads `settings` from the file `settingsFileName` when created and writes them there when
    // closed; file logging goes to `logFileName`; the panel sends through `client`. The objects
    // must outlive the window.
    TfrmMain(Settings& settings, CLog& log, UdpClient& client, std::string settingsFileName,
             std::string logFileName, QWidget* parent = nullptr);
    ~TfrmMain() override;

    // The status line: panel 1 of the status bar. A message is shown translated.
    void ShowStatus(const std::string& text) override;
    void ShowStatusMessage(const StatusMessage& message) override;

    // The windows the menu opens; any may be null. They must outlive this window's use of them.
    void SetWindows(TfrmSettings* settingsDialog, TfrmAbout* aboutDialog, TfrmLog* logWindow);
    // How to make the dialogs that SetWindows left null, at their first use: nobody sees them
    // before, and making them at start would delay the main window.
    struct DialogMakers {
        std::function<TfrmSettings*()> settings;
        std::function<TfrmAbout*()> about;
    };
    void SetDialogMakers(DialogMakers makers) { dialogMakers = std::move(makers); }

    // Where the statistics window looks for its plot module; by default beside the executable
    // and in the installation's library folder.
    void SetStatisticsPlotModules(QStringList files) { plotModules = std::move(files); }
    // The statistics window, once View > Statistics has made it; null before.
    TfrmStatistics* StatisticsWindow() const { return frmStatistics; }

    const std::string& SettingsFile() const { return settingsFileName; }
    // What the start found in the settings file (the notice is told at the first showing).
    const SettingsLoad& SettingsFileLoad() const { return settingsLoad; }
    // Why the close could not write the settings file, or empty when it could.
    const std::string& SettingsSaveFailure() const { return settingsSaveFailure; }

    // The settings changed (an edit in a window, the window moved, resized or maximized): they
    // are written a moment after the last such change, so that a crash, a kill or a lost display
    // loses at most that moment. Nothing is written when the document is what was last written.
    void SettingsEdited();
    // A change is waiting for that moment.
    bool SettingsWritePending() const;
    // Tells why the settings file cannot be written (status line and log); the notice goes when
    // a later write succeeds, as a failed write's does.
    void TellSettingsFileTrouble(const StatusMessage& trouble);
    // Writes the settings file at once when there is none yet (one named on the command line
    // starts from the defaults), unless another process writes it.
    void CreateMissingSettingsFile();

    void setVisible(bool visible) override;

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    // View > Log: shows the log window when hidden, and brings it to the front.
    void actShowLogExecute();
    // View > Statistics: makes the statistics window at its first use, shows it when hidden and
    // brings it to the front.
    void actShowStatisticsExecute();
    // Configuration > Settings: the settings dialog, then stay-on-top, the log file and the log
    // window's capacity re-applied from the settings, whatever the dialog's outcome.
    void actShowSettingsExecute();
    // Help > About.
    void actShowAboutExecute();

    // Shows the panel's live figures in their field; the empty text removes the field.
    void ShowAutoSendFigures(const QString& text);
    void FormCreate();
    void FormShow();
    void FormCloseQuery();
    void ApplyStayOnTop(bool onTop);
    void FitMinimumSize();
    void ApplyStoredSize();
    void FitToFrameShown();
    void RememberNormalFrame();
    void StoreGeometry();
    void StoreNormalFrame();
    void WriteEditedSettings();
    void SettingsWrittenAgain();
    static void WritePendingAtExit();
    void Tell(const StatusMessage& message);
    // Writes the status line: at once while automatic sending is off, else paced (see below).
    void SetStatusLine(const QString& text);
    // The status line as it is meant to be now, without waiting for the next frame.
    void ShowHeldStatus();
    void OnLogNotice(const StatusMessage& notice);
    void ShowLogFileTrouble();
    void ShowSettingsFileTrouble(const StatusMessage& trouble);

    std::unique_ptr<Ui::TfrmMain> ui;
    // The UDP client panel, the central widget.
    TfrmUdpClient* frmUdpClient = nullptr;
    // The live figures of automatic sending, at the bar's right end; null while it is off.
    QLabel* statusAutoSend = nullptr;
    // A trouble with the log file, kept in view at the bar's right end until it ends (other
    // status texts would replace it at once); null while there is none.
    QLabel* statusLogFile = nullptr;
    QLabel* statusSettingsFile = nullptr;
    // While automatic sending runs a tick may change the status line every millisecond, and
    // each change relays out and repaints the status bar. The label then changes at most once
    // per display frame: a text that comes sooner is held and shown when the frame is over
    // (the last one wins), and the held text is shown at once when the run ends.
    QTimer* statusPaceTimer = nullptr;
    QString heldStatus;
    bool statusHeld = false;
    Settings& settings;
    CLog& log;
    std::string settingsFileName;
    std::string logFileName;
    TfrmSettings* frmSettings = nullptr;
    TfrmAbout* frmAbout = nullptr;
    TfrmLog* frmLog = nullptr;
    DialogMakers dialogMakers;
    TfrmStatistics* frmStatistics = nullptr;
    QStringList plotModules;
    bool logWindowConnected = false;
    bool settingsNoticeTold = false;
    SettingsLoad settingsLoad;
    std::string settingsSaveFailure;
    QTimer* settingsWriteTimer = nullptr;
    // The document the settings file holds, as far as this run knows (none when unknown), as its
    // length and hash: a large payload text would otherwise be held once more for the whole run.
    struct DocumentDigest {
        std::size_t size = 0;
        std::size_t hash = 0;
        bool operator==(const DocumentDigest& other) const {
            return size == other.size && hash == other.hash;
        }
    };
    static DocumentDigest DigestOf(const std::string& document);
    DocumentDigest writtenDigest;
    // The last failure of a write after a change (or that another process writes the file), told
    // once, and the status line's text it was shown as.
    std::string toldWriteFailure;
    std::optional<QString> toldStatus;
    std::thread::id guiThread = std::this_thread::get_id();
    bool restyling = false;
    bool shownOnce = false;
    // Where the window system does not say where windows are, the stored position is kept.
    bool positionUnknown = false;
    bool frameShownFitted = false;
    // The window manager's frame around the window, as it told before the window was shown.
    QMargins frame;
    // The window's outer bounds the last time it was neither maximized nor minimized.
    QRect normalFrame;
};
