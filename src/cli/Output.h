#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

// The figures at the end of a run, in their order: printed as one line of text or as one JSON
// object on standard output.
class Summary final {
  public:
    using Value = std::variant<std::uint64_t, double, std::string>;

    void Add(std::string key, Value value) {
        figures_.emplace_back(std::move(key), std::move(value));
    }

    // One JSON object with every figure under its key, on one line.
    std::string Json() const;
    const std::vector<std::pair<std::string, Value>>& Figures() const { return figures_; }

  private:
    std::vector<std::pair<std::string, Value>> figures_;
};

// A number with `decimals` places, in the C locale.
std::string Fixed(double value, int decimals);

// The line on standard error that shows a run's progress while it lasts: only when that is a
// terminal, rewritten at most four times a second, gone when the run ends.
class LiveLine final {
  public:
    explicit LiveLine(bool enabled);
    ~LiveLine();
    LiveLine(const LiveLine&) = delete;
    LiveLine& operator=(const LiveLine&) = delete;

    // Whether a new text would be shown now (the quarter second since the last one is over).
    bool Due() const;
    void Show(const std::string& text);
    // Removes the line, so what follows starts on a clean one.
    void Clear();
    // How long until the next text may be shown; a wait should end then.
    std::chrono::nanoseconds Period() const { return kPeriod; }

  private:
    static constexpr std::chrono::milliseconds kPeriod{250};
    bool enabled_;
    bool shown_ = false;
    std::chrono::steady_clock::time_point last_{};
};

// Writes one line to standard error, prefixed with the program's name.
void TellError(const std::string& text);

// Hands what standard output holds to the system now. Once a write to it has failed, the reason
// of the first failure ("No space left on device"); empty while every write went through.
void FlushStandardOutput();
std::string StandardOutputFailure();
