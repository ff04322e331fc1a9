// vx_process_bench: times vxpack and the pkzip stand-in as whole processes,
// each against a baseline in the same run.  The machine is shared and
// noisy, so the two sides run interleaved (A, B, A, B ...), each round on
// a fresh fixture made outside the timing, and what counts is the ratio of
// their medians; the spread of the per-round ratios is shown beside it.
//
//   vx_process_bench [--bin DIR] [--ram DIR] [--disk DIR] [--quick] [NAME...]
//
// NAME is one of the benchmarks in the table at the end (default: all).
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/testing/RunChild.h"

namespace fs = std::filesystem;

namespace {

// --- Settings ------------------------------------------------------------

struct Settings {
  fs::path Bin;                // vxpack, vxcmd, pkzip, vx_smallest
  fs::path Ram = "/dev/shm";   // a RAM-backed directory
  fs::path Disk;               // a directory on an ordinary disk
  bool Quick = false;          // fewer rounds, for a smoke run
  std::set<std::string> Only;  // benchmarks to run; empty: all
};
Settings Config;

// --- Targets -------------------------------------------------------------

// What each figure is held to: the ratio may be at most this.
struct Targets {
  double StartUp = 1.3;            // vxpack / the smallest program
  double StartUpStaticC = 1.1;     // vxpack / the smallest static C program
  double CallsBeyondFirst = 8;     // a reply's calls beyond the first, all processes
  double OneReplyCalls = 1.0;      // the calls of a 1-reply run / the pipeline's
  double OneReplyFlushes = 7;      // flushes of a 1-reply run
  double DirectoryReads = 1;       // listings of any one directory in a run
  double Export = 1.25;            // vxpack / cat+zip+rm on the same replies
  double ExportCheapFew = 1.0;     // the same on 2,000 replies of repeated text
  double ExportDurable = 1.1;      // the same on the disk / cat+zip+rm+sync
  double Scaling = 1.2;            // a reply at 10,000 / a reply at 100
  double BadReplies = 2.0;         // replies with as many left among them / the same replies alone
  double PackingTime = 1.0;        // pkzip / zip on the same packet
  double PackingSize = 1.01;       // pkzip's archive / zip's
  double MemoryGrowth = 1.05;      // peak memory on a larger load / on 1 reply
  double MemoryBase = 1.3;         // peak memory on 1 reply / the smallest program's
  double MemoryAReply = 32;        // bytes of peak memory a reply beyond the 1-reply run's
};
constexpr Targets Target;

int Rounds(int full, int quick) { return Config.Quick ? quick : full; }

[[noreturn]] void Fail(const std::string& why) {
  std::fprintf(stderr, "vx_process_bench: %s\n", why.c_str());
  std::exit(2);
}

// --- Running a process ---------------------------------------------------

ChildRun Command(std::vector<std::string> argv, const fs::path& directory = {}) {
  ChildRun c;
  c.Argv = std::move(argv);
  c.Directory = directory.string();
  return c;
}

// Runs the command and answers its wall-clock time; a status other than the
// one expected ends the benchmark.
double TimedRun(const ChildRun& c, int status = 0) {
  const auto start = std::chrono::steady_clock::now();
  const ChildOutcome o = RunChild(c);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (o.Status != status) {
    std::string line;
    for (const std::string& a : c.Argv) line += a + " ";
    Fail(line + "in " + c.Directory + " ended with " + std::to_string(o.Status) + ", expected " +
         std::to_string(status) + "\n" + o.Err);
  }
  return seconds;
}

// --- Figures ---------------------------------------------------------------

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double Quantile(std::vector<double> v, double q) {
  std::sort(v.begin(), v.end());
  const double at = q * static_cast<double>(v.size() - 1);
  const std::size_t lo = static_cast<std::size_t>(at);
  const std::size_t hi = std::min(lo + 1, v.size() - 1);
  return v[lo] + (v[hi] - v[lo]) * (at - static_cast<double>(lo));
}

std::string Time(double seconds) {
  char text[32];
  if (seconds < 1e-3) std::snprintf(text, sizeof text, "%.1f us", seconds * 1e6);
  else if (seconds < 1) std::snprintf(text, sizeof text, "%.3f ms", seconds * 1e3);
  else std::snprintf(text, sizeof text, "%.3f s", seconds);
  return text;
}

struct Verdict {
  std::string Name;
  double Ratio;
  double Target;
};
std::vector<Verdict> Verdicts;

void Report(const std::string& name, double ratio, double target, const std::string& detail) {
  std::printf("  %-44s ratio %6.3f  target <= %.2f  %s   (%s)\n", name.c_str(), ratio, target,
              ratio <= target ? "met" : "MISSED", detail.c_str());
  std::fflush(stdout);
  Verdicts.push_back({name, ratio, target});
}

// Runs a and b alternately `rounds` times, each after its own preparation
// (not timed), and answers their times.
struct Pair {
  std::vector<double> A, B;
  double MedianA() const { return Median(A); }
  double MedianB() const { return Median(B); }
  double Ratio() const { return MedianA() / MedianB(); }
  std::string Spread() const {
    std::vector<double> r;
    for (std::size_t i = 0; i < A.size(); ++i) r.push_back(A[i] / B[i]);
    char text[64];
    std::snprintf(text, sizeof text, "per-round ratio p25 %.3f p75 %.3f", Quantile(r, 0.25), Quantile(r, 0.75));
    return text;
  }
};

using Step = std::function<double()>;

Pair Interleave(int rounds, const Step& a, const Step& b) {
  Pair p;
  for (int i = 0; i < rounds; ++i) {
    p.A.push_back(a());
    p.B.push_back(b());
  }
  return p;
}

// --- Fixtures --------------------------------------------------------------

// Deterministic text that reads like a reply: words of a small vocabulary
// in lines of 30 to 76 characters, some quoted, some blank, CR LF line ends.
class ReplyText {
 public:
  std::string Make(std::size_t bytes) {
    static const char* const Words[] = {
        "the",     "message", "reply",  "door",   "board",   "modem",   "file",    "packet",  "about",
        "should",  "would",   "think",  "really", "network", "sysop",   "upload",  "download", "thanks",
        "question", "answer", "system", "config", "problem", "because", "there",   "which",   "people",
        "baud",    "echo",    "mail",   "night",  "weekend", "version", "install", "running", "before",
        "after",   "again",   "called", "line",   "number",  "quite",   "simple",  "works",   "fine",
        "I",       "you",     "we",     "it",     "is",      "was",     "and",     "or",      "not",
        "a",       "to",      "of",     "in",     "on",      "for",     "with",    "that",    "this"};
    std::string text;
    text.reserve(bytes + 80);
    while (text.size() < bytes) {
      const std::uint32_t kind = Next() % 16;
      if (kind == 0) {
        text += "\r\n";
        continue;
      }
      std::string line = kind == 1 ? "> " : "";
      const std::size_t width = 30 + Next() % 47;
      while (line.size() < width) {
        const char* w = Words[Next() % (sizeof Words / sizeof *Words)];
        if (!line.empty() && line != "> ") line += ' ';
        line += w;
        if (Next() % 11 == 0) line += Next() % 2 ? "," : ".";
      }
      text += line;
      text += "\r\n";
    }
    text.resize(bytes);
    if (bytes >= 2) text.replace(bytes - 2, 2, "\r\n");
    return text;
  }

