#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class QWidget;
class StatisticsPlot;

// Where the plot module may be, in the order to try: beside the executable (the build tree),
// then in the library folder of the installation the executable is in.
QStringList PlotModuleFiles(const QString& executableFolder);

// A plot from the first of `files` that loads, its widget a child of `parent`. The module stays
// loaded for the rest of the process. Null, with `why` set to the last reason, when none loads.
std::unique_ptr<StatisticsPlot> LoadStatisticsPlot(const QStringList& files, QWidget* parent,
                                                   QString& why);
