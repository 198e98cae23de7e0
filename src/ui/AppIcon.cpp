#include "AppIcon.h"

#include <QString>

namespace {

// Qt decodes every file as it is added, so each icon is built once and then shared.
QIcon LoadIcon(const char* name, std::initializer_list<int> sizes) {
    QIcon icon;
    for (int size : sizes) {
        icon.addFile(QStringLiteral(":/korvane/%1-%2.png").arg(QLatin1String(name)).arg(size),
                     QSize(size, size));
    }
    return icon;
}

} // namespace

QIcon AppIcon() {
    static const QIcon icon = LoadIcon("korvane", {16, 24, 32, 48, 64});
    return icon;
}

QIcon AppExitIcon() {
    static const QIcon icon = LoadIcon("exit", {16, 32});
    return icon;
}
