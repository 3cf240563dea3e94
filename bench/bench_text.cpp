// Speed of the text rules on a large spreadsheet paste, against a plain copy of
// as many bytes as the result holds. Prints the ratios after the table.
#include <benchmark/benchmark.h>

#include <cstring>
#include <iostream>
#include <map>
#include <random>
#include <string>

#include "Interleave.h"

namespace {

constexpr std::size_t kRows = 1'000'000;
constexpr std::size_t kChunk = 64 * 1024;

// About 60 bytes a row: tab-separated cells of ASCII and CJK, CR LF breaks.
std::string MakeSource() {
  static const char* const kCells[] = {"张三",   "李四",    "王五",     "Engineering",
                                       "销售部", "2026-12", "8,500.00", "¥12,000",
                                       "Smith",  "财务",    "A-17",     "备注"};
  std::mt19937 random(42);
  std::string source;
  source.reserve(kRows * 64);
  for (std::size_t row = 0; row < kRows; ++row) {
    const std::size_t start = source.size();
    while (source.size() - start < 56) {
      if (source.size() != start) source += '\t';
      source += kCells[random() % std::size(kCells)];
    }
    source += "\r\n";
  }
  return source;
}

const std::string& Source() {
  static const std::string source = MakeSource();
  return source;
}

const std::string kHeading = "姓名\t部门\t月份\t工资\t实发\tNo";  // 40 bytes

void BM_InterleaveTitle(benchmark::State& state) {
  // The buffer is made (its pages touched) before the timing starts, as
  // BM_MemcpyOutput's is: this measures the work on a buffer in use, and
  // BM_InterleaveTitleNewBuffer the work with a new one.
  std::string result;
  quelvaro::InterleaveTitle<char>(Source(), kHeading, result);
  for (auto _ : state) {
    quelvaro::InterleaveTitle<char>(Source(), kHeading, result);
    benchmark::DoNotOptimize(result.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * result.size()));
}

void BM_InterleaveTitleNewBuffer(benchmark::State& state) {
  std::size_t size = 0;
  for (auto _ : state) {
    const std::string result = quelvaro::InterleaveTitle<char>(Source(), kHeading);
    benchmark::DoNotOptimize(result.data());
    size = result.size();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

void BM_InterleaveStream(benchmark::State& state) {
  const std::string_view source = Source();
  std::string out;
  std::size_t written = 0;
  for (auto _ : state) {
    quelvaro::InterleaveStream<char> stream(kHeading);
    written = 0;
    for (std::size_t at = 0; at < source.size(); at += kChunk) {
      stream.Feed(source.substr(at, kChunk), out);
      written += out.size();
      benchmark::DoNotOptimize(out.data());
      out.clear();
    }
    stream.Finish(out);
    written += out.size();
    out.clear();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * written));
}

void BM_MemcpyOutput(benchmark::State& state) {
  const std::string from = quelvaro::InterleaveTitle<char>(Source(), kHeading);
  std::string to(from.size(), '\0');
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size());
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * from.size()));
}

BENCHMARK(BM_MemcpyOutput)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InterleaveTitle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InterleaveTitleNewBuffer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InterleaveStream)->Unit(benchmark::kMillisecond);

// Keeps each benchmark's time per iteration so the ratios can be printed,
// and hands every report on to the reporter --benchmark_format chose.
class RatioReporter : public benchmark::BenchmarkReporter {
 public:
  bool ReportContext(const Context& context) override { return shown_->ReportContext(context); }

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (!run.error_occurred) seconds_[run.benchmark_name()] = run.GetAdjustedRealTime();
    shown_->ReportRuns(runs);
  }

  void Finalize() override { shown_->Finalize(); }

  void PrintRatios(std::ostream& out) const {
    const auto baseline = seconds_.find("BM_MemcpyOutput");
    if (baseline == seconds_.end()) return;
    out << "\nTime per result, relative to BM_MemcpyOutput (goal for BM_InterleaveTitle: "
           "at most 2x):\n";
    for (const auto& [name, time] : seconds_)
      if (name != baseline->first) out << "  " << name << ": " << time / baseline->second << "x\n";
  }

 private:
  benchmark::BenchmarkReporter* shown_ = benchmark::CreateDefaultDisplayReporter();
  std::map<std::string, double> seconds_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios(std::cerr);
  benchmark::Shutdown();
  return 0;
}
