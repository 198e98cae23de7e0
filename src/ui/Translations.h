#pragma once

#include <QString>
#include <QStringList>

// The languages the desktop asks for, best first: empty under LC_ALL=C (or POSIX), whatever else
// is set; otherwise LANGUAGE's colon-separated list when that is set; otherwise the locale, the
// first non-empty one of LC_ALL, LC_MESSAGES and LANG, unless that is C, POSIX or none. Entries
// are as given ("de_DE.UTF-8", "de").
QStringList DesktopLanguages();

// Where the compiled translations of an executable in `executableFolder` are: a "translations"
// folder beside it (the build tree, a copy of its own), then share/korvane/translations of the
// prefix it is installed in, then the ones compiled into the executable (":/translations").
QStringList TranslationFolders(const QString& executableFolder);

// Installs the translation of the first entry of `languages` for which one of `folders` holds
// korvane_<language>.qm (tried as "de_AT", then "de"), together with Qt's own texts for the
// same language (standard buttons, file dialog) from Qt's translations folder. An English, C or
// POSIX entry ends the search: the texts stay as written. Translations installed by an earlier
// call are removed first, so an empty list goes back to English. Returns the language whose
// translation was installed, or "" for none. GUI thread, with the application object existing.
QString InstallTranslations(const QStringList& languages, const QStringList& folders);
