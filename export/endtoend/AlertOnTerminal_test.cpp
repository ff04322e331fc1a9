// vxpack on a real terminal: the alert box drawn in a tmux pane, and the
// terminal given back afterwards.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <sstream>
#include <thread>

#include "platform/testing/RunChild.h"
#include "platform/testing/TempDir.h"

namespace {

std::string FindInPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    std::string candidate = dir + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A line as its cells: one UTF-8 character each.
std::vector<std::string> Cells(const std::string& line) {
  std::vector<std::string> cells;
  for (unsigned char c : line) {
    if ((c & 0xC0) == 0x80 && !cells.empty()) cells.back() += static_cast<char>(c);
    else cells.emplace_back(1, static_cast<char>(c));
  }
  return cells;
}

// The text of the cells from column `column` (from 1) on.
std::string From(const std::string& line, std::size_t column, std::size_t count) {
  std::vector<std::string> cells = Cells(line);
  std::string text;
  for (std::size_t i = column - 1; i < column - 1 + count && i < cells.size(); ++i) text += cells[i];
  return text;
}

class TmuxSession {
 public:
  TmuxSession(std::string tmux) : Tmux(std::move(tmux)), Socket("vxpack-test-" + std::to_string(::getpid())) {}
  ~TmuxSession() { Run({"kill-server"}); }

  ChildOutcome Run(std::vector<std::string> args) const {
    ChildRun run;
    run.Argv = {Tmux, "-f", "/dev/null", "-L", Socket};
    run.Argv.insert(run.Argv.end(), args.begin(), args.end());
    // Colours on, and the archiver's interpreter found beside vxpack.
    run.Env = {{"NO_COLOR", std::nullopt}, {"COMSPEC", std::nullopt}, {"TMUX", std::nullopt}};
    return RunChild(run);
  }

  // The pane's lines; with escapes, the colours too.
  std::vector<std::string> Capture(bool escapes = false) const {
    std::vector<std::string> args = {"capture-pane", "-p", "-t", "vx"};
    if (escapes) args.push_back("-e");
    return Lines(Run(args).Out);
  }

 private:
  std::string Tmux, Socket;
};

// Polls until `done` holds or the time is up.
template <typename Done>
bool WaitFor(Done done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return done();
}

TEST(AlertOnTerminal, RedBoxWithCountdownThenTheOldScreen) {
  const std::string tmux = FindInPath("tmux");
  if (tmux.empty()) GTEST_SKIP() << "tmux is not installed; the alert on a real terminal is not tried";

  TempDir door;
  ::mkdir((door / "VXPOST").c_str(), 0755);
  const std::string result = door / "result";
  const std::string script = door / "run";
  WriteFile(script, "printf 'before the run\\n'\n'" + BuiltProgram("vxpack") + "' MYBBS\necho \"exit=$?\" > '" +
                        result + "'\nsleep 60\n");
  TmuxSession session(tmux);
  ChildOutcome started = session.Run(
      {"new-session", "-d", "-s", "vx", "-x", "100", "-y", "30", "-c", door.Path, "/bin/sh " + script});
  ASSERT_EQ(started.Status, 0) << started.Err;

  const std::string text = "No messages to export.";
  std::vector<std::string> screen;
  ASSERT_TRUE(WaitFor(
      [&] {
        screen = session.Capture();
        return screen.size() >= 14 && screen[12].find(text) != std::string::npos;
      },
      std::chrono::seconds(10)))
      << "no alert box on the terminal";

  // Row 13: the text from column 29; row 14: the countdown at column 40.
  EXPECT_EQ(From(screen[12], 29, text.size()), text) << screen[12];
  EXPECT_NE(From(screen[11], 27, 1), " ") << "no frame: " << screen[11];
  std::vector<std::string> coloured = session.Capture(true);
  ASSERT_GE(coloured.size(), 14u);
  const std::regex redBackground("\x1b\\[([0-9;]*;)?41[;m]");
  EXPECT_TRUE(std::regex_search(coloured[12], redBackground)) << coloured[12];
  EXPECT_TRUE(std::regex_search(coloured[13], redBackground)) << coloured[13];
  const std::string digit = From(screen[13], 40, 1);
  EXPECT_TRUE(digit == "3" || digit == "2" || digit == "1" || digit == "0") << screen[13];
  EXPECT_EQ(From(screen[13], 39, 1) + From(screen[13], 41, 1), "  ") << screen[13];

  ASSERT_TRUE(WaitFor([&] { return ReadFile(result) == "exit=0\n"; }, std::chrono::seconds(15)))
      << "vxpack did not end with 0: " << ReadFile(result);

  // The old screen is back, and the alert's text follows as a line of its own.
  screen = session.Capture();
  ASSERT_GE(screen.size(), 2u);
  EXPECT_EQ(screen[0], "before the run");
  EXPECT_EQ(screen[1], text);
  for (std::size_t row = 2; row < screen.size(); ++row) EXPECT_EQ(screen[row], "") << "row " << row + 1;
}

}  // namespace
