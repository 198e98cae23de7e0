#include "QtTestSetup.h"

#include <QFile>
#include <QLocale>

#include <clocale>

void UseKnownTestScreen(const QTemporaryDir& runtimeDir) {
    std::setlocale(LC_ALL, "C");
    QLocale::setDefault(QLocale::c());
    const QString configFile = runtimeDir.filePath("screen.json");
    {
        QFile f(configFile);
        if (f.open(QIODevice::WriteOnly)) {
            f.write(R"({"screens":[{"name":"s","x":0,"y":0,"width":1920,"height":1080,)"
                    R"("logicalDpi":96,"logicalBaseDpi":96,"dpr":1}],"windowFrameMargins":false})");
        }
    }
    if (qEnvironmentVariableIsEmpty("KORVANE_TEST_KEEP_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + configFile).toLocal8Bit());
    }
    qputenv("XDG_RUNTIME_DIR", runtimeDir.path().toLocal8Bit());
}