 private:
  std::uint32_t Next() {
    State ^= State << 13;
    State ^= State >> 17;
    State ^= State << 5;
    return State;
  }
  std::uint32_t State = 2463534242u;
};

// Text that deflates cheaply: one paragraph over and over, so that what
// vxpack adds to each reply is not hidden behind the time of deflating.
std::string RepeatedParagraph(std::size_t bytes) {
  const std::string paragraph =
      "Thanks for the answer about the door set-up. I tried it again last night and the packet came through "
      "fine, so the problem was the old configuration after all.\r\n";
  std::string text;
  while (text.size() < bytes) text += paragraph;
  text.resize(bytes);
  if (bytes >= 2) text.replace(bytes - 2, 2, "\r\n");
  return text;
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) Fail("cannot create " + path.string() + ": " + std::strerror(errno));
  const char* at = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, at, left);
    if (n < 0) Fail("cannot write " + path.string() + ": " + std::strerror(errno));
    at += n;
    left -= static_cast<std::size_t>(n);
  }
  ::close(fd);
}

std::uint64_t FileSize(const fs::path& path) {
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  if (ec) Fail("no file " + path.string());
  return size;
}

// A door directory: `count` replies of `bytes` bytes each in VXPOST.
struct Door {
  fs::path Home;
  std::vector<std::string> Texts;  // the distinct reply texts, used in turn
};

Door MakeDoorTexts(const fs::path& home, std::size_t bytes, std::size_t variants) {
  Door d{home, {}};
  ReplyText gen;
  for (std::size_t i = 0; i < variants; ++i) d.Texts.push_back(gen.Make(bytes));
  return d;
}

