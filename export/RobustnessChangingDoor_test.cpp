// A door that goes on working while a run takes its replies, or between a
// killed run and the next: a reply changed, replaced, deleted or written
// anew under the same name.  Every version of a reply the door leaves must
// be posted once, none twice, and nothing the door did not leave at all.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>

#include "export/testing/RobustnessFixture.h"

using namespace robustness;

namespace {

struct Kill {};

const std::string First = "R000001.MSG";
const std::string FirstPath = "VXPOST/" + First;

// Puts a new file in place of path by a rename, as an editor saves it.
void RenameOver(const std::string& path, const std::string& bytes) {
  WriteFile(path + ".new", bytes);
  (void)!::rename((path + ".new").c_str(), path.c_str());
}

struct ChangeCase {
  const char* Name;
  std::function<void(const std::string& text)> Change;  // done while the batch's messages are flushed
  int Exit;
  std::string Warning;
  // What the door holds as the reply afterwards, to be posted once; none
  // when nothing of it is left to post but what the run packed.
  std::optional<std::string> (*Final)(const std::string& text);
};

std::optional<std::string> Appended(const std::string& text) { return text + "one more line\r\n"; }
std::optional<std::string> Edited(const std::string& text) { return "edited\r\n" + text; }
std::optional<std::string> AsRead(const std::string& text) { return text; }

TEST(ChangingDoor, AReplyChangedWhileItIsTakenStaysAndOnlyWhatIsLeftIsPosted) {
  const ChangeCase cases[] = {
      {"appended to",
       [](const std::string& text) {
         WriteFile(FirstPath, *Appended(text));
       },
       ExitRepliesLeft, "VXPOST/" + First + " changed while it was being taken; it stays for the next run", Appended},
      {"renamed over by an edited version", [](const std::string& text) { RenameOver(FirstPath, *Edited(text)); },
       ExitRepliesLeft, "VXPOST/" + First + " changed while it was being taken; it stays for the next run", Edited},
      // Deleted after it was read: the message is its only copy and stays.
      {"deleted", [](const std::string&) { std::remove(FirstPath.c_str()); }, 0,
       "VXPOST/" + First + " was deleted by someone else after it was read", AsRead},
  };
  for (const ChangeCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TempDir dir{TempDir::Enter};
    Sources replies = MakeReplies(3);
    WriteDoor(replies);
    const std::string text = replies[First];
    std::string errors;
    {
      InProcessRun run(&errors);
      bool changed = false;
      run.Faulty.BeforeCall = [&](const FaultyPlatform::Call& call, int) {
        if (!changed && call.Op == FaultOp::Sync && call.Path == "MYBBS.MSG") {
          changed = true;
          c.Change(text);
        }
      };
      EXPECT_EQ(run.Run(), c.Exit) << errors;
    }
    EXPECT_NE(errors.find(c.Warning), std::string::npos) << errors;
    replies[First] = *c.Final(text);
    Tally tally(replies);
    EXPECT_EQ(FinishAndCount([] { return RunVxpack().Status; }, replies, tally), "");
  }
}

// A run killed once the record named its batch, just after it deleted
// `deleted` of the sources (before it put that on the disk): the record
// still names every reply of the batch.
void KilledAfterDeletions(int deleted) {
  std::string errors;
  InProcessRun run(&errors);
  int done = 0;
  bool killed = false;
  run.Faulty.BeforeCall = [&](const FaultyPlatform::Call& call, int) {
    if (killed) return;
    const bool deletion = call.Op == FaultOp::Delete && call.Path.rfind("VXPOST\\", 0) == 0;
    if (done == deleted && (deleted > 0 || deletion)) killed = true, throw Kill{};
    if (deletion) ++done;
  };
  try {
    (void)run.Run();
    ADD_FAILURE() << "the run was not killed: " << errors;
  } catch (const Kill&) {
  }
  ASSERT_TRUE(PathExists("MYBBS.TKN"));
}

TEST(ChangingDoor, ANewReplyUnderATakenNameWithinTheSameSecondsIsPostedBesideTheOld) {
  TempDir dir{TempDir::Enter};
  Sources replies = MakeReplies(3);
  WriteDoor(replies);
  struct stat before;
  ASSERT_EQ(::stat(FirstPath.c_str(), &before), 0);
  KilledAfterDeletions(1);
  // Of the same size, with the same time to the second (the file system
  // may even give it the same inode number): only the file itself tells
  // it from the one taken.
  std::string fresh = replies[First];
  fresh[0] = fresh[0] == 'x' ? 'y' : 'x';
  WriteFile(FirstPath, fresh);
  timespec same = before.st_mtim;
  same.tv_nsec = (same.tv_nsec + 1) % 1'000'000'000;
  timespec times[2] = {same, same};
  ASSERT_EQ(::utimensat(AT_FDCWD, FirstPath.c_str(), times, 0), 0);

  Sources all = replies;
  all["R000001.MSG, written anew"] = fresh;
  Tally tally(all);
  EXPECT_EQ(FinishAndCount([] { return RunVxpack().Status; }, all, tally), "");
  EXPECT_FALSE(PathExists(FirstPath));
}

// The door copied elsewhere after such a kill (cp -a, rsync -a, a backup
// put back): no copy keeps a file's inode, and a copy may keep the
// modification times, round them to the second or drop them.  The copy of
// a reply the record names is still that reply, and each is posted once.
TEST(ChangingDoor, ADoorCopiedAfterAKillTakesEachReplyOnce) {
  namespace fs = std::filesystem;
  const struct {
    const char* Name;
    void (*Times)(const struct stat& original, const std::string& copy);
  } copies[] = {
      {"times kept", [](const struct stat& o, const std::string& c) {
         SetModified(c, o.st_mtim.tv_sec, o.st_mtim.tv_nsec);
       }},
      {"times rounded to the second", [](const struct stat& o, const std::string& c) {
         SetModified(c, o.st_mtim.tv_sec);
       }},
      {"times dropped", [](const struct stat&, const std::string&) {}},
  };
  const Sources replies = MakeReplies(3);
  for (const int deleted : {0, 1}) {
    for (const auto& copy : copies) {
      SCOPED_TRACE(std::string(copy.Name) + ", killed after " + std::to_string(deleted) + " deletions");
      TempDir door{TempDir::Enter};
      WriteDoor(replies);
      KilledAfterDeletions(deleted);
      TempDir copied{TempDir::Enter};
      fs::copy(door.Path, copied.Path, fs::copy_options::recursive);
      for (const auto& e : fs::recursive_directory_iterator(door.Path)) {
        struct stat original;
        ASSERT_EQ(::stat(e.path().c_str(), &original), 0);
        if (S_ISREG(original.st_mode)) copy.Times(original, copied / fs::relative(e.path(), door.Path).string());
      }
      Tally tally(replies);
      EXPECT_EQ(FinishAndCount([] { return RunVxpack().Status; }, replies, tally), "");
    }
  }
}

TEST(ChangingDoor, ARunInAnotherTimeZoneAfterAKillTakesEachReplyOnce) {
  TempDir dir{TempDir::Enter};
  const Sources replies = MakeReplies(3);
  WriteDoor(replies);
  const char* zone = std::getenv("TZ");
  const std::optional<std::string> oldZone = zone ? std::optional<std::string>(zone) : std::nullopt;
  ::setenv("TZ", "America/New_York", 1);
  ::tzset();
  // Killed before any deletion: every source is there, as found.
  {
    std::string errors;
    InProcessRun run(&errors);
    bool killed = false;
    run.Faulty.BeforeCall = [&](const FaultyPlatform::Call& call, int) {
      if (!killed && call.Op == FaultOp::Delete) killed = true, throw Kill{};
    };
    try {
      (void)run.Run();
    } catch (const Kill&) {
    }
  }
  if (oldZone) ::setenv("TZ", oldZone->c_str(), 1);
  else ::unsetenv("TZ");
  ::tzset();
  ASSERT_TRUE(PathExists("MYBBS.TKN"));

  Tally tally(replies);
  EXPECT_EQ(FinishAndCount(
                [] {
                  ChildRun run;
                  run.Argv = {BuiltProgram("vxpack"), "mybbs"};
                  run.Env["COMSPEC"] = BuiltProgram("vxcmd");
                  run.Env["TZ"] = "Asia/Tokyo";
                  return RunChild(run).Status;
                },
                replies, tally),
            "");
}

// Killed after the archiver made the archive, before the packet was
// retired; the archive is imported before the next run.  That run cannot
// tell an imported archive from one never made: it packs nothing again and
// says what to do, and the user, who imported it, deletes the packet.
TEST(ChangingDoor, AnArchiveImportedAfterAKillIsNotPackedAgain) {
  TempDir dir{TempDir::Enter};
  const Sources replies = MakeReplies(3);
  WriteDoor(replies);
  {
    std::string errors;
    InProcessRun run(&errors);
    bool killed = false;
    run.Faulty.BeforeCall = [&](const FaultyPlatform::Call& call, int) {
      if (!killed && call.Op == FaultOp::Delete && call.Path == PacketName) killed = true, throw Kill{};
    };
    try {
      (void)run.Run();
      ADD_FAILURE() << "the run was not killed: " << errors;
    } catch (const Kill&) {
    }
  }
  Tally tally(replies);
  tally.Import();
  const std::string packet = ReadFile(PacketName);
  const ChildOutcome next = RunVxpack();
  EXPECT_EQ(next.Status, ExitPackingCutOff) << next.Err;
  EXPECT_NE(next.Err.find("delete " + std::string(PacketName)), std::string::npos) << next.Err;
  EXPECT_EQ(ReadFile(PacketName), packet);
  std::remove(PacketName);
  EXPECT_EQ(FinishAndCount([] { return RunVxpack().Status; }, replies, tally), "");
}

}  // namespace
