#pragma once

#include "stats/RunStatistics.h"

#include <QList>
#include <QPointF>
#include <QWidget>

#include <memory>

class QFileDialog;
class QTimer;
class StatisticsPlot;

namespace Ui {
class TfrmStatistics;
}

// The statistics window: the last minute of automatic sending as a plot, the figures of the
// current or last run as labels, and their export. It reads the run's figures four times a
// second while it is shown and not at all while hidden.
class TfrmStatistics final : public QWidget {
    Q_OBJECT
  public:
    // What the plot shows.
    enum class PlotUnit { Datagrams, PayloadMbits, WireMbits };

    // Shows `statistics`, which must outlive the window; the plot is drawn by the first of
    // `plotModules` that loads, when the window is first shown.
    TfrmStatistics(RunStatistics& statistics, QStringList plotModules, QWidget* parent = nullptr);
    ~TfrmStatistics() override;

    // Reads the figures and shows them now.
    void Refresh();
    // Writes the per-second figures of the run as CSV, or the plot as PNG. On failure the error
    // is shown in a message box and false returned.
    bool ExportCsv(const QString& path);
    bool ExportPng(const QString& path);
    void btnExportClick();
    void btnClearClick();

    // Whether the plot module was loaded; why not, when it was not.
    bool PlotLoaded() const { return plot != nullptr; }
    const QString& PlotMissingReason() const { return plotMissing; }
    // The lines as last handed to the plot, in the unit shown.
    const QList<QPointF>& AchievedLine() const { return achievedLine; }
    const QList<QPointF>& RequestedLine() const { return requestedLine; }
    // The seconds the newest point of the lines stands for: a quarter, or for an ended run the
    // span from that point's start to the run's end.
    double NewestPointSeconds() const { return newestPointSeconds; }

  signals:
    // The window was moved or resized by the user: the settings file should keep it.
    void geometryEdited();

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void LoadPlot();
    void ShowFigures(const RunStatistics::Snapshot& snapshot);
    void ShowLines(const RunStatistics::Snapshot& snapshot);
    QFileDialog* ExportDialog();

    std::unique_ptr<Ui::TfrmStatistics> ui;
    RunStatistics& statistics;
    QStringList plotModules;
    std::unique_ptr<StatisticsPlot> plot;
    QString plotMissing;
    bool plotTried = false;
    QTimer* tmrRefresh = nullptr;
    QFileDialog* exportDialog = nullptr;
    QList<QPointF> achievedLine;
    QList<QPointF> requestedLine;
    double newestPointSeconds = 0.25;
};
