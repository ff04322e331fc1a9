// The packets a run makes, read the way the BBSes that import them read
// them: a table of replies against a table of the importers' rules.  Every
// reply the user addressed must come through every rule as it was written;
// one that some BBS cannot place must have been named in a warning, and
// one that would land in the wrong place must not be packed at all.
#include <gtest/gtest.h>

#include <cctype>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "export/ExportMessages.h"
#include "export/testing/PacketWalk.h"
#include "export/testing/TestZip.h"
#include "platform/RunTimeError.h"
#include "platform/testing/FakePlatform.h"
#include "util/Shell.h"

namespace {

// A reply as the user wrote it, and where they meant it to go.
struct Reply {
  const char* Name;
  std::string Source;
  unsigned Conference = 0;
  std::string To;                  // whole, upper case as the header carries it
  std::vector<std::string> Lines;  // of message text
  std::string Subject = "A subject";
};

// One message as an importer sees it in the packet: its header, its text
// records, and the HEADERS.DAT beside it (none: empty) with the byte
// offset of its header.
struct Received {
  const Reply* Sent;
  std::string Header;  // 128 bytes
  std::string Text;    // the text records
  std::string HeadersDat;
  std::size_t Offset = 128;
};

std::string Field(const std::string& header, std::size_t offset, std::size_t width) {
  std::string f = header.substr(offset, width);
  while (!f.empty() && f.back() == ' ') f.pop_back();
  return f;
}

unsigned AtoiField(const std::string& header) { return static_cast<unsigned>(std::atoi(header.substr(1, 7).c_str())); }

bool IsConferencePost(const Received& r) { return AtoiField(r.Header) != 0; }

// The text as lines joined by LF, without what follows the last line.
std::string Written(const Reply& reply) {
  std::string text;
  for (std::size_t i = 0; i < reply.Lines.size(); ++i) text += (i ? "\n" : "") + reply.Lines[i];
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
  return text;
}

std::string LineEndsAsLf(std::string text) {
  for (char& c : text)
    if (static_cast<unsigned char>(c) == 0xE3) c = '\n';
  return text;
}

std::string Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return std::string(s);
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Synchronet, src/xpdev/ini_file.c (iniReadFile, iniGetSection, key_name)
// as src/sbbs3/qwktomsg.cpp l.171 uses it: the section named "%x" of the
// message's offset, its lines up to the next section, each split at its
// first ':' or '=' (whichever comes first), key and value trimmed of white
// space, keys matched without regard to case.  Absent when the file is not
// there; a file without the section gives an empty one, and qwktomsg.cpp
// l.173 refuses the message where it gets none at all.
std::optional<std::map<std::string, std::string>> SynchronetSection(const Received& r) {
  if (r.HeadersDat.empty()) return std::nullopt;
  char name[24];
  std::snprintf(name, sizeof name, "[%zx]", r.Offset);
  std::map<std::string, std::string> keys;
  std::istringstream in(r.HeadersDat);
  bool inSection = false, found = false;
  for (std::string line; std::getline(in, line);) {
    const std::string t = Trim(line);
    if (!t.empty() && t.front() == '[') {
      inSection = Lower(t) == Lower(name);
      found = found || inSection;
      continue;
    }
    const std::size_t split = t.find_first_of(":=");
    if (inSection && split != std::string::npos) keys.emplace(Lower(Trim(t.substr(0, split))), Trim(t.substr(split + 1)));
  }
  if (!found) return std::nullopt;
  return keys;
}

// ViSiON-3, internal/qwk/headers.go (parseHeadersDAT): lines split at LF,
// trimmed of CR and white space; "[hex]" starts a section; a line is cut
// at its first ':', the key lower-cased.
std::map<std::string, std::string> ViSiONSection(const Received& r) {
  std::map<std::string, std::string> keys;
  std::istringstream in(r.HeadersDat);
  bool inSection = false;
  for (std::string line; std::getline(in, line);) {
    const std::string t = Trim(line);
    if (t.size() > 1 && t.front() == '[' && t.back() == ']') {
      inSection = std::strtoull(t.c_str() + 1, nullptr, 16) == r.Offset;
      continue;
    }
    const std::size_t colon = t.find(':');
    if (inSection && colon != std::string::npos) keys[Lower(Trim(t.substr(0, colon)))] = Trim(t.substr(colon + 1));
  }
  return keys;
}

// A field from the section, else from the header.
std::string FromSection(const std::map<std::string, std::string>& keys, const char* key, const std::string& header) {
  const auto it = keys.find(key);
  return it == keys.end() ? header : it->second;
}

struct Rule {
  const char* Importer;
  // True when the importer posts the message where and as the user wrote it.
  std::function<bool(const Received&)> Posts;
};

const std::vector<Rule>& Rules() {
  static const std::vector<Rule> rules = {
      // Synchronet, src/sbbs3/un_rep.cpp: a post on a sub-board with status
      // '*' or '+' is refused ("private posts not allowed") unless the
      // sub-board allows private posts, which a new sub-board does not.
      {"Synchronet: private post on a sub-board",
       [](const Received& r) { return !IsConferencePost(r) || (r.Header[0] != '*' && r.Header[0] != '+'); }},
      // Synchronet, src/sbbs3/un_rep.cpp: a private post to a blank
      // addressee or to "ALL" is refused ("no to user").
      {"Synchronet: private post to nobody or all",
       [](const Received& r) {
         const std::string to = Field(r.Header, 21, 25);
         return !IsConferencePost(r) || (r.Header[0] != '*' && r.Header[0] != '+') || (!to.empty() && to != "ALL");
       }},
      // Synchronet, src/sbbs3/un_rep.cpp: conference 0 (atoi of bytes 1-7)
      // is e-mail, sent to the user the trimmed addressee names; no name
      // matches no user, and the message is dropped ("unknown user").
      {"Synchronet: e-mail to an addressee",
       [](const Received& r) { return IsConferencePost(r) || !Field(r.Header, 21, 25).empty(); }},
      // WWIV, bbs/qwk/qwk_reply.cpp: a post to a sub other than 0 whose
      // status is neither ' ' nor '-' is "marked PRIVATE", and the user is
      // asked "Route into E-Mail?" for each one.
      {"WWIV: no e-mail prompt for a post",
       [](const Received& r) { return !IsConferencePost(r) || r.Header[0] == ' ' || r.Header[0] == '-'; }},
      // Synchronet, src/sbbs3/un_rep.cpp, and WWIV, bbs/qwk/qwk_reply.cpp,
      // take the conference from the decimal text of bytes 1-7 (atoi);
      // ViSiON-3, internal/qwk/reader.go, from the word in bytes 123-124.
      {"every importer: the conference the user wrote",
       [](const Received& r) {
         const unsigned word = static_cast<unsigned char>(r.Header[123]) |
                               static_cast<unsigned char>(r.Header[124]) << 8;
         return AtoiField(r.Header) == r.Sent->Conference && word == r.Sent->Conference;
       }},
      // ViSiON-3, internal/qwk/reader.go (decodeQWKBody): the text records
      // with trailing blanks trimmed, and only blanks, 0xE3 as a line end,
      // then trimmed of white space, which 0x00 is not.
      {"ViSiON-3: the text as written",
       [](const Received& r) {
         std::string text = r.Text;
         while (!text.empty() && text.back() == ' ') text.pop_back();
         text = LineEndsAsLf(text);
         while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
         return text == Written(*r.Sent);
       }},
      // ENiGMA, core/qwk_mail_packet.js: 0xE3 as a line end, the decoded
      // text trimmed with trimEnd(), which leaves 0x00 bytes in place.
      {"ENiGMA: the text as written",
       [](const Received& r) {
         std::string text = LineEndsAsLf(r.Text);
         while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
         return text == Written(*r.Sent);
       }},
      // Synchronet, src/sbbs3/qwktomsg.cpp l.171-176: once HEADERS.DAT is
      // there, a message without its section is refused ("missing header
      // section").
      {"Synchronet: a section for every message",
       [](const Received& r) { return r.HeadersDat.empty() || SynchronetSection(r).has_value(); }},
      // Synchronet, src/sbbs3/qwktomsg.cpp l.59-62 and l.73-74: the section's
      // To and Subject, where there are any, else the trimmed 25 bytes of
      // the header (l.181-182, l.204-217).
      {"Synchronet: the whole addressee and subject",
       [](const Received& r) {
         const auto keys = SynchronetSection(r).value_or(std::map<std::string, std::string>{});
         return FromSection(keys, "to", Field(r.Header, 21, 25)) == r.Sent->To &&
                FromSection(keys, "subject", Field(r.Header, 71, 25)) == r.Sent->Subject;
       }},
      // Synchronet, src/sbbs3/qwktomsg.cpp l.41-44 and l.323-325: "Utf8:
      // true" makes LF the line end, else it is 0xE3 (l.355-372: each one
      // becomes CR LF, blank lines at the top are dropped, l.399-401 trailing
      // blanks and the last CR LF go); l.481-490 mark a text of valid
      // non-ASCII UTF-8 as UTF-8, which the text then must be whole.
      {"Synchronet: the text as written",
       [](const Received& r) {
         const auto keys = SynchronetSection(r).value_or(std::map<std::string, std::string>{});
         const char newline = Lower(FromSection(keys, "utf8", "")) == "true" ? '\n' : '\xE3';
         std::string body;
         for (char c : r.Text) {
           if (c == newline) {
             if (!body.empty()) body += '\n';
           } else if (c != '\0') {
             body += c;
           }
         }
         while (!body.empty() && (body.back() == ' ' || body.back() == '\n')) body.pop_back();
         std::string written = Written(*r.Sent);
         while (!written.empty() && written.front() == '\n') written.erase(0, 1);
         return body == written;
       }},
      // ViSiON-3, internal/qwk/reader.go l.152-161: the section's Subject
      // and To, where not empty, over the trimmed header fields.
      {"ViSiON-3: the whole addressee and subject",
       [](const Received& r) {
         const auto keys = ViSiONSection(r);
         return FromSection(keys, "to", Field(r.Header, 21, 25)) == r.Sent->To &&
                FromSection(keys, "subject", Field(r.Header, 71, 25)) == r.Sent->Subject;
       }},
      // icy_board, through jamjam src/qwk/qwk_message.rs (QwkMessage::read,
      // l.101-150): the header's 25 bytes, or "To: " and "Subject: " lines
      // at the top of the text, which it reads no HEADERS.DAT for.
      {"icy_board: the whole addressee and subject",
       [](const Received& r) {
         return Field(r.Header, 21, 25) == r.Sent->To && Field(r.Header, 71, 25) == r.Sent->Subject;
       }},
      // ENiGMA, core/qwk_mail_packet.js: bytes 8-20 are parsed as the time
      // stamp with the form 'MM-DD-YYHH:mm'.
      {"ENiGMA: a date and time it can parse",
       [](const Received& r) {
         const std::string t = r.Header.substr(8, 13);
         auto digits = [&](std::size_t at) { return std::isdigit(static_cast<unsigned char>(t[at])) &&
                                                    std::isdigit(static_cast<unsigned char>(t[at + 1])); };
         if (!digits(0) || t[2] != '-' || !digits(3) || t[5] != '-' || !digits(6) || !digits(8) || t[10] != ':' ||
             !digits(11))
           return false;
         const int month = std::stoi(t.substr(0, 2)), day = std::stoi(t.substr(3, 2));
         return month >= 1 && month <= 12 && day >= 1 && day <= 31 && std::stoi(t.substr(8, 2)) < 24 &&
                std::stoi(t.substr(11, 2)) < 60;
       }},
  };
  return rules;
}

std::string Header(const std::string& to, const std::string& date, const std::string& time,
                   const std::string& conference, const std::string& subject = "A subject") {
  return ":::HEADER:::\r\n" + to + "\r\nMe\r\n" + subject + "\r\n" + date + "\r\n" + time + "\r\n" + conference +
         "\r\n";
}

const std::string LongTo = "John Doe of the Northern Branch";                            // 31 bytes
const std::string LongSubject = "Re: the new file area rules and the upload ratio question";  // 57 bytes
const std::string Kana = "\xE3\x81\x93\xE3\x82\x93\xE3\x81\xAB\xE3\x81\xA1\xE3\x81\xAF";  // こんにちは
const std::string World = "\xE4\xB8\x96\xE7\x95\x8C\xE3\x80\x82";                      // 世界。

// What becomes of a reply in the run.
enum class Outcome {
  Posted,   // packed, and every importer posts it as written
  Warned,   // packed, and named in a warning: some importer cannot place it
  Refused,  // not packed: it would be posted elsewhere; named with the reason
};

struct Case {
  Reply Sent;
  Outcome Expected;
  // The importers that cannot show it as written, as README says: their
  // rules must fail, and only theirs.
  std::vector<std::string> CannotShow = {};
  bool HeadersFile = false;  // the archive holds HEADERS.DAT
};

std::vector<Case> Cases() {
  return {
      {{"public reply to all", Header("All", "12-24-26", "09:15", "7") + "Hello all\r\n", 7, "ALL", {"Hello all"}},
       Outcome::Posted},
      {{"reply to a person", Header("john doe", "12-24-26", "23:59", "12") + "Hi John\r\n\r\nBye\r\n", 12,
        "JOHN DOE", {"Hi John", "", "Bye"}},
       Outcome::Posted},
      {{"e-mail to the sysop", Header("Sysop", "01-02-27", "00:00", "0") + "Private word\r\n", 0, "SYSOP",
        {"Private word"}},
       Outcome::Posted},
      {{"a date in ISO form", Header("All", "2026-12-25", "10:00", "3") + "Merry\r\n", 3, "ALL", {"Merry"}},
       Outcome::Posted},
      {{"a date in no known form", Header("All", "25.12.26", "10:00", "3") + "Merry\r\n", 3, "ALL", {"Merry"}},
       Outcome::Warned},
      {{"text that fills its last record", Header("All", "", "", "65535") + std::string(127, 't') + "\r\n", 65535,
        "ALL", {std::string(127, 't')}},
       Outcome::Posted},
      {{"no header block", "Just text\r\n", 0, "", {"Just text"}, ""}, Outcome::Warned},
      {{"a long addressee and subject", Header(LongTo, "", "", "7", LongSubject) + "Hello\r\n", 7,
        "JOHN DOE OF THE NORTHERN BRANCH", {"Hello"}, LongSubject},
       Outcome::Posted,
       {"icy_board: the whole addressee and subject"},
       true},
      {{"UTF-8 text without the byte 0xE3", Header("All", "", "", "7", "Gr\xC3\xBC\xC3\x9F""e") + "Caf\xC3\xA9\r\n", 7,
        "ALL", {"Caf\xC3\xA9"}, "Gr\xC3\xBC\xC3\x9F""e"},
       Outcome::Posted},
      {{"Japanese text", Header("All", "", "", "7", Kana) + Kana + World + "\r\n\r\n" + World + "\r\n", 7, "ALL",
        {Kana + World, "", World}, Kana},
       Outcome::Posted,
       {"ViSiON-3: the text as written", "ENiGMA: the text as written"},
       true},
      {{"a conference out of range", Header("All", "", "", "70000") + "Lost\r\n", 70000, "ALL", {"Lost"}},
       Outcome::Refused},
  };
}

std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// The archiver of a run: the archive holds the packet, and the headers
// file as HEADERS.DAT when the command line names it ("FILE=ENTRY").
std::function<int(const std::string&, const std::string&)> Archiver(FakePlatform& fake, std::string& packet,
                                                                    std::string& headers) {
  return [&fake, &packet, &headers](const std::string&, const std::string& tail) {
    const std::vector<std::string> w = Words(tail);
    packet = fake.FileBytes(w[3]);
    std::vector<TestZipEntry> entries{{w[3], packet}};
    headers.clear();
    if (w.size() > 4) {
      const std::size_t eq = w[4].find('=');
      headers = fake.FileBytes(w[4].substr(0, eq));
      entries.emplace_back(w[4].substr(eq + 1), headers);
    }
    fake.AddFile(w[2], TestZip(entries));
    return 0;
  };
}

// A door with an empty VXPOST on the fake, the shell hook set and
// nothing shown on the screen.
void SetUpDoor(FakePlatform& fake) {
  fake.Display = false;
  fake.Env["COMSPEC"] = "C:\\VXCMD.EXE";
  fake.AddDirectory("VXPOST");
  InitShell();
}

}  // namespace

