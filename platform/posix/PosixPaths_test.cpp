#include "platform/posix/PosixPaths.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// What the memory answers for a place: the name it holds there, or "-".
std::string Held(const PathMemory& memory, std::string_view dir, std::string_view name) {
  const PathMemory::Entry* e = memory.Find(dir, name);
  return e == nullptr ? "-" : e->Name;
}

// The file handed out is remembered until the next one is handed out, it
// is forgotten, or the memory is cleared; and what was remembered of its
// place before goes with it, so that nothing stale shows once it goes.
TEST(PathMemory, TheFileHandedOutIsRememberedUntilTheNextGoesOut) {
  PathMemory memory;
  memory.Remember(".", "VXPOST", {"vxpost", false, true});
  memory.Remember("vxpost", "A.MSG", {"a.msg", true, false});
  memory.HandOut("vxpost", "A.MSG");
  EXPECT_EQ(Held(memory, "vxpost", "A.MSG"), "A.MSG");
  memory.HandOut("vxpost", "B.MSG");
  EXPECT_EQ(Held(memory, "vxpost", "A.MSG"), "-");
  EXPECT_EQ(Held(memory, "vxpost", "B.MSG"), "B.MSG");
  EXPECT_EQ(Held(memory, "VXPOST", "B.MSG"), "-");
  EXPECT_EQ(Held(memory, ".", "VXPOST"), "vxpost");

  // Remembered again while it is out: the new answer, until it goes.
  memory.Remember("vxpost", "B.MSG", {"b.msg", true, false});
  EXPECT_EQ(Held(memory, "vxpost", "B.MSG"), "b.msg");
  memory.Forget("vxpost", "B.MSG");
  EXPECT_EQ(Held(memory, "vxpost", "B.MSG"), "-");

  // Remembered after it was forgotten: gone with the next hand-out.
  memory.Remember("vxpost", "B.MSG", {"b.msg", true, false});
  memory.HandOut("vxpost", "C.MSG");
  memory.HandOut({}, {});
  EXPECT_EQ(Held(memory, "vxpost", "B.MSG"), "-");
  EXPECT_EQ(Held(memory, "vxpost", "C.MSG"), "-");

  memory.HandOut("vxpost", "D.MSG");
  memory.Clear();
  EXPECT_EQ(Held(memory, "vxpost", "D.MSG"), "-");
  EXPECT_EQ(Held(memory, ".", "VXPOST"), "-");
  EXPECT_TRUE(memory.Empty());
}

}  // namespace
