// The statistics plot drawn with Qt Charts: a module of its own, loaded when the statistics
// window first opens.
#include "plot/StatisticsPlot.h"

#include <QChart>
#include <QChartView>
#include <QEvent>
#include <QGraphicsLayout>
#include <QLegendMarker>
#include <QLineSeries>
#include <QLocale>
#include <QPalette>
#include <QValueAxis>

#include <algorithm>

namespace {

// Watches the view for palette and font changes, so that a theme change follows at once.
class StyleWatcher final : public QObject {
  public:
    StyleWatcher(QObject* parent, StatisticsPlot& plot) : QObject(parent), plot_(plot) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange) {
            plot_.FollowStyle();
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    StatisticsPlot& plot_;
};

class ChartsPlot final : public StatisticsPlot {
  public:
    explicit ChartsPlot(QWidget* parent) {
        chart_ = new QChart;
        chart_->setAnimationOptions(QChart::NoAnimation);
        chart_->setBackgroundRoundness(0);
        // The chart's own margins are for a chart alone on a page; in a window, the plot gets
        // the room.
        chart_->setMargins(QMargins(2, 2, 2, 2));
        chart_->layout()->setContentsMargins(0, 0, 0, 0);
        chart_->legend()->setAlignment(Qt::AlignBottom);
        // The axes' figures in the language's own digits and grouping, as the figures below the
        // plot ("2.000.000" in German).
        chart_->setLocalizeNumbers(true);
        chart_->setLocale(QLocale());
        achieved_ = new QLineSeries(chart_);
        requested_ = new QLineSeries(chart_);
        chart_->addSeries(achieved_);
        chart_->addSeries(requested_);
        time_ = new QValueAxis(chart_);
        value_ = new QValueAxis(chart_);
        time_->setRange(-60, 0);
        time_->setTickCount(7);
        // A whole number of seconds, written as a number of the language (the chart writes
        // its figures that way, and "%d" then gives none).
        time_->setLabelFormat(QStringLiteral("%.0f"));
        ShowValuesUpTo(0);
        chart_->addAxis(time_, Qt::AlignBottom);
        chart_->addAxis(value_, Qt::AlignLeft);
        for (QLineSeries* series : {achieved_, requested_}) {
            series->attachAxis(time_);
            series->attachAxis(value_);
            series->setPointsVisible(false);
        }
        requested_->setVisible(false);
        view_ = new QChartView(chart_, parent); // takes the chart
        view_->setObjectName(QStringLiteral("plotView"));
        view_->setRenderHint(QPainter::Antialiasing);
        view_->setFocusPolicy(Qt::NoFocus);
        view_->installEventFilter(new StyleWatcher(view_, *this));
        FollowStyle();
    }

    QWidget* Widget() override { return view_; }

    void SetTexts(const QString& achieved, const QString& requested, const QString& valueAxis,
                  const QString& timeAxis) override {
        achieved_->setName(achieved);
        requested_->setName(requested);
        value_->setTitleText(valueAxis);
        time_->setTitleText(timeAxis);
    }

    void SetLines(const QList<QPointF>& achieved, const QList<QPointF>& requested,
                  double spanSeconds) override {
        achieved_->replace(achieved);
        requested_->replace(requested);
        const bool showRequested = !requested.isEmpty();
        if (requested_->isVisible() != showRequested) {
            requested_->setVisible(showRequested);
            // A hidden line keeps no entry in the legend.
            for (QLegendMarker* marker : chart_->legend()->markers(requested_)) {
                marker->setVisible(showRequested);
            }
        }
        double top = 0;
        for (const QList<QPointF>* line : {&achieved, &requested}) {
            for (const QPointF& p : *line) {
                top = std::max(top, p.y());
            }
        }
        time_->setRange(-spanSeconds, 0);
        ShowValuesUpTo(top);
    }

    void FollowStyle() override {
        const QPalette palette = view_->palette();
        const QColor text = palette.color(QPalette::Text);
        const QColor base = palette.color(QPalette::Base);
        QColor grid = text;
        grid.setAlphaF(0.18);
        chart_->setBackgroundBrush(base);
        chart_->setPlotAreaBackgroundVisible(false);
        chart_->legend()->setLabelColor(text);
        chart_->legend()->setFont(view_->font());
        for (QValueAxis* axis : {time_, value_}) {
            axis->setLabelsColor(text);
            axis->setTitleBrush(text);
            axis->setLinePenColor(text);
            axis->setGridLineColor(grid);
            axis->setLabelsFont(view_->font());
            axis->setTitleFont(view_->font());
        }
        QPen achievedPen(palette.color(QPalette::Highlight));
        achievedPen.setWidthF(2);
        // The highlight of a dark palette may be too dark on its base: lighter then.
        if (base.lightness() < 128 && achievedPen.color().lightness() < 110) {
            achievedPen.setColor(achievedPen.color().lighter(160));
        }
        achieved_->setPen(achievedPen);
        QPen requestedPen(text);
        requestedPen.setWidthF(1.5);
        requestedPen.setStyle(Qt::DashLine);
        requested_->setPen(requestedPen);
        view_->setBackgroundBrush(base);
    }

  private:
    // Room above the highest point, up to the smallest of 1, 2 and 5 times a power of ten
    // (at least 1), with a tick on every round step to it (a fifth of 1 or 5, a quarter of 2),
    // so that each label is its tick's value to the digits shown. The axis moves only when the
    // top changes.
    void ShowValuesUpTo(double top) {
        const double wanted = top * 1.1;
        double power = 1;
        while (power * 10 <= wanted) {
            power *= 10;
        }
        double factor = 10;
        for (const double f : {1.0, 2.0, 5.0}) {
            if (power * f >= wanted) {
                factor = f;
                break;
            }
        }
        const double high = power * factor;
        if (labelsSet_ && value_->max() == high) {
            return;
        }
        const int steps = factor == 2.0 ? 4 : 5;
        const double step = high / steps;
        value_->setRange(0, high);
        value_->setTickCount(steps + 1);
        // Steps of 0.2 and 0.5 need one decimal; the others none.
        value_->setLabelFormat(step < 1 ? QStringLiteral("%.1f") : QStringLiteral("%.0f"));
        labelsSet_ = true;
    }

    QChart* chart_ = nullptr;
    QChartView* view_ = nullptr;
    QLineSeries* achieved_ = nullptr;
    QLineSeries* requested_ = nullptr;
    QValueAxis* time_ = nullptr;
    QValueAxis* value_ = nullptr;
    bool labelsSet_ = false;
};

} // namespace

extern "C" Q_DECL_EXPORT StatisticsPlot* korvane_create_statistics_plot(QWidget* parent) {
    return new ChartsPlot(parent);
}
