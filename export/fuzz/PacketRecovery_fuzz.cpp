// libFuzzer target: a reply message file of any bytes left in the door,
// and one reply converted onto it.  The conversion keeps every record up
// to where the complete messages end, drops only a message a crash cut
// short, and adds one well-formed message; a packet that walks cleanly
// loses nothing at all.  Then the same bytes are settled beside a record of
// taken replies chosen by them, with no reply in VXPOST: the settle either
// refuses and changes nothing, or cuts no message at all, since none has
// its reply in VXPOST to be taken again.  What follows the bytes "\xFFHDR"
// in the input is a headers file left beside the packet: after the
// conversion and after the settle it holds exactly one whole section for
// each message, at its offset and describing it, or is gone when no
// message needs one.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "export/packet/ConvertMessage.h"
#include "export/packet/HeaderSections.h"
#include "export/packet/PacketRecovery.h"
#include "export/door/SettlePlan.h"
#include "export/testing/PacketWalk.h"
#include "platform/DosFiles.h"
#include "platform/RunTimeError.h"
#include "platform/testing/FakePlatform.h"

namespace {

constexpr const char* Source = "VXPOST\\REPLY.MSG";
constexpr const char* Packet = "FUZZBBS.MSG";
constexpr const char* Headers = "FUZZBBS.HDR";
const std::string Reply = "recovered\r\n";
const std::string LongSubject = "a subject longer than the header holds";
const std::string LongReply = ":::HEADER:::\r\nAll\r\nMe\r\n" + LongSubject + "\r\n\r\n\r\n0\r\nrecovered\r\n";

[[noreturn]] void Fault(const std::string& what) {
  std::fprintf(stderr, "recovery fault: %s\n", what.c_str());
  std::abort();
}

// The headers file beside a packet of whole messages (the first `whole`
// bytes of it): gone, or one whole section for each message, describing it.
void CheckSections(FakePlatform& fake, const std::string& packet, std::size_t whole, const char* when) {
  if (!fake.HasFile(Headers)) return;
  const std::string bytes = fake.FileBytes(Headers);
  const std::vector<StoredSection> sections = ReadSections(bytes);
  if (sections.empty() || sections.back().End != bytes.size())
    Fault(std::string(when) + ": the headers file holds more than whole sections");
  std::size_t at = RecordSize, i = 0;
  bool needed = false;
  for (; at + RecordSize <= whole && i < sections.size(); ++i) {
    Record header{};
    std::copy(packet.begin() + static_cast<std::ptrdiff_t>(at), packet.begin() + static_cast<std::ptrdiff_t>(at + RecordSize),
              header.begin());
    const std::uint32_t count = BlockCountOfHeader(header);
    if (count == 0) break;
    if (sections[i].Section.At != at || !Describes(sections[i].Section, header))
      Fault(std::string(when) + ": a section that does not describe the message at its offset");
    needed = needed || NeedsSection(sections[i].Section);
    at += static_cast<std::size_t>(count) * RecordSize;
  }
  if (i != sections.size() || at < whole) Fault(std::string(when) + ": not one section for each message");
  if (!needed) Fault(std::string(when) + ": a headers file that no message needs");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return -1;
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find("\xFFHDR");
  const std::string before = input.substr(0, split);
  const bool haveHeaders = split != std::string::npos;
  const std::string headers = haveHeaders ? input.substr(split + 4) : std::string();
  const bool longReply = size % 2 == 1;
  FakePlatform fake;
  ScopedPlatform use(&fake);
  ForgetCompletePacket();
  fake.AddFile(Source, longReply ? LongReply : Reply);
  fake.AddFile(Packet, before);
  if (haveHeaders) fake.AddFile(Headers, headers);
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

  // The new message has its whole subject in the headers file when it
  // needs it; what the file holds for the messages before it is checked
  // where the packet before it walks cleanly.
  if (fake.HasFile(Headers)) {
    const std::vector<StoredSection> sections = ReadSections(fake.FileBytes(Headers));
    if (sections.empty() || sections.back().Section.At != kept) Fault("the new message has no section");
    if (longReply && sections.back().Section.Subject != LongSubject) Fault("the new message lost its subject");
    if (sections.back().End != fake.FileBytes(Headers).size()) Fault("the headers file holds more after the new section");
  } else if (longReply) {
    Fault("a message with a long subject and no headers file");
  }
  // Beside a packet that walks cleanly, with no headers file before, the
  // conversion leaves one section for each message or none (a headers
  // file of other bytes is the settle's to put right, which comes first).
  if (!haveHeaders && (whole || before.size() < RecordSize)) CheckSections(fake, after, after.size(), "after the conversion");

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
  if (haveHeaders) door.AddFile(Headers, headers);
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
    if (!door.HasFile(Packet) && door.HasFile(Headers)) Fault("a headers file without a packet");
    if (door.HasFile(Packet)) CheckSections(door, settled, settled.size(), "after the settle");
  } catch (const SettleRefused&) {
    if (door.FileBytes(Packet) != before) Fault("a refused settle changed the packet");
    if (haveHeaders && door.FileBytes(Headers) != headers) Fault("a refused settle changed the headers file");
    if (!record.empty() && door.FileBytes("FUZZBBS.TKN") != record) Fault("a refused settle changed the record");
  } catch (const RunTimeError& e) {
    Fault("settle: run-time error " + std::to_string(e.Code));
  }
  return 0;
}
