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
  EXPECT_EQ(TakenLine(Identified(7, 0, 1, 0xFEDCBA9876543210, "a b%c\n\x7f\xE9")),
            "7 0 1 FEDCBA9876543210 a%20b%25c%0A%7F\xE9\n");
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
    // The new packet is made with it, empty: one flush of the directory
    // puts both names on the disk.
    EXPECT_TRUE(record.Begin(0, "MYBBS.MSG"));
    EXPECT_EQ(fake.FileBytes("MYBBS.MSG"), "");
    EXPECT_EQ(fake.Events, (std::vector<std::string>{"sync directory of MYBBS.TKN"}));
    record.Confirm({Identified(0, 3, 7, 1, "A.MSG"), Identified(384, 3, 8, 2, "B.MSG")}, 640, false);
    EXPECT_EQ(fake.FileBytes("MYBBS.TKN"),
              "VXPACK TAKEN 3\nFROM 0\n0 3 7 0000000000000001 A.MSG\n384 3 8 0000000000000002 B.MSG\nFROM 640\n");
    // The last batch's lines carry the mark of the packing to come, which
    // the mark itself then need not write again.
    record.Confirm({Identified(640, 3, 9, 3, "C.MSG")}, 896, true);
    const std::string marked = fake.FileBytes("MYBBS.TKN");
    EXPECT_TRUE(marked.ends_with("FROM 640\n640 3 9 0000000000000003 C.MSG\nPACKING 896\n")) << marked;
    record.MarkPacking(896);
    EXPECT_EQ(fake.FileBytes("MYBBS.TKN"), marked);
    fake.Events.clear();
    record.Finish();
  }
  EXPECT_FALSE(fake.HasFile("MYBBS.TKN"));
  // The record's removal is not flushed: brought back by a power cut, it
  // names replies all taken, which the next run sees.
  EXPECT_EQ(fake.Events, (std::vector<std::string>{"sync directory of VXPOST\\*.MSG"}));
  EXPECT_EQ(fake.OpenHandles(), 0u);
}

// The mark a run puts with its last batch's lines stands for a packing
// that may have been cut off only when nothing says the archiver never
// ran: the run deletes the batch's sources, and puts that on the disk,
// before it starts.
TEST(TakenReplies, APackingMarkAfterTakenLinesCountsOnlyWithItsSourcesGone) {
  const struct {
    const char* What;
    bool SourceAsTaken, SourceCopied;
    std::string Packet;
    std::string Tail;  // after the taken line
    bool CutOff;
    std::uint64_t At = 0;  // where the line puts A's message
  } cases[] = {
      {"the source gone", false, false, std::string(384, 'm'), "PACKING 384\n", true},
      {"the source still there as taken: the archiver never ran", true, false, std::string(384, 'm'),
       "PACKING 384\n", false},
      {"a copy under its name, which may have come since", false, true, std::string(384, 'm'), "PACKING 384\n",
       true},
      {"the packet of another length: the batch was cut back since", false, false, std::string(256, 'm'),
       "PACKING 384\n", false},
      {"a FROM line after it: no packing followed", false, false, std::string(384, 'm'), "PACKING 384\nFROM 384\n",
       false},
      {"still there as taken, its message cut back out: it could not be deleted", true, false, std::string(384, 'm'),
       "PACKING 640\nPACKING 384\n", true, 384},
      {"the mark's line cut short", false, false, std::string(384, 'm'), "PACKING 38", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    FakePlatform fake;
    ScopedPlatform use(&fake);
    fake.AddDirectory("VXPOST");
    fake.AddFile("MYBBS.MSG", c.Packet);
    TakenReply a = Identified(c.At, 3, 999, 1, "A.MSG");
    if (c.SourceAsTaken || c.SourceCopied) fake.AddFile("VXPOST\\A.MSG", "a\r\n");
    if (c.SourceAsTaken) {
      ASSERT_EQ(fake.IdentityAt("VXPOST\\A.MSG", &a.Source), 0);
    }
    fake.AddFile("MYBBS.TKN", "VXPACK TAKEN 3\nFROM " + std::to_string(c.At) + "\n" + TakenLine(a) + c.Tail);
    EXPECT_EQ(PackingWasCutOff(Id), c.CutOff);
  }
}

// The record's first write beside a new packet is not flushed on its own:
// what a power cut leaves of it reads as FROM 0.  Any other text stays a
// record of no format this program writes.
TEST(TakenReplies, WhatAPowerCutLeavesOfTheFirstWriteReadsAsFromZero) {
  const struct {
    std::string Text;
    bool FromZero;
  } cases[] = {
      {"", true},
      {std::string(22, '\0'), true},
      {"VXPACK TAKEN 3\n", true},
      {"VXPACK TAKEN 3\nFRO", true},
      {"VXPACK TAKEN 3\nFROM 0\n", true},
      {"VXPACK TAKEN 3\nFROM 384\n", false},
      {"VXPACK TAKEN 3\nPACKING 384\n", false},
      {"something else\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    FakePlatform fake;
    ScopedPlatform use(&fake);
    fake.AddFile("MYBBS.TKN", c.Text);
    const TakenRecord record = ReadTakenRecord(Id);
    const bool fromZero = record.Known && record.Identified && record.Lines.size() == 1 &&
                          IsFrom(record.Lines[0]) && !record.Lines[0].Packing && record.Lines[0].PacketBytes == 0;
    EXPECT_EQ(fromZero, c.FromZero);
  }
}

}  // namespace
