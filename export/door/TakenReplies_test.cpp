#include "export/door/TakenReplies.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/DosErrors.h"
#include "platform/RunTimeError.h"
#include "platform/testing/FakePlatform.h"
#include "platform/testing/FaultyPlatform.h"

namespace {

const ShortString<8> Id("MYBBS");

TakenReply Identified(std::uint64_t bytes, std::uint64_t size, std::uint64_t inode, std::uint64_t ns,
                      std::string name) {
  TakenReply t;
  t.PacketBytes = bytes;
  t.Identified = true;
  t.Source = FileIdentity{EntryKind::Regular, size, inode, ns};
  t.Name = std::move(name);
  return t;
}

TEST(TakenReplies, LinesReadBackAsWrittenAndACutLineIsNone) {
  for (const std::string& name : {std::string("REPLY001.MSG"), std::string("a b%c\n\x7f\xE9.MSG")}) {
    const TakenReply t = Identified(384, 17, 9876543210, 1798000000123456789, name);
    const std::string line = TakenLine(t);
    ASSERT_EQ(line.back(), '\n');
    EXPECT_EQ(line.find_first_of(" \n", line.rfind(' ') + 1), line.size() - 1) << "the name is one word";
    TakenReply back;
    ASSERT_TRUE(ParseTakenLine(line.substr(0, line.size() - 1), &back)) << line;
    EXPECT_EQ(back.PacketBytes, 384u);
    EXPECT_EQ(back.Source, t.Source);
    EXPECT_EQ(back.Name, name);
  }
  EXPECT_EQ(TakenLine(Identified(0, 5, 12, 0x12AB, "A.MSG")), "0 5 12 00000000000012AB A.MSG\n");
  // Every number a line can hold reads back, the largest of 20 digits too.
  TakenReply t;
  const TakenReply largest = Identified(UINT64_MAX, UINT64_MAX, UINT64_MAX, UINT64_MAX, "A.MSG");
  const std::string line = TakenLine(largest);
  ASSERT_TRUE(ParseTakenLine(line.substr(0, line.size() - 1), &t)) << line;
  EXPECT_EQ(t.PacketBytes, UINT64_MAX);
  EXPECT_EQ(t.Source, largest.Source);
  for (const char* bad : {"", "0 5 12 00000000000012AB ", "0 5 12 00000000000012A", "0 5 000012AB A.MSG",
                          "0 18446744073709551616 12 00000000000012AB A.MSG",
                          "0 5 123456789012345678901 00000000000012AB A.MSG",
                          "x 5 12 00000000000012AB A.MSG", "0 5 12 00000000000012AB A%4",
                          "0 5 12 00000000000012AB A\x01"})
    EXPECT_FALSE(ParseTakenLine(bad, &t)) << bad;
  // A line of an earlier format: the source by its DOS time.
  ASSERT_TRUE(ParseTakenLine("384 17 5D98486E A.MSG", &t, false));
  EXPECT_FALSE(t.Identified);
  EXPECT_EQ(t.Source.Size, 17u);
  EXPECT_EQ(t.DosTime, 0x5D98486Eu);
}

TEST(TakenReplies, RecordIsMadeOnTheDiskAndRemovedOnceTheDeletionsAreThere) {
  FakePlatform fake;
  ScopedPlatform use(&fake);
  {
    TakenReplies record(Id);
    record.Begin(0);
    EXPECT_EQ(fake.Events, (std::vector<std::string>{"sync directory of MYBBS.TKN"}));
    record.Confirm({Identified(0, 3, 7, 1, "A.MSG"), Identified(384, 3, 8, 2, "B.MSG")}, 640);
    EXPECT_EQ(fake.FileBytes("MYBBS.TKN"),
              "VXPACK TAKEN 3\nFROM 0\n0 3 7 0000000000000001 A.MSG\n384 3 8 0000000000000002 B.MSG\nFROM 640\n");
    fake.Events.clear();
    record.Finish();
  }
  EXPECT_FALSE(fake.HasFile("MYBBS.TKN"));
  // The record's removal is not flushed: brought back by a power cut, it
  // names replies all taken, which the next run sees.
  EXPECT_EQ(fake.Events, (std::vector<std::string>{"sync directory of VXPOST\\*.MSG"}));
  EXPECT_EQ(fake.OpenHandles(), 0u);
}

}  // namespace
