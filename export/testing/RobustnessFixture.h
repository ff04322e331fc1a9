#pragma once
// Shared by the whole-run robustness tests: a door directory with known
// replies, a snapshot of everything in it, runs of the program in this
// process or as a child, and the tally that proves every reply was taken
// exactly once: each packet and each reply archive is walked record by
// record and every message is matched to the text of its source.
#include <dirent.h>
#include <sys/stat.h>
#include <unzip.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "export/ExportCommand.h"
#include "export/ExportMessages.h"
#include "export/PacketRecovery.h"
#include "export/testing/PacketWalk.h"
#include "platform/Console.h"
#include "platform/DirSearch.h"
#include "platform/DosFiles.h"
#include "platform/RunTimeError.h"
#include "platform/posix/PosixPlatform.h"
#include "platform/testing/FakePlatform.h"
#include "platform/testing/FaultyPlatform.h"
#include "platform/testing/RunChild.h"
#include "platform/testing/TempDir.h"
#include "util/Clock.h"

namespace robustness {

constexpr const char* Bbs = "MYBBS";
constexpr const char* PacketName = "MYBBS.MSG";
constexpr const char* ArchiveName = "MYBBS.REP";

// The header block of the replies: e-mail to the sysop, which every BBS
// can place, so that a run warns of none of them.
constexpr std::string_view ReplyHeader = ":::HEADER:::\r\nSysop\r\nMe\r\nA reply\r\n\r\n\r\n0\r\n";

// A reply: the header block, then n lines that name the reply, of lengths
// that put line ends on and across record boundaries.
inline std::string ReplyText(int number, int lines) {
  std::string text(ReplyHeader);
  for (int l = 0; l < lines; ++l) {
    std::string line = "Reply " + std::to_string(number) + " line " + std::to_string(l) + ' ';
    line.append(static_cast<std::size_t>((number * 37 + l * 53) % 200), static_cast<char>('a' + (number + l) % 26));
    text += line + "\r\n";
  }
  return text;
}

// The key under which a message is matched to its source: its text
// stream, each line ended by 0xE3, as the text records hold it.
inline std::string KeyOfLines(const std::vector<std::string>& lines) {
  std::string key;
  for (const std::string& l : lines) key += l + static_cast<char>(LineEndByte);
  return key;
}

// The lines of message text of a source: after its header block, if any.
inline std::vector<std::string> TextLinesOf(const std::string& source) {
  const bool header = source.compare(0, ReplyHeader.size(), ReplyHeader) == 0;
  return packet_walk::SourceLines(std::string_view(source).substr(header ? ReplyHeader.size() : 0));
}

inline std::string KeyOfSource(const std::string& source) { return KeyOfLines(TextLinesOf(source)); }

// Source name -> text.
using Sources = std::map<std::string, std::string>;

inline Sources MakeReplies(int count, int firstNumber = 1) {
  Sources s;
  for (int i = 0; i < count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "R%06d.MSG", firstNumber + i);
    s[name] = ReplyText(firstNumber + i, 1 + (firstNumber + i) % 5);
  }
  return s;
}

// Writes VXPOST and the replies into the current directory, oldest first
// in name order so that the search takes them in that order.
inline void WriteDoor(const Sources& replies) {
  MakeDirectory("VXPOST");
  std::time_t t = 1'000'000'000;
  for (const auto& [name, text] : replies) {
    WriteFile("VXPOST/" + name, text);
    SetModified("VXPOST/" + name, t++);
  }
}

// What a file looks like from outside: kind, mode, bytes, modification.
struct FileState {
  mode_t Mode = 0;
  std::string Bytes;
  long long ModifiedNs = 0;
  bool operator==(const FileState&) const = default;
};

// Every entry under dir (relative paths), links not followed.
inline void SnapshotInto(const std::string& dir, const std::string& prefix, std::map<std::string, FileState>& out) {
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return;
  std::vector<std::string> names;
  while (const dirent* e = ::readdir(d))
    if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.emplace_back(e->d_name);
  ::closedir(d);
  for (const std::string& n : names) {
    std::string path = dir + "/" + n, rel = prefix + n;
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) continue;
    FileState f;
    f.Mode = st.st_mode;
    f.ModifiedNs = static_cast<long long>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    if (S_ISREG(st.st_mode)) f.Bytes = ReadFile(path);
    if (S_ISDIR(st.st_mode)) {
      f.ModifiedNs = 0;  // a directory changes as its files come and go
      SnapshotInto(path, rel + "/", out);
    }
    out[rel] = std::move(f);
  }
}

inline std::map<std::string, FileState> Snapshot(const std::string& dir = ".") {
  std::map<std::string, FileState> out;
  SnapshotInto(dir, "", out);
  return out;
}

// Names of the entries that differ between two snapshots, apart from
// those `allowed` accepts.
template <typename Allowed>
std::vector<std::string> Touched(const std::map<std::string, FileState>& before,
                                 const std::map<std::string, FileState>& after, Allowed allowed) {
  std::vector<std::string> touched;
  for (const auto& [name, state] : before) {
    auto it = after.find(name);
    if ((it == after.end() || !(it->second == state)) && !allowed(name)) touched.push_back(name);
  }
  for (const auto& [name, state] : after)
    if (!before.count(name) && !allowed(name)) touched.push_back(name);
  return touched;
}

