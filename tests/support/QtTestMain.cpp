// Test entry point for widget tests: a QApplication on the offscreen platform with one known
// 1920 x 1080 screen, a pinned locale, then GoogleTest.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "C");
    QLocale::setDefault(QLocale::c());

    QTemporaryDir configDir;
    const QString configFile = configDir.filePath("screen.json");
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
    qputenv("XDG_RUNTIME_DIR", configDir.path().toLocal8Bit());

    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