TEST(ReceivingBbs, EveryReplyIsPostedAsWrittenOrNamedBeforeTheUpload) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.Sent.Name);
    FakePlatform fake;
    ScopedPlatform use(&fake);
    SetUpDoor(fake);
    fake.AddFile("VXPOST\\REPLY.MSG", c.Sent.Source);
    std::string packet, headers;
    fake.OnRun = Archiver(fake, packet, headers);
    try {
      ExportMessages("MYBBS");
    } catch (const ProgramHalt&) {
    }
    const bool named = fake.ErrorOut.find("VXPOST/REPLY.MSG") != std::string::npos;
    const packet_walk::PacketWalk walk = packet_walk::WalkPacket(packet, "MYBBS");
    if (c.Expected == Outcome::Refused) {
      EXPECT_TRUE(packet.empty()) << "packed";
      EXPECT_TRUE(named) << fake.ErrorOut;
      continue;
    }
    ASSERT_TRUE(walk.Ok) << walk.Fault;
    ASSERT_EQ(walk.Messages.size(), 1u);
    const packet_walk::WalkedMessage& m = walk.Messages[0];
    const Received received{&c.Sent, m.Header, packet.substr(2 * 128), headers};
    EXPECT_EQ(Field(m.Header, 21, 25), Trim(c.Sent.To.substr(0, 25)));
    EXPECT_EQ(!headers.empty(), c.HeadersFile) << "the archive holds HEADERS.DAT";
    bool allPost = true;
    for (const Rule& rule : Rules()) {
      const bool posts = rule.Posts(received);
      allPost = allPost && posts;
      if (c.Expected == Outcome::Posted) {
        const bool cannot = std::find(c.CannotShow.begin(), c.CannotShow.end(), rule.Importer) != c.CannotShow.end();
        EXPECT_EQ(posts, !cannot) << rule.Importer;
      }
    }
    EXPECT_EQ(named, c.Expected == Outcome::Warned) << fake.ErrorOut;
    if (c.Expected == Outcome::Warned && allPost) {
      // A warning about a date no BBS reads: the header has the run's date.
      EXPECT_NE(fake.ErrorOut.find("the header has the run's date"), std::string::npos) << fake.ErrorOut;
    }
  }
}

