// The listing foretells the run: in each state a door can be in, the exit
// code `--list` names is the one the run that follows it, with the same
// options, ends with, and the listing says so when the archive gets the
// headers file.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "export/door/TakenReplies.h"
#include "export/testing/VxpackChild.h"
#include "platform/testing/RunChild.h"
#include "platform/testing/TempDir.h"

namespace {

constexpr const char* Reply = ":::HEADER:::\r\nsysop\r\nme\r\nhi\r\n\r\n\r\n0\r\ntext\r\n";
constexpr const char* LongSubject = ":::HEADER:::\r\nsysop\r\nme\r\nThe new file area rules, once more\r\n\r\n\r\n0\r\nx\r\n";

ChildOutcome Vxpack(const TempDir& door, std::vector<std::string> args, bool asNobody,
                    std::map<std::string, std::optional<std::string>> env = {}) {
  return RunChild(VxpackChild(door.Path, args, std::move(env), asNobody));
}

// The exit code a listing names: the one it ends with when it fails, else
// the one its lines name, which must be one code.
int NamedCode(const ChildOutcome& list) {
  if (list.Status != 0) return list.Status;
  static const std::regex code("exit code ([0-9]+)");
  std::set<int> named;
  for (auto it = std::sregex_iterator(list.Out.begin(), list.Out.end(), code); it != std::sregex_iterator(); ++it)
    named.insert(std::stoi((*it)[1]));
  EXPECT_EQ(named.size(), 1u) << list.Out;
  return named.empty() ? -1 : *named.begin();
}

// The message file a run leaves when its archiver fails: T.MSG holding
// VXPOST/A.MSG's message, the reply taken.
void LeavePacket(const TempDir& door) {
  const std::string failing = door / "fails";
  WriteFile(failing, "#!/bin/sh\nexit 1\n");
  ::chmod(failing.c_str(), 0755);
  ASSERT_EQ(Vxpack(door, {"-q", "T"}, false, {{"COMSPEC", failing}}).Status, 242);
  ::unlink(failing.c_str());
}

FileIdentity IdentityOf(const std::string& path) {
  struct stat st;
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return FileIdentity{EntryKind::Regular, static_cast<std::uint64_t>(st.st_size), static_cast<std::uint64_t>(st.st_ino),
                      static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 1000000000u +
                          static_cast<std::uint64_t>(st.st_mtim.tv_nsec)};
}

struct DoorState {
  const char* Name;
  std::function<void(const TempDir&)> Make;
  int Ends;                        // what the run ends with
  std::vector<std::string> Options = {};
  bool AsNobody = false;           // where only permissions make the state
  bool LockHeld = false;
};

TEST(ListForetellsTheRun, TheListingNamesTheCodeTheRunEndsWith) {
  const auto vxpost = [](const TempDir& d) { MakeDirectory(d / "VXPOST"); };
  const auto reply = [vxpost](const char* name, const char* bytes) {
    return [=](const TempDir& d) {
      vxpost(d);
      WriteFile(d / (std::string("VXPOST/") + name), bytes);
    };
  };
  const auto cutOffPacking = [vxpost](const TempDir& d) {
    vxpost(d);
    WriteFile(d / "VXPOST/A.MSG", Reply);
    LeavePacket(d);
    WriteFile(d / "T.TKN", "VXPACK TAKEN 3\nPACKING " + std::to_string(ReadFile(d / "T.MSG").size()) + "\n");
  };
  // A.MSG's message in the packet and its line in the record, with the
  // line after it (`next` and the packet's length); A.MSG still there as
  // it was read, or gone.
  const auto takenBy = [reply](const std::string& next, bool stays) {
    return [=](const TempDir& d) {
      reply("A.MSG", Reply)(d);
      LeavePacket(d);
      WriteFile(d / "VXPOST/A.MSG", Reply);
      TakenReply taken;
      taken.Identified = true;
      taken.Name = "A.MSG";
      taken.Source = IdentityOf(d / "VXPOST/A.MSG");
      if (!stays) ::unlink((d / "VXPOST/A.MSG").c_str());
      WriteFile(d / "T.TKN", "VXPACK TAKEN 3\nFROM 0\n" + TakenLine(taken) + next +
                                 std::to_string(ReadFile(d / "T.MSG").size()) + "\n");
    };
  };
  const DoorState states[] = {
      {"ordinary replies", reply("A.MSG", Reply), 0},
      {"a subject longer than a header holds", reply("A.MSG", LongSubject), 0},
      {"the same, the headers file left out", reply("A.MSG", LongSubject), 0, {"--no-headers-file"}},
      {"a bad reply", [&](const TempDir& d) {
         reply("A.MSG", Reply)(d);
         WriteFile(d / "VXPOST/B.MSG", ":::HEADER:::\r\nall\r\nme\r\nhi\r\n\r\n\r\nx\r\n");
       }, 243},
      {"a waiting archive and a new reply", [&](const TempDir& d) {
         reply("A.MSG", Reply)(d);
         WriteFile(d / "T.REP", "PK");
       }, 241},
      {"a waiting archive alone", [&](const TempDir& d) {
         vxpost(d);
         WriteFile(d / "T.REP", "PK");
       }, 0},
      {"no VXPOST", [](const TempDir&) {}, 0},
      {"an empty VXPOST", vxpost, 0},
      {"a damaged left-over", [&](const TempDir& d) {
         reply("A.MSG", Reply)(d);
         WriteFile(d / "T.MSG", "no packet of ours\r\n");
       }, 245},
      {"a link as the packet", [&](const TempDir& d) {
         reply("A.MSG", Reply)(d);
         WriteFile(d / "elsewhere", "");
         ASSERT_EQ(::symlink("elsewhere", (d / "T.MSG").c_str()), 0);
       }, 245},
      {"a FIFO as the archive", [&](const TempDir& d) {
         reply("A.MSG", Reply)(d);
         ASSERT_EQ(::mkfifo((d / "T.REP").c_str(), 0644), 0);
       }, 245},
      {"a packing cut off", cutOffPacking, 246},
      {"a packing cut off, packed again", cutOffPacking, 0, {"--pack-again"}},
      {"the lock held", reply("A.MSG", Reply), 244, {}, false, true},
      {"an unreadable VXPOST", [&](const TempDir& d) {
         reply("A.MSG", Reply)(d);
         ::chmod(d.Path.c_str(), 0777);
         ::chmod((d / "VXPOST").c_str(), 0300);
       }, 5, {}, true},
      {"a door the user may not write in", [&](const TempDir& d) {
         reply("A.MSG", Reply)(d);
         ::chmod((d / "VXPOST").c_str(), 0777);
         ::chmod(d.Path.c_str(), 0555);
       }, 5, {}, true},
      {"a reply that is a link", [&](const TempDir& d) {
         reply("A.MSG", Reply)(d);
         ASSERT_EQ(::symlink("A.MSG", (d / "VXPOST/L.MSG").c_str()), 0);
       }, 243},
      // Killed once A.MSG's message and its line were on the disk, before
      // A.MSG was deleted; its line followed by the next batch's start, or
      // by the mark of the packing as the run's last.  Once A.MSG is gone
      // too, nothing says the archiver never ran.
      {"a kill before the first deletion", takenBy("FROM ", true), 0},
      {"a kill before the last batch's deletion", takenBy("PACKING ", true), 0},
      {"a kill after the last batch's deletion", takenBy("PACKING ", false), 246},
  };
  for (const DoorState& s : states) {
    SCOPED_TRACE(s.Name);
    TempDir door;
    s.Make(door);
    int lock = -1;
    if (s.LockHeld) {
      lock = ::open(door.Path.c_str(), O_RDONLY | O_DIRECTORY);
      ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    }
    std::vector<std::string> list = s.Options, run = s.Options;
    list.insert(list.end(), {"--list", "T"});
    run.push_back("T");
    const ChildOutcome listed = Vxpack(door, list, s.AsNobody);
    const ChildOutcome ran = Vxpack(door, run, s.AsNobody);
    if (lock >= 0) ::close(lock);
    ::chmod(door.Path.c_str(), 0755);
    EXPECT_EQ(NamedCode(listed), ran.Status) << listed.Out << listed.Err << "---\n" << ran.Err;
    EXPECT_EQ(ran.Status, s.Ends) << ran.Out << ran.Err;
    struct stat archive;
    const bool packsHeaders = ::lstat((door / "T.REP").c_str(), &archive) == 0 && S_ISREG(archive.st_mode) &&
                              ReadFile(door / "T.REP").find("HEADERS.DAT") != std::string::npos;
    EXPECT_EQ(listed.Out.find("as HEADERS.DAT") != std::string::npos, packsHeaders) << listed.Out;
  }
}

}  // namespace
