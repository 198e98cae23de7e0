#include "FormStatistics.h"

#include "DesktopFonts.h"
#include "ErrorBox.h"
#include "KeyboardAccess.h"
#include "PlotModule.h"
#include "StatusText.h"
#include "plot/StatisticsPlot.h"
#include "ui_FormStatistics.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLocale>
#include <QSaveFile>
#include <QTimer>

#include <algorithm>
#include <string>

namespace {

constexpr int kRefreshMs = 250;
constexpr double kPointSeconds = RunStatistics::kPointSpan.count() / 1000.0;
constexpr double kSpanSeconds = RunStatistics::kPlotPoints * kPointSeconds;

// A window of its own to screen readers, not a filler inside the main window.
QAccessibleInterface* StatisticsWindowAccessible(const QString& className, QObject* object) {
    if (className == QLatin1String("TfrmStatistics") && object != nullptr &&
        object->isWidgetType()) {
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
    }
    return nullptr;
}

// The value a point that covers `seconds` stands for, in `unit` a second.
double PointValue(const RunStatistics::Interval& point, TfrmStatistics::PlotUnit unit,
                  double seconds = kPointSeconds) {
    const double perSecond = 1.0 / seconds;
    switch (unit) {
    case TfrmStatistics::PlotUnit::PayloadMbits:
        return static_cast<double>(point.bytes) * 8 * perSecond / 1e6;
    case TfrmStatistics::PlotUnit::WireMbits:
        return static_cast<double>(point.wireBytes) * 8 * perSecond / 1e6;
    case TfrmStatistics::PlotUnit::Datagrams:
        break;
    }
    return static_cast<double>(point.datagrams) * perSecond;
}

void SetTextIfChanged(QLabel* label, const QString& text) {
    if (label->text() != text) {
        label->setText(text);
    }
}

} // namespace

TfrmStatistics::TfrmStatistics(RunStatistics& statistics, QStringList plotModules, QWidget* parent)
    : QWidget(parent, Qt::Window), ui(std::make_unique<Ui::TfrmStatistics>()),
      statistics(statistics), plotModules(std::move(plotModules)) {
    static const bool accessibleAsWindow =
        (QAccessible::installFactory(StatisticsWindowAccessible), true);
    Q_UNUSED(accessibleAsWindow);
    ui->setupUi(this);
    setFont(DesignedFont("Tahoma", 8));
    setAttribute(Qt::WA_QuitOnClose, false);
    GuardEditsAgainstAltKeys(this);
    // Each figure tells a screen reader what it is, as the caption beside it does.
    for (QLabel* caption : findChildren<QLabel*>()) {
        const QString name = caption->objectName();
        if (!name.endsWith(QLatin1String("Caption"))) {
            continue;
        }
        QString valueName = name;
        valueName.chop(int(sizeof "Caption") - 1);
        if (auto* value = findChild<QLabel*>(valueName)) {
            QString text = WithoutAccessMark(caption->text());
            if (text.endsWith(QLatin1Char(':'))) {
                text.chop(1);
            }
            value->setAccessibleDescription(text);
            // Reached with Tab, so a screen reader user can go from figure to figure.
            value->setFocusPolicy(Qt::StrongFocus);
            caption->setBuddy(value);
        }
    }
    tmrRefresh = new QTimer(this);
    tmrRefresh->setObjectName(QStringLiteral("tmrRefresh"));
    tmrRefresh->setInterval(kRefreshMs);
    connect(tmrRefresh, &QTimer::timeout, this, &TfrmStatistics::Refresh);
    connect(ui->btnExport, &QPushButton::clicked, this, &TfrmStatistics::btnExportClick);
    connect(ui->btnClear, &QPushButton::clicked, this, &TfrmStatistics::btnClearClick);
    connect(ui->btnClose, &QPushButton::clicked, this, &QWidget::close);
    connect(ui->cbPlotUnit, &QComboBox::activated, this, &TfrmStatistics::Refresh);
}

TfrmStatistics::~TfrmStatistics() = default;

void TfrmStatistics::LoadPlot() {
    if (plotTried) {
        return;
    }
    plotTried = true;
    plot = LoadStatisticsPlot(plotModules, ui->plotArea, plotMissing);
    if (plot == nullptr) {
        ui->lblPlotMissing->setText(tr("The plot cannot be shown: %1").arg(plotMissing));
        return;
    }
    ui->lblPlotMissing->hide();
    QWidget* view = plot->Widget();
    view->setAccessibleName(ui->plotArea->accessibleName());
    ui->plotArea->layout()->addWidget(view);
}

void TfrmStatistics::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    LoadPlot();
    Refresh();
    tmrRefresh->start();
}

void TfrmStatistics::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (!isVisible()) {
        tmrRefresh->stop(); // hidden: it costs the sending nothing
    }
}

void TfrmStatistics::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TfrmStatistics::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    if (isVisible()) {
        emit geometryEdited();
    }
}

void TfrmStatistics::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (isVisible()) {
        emit geometryEdited();
    }
}

