/*
 * Looks the designed family up among the installed ones on each call; the name-and-size overload
 * forwards to the QFont one, so both share one fallback rule.
 */
#include "DesktopFonts.h"

#include <QStringList>

bool IsFontFamilyInstalled(const QString& family) {
    return QFontDatabase::families().contains(family, Qt::CaseInsensitive);
}

QFont DesignedFont(const QFont& designed, QFontDatabase::SystemFont fallback) {
    if (IsFontFamilyInstalled(designed.family())) {
        return designed;
    }
    return QFontDatabase::systemFont(fallback);
}

QFont DesignedFont(const char* family, int pointSize, QFontDatabase::SystemFont fallback) {
    return DesignedFont(QFont(QString::fromLatin1(family), pointSize), fallback);
}
