#include "ErrorBox.h"

#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>

#include <cstdio>
#include <exception>

namespace {

QPointer<QMessageBox> openBox;
bool waitingBoxOpen = false;

// The box belongs to a modal dialog when one is up (any other window is blocked by it), else to
// the main window, so that it stays above it and closes with it instead of keeping the
// application running on its own.
QWidget* BoxParent() {
    if (QWidget* modal = QApplication::activeModalWidget()) {
        return modal;
    }
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMainWindow*>(window) != nullptr && window->isVisible()) {
            return window;
        }
    }
    return QApplication::activeWindow();
}

QMessageBox* NewBox(const QString& message) {
    auto* box = new QMessageBox(QMessageBox::Critical, QString::fromLatin1(kAppTitle), message,
                                QMessageBox::Ok, BoxParent());
    box->setObjectName(QStringLiteral("errorBox"));
    return box;
}

// An error repeating on every event must not stack up boxes without end.
bool AnotherBoxIsOpen(const QString& message) {
    if ((openBox == nullptr || !openBox->isVisible()) && !waitingBoxOpen) {
        return false;
    }
    std::fprintf(stderr, "%s: %s\n", kAppTitle, message.toLocal8Bit().constData());
    return true;
}

} // namespace

void ShowErrorBox(const QString& message) {
    if (AnotherBoxIsOpen(message)) {
        return;
    }
    QMessageBox* box = NewBox(message);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    // OK and Escape only hide a dialog; it goes once answered.
    QObject::connect(box, &QDialog::finished, box, &QObject::deleteLater);
    openBox = box;
    box->show();
}

void ShowErrorBoxAndWait(const QString& message) {
    if (AnotherBoxIsOpen(message)) {
        return;
    }
    waitingBoxOpen = true;
    QMessageBox* box = NewBox(message);
    box->exec();
    delete box;
    waitingBoxOpen = false;
}

QString CurrentExceptionMessage() {
    try {
        throw;
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QString();
    }
}