// Empties the door and lays its replies out again.
void Refill(const Door& d, std::size_t count) {
  std::error_code ec;
  fs::remove_all(d.Home, ec);
  fs::create_directories(d.Home / "VXPOST");
  char name[32];
  for (std::size_t i = 0; i < count; ++i) {
    std::snprintf(name, sizeof name, "R%07zu.MSG", i);
    WriteFile(d.Home / "VXPOST" / name, d.Texts[i % d.Texts.size()]);
  }
}

fs::path Program(const char* name) { return Config.Bin / name; }

// vxpack as installed: its command interpreter and archiver beside it.
ChildRun Vxpack(const fs::path& home) {
  ChildRun c = Command({Program("vxpack").string(), "MYBBS"}, home);
  c.Env["COMSPEC"] = std::nullopt;
  return c;
}

// The same work without the format: gather, pack, delete.
ChildRun Pipeline(const fs::path& home) {
  return Command({"/bin/sh", "-c", "cat VXPOST/* > X.MSG; zip -q X.REP X.MSG; rm VXPOST/*"}, home);
}

// The pipeline made durable: its files and directories flushed at the end.
ChildRun DurablePipeline(const fs::path& home) {
  return Command({"/bin/sh", "-c", "cat VXPOST/* > X.MSG; zip -q X.REP X.MSG; rm VXPOST/*; sync X.MSG X.REP VXPOST ."},
                 home);
}

double TimedVxpack(const Door& d, std::size_t count) {
  Refill(d, count);
  const double seconds = TimedRun(Vxpack(d.Home));
  if (!fs::exists(d.Home / "MYBBS.REP") || fs::exists(d.Home / "MYBBS.MSG")) Fail("vxpack made no packet");
  return seconds;
}

double TimedPipeline(const Door& d, std::size_t count, bool durable = false) {
  Refill(d, count);
  const double seconds = TimedRun(durable ? DurablePipeline(d.Home) : Pipeline(d.Home));
  if (!fs::exists(d.Home / "X.REP")) Fail("the pipeline made no archive");
  return seconds;
}

fs::path Scratch(const fs::path& base, const char* name) {
  fs::path p = base / ("vxbench-" + std::to_string(::getpid())) / name;
  fs::create_directories(p);
  return p;
}

void RemoveScratch(const fs::path& base) {
  std::error_code ec;
  fs::remove_all(base / ("vxbench-" + std::to_string(::getpid())), ec);
}

std::string FsKind(const fs::path& p) {
  struct statfs s{};
  if (::statfs(p.c_str(), &s) != 0) return "?";
  return s.f_type == 0x01021994 ? "tmpfs" : "disk";
}

// --- Benchmarks ------------------------------------------------------------

void StartUp() {
  const int rounds = Rounds(300, 40);
  std::printf("\nstart-up: vxpack (usage text) against the smallest C++ program, %d interleaved runs\n", rounds);
  const ChildRun vxpack = Command({Program("vxpack").string(), "--help"});
  const ChildRun smallest = Command({Program("vx_smallest").string()});
  const ChildRun smallestStatic = Command({Program("vx_smallest_static").string()});
  const ChildRun smallestC = Command({Program("vx_smallest_c_static").string()});
  for (int i = 0; i < 20; ++i) TimedRun(vxpack), TimedRun(smallest), TimedRun(smallestStatic), TimedRun(smallestC);  // warm the page cache
  std::vector<double> a, b, c, d;
  for (int i = 0; i < rounds; ++i) {
    a.push_back(TimedRun(vxpack));
    b.push_back(TimedRun(smallest));
    c.push_back(TimedRun(smallestStatic));
    d.push_back(TimedRun(smallestC));
  }
  const Pair p{a, b}, s{a, c}, sc{a, d};
  std::printf("  medians: vxpack %s, smallest program %s, the same as a static program %s, smallest static C "
              "program %s\n", Time(p.MedianA()).c_str(), Time(p.MedianB()).c_str(), Time(s.MedianB()).c_str(),
              Time(sc.MedianB()).c_str());
  Report("start-up vxpack / smallest program", p.Ratio(), Target.StartUp, p.Spread());
  Report("start-up vxpack / smallest static program", s.Ratio(), Target.StartUp, s.Spread());
  Report("start-up vxpack / smallest static C program", sc.Ratio(), Target.StartUpStaticC, sc.Spread());
}

constexpr std::size_t ManyReplies = 10000;
constexpr std::size_t ReplyBytes = 2048;

// vxpack and the pipeline on `count` replies of 2 KiB in `base`, of varied
// text or of one paragraph repeated; answers their times.
Pair ExportOn(const fs::path& base, int rounds, std::size_t count = ManyReplies, bool cheapText = false,
              bool durable = false) {
  Door d = cheapText ? Door{Scratch(base, "door"), {RepeatedParagraph(ReplyBytes)}}
                     : MakeDoorTexts(Scratch(base, "door"), ReplyBytes, 64);
  TimedVxpack(d, 100);  // one warm-up of each
  TimedPipeline(d, 100, durable);
  Pair p = Interleave(rounds, [&] { return TimedVxpack(d, count); },
                      [&] { return TimedPipeline(d, count, durable); });
  RemoveScratch(base);
  return p;
}

