#include "QtTestSetup.h"

#include <QDir>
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
    // A home of the test's own: Qt keeps the file dialog's history and other state under it, and
    // tests running side by side must neither share that nor write into the user's.
    const QString home = runtimeDir.filePath("home");
    const char* const folders[][2] = {{"XDG_CONFIG_HOME", "/.config"},
                                      {"XDG_CACHE_HOME", "/.cache"},
                                      {"XDG_DATA_HOME", "/.local/share"},
                                      {"XDG_STATE_HOME", "/.local/state"}};
    for (const auto& folder : folders) {
        QDir().mkpath(home + QLatin1String(folder[1]));
        qputenv(folder[0], (home + QLatin1String(folder[1])).toLocal8Bit());
    }
    qputenv("HOME", home.toLocal8Bit());
}