void TfrmStatistics::Refresh() {
    const RunStatistics::Snapshot snapshot = statistics.Take(RunStatistics::Clock::now());
    ShowFigures(snapshot);
    ShowLines(snapshot);
}

void TfrmStatistics::ShowFigures(const RunStatistics::Snapshot& s) {
    const QLocale locale;
    const auto count = [&](std::uint64_t value) {
        return locale.toString(static_cast<qulonglong>(value));
    };
    const auto rate = [&](double value) {
        return tr("%1 datagrams/s").arg(locale.toString(value, 'f', value < 100 ? 1 : 0));
    };
    ui->grpFigures->setTitle(!s.started  ? tr("No run yet")
                             : s.running ? tr("Current run")
                                         : tr("Last run"));
    SetTextIfChanged(ui->lblDatagrams, count(s.totals.datagrams));
    SetTextIfChanged(ui->lblBytes, count(s.totals.bytes));
    SetTextIfChanged(ui->lblDropped, count(s.totals.dropped));
    SetTextIfChanged(ui->lblSeconds, tr("%1 s").arg(locale.toString(s.seconds, 'f', 1)));
    SetTextIfChanged(ui->lblAverageRate,
                     rate(s.seconds > 0 ? static_cast<double>(s.totals.datagrams) / s.seconds : 0));
    // The last second: the point being filled is left out while the run goes on; an ended run's
    // last point counts for the time it covers, up to the run's end.
    std::uint64_t lastSecond = 0;
    const std::size_t whole = s.points.size() - (s.running && !s.points.empty() ? 1 : 0);
    const std::size_t perSecond = static_cast<std::size_t>(1 / kPointSeconds);
    const std::size_t counted = std::min(whole, perSecond);
    for (std::size_t i = whole - counted; i < whole; ++i) {
        lastSecond += s.points[i].figures.datagrams;
    }
    double seconds = static_cast<double>(counted) * kPointSeconds;
    if (!s.running && counted > 0) {
        seconds -= kPointSeconds - s.newestPointSeconds;
    }
    SetTextIfChanged(ui->lblCurrentRate,
                     rate(seconds > 0 ? static_cast<double>(lastSecond) / seconds : 0));

    QFormLayout* form = ui->figures;
    const bool rateMode = s.totals.requestedRate > 0;
    form->setRowVisible(ui->lblRequestedRate, rateMode);
    form->setRowVisible(ui->lblBehind, rateMode);
    if (rateMode) {
        SetTextIfChanged(ui->lblRequestedRate, rate(s.totals.requestedRate));
        SetTextIfChanged(ui->lblBehind, count(s.behind));
    }
    form->setRowVisible(ui->lblSequence, s.firstSequence.has_value());
    if (s.firstSequence && s.lastSequence) {
        SetTextIfChanged(ui->lblSequence,
                         tr("%1 to %2").arg(count(*s.firstSequence), count(*s.lastSequence)));
    }
    form->setRowVisible(ui->lblFailure, s.failure.has_value());
    if (s.failure) {
        const QString message = TranslatedStatus(s.failure->message);
        const QString name = QString::fromStdString(ErrorName(s.failure->error));
        SetTextIfChanged(ui->lblFailure,
                         name.isEmpty() ? message : tr("%1: %2").arg(name, message));
    }
}

void TfrmStatistics::ShowLines(const RunStatistics::Snapshot& s) {
    const auto unit = static_cast<PlotUnit>(ui->cbPlotUnit->currentIndex());
    achievedLine.clear();
    requestedLine.clear();
    const std::size_t shown = s.points.size() - (s.running && !s.points.empty() ? 1 : 0);
    if (shown == 0) {
        if (plot != nullptr) {
            plot->SetLines(achievedLine, requestedLine, kSpanSeconds);
        }
        return;
    }
    // The requested rate in bits: at the run's average datagram size so far.
    const double bytesPerDatagram =
        s.totals.datagrams > 0
            ? static_cast<double>(unit == PlotUnit::WireMbits ? s.totals.wireBytes
                                                              : s.totals.bytes) /
                  static_cast<double>(s.totals.datagrams)
            : 0;
    const double requestedFactor = unit == PlotUnit::Datagrams ? 1 : bytesPerDatagram * 8 / 1e6;
    // An ended run's last point covers only up to its end: drawn at its rate over that time,
    // not as a dip. One of less than half a point (a stop just after a point began: a few
    // datagrams, or none, in a few milliseconds) joins the point before it.
    std::size_t drawn = shown;
    RunStatistics::Interval newestFigures = s.points[shown - 1].figures;
    newestPointSeconds = kPointSeconds;
    if (!s.running && (s.newestPointSeconds > 0 || shown > 1)) {
        newestPointSeconds = s.newestPointSeconds;
        if (newestPointSeconds < kPointSeconds / 2 && shown > 1) {
            const RunStatistics::Interval& before = s.points[shown - 2].figures;
            newestFigures.datagrams += before.datagrams;
            newestFigures.bytes += before.bytes;
            newestFigures.wireBytes += before.wireBytes;
            newestFigures.dropped += before.dropped;
            newestPointSeconds += kPointSeconds;
            drawn = shown - 1;
        }
    }
    const std::int64_t newestDrawn = s.points[drawn - 1].index;
    achievedLine.reserve(static_cast<int>(drawn));
    for (std::size_t i = 0; i < drawn; ++i) {
        const RunStatistics::Point& p = s.points[i];
        const double x = static_cast<double>(p.index - newestDrawn) * kPointSeconds;
        const bool last = i + 1 == drawn;
        achievedLine.append(QPointF(x, last ? PointValue(newestFigures, unit, newestPointSeconds)
                                            : PointValue(p.figures, unit)));
        if (p.figures.requestedRate > 0) {
            requestedLine.append(QPointF(x, p.figures.requestedRate * requestedFactor));
        }
    }
    if (plot == nullptr) {
        return;
    }
    // The axis says the unit only: the list below the plot says which figure it is.
    const QString units[] = {tr("datagrams/s"), tr("Mbit/s"), tr("Mbit/s")};
    plot->SetTexts(tr("Achieved"), tr("Requested"), units[static_cast<int>(unit)], tr("Seconds"));
    plot->SetLines(achievedLine, requestedLine, kSpanSeconds);
}