// The same with text that deflates cheaply, at 2,000 and 10,000 replies.
void ExportCheap() {
  for (std::size_t count : {std::size_t{2000}, ManyReplies}) {
    const int rounds = Rounds(count < ManyReplies ? 21 : 9, 3);
    std::printf("\nexport of cheaply deflating text: %zu replies of %zu bytes, one paragraph repeated, in %s, "
                "%d rounds\n", count, ReplyBytes, Config.Ram.c_str(), rounds);
    Pair p = ExportOn(Config.Ram, rounds, count, true);
    std::printf("  vxpack median %s (%s a reply), pipeline median %s\n", Time(p.MedianA()).c_str(),
                Time(p.MedianA() / static_cast<double>(count)).c_str(), Time(p.MedianB()).c_str());
    Report("export of repeated text, " + std::to_string(count) + " replies", p.Ratio(),
           count < ManyReplies ? Target.ExportCheapFew : Target.Export, p.Spread());
  }
}

// What a run asks of the kernel, from strace -f's listing of every call
// of every process: the calls, the flushes, and how often each directory
// was read through (a listing is the reads of a directory up to the one
// that finds its end).
struct CallCount {
  long Calls = 0;
  long Flushes = 0;
  std::map<std::string, int> Listings;  // by program and directory
  int MostListings() const {
    int most = 0;
    for (const auto& [dir, n] : Listings) most = std::max(most, n);
    return most;
  }
};

CallCount CountCalls(ChildRun c, const fs::path& listing, int status = 0) {
  c.Argv.insert(c.Argv.begin(), {"/usr/bin/strace", "-f", "-qq", "-y", "-o", listing.string()});
  TimedRun(c, status);
  CallCount count;
  std::map<std::string, std::string> pending;  // pid -> the directory of a read not yet finished
  std::map<std::string, std::string> program;  // pid -> the program it runs
  std::ifstream in(listing);
  for (std::string line; std::getline(in, line);) {
    // "1234 name(args) = result", or a call split in two by another
    // process's: "1234 name(args <unfinished ...>" and
    // "1234 <... name resumed>rest) = result".
    const std::size_t space = line.find(' ');
    if (space == std::string::npos) continue;
    const std::string pid = line.substr(0, space);
    std::string call = line.substr(line.find_first_not_of(' ', space));
    const bool resumed = call.rfind("<... ", 0) == 0;
    if (call.rfind("+++", 0) == 0 || call.rfind("---", 0) == 0) continue;
    std::string name;
    if (resumed) {
      name = call.substr(5, call.find(' ', 5) - 5);
    } else {
      name = call.substr(0, call.find('('));
      ++count.Calls;
      if (name == "fsync" || name == "fdatasync" || name == "sync_file_range" || name == "syncfs" || name == "sync")
        ++count.Flushes;
    }
    if (name == "execve" && !resumed) {
      const std::size_t open = call.find('"') + 1;
      const std::string path = call.substr(open, call.find('"', open) - open);
      program[pid] = path.substr(path.rfind('/') + 1);
    }
    if (name != "getdents64") continue;
    if (!resumed) {
      const std::size_t open = call.find('<'), close = call.find('>', open);
      pending[pid] = open == std::string::npos || close == std::string::npos ? "?" : call.substr(open + 1, close - open - 1);
    }
    if (call.find("<unfinished ...>") != std::string::npos) continue;
    if (line.size() >= 4 && line.compare(line.size() - 4, 4, " = 0") == 0)
      ++count.Listings[program[pid] + ": " + pending[pid]];
  }
  return count;
}

