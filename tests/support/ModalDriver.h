#pragma once
// Driving modal windows from a test: exec() blocks the test, so the test's actions run from the
// event loop once the window is up.
#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

// Runs `action` on the first modal window of type T to become active. A window the action leaves
// open fails the test after 10 s and is closed, so it cannot hang the test.
template <class T> void WhenModal(std::function<void(T*)> action) {
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, action] {
        if (auto* modal = qobject_cast<T*>(QApplication::activeModalWidget())) {
            poll->stop();
            poll->deleteLater();
            action(modal);
            QTimer::singleShot(10000, modal, [modal] {
                if (modal->isVisible()) {
                    ADD_FAILURE() << "the dialog is still open";
                    modal->close();
                }
            });
        }
    });
    poll->start(10);
}

// Shows `dialog` modally and runs `action` once it is the active modal window and exposed; returns
// the dialog's result. A dialog the action leaves open is rejected: `leftOpen` is then set, or,
// without it, the test fails. The test fails too when the action never ran.
inline int ExecWith(QDialog& dialog, const std::function<void()>& action,
                    bool* leftOpen = nullptr) {
    bool ran = false;
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [&, poll] {
        if (QApplication::activeModalWidget() == &dialog && QTest::qWaitForWindowExposed(&dialog)) {
            poll->stop();
            poll->deleteLater();
            ran = true;
            action();
            if (dialog.isVisible()) {
                if (leftOpen != nullptr) {
                    *leftOpen = true;
                } else {
                    ADD_FAILURE() << "the dialog did not close";
                }
                dialog.reject();
            }
        }
    });
    poll->start(10);
    const int result = dialog.exec();
    EXPECT_TRUE(ran) << "the dialog never came up";
    return result;
}
