// A small program for the terminal tests: it prints a line, draws a framed
// box straight into text video memory, shows it and waits until a file
// appears or a key is pressed (which it then prints as character, scan
// code and shift state), then ends (returning from main, or through Exit
// with "exit").
// With "--timing" it measures the platform's start-up and the wait for the
// first tick edge instead.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <thread>

#include "platform/Platform.h"
#include "platform/posix/PosixPlatform.h"

namespace {

using Clock = std::chrono::steady_clock;

double MicrosecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

int MeasureTiming() {
  const auto start = Clock::now();
  PosixPlatform pc(0, nullptr);
  const double built = MicrosecondsSince(start);
  const auto asked = Clock::now();
  const volatile std::uint32_t* word = pc.BiosTickWord();
  const double started = MicrosecondsSince(asked);
  const std::uint32_t first = *word;
  while (*word == first) {
  }
  const double edge = MicrosecondsSince(start);
  std::printf("construction %.0f us, tick word ready %.0f us, first edge %.0f us after construction began\n",
              built, started, edge);
  return 0;
}

void Put(std::uint8_t* video, int column, int row, std::uint8_t ch, std::uint8_t attr) {
  const int i = ((row - 1) * 80 + (column - 1)) * 2;
  video[i] = ch;
  video[i + 1] = attr;
}

// The alert's drawing: a frame of double horizontal and single vertical
// lines in yellow on red, the text in bright white on red.
void DrawBox(std::uint8_t* video) {
  const char* text = "Demo box";
  const int left = 30, right = 41, top = 12, bottom = 14;
  for (int x = left; x <= right; ++x) {
    const bool corner = x == left || x == right;
    Put(video, x, top, corner ? (x == left ? 0xD5 : 0xB8) : 0xCD, 0x4E);
    Put(video, x, bottom, corner ? (x == left ? 0xD4 : 0xBE) : 0xCD, 0x4E);
    Put(video, x, top + 1, corner ? 0xB3 : ' ', 0x4E);
  }
  for (int i = 0; text[i]; ++i) Put(video, left + 2 + i, top + 1, static_cast<std::uint8_t>(text[i]), 0x4F);
}

bool Exists(const char* path) {
  struct stat st{};
  return stat(path, &st) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "--timing") == 0) return MeasureTiming();
  if (argc < 2) {
    std::fprintf(stderr, "usage: vx_screen_demo RELEASE-FILE [exit] | --timing\n");
    return 2;
  }
  Platform& pc = Machine();
  const std::string line = "before the box\n";
  if (pc.WriteConsole(line.data(), line.size()) != 0) return 1;
  const std::uint16_t segment = pc.VideoMode() == 7 ? 0xB000 : 0xB800;
  DrawBox(pc.VideoMemory(segment));
  pc.SetCursorType(0x20, 0);
  pc.PresentScreen();
  // Never longer than half a minute, whatever happens to the test.
  for (int i = 0; i < 1500 && !Exists(argv[1]); ++i) {
    if (pc.KeyWaiting()) {
      const std::uint8_t shift = pc.ShiftState();
      const KeyStroke key = pc.ReadKey();
      pc.LeaveScreen();
      const std::string shown = "key " + std::to_string(key.Char) + " " + std::to_string(key.Scan) + " " +
                                std::to_string(shift) + "\n";
      (void)pc.WriteConsole(shown.data(), shown.size());
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (argc >= 3 && std::strcmp(argv[2], "exit") == 0) pc.Exit(0);
  return 0;
}