// vxpack and the pipeline on 1 reply and on 1 + `more`, counted: a run's
// fixed calls, and a reply's beyond the first.
void SystemCalls() {
  constexpr std::size_t More = 500;
  std::printf("\nsystem calls: whole runs on 1 and %zu replies of cheaply deflating text to a conference, all "
              "processes, strace -f\n", More + 1);
  if (::access("/usr/bin/strace", X_OK) != 0) {
    std::printf("  skipped: strace is needed (apt-get install strace)\n");
    return;
  }
  // Replies as a door writes them, with a header block that addresses each
  // to a conference; and, for comparison, text alone, which makes e-mail
  // to nobody and a warning line (a write) for each.
  const std::string header = ":::HEADER:::\r\nALL\r\nSYSOP\r\nThe door set-up\r\n\r\n\r\n1\r\n";
  Door d{Scratch(Config.Ram, "door"), {header + RepeatedParagraph(ReplyBytes - header.size())}};
  const fs::path listing = d.Home.parent_path() / "strace.txt";
  auto counted = [&](bool vxpack, std::size_t replies) {
    Refill(d, replies);
    return CountCalls(vxpack ? Vxpack(d.Home) : Pipeline(d.Home), listing);
  };
  const CallCount one = counted(true, 1), many = counted(true, More + 1);
  const CallCount pipeOne = counted(false, 1), pipeMany = counted(false, More + 1);
  const auto beyond = [](const CallCount& a, const CallCount& b) {
    return static_cast<double>(b.Calls - a.Calls) / static_cast<double>(More);
  };
  d.Texts = {RepeatedParagraph(ReplyBytes)};
  const CallCount bareOne = counted(true, 1), bareMany = counted(true, More + 1);
  std::printf("  replies of text alone (e-mail to nobody, a warning each): %.1f calls a reply beyond the first\n",
              beyond(bareOne, bareMany));
  std::printf("  1 reply: vxpack %ld calls, %ld flushes; pipeline %ld calls, %ld flushes\n", one.Calls, one.Flushes,
              pipeOne.Calls, pipeOne.Flushes);
  std::printf("  a reply beyond the first: vxpack %.1f calls, pipeline %.1f\n", beyond(one, many),
              beyond(pipeOne, pipeMany));
  std::printf("  directories read in the 1-reply run, and how often:");
  const std::string home = d.Home.string();
  for (const auto& [listed, n] : one.Listings) {
    std::string what = listed;
    if (const std::size_t at = what.find(home); at != std::string::npos) what.replace(at, home.size(), "door");
    std::printf(" %s %d;", what.c_str(), n);
  }
  std::printf("\n");
  RemoveScratch(Config.Ram);
  Report("system calls a reply beyond the first", beyond(one, many), Target.CallsBeyondFirst,
         "vxpack, vxcmd and pkzip, " + std::to_string(More + 1) + " replies against 1");
  Report("system calls of a 1-reply run / pipeline", static_cast<double>(one.Calls) / static_cast<double>(pipeOne.Calls),
         Target.OneReplyCalls, std::to_string(one.Calls) + " / " + std::to_string(pipeOne.Calls));
  Report("flushes of a 1-reply run", static_cast<double>(one.Flushes), Target.OneReplyFlushes, "fsync and the like");
  Report("reads of any one directory in a 1-reply run", one.MostListings(), Target.DirectoryReads,
         "by each program");
  Report("reads of any one directory in a " + std::to_string(More + 1) + "-reply run", many.MostListings(),
         Target.DirectoryReads, "the same");
}

void ExportRam() {
  const int rounds = Rounds(9, 3);
  std::printf("\nexport: %zu replies of %zu bytes in %s (%s), vxpack against cat+zip+rm, %d rounds\n", ManyReplies,
              ReplyBytes, Config.Ram.c_str(), FsKind(Config.Ram).c_str(), rounds);
  Pair p = ExportOn(Config.Ram, rounds);
  std::printf("  vxpack median %s (%s a reply), pipeline median %s\n", Time(p.MedianA()).c_str(),
              Time(p.MedianA() / ManyReplies).c_str(), Time(p.MedianB()).c_str());
  Report("export on RAM, vxpack / pipeline", p.Ratio(), Target.Export, p.Spread());
}

// On the disk, where the flushes cost, against the pipeline followed by a
// sync of what it made: a rival that keeps its work too.
void ExportDisk() {
  constexpr std::size_t Replies = 2000;
  const int rounds = Rounds(7, 1);
  std::printf("\nexport on disk: %zu replies of repeated text in %s (%s), vxpack against cat+zip+rm+sync, %d rounds\n",
              Replies, Config.Disk.c_str(), FsKind(Config.Disk).c_str(), rounds);
  Pair p = ExportOn(Config.Disk, rounds, Replies, true, true);
  std::printf("  vxpack median %s, durable pipeline median %s\n", Time(p.MedianA()).c_str(), Time(p.MedianB()).c_str());
  Report("export on disk, vxpack / pipeline with sync", p.Ratio(), Target.ExportDurable, p.Spread());
}

