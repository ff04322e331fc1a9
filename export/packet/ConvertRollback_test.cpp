#include "export/packet/ConvertMessage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "export/testing/PacketFixture.h"
#include "platform/DosErrors.h"
#include "platform/RunTimeError.h"
#include "platform/testing/FakePlatform.h"
#include "util/Clock.h"

using namespace packet_fixture;

namespace {

// The fake that fails the Nth write, sync or close with a given code (a
// close that fails has closed all the same, as on Linux).
class FaultyPlatform : public FakePlatform {
 public:
  int FailWriteAt = 0, FailSyncAt = 0, FailCloseAt = 0;
  int Code = RtDiskWriteError;
  int Writes = 0, Syncs = 0, Closes = 0;
  int Write(FileHandle h, const void* data, std::size_t n) override {
    if (++Writes == FailWriteAt) return Code;
    return FakePlatform::Write(h, data, n);
  }
  int Sync(FileHandle h) override {
    if (++Syncs == FailSyncAt) return Code;
    return FakePlatform::Sync(h);
  }
  int Close(FileHandle h) override {
    int answer = FakePlatform::Close(h);
    if (++Closes == FailCloseAt) return Code;
    return answer;
  }
};

std::optional<std::uint16_t> Convert(const char* source) {
  try {
    ConvertMessage(source, 0, "", "", "", "MYBBS");
  } catch (const RunTimeError& e) {
    return e.Code;
  }
  return std::nullopt;
}

// A packet that holds one complete message, with or without bytes after
// its last whole record.
std::string OldPacket(std::size_t trailing) {
  HeaderBytes h;
  h.Blocks = 2;
  h.To = "OLD";
  return BbsIdRecord("MYBBS") + Message(h, {"old"}) + std::string(trailing, 't');
}

// A source that takes several records, with a header block.
// Long enough that its records go to the packet in more than one write,
// the header on its own at the end.
std::string LongText() {
  std::string text = ":::HEADER:::\r\nto\r\nfrom\r\nsubj\r\n\r\n\r\n5\r\n" + std::string(300, 'x') + "\r\n" +
                     std::string(200, 'y') + "\r\n";
  for (int i = 0; i < 40; ++i) text += std::string(250, 'z') + "\r\n";
  return text;
}
const std::string LongSource = LongText();

struct Situation {
  const char* Name;
  bool PacketExists;
  std::size_t Trailing;
};
const Situation Situations[] = {
    {"new packet", false, 0},
    {"existing packet", true, 0},
    {"existing packet with a partial record", true, 50},
};

}  // namespace

TEST(ConvertRollback, AFailureLeavesThePacketAsItWas) {
  struct Failure {
    const char* Name;
    std::function<void(FaultyPlatform&)> Arrange;
    std::uint16_t Code;
  };
  const Failure failures[] = {
      {"source missing", [](FaultyPlatform& f) { f.AddDirectory("VXPOST"); }, DosFileNotFound},
      {"source is a directory", [](FaultyPlatform& f) { f.AddDirectory("VXPOST\\REPLY.MSG"); }, DosAccessDenied},
      {"invalid conference number",
       [](FaultyPlatform& f) { f.AddFile("VXPOST\\REPLY.MSG", ":::HEADER:::\r\na\r\nb\r\nc\r\nd\r\ne\r\n12x\r\nt\r\n"); },
       RtInvalidNumericFormat},
      {"conference number out of range",
       [](FaultyPlatform& f) { f.AddFile("VXPOST\\REPLY.MSG", ":::HEADER:::\r\na\r\nb\r\nc\r\nd\r\ne\r\n70000\r\nt\r\n"); },
       RtRangeCheckError},
      {"sync fails",
       [](FaultyPlatform& f) {
         f.AddFile("VXPOST\\REPLY.MSG", LongSource);
         f.FailSyncAt = 1;
       },
       RtDiskWriteError},
      {"closing the packet fails",
       [](FaultyPlatform& f) {
         f.AddFile("VXPOST\\REPLY.MSG", LongSource);
         f.FailCloseAt = 2;  // the source is closed first
       },
       RtDiskWriteError},
  };
  for (const Situation& s : Situations)
    for (const Failure& failure : failures) {
      SCOPED_TRACE(std::string(s.Name) + ", " + failure.Name);
      FaultyPlatform fake;
      ScopedPlatform use(&fake);
      std::string before = OldPacket(s.Trailing);
      if (s.PacketExists) fake.AddFile("MYBBS.MSG", before);
      failure.Arrange(fake);
      std::string source = fake.FileBytes("VXPOST\\REPLY.MSG");
      EXPECT_EQ(Convert("VXPOST\\REPLY.MSG"), failure.Code);
      EXPECT_EQ(fake.HasFile("MYBBS.MSG"), s.PacketExists);
      if (s.PacketExists) {
        EXPECT_TRUE(SamePacket(fake.FileBytes("MYBBS.MSG"), before));
      }
      EXPECT_EQ(fake.FileBytes("VXPOST\\REPLY.MSG"), source);
      EXPECT_EQ(fake.OpenHandles(), 0u);
      EXPECT_EQ(DateSeparator, '/');
    }
}

