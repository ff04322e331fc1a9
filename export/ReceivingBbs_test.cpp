// The packets a run makes, read the way the BBSes that import them read
// them: a table of replies against a table of the importers' rules.  Every
// reply the user addressed must come through every rule as it was written;
// one that some BBS cannot place must have been named in a warning, and
// one that would land in the wrong place must not be packed at all.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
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
  std::string To;                  // upper case, as the header carries it
  std::vector<std::string> Lines;  // of message text
};

// One message as an importer sees it in the packet.
struct Received {
  const Reply* Sent;
  std::string Header;  // 128 bytes
  std::string Text;    // the text records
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
                   const std::string& conference) {
  return ":::HEADER:::\r\n" + to + "\r\nMe\r\nA subject\r\n" + date + "\r\n" + time + "\r\n" + conference + "\r\n";
}

// What becomes of a reply in the run.
enum class Outcome {
  Posted,   // packed, and every importer posts it as written
  Warned,   // packed, and named in a warning: some importer cannot place it
  Refused,  // not packed: it would be posted elsewhere; named with the reason
};

struct Case {
  Reply Sent;
  Outcome Expected;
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
      {{"no header block", "Just text\r\n", 0, "", {"Just text"}}, Outcome::Warned},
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

}  // namespace

TEST(ReceivingBbs, EveryReplyIsPostedAsWrittenOrNamedBeforeTheUpload) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.Sent.Name);
    FakePlatform fake;
    ScopedPlatform use(&fake);
    fake.Display = false;
    fake.Env["COMSPEC"] = "C:\\VXCMD.EXE";
    fake.AddDirectory("VXPOST");
    fake.AddFile("VXPOST\\REPLY.MSG", c.Sent.Source);
    InitShell();
    std::string packet;
    fake.OnRun = [&](const std::string&, const std::string& tail) {
      const std::vector<std::string> w = Words(tail);
      packet = fake.FileBytes(w[3]);
      fake.AddFile(w[2], TestZip({{w[3], packet}}));
      return 0;
    };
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
    const Received received{&c.Sent, m.Header, packet.substr(2 * 128)};
    EXPECT_EQ(Field(m.Header, 21, 25), c.Sent.To);
    bool allPost = true;
    for (const Rule& rule : Rules()) {
      const bool posts = rule.Posts(received);
      allPost = allPost && posts;
      if (c.Expected == Outcome::Posted) {
        EXPECT_TRUE(posts) << rule.Importer;
      }
    }
    EXPECT_EQ(named, c.Expected == Outcome::Warned) << fake.ErrorOut;
    if (c.Expected == Outcome::Warned && allPost) {
      // A warning about a date no BBS reads: the header has the run's date.
      EXPECT_NE(fake.ErrorOut.find("the header has the run's date"), std::string::npos) << fake.ErrorOut;
    }
  }
}
