// The statistics window: opened from the main window's View menu, fed by real runs of automatic
// sending to a real receiver, its figures read as a screen reader reads them, its exports read
// back from the files.
#include "FormMain.h"
#include "FormStatistics.h"
#include "FormUdpClient.h"
#include "PlotModule.h"
#include "log/CLog.h"
#include "plot/StatisticsPlot.h"
#include "settings/Settings.h"
#include "support/FormControls.h"
#include "support/TempDir.h"
#include "support/UdpTestSupport.h"
#include "udp/UdpClient.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QGraphicsView>
#include <QGroupBox>
#include <QImage>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace {

using Clock = RunStatistics::Clock;
using std::chrono::milliseconds;

QStringList PlotModule() {
    return {QStringLiteral(KORVANE_PLOT_MODULE_FILE)};
}

// Closes the error boxes a failed send leaves open.
void CloseErrorBoxes() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
            box->close();
        }
    }
}

QString ErrorBoxText() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(w); box != nullptr && box->isVisible()) {
            return box->text();
        }
    }
    return {};
}

class StatisticsWindowTest : public ::testing::Test {
  protected:
    void TearDown() override {
        CloseErrorBoxes();
        CLog::DestroyInstance();
    }

    QString Figure(TfrmStatistics& window, const char* name) {
        return Named<QLabel>(window, name)->text();
    }

    TempDir dir;
    RunStatistics statistics;
};

TEST_F(StatisticsWindowTest, OpensFromTheViewMenuAsOneWindowThatClosingOnlyHides) {
    Settings settings;
    settings.udpClient.address = "127.0.0.1";
    UdpClient client;
    TfrmMain main(settings, *CLog::Instance(), client, dir.File("korvane.json"),
                  dir.File("korvane.log"));
    main.SetStatisticsPlotModules(PlotModule());
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    EXPECT_EQ(main.StatisticsWindow(), nullptr) << "made before anyone asked for it";

    auto* action = Named<QAction>(main, "actShowStatistics");
    EXPECT_EQ(action->text(), "S&tatistics");
    action->trigger();
    TfrmStatistics* window = main.StatisticsWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_TRUE(window->PlotLoaded()) << window->PlotMissingReason().toStdString();
    EXPECT_EQ(window->windowTitle(), "Statistics");
    EXPECT_EQ(Named<QGroupBox>(*window, "grpFigures")->title(), "No run yet");

    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
    action->trigger();
    EXPECT_EQ(main.StatisticsWindow(), window) << "one window for the whole run";
    EXPECT_TRUE(window->isVisible());
    window->close();
    main.close();
}

// The window comes back where it was, at its size: the settings file keeps them.
TEST_F(StatisticsWindowTest, ItsPlaceAndSizeAreKeptInTheSettings) {
    Settings settings;
    settings.udpClient.address = "127.0.0.1";
    UdpClient client;
    {
        TfrmMain main(settings, *CLog::Instance(), client, dir.File("korvane.json"),
                      dir.File("korvane.log"));
        main.SetStatisticsPlotModules(PlotModule());
        main.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
        Named<QAction>(main, "actShowStatistics")->trigger();
        TfrmStatistics* window = main.StatisticsWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        window->resize(700, 540);
        window->move(150, 90);
        ASSERT_TRUE(QTest::qWaitFor([&] { return settings.StatisticsPositionX == 150; }));
        EXPECT_EQ(settings.StatisticsPositionY, 90);
        EXPECT_EQ(settings.StatisticsWidth, 700);
        EXPECT_EQ(settings.StatisticsHeight, 540);
        main.close();
    }
    Settings read;
    ASSERT_EQ(read.Read(dir.File("korvane.json"), ScreenSize{1920, 1080}), 0);
    EXPECT_EQ(read.StatisticsPositionX, 150);
    EXPECT_EQ(read.StatisticsWidth, 700);

    TfrmMain again(read, *CLog::Instance(), client, dir.File("korvane.json"),
                   dir.File("korvane.log"));
    again.SetStatisticsPlotModules(PlotModule());
    again.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&again));
    Named<QAction>(again, "actShowStatistics")->trigger();
    TfrmStatistics* window = again.StatisticsWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_EQ(window->pos(), QPoint(150, 90));
    EXPECT_EQ(window->size(), QSize(700, 540));
    again.close();
}