TEST(ConvertRollback, AFailedWriteAnywhereLeavesThePacketAsItWas) {
  for (const Situation& s : Situations) {
    // Count the writes of a conversion that succeeds, then fail each in turn.
    int writes = 0;
    {
      FaultyPlatform fake;
      ScopedPlatform use(&fake);
      if (s.PacketExists) fake.AddFile("MYBBS.MSG", OldPacket(s.Trailing));
      fake.AddFile("VXPOST\\REPLY.MSG", LongSource);
      ASSERT_EQ(Convert("VXPOST\\REPLY.MSG"), std::nullopt);
      writes = fake.Writes;
    }
    ASSERT_GE(writes, 3);
    for (int n = 1; n <= writes; ++n) {
      SCOPED_TRACE(std::string(s.Name) + ", write " + std::to_string(n));
      FaultyPlatform fake;
      ScopedPlatform use(&fake);
      std::string before = OldPacket(s.Trailing);
      if (s.PacketExists) fake.AddFile("MYBBS.MSG", before);
      fake.AddFile("VXPOST\\REPLY.MSG", LongSource);
      fake.FailWriteAt = n;
      EXPECT_EQ(Convert("VXPOST\\REPLY.MSG"), RtDiskWriteError);
      EXPECT_EQ(fake.HasFile("MYBBS.MSG"), s.PacketExists);
      if (s.PacketExists) {
        EXPECT_TRUE(SamePacket(fake.FileBytes("MYBBS.MSG"), before));
      }
      EXPECT_EQ(fake.OpenHandles(), 0u);
    }
  }
}

TEST(ConvertRollback, AReadOnlyPacketIsRefusedUntouched) {
  FaultyPlatform fake;
  ScopedPlatform use(&fake);
  std::string before = OldPacket(0);
  fake.AddFile("MYBBS.MSG", before, AttrReadOnly | AttrArchive);
  fake.AddFile("VXPOST\\REPLY.MSG", "text\r\n");
  EXPECT_EQ(Convert("VXPOST\\REPLY.MSG"), DosAccessDenied);
  EXPECT_EQ(fake.FileBytes("MYBBS.MSG"), before);
  EXPECT_EQ(fake.Writes, 0);
  EXPECT_EQ(fake.OpenHandles(), 0u);
}

namespace {

// A source of `lines` lines of 127 characters, made up as it is read, and
// a packet of which only the first two records and the header are kept:
// enough to convert a message of a million records without holding it.
class HugeMessagePlatform : public FakePlatform {
 public:
  static constexpr FileHandle SourceHandle = 1000000;
  static constexpr std::uint64_t LineBytes = 129;  // 127 characters, CR, LF
  std::uint64_t Lines = 0;
  std::uint64_t SourcePos = 0;
  std::uint64_t PacketPos = 0;
  FileHandle Packet = -1;
  std::uint64_t TextRecords = 0;  // written beyond the first two records

