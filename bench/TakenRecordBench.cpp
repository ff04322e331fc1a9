// vx_taken_record_bench: what the record of taken replies costs a reply.
// One reply is taken as a run takes it, on the Linux platform in a
// directory in RAM and in one on the disk: its conversion into the packet
// (with the packet's flush) and the deletion of its source, with and
// without the record's line put on the disk first.  The packet grows from
// one iteration to the next, as in a run.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "export/ConvertMessage.h"
#include "export/TakenReplies.h"
#include "platform/posix/PosixPlatform.h"
#include "util/Files.h"

namespace {

const std::string Reply = "A reply of a few lines, as they come.\r\nSecond line of it.\r\nAnd a third one.\r\n";

void TakeReplies(benchmark::State& state, const std::string& where, bool withRecord) {
  const std::string dir = where + "/vx-taken-bench-" + std::to_string(::getpid());
  std::filesystem::create_directories(dir + "/VXPOST");
  const std::string here = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  {
    char name[] = "vx_taken_record_bench";
    char* argv[] = {name, nullptr};
    PosixPlatform host(1, argv);
    UsePlatform(&host);
    const ShortString<8> bbsId("MYBBS");
    const ShortString<79> source("VXPOST\\R0000001.MSG");
    TakenReplies record(bbsId);
    std::uint64_t bytes = 0;
    for (auto _ : state) {
      state.PauseTiming();
      std::ofstream("VXPOST/R0000001.MSG", std::ios::binary) << Reply;
      state.ResumeTiming();
      if (withRecord) record.Add(TakenReply{bytes, Reply.size(), 0, "R0000001.MSG"});
      bytes = ConvertMessage(source, 0, ShortString<25>(), ShortString<25>(), ShortString<25>(), bbsId);
      benchmark::DoNotOptimize(EraseFile(ShortString<255>(source.View())));
    }
    record.Finish();
    UsePlatform(nullptr);
  }
  std::filesystem::current_path(here);
  std::filesystem::remove_all(dir);
}

std::string Directory(const char* variable, const char* otherwise) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value != '\0' ? value : otherwise;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string ram = Directory("VX_BENCH_RAM", "/dev/shm");
  const std::string disk = Directory("VX_BENCH_DISK", std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/var/tmp");
  for (const auto& [label, dir] : {std::pair{"ram", ram}, std::pair{"disk", disk}})
    for (bool withRecord : {false, true})
      benchmark::RegisterBenchmark((std::string("TakeReply/") + label + (withRecord ? "/with_record" : "/without")).c_str(),
                                   [dir, withRecord](benchmark::State& s) { TakeReplies(s, dir, withRecord); })
          ->Unit(benchmark::kMicrosecond)
          ->UseRealTime();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}