void TfrmStatistics::btnClearClick() {
    statistics.Clear(RunStatistics::Clock::now());
    Refresh();
}

QFileDialog* TfrmStatistics::ExportDialog() {
    if (exportDialog != nullptr) {
        return exportDialog;
    }
    exportDialog = new QFileDialog(this);
    exportDialog->setObjectName(QStringLiteral("exportDialog"));
    exportDialog->setAcceptMode(QFileDialog::AcceptSave);
    exportDialog->setFileMode(QFileDialog::AnyFile);
    exportDialog->setNameFilters(
        {tr("CSV table, a row per second (*.csv)"), tr("PNG picture of the plot (*.png)")});
    exportDialog->setDefaultSuffix(QStringLiteral("csv"));
    // The suffix follows the kind chosen.
    connect(exportDialog, &QFileDialog::filterSelected, exportDialog, [this](const QString&) {
        const bool png =
            exportDialog->nameFilters().indexOf(exportDialog->selectedNameFilter()) == 1;
        exportDialog->setDefaultSuffix(png ? QStringLiteral("png") : QStringLiteral("csv"));
    });
    // Qt's own dialog, as the log window's, so the suffix and the overwrite prompt behave the
    // same on every desktop.
    exportDialog->setOption(QFileDialog::DontUseNativeDialog, true);
    exportDialog->setSizeGripEnabled(true);
    return exportDialog;
}

void TfrmStatistics::btnExportClick() {
    QFileDialog* dialog = ExportDialog();
    dialog->selectFile(QStringLiteral("korvane-") +
                       QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss")));
    if (dialog->exec() != QDialog::Accepted) {
        return;
    }
    const QStringList chosen = dialog->selectedFiles();
    if (chosen.isEmpty()) {
        return;
    }
    const bool png = dialog->nameFilters().indexOf(dialog->selectedNameFilter()) == 1 ||
                     chosen.first().endsWith(QLatin1String(".png"), Qt::CaseInsensitive);
    if (png) {
        ExportPng(chosen.first());
    } else {
        ExportCsv(chosen.first());
    }
}

bool TfrmStatistics::ExportCsv(const QString& path) {
    // Machine-readable whatever the language: plain digits, a full stop for decimals.
    std::string text = "time_s,datagrams,bytes,requested_rate,dropped\n";
    for (const RunStatistics::Row& row : statistics.Rows()) {
        text += std::to_string(row.second) + ',' + std::to_string(row.datagrams) + ',' +
                std::to_string(row.bytes) + ',' +
                (row.requestedRate > 0 ? QByteArray::number(row.requestedRate, 'g', 9).toStdString()
                                       : std::string()) +
                ',' + std::to_string(row.dropped) + '\n';
    }
    QSaveFile file(path);
    file.setDirectWriteFallback(true);
    if (file.open(QIODevice::WriteOnly) &&
        file.write(text.data(), static_cast<qint64>(text.size())) ==
            static_cast<qint64>(text.size()) &&
        file.commit()) {
        return true;
    }
    ShowErrorBox(tr("Cannot export the statistics to \"%1\": %2")
                     .arg(QDir::toNativeSeparators(path), file.errorString()));
    return false;
}

bool TfrmStatistics::ExportPng(const QString& path) {
    QWidget* shown = plot != nullptr ? plot->Widget() : ui->plotArea;
    QSaveFile file(path);
    file.setDirectWriteFallback(true);
    if (file.open(QIODevice::WriteOnly) && shown->grab().save(&file, "PNG") && file.commit()) {
        return true;
    }
    ShowErrorBox(tr("Cannot export the plot to \"%1\": %2")
                     .arg(QDir::toNativeSeparators(path), file.error() == QFileDevice::NoError
                                                              ? tr("the picture was not made")
                                                              : file.errorString()));
    return false;
}
