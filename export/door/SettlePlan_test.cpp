#include "export/door/SettlePlan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "export/packet/ConvertMessage.h"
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

std::string Bbs() { return BbsIdRecord("MYBBS"); }
const std::string Two = Bbs() + MessageOf('a'), Three = Two + MessageOf('b');
// B's message with its header on the disk and its text not: a power cut.
const std::string TornB = HeaderRecord({0, "03-05-94", "14:07", "", "", "b", 2}) + Zeros(128);

// A line of the record: a reply by name, or with no name a FROM line.
struct L {
  std::uint64_t Bytes;
  std::string Name;
  std::uint64_t Size = 3;  // "a" and a line end
};
L From(std::uint64_t bytes) { return {bytes, ""}; }

// How the record names its sources: by their size and DOS time, as the two
// earlier formats did, or by what they are, as this one does.
// Lost: what a power cut left of the first write of a record beside a new
// packet (the case's Tail alone).
enum class Format { One, Two, Three, Lost };

// A door as a run that was cut off leaves it: the record, the packet and
// what is still in VXPOST; and what the settle leaves.
struct SettleCase {
  const char* Name;
  Format Kind;
  std::vector<L> Record;
  std::string Tail;                     // appended to the record as it stands
  std::string Packet;                   // "" for none
  std::vector<std::string> Sources;     // in VXPOST; as the record found them
  int FailingDelete;                    // the deletion that fails, from 1; 0 for none
  std::vector<std::string> SourcesAfter;
  std::string PacketAfter;
  bool Refused = false;                 // nothing changes, the record stays
};

class Settle : public ::testing::TestWithParam<SettleCase> {
 protected:
  FakePlatform Fake;
  ScopedPlatform Use{&Fake};
};

std::string RecordText(const SettleCase& c, FakePlatform& fake) {
  if (c.Kind == Format::Lost) return c.Tail;
  std::string record = c.Kind == Format::One ? "VXPACK TAKEN 1\n" : c.Kind == Format::Two ? "VXPACK TAKEN 2\n"
                                                                                          : "VXPACK TAKEN 3\n";
  for (const L& l : c.Record) {
    if (l.Name.empty()) {
      record += "FROM " + std::to_string(l.Bytes) + "\n";
    } else if (c.Kind != Format::Three) {
      record += std::to_string(l.Bytes) + " " + std::to_string(l.Size) + " 00000000 " + l.Name + "\n";
    } else {
      TakenReply t;
      t.PacketBytes = l.Bytes;
      t.Identified = true;
      t.Name = l.Name;
      // A source in VXPOST is named as it is, one gone as some other file.
      if (fake.IdentityAt("VXPOST\\" + l.Name, &t.Source) != 0) t.Source = FileIdentity{EntryKind::Regular, 3, 999, 1};
      t.Source.Size = l.Size;
      record += TakenLine(t);
    }
  }
  return record + c.Tail;
}

