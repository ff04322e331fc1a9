#include "export/packet/ArchiveCheck.h"

#include <gtest/gtest.h>

#include <optional>

#include "export/testing/TestZip.h"
#include "platform/testing/FakePlatform.h"

namespace {

// A packet with the bytes that matter: blanks, 0x00 fill and 0xE3 line ends.
std::string Packet() {
  std::string p(128, ' ');
  p.replace(0, 5, "MYBBS");
  std::string header(128, ' ');
  header[0] = '*';
  std::string text = "Hello\xE3" "again\xE3";
  text.resize(128, '\0');
  return p + header + text;
}

std::string Changed(std::string s, std::size_t at) {
  s[at] = static_cast<char>(s[at] ^ 0x01);
  return s;
}

struct CheckCase {
  const char* What;
  std::optional<std::string> Archive;  // none: no MYBBS.REP
  ArchiveVerdict Expected;
};

class ArchiveCheckTest : public ::testing::TestWithParam<CheckCase> {
 protected:
  FakePlatform Fake;
  ScopedPlatform Use{&Fake};
};

TEST_P(ArchiveCheckTest, Verdict) {
  const CheckCase& c = GetParam();
  Fake.AddFile("MYBBS.MSG", Packet());
  if (c.Archive) Fake.AddFile("MYBBS.REP", *c.Archive);
  ArchiveCheckResult r = CheckArchiveHolds("MYBBS.REP", "MYBBS.MSG");
  EXPECT_EQ(r.Verdict, c.Expected) << r.Reason;
  EXPECT_EQ(r.Reason.empty(), c.Expected == ArchiveVerdict::Holds) << r.Reason;
  EXPECT_EQ(Fake.OpenHandles(), 0u);
  EXPECT_EQ(Fake.FileBytes("MYBBS.MSG"), Packet());
}

const std::string Good = TestZip({{"MYBBS.MSG", Packet()}});

INSTANTIATE_TEST_SUITE_P(
    Archives, ArchiveCheckTest,
    ::testing::Values(
        CheckCase{"Holds", Good, ArchiveVerdict::Holds},
        CheckCase{"HoldsUnderAnotherCase", TestZip({{"mybbs.msg", Packet()}}), ArchiveVerdict::Holds},
        CheckCase{"HoldsAmongOthers", TestZip({{"README", "x"}, {"MYBBS.MSG", Packet()}}), ArchiveVerdict::Holds},
        CheckCase{"Missing", std::nullopt, ArchiveVerdict::NoArchive},
        CheckCase{"Empty", std::string(), ArchiveVerdict::NotAnArchive},
        CheckCase{"NoZip", std::string("PK\x03\x04 this is no archive"), ArchiveVerdict::NotAnArchive},
        CheckCase{"CutShort", Good.substr(0, Good.size() / 2), ArchiveVerdict::NotAnArchive},
        // minizip cannot open an archive without entries at all.
        CheckCase{"NoEntries", TestZip({}), ArchiveVerdict::NotAnArchive},
        CheckCase{"OtherEntry", TestZip({{"OTHER.MSG", Packet()}}), ArchiveVerdict::NoEntry},
        CheckCase{"EntryInAFolder", TestZip({{"DIR/MYBBS.MSG", Packet()}}), ArchiveVerdict::NoEntry},
        CheckCase{"Shorter", TestZip({{"MYBBS.MSG", Packet().substr(1)}}), ArchiveVerdict::Differs},
        CheckCase{"OtherBytes", TestZip({{"MYBBS.MSG", Changed(Packet(), 200)}}), ArchiveVerdict::Differs},
        CheckCase{"DeclaresAnotherCrc", TestZip({{"MYBBS.MSG", Packet(), 1}}), ArchiveVerdict::Differs},
        CheckCase{"DataDamaged", TestZip({{"MYBBS.MSG", Packet(), 0, Changed(Packet(), 300)}}),
                  ArchiveVerdict::EntryUnreadable},
        CheckCase{"StaleSecondEntry", TestZip({{"MYBBS.MSG", Packet()}, {"mybbs.msg", "old"}}),
                  ArchiveVerdict::Differs},
        // Archives larger than the read buffer, whose end records are
        // looked for from the end back, the entry before and after the bulk.
        CheckCase{"HoldsBeforeMuchElse", TestZip({{"MYBBS.MSG", Packet()}, {"BULK.DAT", std::string(70000, 'b')}}),
                  ArchiveVerdict::Holds},
        CheckCase{"HoldsAfterMuchElse", TestZip({{"BULK.DAT", std::string(40000, 'b')}, {"MYBBS.MSG", Packet()}}),
                  ArchiveVerdict::Holds},
        CheckCase{"DiffersAfterMuchElse",
                  TestZip({{"BULK.DAT", std::string(40000, 'b')}, {"MYBBS.MSG", Changed(Packet(), 200)}}),
                  ArchiveVerdict::Differs}),
    [](const auto& info) { return std::string(info.param.What); });

// With a headers file, the archive must hold it too, as HEADERS.DAT.
TEST(ArchiveCheck, TheHeadersFileIsCheckedAsThePacketIs) {
  const std::string headers = "[80]\r\nTo: ALL\r\nSubject: A subject longer than the header takes\r\n\r\n";
  const struct {
    const char* What;
    std::string Archive;
    ArchiveVerdict Expected;
  } cases[] = {
      {"both", TestZip({{"MYBBS.MSG", Packet()}, {"HEADERS.DAT", headers}}), ArchiveVerdict::Holds},
      {"the packet alone", Good, ArchiveVerdict::NoEntry},
      {"under its own name", TestZip({{"MYBBS.MSG", Packet()}, {"MYBBS.HDR", headers}}), ArchiveVerdict::NoEntry},
      {"other bytes", TestZip({{"MYBBS.MSG", Packet()}, {"HEADERS.DAT", Changed(headers, 9)}}),
       ArchiveVerdict::Differs},
  };
  for (const auto& c : cases) {
    FakePlatform fake;
    ScopedPlatform use(&fake);
    fake.AddFile("MYBBS.MSG", Packet());
    fake.AddFile("MYBBS.HDR", headers);
    fake.AddFile("MYBBS.REP", c.Archive);
    const ArchiveCheckResult r = CheckArchiveHolds("MYBBS.REP", "MYBBS.MSG", "MYBBS.HDR");
    EXPECT_EQ(r.Verdict, c.Expected) << c.What << ": " << r.Reason;
    EXPECT_EQ(fake.OpenHandles(), 0u);
  }
}

TEST(ArchiveCheck, MissingPacketCannotBeChecked) {
  FakePlatform fake;
  ScopedPlatform use(&fake);
  fake.AddFile("MYBBS.REP", Good);
  EXPECT_EQ(CheckArchiveHolds("MYBBS.REP", "MYBBS.MSG").Verdict, ArchiveVerdict::PacketUnreadable);
}

}  // namespace
