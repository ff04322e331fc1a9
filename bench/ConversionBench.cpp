// vx_conversion_bench: bytes per second through the conversion core (the
// line reading of the source and the cutting of its text into records),
// by ConvertMessage on the in-memory platform, against memcpy of the same
// bytes in the same binary.  Each source is converted into a packet made
// anew, so every iteration does the same work.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <unistd.h>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "export/packet/ConvertMessage.h"
#include "platform/testing/FakePlatform.h"

namespace {

// Reply text: lines of 20 to 75 characters with CR LF line ends, and the
// odd line longer than a record.
std::string SourceText(std::size_t bytes) {
  std::string text;
  std::uint32_t state = 12345;
  auto next = [&] {
    state = state * 1103515245u + 12345u;
    return state >> 8;
  };
  while (text.size() < bytes) {
    std::size_t width = next() % 32 == 0 ? 140 + next() % 100 : 20 + next() % 56;
    for (std::size_t i = 0; i < width; ++i) text += next() % 6 == 0 ? ' ' : static_cast<char>('a' + next() % 26);
    text += "\r\n";
  }
  text.resize(bytes);
  return text;
}

void BM_ConvertMessage(benchmark::State& state) {
  const auto bytes = static_cast<std::size_t>(state.range(0));
  FakePlatform pc;
  ScopedPlatform use(&pc);
  pc.AddFile("VXPOST\\R0000001.MSG", SourceText(bytes));
  const ShortString<79> source("VXPOST\\R0000001.MSG");
  const ShortString<8> bbsId("MYBBS");
  for (auto _ : state) {
    ConvertMessage(source, 0, ShortString<25>(), ShortString<25>(), ShortString<25>(), bbsId);
    pc.Delete("MYBBS.MSG");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void BM_Memcpy(benchmark::State& state) {
  const auto bytes = static_cast<std::size_t>(state.range(0));
  const std::string from = SourceText(bytes);
  std::vector<char> to(bytes);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

// A typical reply, a long one, and the largest a message can hold.
BENCHMARK(BM_ConvertMessage)->Arg(2 << 10)->Arg(64 << 10)->Arg(8 << 20);
BENCHMARK(BM_Memcpy)->Arg(2 << 10)->Arg(64 << 10)->Arg(8 << 20);

// Prints the usual table, then each conversion against memcpy of its size.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // In colour only on a terminal.
  RatioReporter() : ConsoleReporter(isatty(1) ? OO_Defaults : OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.run_type != Run::RT_Iteration || r.error_occurred) continue;
      const std::string name = r.benchmark_name();
      const auto slash = name.find('/');
      const auto rate = r.counters.find("bytes_per_second");
      if (slash == std::string::npos || rate == r.counters.end()) continue;
      Rates[name.substr(0, slash)][name.substr(slash + 1)] = rate->second.value;
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-10s %16s %16s %14s\n", "bytes", "conversion MB/s", "memcpy MB/s", "memcpy / conv");
    for (const auto& [size, conversion] : Rates["BM_ConvertMessage"]) {
      const double copy = Rates["BM_Memcpy"][size];
      std::printf("%-10s %16.1f %16.1f %14.1f\n", size.c_str(), conversion / 1e6, copy / 1e6,
                  conversion > 0 ? copy / conversion : 0.0);
    }
  }

 private:
  std::map<std::string, std::map<std::string, double>> Rates;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
}