TEST_F(StatisticsWindowTest, WithoutItsModuleTheWindowStillShowsTheFigures) {
    TfrmStatistics window(statistics, {dir.File("missing.so").c_str()});
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_FALSE(window.PlotLoaded());
    EXPECT_TRUE(
        Named<QLabel>(window, "lblPlotMissing")->text().startsWith("The plot cannot be shown: "));
    statistics.Start(Clock::now());
    statistics.Record(Clock::now(), 3, 30, 0, 28);
    window.Refresh();
    EXPECT_EQ(Figure(window, "lblDatagrams"), "3");
}

// Each figure is a label of its own, and says what it is: a screen reader reads the value with
// the caption it belongs to.
TEST_F(StatisticsWindowTest, ScreenReadersReadEachFigureWithItsCaption) {
    TfrmStatistics window(statistics, PlotModule());
    statistics.Start(Clock::now() - std::chrono::seconds(2));
    statistics.Record(Clock::now() - milliseconds(1500), 1234, 123400, 5, 28);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    struct Expected {
        const char* label;
        const char* caption;
        qulonglong value;
    };
    const QLocale locale;
    for (const Expected& e : {Expected{"lblDatagrams", "Datagrams sent", 1234},
                              Expected{"lblBytes", "Bytes sent", 123400},
                              Expected{"lblDropped", "Dropped by this host", 5}}) {
        QAccessibleInterface* a =
            QAccessible::queryAccessibleInterface(Named<QLabel>(window, e.label));
        ASSERT_NE(a, nullptr) << e.label;
        EXPECT_EQ(a->text(QAccessible::Name), locale.toString(e.value)) << e.label;
        EXPECT_EQ(a->text(QAccessible::Description), e.caption) << e.label;
        EXPECT_TRUE(Named<QLabel>(window, e.label)->focusPolicy() & Qt::TabFocus)
            << e.label << " cannot be reached with Tab";
    }
    QAccessibleInterface* frame = QAccessible::queryAccessibleInterface(&window);
    EXPECT_EQ(frame->role(), QAccessible::Window);
}

// The per-second rows of a run, with quiet seconds as rows of zeros and the figures the run
// recorded; the requested rate in rate mode.
TEST_F(StatisticsWindowTest, TheCsvExportHasARowPerSecondWithTheRightTotals) {
    TfrmStatistics window(statistics, PlotModule());
    const Clock::time_point t0 = Clock::now() - std::chrono::seconds(10);
    statistics.Start(t0, 500);
    std::uint64_t datagrams = 0, bytes = 0;
    for (int ms = 0; ms < 4600; ms += 100) {
        if (ms >= 2000 && ms < 3000) {
            continue; // a quiet second
        }
        statistics.Record(t0 + milliseconds(ms), 50, 5000, ms == 100 ? 7 : 0, 28);
        datagrams += 50;
        bytes += 5000;
    }
    statistics.Stop(t0 + milliseconds(4650));
    const std::string file = dir.File("run.csv");
    ASSERT_TRUE(window.ExportCsv(QString::fromStdString(file)));

    QFile csv(QString::fromStdString(file));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(csv.readAll()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 1 + 5) << lines.join('\n').toStdString();
    EXPECT_EQ(lines[0], "time_s,datagrams,bytes,requested_rate,dropped");
    EXPECT_EQ(lines[1], "0,500,50000,500,7");
    EXPECT_EQ(lines[3], "2,0,0,500,0");
    EXPECT_EQ(lines[5], "4,300,30000,500,0");
    std::uint64_t sumDatagrams = 0, sumBytes = 0;
    for (int i = 1; i < lines.size(); ++i) {
        const QStringList cells = lines[i].split(',');
        ASSERT_EQ(cells.size(), 5);
        EXPECT_EQ(cells[0].toInt(), i - 1);
        sumDatagrams += cells[1].toULongLong();
        sumBytes += cells[2].toULongLong();
    }
    EXPECT_EQ(sumDatagrams, datagrams);
    EXPECT_EQ(sumBytes, bytes);

    window.Refresh();
    EXPECT_EQ(Figure(window, "lblDatagrams").remove(','), QString::number(datagrams));
    EXPECT_EQ(Figure(window, "lblSeconds"), "4.7 s");
}

