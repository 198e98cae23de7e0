// The payload memo with full-size payloads, driven by real key events on the real panel.
//
//  1. A full datagram's payload (65,507 bytes = 131,014 hex digits) pasted as one line (Ctrl+V
//     from the clipboard), then ten keys typed at its end: milliseconds per key, against the same
//     text pasted in 64-character lines, measured in the same run. A key counts until the memo
//     has handled it and repainted.
//  2. A 10 MB payload (20,971,520 digits), on one line and in 64-character lines: from the
//     settings file (read, panel built and shown until painted), and pasted into a shown panel;
//     then one key typed; with the process's peak memory.
#include "FormUdpClient.h"
#include "settings/Settings.h"
#include "udp/UdpClient.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

long StatusKiB(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(key, 0) == 0) {
            return std::stol(line.substr(std::string(key).size()));
        }
    }
    return 0;
}

std::string HexText(std::size_t bytes, std::size_t lineLength) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes * 2 + bytes * 2 / 64 + 1);
    std::size_t column = 0;
    for (std::size_t i = 0; i < bytes; ++i) {
        const unsigned b = static_cast<unsigned>((i * 7 + i / 251) & 0xFF);
        for (const char c : {digits[b >> 4], digits[b & 15]}) {
            if (lineLength != 0 && column == lineLength) {
                text += '\n';
                column = 0;
            }
            text += c;
            ++column;
        }
    }
    return text;
}

// The panel as a window of its own, shown and painted.
struct Panel {
    UdpClientConf conf;
    UdpClient client;
    std::unique_ptr<TfrmUdpClient> form;
    QPlainTextEdit* memo = nullptr;
    QLabel* lblBytes = nullptr;

    explicit Panel(const std::string& dataText = std::string()) {
        conf.address = "127.0.0.1";
        conf.port = 9;
        conf.dataText = dataText;
        form = std::make_unique<TfrmUdpClient>(conf, client);
        memo = form->findChild<QPlainTextEdit*>(QStringLiteral("memo"));
        lblBytes = form->findChild<QLabel*>(QStringLiteral("lblBytes"));
        form->resize(470, 371);
        form->show();
        if (!QTest::qWaitForWindowExposed(form.get())) {
            std::printf("the panel was not exposed\n");
        }
        memo->viewport()->repaint();
    }
};

// One key into the memo, until it has been handled and the memo repainted.
double TimedKey(Panel& panel, Qt::Key key) {
    const auto start = Clock::now();
    QTest::keyClick(panel.memo, key);
    QCoreApplication::processEvents();
    panel.memo->viewport()->repaint();
    return MsSince(start);
}

double Paste(Panel& panel, const std::string& text) {
    QGuiApplication::clipboard()->setText(QString::fromLatin1(text.data(), qsizetype(text.size())));
    panel.memo->setFocus();
    QTest::keyClick(panel.memo, Qt::Key_A, Qt::ControlModifier); // select all: replace
    const auto start = Clock::now();
    QTest::keyClick(panel.memo, Qt::Key_V, Qt::ControlModifier);
    QCoreApplication::processEvents();
    panel.memo->viewport()->repaint();
    return MsSince(start);
}

struct KeyFigures {
    double paste = 0;
    double median = 0;
    double worst = 0;
};

KeyFigures TenKeysAfterPaste(const std::string& text) {
    Panel panel;
    KeyFigures f;
    f.paste = Paste(panel, text);
    QTest::keyClick(panel.memo, Qt::Key_End, Qt::ControlModifier);
    std::vector<double> times;
    for (int i = 0; i < 10; ++i) {
        times.push_back(TimedKey(panel, i % 2 == 0 ? Qt::Key_A : Qt::Key_B));
    }
    std::sort(times.begin(), times.end());
    f.median = (times[4] + times[5]) / 2;
    f.worst = times.back();
    if (panel.lblBytes->text() != QStringLiteral("65512 B")) {
        std::printf("  unexpected byte count %s\n", qPrintable(panel.lblBytes->text()));
    }
    return f;
}

void FullDatagram() {
    const std::string oneLine = HexText(65507, 0);
    const std::string inLines = HexText(65507, 64);
    std::printf("Full datagram (131,014 digits): paste, then 10 keys at the end\n");
    std::vector<double> ratio;
    for (int round = 0; round < 3; ++round) {
        const KeyFigures lines = TenKeysAfterPaste(inLines);
        const KeyFigures line = TenKeysAfterPaste(oneLine);
        std::printf("  round %d  64-char lines: paste %6.1f ms, key %5.2f ms (worst %5.2f)   "
                    "one line: paste %6.1f ms, key %5.2f ms (worst %5.2f)   x%.2f\n",
                    round + 1, lines.paste, lines.median, lines.worst, line.paste, line.median,
                    line.worst, line.median / lines.median);
    }
}

void TenMegabytes() {
    const std::size_t bytes = 10u << 20;
    std::printf("10 MB payload (%zu digits)\n", bytes * 2);
    for (const std::size_t lineLength : {std::size_t(0), std::size_t(64)}) {
        const char* shape = lineLength == 0 ? "one line" : "64-char lines";
        {
            Settings settings;
            settings.udpClient.dataText = HexText(bytes, lineLength);
            const std::string file = "/tmp/korvane-memo-bench.json";
            settings.Write(file);
            settings.udpClient.dataText.clear();
            const auto start = Clock::now();
            Settings read;
            read.Read(file, ScreenSize{1920, 1080});
            Panel panel(read.udpClient.dataText);
            const double shown = MsSince(start);
            const QString count = panel.lblBytes->text();
            const double key = TimedKey(panel, Qt::Key_A);
            std::printf("  %-14s from the settings file: shown in %7.1f ms, a key %7.1f ms, "
                        "byte count %s\n",
                        shape, shown, key, qPrintable(count));
            std::remove(file.c_str());
        }
        {
            Panel panel;
            const double paste = Paste(panel, HexText(bytes, lineLength));
            const QString count = panel.lblBytes->text();
            QTest::keyClick(panel.memo, Qt::Key_End, Qt::ControlModifier);
            const double key = TimedKey(panel, Qt::Key_A);
            std::printf("  %-14s pasted:                paste %7.1f ms, a key %7.1f ms, "
                        "byte count %s\n",
                        shape, paste, key, qPrintable(count));
        }
        QGuiApplication::clipboard()->clear();
        std::printf("  peak memory so far %.0f MiB (now %.0f MiB)\n", StatusKiB("VmHWM:") / 1024.0,
                    StatusKiB("VmRSS:") / 1024.0);
    }
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    std::printf("memory at start %.0f MiB\n", StatusKiB("VmRSS:") / 1024.0);
    // "full" or "10mb" runs only that part.
    const std::string part = argc > 1 ? argv[1] : "";
    if (part.empty() || part == "full") {
        FullDatagram();
    }
    if (part.empty() || part == "10mb") {
        TenMegabytes();
    }
    return 0;
}
