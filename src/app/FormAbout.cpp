/*
 * Titles an otherwise empty dialog; the constructor leaves frmAbout untouched.
 */
#include "app/FormAbout.h"

TfrmAbout* frmAbout = nullptr;

TfrmAbout::TfrmAbout(QWidget* parent) : QDialog(parent) { setWindowTitle("About"); }
