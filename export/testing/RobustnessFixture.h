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
#include "export/packet/PacketRecovery.h"
#include "common/Utf8.h"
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
constexpr std::string_view ReplyMarker = ":::HEADER:::\r\n";

// The subject of a reply: every third one longer than the header's 25
// bytes, so that every sweep has messages with a headers file.
inline std::string SubjectOfReply(int number) {
  return number % 3 == 0 ? "A reply whose subject the header cannot hold, number " + std::to_string(number)
                         : "A reply";
}

// Kana, whose UTF-8 begins with the byte 0xE3: in every fourth reply's
// lines, which then end with LF.
constexpr std::string_view ReplyKana = "\xE3\x81\x93\xE3\x82\x93\xE3\x81\xAB\xE3\x81\xA1\xE3\x81\xAF";

// A reply: the header block, then n lines that name the reply, of lengths
// that put line ends on and across record boundaries.
inline std::string ReplyText(int number, int lines) {
  std::string text(ReplyMarker);
  text += "Sysop\r\nMe\r\n" + SubjectOfReply(number) + "\r\n\r\n\r\n0\r\n";
  for (int l = 0; l < lines; ++l) {
    std::string line = "Reply " + std::to_string(number) + " line " + std::to_string(l) + ' ';
    line.append(static_cast<std::size_t>((number * 37 + l * 53) % 200), static_cast<char>('a' + (number + l) % 26));
    if (number % 4 == 2) line += ReplyKana;
    text += line + "\r\n";
  }
  return text;
}

// Whether the lines of a message end with LF: all valid UTF-8, and one
// holds the byte 0xE3.
inline bool LinesEndWithLf(const std::vector<std::string>& lines) {
  bool e3 = false;
  for (const std::string& l : lines) {
    if (!IsValidUtf8(l)) return false;
    e3 = e3 || l.find(static_cast<char>(LineEndByte)) != std::string::npos;
  }
  return e3;
}

// The key under which a message is matched to its source: its text
// stream, each line ended as the text records hold it.
inline std::string KeyOfLines(const std::vector<std::string>& lines) {
  const char end = LinesEndWithLf(lines) ? '\n' : static_cast<char>(LineEndByte);
  std::string key;
  for (const std::string& l : lines) key += l + end;
  return key;
}

// The lines of a source after the marker of its header block: the block's
// six lines, then the message text.
inline std::vector<std::string> SourceLinesAfterMarker(const std::string& source) {
  return packet_walk::SourceLines(std::string_view(source).substr(ReplyMarker.size()));
}

// The lines of message text of a source: after its header block, if any.
inline std::vector<std::string> TextLinesOf(const std::string& source) {
  if (source.compare(0, ReplyMarker.size(), ReplyMarker) != 0) return packet_walk::SourceLines(source);
  std::vector<std::string> lines = SourceLinesAfterMarker(source);
  lines.erase(lines.begin(), lines.begin() + std::min<std::size_t>(6, lines.size()));
  return lines;
}