  int Open(const std::string& path, FileAccess access, FileHandle* handle) override {
    if (path == "VXPOST\\HUGE.MSG") {
      SourcePos = 0;
      *handle = SourceHandle;
      return 0;
    }
    int answer = FakePlatform::Open(path, access, handle);
    if (answer == 0 && path == "MYBBS.MSG") Packet = *handle;
    return answer;
  }
  int IdentityOf(FileHandle h, FileIdentity* identity) override {
    if (h != SourceHandle) return FakePlatform::IdentityOf(h, identity);
    *identity = FileIdentity{EntryKind::Regular, Lines * LineBytes, 1, 1};
    return 0;
  }
  int Read(FileHandle h, void* buffer, std::size_t n, std::size_t* got) override {
    if (h != SourceHandle) return FakePlatform::Read(h, buffer, n, got);
    std::uint64_t total = Lines * LineBytes;
    std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(n, total - SourcePos));
    auto* out = static_cast<char*>(buffer);
    for (std::size_t i = 0; i < take; ++i) {
      std::uint64_t at = (SourcePos + i) % LineBytes;
      out[i] = at < 127 ? 'x' : at == 127 ? '\r' : '\n';
    }
    SourcePos += take;
    *got = take;
    return 0;
  }
  int Close(FileHandle h) override { return h == SourceHandle ? 0 : FakePlatform::Close(h); }
  int Seek(FileHandle h, std::uint64_t offset) override {
    if (h == Packet) PacketPos = offset;
    return FakePlatform::Seek(h, offset);
  }
  int Write(FileHandle h, const void* data, std::size_t n) override {
    if (h != Packet) return FakePlatform::Write(h, data, n);
    const std::uint64_t at = PacketPos;
    PacketPos += n;
    const std::size_t kept = at >= 256 ? 0 : static_cast<std::size_t>(std::min<std::uint64_t>(n, 256 - at));
    TextRecords += (n - kept) / 128;
    return kept == 0 ? 0 : FakePlatform::Write(h, data, kept);
  }
};



TEST(ConvertRollback, AMessageOfMoreThan999999RecordsIsRefusedWith215) {
  struct Case { std::uint64_t Lines; std::optional<std::uint16_t> Code; };
  // One line of 127 characters and its line end fill one text record.
  const Case cases[] = {{999998, std::nullopt}, {999999, RtArithmeticOverflow}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Lines);
    HugeMessagePlatform fake;
    ScopedPlatform use(&fake);
    fake.Lines = c.Lines;
    EXPECT_EQ(Convert("VXPOST\\HUGE.MSG"), c.Code);
    if (c.Code) {
      // Refused at the record that would not fit: the ones before it may
      // not all have been written yet.
      EXPECT_LE(fake.TextRecords, 999998u);
      EXPECT_FALSE(fake.HasFile("MYBBS.MSG"));
    } else {
      EXPECT_EQ(fake.TextRecords, 999998u);
      std::string packet = fake.FileBytes("MYBBS.MSG");
      ASSERT_EQ(packet.size(), 256u);
      EXPECT_EQ(packet.substr(128 + 116, 6), "999999");
    }
  }
}

// A batch's conversions write through the packet the first one opened; one
// that fails leaves the packet as the one before it left it, and the held
// packet closed, so that the next conversion opens and checks it again.
TEST(ConvertRollback, AFailureThroughAHeldPacketLeavesItAsTheLastConversionDid) {
  const auto convertHeld = [](HeldPacket& held) -> std::optional<std::uint16_t> {
    try {
      ConvertMessage("VXPOST\\REPLY.MSG", 0, "", "", "", "MYBBS", {PacketFlush::ByCaller, {}, nullptr, nullptr, &held});
    } catch (const RunTimeError& e) {
      return e.Code;
    }
    return std::nullopt;
  };
  // The same two conversions, each on its own, make the packet expected.
  std::string expected;
  int writesOfOne = 0;
  {
    FaultyPlatform fake;
    ScopedPlatform use(&fake);
    fake.AddFile("VXPOST\\REPLY.MSG", LongSource);
    ASSERT_EQ(Convert("VXPOST\\REPLY.MSG"), std::nullopt);
    writesOfOne = fake.Writes;
    ASSERT_EQ(Convert("VXPOST\\REPLY.MSG"), std::nullopt);
    expected = fake.FileBytes("MYBBS.MSG");
  }
  for (int n = 0; n <= writesOfOne; ++n) {
    SCOPED_TRACE(n == 0 ? std::string("no failure") : "the second's write " + std::to_string(n));
    FaultyPlatform fake;
    ScopedPlatform use(&fake);
    fake.AddFile("VXPOST\\REPLY.MSG", LongSource);
    HeldPacket held;
    ASSERT_EQ(convertHeld(held), std::nullopt);
    ASSERT_TRUE(held.File.IsOpen);
    const std::string afterFirst = fake.FileBytes("MYBBS.MSG");
    fake.FailWriteAt = n == 0 ? 0 : fake.Writes + n;
    if (n == 0) {
      EXPECT_EQ(convertHeld(held), std::nullopt);
      EXPECT_TRUE(SamePacket(fake.FileBytes("MYBBS.MSG"), expected));
      EXPECT_EQ(held.Bytes, expected.size());
      FlushPacket("MYBBS", true, &held);
    } else {
      EXPECT_EQ(convertHeld(held), RtDiskWriteError);
      EXPECT_TRUE(SamePacket(fake.FileBytes("MYBBS.MSG"), afterFirst));
    }
    EXPECT_FALSE(held.File.IsOpen);
    EXPECT_EQ(fake.OpenHandles(), 0u);
  }
}

