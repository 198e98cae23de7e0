/*
 * Sets up a titled top-level window and its initially null global pointer.
 */
#include "log/LogUnit.h"

TfrmLog* frmLog = nullptr;

TfrmLog::TfrmLog(QWidget* parent) : QWidget(parent, Qt::Window) { setWindowTitle("Log"); }

TfrmLog::~TfrmLog() = default;

void TfrmLog::OnLog(const char*) {}
