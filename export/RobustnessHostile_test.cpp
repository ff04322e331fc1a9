// Hostile entries in VXPOST, each between two ordinary replies: every one
// has a clear outcome (a warning that names it and leaves it where it is,
// a skip, or a reply taken like any other)
// and no reply is ever lost.  Runs are in this process on the Linux
// platform, so that a file can be made to vanish at the right moment.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

#include "export/testing/RobustnessFixture.h"
#include "platform/DosErrors.h"
#include "platform/posix/PosixPlatform.h"

using namespace robustness;

namespace {

// Runs vxpack in this process; `hook` sees every file operation first.
int RunHere(std::string* errors, std::function<void(const FaultyPlatform::Call&, int)> hook = nullptr) {
  InProcessRun run(errors);
  run.Faulty.BeforeCall = std::move(hook);
  return run.Run();
}

// The text lines a reply must come out as, for replies whose lines the
// tally cannot work out from the source alone.
using ExpectedLines = std::map<std::string, std::vector<std::string>>;

struct HostileCase {
  const char* Name;
  std::function<void()> Make;          // puts the entry into VXPOST
  std::string Entry;                   // its name in VXPOST ("" when it is a set of replies)
  int Exit;                            // of the first run
  bool EntryStays;                     // still there after the run
  std::string Warning;                 // part of what standard error says
  bool NotAsRoot = false;              // root reads it all the same
  std::function<void(const FaultyPlatform::Call&, int)> Hook = nullptr;
  std::function<void(Sources&, ExpectedLines&)> Replies = nullptr;  // hostile replies the run must take
};

// The warning for an entry that cannot be converted and is left.
std::string Left(const std::string& entry, const std::string& why) {
  return "vxpack: warning: VXPOST/" + entry + " cannot be converted (" + why + "), so it is left in VXPOST.\n";
}

constexpr std::time_t Middle = 1'000'000'000 + 1;  // between the two ordinary replies

void Touch(const std::string& path) { SetModified(path, Middle); }

std::string Repeat(char c, std::size_t n) { return std::string(n, c); }

// The reply for byte b: b in every header line but the number, and at the
// start, in the middle and at the end of a text line and as a line alone.
std::string ByteReply(int b) {
  const std::string c(1, static_cast<char>(b));
  std::string head = ":::HEADER:::\r\nTo" + c + "x\r\nFrom" + c + "\r\n" + c + "Subj\r\n0" + c + "-01-94\r\n1" + c +
                     ":00\r\n7\r\n";
  // A line end in a header line would move the lines after it into other fields.
  if (b == '\r' || b == '\n') head.clear();
  return head + c + "start " + std::to_string(b) + "\r\nmid" + c + "dle\r\nend" + c + "\r\n" + c + "\r\n";
}

std::vector<std::string> ByteReplyLines(int b) {
  const std::string c(1, static_cast<char>(b));
  if (b == 0x1A) return {""};  // the text ends in the addressee line
  const std::string start = "start " + std::to_string(b);
  if (b == '\r' || b == '\n') return {"", start, "mid", "dle", "end", "", "", ""};
  return {c + start, "mid" + c + "dle", "end" + c, c};
}

std::vector<HostileCase> Cases() {
  std::vector<HostileCase> cases;
  cases.push_back({"a FIFO", [] { ::mkfifo("VXPOST/FIFO.MSG", 0644), Touch("VXPOST/FIFO.MSG"); }, "FIFO.MSG",
                   ExitRepliesLeft, true, Left("FIFO.MSG", "not a regular file (a FIFO or a device)")});
  cases.push_back({"a directory", [] { ::mkdir("VXPOST/DIR.MSG", 0755), Touch("VXPOST/DIR.MSG"); }, "DIR.MSG",
                   ExitRepliesLeft, true, Left("DIR.MSG", "not a regular file (a directory)")});
  cases.push_back({"a symbolic link to a directory",
                   [] {
                     ::mkdir("ELSEWHERE", 0755);
                     (void)!::symlink("../ELSEWHERE", "VXPOST/LINK.MSG");
                     SetModified("ELSEWHERE", Middle);
                   },
                   "LINK.MSG", ExitRepliesLeft, true, "VXPOST/LINK.MSG is a symbolic link; vxpack does not follow it"});
  // Whatever a link points to is not posted: a file outside the door above all.
  cases.push_back({"a symbolic link to a file outside the door",
                   [] {
                     WriteFile("OUTSIDE", "not a reply\r\n");
                     (void)!::symlink("../OUTSIDE", "VXPOST/OUT.MSG");
                   },
                   "OUT.MSG", ExitRepliesLeft, true, "VXPOST/OUT.MSG is a symbolic link; vxpack does not follow it"});
  cases.push_back({"a dangling symbolic link", [] { (void)!::symlink("NOWHERE", "VXPOST/GONE.MSG"); }, "GONE.MSG",
                   ExitRepliesLeft, true, "VXPOST/GONE.MSG is a symbolic link"});
  cases.push_back({"a symbolic link to itself", [] { (void)!::symlink("LOOP.MSG", "VXPOST/LOOP.MSG"); }, "LOOP.MSG",
                   ExitRepliesLeft, true, "VXPOST/LOOP.MSG is a symbolic link"});
  cases.push_back({"an unreadable file",
                   [] {
                     WriteFile("VXPOST/LOCKED.MSG", "secret\r\n");
                     Touch("VXPOST/LOCKED.MSG");
                     ::chmod("VXPOST/LOCKED.MSG", 0);
                   },
                   "LOCKED.MSG", ExitRepliesLeft, true, Left("LOCKED.MSG", "permission denied"), true});
  cases.push_back({"a conference number that is no number",
                   [] {
                     WriteFile("VXPOST/BADNUM.MSG", ":::HEADER:::\r\na\r\nb\r\nc\r\n\r\n\r\n12x\r\n");
                     Touch("VXPOST/BADNUM.MSG");
                   },
                   "BADNUM.MSG", ExitRepliesLeft, true,
                   Left("BADNUM.MSG", "the conference number is not a number")});
  {
    HostileCase c{"a file that vanishes between the search and the open",
                  [] {
                    WriteFile("VXPOST/VANISH.MSG", "here and gone\r\n");
                    Touch("VXPOST/VANISH.MSG");
                  },
                  "VANISH.MSG", 0, false, "VXPOST/VANISH.MSG was gone before it could be read"};
    c.Hook = [](const FaultyPlatform::Call& call, int) {
      if (call.Op == FaultOp::Open && call.Path == "VXPOST\\VANISH.MSG") std::remove("VXPOST/VANISH.MSG");
    };
    cases.push_back(c);
  }
  const std::string longName = Repeat('L', 196) + ".MSG";
  cases.push_back({"a name of 200 characters",
                   [longName] {
                     WriteFile("VXPOST/" + longName, "long\r\n");
                     Touch("VXPOST/" + longName);
                   },
                   longName, ExitRepliesLeft, true, "is skipped and left where it is"});
  cases.push_back({"a name with a backslash",
                   [] {
                     WriteFile("VXPOST/BACK\\SLASH.MSG", "back\r\n");
                     Touch("VXPOST/BACK\\SLASH.MSG");
                   },
                   "BACK\\SLASH.MSG", ExitRepliesLeft, true, "is skipped and left where it is"});
  {
    HostileCase c{"a name with a newline",
                  [] {
                    WriteFile("VXPOST/NEW\nLINE.MSG", "newline in the name\r\n");
                    Touch("VXPOST/NEW\nLINE.MSG");
                  },
                  "NEW\nLINE.MSG", 0, false, ""};
    c.Replies = [](Sources& s, ExpectedLines&) { s["NEW\nLINE.MSG"] = "newline in the name\r\n"; };
    cases.push_back(c);
  }
  {
    HostileCase c{"a 50 MiB file with no line end",
                  [] {
                    WriteFile("VXPOST/HUGE.MSG", Repeat('h', 50u << 20));
                    Touch("VXPOST/HUGE.MSG");
                  },
                  "HUGE.MSG", 0, false, ""};
    c.Replies = [](Sources& s, ExpectedLines& lines) {
      s["HUGE.MSG"] = "";
      // A line longer than 255 goes on as the next line.
      std::vector<std::string> pieces((50u << 20) / 255, Repeat('h', 255));
      pieces.push_back(Repeat('h', (50u << 20) % 255));
      lines["HUGE.MSG"] = pieces;
    };
    cases.push_back(c);
  }
  {
    HostileCase c{"bytes 0x00 to 0xFF in every position",
                  [] {
                    for (int b = 0; b < 256; ++b) {
                      char name[32];
                      std::snprintf(name, sizeof name, "VXPOST/B%03d.MSG", b);
                      WriteFile(name, ByteReply(b));
                      SetModified(name, Middle, b);
                    }
                  },
                  "", 0, false, ""};
    c.Replies = [](Sources& s, ExpectedLines& lines) {
      for (int b = 0; b < 256; ++b) {
        char name[32];
        std::snprintf(name, sizeof name, "B%03d.MSG", b);
        s[name] = "";
        lines[name] = ByteReplyLines(b);
      }
    };
    cases.push_back(c);
  }
  return cases;
}

}  // namespace

