#include "Translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>

#include <vector>

namespace {

// Children of the application object, so that they go with it.
std::vector<QPointer<QTranslator>> installed;

// "de_AT.UTF-8@euro" is "de_AT": the code set and the modifier name no other translation.
QString WithoutCodeSet(const QString& entry) {
    QString name = entry;
    for (const QChar mark : {QLatin1Char('.'), QLatin1Char('@')}) {
        const qsizetype at = name.indexOf(mark);
        if (at >= 0) {
            name.truncate(at);
        }
    }
    return name;
}

// The source texts are English: such an entry needs no translation.
bool IsSourceLanguage(const QString& name) {
    return name == QLatin1String("C") || name == QLatin1String("POSIX") ||
           name == QLatin1String("en") || name.startsWith(QLatin1String("en_"));
}

// "de_AT", then "de".
QStringList Candidates(const QString& name) {
    QStringList candidates{name};
    const qsizetype underscore = name.indexOf(QLatin1Char('_'));
    if (underscore > 0) {
        candidates << name.left(underscore);
    }
    return candidates;
}

// The first existing <folder>/<prefix>_<candidate>.qm of `folders`, trying each candidate in
// every folder before the next; "" when none.
QString FindFile(const QString& prefix, const QStringList& candidates, const QStringList& folders) {
    for (const QString& candidate : candidates) {
        for (const QString& folder : folders) {
            const QString path =
                QDir(folder).filePath(prefix + QLatin1Char('_') + candidate + QLatin1String(".qm"));
            if (QFileInfo(path).isFile()) {
                return path;
            }
        }
    }
    return {};
}

void Install(const QString& path) {
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (translator->load(path)) {
        QCoreApplication::installTranslator(translator);
        installed.push_back(translator);
    } else {
        delete translator;
    }
}

} // namespace

QStringList DesktopLanguages() {
    QString locale;
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        locale = qEnvironmentVariable(variable);
        if (!locale.isEmpty()) {
            break;
        }
    }
    const auto isC = [](const QString& name) {
        return name == QLatin1String("C") || name == QLatin1String("POSIX");
    };
    // LC_ALL=C is how a script asks for the untranslated program; a C locale that merely is
    // the default (no LANG, or LANG=C.UTF-8 as in containers) leaves LANGUAGE its say.
    if (isC(WithoutCodeSet(qEnvironmentVariable("LC_ALL")))) {
        return {};
    }
    const QStringList listed =
        qEnvironmentVariable("LANGUAGE").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    if (!listed.isEmpty()) {
        return listed;
    }
    const QString name = WithoutCodeSet(locale);
    if (name.isEmpty() || isC(name)) {
        return {};
    }
    return {locale};
}

QStringList TranslationFolders(const QString& executableFolder) {
    const QDir folder(executableFolder);
    return {QDir::cleanPath(folder.filePath(QStringLiteral("translations"))),
            QDir::cleanPath(folder.filePath(QStringLiteral("../share/korvane/translations"))),
            QStringLiteral(":/translations")};
}

QString InstallTranslations(const QStringList& languages, const QStringList& folders) {
    for (const QPointer<QTranslator>& translator : installed) {
        delete translator.data(); // leaves the application's list as it goes
    }
    installed.clear();
    for (const QString& entry : languages) {
        const QString name = WithoutCodeSet(entry);
        if (name.isEmpty()) {
            continue;
        }
        if (IsSourceLanguage(name)) {
            return {};
        }
        const QStringList candidates = Candidates(name);
        const QString own = FindFile(QStringLiteral("korvane"), candidates, folders);
        if (own.isEmpty()) {
            continue;
        }
        const QString qt = FindFile(QStringLiteral("qtbase"), candidates,
                                    {QLibraryInfo::path(QLibraryInfo::TranslationsPath)});
        if (!qt.isEmpty()) {
            Install(qt);
        }
        Install(own);
        return QFileInfo(own).completeBaseName().mid(QStringLiteral("korvane_").size());
    }
    return {};
}
