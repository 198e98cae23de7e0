#pragma once

#include <QObject>
#include <QString>

class QWidget;

// Keyboard use of the forms.

// A caption without its access-letter marks ("&Address" reads "Address"; "&&" stays one "&"):
// the name a screen reader should say.
QString WithoutAccessMark(const QString& caption);

// Keeps an Alt+letter that is no shortcut from typing its letter into an edit: a user who
// reaches for a menu or a control by its access letter must not change a field by mistake.
// Installed on `root` and every edit, memo and list below it.
void GuardEditsAgainstAltKeys(QWidget* root);
