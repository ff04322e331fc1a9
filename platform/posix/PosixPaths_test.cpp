#include "platform/posix/PosixPaths.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace {

// One step done to a memory, or one answer expected of it.
struct Step {
  enum { File, Directory, HandOut, Forget, Clear, Holds } Do;
  const char* Dir = "";
  const char* Name = "";
  // File, Directory: the name the entry is found as.  Holds: the name the
  // memory answers with, "-" for none.
  const char* Found = "";
};

void Play(std::initializer_list<Step> steps) {
  PathMemory memory;
  int line = 0;
  for (const Step& s : steps) {
    ++line;
    switch (s.Do) {
      case Step::File: memory.Remember(s.Dir, s.Name, {s.Found, true, false}); break;
      case Step::Directory: memory.Remember(s.Dir, s.Name, {s.Found, false, true}); break;
      case Step::HandOut: memory.HandOut(s.Dir, s.Name); break;
      case Step::Forget: memory.Forget(s.Dir, s.Name); break;
      case Step::Clear: memory.Clear(); break;
      case Step::Holds: {
        const PathMemory::Entry* e = memory.Find(s.Dir, s.Name);
        EXPECT_EQ(e == nullptr ? "-" : e->Name, s.Found) << "step " << line << ": " << s.Dir << " " << s.Name;
        break;
      }
    }
  }
}

// The file handed out is remembered until the next one is handed out, it
// is forgotten, or the memory is cleared; and what was remembered of its
// place before goes with it, so that nothing stale shows once it goes.
TEST(PathMemory, TheFileHandedOutIsRememberedUntilTheNextGoesOut) {
  Play({{Step::Directory, ".", "VXPOST", "vxpost"},
       {Step::File, "vxpost", "A.MSG", "a.msg"},
       {Step::HandOut, "vxpost", "A.MSG"},
       {Step::Holds, "vxpost", "A.MSG", "A.MSG"},
       {Step::HandOut, "vxpost", "B.MSG"},
       {Step::Holds, "vxpost", "A.MSG", "-"},
       {Step::Holds, "vxpost", "B.MSG", "B.MSG"},
       {Step::Holds, "VXPOST", "B.MSG", "-"},
       {Step::Holds, ".", "VXPOST", "vxpost"},
       // Remembered again while it is out: the new answer, until it goes.
       {Step::File, "vxpost", "B.MSG", "b.msg"},
       {Step::Holds, "vxpost", "B.MSG", "b.msg"},
       {Step::Forget, "vxpost", "B.MSG"},
       {Step::Holds, "vxpost", "B.MSG", "-"},
       // Remembered after it was forgotten: gone with the next hand-out.
       {Step::File, "vxpost", "B.MSG", "b.msg"},
       {Step::HandOut, "vxpost", "C.MSG"},
       {Step::HandOut},
       {Step::Holds, "vxpost", "B.MSG", "-"},
       {Step::Holds, "vxpost", "C.MSG", "-"},
       {Step::HandOut, "vxpost", "D.MSG"},
       {Step::Clear},
       {Step::Holds, "vxpost", "D.MSG", "-"},
       {Step::Holds, ".", "VXPOST", "-"}});
}

// The directory found last is answered first, and only while the memory
// holds it: forgotten, remembered anew or cleared, it answers as the
// memory does.
TEST(PathMemory, TheDirectoryFoundLastGoesWithItsEntry) {
  Play({{Step::Directory, ".", "VXPOST", "vxpost"},
       {Step::Directory, ".", "OTHER", "other"},
       {Step::Holds, ".", "VXPOST", "vxpost"},
       {Step::Holds, ".", "OTHER", "other"},
       {Step::Directory, ".", "OTHER", "Other"},
       {Step::Holds, ".", "OTHER", "Other"},
       {Step::Forget, ".", "OTHER"},
       {Step::Holds, ".", "OTHER", "-"},
       {Step::Holds, ".", "VXPOST", "vxpost"},
       {Step::Directory, ".", "VXPOST", "VxPost"},
       {Step::Holds, ".", "VXPOST", "VxPost"},
       {Step::Forget, ".", "VXPOST"},
       {Step::Directory, ".", "OTHER", "OTHER"},
       {Step::Holds, ".", "VXPOST", "-"},
       {Step::Holds, ".", "OTHER", "OTHER"},
       {Step::Clear},
       {Step::Holds, ".", "OTHER", "-"}});
}

// The entry remembered last is answered first, and only while the memory
// holds it: forgotten, replaced by the entry remembered after it, or
// cleared, it answers as the memory does.
TEST(PathMemory, TheEntryRememberedLastGoesWithIt) {
  Play({{Step::File, "vxpost", "A.MSG", "a.msg"},
       {Step::Holds, "vxpost", "A.MSG", "a.msg"},
       {Step::Forget, "vxpost", "A.MSG"},
       {Step::Holds, "vxpost", "A.MSG", "-"},
       {Step::File, "vxpost", "A.MSG", "A.msg"},
       {Step::File, "vxpost", "B.MSG", "b.msg"},
       {Step::Holds, "vxpost", "A.MSG", "A.msg"},
       {Step::Forget, "vxpost", "A.MSG"},
       {Step::Holds, "vxpost", "A.MSG", "-"},
       {Step::Holds, "vxpost", "B.MSG", "b.msg"},
       {Step::File, "vxpost", "B.MSG", "B.msg"},
       {Step::Holds, "vxpost", "B.MSG", "B.msg"},
       {Step::Forget, "vxpost", "B.MSG"},
       {Step::Holds, "vxpost", "B.MSG", "-"},
       {Step::File, "vxpost", "C.MSG", "c.msg"},
       {Step::Clear},
       {Step::Holds, "vxpost", "C.MSG", "-"}});
}

}  // namespace