TEST(HostileEntries, EachHasAClearOutcomeAndLosesNothing) {
  for (const HostileCase& c : Cases()) {
    SCOPED_TRACE(c.Name);
    if (c.NotAsRoot && ::geteuid() == 0) {
      std::printf("[ skipped  ] %s: root reads it all the same\n", c.Name);
      continue;
    }
    TempDir dir{TempDir::Enter};
    Sources ordinary = MakeReplies(2);  // R000001 (oldest) and R000002
    WriteDoor(ordinary);
    SetModified("VXPOST/R000002.MSG", Middle + 1);
    c.Make();

    std::string errors;
    const int exit = RunHere(&errors, c.Hook);
    EXPECT_EQ(exit, c.Exit) << errors;
    if (!c.Warning.empty()) {
      EXPECT_NE(errors.find(c.Warning), std::string::npos) << errors;
    }
    if (!c.Entry.empty()) {
      EXPECT_EQ(PathExists("VXPOST/" + c.Entry), c.EntryStays);
    }

    // The user takes the entry away once a run has left it; whatever it
    // is, no reply may be lost or taken twice.
    Sources all = ordinary;
    ExpectedLines lines;
    if (c.Replies) c.Replies(all, lines);
    Tally tally(all);
    for (const auto& [name, l] : lines) {
      tally.KeyToName.erase(KeyOfSource(all[name]));
      tally.KeyToName[KeyOfLines(l)] = name;
    }
    if (exit != 0 && !c.Entry.empty()) {
      ::chmod(("VXPOST/" + c.Entry).c_str(), 0644);
      std::remove(("VXPOST/" + c.Entry).c_str());
      ::rmdir(("VXPOST/" + c.Entry).c_str());
    }
    std::string ignored;
    EXPECT_EQ(FinishAndCount([&] { return RunHere(&ignored); }, all, tally), "");
  }
}
