// The application plus a log feeder, for soak runs (bench/soak.py): exactly the korvane
// executable's start-up, and a few threads that log numbered texts at a fixed, bounded rate
// while the event loop runs, so that the log window works under load from several threads.
#include "Application.h"
#include "log/CLog.h"
#include "udp/Random.h"

#include <QCoreApplication>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr int kFeederThreads = 4;
constexpr int kTextsPerSecondPerThread = 500;
// Pads each text to about 80 characters.
constexpr const char* kFiller = "soak log text from a feeder thread .........";

// Threads that log through CLog::Print at a fixed rate each until stopped.
class LogFeeder final {
  public:
    LogFeeder(int threadCount, int textsPerSecond)
        : threadCount(threadCount), period(std::chrono::nanoseconds(1000000000 / textsPerSecond)) {}
    LogFeeder(const LogFeeder&) = delete;
    LogFeeder& operator=(const LogFeeder&) = delete;
    ~LogFeeder() { Stop(); }

    // Starts the threads once; the logger must exist and have its callback set by now, so that
    // nothing the threads read is written afterwards without the logger's lock.
    void Start() {
        if (!threads.empty()) {
            return;
        }
        CLog* log = CLog::Instance();
        for (int id = 0; id < threadCount; ++id) {
            threads.emplace_back([this, log, id] { Feed(log, id); });
        }
    }

    // Stops and joins the threads; returns at once when they never ran or have stopped.
    void Stop() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
        }
        wake.notify_all();
        for (std::thread& thread : threads) {
            thread.join();
        }
        threads.clear();
    }

  private:
    void Feed(CLog* log, int id) {
        using Clock = std::chrono::steady_clock;
        auto next = Clock::now();
        unsigned long long sequence = 0;
        std::unique_lock<std::mutex> lock(mutex);
        while (!stopping) {
            lock.unlock();
            log->Print("feeder %d text %010llu %s", id, sequence++, kFiller);
            lock.lock();
            next += period;
            // A thread held up (the log window's tick holds the lock) does not catch up in a
            // burst: the rate stays bounded.
            const auto now = Clock::now();
            if (next < now - std::chrono::milliseconds(100)) {
                next = now;
            }
            wake.wait_until(lock, next, [this] { return stopping; });
        }
    }

    const int threadCount;
    const std::chrono::nanoseconds period;
    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    std::vector<std::thread> threads;
};

} // namespace

int main(int argc, char** argv) {
    SeedRandom(static_cast<unsigned>(std::time(nullptr)));
    Application app(argc, argv);

    LogFeeder feeder(kFeederThreads, kTextsPerSecondPerThread);
    // The main window registers the log window as the logger's callback when it is first shown,
    // on this thread and without the logger's lock; the feeders start only after that.
    QTimer starter;
    starter.setInterval(10);
    QObject::connect(&starter, &QTimer::timeout, &starter, [&feeder, &starter] {
        if (CLog::Instance()->Callback().IsSet()) {
            starter.stop();
            feeder.Start();
            std::fprintf(stderr, "korvane_soak: %d feeder threads x %d texts/s\n", kFeederThreads,
                         kTextsPerSecondPerThread);
        }
    });
    starter.start();
    // Run() clears the callback and destroys the log window and the logger once the event loop
    // has ended; aboutToQuit comes before that, still inside the loop's exit.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &app, [&feeder] { feeder.Stop(); });

    const int code = app.Run();
    feeder.Stop();
    return code;
}
