// The korvane executable for the send-rate benchmark (bench/send_rate.py): exactly its start-up,
// plus, with the argument --log-window, View > Log opened as soon as the main window is shown.
#include "Application.h"
#include "FormMain.h"
#include "udp/Random.h"

#include <QAction>
#include <QTimer>

#include <cstring>
#include <ctime>

int main(int argc, char** argv) {
    SeedRandom(static_cast<unsigned>(std::time(nullptr)));
    bool openLog = false;
    for (int i = 1; i < argc; ++i) {
        openLog = openLog || std::strcmp(argv[i], "--log-window") == 0;
    }
    Application app(argc, argv);
    QTimer opener;
    opener.setInterval(10);
    QObject::connect(&opener, &QTimer::timeout, &opener, [&opener] {
        if (frmMain != nullptr && frmMain->isVisible()) {
            opener.stop();
            frmMain->findChild<QAction*>(QStringLiteral("actShowLog"))->trigger();
        }
    });
    if (openLog) {
        opener.start();
    }
    return app.Run();
}
