// The whole road in a real terminal: a program draws a box into video
// memory inside tmux, and the terminal shows it and afterwards gives back
// what it showed before.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

std::string Output(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
  pclose(p);
  return out;
}

bool Have(const char* tool) { return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0; }

std::string Quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

class TmuxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Have("tmux")) GTEST_SKIP() << "tmux is not installed: the terminal test is skipped";
    const char* bin = std::getenv("VX_BIN_DIR");
    if (bin == nullptr) GTEST_SKIP() << "VX_BIN_DIR is not set: run the tests through ctest";
    Demo = fs::path(bin) / "vx_screen_demo";
    if (!fs::exists(Demo)) GTEST_SKIP() << Demo << " is missing";
    char dir[] = "/tmp/vx-tmux-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    Dir = dir;
  }
  void TearDown() override {
    if (Dir.empty()) return;
    Tmux("kill-server");
    std::error_code ignored;
    fs::remove_all(Dir, ignored);
  }

  // A tmux command on the test's own server, never allowed to hang.
  std::string Tmux(const std::string& args) {
    const std::string limit = Have("timeout") ? "timeout 10 " : "";
    return Output("env LC_ALL=C.UTF-8 " + limit + "tmux -u -f /dev/null -S " + Quoted((Dir / "sock").string()) + " " +
                  args + " 2>/dev/null");
  }
  std::string Screen(bool escapes = false) { return Tmux(escapes ? "capture-pane -p -e" : "capture-pane -p"); }

  // Polls until the condition holds, for at most ten seconds.
  static bool Eventually(const std::function<bool()>& holds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      if (holds()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return holds();
  }

  fs::path Demo, Dir;
};

TEST_F(TmuxTest, TheBoxIsShownInColourAndTheOldScreenComesBack) {
  struct Case {
    const char* Ending;  // how the program ends: from main or through Exit
    const char* Key;     // a key sent to end the wait (tmux's name), or none
    const char* Shown;   // the line the program prints for it
  };
  const Case cases[] = {
      {"return", nullptr, ""},
      {"exit", nullptr, ""},
      {"return", "F1", "key 0 59 0\n"},
      {"return", "M-a", "key 0 30 8\n"},
  };
  for (const Case& c : cases) {
    const char* ending = c.Ending;
    SCOPED_TRACE(std::string(ending) + " " + (c.Key ? c.Key : "-"));
    const fs::path release = Dir / "release";
    fs::remove(release);
    const std::string script = "echo old line; " + Quoted(Demo.string()) + " " + Quoted(release.string()) + " " +
                               ending + "; echo demo exit $?; sleep 60";
    Tmux("kill-server");
    Tmux("new-session -d -x 100 -y 30 " + Quoted("env LC_ALL=C.UTF-8 sh -c " + Quoted(script)));

    ASSERT_TRUE(Eventually([&] { return Screen().find("╘══════════╛") != std::string::npos; }))
        << "the box never appeared:\n" << Screen();
    const std::string shown = Screen();
    EXPECT_NE(shown.find("╒══════════╕"), std::string::npos) << shown;
    EXPECT_NE(shown.find("│ Demo box │"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("old line"), std::string::npos) << "the box has a screen of its own";
    // Yellow (bright or bold) on red for the frame.
    const std::string coloured = Screen(true);
    const std::size_t frame = coloured.find("╒");
    ASSERT_NE(frame, std::string::npos);
    const std::string before = coloured.substr(coloured.rfind('\n', frame) + 1, frame - coloured.rfind('\n', frame) - 1);
    EXPECT_NE(before.find("41"), std::string::npos) << "red background: " << before;
    EXPECT_TRUE(before.find("93") != std::string::npos || before.find("33") != std::string::npos)
        << "yellow foreground: " << before;
    EXPECT_EQ(Tmux("display -p '#{cursor_flag}'"), "0\n") << "the cursor is hidden";

    if (c.Key)
      Tmux(std::string("send-keys ") + c.Key);
    else
      std::ofstream(release).put('x');
    ASSERT_TRUE(Eventually([&] { return Screen().find("demo exit") != std::string::npos; }))
        << "the program did not end:\n" << Screen();
    const std::string after = Screen();
    EXPECT_NE(after.find(std::string("old line\nbefore the box\n") + c.Shown + "demo exit 0\n"), std::string::npos)
        << after;
    EXPECT_EQ(after.find("═"), std::string::npos) << after;
    EXPECT_EQ(Tmux("display -p '#{cursor_flag} #{alternate_on}'"), "1 0\n") << "cursor shown, own screen back";
  }
}

}  // namespace
