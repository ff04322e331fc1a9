#include "export/run/Batch.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/DosErrors.h"
#include "platform/RunTimeError.h"
#include "platform/testing/FakePlatform.h"

namespace {

TakenReply At(std::uint64_t packetBytes) {
  TakenReply t;
  t.PacketBytes = packetBytes;
  t.Identified = true;
  t.Name = "A.MSG";
  return t;
}

// A batch refuses every step that would put a message where the ledger
// does not say it is, and ends the run with an internal error instead.
TEST(Batch, RefusesAStepThatBreaksItsOrder) {
  FakePlatform fake;
  ScopedPlatform use(&fake);
  TakenReplies ledger("MYBBS");
  PacketState packet{"MYBBS.MSG", 128};
  const SearchRec entry;
  const struct {
    const char* What;
    std::function<void(Batch&)> Step;
  } cases[] = {
      {"a reply before the ledger knows the batch", [&](Batch& b) { b.Add(At(128), entry, {}, 384); }},
      {"a batch begun twice", [&](Batch& b) {
         b.Begin(ledger, packet);
         b.Begin(ledger, packet);
       }},
      {"a message that does not begin where the batch does", [&](Batch& b) {
         b.Begin(ledger, packet);
         b.Add(At(256), entry, {}, 384);
       }},
      {"a message that does not follow the last", [&](Batch& b) {
         b.Begin(ledger, packet);
         b.Add(At(128), entry, {}, 384);
         b.Add(At(256), entry, {}, 512);
       }},
      {"a message of no bytes", [&](Batch& b) {
         b.Begin(ledger, packet);
         b.Add(At(128), entry, {}, 128);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    Batch batch;
    try {
      c.Step(batch);
      ADD_FAILURE() << "taken";
    } catch (const RunTimeError& e) {
      EXPECT_EQ(e.Code, RtInternalError);
    }
  }
}

}  // namespace
