#pragma once

#include "settings/Settings.h"

#include <QDialog>

// The settings dialog. (Placeholder until the dialog is built.)
class TfrmSettings final : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSettings(QWidget* parent = nullptr);

    Settings* editedSettings = nullptr; // set by the caller before every showing; not owned
};

extern TfrmSettings* frmSettings;
