#pragma once

// The controls of the main window and the UDP client panel, found by their object names as a
// user's tools (screen readers, test drivers) would find them.

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QObject>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>

#include <stdexcept>
#include <string>

// The child of `parent` named `name`, of type T. Throws when there is none, which fails the test
// that asked.
template <class T> T* Named(const QObject& parent, const char* name) {
    T* found = parent.findChild<T*>(QString::fromLatin1(name));
    if (found == nullptr) {
        throw std::runtime_error(std::string("no child named ") + name + " of " +
                                 parent.objectName().toStdString());
    }
    return found;
}

// The UDP client panel's controls.
struct PanelControls {
    explicit PanelControls(const QWidget& panel)
        : lblAddress(Named<QLabel>(panel, "lblAddress")),
          edAddress(Named<QLineEdit>(panel, "edAddress")), lblPort(Named<QLabel>(panel, "lblPort")),
          edPort(Named<QLineEdit>(panel, "edPort")), lblData(Named<QLabel>(panel, "lblData")),
          lblBytes(Named<QLabel>(panel, "lblBytes")), memo(Named<QPlainTextEdit>(panel, "memo")),
          pnlBottom(Named<QWidget>(panel, "pnlBottom")),
          lblDataToSend(Named<QLabel>(panel, "lblDataToSend")),
          cbSendType(Named<QComboBox>(panel, "cbSendType")),
          chbSendAutomatically(Named<QCheckBox>(panel, "chbSendAutomatically")),
          lblInterval(Named<QLabel>(panel, "lblInterval")),
          edIntervalMin(Named<QLineEdit>(panel, "edIntervalMin")),
          lblTo(Named<QLabel>(panel, "lblTo")),
          edIntervalMax(Named<QLineEdit>(panel, "edIntervalMax")),
          lblMs(Named<QLabel>(panel, "lblMs")),
          lblDatagramsPerTick(Named<QLabel>(panel, "lblDatagramsPerTick")),
          cbDatagramsPerTickMin(Named<QComboBox>(panel, "cbDatagramsPerTickMin")),
          lblTo2(Named<QLabel>(panel, "lblTo2")),
          cbDatagramsPerTickMax(Named<QComboBox>(panel, "cbDatagramsPerTickMax")),
          btnSend(Named<QPushButton>(panel, "btnSend")),
          cbSendMode(Named<QComboBox>(panel, "cbSendMode")),
          edRate(Named<QLineEdit>(panel, "edRate")), lblBitRate(Named<QLabel>(panel, "lblBitRate")),
          edStopAfterCount(Named<QLineEdit>(panel, "edStopAfterCount")),
          edStopAfterSeconds(Named<QLineEdit>(panel, "edStopAfterSeconds")),
          edRandomSeed(Named<QLineEdit>(panel, "edRandomSeed")) {}

    QLabel* lblAddress;
    QLineEdit* edAddress;
    QLabel* lblPort;
    QLineEdit* edPort;
    QLabel* lblData;
    QLabel* lblBytes;
    QPlainTextEdit* memo;
    QWidget* pnlBottom;
    QLabel* lblDataToSend;
    QComboBox* cbSendType;
    QCheckBox* chbSendAutomatically;
    QLabel* lblInterval;
    QLineEdit* edIntervalMin;
    QLabel* lblTo;
    QLineEdit* edIntervalMax;
    QLabel* lblMs;
    QLabel* lblDatagramsPerTick;
    QComboBox* cbDatagramsPerTickMin;
    QLabel* lblTo2;
    QComboBox* cbDatagramsPerTickMax;
    QPushButton* btnSend;
    QComboBox* cbSendMode;
    QLineEdit* edRate;
    QLabel* lblBitRate;
    QLineEdit* edStopAfterCount;
    QLineEdit* edStopAfterSeconds;
    QLineEdit* edRandomSeed;
};

// The main window's menus, actions and status bar panels.
struct MainControls {
    explicit MainControls(const QWidget& window)
        : miFile(Named<QMenu>(window, "miFile")), miView(Named<QMenu>(window, "miView")),
          miSettings(Named<QMenu>(window, "miSettings")), miHelp(Named<QMenu>(window, "miHelp")),
          FileExit(Named<QAction>(window, "FileExit")),
          actShowLog(Named<QAction>(window, "actShowLog")),
          actShowSettings(Named<QAction>(window, "actShowSettings")),
          actShowAbout(Named<QAction>(window, "actShowAbout")),
          statusPanel0(Named<QLabel>(window, "statusPanel0")),
          statusPanel1(Named<QLabel>(window, "statusPanel1")) {}

    QMenu* miFile;
    QMenu* miView;
    QMenu* miSettings;
    QMenu* miHelp;
    QAction* FileExit;
    QAction* actShowLog;
    QAction* actShowSettings;
    QAction* actShowAbout;
    QLabel* statusPanel0;
    QLabel* statusPanel1;
};

// The field of automatic sending's live figures, or nullptr while it is off.
inline QLabel* AutoSendField(const QWidget& window) {
    return window.findChild<QLabel*>(QStringLiteral("statusAutoSend"));
}
