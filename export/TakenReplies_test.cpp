#include "export/TakenReplies.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "export/testing/PacketFixture.h"
#include "platform/DosErrors.h"
#include "platform/RunTimeError.h"
#include "platform/testing/FakePlatform.h"
#include "platform/testing/FaultyPlatform.h"

using namespace packet_fixture;

namespace {

const ShortString<8> Id("MYBBS");

// A message of one text record whose subject tells it apart.
std::string MessageOf(char c) {
  HeaderBytes h;
  h.Blocks = 2;
  h.Subject = std::string(1, c);
  return Message(h, {std::string(1, c)});
}

// The same message as an earlier version wrote it: its text filled with 0x00.
std::string EarlierMessageOf(char c) {
  HeaderBytes h;
  h.Blocks = 2;
  h.Subject = std::string(1, c);
  return HeaderRecord(h) + TextRecords({std::string(1, c)}, '\0');
}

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
  TakenReply t;
  for (const char* bad : {"", "0 5 12 00000000000012AB ", "0 5 12 00000000000012A", "0 5 000012AB A.MSG",
                          "x 5 12 00000000000012AB A.MSG", "0 5 12 00000000000012AB A%4",
                          "0 5 12 00000000000012AB A\x01"})
    EXPECT_FALSE(ParseTakenLine(bad, &t)) << bad;
  // A line of an earlier format: the source by its DOS time.
  ASSERT_TRUE(ParseTakenLine("384 17 5D98486E A.MSG", &t, false));
  EXPECT_FALSE(t.Identified);
  EXPECT_EQ(t.Source.Size, 17u);
  EXPECT_EQ(t.DosTime, 0x5D98486Eu);
}

// A line of an earlier format, as an earlier version wrote it.
std::string EarlierLine(const TakenReply& t) {
  return std::to_string(t.PacketBytes) + " " + std::to_string(t.Source.Size) + " 00000000 " + t.Name + "\n";
}

// A door as a run killed while taking replies leaves it: the record, the
// packet and what is still in VXPOST.
struct SettleCase {
  const char* Name;
  std::vector<TakenReply> Record;
  std::string Tail;                     // appended to the record as it stands
  std::string Packet;                   // "" for none
  std::vector<std::string> Sources;     // still in VXPOST, as the record found them
  int FailingDelete;                    // the deletion that fails, from 1; 0 for none
  std::vector<std::string> SourcesAfter;
  std::string PacketAfter;
};

class Settle : public ::testing::TestWithParam<SettleCase> {
 protected:
  FakePlatform Fake;
  ScopedPlatform Use{&Fake};
};

// The size of the sources ("a" and a line end), as the fake search reports
// it (its time is 0).
constexpr std::uint64_t SourceSize = 3;

TEST_P(Settle, DeletesTheSourcesOfWholeMessagesOrTakesTheMessageBack) {
  const SettleCase& c = GetParam();
  Fake.AddDirectory("VXPOST");
  // A record with batches is of format 2; one without, of format 1, as an
  // earlier version left it.
  const bool batched = std::any_of(c.Record.begin(), c.Record.end(), [](const TakenReply& t) { return t.Name.empty(); });
  std::string record = batched ? "VXPACK TAKEN 2\n" : "VXPACK TAKEN 1\n";
  for (const TakenReply& t : c.Record)
    record += t.Name.empty() ? "FROM " + std::to_string(t.PacketBytes) + "\n" : EarlierLine(t);
  Fake.AddFile("MYBBS.TKN", record + c.Tail);
  if (!c.Packet.empty()) Fake.AddFile("MYBBS.MSG", c.Packet);
  // A.MSG holds "a", B.MSG "b": the texts of the messages MessageOf makes.
  for (const std::string& s : c.Sources) Fake.AddFile("VXPOST\\" + s, std::string(1, static_cast<char>(s[0] - 'A' + 'a')) + "\r\n");
  FaultyPlatform faulty(Fake);
  faulty.FailCall(FaultOp::Delete, c.FailingDelete, c.FailingDelete ? DosAccessDenied : 0);
  {
    ScopedPlatform use(&faulty);
    SettleTakenReplies(Id);
  }

  for (const std::string& s : c.Sources) {
    const bool stays = std::find(c.SourcesAfter.begin(), c.SourcesAfter.end(), s) != c.SourcesAfter.end();
    EXPECT_EQ(Fake.HasFile("VXPOST\\" + s), stays) << s;
  }
  EXPECT_TRUE(SamePacket(Fake.FileBytes("MYBBS.MSG"), c.PacketAfter));
  EXPECT_FALSE(Fake.HasFile("MYBBS.TKN"));
}

