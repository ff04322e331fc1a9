#include "platform/DirSearch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Params.h"
#include "platform/DosErrors.h"
#include "platform/testing/FakePlatform.h"
#include "platform/testing/FaultyPlatform.h"

TEST(DirSearch, HandsOutTheListingTakenByFindFirst) {
  FakePlatform fake;
  ScopedPlatform use(&fake);
  fake.AddFile("VXPOST\\B.MSG", "bb");
  fake.AddFile("VXPOST\\A.MSG", "a");
  fake.AddFile("VXPOST\\C.TXT", "c");
  SearchRec rec;
  std::vector<std::string> names;
  for (FindFirst("VXPOST\\*.MSG", AttrAnyFile, rec); LastDosError == 0; FindNext(rec)) {
    names.push_back(rec.Name.Str());
    // Deleting the entry handed out does not disturb the walk.
    fake.Delete("VXPOST\\" + rec.Name.Str());
  }
  EXPECT_EQ(names, (std::vector<std::string>{"B.MSG", "A.MSG"}));
  EXPECT_EQ(LastDosError, 18);
  FindNext(rec);
  EXPECT_EQ(LastDosError, 18);

  // Each answers the code it leaves in LastDosError.
  EXPECT_EQ(FindFirst("VXPOST\\*.MSG", AttrAnyFile, rec), 18);
  EXPECT_EQ(LastDosError, 18);
  EXPECT_EQ(FindFirst("NODIR\\*.MSG", AttrAnyFile, rec), 3);
  EXPECT_EQ(LastDosError, 3);
  EXPECT_EQ(FindNext(rec), 18);
  EXPECT_EQ(LastDosError, 18);
}

TEST(DirSearch, GivesTheEntrysFieldsAndUsesThe79FirstCharacters) {
  FakePlatform fake;
  ScopedPlatform use(&fake);
  std::string name(79 - 7, 'N');
  fake.AddFile("VXPOST\\" + name, "12345", AttrReadOnly | AttrArchive);
  SearchRec rec;
  FindFirst("VXPOST\\" + name + "IGNORED", AttrAnyFile, rec);
  ASSERT_EQ(LastDosError, 0);
  EXPECT_EQ(rec.Name.Str(), name);
  EXPECT_EQ(rec.Attr, AttrReadOnly | AttrArchive);
  EXPECT_EQ(rec.Size, 5u);
}

// Each entry is looked at again as it is handed out: one gone since the
// listing was taken is passed over, one that changed is handed out as it
// is now, and a look that fails ends the walk with its code.
TEST(DirSearch, TakesEachEntryAgainAsItIsHandedOut) {
  FakePlatform fake;
  ScopedPlatform use(&fake);
  fake.AddFile("VXPOST\\A.MSG", "a");
  fake.AddFile("VXPOST\\B.MSG", "b");
  fake.AddFile("VXPOST\\C.MSG", "c");
  SearchRec rec;
  FindFirst("VXPOST\\*.MSG", AttrAnyFile, rec);
  ASSERT_EQ(LastDosError, 0);
  EXPECT_EQ(rec.Name.Str(), "A.MSG");
  fake.Delete("VXPOST\\B.MSG");
  fake.AddFile("VXPOST\\C.MSG", "grown");
  // A copy walks on by itself.
  SearchRec copy = rec;
  FindNext(rec);
  ASSERT_EQ(LastDosError, 0);
  EXPECT_EQ(rec.Name.Str(), "C.MSG");
  EXPECT_EQ(rec.Size, 5u);
  FindNext(rec);
  EXPECT_EQ(LastDosError, 18);
  EXPECT_EQ(copy.Name.Str(), "A.MSG");
  FindNext(copy);
  ASSERT_EQ(LastDosError, 0);
  EXPECT_EQ(copy.Name.Str(), "C.MSG");

  FaultyPlatform faulty(fake);
  ScopedPlatform failing(&faulty);
  faulty.FailCall(FaultOp::Lookup, 2, RtDiskReadError);
  FindFirst("VXPOST\\*.MSG", AttrAnyFile, rec);
  ASSERT_EQ(LastDosError, 0);
  FindNext(rec);
  EXPECT_EQ(LastDosError, RtDiskReadError);
}

TEST(Params, WordsOfTheTailAtRunsOfControlCharactersAndBlanks) {
  FakePlatform fake;
  ScopedPlatform use(&fake);
  struct Case { std::vector<std::string> Args; std::vector<std::string> Words; };
  const Case cases[] = {
      {{}, {}},
      {{"MYBBS"}, {"MYBBS"}},
      {{"MYBBS", "extra"}, {"MYBBS", "extra"}},
      {{"two words", "\tthree\x01"}, {"two", "words", "three"}},
      {{"", "  ", "x"}, {"x"}},
      {{std::string(300, 'L')}, {std::string(255, 'L')}},
  };
  for (const Case& c : cases) {
    fake.Args = c.Args;
    ASSERT_EQ(ParamCount(), static_cast<int>(c.Words.size())) << testing::PrintToString(c.Args);
    for (std::size_t i = 0; i < c.Words.size(); ++i) EXPECT_EQ(ParamStr(static_cast<int>(i + 1)).Str(), c.Words[i]);
    EXPECT_EQ(ParamStr(static_cast<int>(c.Words.size() + 1)).Str(), "");
    EXPECT_EQ(ParamStr(0).Str(), "");
  }
}
