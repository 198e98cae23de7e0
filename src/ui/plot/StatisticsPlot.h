#pragma once

#include <QList>
#include <QPointF>
#include <QString>

class QWidget;

// The plot of the statistics window. It is drawn by a module of its own, loaded when the window
// first opens, so that its plotting library costs the start of the application nothing. Only
// inline and pure virtual members: the module and the application each have their own copy of
// what the compiler makes of this class.
class StatisticsPlot {
  public:
    virtual ~StatisticsPlot() = default;

    // The widget that shows the plot; a child of the parent given at creation.
    virtual QWidget* Widget() = 0;
    // The names of the two lines and the axes, in the window's language.
    virtual void SetTexts(const QString& achieved, const QString& requested,
                          const QString& valueAxis, const QString& timeAxis) = 0;
    // The lines as (seconds before now, value) points, oldest first, over the last
    // `spanSeconds`. An empty `requested` hides that line.
    virtual void SetLines(const QList<QPointF>& achieved, const QList<QPointF>& requested,
                          double spanSeconds) = 0;
    // Draws again in the widget's palette and font (a theme or font change).
    virtual void FollowStyle() = 0;
};

// The module's one entry point, by this name: a new plot whose widget is a child of `parent`.
using CreateStatisticsPlot = StatisticsPlot* (*)(QWidget* parent);
inline constexpr char kCreateStatisticsPlot[] = "korvane_create_statistics_plot";