TakenReply Line(std::uint64_t bytes, const char* name, std::uint64_t size = SourceSize) {
  TakenReply t;
  t.PacketBytes = bytes;
  t.Source.Size = size;
  t.Name = name;
  return t;
}

// The line that begins a batch at that length of the packet.
TakenReply From(std::uint64_t bytes) { return Line(bytes, ""); }

std::string Bbs() { return BbsIdRecord("MYBBS"); }
const std::string Two = Bbs() + MessageOf('a'), Three = Two + MessageOf('b');

INSTANTIATE_TEST_SUITE_P(
    Cases, Settle,
    ::testing::Values(
        // Killed between the flush of B's message and the deletion of B.
        SettleCase{"WholeMessageSourceDeleted", {Line(0, "A.MSG"), Line(384, "B.MSG")}, "", Three, {"B.MSG"}, 0, {},
                   Three},
        // The same, with B's message written by an earlier version.
        SettleCase{"WholeMessageOfAnEarlierVersion", {Line(0, "A.MSG"), Line(384, "B.MSG")}, "",
                   Two + EarlierMessageOf('b'), {"B.MSG"}, 0, {}, Two + EarlierMessageOf('b')},
        // The same, in a new packet; then with a deletion that the power
        // cut undid: A is back in VXPOST as well.
        SettleCase{"FirstMessageOfANewPacket", {Line(0, "A.MSG")}, "", Two, {"A.MSG"}, 0, {}, Two},
        SettleCase{"DeletionUndoneByAPowerCut", {Line(0, "A.MSG"), Line(384, "B.MSG")}, "", Three,
                   {"A.MSG", "B.MSG"}, 0, {}, Three},
        // A power cut in the middle of the flush of B's message: its header
        // reached the disk, its text did not.  It goes back out; B stays.
        SettleCase{"TornMessageTakenBack", {Line(0, "A.MSG"), Line(384, "B.MSG")}, "",
                   Two + HeaderRecord({0, "03-05-94", "14:07", "", "", "b", 2}) + Zeros(128), {"B.MSG"}, 0, {"B.MSG"},
                   Two},
        // Killed inside B's conversion: its message is not whole, B stays.
        SettleCase{"MessageNotWhole", {Line(0, "A.MSG"), Line(384, "B.MSG")}, "", Two + Zeros(128) + "b",
                   {"B.MSG"}, 0, {"B.MSG"}, Two + Zeros(128) + "b"},
        // A line cut short by the power cut: B's conversion had not begun.
        SettleCase{"CutLineIgnored", {Line(0, "A.MSG")}, "384 3 0000", Two, {"B.MSG"}, 0, {"B.MSG"}, Two},
        // The door wrote a new B under the old name: it is another reply.
        SettleCase{"NewReplyOfTheSameName", {Line(0, "A.MSG"), Line(384, "B.MSG", 99)}, "", Three, {"B.MSG"}, 0,
                   {"B.MSG"}, Three},
        // A's source could not be deleted and its message was taken back;
        // B took its place: A is not deleted.
        SettleCase{"TakenBackMessageIsNotItsOwn", {Line(0, "A.MSG"), Line(0, "B.MSG")}, "", Bbs() + MessageOf('b'),
                   {"A.MSG", "B.MSG"}, 0, {"A.MSG"}, Bbs() + MessageOf('b')},
        // B cannot be deleted now either: its message goes back out.
        SettleCase{"UndeletableSourceTakenBack", {Line(0, "A.MSG"), Line(384, "B.MSG")}, "", Three, {"B.MSG"}, 1,
                   {"B.MSG"}, Two},
        SettleCase{"NoPacket", {Line(0, "A.MSG")}, "", "", {"A.MSG"}, 0, {"A.MSG"}, ""},
        SettleCase{"GarbageLineIgnored", {}, "something else\n", Two, {"A.MSG"}, 0, {"A.MSG"}, Two},
        // Batches.  Cut off before the batch's lines were on the disk: its
        // messages go, its sources stay (a new packet goes altogether).
        SettleCase{"BatchNotYetNamedGoesBackOut", {From(0)}, "", Two, {"A.MSG"}, 0, {"A.MSG"}, ""},
        SettleCase{"LaterBatchNotYetNamedGoesBackOut", {From(0), Line(0, "A.MSG"), From(384)}, "", Three, {"B.MSG"},
                   0, {"B.MSG"}, Two},
        // Its lines cut short: the message of the line that is whole stays
        // and its source goes; the rest goes back out.
        SettleCase{"BatchNamedInPart", {From(0), Line(0, "A.MSG")}, "384 3 0000", Three, {"A.MSG", "B.MSG"}, 0,
                   {"B.MSG"}, Two},
        SettleCase{"BatchNamedWholly", {From(0), Line(0, "A.MSG"), Line(384, "B.MSG")}, "", Three,
                   {"A.MSG", "B.MSG"}, 0, {}, Three},
        // What follows the batch's start is no whole message: the next
        // conversion drops it, nothing is cut here.
        SettleCase{"BatchStartFollowedByNoMessage", {From(384)}, "", Two + Zeros(128) + "b", {"B.MSG"}, 0,
                   {"B.MSG"}, Two + Zeros(128) + "b"},
        // B could not be deleted: its message and B2's went back out, and B2
        // was taken again in its place.  B2 has B's text, yet B's line no
        // longer stands: a later line starts before its message ends.
        SettleCase{"PlaceTakenAgainByTheSameText",
                   {From(0), Line(0, "A.MSG"), Line(384, "B.MSG"), Line(640, "B2.MSG"), From(384), Line(384, "B2.MSG")},
                   "", Three, {"B.MSG", "B2.MSG"}, 0, {"B.MSG"}, Three}),
    [](const auto& info) { return std::string(info.param.Name); });

