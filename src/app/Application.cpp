#include "app/Application.h"

#include "app/AppIcon.h"
#include "app/ErrorBox.h"
#include "app/FormAbout.h"
#include "app/FormMain.h"
#include "log/CLog.h"
#include "log/LogUnit.h"
#include "settings/FormSettings.h"

#include <QMessageBox>

#include <cstdio>
#include <exception>

namespace {

bool errorBoxOpen = false;

template <class T> void DestroyWindow(T*& window) {
    delete window;
    window = nullptr;
}

} // namespace

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QString::fromLatin1(Title));
    setApplicationDisplayName(QString::fromLatin1(Title));
    setDesktopFileName(QStringLiteral("korvane"));
    setWindowIcon(AppIcon());
}

int Application::Run() {
    try {
        frmMain = new TfrmMain;
        // The dialogs and the log window belong to the main window: they stay above it and do
        // not keep the application running once it has closed.
        frmSettings = new TfrmSettings(frmMain);
        frmAbout = new TfrmAbout(frmMain);
        frmLog = new TfrmLog(frmMain);
        frmMain->show();
        exec();
    } catch (const std::exception& e) {
        ShowException(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        ShowException(QString());
    }
    // Nothing may log into the log window once it is gone.
    if (frmLog != nullptr) {
        CLog::Instance()->SetCallback(LogCallback());
    }
    DestroyWindow(frmLog);
    DestroyWindow(frmAbout);
    DestroyWindow(frmSettings);
    DestroyWindow(frmMain);
    return 0;
}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        ShowException(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        ShowException(QString());
    }
    return false;
}

void ShowErrorBox(const QString& message) {
    Application::ShowException(message);
}

void Application::ShowException(const QString& message) {
    if (errorBoxOpen) {
        std::fprintf(stderr, "%s: %s\n", Title, message.toLocal8Bit().constData());
        return;
    }
    errorBoxOpen = true;
    QMessageBox::critical(QApplication::activeWindow(), QString::fromLatin1(Title), message);
    errorBoxOpen = false;
}
