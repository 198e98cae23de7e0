#include "PlotModule.h"

#include "plot/StatisticsPlot.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

QStringList PlotModuleFiles(const QString& executableFolder) {
    const QDir folder(executableFolder);
    return {QDir::cleanPath(folder.filePath(QStringLiteral(KORVANE_PLOT_MODULE_NAME))),
            QDir::cleanPath(folder.filePath(QStringLiteral(KORVANE_PLOT_MODULE_FROM_BINDIR)))};
}

std::unique_ptr<StatisticsPlot> LoadStatisticsPlot(const QStringList& files, QWidget* parent,
                                                   QString& why) {
    why.clear();
    for (const QString& file : files) {
        if (!QFileInfo::exists(file)) {
            continue;
        }
        // Never unloaded: the plot's code lives in it. The application owns the handle, as
        // deleting a QLibrary does not unload it.
        auto* library = new QLibrary(file, QCoreApplication::instance());
        const auto create =
            reinterpret_cast<CreateStatisticsPlot>(library->resolve(kCreateStatisticsPlot));
        if (create == nullptr) {
            why = library->errorString();
            delete library;
            continue;
        }
        return std::unique_ptr<StatisticsPlot>(create(parent));
    }
    if (why.isEmpty()) {
        why = QCoreApplication::translate("TfrmStatistics", "no plot module at %1")
                  .arg(files.join(QStringLiteral(", ")));
    }
    return nullptr;
}