// The subject line of a source's header block, empty without one.
inline std::string SubjectOfSource(const std::string& source) {
  if (source.compare(0, ReplyMarker.size(), ReplyMarker) != 0) return {};
  const std::vector<std::string> lines = SourceLinesAfterMarker(source);
  return lines.size() > 2 ? lines[2] : std::string();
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

// The packet and the HEADERS.DAT of a reply archive (empty when it has
// none); false with *why set when it holds anything else, or either does
// not unpack whole.
inline bool ReadArchive(const std::string& path, std::string* packet, std::string* headers, std::string* why) {
  unzFile z = unzOpen64(path.c_str());
  if (z == nullptr) return *why = "not a zip archive", false;
  headers->clear();
  bool ok = true, havePacket = false;
  for (int step = unzGoToFirstFile(z); ok && step == UNZ_OK; step = unzGoToNextFile(z)) {
    char name[256];
    if (unzGetCurrentFileInfo64(z, nullptr, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK) {
      *why = "an entry cannot be read";
      ok = false;
      break;
    }
    const std::string entry = name;
    std::string* into = entry == PacketName ? packet : entry == "HEADERS.DAT" ? headers : nullptr;
    if (into == nullptr) {
      *why = "an entry " + entry;
      ok = false;
      break;
    }
    havePacket = havePacket || into == packet;
    into->clear();
    char buffer[65536];
    int got = 0;
    if (unzOpenCurrentFile(z) != UNZ_OK) got = -1;
    while (got >= 0 && (got = unzReadCurrentFile(z, buffer, sizeof buffer)) > 0)
      into->append(buffer, static_cast<std::size_t>(got));
    if (got != 0 || unzCloseCurrentFile(z) != UNZ_OK) {
      *why = "entry " + entry + " does not unpack whole";
      ok = false;
    }
  }
  unzClose(z);
  if (ok && !havePacket) *why = std::string("no entry ") + PacketName, ok = false;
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
      Texts[name] = text;
    }
  }
  std::map<std::string, std::string> Texts;       // by source name

  // Takes a packet's messages into the tally.  With `headers`, the
  // HEADERS.DAT beside it in an archive (empty: none): every message that
  // needs a section must find its whole subject there, and once the file
  // is there, every message must have its section.
  void AddPacket(const std::string& bytes, const std::string& where, const std::string* headers = nullptr) {
    packet_walk::PacketWalk w = packet_walk::WalkPacket(bytes, Bbs);
    if (!w.Ok) Faults.push_back(where + ": " + w.Fault);
    std::size_t offset = RecordSize;
    for (const auto& m : w.Messages) {
      auto it = KeyToName.find(KeyOfLines(m.Lines));
      if (it == KeyToName.end()) Faults.push_back(where + ": a message that matches no reply");
      else ++Seen[it->second];
      if (headers != nullptr) CheckSection(*headers, offset, it == KeyToName.end() ? nullptr : &Texts[it->second], m, where);
      offset += m.Blocks * RecordSize;
    }
  }
  void CheckSection(const std::string& headers, std::size_t offset, const std::string* source,
                    const packet_walk::WalkedMessage& m, const std::string& where) {
    // A message its source was converted into, not one an earlier
    // packet's fixture holds: its header has the cut subject.
    std::string subject = source != nullptr ? SubjectOfSource(*source) : std::string();
    std::string cut = m.Header.substr(71, 25);
    while (!cut.empty() && cut.back() == ' ') cut.pop_back();
    if (cut != subject.substr(0, 25)) source = nullptr;
    const bool lineFeeds = LinesEndWithLf(m.Lines);
    const bool needed = (source != nullptr && subject.size() > 25) || lineFeeds;
    char name[32];
    std::snprintf(name, sizeof name, "[%zx]\r\n", offset);
    const std::size_t at = headers.find(name);
    if (headers.empty()) {
      if (needed) Faults.push_back(where + ": no HEADERS.DAT for the message at " + name);
      return;
    }
    if (at == std::string::npos) return Faults.push_back(where + ": no section " + name + " in HEADERS.DAT");
    const std::size_t subjectAt = headers.find("\r\nSubject: ", at);
    const std::size_t end = subjectAt == std::string::npos ? subjectAt : headers.find("\r\n", subjectAt + 2);
    if (end == std::string::npos) return Faults.push_back(where + ": section " + name + " has no subject");
    const std::string written = headers.substr(subjectAt + 11, end - subjectAt - 11);
    const std::string header = m.Header.substr(71, 25);
    if (written.substr(0, 25) != header.substr(0, std::min<std::size_t>(25, written.size())))
      Faults.push_back(where + ": section " + name + " does not describe its message");
    if (source != nullptr && written != subject) Faults.push_back(where + ": section " + name + " lost the subject");
    if (lineFeeds != (headers.compare(end, 14, "\r\nUtf8: true\r\n") == 0))
      Faults.push_back(where + ": section " + name + " does not say how its lines end");
  }
  // Takes the archive's packet into the tally and removes the archive, as
  // importing it into the BBS would.
  void Import(const std::string& archive = ArchiveName) {
    std::string data, headers, why;
    if (!ReadArchive(archive, &data, &headers, &why)) Faults.push_back(archive + ": " + why);
    else AddPacket(data, archive, &headers);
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
