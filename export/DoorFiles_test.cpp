// The door's own files as a run finds them: a symbolic link, or anything
// that is no regular file, in the place of one is refused before anything
// is changed, a copy a killed archiver left is deleted, and the listing
// says so beforehand.
#include "export/DoorFiles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "export/ListExport.h"
#include "export/testing/RobustnessFixture.h"

using namespace robustness;

namespace {

struct RefusedCase {
  const char* What;
  std::function<void()> Make;       // puts the file in the door
  std::string Note;                 // the listing's first note
  std::string Said;                 // part of what the run says
};

// Lists, then runs, in a door of two replies with the file in place.
void ExpectRefused(const RefusedCase& c) {
  SCOPED_TRACE(c.What);
  TempDir dir{TempDir::Enter};
  WriteDoor(MakeReplies(2));
  c.Make();
  const auto before = Snapshot();
  {
    const ShortString<8> id("MYBBS");
    char arg0[] = "vxpack";
    char* argv[] = {arg0, nullptr};
    PosixPlatform host(1, argv);
    ScopedPlatform use(&host);
    const DoorListing listing = ListDoor(id);
    ASSERT_FALSE(listing.Notes.empty());
    EXPECT_EQ(listing.Notes.front(), c.Note);
  }
  std::string errors;
  InProcessRun run(&errors);
  EXPECT_EQ(run.Run(), ExitDoorFileRefused) << errors;
  EXPECT_NE(errors.find(c.Said), std::string::npos) << errors;
  EXPECT_EQ(run.Console, "");
  EXPECT_EQ(Touched(before, Snapshot(), [](const std::string&) { return false; }), std::vector<std::string>{});
}

struct LinkCase {
  const char* What;
  const char* Link;    // made in the door
  const char* Target;  // what it points to, beside it
  const char* Bytes;   // the target's; nullptr for a dangling link
};

TEST(DoorFiles, ALinkInThePlaceOfAPacketFileIsRefusedAndNothingIsTouched) {
  const LinkCase cases[] = {
      {"message file to a text file", "MYBBS.MSG", "NOTES.TXT", "a file of the user's own\r\n"},
      {"message file to nowhere", "MYBBS.MSG", "NEW.TXT", nullptr},
      {"message file in another case", "mybbs.msg", "NOTES.TXT", "a file of the user's own\r\n"},
      {"record to a text file", "MYBBS.TKN", "NOTES.TXT", "VXPACK TAKEN 2\nFROM 0\n"},
      {"record to nowhere", "MYBBS.TKN", "NEW.TXT", nullptr},
      {"archive to a text file", "MYBBS.REP", "NOTES.TXT", "not an archive"},
      {"archive to nowhere", "MYBBS.REP", "NEW.TXT", nullptr},
  };
  for (const LinkCase& c : cases)
    ExpectRefused({c.What,
                   [&c] {
                     if (c.Bytes != nullptr) WriteFile(c.Target, c.Bytes);
                     ASSERT_EQ(::symlink(c.Target, c.Link), 0);
                   },
                   std::string(c.Link) + " is a symbolic link: a run does not follow it "
                   "and touches nothing.",
                   std::string(c.Link) + " is a symbolic link; vxpack does not follow it."});
}

// A FIFO is never opened, so neither the listing nor the run waits for a
// writer.
TEST(DoorFiles, WhatIsNoRegularFileInThePlaceOfAPacketFileIsRefusedAndNothingIsTouched) {
  const auto fifo = [](const char* name) { return [name] { ASSERT_EQ(::mkfifo(name, 0644), 0); }; };
  const auto directory = [](const char* name) { return [name] { ASSERT_EQ(::mkdir(name, 0755), 0); }; };
  const struct {
    const char* What;
    const char* Name;
    std::function<void()> Make;
    const char* Is;
  } cases[] = {
      {"message file that is a FIFO", "MYBBS.MSG", fifo("MYBBS.MSG"), "is not a regular file (a FIFO or a device)"},
      {"message file that is a directory", "MYBBS.MSG", directory("MYBBS.MSG"), "is not a regular file (a directory)"},
      {"record that is a FIFO", "MYBBS.TKN", fifo("MYBBS.TKN"), "is not a regular file (a FIFO or a device)"},
  };
  for (const auto& c : cases)
    ExpectRefused({c.What, c.Make,
                   std::string(c.Name) + " " + c.Is + ": a run does not use it and touches "
                   "nothing.",
                   std::string(c.Name) + " " + c.Is + "; vxpack does not use it."});
}

// A copy that a killed archiver left is deleted by the next run, once the
// listing has named it; nothing else that merely looks like one is.
TEST(DoorFiles, TheArchiversLeftOverCopyGoesAndNothingElse) {
  TempDir dir{TempDir::Enter};
  WriteDoor(MakeReplies(1));
  WriteFile(".MYBBS.REP.a1B2c3", "a packet the archiver never put in place");
  const char* const kept[] = {".MYBBS.REP.a1B2c", ".MYBBS.REP.a1B2c3d", ".mybbs.rep.a1B2c3", ".MYBBS.REP.a1-2c3",
                              ".OTHER.REP.a1B2c3", "MYBBS.REP.a1B2c3"};
  for (const char* name : kept) WriteFile(name, "not the archiver's");
  MakeDirectory(".MYBBS.REP.dir123");
  WriteFile("ELSEWHERE", "the user's own");
  ASSERT_EQ(::symlink("ELSEWHERE", ".MYBBS.REP.link12"), 0);

  {
    char arg0[] = "vxpack";
    char* argv[] = {arg0, nullptr};
    PosixPlatform host(1, argv);
    ScopedPlatform use(&host);
    const DoorListing listing = ListDoor(ShortString<8>("MYBBS"));
    EXPECT_EQ(listing.Notes, std::vector<std::string>{".MYBBS.REP.a1B2c3 is a copy of MYBBS.REP that the archiver "
                                                      "left when it was cut off: a run deletes it."});
  }
  std::string errors;
  {
    InProcessRun run(&errors);
    EXPECT_EQ(run.Run(), 0) << errors;
  }
  EXPECT_FALSE(PathExists(".MYBBS.REP.a1B2c3"));
  for (const char* name : kept) EXPECT_EQ(ReadFile(name), "not the archiver's") << name;
  EXPECT_TRUE(PathExists(".MYBBS.REP.dir123"));
  EXPECT_EQ(ReadFile("ELSEWHERE"), "the user's own");
  EXPECT_TRUE(std::filesystem::is_symlink(".MYBBS.REP.link12"));
}

// The names kept for one BBS ID stay as they are when another's are
// asked for.
TEST(DoorFiles, EachBbsIdKeepsItsOwnNames) {
  const DoorFiles& mine = DoorFilesOf("MYBBS");
  const DoorFiles& other = DoorFilesOf("OTHER");
  EXPECT_EQ(mine.Headers, "MYBBS.HDR");
  EXPECT_EQ(mine.Packet, "MYBBS.MSG");
  EXPECT_EQ(other.Headers, "OTHER.HDR");
  EXPECT_EQ(&DoorFilesOf("MYBBS"), &mine);
}

}  // namespace
