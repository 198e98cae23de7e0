#pragma once

#include <QDialog>

// The about dialog. (Placeholder until the dialog is built.)
class TfrmAbout final : public QDialog {
    Q_OBJECT
public:
    explicit TfrmAbout(QWidget* parent = nullptr);
};

extern TfrmAbout* frmAbout;
