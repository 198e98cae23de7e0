#include "settings/FormSettings.h"

TfrmSettings* frmSettings = nullptr;

TfrmSettings::TfrmSettings(QWidget* parent) : QDialog(parent) { setWindowTitle("Settings"); }
