#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <unistd.h>

#include "platform/posix/PosixPlatform.h"
#include "platform/testing/Pty.h"

namespace {

// Sets an environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : Name(name) {
    if (const char* old = std::getenv(name)) Old = old;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~ScopedEnv() {
    if (Old)
      setenv(Name, Old->c_str(), 1);
    else
      unsetenv(Name);
  }

 private:
  const char* Name;
  std::optional<std::string> Old;
};

// Puts another descriptor in place of standard input and output for the
// life of the object.  Test assertions come after it has ended, so that
// nothing the test framework prints goes astray.
class ScopedStdio {
 public:
  ScopedStdio(int in, int out) {
    std::fflush(stdout);
    SavedIn = dup(0), SavedOut = dup(1);
    dup2(in, 0), dup2(out, 1);
  }
  ~ScopedStdio() {
    dup2(SavedIn, 0), dup2(SavedOut, 1);
    close(SavedIn), close(SavedOut);
  }

 private:
  int SavedIn, SavedOut;
};

void DrawBox(std::uint8_t* video) {
  const std::uint8_t top[] = {0xD5, 0xCD, 0xB8};
  for (int i = 0; i < 3; ++i) video[2 * (11 * 80 + 30 + i)] = top[i], video[2 * (11 * 80 + 30 + i) + 1] = 0x4E;
}

TEST(PosixPc, WithoutATerminalNothingIsWrittenAndNoKeyComes) {
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  fcntl(pipeFds[0], F_SETFL, O_NONBLOCK);
  const int null = open("/dev/null", O_RDONLY);
  std::uint16_t mode = 0;
  bool display = true, blank = false, distinct = false, keyWaiting = true;
  KeyStroke key{1, 1};
  {
    ScopedStdio stdio(null, pipeFds[1]);
    PosixPlatform pc(0, nullptr);
    mode = pc.VideoMode();
    display = pc.HasDisplay();
    std::uint8_t* video = pc.VideoMemory(0xB800);
    blank = video[0] == 0x20 && video[1] == 0x07 && video[3999] == 0x07;
    distinct = video != pc.VideoMemory(0xB000);
    DrawBox(video);
    pc.PresentScreen();
    pc.SetCursorType(0x20, 0);
    pc.ToneOn(2000);
    keyWaiting = pc.KeyWaiting().has_value();
    key = pc.ReadKey();
    pc.LeaveScreen();
    pc.RestoreTerminal();
  }
  char buffer[16];
  const ssize_t written = read(pipeFds[0], buffer, sizeof buffer);
  close(null), close(pipeFds[0]), close(pipeFds[1]);
  EXPECT_EQ(mode, 3);
  EXPECT_FALSE(display);
  EXPECT_TRUE(blank);
  EXPECT_TRUE(distinct);
  EXPECT_FALSE(keyWaiting);
  EXPECT_EQ(key.Char, 0);
  EXPECT_EQ(key.Scan, 0);
  EXPECT_LE(written, 0) << "output written without a terminal";
}

