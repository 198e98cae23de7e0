#pragma once

#include <QTemporaryDir>

// Before the QApplication exists: the offscreen platform with one known 1920 x 1080 screen (unless
// KORVANE_TEST_KEEP_PLATFORM is set, for runs on another platform), XDG_RUNTIME_DIR and a home
// folder with its XDG folders in `runtimeDir`, and the C locale. `runtimeDir` must outlive the
// application.
void UseKnownTestScreen(const QTemporaryDir& runtimeDir);