// The data of the one entry of a zip archive, read with minizip; false with
// *why set when the archive is not a readable archive of that one entry.
inline bool ReadArchiveEntry(const std::string& path, const std::string& entry, std::string* data, std::string* why) {
  unzFile z = unzOpen64(path.c_str());
  if (z == nullptr) return *why = "not a zip archive", false;
  bool ok = false;
  unz_global_info64 info{};
  if (unzGetGlobalInfo64(z, &info) != UNZ_OK || info.number_entry != 1) {
    *why = "not one entry";
  } else if (unzLocateFile(z, entry.c_str(), 2) != UNZ_OK) {
    *why = "no entry " + entry;
  } else if (unzOpenCurrentFile(z) != UNZ_OK) {
    *why = "entry cannot be opened";
  } else {
    data->clear();
    char buffer[65536];
    int got;
    while ((got = unzReadCurrentFile(z, buffer, sizeof buffer)) > 0) data->append(buffer, static_cast<std::size_t>(got));
    // A CRC mismatch shows at the close.
    ok = got == 0 && unzCloseCurrentFile(z) == UNZ_OK;
    if (!ok) *why = "entry does not unpack whole";
  }
  unzClose(z);
  return ok;
}

// How often each reply was seen, over every packet and archive looked at.
struct Tally {
  std::map<std::string, std::string> KeyToName;  // known replies
  std::map<std::string, int> Seen;               // by source name
  std::vector<std::string> Faults;               // malformed packets, strange messages

  explicit Tally(const Sources& replies) {
    for (const auto& [name, text] : replies) {
      KeyToName[KeyOfSource(text)] = name;
      Seen[name] = 0;
    }
  }
  void AddPacket(const std::string& bytes, const std::string& where) {
    packet_walk::PacketWalk w = packet_walk::WalkPacket(bytes, Bbs);
    if (!w.Ok) Faults.push_back(where + ": " + w.Fault);
    for (const auto& m : w.Messages) {
      auto it = KeyToName.find(KeyOfLines(m.Lines));
      if (it == KeyToName.end()) Faults.push_back(where + ": a message that matches no reply");
      else ++Seen[it->second];
    }
  }
  // Takes the archive's packet into the tally and removes the archive, as
  // importing it into the BBS would.
  void Import(const std::string& archive = ArchiveName) {
    std::string data, why;
    if (!ReadArchiveEntry(archive, PacketName, &data, &why)) Faults.push_back(archive + ": " + why);
    else AddPacket(data, archive);
    std::remove(archive.c_str());
  }
  // How many of the replies are still waiting in VXPOST.
  int InVxpost(const Sources& replies) const {
    int n = 0;
    for (const auto& [name, text] : replies)
      if (PathExists("VXPOST/" + name)) ++n;
    return n;
  }
};

// Runs the program's start-up and main sequence in this process on the
// given platform, as its entry does, after putting back what a new process
// starts with.  Answers the exit code.
inline int RunInProcess(Platform& p) {
  ScopedPlatform use(&p);
  // No break pending from a run before.
  (void)p.TakeBreak();
  try {
    return VxpackMain();
  } catch (const RunTimeError& e) {
    const std::string message = RunTimeErrorMessage(e);
    p.WriteError(message.data(), message.size());
    return e.Code;
  } catch (const ProgramHalt& h) {
    return h.ExitCode;
  }
}

// The program run in this process over the Linux platform in the current
// directory, as "vxpack mybbs" with the build's command interpreter, every
// operation going through Faulty so that a test can count and fail them.
struct InProcessRun {
  explicit InProcessRun(std::string* errors) {
    Faulty.Env["COMSPEC"] = BuiltProgram("vxcmd");
    Faulty.ConsoleSink = &Console;
    Faulty.ErrorSink = errors;
  }
  int Run() { return RunInProcess(Faulty); }

  char Arg0[7] = "vxpack";
  char Arg1[6] = "mybbs";
  char* Argv[3] = {Arg0, Arg1, nullptr};
  PosixPlatform Host{2, Argv};
  FaultyPlatform Faulty{Host};
  std::string Console;
};

// Runs the installed-as-built vxpack as a child in dir ("" for the
// current directory), with the build's command interpreter.
inline ChildOutcome RunVxpack(const std::string& dir = {}, bool packAgain = false) {
  ChildRun run;
  run.Argv = {BuiltProgram("vxpack"), "mybbs"};
  if (packAgain) run.Argv.insert(run.Argv.begin() + 1, "--pack-again");
  run.Directory = dir;
  run.Env["COMSPEC"] = BuiltProgram("vxcmd");
  return RunChild(run);
}

// Clean runs in the current directory until nothing is left to do, each
// archive that waits imported into the tally; then every reply must have
// been taken exactly once, and the record of taken replies must be gone.
// Answers what went wrong, empty when nothing did.
template <typename Run>
std::string FinishAndCount(Run run, const Sources& replies, Tally& tally) {
  int runs = 0;
  for (; runs < 4; ++runs) {
    const int exit = run();
    if (exit == ExitReplyPacketWaiting) {
      tally.Import();
      continue;
    }
    // A packing cut off with no archive left: none was imported here, so
    // the user packs it again, as the run says.
    if (exit == ExitPackingCutOff) {
      const ChildOutcome again = RunVxpack({}, true);
      if (again.Status == ExitReplyPacketWaiting) tally.Import();
      else if (again.Status != 0) return "--pack-again after 246 ended with " + std::to_string(again.Status);
      continue;
    }
    if (exit != 0) return "a clean run after it ended with " + std::to_string(exit);
    if (tally.InVxpost(replies) == 0 && !PathExists(PacketName)) break;
  }
  if (runs == 4) return "clean runs do not finish the job";
  if (PathExists(ArchiveName)) tally.Import();
  std::string wrong;
  for (const std::string& f : tally.Faults) wrong += f + "; ";
  for (const auto& [name, seen] : tally.Seen)
    if (seen != 1) wrong += name + " taken " + std::to_string(seen) + " times; ";
  if (PathExists("MYBBS.TKN")) wrong += "the record of taken replies is left; ";
  return wrong;
}

}  // namespace robustness