// A packet left over from a packing that failed, then a run that adds
// replies with long fields: once HEADERS.DAT is there, the left-over
// messages get their sections too, from their headers, and every importer
// that reads the file posts every message with its whole fields.
TEST(ReceivingBbs, ALeftOverPacketAndNewLongFieldsAllReachTheBbs) {
  const std::vector<Reply> sent = {
      {"left over", Header("Sysop", "", "", "0", "Short") + "First\r\n", 0, "SYSOP", {"First"}, "Short"},
      {"new and long", Header(LongTo, "", "", "7", LongSubject) + "Second\r\n", 7,
       "JOHN DOE OF THE NORTHERN BRANCH", {"Second"}, LongSubject},
      {"new, Japanese", Header("All", "", "", "3", Kana + LongSubject) + World + "\r\n", 3, "ALL", {World},
       Kana + LongSubject},
  };
  FakePlatform fake;
  ScopedPlatform use(&fake);
  SetUpDoor(fake);
  fake.AddFile("VXPOST\\A.MSG", sent[0].Source);
  fake.OnRun = [](const std::string&, const std::string&) { return 1; };
  EXPECT_THROW(ExportMessages("MYBBS"), ProgramHalt);
  ASSERT_TRUE(fake.HasFile("MYBBS.MSG")) << fake.ErrorOut;
  EXPECT_FALSE(fake.HasFile("MYBBS.HDR"));

  fake.AddFile("VXPOST\\B.MSG", sent[1].Source);
  fake.AddFile("VXPOST\\C.MSG", sent[2].Source);
  std::string packet, headers;
  fake.OnRun = Archiver(fake, packet, headers);
  try {
    ExportMessages("MYBBS");
  } catch (const ProgramHalt& halt) {
    EXPECT_EQ(halt.ExitCode, 0) << fake.ErrorOut;
  }
  EXPECT_FALSE(fake.HasFile("MYBBS.HDR")) << "retired with the packet";
  const packet_walk::PacketWalk walk = packet_walk::WalkPacket(packet, "MYBBS");
  ASSERT_TRUE(walk.Ok) << walk.Fault;
  ASSERT_EQ(walk.Messages.size(), sent.size());
  ASSERT_FALSE(headers.empty());
  std::size_t offset = 128;
  for (std::size_t i = 0; i < sent.size(); ++i) {
    SCOPED_TRACE(sent[i].Name);
    const packet_walk::WalkedMessage& m = walk.Messages[i];
    const Received received{&sent[i], m.Header, packet.substr(offset + 128, (m.Blocks - 1) * 128), headers, offset};
    for (const Rule& rule : Rules()) {
      const std::string importer = rule.Importer;
      if (importer.rfind("Synchronet", 0) == 0 || importer.rfind("ViSiON-3: the whole", 0) == 0) {
        EXPECT_TRUE(rule.Posts(received)) << importer;
      }
    }
    offset += m.Blocks * 128;
  }
}

