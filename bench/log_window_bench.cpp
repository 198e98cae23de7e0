// The log window under a burst: 100,000 texts from 8 threads into a window of capacity 10,000,
// then the tick that moves the full queue into a full view (inserting 10,000 lines and trimming
// 10,000). Compared with inserting the same 10,000 lines into an empty QTextEdit in one go,
// measured in the same run.
#include "LogUnit.h"
#include "log/CLog.h"
#include "settings/Settings.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// The counts depend on each other: every thread logs kTexts / kThreads = 12,500 texts, and a count
// that did not divide evenly would lose its remainder. One burst is ten times kCapacity.
constexpr int kThreads = 8;
constexpr int kTexts = 100000;
constexpr std::uint32_t kCapacity = 10000;
// Odd, so that Median lands on a true middle value: index 2 of 5.
constexpr int kRounds = 5;

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Resident memory in KiB as Linux reports it, or -1 when the file or the entry is missing. strtol
// skips the blanks after the six characters of "VmRSS:" and stops at the unit.
long RssKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::strtol(line.c_str() + 6, nullptr, 10);
        }
    }
    return -1;
}

std::string Text(int thread, int i) {
    return "thread " + std::to_string(thread) + " text " + std::to_string(i) +
           " payload 0123456789abcdef";
}

// 100,000 texts through the logger from 8 threads at once.
double Burst(int round) {
    const Clock::time_point start = Clock::now();
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, round] {
            for (int i = 0; i < kTexts / kThreads; ++i) {
                CLog::Instance()->Print("%s", Text(t, round * kTexts + i).c_str());
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    return MsSince(start);
}

// Exposure arrives through the event loop, so events are pumped here. After five seconds the wait
// ends without an error and the caller carries on.
void ShowAndWait(QWidget& widget) {
    widget.show();
    const Clock::time_point start = Clock::now();
    while ((widget.windowHandle() == nullptr || !widget.windowHandle()->isExposed()) &&
           MsSince(start) < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

// Takes a copy, so the caller's order survives the sort. The vector must not be empty; an even
// count yields the upper of the two middle values.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    // Must precede QApplication, which picks its platform plugin on construction. A platform
    // already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);

    const long rssStart = RssKiB();
    Settings settings;
    TfrmLog window(*CLog::Instance(), settings, "");
    window.maxLines = kCapacity;
    // Stopped before ShowAndWait pumps events, which could otherwise fire the timer.
    window.findChild<QTimer*>(QStringLiteral("tmrUpdate"))->stop(); // ticks by hand
    ShowAndWait(window);
    // The logger now holds a pointer to a window on this stack, hence the reset to an empty
    // callback once the bursts are over.
    CLog::Instance()->SetCallback(LogCallback::Bind<&TfrmLog::OnLog>(&window));
    auto* view = window.findChild<QTextEdit*>(QStringLiteral("redMain"));

    // Fill the view to its capacity first.
    Burst(0);
    window.tmrUpdateTimer();
    const long rssFull = RssKiB();

    std::vector<double> ticks;
    std::vector<double> bursts;
    std::size_t queued = 0;
    for (int round = 1; round <= kRounds; ++round) {
        bursts.push_back(Burst(round));
        // Read between burst and tick, while the texts are still waiting; the report shows the
        // last round's value.
        queued = window.QueuedCount();
        const Clock::time_point start = Clock::now();
        window.tmrUpdateTimer();
        ticks.push_back(MsSince(start));
    }
    // Taken before the baseline editors exist, so their memory stays out of the figure.
    const long rssAfter = RssKiB();
    const int lines = window.DisplayedLineCount();
    const int blocks = view->document()->blockCount();
    const int characters = view->document()->characterCount();
    CLog::Instance()->SetCallback({});

    // Baseline: the same number of lines into an empty QTextEdit in one insertion.
    std::vector<double> baselines;
    QString block;
    for (std::uint32_t i = 0; i < kCapacity; ++i) {
        block += QString::fromStdString(Text(static_cast<int>(i % kThreads), static_cast<int>(i)));
        // Separators go only between lines: a trailing one would add an empty 10,001st block.
        if (i + 1 < kCapacity) {
            block += QLatin1Char('\n');
        }
    }
    for (int round = 0; round < kRounds; ++round) {
        // A new editor each round keeps the document empty at the start, and the view's size gives
        // lines the same width to wrap in. Showing it stays outside the timing.
        QTextEdit plain;
        plain.resize(view->size());
        ShowAndWait(plain);
        const Clock::time_point start = Clock::now();
        QTextCursor cursor(plain.document());
        QTextCharFormat format;
        format.setFontFamilies({QStringLiteral("Courier New")});
        cursor.insertText(block, format);
        plain.document()->documentLayout()->documentSize(); // laid out, as the tick's count is
        baselines.push_back(MsSince(start));
    }

    const double tick = Median(ticks);
    const double baseline = Median(baselines);
    std::printf("log window: %d texts from %d threads per round, capacity %u, %d rounds\n", kTexts,
                kThreads, kCapacity, kRounds);
    std::printf("  burst through the logger (median)      %8.1f ms\n", Median(bursts));
    std::printf("  queue before the tick                  %8zu texts\n", queued);
    std::printf("  tick, full queue into full view (median)%8.1f ms  (min %.1f, max %.1f)\n", tick,
                *std::min_element(ticks.begin(), ticks.end()),
                *std::max_element(ticks.begin(), ticks.end()));
    std::printf("  baseline, %u lines into empty QTextEdit %8.1f ms\n", kCapacity, baseline);
    // Above 1 the tick is dearer than the plain insertion: 60 ms against 40 ms prints 1.50.
    std::printf("  ratio tick / baseline                  %8.2f\n", tick / baseline);
    std::printf("  view after: %d displayed lines, %d blocks, %d characters\n", lines, blocks,
                characters);
    std::printf("  RSS: start %ld KiB, view full %ld KiB, after %d more bursts %ld KiB\n", rssStart,
                rssFull, kRounds, rssAfter);
    return 0;
}