// Short messages after a batch's first wait in the held packet, unwritten,
// and go down in one write before its flush; a later conversion that fails
// for a reason of its own leaves them there, and a write that fails leaves
// them to be written again.
TEST(ConvertRollback, MessagesHeldUnwrittenGoDownAtTheFlushWhateverALaterConversionMeets) {
  const std::string shortReply = "a short reply\r\n";
  const std::string noConference = ":::HEADER:::\r\nsysop\r\n\r\n\r\n\r\n\r\nx\r\n";
  struct Case {
    const char* Name;
    bool ThirdConverts;
    bool FlushWriteFails;
  } cases[] = {
      {"three messages", true, false},
      {"the third is not converted", false, false},
      {"the flush's write fails once", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    std::string expected;
    {
      FaultyPlatform fake;
      ScopedPlatform use(&fake);
      fake.AddFile("VXPOST\\A.MSG", shortReply);
      for (int i = 0; i < (c.ThirdConverts ? 3 : 2); ++i) ASSERT_EQ(Convert("VXPOST\\A.MSG"), std::nullopt);
      expected = fake.FileBytes("MYBBS.MSG");
    }
    FaultyPlatform fake;
    ScopedPlatform use(&fake);
    fake.AddFile("VXPOST\\A.MSG", shortReply);
    fake.AddFile("VXPOST\\B.MSG", noConference);
    HeldPacket held;
    const auto convert = [&held](const char* source) -> std::optional<std::uint16_t> {
      try {
        ConvertMessage(source, 0, "", "", "", "MYBBS", {PacketFlush::ByCaller, {}, nullptr, nullptr, &held});
      } catch (const RunTimeError& e) {
        return e.Code;
      }
      return std::nullopt;
    };
    ASSERT_EQ(convert("VXPOST\\A.MSG"), std::nullopt);
    const int writesOfFirst = fake.Writes;
    ASSERT_EQ(convert("VXPOST\\A.MSG"), std::nullopt);
    if (c.ThirdConverts) ASSERT_EQ(convert("VXPOST\\A.MSG"), std::nullopt);
    else EXPECT_NE(convert("VXPOST\\B.MSG"), std::nullopt);
    EXPECT_EQ(fake.Writes, writesOfFirst) << "the later messages wait";
    EXPECT_TRUE(held.File.IsOpen);
    EXPECT_EQ(held.Bytes, expected.size());
    if (c.FlushWriteFails) {
      fake.FailWriteAt = fake.Writes + 1;
      try {
        FlushPacket("MYBBS", true, &held);
        ADD_FAILURE() << "the flush's write did not fail";
      } catch (const RunTimeError& e) {
        EXPECT_EQ(e.Code, RtDiskWriteError);
      }
      EXPECT_FALSE(held.Unwritten.empty());
    }
    FlushPacket("MYBBS", true, &held);
    EXPECT_TRUE(held.Unwritten.empty());
    EXPECT_TRUE(SamePacket(fake.FileBytes("MYBBS.MSG"), expected));
    EXPECT_EQ(fake.OpenHandles(), 0u);
  }
}

}  // namespace
