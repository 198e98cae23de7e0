#include "Application.h"

#include "AppIcon.h"
#include "AppPaths.h"
#include "ErrorBox.h"
#include "FileVersion.h"
#include "FormAbout.h"
#include "FormMain.h"
#include "FormSettings.h"
#include "LogUnit.h"
#include "Translations.h"
#include "log/CLog.h"
#include "settings/Settings.h"
#include "status/AppStatus.h"
#include "udp/UdpClient.h"

#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <new>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

Settings appSettings;
UdpClient appUdpClient;

TfrmMain* frmMain = nullptr;
TfrmSettings* frmSettings = nullptr;
TfrmAbout* frmAbout = nullptr;
TfrmLog* frmLog = nullptr;

namespace {

// Memory ran out while the start read or showed the settings file: told in one line; the file is
// not written (a document without what did not fit would replace it).
void TellNoMemoryToStart() {
    const std::string name = SettingsFileName();
    struct stat info {};
    const long long size = ::stat(name.c_str(), &info) == 0 ? info.st_size : -1;
    std::fprintf(stderr,
                 "korvane: not enough memory to start with the settings file %s (%lld bytes); the "
                 "file was left as it is\n",
                 name.c_str(), size);
    std::fflush(stderr);
}

template <class T> void DestroyWindow(T*& window) {
    delete window;
    window = nullptr;
}

// The signal handler's only work: a byte into the socket the event loop watches.
int terminationSocket[2] = {-1, -1};

extern "C" void OnTerminationSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(terminationSocket[1], &byte, 1);
}

} // namespace

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QString::fromLatin1(kAppTitle));
    setApplicationDisplayName(QString::fromLatin1(kAppTitle));
    setDesktopFileName(QStringLiteral("korvane"));
    setWindowIcon(AppIcon());
    // Before any window exists, so that every text is made in the desktop's language.
    InstallTranslations(DesktopLanguages(), TranslationFolders(applicationDirPath()));
    outOfMemory = tr("Out of memory");
}

void Application::CloseOnTerminationSignals() {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, terminationSocket) != 0) {
        return; // the signals keep their default: the process ends at once
    }
    ::fcntl(terminationSocket[1], F_SETFL, O_NONBLOCK);
    auto* notifier = new QSocketNotifier(terminationSocket[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [notifier] {
        char byte = 0;
        [[maybe_unused]] const ssize_t got = ::read(terminationSocket[0], &byte, 1);
        notifier->setEnabled(false); // one close is enough
        if (frmMain != nullptr) {
            frmMain->close();
        }
    });
    struct sigaction action {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
        ::sigaction(number, &action, nullptr);
    }
}

int Application::Run() {
    starting = true;
    try {
        CLog& log = *CLog::Instance();
        frmMain = new TfrmMain(appSettings, log, appUdpClient, SettingsFileName(), LogFileName());
        if (AppFiles().namedOnCommandLine) {
            frmMain->CreateMissingSettingsFile();
        }
        // The dialogs and the log window belong to the main window: they stay above it and do
        // not keep the application running once it has closed. The dialogs are made when the
        // menu first opens them, so the main window comes up without waiting for them; the log
        // window collects texts from the start, so it is made now.
        frmLog = new TfrmLog(log, appSettings, LogFileName(), frmMain);
        frmMain->SetWindows(nullptr, nullptr, frmLog);
        frmMain->SetDialogMakers(TfrmMain::DialogMakers{
            [] { return frmSettings = new TfrmSettings(frmMain); },
            [] {
                frmAbout = new TfrmAbout(
                    QString::fromStdString(GetFileVersionText(ExecutablePath())), frmMain);
                frmAbout->ShowFileLocations(QString::fromLocal8Bit(SettingsFileName().c_str()),
                                            QString::fromLocal8Bit(LogFileName().c_str()));
                return frmAbout;
            }});
        frmMain->show();
        CloseOnTerminationSignals();
        starting = false;
        // Told once, after the main window has connected the log window.
        if (!AppFilesWarning().IsEmpty()) {
            frmMain->TellSettingsFileTrouble(AppFilesWarning());
        }
        exec();
    } catch (const std::bad_alloc&) {
        if (!starting) {
            ShowErrorBoxAndWait(outOfMemory);
        } else {
            TellNoMemoryToStart();
            CLog::DestroyInstance();
            return 1;
        }
    } catch (...) {
        ShowErrorBoxAndWait(CurrentExceptionMessage());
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
    } catch (const std::bad_alloc&) {
        if (starting) {
            // Thrown out of the toolkit's own handling of the first showing: nothing can go on.
            TellNoMemoryToStart();
            std::_Exit(1);
        }
        ShowErrorBox(outOfMemory);
    } catch (...) {
        ShowErrorBox(CurrentExceptionMessage());
    }
    return false;
}
