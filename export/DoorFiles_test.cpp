// The door's own files as a run finds them: a symbolic link in the place of
// one is refused before anything is changed, and the listing says so.
#include "export/DoorFiles.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "export/ListExport.h"
#include "export/testing/RobustnessFixture.h"

using namespace robustness;

namespace {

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
  for (const LinkCase& c : cases) {
    SCOPED_TRACE(c.What);
    TempDir dir{TempDir::Enter};
    WriteDoor(MakeReplies(2));
    if (c.Bytes != nullptr) WriteFile(c.Target, c.Bytes);
    ASSERT_EQ(::symlink(c.Target, c.Link), 0);
    const auto before = Snapshot();

    {
      const ShortString<8> id("MYBBS");
      char arg0[] = "vxpack";
      char* argv[] = {arg0, nullptr};
      PosixPlatform host(1, argv);
      ScopedPlatform use(&host);
      const DoorListing listing = ListDoor(id);
      ASSERT_FALSE(listing.Notes.empty());
      EXPECT_EQ(listing.Notes.front(), std::string(c.Link) + " is a symbolic link: a run does not follow it, ends "
                                       "with exit code 245 and touches nothing.");
    }
    std::string errors;
    InProcessRun run(&errors);
    EXPECT_EQ(run.Run(), ExitDoorFileRefused) << errors;
    EXPECT_NE(errors.find(std::string(c.Link) + " is a symbolic link; vxpack does not follow it."), std::string::npos)
        << errors;
    EXPECT_EQ(run.Console, "");
    EXPECT_EQ(Touched(before, Snapshot(), [](const std::string&) { return false; }), std::vector<std::string>{});
  }
}

}  // namespace
