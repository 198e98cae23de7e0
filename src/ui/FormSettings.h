#pragma once

#include "settings/Settings.h"

#include <QDialog>

class NetworkPage;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTabWidget;
class QWidget;

// The settings dialog: edits a working copy of the settings it is given and copies it back on
// Apply only. Modal; hidden, not destroyed, between showings.
class TfrmSettings final : public QDialog {
    Q_OBJECT
  public:
    explicit TfrmSettings(QWidget* parent = nullptr);

    Settings* editedSettings = nullptr; // set by the caller before every showing; not owned

    void chbAlwaysOnTopClick();
    void cmbMaxUiLogLinesChange(int index);
    void btnApplyClick();
    void btnCancelClick();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void FormShow();

    Settings workingCopy;

    QWidget* pnlBottom = nullptr;
    QPushButton* btnApply = nullptr;
    QPushButton* btnCancel = nullptr;
    QTabWidget* pages = nullptr;
    QWidget* tsGeneral = nullptr;
    QCheckBox* chbAlwaysOnTop = nullptr;
    QWidget* tsLogging = nullptr;
    QCheckBox* chbLogToFile = nullptr;
    QLabel* lblUiCapacity = nullptr;
    QComboBox* cmbMaxUiLogLines = nullptr;
    NetworkPage* tsNetwork = nullptr;
};
