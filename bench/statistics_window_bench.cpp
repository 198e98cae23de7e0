// What the statistics window adds to a run at 1,000,000 datagrams a second, on the offscreen
// platform: the run's figures recorded at every 1 ms tick (done whether the window is open or
// not), and, with the window open, its refresh every 250 ms: reading the figures, setting the
// labels and the plot's lines, and painting the plot with its minute of points. Each is timed
// over a simulated minute and given as a share of the same minute of wall-clock time (one core
// busy for the whole minute is 100 %).
#include "FormStatistics.h"
#include "stats/RunStatistics.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

using Clock = RunStatistics::Clock;
constexpr int kSeconds = 60;
constexpr int kTicksPerSecond = 1000;
constexpr std::uint64_t kPerTick = 1000; // datagrams of 266 B

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s PLOT_MODULE\n", argv[0]);
        return 2;
    }
    RunStatistics statistics;
    TfrmStatistics window(statistics, {QString::fromLocal8Bit(argv[1])});
    window.show();
    if (!QTest::qWaitForWindowExposed(&window) || !window.PlotLoaded()) {
        std::fprintf(stderr, "the window or its plot did not come up: %s\n",
                     qPrintable(window.PlotMissingReason()));
        return 1;
    }
    QWidget* plot = window.findChild<QWidget*>(QStringLiteral("plotView"));

    // The run's time is simulated: a minute of ticks, as fast as they can be recorded.
    const Clock::time_point t0 = Clock::now() - std::chrono::seconds(kSeconds + 1);
    statistics.Start(t0, 1e6);
    Clock::duration recording{}, refreshing{};
    int refreshes = 0;
    for (int tick = 0; tick < kSeconds * kTicksPerSecond; ++tick) {
        const Clock::time_point at = t0 + std::chrono::milliseconds(tick);
        Clock::time_point start = Clock::now();
        statistics.Record(at, kPerTick, kPerTick * 266, 0, 28);
        recording += Clock::now() - start;
        if (tick % 250 == 249) {
            start = Clock::now();
            window.Refresh();
            plot->repaint(); // what the event loop does after the refresh, at once
            refreshing += Clock::now() - start;
            ++refreshes;
        }
    }
    const double minute = kSeconds * 1000.0;
    std::printf("a minute at %llu datagrams/s, %d refreshes of the open window\n",
                static_cast<unsigned long long>(kPerTick * kTicksPerSecond), refreshes);
    std::printf("  recording the figures (window open or not): %8.2f ms = %.3f %% of a core\n",
                Ms(recording), Ms(recording) / minute * 100);
    std::printf("  the open window's refreshes and paints:     %8.2f ms = %.3f %% of a core "
                "(%.2f ms each)\n",
                Ms(refreshing), Ms(refreshing) / minute * 100, Ms(refreshing) / refreshes);
    return 0;
}
