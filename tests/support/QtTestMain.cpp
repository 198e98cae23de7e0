// Test entry point for widget tests: a QApplication on the offscreen platform with one known
// 1920 x 1080 screen, a pinned locale, then GoogleTest.
#include "QtTestSetup.h"

#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    QTemporaryDir runtimeDir;
    UseKnownTestScreen(runtimeDir);
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