// An earlier version took a reply that this one refuses (its conference
// number out of range, posted elsewhere): its message goes back out and its
// source stays, to be refused with its reason; the settling goes on.
TEST(TakenReplies, AReplyThisVersionRefusesGoesBackOut) {
  FakePlatform fake;
  ScopedPlatform use(&fake);
  const std::string source = ":::HEADER:::\r\nall\r\n\r\n\r\n\r\n\r\n70000\r\nb\r\n";
  fake.AddFile("VXPOST\\B.MSG", source);
  fake.AddFile("MYBBS.TKN", "VXPACK TAKEN 1\n" + EarlierLine(Line(0, "A.MSG")) + EarlierLine(Line(384, "B.MSG", source.size())));
  fake.AddFile("MYBBS.MSG", Three);
  SettleTakenReplies(Id);
  EXPECT_TRUE(SamePacket(fake.FileBytes("MYBBS.MSG"), Two));
  EXPECT_TRUE(fake.HasFile("VXPOST\\B.MSG"));
  EXPECT_FALSE(fake.HasFile("MYBBS.TKN"));
  EXPECT_EQ(fake.OpenHandles(), 0u);
}

TEST(TakenReplies, WithoutARecordNothingIsTouched) {
  FakePlatform fake;
  ScopedPlatform use(&fake);
  fake.AddFile("VXPOST\\A.MSG", "abc");
  fake.AddFile("MYBBS.MSG", Bbs() + MessageOf('a'));
  SettleTakenReplies(Id);
  EXPECT_EQ(fake.FileNames(), (std::vector<std::string>{"MYBBS.MSG", "VXPOST\\A.MSG"}));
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
  EXPECT_EQ(fake.Events, (std::vector<std::string>{"sync directory of VXPOST\\*.MSG", "sync directory of MYBBS.TKN"}));
  EXPECT_EQ(fake.OpenHandles(), 0u);
}

}  // namespace
