#include "AppIcon.h"

#include <QDir>
#include <QString>

namespace {

// Every size of the picture `name` in the resources, from their names ("korvane-48.png"): the
// build lists the sizes once. Qt decodes every file as it is added, so each icon is built once
// and then shared.
QIcon LoadIcon(const QString& name) {
    QIcon icon;
    const QDir folder(QStringLiteral(":/korvane"));
    const QString prefix = name + QLatin1Char('-');
    for (const QString& file : folder.entryList({prefix + QStringLiteral("*.png")}, QDir::Files)) {
        const int size = file.mid(prefix.size()).chopped(4).toInt();
        icon.addFile(folder.filePath(file), QSize(size, size));
    }
    return icon;
}

} // namespace

QIcon AppIcon() {
    static const QIcon icon = LoadIcon(QStringLiteral("korvane"));
    return icon;
}

QIcon AppExitIcon() {
    static const QIcon icon = LoadIcon(QStringLiteral("exit"));
    return icon;
}
