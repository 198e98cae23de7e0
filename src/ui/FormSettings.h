#pragma once

#include "settings/Settings.h"

#include <QDialog>

#include <cstdint>
#include <memory>

namespace Ui {
class TfrmSettings;
}

// The settings dialog: edits a working copy of the settings it is given and copies it back on
// Apply only. Modal; hidden, not destroyed, between showings.
class TfrmSettings final : public QDialog {
    Q_OBJECT
  public:
    explicit TfrmSettings(QWidget* parent = nullptr);
    ~TfrmSettings() override;

    Settings* editedSettings = nullptr; // set by the caller before every showing; not owned

    void chbAlwaysOnTopClick();
    void cmbMaxUiLogLinesChange(int index);
    void btnApplyClick();
    void btnCancelClick();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void FormShow();
    void ShowMaxFileSize(std::int32_t bytes);

    std::unique_ptr<Ui::TfrmSettings> ui;
    Settings workingCopy;
};