TEST_F(StatisticsWindowTest, ThePngExportIsThePlot) {
    TfrmStatistics window(statistics, PlotModule());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(window.PlotLoaded());
    const std::string file = dir.File("plot.png");
    ASSERT_TRUE(window.ExportPng(QString::fromStdString(file)));
    const QImage image(QString::fromStdString(file));
    ASSERT_FALSE(image.isNull());
    QWidget* plot = window.findChild<QWidget*>("plotView");
    ASSERT_NE(plot, nullptr);
    EXPECT_EQ(image.size(), plot->size() * plot->devicePixelRatioF());

    EXPECT_FALSE(window.ExportCsv(QString::fromStdString(dir.File("missing/run.csv"))));
    EXPECT_TRUE(ErrorBoxText().startsWith("Cannot export the statistics to "))
        << ErrorBoxText().toStdString();
}

// A payload too large for one datagram ends the run; the window says why, with the system's
// name for it beside the message the error box showed.
TEST_F(StatisticsWindowTest, ARunEndedByAPayloadTooLargeShowsEMSGSIZE) {
    UdpReceiver receiver;
    UdpClientConf conf;
    conf.address = "127.0.0.1";
    conf.port = receiver.Port();
    conf.dataText = std::string(2 * 70000, 'A');
    conf.autoSend = true;
    conf.sendIntervalMin = conf.sendIntervalMax = 20;
    UdpClient client;
    TfrmUdpClient panel(conf, client);
    TfrmStatistics window(panel.Statistics(), PlotModule());
    window.show();
    panel.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ErrorBoxText().isEmpty(); }, 5000));
    EXPECT_FALSE(panel.Engine().Figures().running);
    window.Refresh();
    const QString shown = Figure(window, "lblFailure");
    EXPECT_TRUE(shown.startsWith("EMSGSIZE: Cannot send 70000 bytes to 127.0.0.1:"))
        << shown.toStdString();
    EXPECT_TRUE(ErrorBoxText().contains(shown.mid(QStringLiteral("EMSGSIZE: ").size())))
        << ErrorBoxText().toStdString();
    EXPECT_TRUE(Named<QLabel>(window, "lblFailure")->isVisible());
    EXPECT_EQ(Named<QGroupBox>(window, "grpFigures")->title(), "Last run");
}

// A run of automatic sending into a private network namespace: what the window shows, figures
// and plot alike, is what the receiver got, up to the quarter second still being filled.
TEST_F(StatisticsWindowTest, FiguresAndPlotMatchWhatTheReceiverGot) {
    KORVANE_REQUIRE_PRIVATE_NETNS();
    UdpReceiver receiver;
    UdpClientConf conf;
    conf.address = "127.0.0.1";
    conf.port = receiver.Port();
    conf.dataText = "00112233445566778899";
    conf.autoSend = true;
    conf.sendIntervalMin = conf.sendIntervalMax = 5;
    conf.datagramsPerTickMin = conf.datagramsPerTickMax = 20;
    UdpClient client;
    TfrmUdpClient panel(conf, client);
    TfrmStatistics window(panel.Statistics(), PlotModule());
    window.show();
    panel.show();
    std::size_t received = 0;
    // Nothing is sent while the test reads (the ticks run in the event loop), but a loaded
    // machine may hand loopback datagrams to the receiver a moment later: read until quiet.
    const auto drain = [&] {
        while (receiver.Receive(100)) {
            ++received;
        }
    };
    for (int round = 0; round < 6; ++round) {
        QTest::qWait(300);
        // Between two ticks: everything sent so far reaches the receiver, and the window shows
        // one moment's figures, plot and labels alike.
        drain();
        window.Refresh();
        ASSERT_EQ(Named<QGroupBox>(window, "grpFigures")->title(), "Current run");
        const QString shown = Figure(window, "lblDatagrams").remove(',');
        EXPECT_EQ(shown, QString::number(received));
        double plotted = 0;
        double fullest = 0;
        for (const QPointF& p : window.AchievedLine()) {
            plotted += p.y() * 0.25;
            fullest = std::max(fullest, p.y() * 0.25);
        }
        // The plot leaves out only the quarter second being filled: at most what one point
        // holds, and a tick more.
        const double total = shown.toDouble();
        EXPECT_LE(plotted, total + 1e-6);
        EXPECT_LE(total - plotted, fullest + 20 + 1e-6)
            << "the plot misses more than the quarter second being filled";
    }
    conf.autoSend = false;
    Named<QCheckBox>(panel, "chbSendAutomatically")->setChecked(false);
    window.Refresh();
    drain();
    ASSERT_GT(received, 0u);
    EXPECT_EQ(Figure(window, "lblDatagrams").remove(','), QString::number(received));
    // Each point holds a quarter second's datagrams; the last of an ended run those up to its
    // end.
    const QList<QPointF>& line = window.AchievedLine();
    double plotted = 0;
    for (int i = 0; i < line.size(); ++i) {
        plotted += line[i].y() * (i + 1 < line.size() ? 0.25 : window.NewestPointSeconds());
    }
    EXPECT_NEAR(plotted, static_cast<double>(received), 1e-6) << "a stopped run is plotted whole";
}

