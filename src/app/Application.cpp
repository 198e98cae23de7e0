#include "Application.h"

#include "AppIcon.h"
#include "AppPaths.h"
#include "ErrorBox.h"
#include "FileVersion.h"
#include "FormAbout.h"
#include "FormMain.h"
#include "FormSettings.h"
#include "LogUnit.h"
#include "log/CLog.h"
#include "settings/Settings.h"
#include "status/AppStatus.h"
#include "udp/UdpClient.h"

#include <exception>

Settings appSettings;
UdpClient appUdpClient;

TfrmMain* frmMain = nullptr;
TfrmSettings* frmSettings = nullptr;
TfrmAbout* frmAbout = nullptr;
TfrmLog* frmLog = nullptr;

namespace {

template <class T> void DestroyWindow(T*& window) {
    delete window;
    window = nullptr;
}

} // namespace

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QString::fromLatin1(kAppTitle));
    setApplicationDisplayName(QString::fromLatin1(kAppTitle));
    setDesktopFileName(QStringLiteral("korvane"));
    setWindowIcon(AppIcon());
}

int Application::Run() {
    try {
        CLog& log = *CLog::Instance();
        frmMain = new TfrmMain(appSettings, log, appUdpClient, SettingsFileName(), LogFileName());
        // The dialogs and the log window belong to the main window: they stay above it and do
        // not keep the application running once it has closed.
        frmSettings = new TfrmSettings(frmMain);
        frmAbout =
            new TfrmAbout(QString::fromStdString(GetFileVersionText(ExecutablePath())), frmMain);
        frmAbout->ShowFileLocations(QString::fromLocal8Bit(SettingsFileName().c_str()),
                                    QString::fromLocal8Bit(LogFileName().c_str()));
        frmLog = new TfrmLog(log, appSettings, LogFileName(), frmMain);
        frmMain->SetWindows(frmSettings, frmAbout, frmLog);
        frmMain->show();
        // Told once, after the main window has connected the log window.
        if (!AppFilesWarning().empty()) {
            SetAppStatus(AppFilesWarning());
            log.Print("%s", AppFilesWarning().c_str());
        }
        exec();
    } catch (const std::exception& e) {
        ShowErrorBoxAndWait(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        ShowErrorBoxAndWait(QString());
    }
    // Shutdown order: the log window takes its callback back from the logger as it goes, the
    // main window (the others' parent) goes last, and the logger after every window.
    DestroyWindow(frmLog);
    DestroyWindow(frmAbout);
    DestroyWindow(frmSettings);
    DestroyWindow(frmMain);
    CLog::DestroyInstance();
    return 0;
}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        ShowErrorBox(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        ShowErrorBox(QString());
    }
    return false;
}
