// libFuzzer target: a reply message file of any bytes left in the door,
// and one reply converted onto it.  The conversion keeps every record up
// to where the complete messages end, drops only a message a crash cut
// short, and adds one well-formed message; a packet that walks cleanly
// loses nothing at all.  Then the same bytes are settled beside a record of
// taken replies chosen by them, with no reply in VXPOST: the settle either
// refuses and changes nothing, or cuts no message at all, since none has
// its reply in VXPOST to be taken again.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "export/ConvertMessage.h"
#include "export/PacketRecovery.h"
#include "export/SettlePlan.h"
#include "export/testing/PacketWalk.h"
#include "platform/DosFiles.h"
#include "platform/RunTimeError.h"
#include "platform/testing/FakePlatform.h"

namespace {

constexpr const char* Source = "VXPOST\\REPLY.MSG";
constexpr const char* Packet = "FUZZBBS.MSG";
const std::string Reply = "recovered\r\n";

[[noreturn]] void Fault(const std::string& what) {
  std::fprintf(stderr, "recovery fault: %s\n", what.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return -1;
  const std::string before(reinterpret_cast<const char*>(data), size);
  FakePlatform fake;
  ScopedPlatform use(&fake);
  ForgetCompletePacket();
  fake.AddFile(Source, Reply);
  fake.AddFile(Packet, before);
  try {
    ConvertMessage(Source, 0, "", "", "", "FUZZBBS");
  } catch (const RunTimeError& e) {
    Fault("run-time error " + std::to_string(e.Code));
  }
  if (fake.OpenHandles() != 0) Fault("a file was left open");

  // The new message: one header and one text record at the end.
  const std::string after = fake.FileBytes(Packet);
  if (after.size() < 2 * RecordSize || after.size() % RecordSize != 0) Fault("the packet is no whole number of records");
  const std::size_t kept = after.size() - 2 * RecordSize;
  // A file without a whole BBS ID record holds no message and is made anew.
  if (before.size() < RecordSize) {
    if (after != packet_walk::BbsIdRecordOf("FUZZBBS") + after.substr(RecordSize) || after.size() != 3 * RecordSize)
      Fault("a packet without its BBS ID record was not made anew");
    return 0;
  }
  if (kept > before.size()) Fault("the packet grew by more than the new message");
  if (after.compare(0, kept, before, 0, kept) != 0) Fault("records before the new message were changed");
  // Walked from a record 0 of its own, the new message must be whole.
  const std::string alone = packet_walk::BbsIdRecordOf("FUZZBBS") + after.substr(kept);
  packet_walk::PacketWalk w = packet_walk::WalkPacket(alone, "FUZZBBS");
  if (!w.Ok || w.Messages.size() != 1 || w.Messages[0].Blocks != 2) Fault("the new message is malformed: " + w.Fault);

  // A packet that was whole keeps every byte.
  const bool whole = packet_walk::WalkPacket(before, "FUZZBBS").Ok;
  if (whole && kept != before.size()) Fault("a well-formed packet lost records");

  // The settle, with a record as a run cut off, a stale one or a forged
  // one leaves it.
  const std::string from = std::to_string(size % 5 == 0 ? 0 : (size / 128 / (size % 5)) * 128);
  const std::string records[] = {"", "VXPACK TAKEN 3\nFROM " + from + "\n", "VXPACK TAKEN 2\nFROM 128\n",
                                 "VXPACK TAKEN 1\n0 3 00000000 GONE.MSG\n", "garbage\n"};
  FakePlatform door;
  ScopedPlatform useDoor(&door);
  ForgetCompletePacket();
  door.AddDirectory("VXPOST");
  door.AddFile(Packet, before);
  const std::string& record = records[size % 5];
  if (!record.empty()) door.AddFile("FUZZBBS.TKN", record);
  try {
    (void)SettleDoor("FUZZBBS");
    if (door.OpenHandles() != 0) Fault("the settle left a file open");
    const std::string settled = door.FileBytes(Packet);
    if (before.compare(0, settled.size(), settled) != 0) Fault("the settle changed the packet other than by a cut");
    // With no reply in VXPOST, no message may go: a whole packet stays
    // whole, unless it holds no message at all.
    const bool holdsMessage = whole && before.size() > RecordSize;
    if (holdsMessage && settled != before) Fault("the settle cut a message whose reply is nowhere else");
  } catch (const SettleRefused&) {
    if (door.FileBytes(Packet) != before) Fault("a refused settle changed the packet");
    if (!record.empty() && door.FileBytes("FUZZBBS.TKN") != record) Fault("a refused settle changed the record");
  } catch (const RunTimeError& e) {
    Fault("settle: run-time error " + std::to_string(e.Code));
  }
  return 0;
}
