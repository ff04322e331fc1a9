// libFuzzer target: one source message of any bytes, converted twice into
// the reply message file of an in-memory platform, first into a new packet
// and then onto the existing one.  Whatever the source holds, each
// conversion either adds one well-formed message or fails on the conference
// number and leaves the packet as it was; the source is never changed.
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <string>

#include "export/packet/ConvertMessage.h"
#include "export/packet/PacketRecovery.h"
#include "export/testing/PacketWalk.h"
#include "platform/DosErrors.h"
#include "platform/DosFiles.h"
#include "platform/RunTimeError.h"
#include "platform/testing/FakePlatform.h"
#include "util/Clock.h"

namespace {

constexpr const char* Source = "VXPOST\\FUZZ.MSG";
constexpr const char* Packet = "FUZZBBS.MSG";

[[noreturn]] void Fault(const std::string& what) {
  std::fprintf(stderr, "conversion fault: %s\n", what.c_str());
  std::abort();
}

// 0 when the conversion finished, else its run-time error code.
int Convert() {
  try {
    ConvertMessage(Source, 0, "", "", "", "FUZZBBS");
  } catch (const RunTimeError& e) {
    return e.Code;
  }
  return 0;
}

void CheckAfter(FakePlatform& fake, const std::string& source, int code, const std::string& packetBefore,
                bool packetExisted, std::size_t messages) {
  if (fake.FileBytes(Source) != source) Fault("the source file changed");
  if (fake.OpenHandles() != 0) Fault("a file was left open");
  if (DateSeparator != '/') Fault("the date separator was not put back");
  if (code != 0) {
    // Only the conference number can be refused (no number, or out of
    // range); too many records needs more than a fuzzer's input.
    if (code != RtInvalidNumericFormat && code != RtRangeCheckError)
      Fault("unexpected run-time error " + std::to_string(code));
    if (fake.HasFile(Packet) != packetExisted) Fault("a failed conversion left the packet made or gone");
    if (packetExisted && fake.FileBytes(Packet) != packetBefore) Fault("a failed conversion changed the packet");
    return;
  }
  packet_walk::PacketWalk w = packet_walk::WalkPacket(fake.FileBytes(Packet), "FUZZBBS");
  if (!w.Ok) Fault(w.Fault);
  if (w.Messages.size() != messages) Fault("the packet does not hold " + std::to_string(messages) + " messages");
  if (fake.FileBytes(Packet).compare(0, packetBefore.size(), packetBefore) != 0)
    Fault("the messages before were changed");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return -1;
  const std::string source(reinterpret_cast<const char*>(data), size);
  FakePlatform fake;
  ScopedPlatform use(&fake);
  ForgetCompletePacket();
  fake.AddFile(Source, source);

  const int first = Convert();
  CheckAfter(fake, source, first, {}, false, 1);
  const std::string afterFirst = fake.FileBytes(Packet);

  const int second = Convert();
  if (second != first) Fault("the same source converted differently the second time");
  CheckAfter(fake, source, second, afterFirst, first == 0, 2);
  if (first == 0) {
    // Same source, same clock: the second message repeats the first.
    const std::string both = fake.FileBytes(Packet);
    const std::size_t one = afterFirst.size() - RecordSize;
    if (both.size() != afterFirst.size() + one || both.compare(afterFirst.size(), one, afterFirst, RecordSize, one) != 0)
      Fault("the second message differs from the first");
  }
  return 0;
}
