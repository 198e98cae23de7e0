// Payload processing against a plain copy of the same text, measured in the same run. The
// final table gives the processing throughput as a fraction of the copy's.

#include "udp/Payload.h"
#include "udp/UdpClientConf.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

// Bytes as a user pastes them: "3A E2 84 ..." with 16 bytes per line.
std::string SpacedText(std::size_t byteCount) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::mt19937 gen(2024);
    std::string text;
    text.reserve(byteCount * 3);
    for (std::size_t i = 0; i < byteCount; ++i) {
        const unsigned byte = gen() & 0xFF;
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0x0F];
        text += (i + 1) % 16 == 0 ? '\n' : ' ';
    }
    return text;
}

// Nothing but digits, mixed case.
std::string PureDigits(std::size_t digitCount) {
    static const char kDigits[] = "0123456789abcdefABCDEF";
    std::mt19937 gen(7);
    std::string text(digitCount, '0');
    for (char& c : text) {
        c = kDigits[gen() % 22];
    }
    return text;
}

struct Input {
    std::string name;
    std::string text;
};

std::vector<Input>& Inputs() {
    static std::vector<Input> inputs{
        {"default", UdpClientConf::DefaultDataText()},
        // The largest datagram, 65,507 bytes = 131,014 digits.
        {"datagram_spaced", SpacedText(65507)},
        {"datagram_digits", PureDigits(131014)},
        // 10 MB of text either way.
        {"10MB_spaced", SpacedText(10000000 / 3)},
        {"10MB_digits", PureDigits(10000000)},
    };
    return inputs;
}

void Process(benchmark::State& state, const std::string* text) {
    for (auto _ : state) {
        PayloadText result = ProcessPayloadText(*text);
        benchmark::DoNotOptimize(result.bytes.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text->size()));
}

void Copy(benchmark::State& state, const std::string* text) {
    for (auto _ : state) {
        std::string copy = *text;
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text->size()));
}

// Keeps the time per iteration of every run for the closing table.
class RatioReporter final : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& reports) override {
        for (const Run& run : reports) {
            // With repetitions the median stands for the benchmark; it is reported last.
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if ((run.run_type == Run::RT_Iteration || median) && run.iterations > 0) {
                seconds[run.run_name.str()] =
                    run.real_accumulated_time / static_cast<double>(run.iterations);
            }
        }
        ConsoleReporter::ReportRuns(reports);
    }

    std::map<std::string, double> seconds;
};

} // namespace

int main(int argc, char** argv) {
    for (const Input& input : Inputs()) {
        benchmark::RegisterBenchmark(("process/" + input.name).c_str(), Process, &input.text);
        benchmark::RegisterBenchmark(("copy/" + input.name).c_str(), Copy, &input.text);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\n%-16s %12s %14s %12s %12s %10s\n", "input", "chars", "process us", "MB/s",
                "copy MB/s", "ratio");
    for (const Input& input : Inputs()) {
        const auto process = reporter.seconds.find("process/" + input.name);
        const auto copy = reporter.seconds.find("copy/" + input.name);
        if (process == reporter.seconds.end() || copy == reporter.seconds.end()) {
            continue; // filtered out
        }
        const double size = static_cast<double>(input.text.size());
        const double processRate = size / process->second / 1e6;
        const double copyRate = size / copy->second / 1e6;
        std::printf("%-16s %12zu %14.2f %12.0f %12.0f %10.3f\n", input.name.c_str(),
                    input.text.size(), process->second * 1e6, processRate, copyRate,
                    processRate / copyRate);
    }
    benchmark::Shutdown();
    return 0;
}