TEST(PosixPc, OnATerminalDrawsReadsKeysAndPutsEverythingBack) {
  Pty term(30, 100);
  if (term.Slave < 0) GTEST_SKIP() << "no pseudo-terminal to be had";
  ScopedEnv termName("TERM", "xterm-256color"), locale("LC_ALL", "C.UTF-8"), noColour("NO_COLOR", nullptr);
  termios before{};
  tcgetattr(term.Slave, &before);
  bool display = false;
  std::uint16_t mode = 0;
  std::string beforeDrawing, drawing, cursorAndBell, keys, restored, restoredAgain;
  std::optional<KeyStroke> waiting;
  std::uint8_t shift = 0;
  KeyStroke taken;
  termios during{}, after{};
  {
    ScopedStdio stdio(term.Slave, term.Slave);
    PosixPlatform pc(0, nullptr);
    display = pc.HasDisplay();
    mode = pc.VideoMode();
    DrawBox(pc.VideoMemory(0xB800));
    beforeDrawing = term.Drain();
    pc.PresentScreen();
    drawing = term.Drain();
    tcgetattr(term.Slave, &during);
    pc.SetCursorType(0x20, 0);
    pc.ToneOn(2000);
    pc.ToneOn(2000);
    cursorAndBell = term.Drain();
    term.Type("\x1b" "a");
    waiting = pc.KeyWaiting();
    shift = pc.ShiftState();
    taken = pc.ReadKey();
    keys = term.Drain();
    pc.RestoreTerminal();
    restored = term.Drain();
    tcgetattr(term.Slave, &after);
    pc.RestoreTerminal();
    restoredAgain = term.Drain();
  }
  EXPECT_TRUE(display);
  EXPECT_EQ(mode, 3);
  EXPECT_EQ(beforeDrawing, "") << "drawing into memory alone writes nothing";
  EXPECT_EQ(drawing.find("\x1b[?1049h"), 0u);
  EXPECT_NE(drawing.find("╒═╕"), std::string::npos);
  EXPECT_EQ(during.c_lflag & (ICANON | ECHO), 0u) << "raw while the screen is ours";
  EXPECT_EQ(cursorAndBell, "\x1b[?25l\a") << "one bell for one tone";
  ASSERT_TRUE(waiting.has_value());
  EXPECT_EQ(waiting->Char, 0);
  EXPECT_EQ(waiting->Scan, 30);
  EXPECT_EQ(shift, ShiftAlt);
  EXPECT_EQ(taken.Scan, 30);
  EXPECT_EQ(keys, "") << "keys are not echoed";
  EXPECT_NE(restored.find("\x1b[?1049l"), std::string::npos);
  EXPECT_NE(restored.find("\x1b[?25h"), std::string::npos);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(restoredAgain, "");
}

TEST(PosixPc, WithoutColoursTheModeIsMonochrome) {
  Pty term(25, 80);
  if (term.Slave < 0) GTEST_SKIP() << "no pseudo-terminal to be had";
  struct Case {
    const char* Term;
    const char* NoColour;
    std::uint16_t Mode;
    bool Display;
  };
  const Case cases[] = {
      {"xterm-256color", "1", 7, true},
      {"xterm-256color", "", 3, true},
      {"xterm-mono", nullptr, 7, true},
      {"dumb", nullptr, 7, false},
      {"no-such-terminal", nullptr, 7, false},
  };
  for (const Case& c : cases) {
    ScopedEnv termName("TERM", c.Term), noColour("NO_COLOR", c.NoColour);
    std::uint16_t mode = 0;
    bool display = false, monoShown = false;
    {
      ScopedStdio stdio(term.Slave, term.Slave);
      PosixPlatform pc(0, nullptr);
      mode = pc.VideoMode();
      display = pc.HasDisplay();
      pc.VideoMemory(0xB000)[0] = 'M';
      pc.PresentScreen();
      monoShown = term.Drain().find('M') != std::string::npos;
      pc.RestoreTerminal();
    }
    term.Drain();
    EXPECT_EQ(mode, c.Mode) << c.Term;
    EXPECT_EQ(display, c.Display) << c.Term;
    EXPECT_EQ(monoShown, c.Display && c.Mode == 7) << c.Term;
  }
}

TEST(PosixPc, TheTickWordAndTheTickCountKeepTheSamePhase) {
  PosixPlatform pc(0, nullptr);
  const volatile std::uint32_t* word = pc.BiosTickWord();
  const std::uint32_t first = *word;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
  while (*word == first && std::chrono::steady_clock::now() < deadline) {
  }
  const std::uint32_t changed = *word;
  const std::uint32_t count = pc.TickCount();
  ASSERT_NE(changed, first) << "the word never moved";
  EXPECT_EQ(changed, (first + 1) % 1573040);
  EXPECT_TRUE(count == changed || count == (changed + 1) % 1573040) << count << " vs " << changed;
}

}  // namespace