void Scaling() {
  const int rounds = Rounds(7, 2);
  std::printf("\nscaling: vxpack on 1, 100 and %zu replies in %s, %d interleaved rounds\n", ManyReplies,
              Config.Ram.c_str(), rounds);
  Door d = MakeDoorTexts(Scratch(Config.Ram, "door"), ReplyBytes, 64);
  std::vector<double> one, hundred, many;
  TimedVxpack(d, 100);
  for (int i = 0; i < rounds; ++i) {
    one.push_back(TimedVxpack(d, 1));
    hundred.push_back(TimedVxpack(d, 100));
    many.push_back(TimedVxpack(d, ManyReplies));
  }
  RemoveScratch(Config.Ram);
  const double t1 = Median(one), t100 = Median(hundred), tMany = Median(many);
  std::printf("  medians: 1 reply %s, 100 replies %s, %zu replies %s\n", Time(t1).c_str(), Time(t100).c_str(),
              ManyReplies, Time(tMany).c_str());
  const double perMany = tMany / ManyReplies, per100 = t100 / 100;
  std::printf("  a reply: %s at 100, %s at %zu\n", Time(per100).c_str(), Time(perMany).c_str(), ManyReplies);
  Report("a reply at 10,000 / a reply at 100", perMany / per100, Target.Scaling, "whole run divided by the replies");
  // The fixed cost of a run (start-up, the archiver's start) hides a
  // growing one at 100 replies; without it the comparison is strict.
  const double marginalMany = (tMany - t1) / (ManyReplies - 1), marginal100 = (t100 - t1) / 99;
  std::printf("  beyond the first: %s a reply at 100, %s at %zu\n", Time(marginal100).c_str(),
              Time(marginalMany).c_str(), ManyReplies);
  Report("same, the 1-reply run taken off both", marginalMany / marginal100, Target.Scaling, "marginal cost of a reply");
}

// vxpack on replies with as many that cannot be converted among them
// (every other one), against vxpack on the same good replies alone: a
// reply left in VXPOST costs no more than one taken, however many came
// before it.
void BadReplies() {
  constexpr std::size_t Good = 5000;
  const int rounds = Rounds(5, 2);
  std::printf("\nbad replies: vxpack on %zu replies and %zu that cannot be converted between them, against the "
              "%zu alone, in %s, %d rounds\n", Good, Good, Good, Config.Ram.c_str(), rounds);
  const std::string bad = ":::HEADER:::\r\nall\r\nme\r\nbad\r\n\r\n\r\nnot a number\r\n";
  Door d = MakeDoorTexts(Scratch(Config.Ram, "door"), ReplyBytes, 64);
  auto timed = [&](bool withBad) {
    Refill(d, withBad ? 0 : Good);
    for (std::size_t i = 0; withBad && i < Good; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "R%07zuA.MSG", i);
      WriteFile(d.Home / "VXPOST" / name, d.Texts[i % d.Texts.size()]);
      std::snprintf(name, sizeof name, "R%07zuB.MSG", i);
      WriteFile(d.Home / "VXPOST" / name, bad);
    }
    return TimedRun(Vxpack(d.Home), withBad ? 243 : 0);
  };
  Pair p = Interleave(rounds, [&] { return timed(true); }, [&] { return timed(false); });
  RemoveScratch(Config.Ram);
  std::printf("  with the bad ones median %s, alone %s\n", Time(p.MedianA()).c_str(), Time(p.MedianB()).c_str());
  Report("replies and as many bad / the replies alone", p.Ratio(), Target.BadReplies, p.Spread());
}

// Makes a real packet file: vxpack with an interpreter that packs nothing
// keeps MYBBS.MSG (and says packing failed).
fs::path MakePacket(const fs::path& home, const std::vector<std::string>& texts) {
  std::error_code ec;
  fs::remove_all(home, ec);
  fs::create_directories(home / "VXPOST");
  char name[32];
  for (std::size_t i = 0; i < texts.size(); ++i) {
    std::snprintf(name, sizeof name, "R%07zu.MSG", i);
    WriteFile(home / "VXPOST" / name, texts[i]);
  }
  ChildRun c = Vxpack(home);
  c.Env["COMSPEC"] = "/bin/true";
  TimedRun(c, 242);
  return home / "MYBBS.MSG";
}

