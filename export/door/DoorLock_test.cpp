// Where the export command takes the lock of the door directory, and what
// a run that cannot have it does.
#include "export/door/DoorLock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "export/CommandLine.h"
#include "export/ExportCommand.h"
#include "export/ExportMessages.h"
#include "export/testing/TestZip.h"
#include "platform/Console.h"
#include "platform/DosErrors.h"
#include "platform/RunTimeError.h"
#include "platform/testing/FakePlatform.h"
#include "platform/testing/FaultyPlatform.h"
#include "util/Shell.h"

namespace {

// The command run on a fake door, every file operation watched.
struct Door {
  FakePlatform Fake;
  FaultyPlatform Watch{Fake};
  int CallsBeforeLock = 0;

  explicit Door(bool withVxpost) {
    Fake.Display = false;
    Fake.Env["COMSPEC"] = "C:\\VXCMD.EXE";
    if (withVxpost) Fake.AddFile("VXPOST\\A.MSG", "one\r\n");
    Fake.OnRun = [this](const std::string&, const std::string&) {
      Fake.AddFile("MYBBS.REP", TestZip({{"MYBBS.MSG", Fake.FileBytes("MYBBS.MSG")}}));
      return 0;
    };
    Watch.BeforeCall = [this](const FaultyPlatform::Call& call, int) {
      if (!Fake.LockHeld && LooksAtTheDoor(call)) ++CallsBeforeLock;
    };
  }

  // Console output and the lock itself look at nothing in the door.
  static bool LooksAtTheDoor(const FaultyPlatform::Call& call) {
    return call.Op != FaultOp::Lock && call.Op != FaultOp::WriteConsole;
  }
  long CallsAtTheDoor() const { return std::count_if(Watch.Log().begin(), Watch.Log().end(), LooksAtTheDoor); }

  int Command(std::vector<std::string> args) {
    Fake.Args = std::move(args);
    ScopedPlatform use(&Watch);
    InitShell();
    try {
      return ExportCommand();
    } catch (const ProgramHalt& h) {
      return h.ExitCode;
    } catch (const RunTimeError& e) {
      return e.Code;
    }
  }
};

// The lock is taken right after the command line and the BBS ID are read,
// before the door is looked at in any way, and only by runs that look at it.
TEST(DoorLock, IsTakenBeforeTheDoorIsLookedAt) {
  struct Case {
    std::vector<std::string> Args;
    bool WithVxpost;
    int Exit;
    bool Locked;
  } cases[] = {
      {{}, true, ExitUsageError, false},
      {{"--help"}, true, 0, false},
      {{"--version"}, true, 0, false},
      {{"mybbs"}, true, 0, true},
      {{"mybbs"}, false, 0, true},  // the alert for a directory without VXPOST
      {{"bad*id"}, true, ExitInvalidBbsId, false},  // refused before the door is looked at
      {{"--list", "mybbs"}, true, 0, true},
      {{"-x", "mybbs"}, true, ExitUsageError, false},
  };
  for (const Case& c : cases) {
    Door door(c.WithVxpost);
    const std::string trace = (c.Args.empty() ? "(none)" : c.Args[0]) + (c.WithVxpost ? "" : " without VXPOST");
    EXPECT_EQ(door.Command(c.Args), c.Exit) << trace;
    EXPECT_EQ(door.Fake.LockHeld, c.Locked) << trace;
    EXPECT_EQ(door.CallsBeforeLock, 0) << trace;
    if (c.Locked) {
      EXPECT_EQ(door.Fake.Events.front(), "lock directory, wait " + std::to_string(DoorLockWaitMs) + " ms") << trace;
    }
  }
}

// A run that cannot have the lock looks at nothing, touches nothing and
// says why, in one line.
TEST(DoorLock, ARunWithoutItDoesNothing) {
  struct Case {
    const char* Name;
    bool Stop;     // a stop request comes during the wait
    int Failure;   // the directory cannot be locked at all
    int Exit;
    std::string Console, Error;
  } cases[] = {
      {"held by another run", false, 0, ExitDoorBusy, "",
       "vxpack: another vxpack run is working in this directory; nothing was done\n"},
      {"stopped while waiting", true, 0, 255, "^C\n", ""},
      {"cannot be locked", false, DosAccessDenied, DosAccessDenied, "",
       "vxpack: this directory cannot be locked against another vxpack run (DOS error 5: permission denied); nothing was done\n"},
  };
  for (const Case& c : cases) {
    Door door(true);
    door.Fake.AddFile("MYBBS.MSG", std::string(128, 'M'));
    door.Fake.AddFile("MYBBS.REP", "PK");
    door.Fake.LockHeldElsewhere = c.Failure == 0;
    door.Fake.LockFailure = c.Failure;
    door.Fake.BreakPending = c.Stop;
    EXPECT_EQ(door.Command({"mybbs"}), c.Exit) << c.Name;
    EXPECT_EQ(door.Fake.ConsoleOut, c.Console) << c.Name;
    EXPECT_EQ(door.Fake.ErrorOut, c.Error) << c.Name;
    EXPECT_EQ(door.CallsAtTheDoor(), 0) << c.Name;
    EXPECT_EQ(door.Fake.FileNames(), (std::vector<std::string>{"MYBBS.MSG", "MYBBS.REP", "VXPOST\\A.MSG"})) << c.Name;
    EXPECT_EQ(door.Fake.FileBytes("MYBBS.MSG"), std::string(128, 'M')) << c.Name;
    EXPECT_TRUE(door.Fake.Runs.empty()) << c.Name;
  }
}

}  // namespace
