#pragma once

#include <QApplication>
#include <QString>

// The application object. It names the application and keeps the event loop going when an event
// handler or a timer throws: the exception is shown in the standard error box instead.
class Settings;
class TfrmAbout;
class TfrmLog;
class TfrmMain;
class TfrmSettings;
class UdpClient;

// The process-wide settings and endpoint. Only the application hands them to the windows.
extern Settings appSettings;
extern UdpClient appUdpClient;

// The four windows: the main window and the log window created by Application::Run, the two
// dialogs when the menu first opens them (null until then); destroyed in reverse order.
extern TfrmMain* frmMain;
extern TfrmSettings* frmSettings;
extern TfrmAbout* frmAbout;
extern TfrmLog* frmLog;

class Application final : public QApplication {
    Q_OBJECT
  public:
    Application(int& argc, char** argv);

    // Creates the main window and the log window (the dialogs follow at first use), runs the
    // event loop until the main window has closed, destroys the windows in reverse order.
    // Returns 0, also when an exception escaped, except when memory ran out while the windows
    // were made and first shown (reading and showing the settings file): the start then ends
    // with one line on standard error and returns 1, and the settings file is left as it is.
    int Run();

    // Dispatches the event; an exception thrown while handling it is shown, not passed on.
    bool notify(QObject* receiver, QEvent* event) override;

  private:
    // SIGTERM, SIGINT and SIGHUP (a session that ends, a kill, Ctrl+C in the terminal) close the
    // main window as its close box does, so the settings are written before the process ends.
    // The same signal again while closing ends the process at once.
    void CloseOnTerminationSignals();

    bool starting = false; // the windows are being made and shown, before the event loop runs
    // Translated once at start: with no memory left, looking the translation up could fail.
    QString outOfMemory;
};
