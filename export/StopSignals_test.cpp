// A stop by signal on the Linux platform, raised in this process while a
// run works: before the archiver it ends the run at the next reply with
// "^C" and 255, the replies taken whole in the packet and the rest in
// VXPOST; once the archiver has started it changes nothing.
#include <gtest/gtest.h>

#include <csignal>

#include "export/testing/RobustnessFixture.h"

using namespace robustness;

namespace {

struct StopCase {
  int Signal;
  FaultOp Op;        // the operation during which it comes
  std::string Path;  // on this file
  int Exit;
  int TakenBefore;   // replies in the packet when the run ends
};

TEST(StopSignals, StopBeforePackingAndNeverAfter) {
  const Sources replies = MakeReplies(5);
  const std::string second = "VXPOST\\" + std::next(replies.begin())->first;
  const StopCase cases[] = {
      {SIGINT, FaultOp::Open, second, 255, 2},
      {SIGTERM, FaultOp::Open, second, 255, 2},
      {SIGHUP, FaultOp::Open, second, 255, 2},
      {SIGINT, FaultOp::RunProgram, BuiltProgram("vxcmd"), 0, 5},
      {SIGTERM, FaultOp::RunProgram, BuiltProgram("vxcmd"), 0, 5},
  };
  for (const StopCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.Signal) + " during " + FaultOpName(c.Op));
    TempDir dir{TempDir::Enter};
    WriteDoor(replies);
    std::string errors, console;
    {
      // The run, and with it its hold on the door, ends with this block.
      InProcessRun run(&errors);
      run.Faulty.BeforeCall = [&](const FaultyPlatform::Call& call, int) {
        if (call.Op == c.Op && call.Path == c.Path) std::raise(c.Signal);
      };
      EXPECT_EQ(run.Run(), c.Exit) << errors;
      console = run.Console;
    }
    EXPECT_FALSE(PathExists("MYBBS.TKN"));
    Tally tally(replies);
    if (c.Exit == 255) {
      EXPECT_EQ(console, "^C\n");
      EXPECT_FALSE(PathExists(ArchiveName));
      tally.AddPacket(ReadFile(PacketName), PacketName);
      EXPECT_EQ(tally.InVxpost(replies), 5 - c.TakenBefore);
      std::remove(PacketName);
      // What the stopped run took is not taken again.
      EXPECT_EQ(FinishAndCount([] { return RunVxpack().Status; }, replies, tally), "");
    } else {
      EXPECT_NE(console.find("MYBBS.REP has been created"), std::string::npos) << console;
      EXPECT_EQ(FinishAndCount([] { return RunVxpack().Status; }, replies, tally), "");
    }
  }
}

}  // namespace
