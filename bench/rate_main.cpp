// The korvane executable for the send-rate benchmarks (bench/send_rate.py,
// bench/statistics_cost.py): exactly its start-up, plus, with the argument --log-window, View >
// Log, with --statistics-window, View > Statistics, opened as soon as the main window is shown.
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
    bool openStatistics = false;
    for (int i = 1; i < argc; ++i) {
        openLog = openLog || std::strcmp(argv[i], "--log-window") == 0;
        openStatistics = openStatistics || std::strcmp(argv[i], "--statistics-window") == 0;
    }
    Application app(argc, argv);
    QTimer opener;
    opener.setInterval(10);
    QObject::connect(&opener, &QTimer::timeout, &opener, [&] {
        if (frmMain != nullptr && frmMain->isVisible()) {
            opener.stop();
            const QString action =
                openLog ? QStringLiteral("actShowLog") : QStringLiteral("actShowStatistics");
            frmMain->findChild<QAction*>(action)->trigger();
        }
    });
    if (openLog || openStatistics) {
        opener.start();
    }
    return app.Run();
}