// The plot of this build's module alone, shown in a window of its own.
struct ShownPlot {
    ShownPlot() {
        window.resize(640, 400);
        QString why;
        plot = LoadStatisticsPlot(PlotModule(), &window, why);
        if (plot == nullptr) {
            ADD_FAILURE() << why.toStdString();
            return;
        }
        plot->Widget()->resize(window.size());
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    QWidget window;
    std::unique_ptr<StatisticsPlot> plot;
};

// The numbers along the plot's value axis, as drawn, from the bottom up. The time axis's labels
// are the numbers that share one row.
std::vector<double> ValueAxisLabels(QWidget* plot) {
    auto* view = qobject_cast<QGraphicsView*>(plot);
    if (view == nullptr || view->scene() == nullptr) {
        ADD_FAILURE() << "the plot is no graphics view";
        return {};
    }
    std::map<int, std::vector<double>> rows; // scene y -> numbers in that row
    for (QGraphicsItem* item : view->scene()->items()) {
        auto* text = dynamic_cast<QGraphicsTextItem*>(item);
        if (text == nullptr || !text->isVisible()) {
            continue;
        }
        bool number = false;
        const double value = QLocale().toDouble(text->toPlainText(), &number);
        if (number) {
            rows[qRound(text->sceneBoundingRect().center().y())].push_back(value);
        }
    }
    std::vector<std::pair<int, double>> column;
    for (const auto& [y, values] : rows) {
        if (values.size() == 1) {
            column.emplace_back(y, values.front());
        }
    }
    std::sort(column.begin(), column.end(), [](const auto& a, const auto& b) {
        return a.first > b.first; // the bottom first
    });
    std::vector<double> labels;
    for (const auto& entry : column) {
        labels.push_back(entry.second);
    }
    return labels;
}

// Whatever the highest point, the value axis reads 0 and then the same round step up to above
// it: no figure shown twice ("1 1 1 0 0" for an empty plot) and none rounded off its tick
// ("13, 25, 38" for the ticks 12.5, 25 and 37.5 of an axis up to 50).
TEST_F(StatisticsWindowTest, TheValueAxisReadsEvenRoundSteps) {
    const ShownPlot shown;
    ASSERT_NE(shown.plot, nullptr);
    StatisticsPlot* plot = shown.plot.get();
    plot->SetTexts("achieved", "requested", "datagrams/s", "seconds");
    // Nothing plotted yet, then flat lines at these heights.
    for (const double height :
         {-1.0, 0.0, 0.8, 1.6, 4.0, 9.0, 17.0, 40.0, 300.0, 4000.0, 123456.0}) {
        if (height >= 0) {
            QList<QPointF> line;
            for (int i = 0; i <= 20; ++i) {
                line.append(QPointF(-i * 0.25, height));
            }
            plot->SetLines(line, {}, 60);
        }
        QApplication::processEvents();
        const std::vector<double> labels = ValueAxisLabels(plot->Widget());
        std::string shown;
        for (const double v : labels) {
            shown += QString::number(v).toStdString() + " ";
        }
        SCOPED_TRACE("highest point " + std::to_string(height) + ", axis reads " + shown);
        ASSERT_GE(labels.size(), 3u);
        EXPECT_EQ(labels.front(), 0.0);
        EXPECT_GE(labels.back(), height);
        const double step = labels[1] - labels[0];
        EXPECT_GT(step, 0.0);
        for (std::size_t i = 1; i < labels.size(); ++i) {
            EXPECT_NEAR(labels[i] - labels[i - 1], step, step * 1e-6) << "label " << i;
        }
    }
}

// The axis's figures are written as the figures below the plot are, in the language's way.
TEST_F(StatisticsWindowTest, TheValueAxisWritesItsFiguresInTheLanguagesWay) {
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const ShownPlot shown;
    QLocale::setDefault(saved);
    ASSERT_NE(shown.plot, nullptr);
    StatisticsPlot* plot = shown.plot.get();
    plot->SetLines({QPointF(-0.25, 1500000), QPointF(0, 1500000)}, {}, 60);
    QApplication::processEvents();
    QStringList texts;
    for (QGraphicsItem* item : qobject_cast<QGraphicsView*>(plot->Widget())->scene()->items()) {
        if (auto* text = dynamic_cast<QGraphicsTextItem*>(item)) {
            texts << text->toPlainText();
        }
    }
    EXPECT_TRUE(texts.contains("2.000.000")) << texts.join(" | ").toStdString();
    EXPECT_TRUE(texts.contains("1.500.000")) << texts.join(" | ").toStdString();
    EXPECT_TRUE(texts.contains("-60")) << "the time axis too: " << texts.join(" | ").toStdString();
}

// A run that has ended, at a steady 1000 datagrams a second, ended on a quarter second, just
// after one, or within one: the plot's last point and the current rate read 1000 a second, as
// the whole run went; the time after its end is no quiet span. The plot still holds every
// datagram of the run.
TEST_F(StatisticsWindowTest, AnEndedRunEndsAtItsRateNotInADip) {
    using std::chrono::microseconds;
    TfrmStatistics window(statistics, PlotModule());
    window.show();
    for (const microseconds end : {microseconds(3000000), microseconds(3000004),
                                   microseconds(3130000), microseconds(3240000)}) {
        SCOPED_TRACE("the run ends at " + std::to_string(end.count()) + " us");
        const Clock::time_point t0 = Clock::now() - std::chrono::seconds(10);
        statistics.Start(t0, 1000);
        std::uint64_t total = 0;
        for (microseconds at(500); at < end; at += milliseconds(1)) {
            statistics.Record(t0 + at, 1, 266, 0, 28);
            ++total;
        }
        statistics.Stop(t0 + end);
        window.Refresh();

        EXPECT_EQ(
            Figure(window, "lblCurrentRate").remove(QRegularExpression("[^0-9]")).toStdString(),
            "1000");
        const QList<QPointF>& line = window.AchievedLine();
        ASSERT_GE(line.size(), 12);
        for (int i = 0; i < line.size(); ++i) {
            EXPECT_NEAR(line[i].y(), 1000, 5) << "point " << i << " of " << line.size();
        }
        double plotted = 0;
        for (int i = 0; i + 1 < line.size(); ++i) {
            plotted += line[i].y() * 0.25;
        }
        plotted += line.back().y() * window.NewestPointSeconds();
        EXPECT_NEAR(plotted, static_cast<double>(total), 1e-6);
    }
}

// From the keyboard alone: Tab goes from the plot's unit through each figure shown to the
// buttons and round again; the access letters are the window's own, once each, and Alt with
// one of them acts.
TEST_F(StatisticsWindowTest, TabGoesThroughTheFiguresAndTheAccessLettersAct) {
    TfrmStatistics window(statistics, PlotModule());
    statistics.Start(Clock::now());
    statistics.Record(Clock::now(), 7, 70, 0, 28);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    auto* unit = Named<QComboBox>(window, "cbPlotUnit");
    std::vector<QWidget*> expected;
    for (const char* name : {"lblDatagrams", "lblBytes", "lblDropped", "lblSeconds",
                             "lblAverageRate", "lblCurrentRate"}) {
        expected.push_back(Named<QLabel>(window, name));
    }
    for (const char* name : {"btnExport", "btnClear", "btnClose"}) {
        expected.push_back(Named<QPushButton>(window, name));
    }
    expected.push_back(unit);
    unit->setFocus();
    for (std::size_t i = 0; i < expected.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), expected[i])
            << "step " << i << ": " << QApplication::focusWidget()->objectName().toStdString();
    }

    std::set<QChar> letters;
    for (const QString& caption : {Named<QLabel>(window, "lblPlotUnit")->text(),
                                   Named<QPushButton>(window, "btnExport")->text(),
                                   Named<QPushButton>(window, "btnClear")->text(),
                                   Named<QPushButton>(window, "btnClose")->text()}) {
        const qsizetype at = caption.indexOf('&');
        ASSERT_GE(at, 0) << caption.toStdString() << " has no access letter";
        EXPECT_TRUE(letters.insert(caption[at + 1].toUpper()).second) << caption.toStdString();
    }

    Named<QPushButton>(window, "btnExport")->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_P, Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), unit);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_L, Qt::AltModifier);
    // A button pressed by its letter clicks a moment later, as if pressed and released.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return statistics.Take(Clock::now()).totals.datagrams == 0;
    })) << "Alt+L clears";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_C, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window.isVisible(); })) << "Alt+C closes";
}

} // namespace