// pkzip against zip on one packet file, at their default levels.
void PackOne(const std::string& label, const fs::path& packet, int rounds) {
  const fs::path home = packet.parent_path();
  const ChildRun pkzip = Command({Program("pkzip").string(), "P.REP", packet.filename().string()}, home);
  const ChildRun zip = Command({"/usr/bin/zip", "-q", "Z.ZIP", packet.filename().string()}, home);
  auto timed = [&](const ChildRun& c, const char* out) {
    std::error_code ec;
    fs::remove(home / out, ec);
    return TimedRun(c);
  };
  timed(pkzip, "P.REP"), timed(zip, "Z.ZIP");
  Pair p = Interleave(
      rounds, [&] { return timed(pkzip, "P.REP"); }, [&] { return timed(zip, "Z.ZIP"); });
  const std::uint64_t pk = FileSize(home / "P.REP"), z = FileSize(home / "Z.ZIP");
  std::printf("  %s, %llu bytes: pkzip %s -> %llu bytes, zip %s -> %llu bytes\n", label.c_str(),
              static_cast<unsigned long long>(FileSize(packet)), Time(p.MedianA()).c_str(),
              static_cast<unsigned long long>(pk), Time(p.MedianB()).c_str(), static_cast<unsigned long long>(z));
  Report("pack " + label + ": time pkzip / zip", p.Ratio(), Target.PackingTime, p.Spread());
  Report("pack " + label + ": size pkzip / zip", static_cast<double>(pk) / static_cast<double>(z), Target.PackingSize,
         "archive bytes");
}

// About 8 MiB of text in one reply: just under the 65,535 records a
// message can have, line ends taken as one byte each.
constexpr std::size_t LargestReplyBytes = 8'200'000;
constexpr std::size_t TypicalReplies = 20;

void Packing() {
  std::printf("\npacking in %s: pkzip against Info-ZIP zip, default levels\n", Config.Ram.c_str());
  ReplyText gen;
  PackOne("largest packet", MakePacket(Scratch(Config.Ram, "large"), {gen.Make(LargestReplyBytes)}), Rounds(15, 3));
  std::vector<std::string> typical;
  for (std::size_t i = 0; i < TypicalReplies; ++i) typical.push_back(gen.Make(ReplyBytes));
  PackOne("typical packet", MakePacket(Scratch(Config.Ram, "typical"), typical), Rounds(201, 21));
  RemoveScratch(Config.Ram);
}

// Peak resident memory, through vx_peak_rss: spawned from this process,
// whose own memory the kernel would count into the child's peak.  The peak
// is the largest of the child and the descendants it waited for, so a
// whole run counts vxcmd and pkzip too; with an interpreter that does
// nothing (/bin/true, far smaller) the figure is vxpack's own.
long PeakRss(ChildRun c, int status) {
  const fs::path out = fs::temp_directory_path() / ("vx-peak-" + std::to_string(::getpid()));
  c.Argv.insert(c.Argv.begin(), {Program("vx_peak_rss").string(), out.string()});
  TimedRun(c, status);
  long kb = -1;
  if (FILE* f = std::fopen(out.c_str(), "r")) {
    if (std::fscanf(f, "%ld", &kb) != 1) kb = -1;
    std::fclose(f);
  }
  std::error_code ec;
  fs::remove(out, ec);
  if (kb <= 0) Fail("no peak memory from vx_peak_rss");
  return kb;
}

// Peak memory of the same work varies by some hundred kB from one stretch
// of time to the next with the same number of page faults: the kernel maps
// a program's text from the page cache in folios of varying size.  So the
// loads run interleaved, round after round, each ratio is taken within its
// round, and the figure is the median of those ratios.
void Memory() {
  const int rounds = Rounds(7, 3);
  std::printf("\nmemory: peak resident set (kB), %d interleaved rounds; medians, ratios the median of the rounds'\n",
              rounds);
  ReplyText gen;
  const fs::path home = Scratch(Config.Ram, "door");
  struct Load {
    std::string Label;
    std::vector<std::string> Texts;
    std::size_t Count;
    std::vector<double> Own, Whole;  // a figure a round
  };
  std::vector<std::string> texts;
  for (int i = 0; i < 64; ++i) texts.push_back(gen.Make(ReplyBytes));
  std::vector<Load> loads = {{"1 reply", {texts[0]}, 1, {}, {}},
                             {"2,000 replies of 2 KiB", texts, 2000, {}, {}},
                             {"10,000 replies of 2 KiB", texts, ManyReplies, {}, {}},
                             {"1 reply of 8 MiB", {gen.Make(LargestReplyBytes)}, 1, {}, {}}};
  std::vector<double> base, baseStatic;
  for (int r = 0; r < rounds; ++r) {
    base.push_back(static_cast<double>(PeakRss(Command({Program("vx_smallest").string()}), 0)));
    baseStatic.push_back(static_cast<double>(PeakRss(Command({Program("vx_smallest_static").string()}), 0)));
    for (Load& l : loads) {
      const Door d{home, l.Texts};
      Refill(d, l.Count);
      ChildRun c = Vxpack(home);
      c.Env["COMSPEC"] = "/bin/true";
      l.Own.push_back(static_cast<double>(PeakRss(c, 242)));
      Refill(d, l.Count);
      l.Whole.push_back(static_cast<double>(PeakRss(Vxpack(home), 0)));
    }
  }
  RemoveScratch(Config.Ram);
  auto ratios = [](const std::vector<double>& a, const std::vector<double>& b) {
    std::vector<double> r;
    for (std::size_t i = 0; i < a.size(); ++i) r.push_back(a[i] / b[i]);
    return Median(r);
  };
  std::printf("  smallest C++ program: %.0f, the same as a static program: %.0f\n", Median(base), Median(baseStatic));
  const Load& one = loads.front();
  for (const Load& l : loads) {
    std::printf("  %-24s vxpack alone %.0f, whole run with vxcmd and pkzip %.0f\n", l.Label.c_str(), Median(l.Own),
                Median(l.Whole));
    if (&l == &one) continue;
    Report("memory " + l.Label + " / 1 reply, vxpack", ratios(l.Own, one.Own), Target.MemoryGrowth, "no growth with the work");
    Report("memory " + l.Label + " / 1 reply, whole run", ratios(l.Whole, one.Whole), Target.MemoryGrowth, "no growth with the work");
    if (l.Count > 1) {
      std::vector<double> perReply;
      for (std::size_t r = 0; r < l.Whole.size(); ++r)
        perReply.push_back((l.Whole[r] - one.Whole[r]) * 1024 / static_cast<double>(l.Count - 1));
      Report("memory " + l.Label + ": bytes a reply, whole run", Median(perReply), Target.MemoryAReply,
             "beyond the 1-reply run of the round");
    }
  }
  Report("memory vxpack on 1 reply / smallest program", ratios(one.Own, base), Target.MemoryBase, "peak resident set");
  Report("memory whole run on 1 reply / smallest program", ratios(one.Whole, base), Target.MemoryBase, "peak resident set");
  std::printf("  (report only) vxpack on 1 reply / smallest static program: %.3f\n",
              ratios(one.Own, baseStatic));
}

