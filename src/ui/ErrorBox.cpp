#include "ErrorBox.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>

namespace {

bool errorBoxOpen = false;

} // namespace

void ShowErrorBox(const QString& message) {
    // While a box is open a further error goes to the standard error stream, so that an error
    // repeating on every timer tick cannot stack up boxes without end.
    if (errorBoxOpen) {
        std::fprintf(stderr, "%s: %s\n", kAppTitle, message.toLocal8Bit().constData());
        return;
    }
    errorBoxOpen = true;
    QMessageBox::critical(QApplication::activeWindow(), QString::fromLatin1(kAppTitle), message);
    errorBoxOpen = false;
}