// For a BBS that refuses anything but the message file in the archive,
// --no-headers-file packs it alone: the header keeps the cut fields, and
// the headers file goes with the packet all the same.
TEST(ReceivingBbs, WithoutTheHeadersFileTheArchiveHoldsThePacketAlone) {
  FakePlatform fake;
  ScopedPlatform use(&fake);
  SetUpDoor(fake);
  fake.AddFile("VXPOST\\A.MSG", Header(LongTo, "", "", "7", LongSubject) + "Hello\r\n");
  std::string packet, headers, tail;
  const auto archiver = Archiver(fake, packet, headers);
  fake.OnRun = [&](const std::string& path, const std::string& t) {
    tail = t;
    return archiver(path, t);
  };
  RunOptions options;
  options.NoHeadersFile = true;
  try {
    ExportMessages("MYBBS", options);
  } catch (const ProgramHalt& halt) {
    EXPECT_EQ(halt.ExitCode, 0) << fake.ErrorOut;
  }
  EXPECT_EQ(Words(tail).size(), 4u) << tail;
  EXPECT_TRUE(headers.empty());
  EXPECT_FALSE(fake.HasFile("MYBBS.HDR"));
  EXPECT_FALSE(fake.HasFile("MYBBS.MSG"));
  const packet_walk::PacketWalk walk = packet_walk::WalkPacket(packet, "MYBBS");
  ASSERT_TRUE(walk.Ok) << walk.Fault;
  EXPECT_EQ(Field(walk.Messages.at(0).Header, 71, 25), LongSubject.substr(0, 25));
}