TEST_P(Settle, KeepsEveryReplyInVxpostOrInThePacket) {
  const SettleCase& c = GetParam();
  Fake.AddDirectory("VXPOST");
  if (!c.Packet.empty()) Fake.AddFile("MYBBS.MSG", c.Packet);
  // A.MSG holds "a", B.MSG "b": the texts of the messages MessageOf makes.
  for (const std::string& s : c.Sources)
    Fake.AddFile("VXPOST\\" + s, std::string(1, static_cast<char>(s[0] - 'A' + 'a')) + "\r\n");
  const std::string record = RecordText(c, Fake);
  Fake.AddFile("MYBBS.TKN", record);
  FaultyPlatform faulty(Fake);
  faulty.FailCall(FaultOp::Delete, c.FailingDelete, c.FailingDelete ? DosAccessDenied : 0);
  bool refused = false;
  {
    ScopedPlatform use(&faulty);
    try {
      (void)SettleDoor(Id);
    } catch (const SettleRefused& r) {
      refused = true;
      EXPECT_NE(r.Line.find("MYBBS.MSG"), std::string::npos) << r.Line;
    }
  }
  EXPECT_EQ(refused, c.Refused);
  for (const std::string& s : c.Sources) {
    const bool stays = c.Refused || std::find(c.SourcesAfter.begin(), c.SourcesAfter.end(), s) != c.SourcesAfter.end();
    EXPECT_EQ(Fake.HasFile("VXPOST\\" + s), stays) << s;
  }
  EXPECT_TRUE(SamePacket(Fake.FileBytes("MYBBS.MSG"), c.Refused ? c.Packet : c.PacketAfter));
  EXPECT_EQ(Fake.HasFile("MYBBS.TKN"), c.Refused);
  EXPECT_EQ(Fake.OpenHandles(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Settle,
    ::testing::Values(
        // Killed between the flush of B's message and the deletion of B.
        SettleCase{"WholeMessageSourceDeleted", Format::One, {{0, "A.MSG"}, {384, "B.MSG"}}, "", Three, {"B.MSG"}, 0,
                   {}, Three},
        SettleCase{"WholeMessageSourceDeletedByWhatItIs", Format::Three, {From(0), {0, "A.MSG"}, {384, "B.MSG"}}, "",
                   Three, {"B.MSG"}, 0, {}, Three},
        // The same, with B's message written by an earlier version.
        SettleCase{"WholeMessageOfAnEarlierVersion", Format::One, {{0, "A.MSG"}, {384, "B.MSG"}}, "",
                   Two + EarlierMessageOf('b'), {"B.MSG"}, 0, {}, Two + EarlierMessageOf('b')},
        // The same, in a new packet; then with a deletion that the power
        // cut undid: A is back in VXPOST as well.
        SettleCase{"FirstMessageOfANewPacket", Format::One, {{0, "A.MSG"}}, "", Two, {"A.MSG"}, 0, {}, Two},
        SettleCase{"DeletionUndoneByAPowerCut", Format::One, {{0, "A.MSG"}, {384, "B.MSG"}}, "", Three,
                   {"A.MSG", "B.MSG"}, 0, {}, Three},
        // A power cut in the middle of the flush of B's message: its header
        // reached the disk, its text did not.  Named by what it is, B is
        // still the file it was read from: the message goes back out and B
        // stays.  Named by size and time only, nothing says so: both stay.
        SettleCase{"TornMessageTakenBack", Format::Three, {From(0), {0, "A.MSG"}, {384, "B.MSG"}}, "", Two + TornB,
                   {"B.MSG"}, 0, {"B.MSG"}, Two},
        SettleCase{"TornMessageOfAnEarlierFormatStays", Format::One, {{0, "A.MSG"}, {384, "B.MSG"}}, "", Two + TornB,
                   {"B.MSG"}, 0, {"B.MSG"}, Two + TornB},
        // Killed inside B's conversion: what it wrote of B is cut off, B stays.
        SettleCase{"MessageNotWhole", Format::One, {{0, "A.MSG"}, {384, "B.MSG"}}, "", Two + Zeros(128) + "b",
                   {"B.MSG"}, 0, {"B.MSG"}, Two},
        // A line cut short by the power cut: B's conversion had not begun.
        SettleCase{"CutLineIgnored", Format::One, {{0, "A.MSG"}}, "384 3 0000", Two, {"B.MSG"}, 0, {"B.MSG"}, Two},
        // The door wrote a new B under the old name: it is another reply.
        SettleCase{"NewReplyOfTheSameName", Format::One, {{0, "A.MSG"}, {384, "B.MSG", 99}}, "", Three, {"B.MSG"}, 0,
                   {"B.MSG"}, Three},
        // A's source could not be deleted and its message was taken back;
        // B took its place: A is not deleted.
        SettleCase{"TakenBackMessageIsNotItsOwn", Format::One, {{0, "A.MSG"}, {0, "B.MSG"}}, "",
                   Bbs() + MessageOf('b'), {"A.MSG", "B.MSG"}, 0, {"A.MSG"}, Bbs() + MessageOf('b')},
        // B cannot be deleted now either: its message goes back out.
        SettleCase{"UndeletableSourceTakenBack", Format::One, {{0, "A.MSG"}, {384, "B.MSG"}}, "", Three, {"B.MSG"},
                   1, {"B.MSG"}, Two},
        SettleCase{"NoPacket", Format::One, {{0, "A.MSG"}}, "", "", {"A.MSG"}, 0, {"A.MSG"}, ""},
        SettleCase{"GarbageRecordIgnored", Format::One, {}, "something else\n", Two, {"A.MSG"}, 0, {"A.MSG"}, Two},
        // Batches.  Cut off before the batch's lines were on the disk: its
        // messages go, their sources stay (a new packet goes altogether).
        SettleCase{"BatchNotYetNamedGoesBackOut", Format::Two, {From(0)}, "", Two, {"A.MSG"}, 0, {"A.MSG"}, ""},
        SettleCase{"LaterBatchNotYetNamedGoesBackOut", Format::Three, {From(0), {0, "A.MSG"}, From(384)}, "", Three,
                   {"B.MSG"}, 0, {"B.MSG"}, Two},
        // Its lines cut short: the message of the line that is whole stays
        // and its source goes; the rest goes back out.
        SettleCase{"BatchNamedInPart", Format::Two, {From(0), {0, "A.MSG"}}, "384 3 0000", Three, {"A.MSG", "B.MSG"},
                   0, {"B.MSG"}, Two},
        SettleCase{"BatchNamedWholly", Format::Two, {From(0), {0, "A.MSG"}, {384, "B.MSG"}}, "", Three,
                   {"A.MSG", "B.MSG"}, 0, {}, Three},
        // A message the batch cut short is cut off.
        SettleCase{"BatchStartFollowedByNoMessage", Format::Three, {From(384)}, "", Two + Zeros(128) + "b",
                   {"B.MSG"}, 0, {"B.MSG"}, Two},
        // B could not be deleted: its message and B2's went back out, and B2
        // was taken again in its place.  B2 has B's text, yet B's line no
        // longer stands: a later line starts before its message ends.
        SettleCase{"PlaceTakenAgainByTheSameText", Format::Two,
                   {From(0), {0, "A.MSG"}, {384, "B.MSG"}, {640, "B2.MSG"}, From(384), {384, "B2.MSG"}}, "", Three,
                   {"B.MSG", "B2.MSG"}, 0, {"B.MSG"}, Three},
        // The first write of the record, beside a new packet, lost to a
        // power cut that kept the batch's messages: they go, their sources
        // stay.  Beside a packet from before, whose replies are all gone,
        // the same reading cuts nothing.
        SettleCase{"FirstWriteLostBesideANewPacket", Format::Lost, {}, "", Three, {"A.MSG", "B.MSG"}, 0,
                   {"A.MSG", "B.MSG"}, ""},
        SettleCase{"FirstWriteLostAsZeros", Format::Lost, {}, std::string(22, '\0'), Two, {"A.MSG"}, 0, {"A.MSG"},
                   ""},
        SettleCase{"FirstWriteLostBesideAnOlderPacket", Format::Lost, {}, "", Three, {}, 0, {}, Three},
        // The last batch's lines with the mark of the packing, its sources
        // not yet all deleted: a batch named whole.
        SettleCase{"LastBatchMarkedForPacking", Format::Three, {From(0), {0, "A.MSG"}, {384, "B.MSG"}},
                   "PACKING 640\n", Three, {"B.MSG"}, 0, {}, Three},
        // Stale or forged records: what they say was being taken is held by
        // no reply in VXPOST, so every message stays.
        SettleCase{"ForgedFromAfterRecordZero", Format::Two, {From(128)}, "", Three, {}, 0, {}, Three},
        SettleCase{"ForgedFromZero", Format::Two, {From(0)}, "", Three, {}, 0, {}, Three},
        SettleCase{"ForgedFromOfThisFormat", Format::Three, {From(0)}, "", Three, {"C.MSG"}, 0, {"C.MSG"}, Three},
        // A line of format 1 naming a file of that size that holds another text.
        SettleCase{"ForgedLineOfFormatOne", Format::One, {{0, "B.MSG"}}, "", Two, {"B.MSG"}, 0, {"B.MSG"}, Two},
        // A line of this format naming a file as it is, which holds
        // another text: the message is no power cut's.
        SettleCase{"ForgedLineOfThisFormat", Format::Three, {From(0), {0, "B.MSG"}}, "", Two, {"B.MSG"}, 0,
                   {"B.MSG"}, Two},
        // Of the batch's messages, A's is held by a reply still there and
        // the one after it by none: cutting loses that one, keeping posts A
        // twice.  Nothing is done.
        SettleCase{"BatchHeldInPart", Format::Three, {From(0)}, "", Three, {"A.MSG"}, 0, {}, "", true},
        // A message cut short where no run was taking replies.
        SettleCase{"CutShortOutsideTheBatch", Format::Three, {From(640)}, "", Two + Zeros(128), {}, 0, {}, "",
                   true},
        // A header that claims more records than follow, with a whole
        // message after it, although a FROM line puts the batch there.
        SettleCase{"WholeMessageAfterALongHeader", Format::Two, {From(128)}, "",
                   Bbs() + HeaderRecord({0, "03-05-94", "14:07", "", "", "x", 9}) + MessageOf('b'), {}, 0, {}, "",
                   true}),
    [](const auto& info) { return std::string(info.param.Name); });

// An earlier version took a reply that this one refuses (its conference
// number out of range, posted elsewhere): its message goes back out and its
// source stays, to be refused with its reason; the settling goes on.
TEST(Settle, AReplyThisVersionRefusesGoesBackOut) {
  FakePlatform fake;
  ScopedPlatform use(&fake);
  const std::string source = ":::HEADER:::\r\nall\r\n\r\n\r\n\r\n\r\n70000\r\nb\r\n";
  fake.AddFile("VXPOST\\B.MSG", source);
  fake.AddFile("MYBBS.TKN", "VXPACK TAKEN 1\n0 3 00000000 A.MSG\n384 " + std::to_string(source.size()) +
                                " 00000000 B.MSG\n");
  fake.AddFile("MYBBS.MSG", Three);
  (void)SettleDoor(Id);
  EXPECT_TRUE(SamePacket(fake.FileBytes("MYBBS.MSG"), Two));
  EXPECT_TRUE(fake.HasFile("VXPOST\\B.MSG"));
  EXPECT_FALSE(fake.HasFile("MYBBS.TKN"));
  EXPECT_EQ(fake.OpenHandles(), 0u);
}

// A file under the name a line gives but of another inode and time, as a
// copy of the door leaves it: it is the reply taken, and goes, only when it
// makes the very message, header and text; otherwise it is another reply,
// and both stay.
TEST(Settle, AFileUnderATakenNameIsTheReplyOnlyWhenItMakesTheSameMessage) {
  const std::string reply = ":::HEADER:::\r\nSysop\r\nMe\r\nA reply\r\n\r\n\r\n3\r\nHello\r\n";
  auto edited = [&](const std::string& from, const std::string& to) {
    std::string s = reply;
    return s.replace(s.find(from), from.size(), to);
  };
  const struct {
    const char* Name;
    std::string Now;
    bool IsTheReply;
  } cases[] = {
      {"a copy", reply, true},
      {"another subject of the same length", edited("A reply", "B reply"), false},
      {"another addressee of the same length", edited("Sysop", "Sysip"), false},
      {"another conference of the same length", edited("\r\n3\r\n", "\r\n4\r\n"), false},
      {"another text of the same length", edited("Hello", "Jello"), false},
      {"a longer text", reply + "more\r\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    FakePlatform fake;
    ScopedPlatform use(&fake);
    fake.AddFile("VXPOST\\A.MSG", reply);
    TakenReply taken;
    taken.Identified = true;
    taken.Name = "A.MSG";
    const std::uint64_t bytes = ConvertMessage("VXPOST\\A.MSG", 0, {}, {}, {}, Id,
                                               {PacketFlush::InCall, PrivateMarking::EMailOnly, &taken.Source});
    const std::string packet = fake.FileBytes("MYBBS.MSG");
    fake.AddFile("MYBBS.TKN", "VXPACK TAKEN 3\nFROM 0\n" + TakenLine(taken) + "FROM " + std::to_string(bytes) + "\n");
    // Made anew: another inode, another time.
    ASSERT_EQ(fake.Delete("VXPOST\\A.MSG"), 0);
    fake.AddFile("VXPOST\\A.MSG", c.Now);
    (void)SettleDoor(Id);
    EXPECT_EQ(fake.HasFile("VXPOST\\A.MSG"), !c.IsTheReply);
    EXPECT_EQ(fake.FileBytes("MYBBS.MSG"), packet);
    EXPECT_FALSE(fake.HasFile("MYBBS.TKN"));
    EXPECT_EQ(fake.OpenHandles(), 0u);
  }
}

// A left-over packet with no record: what a run does with it.
struct LeftOverCase {
  const char* Name;
  std::string Packet;
  bool Refused;
  std::string Where;   // named in the refusal
  std::string After;   // "" when it is deleted
};

TEST(Settle, ALeftOverPacketIsUsedOnlyWhenEveryByteIsAccountedFor) {
  const std::string text = "Dear all,\r\nthis is a letter, not a packet.\r\n";
  std::string letter;
  while (letter.size() < 12000) letter += text;
  const LeftOverCase cases[] = {
      {"WholeMessages", Three, false, "", Three},
      {"WrittenByAnEarlierVersion", Two + EarlierMessageOf('b'), false, "", Two + EarlierMessageOf('b')},
      {"Empty", "", false, "", ""},
      {"BbsIdRecordAlone", Bbs(), false, "", ""},
      {"PartOfTheBbsIdRecord", Bbs().substr(0, 50), false, "", ""},
      {"APlainTextFile", letter, true, "record 0", ""},
      {"AnotherBbsId", BbsIdRecord("OTHER") + MessageOf('a'), true, "record 0", ""},
      {"GarbageAfterTheLastMessage", Two + std::string(128, 'g'), true, "record 3", ""},
      {"HeaderClaimingMoreThanFollow",
       Bbs() + HeaderRecord({0, "03-05-94", "14:07", "", "", "x", 9}) + MessageOf('b'), true, "record 1", ""},
      {"PartOfARecordAfterTheMessages", Two + "b", true, "record 3", ""},
      {"MessageCutShort", Two + Zeros(128) + "b", true, "record 3", ""},
      {"AForeignStatusByte", Bbs() + "X" + MessageOf('a').substr(1), true, "record 1", ""},
  };
  for (const LeftOverCase& c : cases) {
    SCOPED_TRACE(c.Name);
    FakePlatform fake;
    ScopedPlatform use(&fake);
    fake.AddDirectory("VXPOST");
    fake.AddFile("MYBBS.MSG", c.Packet);
    try {
      const PacketFromBefore before = SettleDoor(Id);
      EXPECT_FALSE(c.Refused);
      EXPECT_EQ(before.CompleteBytes, c.After.size());
    } catch (const SettleRefused& r) {
      EXPECT_TRUE(c.Refused) << r.Line;
      EXPECT_NE(r.Line.find("MYBBS.MSG"), std::string::npos) << r.Line;
      EXPECT_NE(r.Line.find(c.Where), std::string::npos) << r.Line;
      EXPECT_NE(r.Line.find("move MYBBS.MSG away"), std::string::npos) << r.Line;
    }
    EXPECT_EQ(fake.HasFile("MYBBS.MSG"), c.Refused || !c.After.empty());
    if (c.Refused) {
      EXPECT_EQ(fake.FileBytes("MYBBS.MSG"), c.Packet);
    }
  }
}

}  // namespace
