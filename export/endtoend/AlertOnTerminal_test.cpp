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
  TmuxSession(std::string tmux, const std::string& name)
      : Tmux(std::move(tmux)), Socket("vxpack-test-" + std::to_string(::getpid()) + "-" + name) {}
  ~TmuxSession() { Run({"kill-server"}); }

  ChildOutcome Run(std::vector<std::string> args) const {
    ChildRun run;
    run.Argv = {Tmux, "-f", "/dev/null", "-L", Socket};
    run.Argv.insert(run.Argv.end(), args.begin(), args.end());
    // Colours on, the frame drawn in UTF-8 whatever the locale of the tests,
    // and the archiver's interpreter found beside vxpack.
    run.Env = {{"NO_COLOR", std::nullopt}, {"LC_ALL", "C.UTF-8"}, {"COMSPEC", std::nullopt}, {"TMUX", std::nullopt}};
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

// Text expected on the terminal: row and column from 1.
struct Placed {
  std::size_t Row, Column;
  std::string Text;
};

// What the pane shows, row by row, for a message.
std::string Shown(const std::vector<std::string>& screen) {
  std::string all;
  for (const std::string& line : screen) all += line + "\n";
  return all;
}

const std::string NoMessages = "No messages to export.";
const std::string NotInTheDoor = "Either no messages to export or not run from Vellix home directory.";
const std::regex RedBackground("\x1b\\[([0-9;]*;)?41[;m]");

// Starts vxpack in a tmux pane of a size, in a door with or without VXPOST,
// and waits for the first of the texts to show.
struct AlertRun {
  TempDir Door;
  TmuxSession Session;
  std::string Result = Door / "result";

  AlertRun(const std::string& tmux, const std::string& name, int columns, int rows, bool vxpost)
      : Session(tmux, name) {
    if (vxpost) ::mkdir((Door / "VXPOST").c_str(), 0755);
    const std::string script = Door / "run";
    // The shell lives through a Ctrl-C meant for vxpack, to write down how
    // it ended; vxpack starts with the default action all the same.
    WriteFile(script, "trap true INT\nprintf 'before the run\\n'\n'" + BuiltProgram("vxpack") +
                          "' MYBBS\necho \"exit=$?\" > '" + Result + "'\nsleep 60\n");
    ChildOutcome started = Session.Run({"new-session", "-d", "-s", "vx", "-x", std::to_string(columns), "-y",
                                        std::to_string(rows), "-c", Door.Path, "/bin/sh " + script});
    EXPECT_EQ(started.Status, 0) << started.Err;
  }

  bool Shows(const Placed& p, std::vector<std::string>* screen) {
    return WaitFor(
        [&] {
          *screen = Session.Capture();
          return screen->size() >= p.Row && From((*screen)[p.Row - 1], p.Column, Cells(p.Text).size()) == p.Text;
        },
        std::chrono::seconds(10));
  }
};

// The 80 x 25 screen is shown centred on a larger terminal and by its
// centre on a smaller one; where the box does not fit, the text comes
// wrapped at the terminal's width on a red band, the countdown below it.
TEST(AlertOnTerminal, InTheMiddleOfTerminalsOfAnySize) {
  const std::string tmux = FindInPath("tmux");
  if (tmux.empty()) GTEST_SKIP() << "tmux is not installed; the alert on a real terminal is not tried";
  struct Case {
    const char* Name;
    int Columns, Rows;
    bool Vxpost;
    std::vector<Placed> Texts;
    Placed Countdown;  // where the digit stands
  };
  const Case cases[] = {
      {"100x40", 100, 40, true, {{20, 39, NoMessages}, {19, 37, "╒═"}}, {21, 50, ""}},
      {"60x20", 60, 20, false,
       {{9, 3, "Either no messages to export or not run from Vellix home"}, {10, 26, "directory."}}, {11, 30, ""}},
      {"40x10", 40, 10, false,
       {{4, 1, "Either no messages to export or not run"}, {5, 7, "from Vellix home directory."}}, {6, 20, ""}},
      {"40x10 with the box", 40, 10, true, {{5, 9, NoMessages}, {4, 7, "╒═"}}, {6, 20, ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    AlertRun run(tmux, std::to_string(&c - cases), c.Columns, c.Rows, c.Vxpost);
    std::vector<std::string> screen;
    for (const Placed& p : c.Texts) EXPECT_TRUE(run.Shows(p, &screen)) << "no \"" << p.Text << "\":\n" << Shown(screen);
    ASSERT_GE(screen.size(), c.Countdown.Row);
    const std::string digit = From(screen[c.Countdown.Row - 1], c.Countdown.Column, 1);
    EXPECT_TRUE(digit == "3" || digit == "2" || digit == "1" || digit == "0") << Shown(screen);
    const std::vector<std::string> coloured = run.Session.Capture(true);
    ASSERT_GE(coloured.size(), c.Countdown.Row);
    // The terminal is told the colour once, where it begins.
    const std::size_t top = std::min(c.Texts[0].Row, c.Texts[1].Row);
    EXPECT_TRUE(std::regex_search(coloured[top - 1], RedBackground)) << coloured[top - 1];
    // A key ends it early; the terminal shows what it showed before.
    run.Session.Run({"send-keys", "-t", "vx", "x"});
    ASSERT_TRUE(WaitFor([&] { return ReadFile(run.Result) == "exit=0\n"; }, std::chrono::seconds(10)))
        << "vxpack did not end with 0: " << ReadFile(run.Result);
    screen = run.Session.Capture();
    ASSERT_GE(screen.size(), 2u);
    EXPECT_EQ(screen[0], "before the run");
  }
}

TEST(AlertOnTerminal, RedBoxWithCountdownThenTheOldScreen) {
  const std::string tmux = FindInPath("tmux");
  if (tmux.empty()) GTEST_SKIP() << "tmux is not installed; the alert on a real terminal is not tried";
  AlertRun run(tmux, "plain", 80, 25, true);
  std::vector<std::string> screen;
  ASSERT_TRUE(run.Shows({13, 29, NoMessages}, &screen)) << "no alert box on the terminal:\n" << Shown(screen);

  EXPECT_NE(From(screen[11], 27, 1), " ") << "no frame: " << screen[11];
  std::vector<std::string> coloured = run.Session.Capture(true);
  ASSERT_GE(coloured.size(), 14u);
  EXPECT_TRUE(std::regex_search(coloured[12], RedBackground)) << coloured[12];
  EXPECT_TRUE(std::regex_search(coloured[13], RedBackground)) << coloured[13];
  const std::string digit = From(screen[13], 40, 1);
  EXPECT_TRUE(digit == "3" || digit == "2" || digit == "1" || digit == "0") << screen[13];
  EXPECT_EQ(From(screen[13], 39, 1) + From(screen[13], 41, 1), "  ") << screen[13];

  ASSERT_TRUE(WaitFor([&] { return ReadFile(run.Result) == "exit=0\n"; }, std::chrono::seconds(15)))
      << "vxpack did not end with 0: " << ReadFile(run.Result);

  // The old screen is back, and the alert's text follows as a line of its own.
  screen = run.Session.Capture();
  ASSERT_GE(screen.size(), 2u);
  EXPECT_EQ(screen[0], "before the run");
  EXPECT_EQ(screen[1], NoMessages);
  for (std::size_t row = 2; row < screen.size(); ++row) EXPECT_EQ(screen[row], "") << "row " << row + 1;
}

// Ctrl-C during the countdown ends it at once, as a key would, and the
// program with 255; the terminal shows what it showed before, then ^C.
TEST(AlertOnTerminal, CtrlCEndsTheCountdownAtOnceAndTheProgramWith255) {
  const std::string tmux = FindInPath("tmux");
  if (tmux.empty()) GTEST_SKIP() << "tmux is not installed; the alert on a real terminal is not tried";
  AlertRun run(tmux, "break", 80, 25, true);
  std::vector<std::string> screen;
  ASSERT_TRUE(run.Shows({13, 29, NoMessages}, &screen)) << "no alert box on the terminal:\n" << Shown(screen);
  const auto sent = std::chrono::steady_clock::now();
  run.Session.Run({"send-keys", "-t", "vx", "C-c"});
  ASSERT_TRUE(WaitFor([&] { return ReadFile(run.Result) == "exit=255\n"; }, std::chrono::seconds(10)))
      << "vxpack did not end with 255: " << ReadFile(run.Result);
  // Well before the countdown of three seconds could have run out.
  EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::milliseconds(1500));
  screen = run.Session.Capture();
  ASSERT_GE(screen.size(), 3u);
  EXPECT_EQ(screen[0], "before the run");
  EXPECT_EQ(screen[1], NoMessages);
  EXPECT_EQ(screen[2], "^C");
}

// A new window size during the countdown: the alert is drawn anew for it.
TEST(AlertOnTerminal, IsDrawnAnewWhenTheTerminalChangesSize) {
  const std::string tmux = FindInPath("tmux");
  if (tmux.empty()) GTEST_SKIP() << "tmux is not installed; the alert on a real terminal is not tried";
  AlertRun run(tmux, "resize", 100, 40, false);
  std::vector<std::string> screen;
  // The box, centred on the 100 x 40 terminal.
  ASSERT_TRUE(run.Shows({20, 17, NotInTheDoor}, &screen)) << Shown(screen);
  ChildOutcome resized = run.Session.Run({"resize-window", "-t", "vx", "-x", "40", "-y", "10"});
  ASSERT_EQ(resized.Status, 0) << resized.Err;
  EXPECT_TRUE(run.Shows({4, 1, "Either no messages to export or not run"}, &screen)) << Shown(screen);
  EXPECT_TRUE(run.Shows({5, 7, "from Vellix home directory."}, &screen)) << Shown(screen);
  run.Session.Run({"send-keys", "-t", "vx", "x"});
  EXPECT_TRUE(WaitFor([&] { return ReadFile(run.Result) == "exit=0\n"; }, std::chrono::seconds(10)));
}

// A resize during the countdown, to a larger terminal or a smaller one:
// once the alert is over, the terminal shows what it showed before, each
// line in its place.
TEST(AlertOnTerminal, TheOldScreenComesBackInPlaceAfterAResize) {
  const std::string tmux = FindInPath("tmux");
  if (tmux.empty()) GTEST_SKIP() << "tmux is not installed; the alert on a real terminal is not tried";
  struct Case {
    const char* Name;
    int Columns, Rows;  // before the resize
    Placed Before;
    int NewColumns, NewRows;
    Placed After;
  };
  const Case cases[] = {
      {"80x25 to 100x30", 80, 25, {13, 29, NoMessages}, 100, 30, {15, 39, NoMessages}},
      {"100x30 to 80x25", 100, 30, {15, 39, NoMessages}, 80, 25, {13, 29, NoMessages}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    AlertRun run(tmux, "resized-" + std::to_string(&c - cases), c.Columns, c.Rows, true);
    std::vector<std::string> screen;
    ASSERT_TRUE(run.Shows(c.Before, &screen)) << Shown(screen);
    ChildOutcome resized = run.Session.Run(
        {"resize-window", "-t", "vx", "-x", std::to_string(c.NewColumns), "-y", std::to_string(c.NewRows)});
    ASSERT_EQ(resized.Status, 0) << resized.Err;
    ASSERT_TRUE(run.Shows(c.After, &screen)) << Shown(screen);
    run.Session.Run({"send-keys", "-t", "vx", "x"});
    ASSERT_TRUE(WaitFor([&] { return ReadFile(run.Result) == "exit=0\n"; }, std::chrono::seconds(10)));
    screen = run.Session.Capture();
    ASSERT_GE(screen.size(), 2u);
    EXPECT_EQ(screen[0], "before the run") << Shown(screen);
    EXPECT_EQ(screen[1], NoMessages) << Shown(screen);
    for (std::size_t row = 2; row < screen.size(); ++row) EXPECT_EQ(screen[row], "") << "row " << row + 1;
  }
}

}  // namespace