struct Benchmark {
  const char* Name;
  void (*Run)();
};
constexpr Benchmark Benchmarks[] = {
    {"startup", StartUp}, {"syscalls", SystemCalls}, {"export", ExportRam},  {"export-cheap", ExportCheap},
    {"disk", ExportDisk}, {"scaling", Scaling},      {"packing", Packing}, {"memory", Memory},
    {"bad-replies", BadReplies}};

[[noreturn]] void Usage() {
  std::string names;
  for (const Benchmark& b : Benchmarks) names += std::string(names.empty() ? "" : "|") + b.Name;
  std::fprintf(stderr, "usage: vx_process_bench [--bin DIR] [--ram DIR] [--disk DIR] [--quick] [%s ...]\n",
               names.c_str());
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  Config.Bin = fs::path(argv[0]).parent_path();
  const char* tmp = std::getenv("TMPDIR");
  Config.Disk = tmp != nullptr && *tmp != '\0' ? tmp : "/var/tmp";
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--quick") Config.Quick = true;
    else if ((a == "--bin" || a == "--ram" || a == "--disk") && i + 1 < argc) {
      fs::path p = fs::absolute(argv[++i]);
      (a == "--bin" ? Config.Bin : a == "--ram" ? Config.Ram : Config.Disk) = p;
    } else if (a.rfind("--", 0) == 0) Usage();
    else if (std::none_of(std::begin(Benchmarks), std::end(Benchmarks), [&](const Benchmark& b) { return a == b.Name; }))
      Usage();
    else Config.Only.insert(a);
  }
  Config.Bin = fs::absolute(Config.Bin);
  for (const char* p : {"vxpack", "vxcmd", "pkzip", "vx_smallest", "vx_smallest_static", "vx_smallest_c_static", "vx_peak_rss"})
    if (::access(Program(p).c_str(), X_OK) != 0) Fail("no " + Program(p).string() + " (build with -DVX_BENCH=ON)");
  if (::access("/usr/bin/zip", X_OK) != 0) Fail("Info-ZIP zip is needed as a baseline: apt-get install zip");
  if (FsKind(Config.Ram) != "tmpfs") std::printf("note: %s is not a tmpfs\n", Config.Ram.c_str());

  for (const Benchmark& b : Benchmarks)
    if (Config.Only.empty() || Config.Only.count(b.Name)) b.Run();

  std::printf("\n%-54s %8s %8s\n", "summary", "ratio", "target");
  int missed = 0;
  for (const Verdict& v : Verdicts) {
    std::printf("%-54s %8.3f %8.2f %s\n", v.Name.c_str(), v.Ratio, v.Target, v.Ratio <= v.Target ? "" : "MISSED");
    missed += v.Ratio > v.Target;
  }
  return missed == 0 ? 0 : 1;
}
