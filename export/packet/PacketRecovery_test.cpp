#include "export/packet/PacketRecovery.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "export/packet/ConvertMessage.h"
#include "export/testing/PacketFixture.h"
#include "platform/RunTimeError.h"
#include "platform/testing/FakePlatform.h"
#include "platform/testing/FaultyPlatform.h"

using namespace packet_fixture;

namespace {

const std::string Bbs = BbsIdRecord("MYBBS");

std::string MessageOf(unsigned blocks, char fill) {
  HeaderBytes h;
  h.Blocks = blocks;
  h.Subject = std::string(1, fill);
  return HeaderRecord(h) + std::string((blocks - 1) * 128, fill);
}

Record RecordOf(const std::string& bytes) {
  Record r{};
  std::copy(bytes.begin(), bytes.end(), r.begin());
  return r;
}

// Changes bytes of a header record.
std::string With(std::string record, std::size_t at, const std::string& bytes) {
  record.replace(at, bytes.size(), bytes);
  return record;
}

}  // namespace

TEST(PacketRecovery, WhatCountsAsAMessageHeader) {
  const std::string h = MessageOf(12, 'a').substr(0, 128);
  struct Case { const char* Name; std::string Record; std::uint32_t Count; };
  const Case cases[] = {
      {"our own header", h, 12},
      {"public unread", With(h, 0, " "), 12},
      {"private read", With(h, 0, "+"), 12},
      {"active flag 0xE1", With(h, 122, "\xe1"), 12},
      {"six digits", With(h, 116, "999999"), 999999},
      {"unknown status byte", With(h, 0, "X"), 0},
      {"no active flag", With(h, 122, " "), 0},
      {"count 0", With(h, 116, "0     "), 0},
      {"count with a blank before it", With(h, 116, " 12   "), 0},
      {"count with a letter after it", With(h, 116, "12a   "), 0},
      {"no count", With(h, 116, "      "), 0},
      {"placeholder of zeros", std::string(128, '\0'), 0},
      {"BBS ID record", Bbs, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(BlockCountOfHeader(RecordOf(c.Record)), c.Count) << c.Name;
}

TEST(PacketRecovery, AnIncompleteLastMessageIsCutBeforeTheNewOne) {
  const std::string complete = MessageOf(3, 'a') + MessageOf(2, 'b');  // records 1 to 5
  const std::string zeros(128, '\0');
  struct Case { const char* Name; std::string Packet; std::size_t KeptRecords; };
  const Case cases[] = {
      {"complete packet", Bbs + complete, 6},
      {"placeholder and part of a text", Bbs + complete + zeros + std::string(200, 'p'), 6},
      {"placeholder copy of record 0 in a new packet", Bbs + Bbs + std::string(256, 'p'), 1},
      {"placeholder alone", Bbs + complete + zeros, 6},
      {"block count past the end", Bbs + complete + MessageOf(4, 'c').substr(0, 3 * 128), 6},
      {"block count past the last whole record", Bbs + complete + MessageOf(2, 'c').substr(0, 200), 6},
      {"records that are no headers", Bbs + std::string(5 * 128, 'Q') + zeros, 7},
      {"a record that is no header after a message", Bbs + MessageOf(2, 'a') + std::string(128, 'Q') + zeros, 5},
      {"BBS ID record alone", Bbs, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    FakePlatform fake;
    ScopedPlatform use(&fake);
    fake.AddFile("MYBBS.MSG", c.Packet);
    fake.AddFile("VXPOST\\NEW.MSG", "new\r\n");
    ConvertMessage("VXPOST\\NEW.MSG", 0, "", "", "", "MYBBS");
    HeaderBytes h;
    h.Blocks = 2;
    EXPECT_TRUE(SamePacket(fake.FileBytes("MYBBS.MSG"), c.Packet.substr(0, c.KeptRecords * 128) + Message(h, {"new"})));
  }
}

TEST(PacketRecovery, ThePacketLeftCompleteIsTrustedOnlyAsItWasLeft) {
  FakePlatform fake;
  ScopedPlatform use(&fake);
  fake.AddFile("VXPOST\\A.MSG", "a\r\n");
  ConvertMessage("VXPOST\\A.MSG", 0, "", "", "", "MYBBS");
  std::string packet = fake.FileBytes("MYBBS.MSG");
  // Something else puts a placeholder and part of a text behind it.
  fake.AddFile("MYBBS.MSG", packet + std::string(128, '\0') + std::string(128, 'p'));
  ConvertMessage("VXPOST\\A.MSG", 0, "", "", "", "MYBBS");
  HeaderBytes h;
  h.Blocks = 2;
  EXPECT_TRUE(SamePacket(fake.FileBytes("MYBBS.MSG"), packet + Message(h, {"a"})));
}

TEST(PacketRecovery, AHeaderThatClaimsMoreRecordsSaysHowManyFollow) {
  const struct {
    unsigned There;
    const char* Why;
  } cases[] = {{1, "the header in record 1 claims 4 records, and 1 is there"},
               {3, "the header in record 1 claims 4 records, and 3 are there"}};
  for (const auto& c : cases) {
    FakePlatform fake;
    ScopedPlatform use(&fake);
    const std::string packet = Bbs + MessageOf(4, 'c').substr(0, c.There * 128);
    fake.AddFile("MYBBS.MSG", packet);
    RecordFile f;
    AssignFile(f, "MYBBS.MSG");
    OpenToRead(f);
    const LeftOverSurvey s = SurveyLeftOver(f, packet.size(), ShortString<8>("MYBBS"));
    CloseFile(f);
    EXPECT_EQ(s.After, LeftOverSurvey::Rest::CutShort);
    EXPECT_EQ(s.Why, c.Why);
  }
}

// A cut that fails, at whichever step, ends with the failure and leaves no
// handle of the packet open.
TEST(PacketRecovery, ACutThatFailsLeavesNoHandleOpen) {
  for (FaultOp op : {FaultOp::Truncate, FaultOp::Sync, FaultOp::Close}) {
    SCOPED_TRACE(FaultOpName(op));
    FakePlatform fake;
    fake.AddFile("MYBBS.MSG", Bbs + MessageOf(2, 'a'));
    FaultyPlatform faulty(fake);
    ScopedPlatform use(&faulty);
    faulty.FailCall(op, 1, RtDiskWriteError);
    EXPECT_THROW(CutPacketBack("MYBBS.MSG", 128), RunTimeError);
    EXPECT_EQ(fake.OpenHandles(), 0u);
  }
}

// The walk over bytes handed over in pieces answers what the walk that
// reads the packet answers, wherever the pieces end: in a header, between
// records, or in the middle of a text.
TEST(PacketRecovery, AWalkOverHandedBytesCountsAsTheReadingWalk) {
  HeaderBytes mail;
  mail.Blocks = 2;
  const std::string eMail = HeaderRecord(mail) + std::string(128, 'm');
  const std::string complete = MessageOf(3, 'a') + eMail + MessageOf(2, 'b');
  const std::string zeros(128, '\0');
  const std::string packets[] = {
      Bbs + complete,
      Bbs + complete + zeros + std::string(200, 'p'),
      Bbs + Bbs + std::string(256, 'p'),
      Bbs + complete + MessageOf(4, 'c').substr(0, 3 * 128),
      Bbs + complete + MessageOf(2, 'c').substr(0, 200),
      Bbs + MessageOf(2, 'a') + std::string(128, 'Q') + eMail,
      Bbs + std::string(60, 'x'),
      Bbs,
      std::string(100, 'x'),
  };
  for (const std::string& packet : packets) {
    FakePlatform fake;
    ScopedPlatform use(&fake);
    fake.AddFile("MYBBS.MSG", packet);
    RecordFile f;
    AssignFile(f, "MYBBS.MSG");
    OpenToRead(f);
    const PacketSurvey read = SurveyPacket(f, packet.size());
    CloseFile(f);
    for (std::size_t piece : {std::size_t{1}, std::size_t{100}, RecordSize, std::size_t{300}, packet.size()}) {
      SCOPED_TRACE(std::to_string(packet.size()) + " bytes in pieces of " + std::to_string(piece));
      PacketWalk walk(packet.size());
      const auto* bytes = reinterpret_cast<const std::uint8_t*>(packet.data());
      for (std::size_t at = 0; at < packet.size(); at += piece) walk.Take(bytes + at, std::min(piece, packet.size() - at));
      EXPECT_EQ(walk.Survey().Messages, read.Messages);
      EXPECT_EQ(walk.Survey().EMail, read.EMail);
      EXPECT_EQ(walk.Survey().End, read.End);
    }
  }
}
