// The conversion on the Linux platform, in a scratch directory.
#include <gtest/gtest.h>

#include <string>

#include "export/packet/ConvertMessage.h"
#include "export/testing/PacketFixture.h"
#include "platform/DosErrors.h"
#include "platform/RunTimeError.h"
#include "platform/posix/PosixPlatform.h"
#include "platform/testing/FakePlatform.h"
#include "platform/testing/TempDir.h"

using namespace packet_fixture;

namespace {

class ConvertOnDisk : public ::testing::Test {
 protected:
  TempDir Dir{TempDir::Enter};
  PosixPlatform Host{0, nullptr};
  ScopedPlatform Use{&Host};

  static std::string Two(int n) { return std::string(1, static_cast<char>('0' + n / 10)) + char('0' + n % 10); }

  // The header of a message converted now; the clock is read before and
  // after, so that the stamps are checked even across a minute's change.
  ::testing::AssertionResult ConvertedAs(const std::string& packetBefore, HeaderBytes h,
                                         const std::vector<std::string>& lines) {
    DateTime before = Host.Now();
    ConvertMessage("VXPOST\\REPLY.MSG", 0, "", "", "", "MYBBS");
    DateTime after = Host.Now();
    std::string actual = ReadFile("MYBBS.MSG");
    ::testing::AssertionResult result = ::testing::AssertionFailure();
    for (const DateTime& t : {before, after}) {
      h.Date = Two(t.Month) + "-" + Two(t.Day) + "-" + Two(t.Year % 100);
      h.Time = Two(t.Hour) + ":" + Two(t.Minute);
      result = SamePacket(actual, packetBefore + Message(h, lines));
      if (result) break;
    }
    return result;
  }
};

}  // namespace

TEST_F(ConvertOnDisk, ACrLfFileBecomesANewPacket) {
  MakeDirectory("vxpost");
  WriteFile("vxpost/reply.msg", ":::HEADER:::\r\nAll\r\nTom\r\nHello\r\n\r\n\r\n3\r\nLine one\r\n" +
                                    std::string(130, 'z') + "\r\n\r\nend");
  HeaderBytes h;
  h.To = "ALL";
  h.From = "TOM";
  h.Subject = "Hello";
  h.Conference = 3;
  h.Blocks = 3;
  EXPECT_TRUE(ConvertedAs(BbsIdRecord("MYBBS"), h, {"Line one", std::string(130, 'z'), "", "end"}));
  EXPECT_TRUE(PathExists("vxpost/reply.msg"));
}

TEST_F(ConvertOnDisk, AnExistingPacketCutShortIsRecoveredAndAppendedTo) {
  MakeDirectory("VXPOST");
  HeaderBytes old;
  old.Blocks = 2;
  old.Subject = "old";
  std::string complete = BbsIdRecord("MYBBS") + Message(old, {"old"});
  WriteFile("MYBBS.MSG", complete + std::string(128, '\0') + std::string(60, 'p'));
  WriteFile("VXPOST/REPLY.MSG", "new\r\n");
  HeaderBytes h;
  h.Blocks = 2;
  EXPECT_TRUE(ConvertedAs(complete, h, {"new"}));
}

TEST_F(ConvertOnDisk, ASourceThatIsADirectoryLeavesNoPacket) {
  MakeDirectory("VXPOST");
  MakeDirectory("VXPOST/REPLY.MSG");
  try {
    ConvertMessage("VXPOST\\REPLY.MSG", 0, "", "", "", "MYBBS");
    ADD_FAILURE() << "no run-time error";
  } catch (const RunTimeError& e) {
    EXPECT_EQ(e.Code, DosAccessDenied);
  }
  EXPECT_FALSE(PathExists("MYBBS.MSG"));
}
