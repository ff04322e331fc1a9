// vx_taken_record_bench: what the record of taken replies costs a reply.
// A batch of replies is taken as a run takes it, on the Linux platform in
// a directory in RAM and in one on the disk: the conversions into the
// packet, the packet's flush, the batch's lines with the next batch's
// FROM line, and the deletions of the sources; against one reply converted with the
// packet's flush and its source deleted, without the record.  The packet
// grows from one iteration to the next, as in a run.  A reply's time is one
// over items_per_second.  IdentityCheck is what knowing a source by what it
// is adds to each reply: the look at the handle that reads it and the look
// at its name just before it is deleted.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "export/packet/ConvertMessage.h"
#include "export/door/TakenReplies.h"
#include "platform/posix/PosixPlatform.h"
#include "util/Files.h"

namespace {

const std::string Reply = "A reply of a few lines, as they come.\r\nSecond line of it.\r\nAnd a third one.\r\n";

// batch 0: without the record, the packet flushed by each conversion.
void TakeReplies(benchmark::State& state, const std::string& where, int batch) {
  const std::string dir = where + "/vx-taken-bench-" + std::to_string(::getpid());
  std::filesystem::create_directories(dir + "/VXPOST");
  const std::string here = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  const int replies = batch == 0 ? 1 : batch;
  {
    char name[] = "vx_taken_record_bench";
    char* argv[] = {name, nullptr};
    PosixPlatform host(1, argv);
    UsePlatform(&host);
    const ShortString<8> bbsId("MYBBS");
    TakenReplies record(bbsId);
    std::uint64_t bytes = 0;
    std::vector<TakenReply> taken;
    auto source = [](int i) {
      char name[16];
      std::snprintf(name, sizeof name, "R%07d.MSG", i);
      return std::string(name);
    };
    for (auto _ : state) {
      state.PauseTiming();
      for (int i = 0; i < replies; ++i) std::ofstream("VXPOST/" + source(i), std::ios::binary) << Reply;
      state.ResumeTiming();
      const bool made = bytes == 0 && !(batch > 0 && record.Begin(bytes, "MYBBS.MSG"));
      taken.clear();
      for (int i = 0; i < replies; ++i) {
        const std::uint64_t before = bytes;
        TakenReply t;
        t.PacketBytes = before;
        t.Identified = true;
        t.Name = source(i);
        bytes = ConvertMessage(ShortString<79>("VXPOST\\" + source(i)), 0, ShortString<25>(), ShortString<25>(),
                               ShortString<25>(), bbsId,
                               {.Flush = batch > 0 ? PacketFlush::ByCaller : PacketFlush::InCall,
                                .SourceIdentity = &t.Source});
        taken.push_back(std::move(t));
      }
      if (batch > 0) {
        FlushPacket(bbsId, made);
        record.Confirm(taken, bytes, false);
      }
      for (int i = 0; i < replies; ++i)
        benchmark::DoNotOptimize(EraseFile("VXPOST\\" + source(i)));
    }
    state.SetItemsProcessed(state.iterations() * replies);
    record.Finish();
    UsePlatform(nullptr);
  }
  std::filesystem::current_path(here);
  std::filesystem::remove_all(dir);
}

void IdentityCheck(benchmark::State& state, const std::string& where) {
  const std::string dir = where + "/vx-identity-bench-" + std::to_string(::getpid());
  std::filesystem::create_directories(dir + "/VXPOST");
  const std::string here = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  std::ofstream("VXPOST/R0000001.MSG", std::ios::binary) << Reply;
  {
    char name[] = "vx_taken_record_bench";
    char* argv[] = {name, nullptr};
    PosixPlatform host(1, argv);
    FileHandle h = -1;
    if (host.Open("VXPOST\\R0000001.MSG", FileAccess::Read, &h) != 0) state.SkipWithError("cannot open the source");
    FileIdentity read, now;
    for (auto _ : state) {
      benchmark::DoNotOptimize(host.IdentityOf(h, &read));
      benchmark::DoNotOptimize(host.IdentityAt("VXPOST\\R0000001.MSG", &now));
      benchmark::DoNotOptimize(read == now);
    }
    (void)host.Close(h);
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
    benchmark::RegisterBenchmark((std::string("IdentityCheck/") + label).c_str(),
                                 [dir](benchmark::State& s) { IdentityCheck(s, dir); })
        ->Unit(benchmark::kNanosecond);
  for (const auto& [label, dir] : {std::pair{"ram", ram}, std::pair{"disk", disk}})
    for (int batch : {0, 1, 64, 256})
      benchmark::RegisterBenchmark((std::string("TakeReply/") + label +
                                    (batch == 0 ? "/without_record" : "/batch_of_" + std::to_string(batch))).c_str(),
                                   [dir, batch](benchmark::State& s) { TakeReplies(s, dir, batch); })
          ->Unit(benchmark::kMicrosecond)
          ->UseRealTime();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}
