#include "export/door/SettlePlan.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <source_location>
#include <unordered_map>

#include "export/packet/Conversion.h"
#include "export/packet/ConvertMessage.h"
#include "export/DoorFiles.h"
#include "export/packet/HeaderSections.h"
#include "export/packet/ReplyPacketFormat.h"
#include "export/door/ReplySources.h"
#include "export/packet/SourceMessage.h"
#include "export/packet/TextRecords.h"
#include "platform/DirSearch.h"
#include "platform/DosErrors.h"
#include "platform/RunTimeError.h"
#include "util/Files.h"

namespace {

using Line = SettleFacts::Line;

std::uint64_t StartOf(const LeftOverSurvey::Message& m) { return static_cast<std::uint64_t>(m.At) * RecordSize; }
std::uint64_t EndOf(const LeftOverSurvey::Message& m) {
  return (static_cast<std::uint64_t>(m.At) + m.Count) * RecordSize;
}

// The text stream of a source, as its conversion writes it into the text
// records: each line followed by the line-end byte it chooses.  What the
// reading found besides (the header block, the file's identity) stays in m.
std::string StreamOfSource(Conversion& m, const std::string& source) {
  m.SourcePath = source;
  std::string stream;
  LineEndChoice choice;
  std::vector<std::size_t> lineEnds;
  try {
    ReadSourceLines(m, [&](const ShortString<255>& line) {
      choice.See(line.View());
      AppendLineToStream(stream, line.View());
      lineEnds.push_back(stream.size() - 1);
    });
    for (std::size_t at : lineEnds) stream[at] = static_cast<char>(choice.Byte());
  } catch (RunTimeError& e) {
    if (e.File.empty()) e.File = source;
    throw;
  }
  return stream;
}

std::string StreamOfSource(const std::string& source) { return StreamOfSource(*std::make_unique<Conversion>(), source); }

// How the text records of a message compare with a source's stream: the
// same record for record (the fill after the text of this version or an
// earlier one); the same but for records of 0x00 bytes only, which a power
// cut in the middle of the message's flush leaves; or not the same.
Line::Text CompareText(RecordFile& packet, const LeftOverSurvey::Message& message, const std::string& stream) {
  if (MessageRecordsFor(stream.size()) != message.Count) return Line::Text::Other;
  bool torn = false;
  Record r;
  for (std::uint32_t i = 1; i < message.Count; ++i) {
    ReadRecordAt(packet, message.At + i, r);
    const std::size_t from = (i - 1) * RecordSize;
    const std::size_t text = std::min<std::size_t>(RecordSize, stream.size() - from);
    const auto fill = r.begin() + static_cast<std::ptrdiff_t>(text);
    const std::uint8_t fillByte = fill == r.end() ? TextFillByte : *fill;
    const bool same = std::memcmp(r.data(), stream.data() + from, text) == 0 &&
                      (fillByte == TextFillByte || fillByte == OldTextFillByte) &&
                      std::all_of(fill, r.end(), [&](std::uint8_t b) { return b == fillByte; });
    if (same) continue;
    if (!std::all_of(r.begin(), r.end(), [](std::uint8_t b) { return b == 0; })) return Line::Text::Other;
    torn = true;
  }
  return torn ? Line::Text::Torn : Line::Text::Carries;
}

// Whether a message's header carries what a source's header block gave
// it: the conference, the addressee, the sender and the subject.  The
// date, the time and the private mark may be the run's.
bool HeaderFromSource(RecordFile& packet, const LeftOverSurvey::Message& message, const Conversion& read) {
  Record header;
  ReadRecordAt(packet, message.At, header);
  const Record made = MessageHeader(read);
  for (const HeaderField field : {HeaderConferenceText, HeaderTo, HeaderFrom, HeaderSubject, HeaderConferenceWord})
    if (!std::equal(header.begin() + static_cast<std::ptrdiff_t>(field.Offset),
                    header.begin() + static_cast<std::ptrdiff_t>(field.Offset + field.Width),
                    made.begin() + static_cast<std::ptrdiff_t>(field.Offset)))
      return false;
  return true;
}

// The file now under a line's name, when it is not the one the line names
// but holds the same reply: a regular file of the size the line gives,
// whose text and header block make the line's message.  No copy of the
// door keeps the inode, and a copy may round the modification time or
// drop it, so neither can tell it from the reply taken.  Its identity, as
// it was read.
std::optional<FileIdentity> SameReplyUnderTheName(RecordFile& packet, const LeftOverSurvey::Message& message,
                                                  const TakenReply& line) {
  const std::string source = SourcePath(line.Name);
  FileIdentity there;
  if (Machine().IdentityAt(source, &there) != 0 || there.Kind != EntryKind::Regular ||
      there.Size != line.Source.Size)
    return std::nullopt;
  const auto read = std::make_unique<Conversion>();
  try {
    const std::string stream = StreamOfSource(*read, source);
    if (read->SourceIdentity != there || CompareText(packet, message, stream) != Line::Text::Carries) return std::nullopt;
  } catch (const RunTimeError&) {
    // One that cannot be read, or that this version refuses, is not known
    // to be the reply.
    return std::nullopt;
  }
  read->BlockCount = message.Count;
  if (!HeaderFromSource(packet, message, *read)) return std::nullopt;
  return there;
}

// The text stream a message's records hold, without the fill after it;
// empty, and false, when what follows the last line end is no fill.
bool StreamOfMessage(RecordFile& packet, const LeftOverSurvey::Message& message, std::string* stream) {
  stream->clear();
  Record r;
  for (std::uint32_t i = 1; i < message.Count; ++i) {
    ReadRecordAt(packet, message.At + i, r);
    stream->append(reinterpret_cast<const char*>(r.data()), r.size());
  }
  // Either line end: a text whose lines end with LF holds no line-end byte
  // after its last line, and one whose lines end with 0xE3 holds no LF.
  const char lineEnds[] = {static_cast<char>(LineEndByte), static_cast<char>(LineFeedByte), '\0'};
  const std::size_t lastEnd = stream->find_last_of(lineEnds);
  const std::size_t end = lastEnd == std::string::npos ? 0 : lastEnd + 1;
  const std::string_view fill = std::string_view(*stream).substr(end);
  if (!fill.empty() && fill.find_first_not_of(fill[0]) != std::string_view::npos) return false;
  if (!fill.empty() && fill[0] != static_cast<char>(TextFillByte) && fill[0] != static_cast<char>(OldTextFillByte))
    return false;
  // The fill never reaches a whole record: that record would not be there.
  if (fill.size() >= RecordSize) return false;
  stream->resize(end);
  return true;
}

// The replies in VXPOST that might hold a message no line claims, by the
// hash of their text streams; each one holds at most one message.  A
// message a power cut tore (text records of 0x00 bytes in it) is held by a
// reply of as many records whose text it carries but for those.
class ReplyTexts {
 public:
  explicit ReplyTexts(const std::vector<std::string>& claimed) {
    SearchRec entry;
    for (bool more = SearchFound(FindFirst(SourcePattern, AttrAnyFile, entry), SourceDirectoryName); more;
         more = SearchFound(FindNext(entry), SourceDirectoryName)) {
      const std::string name = entry.Name.Str();
      if (SkipOf(entry) != EntrySkip::None || (entry.Attr & AttrDirectory) != 0) continue;
      if (std::find(claimed.begin(), claimed.end(), name) != claimed.end()) continue;
      try {
        const std::string stream = StreamOfSource(SourcePath(name));
        ByHash.emplace(std::hash<std::string>{}(stream), Replies.size());
        Replies.push_back({name, static_cast<std::uint32_t>(MessageRecordsFor(stream.size()))});
      } catch (const RunTimeError&) {
        // One that cannot be read holds nothing for sure.
      }
    }
  }
  // Whether an unclaimed reply holds the message; it is then claimed.
  bool Take(RecordFile& packet, const LeftOverSurvey::Message& message) {
    std::string stream;
    if (StreamOfMessage(packet, message, &stream)) {
      const auto [from, to] = ByHash.equal_range(std::hash<std::string>{}(stream));
      for (auto it = from; it != to; ++it)
        if (Holds(packet, message, it->second, Line::Text::Carries)) return true;
    }
    if (!Torn(packet, message)) return false;
    for (std::size_t i = 0; i < Replies.size(); ++i)
      if (Replies[i].Count == message.Count && Holds(packet, message, i, Line::Text::Torn)) return true;
    return false;
  }

 private:
  struct Reply {
    std::string Name;
    std::uint32_t Count = 0;  // of the message it makes
    bool Claimed = false;
  };
  std::vector<Reply> Replies;
  std::unordered_multimap<std::size_t, std::size_t> ByHash;

  bool Holds(RecordFile& packet, const LeftOverSurvey::Message& message, std::size_t i, Line::Text how) {
    if (Replies[i].Claimed) return false;
    try {
      if (CompareText(packet, message, StreamOfSource(SourcePath(Replies[i].Name))) != how) return false;
    } catch (const RunTimeError&) {
      return false;
    }
    Replies[i].Claimed = true;
    return true;
  }
  static bool Torn(RecordFile& packet, const LeftOverSurvey::Message& message) {
    Record r;
    for (std::uint32_t i = 1; i < message.Count; ++i) {
      ReadRecordAt(packet, message.At + i, r);
      if (std::all_of(r.begin(), r.end(), [](std::uint8_t b) { return b == 0; })) return true;
    }
    return false;
  }
};

// Which whole message of the survey is each line's: the one that begins
// where the line says, unless a later line says the packet was cut back
// into it (it was taken back out, whatever stands there now) or the next
// line does not begin where it ends.
std::vector<std::optional<std::size_t>> MessagesOfLines(const std::vector<TakenReply>& lines,
                                                         const LeftOverSurvey& survey) {
  std::vector<std::optional<std::size_t>> of(lines.size());
  std::map<std::uint32_t, std::size_t> byStart;
  for (std::size_t k = 0; k < survey.Messages.size(); ++k) byStart[survey.Messages[k].At] = k;
  // The least packet length a later line gives: past every message when
  // there is none.
  std::vector<std::uint64_t> leastLater(lines.size(), UINT64_MAX);
  for (std::size_t i = lines.size(); i-- > 1;) leastLater[i - 1] = std::min(leastLater[i], lines[i].PacketBytes);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::uint64_t before = lines[i].PacketBytes;
    if (before % RecordSize != 0) break;
    if (IsFrom(lines[i])) continue;
    const auto it = byStart.find(before == 0 ? 1u : static_cast<std::uint32_t>(before / RecordSize));
    if (it == byStart.end()) continue;
    const std::uint64_t end = EndOf(survey.Messages[it->second]);
    if (i + 1 < lines.size() && lines[i + 1].PacketBytes != end) continue;
    if (leastLater[i] < end) continue;
    of[i] = it->second;
  }
  return of;
}

// Whether a line's reply stands under its name in VXPOST: the file it was
// read from, unchanged, or a copy of it.
bool ReplyUnderItsName(const Line& l) { return l.Now == SourceNow::AsTaken || l.Copy; }

// Lowers a cut to `at`; a packet not cut yet is cut there.
void CutNoLaterThan(std::optional<std::uint64_t>& cut, std::uint64_t at) { cut = cut ? std::min(*cut, at) : at; }

// A refusal of the packet, with what the user is to do about it.
std::string RefusalWithAdvice(const std::string& packet, const std::string& what) {
  return what + ".  Nothing was changed: move " + packet +
         " away and look at what it holds (it may be the only copy of replies), then run vxpack again.";
}

std::string RefusePacket(const std::string& id, const std::string& why) {
  const std::string packet = DoorFiles(id).Packet;
  return RefusalWithAdvice(packet, packet + " cannot be used as it stands: " + why);
}

// Ends the run: the settle was about to act against its own rule.
[[noreturn]] void Broken(const std::string& file, const std::string& what,
                         std::source_location where = std::source_location::current()) {
  throw RunTimeError{RtInternalError, CodeLocation::From(where), file, "internal error: " + what};
}

// Whether the packet still holds a whole message of this length there.
bool StandsWhole(const std::string& packetPath, const LeftOverSurvey::Message& message) {
  RecordFile packet;
  AssignFile(packet, packetPath);
  OpenToRead(packet);
  Record header;
  const bool whole = EndOf(message) <= FileSizeInBytes(packet) && ReadRecordAt(packet, message.At, header) &&
                     BlockCountOfOwnHeader(header) == message.Count;
  CloseFile(packet);
  return whole;
}

}  // namespace

SettleFacts GatherSettleFacts(const ShortString<8>& bbsId) {
  SettleFacts f;
  f.Id = bbsId.Str();
  f.Record = ReadTakenRecord(bbsId);
  const std::string packetPath = DoorFiles(f.Id).Packet;
  if (!Exists(packetPath)) return f;
  f.HavePacket = true;
  RecordFile packet;
  AssignFile(packet, packetPath);
  OpenToRead(packet);
  const std::vector<TakenReply> none;
  const std::vector<TakenReply>& lines = f.Record.Known ? f.Record.Lines : none;
  // A new packet that a power cut caught before its first flush may not
  // even have its first record.
  const auto lastFrom = std::find_if(lines.rbegin(), lines.rend(), [](const TakenReply& t) { return IsFrom(t); });
  const bool unflushed = f.Record.Batched && lastFrom != lines.rend() && lastFrom->PacketBytes == 0;
  f.Survey = SurveyLeftOver(packet, FileSizeInBytes(packet), bbsId, unflushed);
  for (const LeftOverSurvey::Message& m : f.Survey.Messages) f.Messages.push_back({m, true, std::nullopt, false});
  for (const LeftOverSurvey::Message& m : f.Survey.Later) f.Messages.push_back({m, false, std::nullopt, false});
  const std::vector<std::optional<std::size_t>> of = MessagesOfLines(lines, f.Survey);
  f.Lines.resize(lines.size());
  std::vector<std::string> claimedNames;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (IsFrom(lines[i])) continue;
    Line& l = f.Lines[i];
    l.Message = of[i];
    l.Now = SourceNowOf(lines[i]);
    if (!l.Message) continue;
    f.Messages[*l.Message].Line = i;
    const LeftOverSurvey::Message& message = f.Messages[*l.Message].At;
    if (l.Now == SourceNow::Changed) {
      l.Copy = SameReplyUnderTheName(packet, message, lines[i]);
      if (l.Copy) {
        l.Holds = Line::Text::Carries;
        claimedNames.push_back(lines[i].Name);
      }
    }
    if (l.Now != SourceNow::AsTaken) continue;
    claimedNames.push_back(lines[i].Name);
    try {
      l.Holds = CompareText(packet, message, StreamOfSource(SourcePath(lines[i].Name)));
    } catch (const RunTimeError& e) {
      if (e.Code != RtRangeCheckError) throw;
      l.Holds = Line::Text::Refused;
    }
  }
  // Only a message the record's run may have written can be cut: one
  // past where its first line puts the packet.
  std::unique_ptr<ReplyTexts> texts;
  for (SettleFacts::Message& m : f.Messages) {
    if (m.Line || lines.empty() || StartOf(m.At) < lines.front().PacketBytes) continue;
    if (!texts) texts = std::make_unique<ReplyTexts>(claimedNames);
    m.Matched = texts->Take(packet, m.At);
  }
  CloseFile(packet);
  return f;
}

namespace {

// The record's lines as the settle reads them: none from a record of a
// format this program never wrote.
const std::vector<TakenReply>& LinesOf(const SettleFacts& f) {
  static const std::vector<TakenReply> none;
  return f.Record.Known ? f.Record.Lines : none;
}

// Which messages of the packet have their replies in VXPOST to be taken
// again, and so where the packet may be cut.
class RepliesInVxpost {
 public:
  explicit RepliesInVxpost(const SettleFacts& f) : F(f), Lines(LinesOf(f)) {}
  bool Holds(const SettleFacts::Message& m) const { return m.Line ? LineInVxpost(*m.Line) : m.Matched; }
  // A cut at c is allowed when every message from c on is still in VXPOST.
  bool CutAllowed(std::uint64_t c) const {
    return std::all_of(F.Messages.begin(), F.Messages.end(),
                       [&](const SettleFacts::Message& m) { return StartOf(m.At) < c || Holds(m); });
  }

 private:
  const SettleFacts& F;
  const std::vector<TakenReply>& Lines;
  bool LineInVxpost(std::size_t i) const {
    const Line& l = F.Lines[i];
    if (!ReplyUnderItsName(l)) return false;
    // The very file, unchanged, holds the reply even where a power cut
    // took the message's text; by an earlier format's line, only a file
    // that still holds the text is known to be it.
    return l.Holds == Line::Text::Carries || l.Holds == Line::Text::Refused ||
           (Lines[i].Identified && l.Holds == Line::Text::Torn);
  }
};

// Where the run that was cut off was taking replies: the batch begun at
// the last FROM line (a record of format 1 names each reply before its
// conversion), and where what the record does not name begins.
struct BatchInHand {
  std::optional<std::uint64_t> Start, Unnamed;
};
BatchInHand BatchCutOff(const SettleFacts& f) {
  const std::vector<TakenReply>& lines = LinesOf(f);
  BatchInHand batch;
  for (std::size_t i = lines.size(); i-- > 0;) {
    if (!f.Record.Batched || IsFrom(lines[i])) {
      batch.Start = lines[i].PacketBytes;
      break;
    }
  }
  if (f.Record.Batched && batch.Start) {
    const TakenReply& last = lines.back();
    const std::optional<std::size_t> m = f.Lines.back().Message;
    batch.Unnamed = IsFrom(last) || !m ? last.PacketBytes : EndOf(f.Messages[*m].At);
  }
  return batch;
}

// The sources the settle deletes: those whose whole messages stay before
// the cut, each with where the packet is cut should its deletion fail.
void PlanDeletions(const SettleFacts& f, const RepliesInVxpost& vxpost, std::optional<std::uint64_t> cut,
                   SettlePlan& plan) {
  const std::vector<TakenReply>& lines = LinesOf(f);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const Line& l = f.Lines[i];
    if (!l.Message || !ReplyUnderItsName(l) || l.Holds != Line::Text::Carries) continue;
    const LeftOverSurvey::Message& message = f.Messages[*l.Message].At;
    if (cut && EndOf(message) > *cut) continue;
    // A copy is deleted only as it was read.
    TakenReply source = lines[i];
    if (l.Copy) {
      source.Identified = true;
      source.Source = *l.Copy;
    }
    const bool fallBack = vxpost.CutAllowed(lines[i].PacketBytes);
    plan.Deletions.push_back({source, message, fallBack ? std::optional(lines[i].PacketBytes) : std::nullopt});
  }
}

}  // namespace

SettlePlan PlanSettle(const SettleFacts& f) {
  SettlePlan plan;
  plan.RemoveRecord = f.Record.There;
  if (!f.HavePacket) return plan;
  const LeftOverSurvey& s = f.Survey;
  auto refuse = [&](std::string line) {
    plan = SettlePlan{};
    plan.Refused = true;
    plan.Refusal = std::move(line);
    return plan;
  };
  if (s.After == LeftOverSurvey::Rest::Damaged) return refuse(RefusePacket(f.Id, s.Why));
  if (s.HoldsNoMessage()) {
    plan.DeletePacket = true;
    return plan;
  }
  const std::vector<TakenReply>& lines = LinesOf(f);
  const RepliesInVxpost vxpost(f);
  const BatchInHand batch = BatchCutOff(f);

  std::optional<std::uint64_t> cut;
  if (s.After == LeftOverSurvey::Rest::CutShort) {
    // A message cut short is a crash's only inside the batch in hand.
    const std::uint64_t tail = static_cast<std::uint64_t>(s.End) * RecordSize;
    if (!batch.Start || *batch.Start > tail)
      return refuse(RefusePacket(f.Id, s.Why + ", and no run was taking replies there"));
    if (!vxpost.CutAllowed(tail))
      return refuse(RefusePacket(f.Id, s.Why + ", and a whole message follows that no reply in VXPOST holds"));
    cut = tail;
  }
  if (batch.Unnamed && vxpost.CutAllowed(*batch.Unnamed)) CutNoLaterThan(cut, *batch.Unnamed);
  // A message whose text a power cut took goes back out, its reply taken
  // again; so does one whose reply this version refuses, to be left in
  // VXPOST with its reason rather than posted as an earlier version took it.
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const Line& l = f.Lines[i];
    const bool back = l.Holds == Line::Text::Refused || (lines[i].Identified && l.Holds == Line::Text::Torn);
    if (l.Message && l.Now == SourceNow::AsTaken && back && vxpost.CutAllowed(lines[i].PacketBytes))
      CutNoLaterThan(cut, lines[i].PacketBytes);
  }
  const auto beforeCut = [&](std::uint64_t at) { return !cut || at < *cut; };
  // Messages the record does not name that stay while replies in VXPOST
  // hold them would be posted twice: the record and the packet disagree.
  const DoorFiles files(f.Id);
  if (batch.Unnamed && beforeCut(*batch.Unnamed))
    for (const SettleFacts::Message& m : f.Messages)
      if (!m.Line && StartOf(m.At) >= *batch.Unnamed && beforeCut(StartOf(m.At)) && vxpost.Holds(m))
        return refuse(RefusalWithAdvice(
            files.Packet, files.Packet + " and " + files.Ledger + " do not agree: the message at record " +
                              std::to_string(m.At.At) + " of " + files.Packet +
                              " is held by a reply in VXPOST, and a later one the run that was cut off was "
                              "taking is held by none"));

  PlanDeletions(f, vxpost, cut, plan);
  for (const SettleFacts::Message& m : f.Messages) {
    if (!beforeCut(StartOf(m.At))) ++plan.MessagesCut;
    else if (m.Whole) ++plan.MessagesKept;
  }
  const std::uint64_t end = static_cast<std::uint64_t>(s.End) * RecordSize;
  if (cut && *cut < s.Bytes) plan.CutAt = cut;
  plan.KeptBytes = cut ? std::min(*cut, end) : end;
  if (plan.MessagesKept == 0) {
    plan.DeletePacket = true;
    plan.KeptBytes = 0;
  }
  return plan;
}

PacketFromBefore SettleDoor(const ShortString<8>& bbsId) {
  const SettleFacts facts = GatherSettleFacts(bbsId);
  const SettlePlan plan = PlanSettle(facts);
  if (plan.Refused) throw SettleRefused{plan.Refusal};
  return CarryOutSettle(facts, plan);
}

PacketFromBefore CarryOutSettle(const SettleFacts& facts, const SettlePlan& plan) {
  const std::string packetPath = DoorFiles(facts.Id).Packet;
  std::optional<std::uint64_t> cut = plan.CutAt;
  bool deleted = false;
  for (const SettlePlan::Deletion& d : plan.Deletions) {
    const std::string source = SourcePath(d.Source.Name);
    // A source goes only while its message stands whole in the packet.
    if (!StandsWhole(packetPath, d.Message)) Broken(source, "its message is no longer whole in " + packetPath);
    // Looked at again just before: one the door changed since stays, and
    // so does its message.
    if (!SourceUnchanged(d.Source)) continue;
    const int rc = EraseFile(source);
    if (rc == 0) {
      deleted = true;
      continue;
    }
    if (rc == DosFileNotFound) continue;
    if (!d.FallBack)
      throw RunTimeError{static_cast<std::uint16_t>(rc), CodeLocation::From(std::source_location::current()),
                         source, "it could not be deleted, and its message cannot be taken back out of " +
                                     packetPath + " without a later one whose reply is nowhere else"};
    CutNoLaterThan(cut, *d.FallBack);
    break;
  }
  if (deleted)
    if (const int rc = Machine().SyncDirectoryOf(std::string(SourcePattern)); rc != 0)
      throw RunTimeError{static_cast<std::uint16_t>(rc), CodeLocation::From(std::source_location::current()),
                         std::string(SourceDirectoryName)};
  std::uint64_t kept = cut ? std::min(plan.KeptBytes, *cut) : plan.KeptBytes;
  if (kept <= RecordSize) kept = 0;
  if (facts.HavePacket && (plan.DeletePacket || kept == 0)) CutPacketBack(packetPath, 0);
  else if (cut && *cut < facts.Survey.Bytes) CutPacketBack(packetPath, *cut);
  // The headers file, once the packet is settled: a section for each
  // message it kept.
  SettleSections(DoorFiles(facts.Id).Headers, packetPath);
  if (plan.RemoveRecord) {
    const std::string path = DoorFiles(facts.Id).Ledger;
    const int rc = Machine().Delete(path);
    if (rc != 0 && rc != DosFileNotFound) throw RunTimeError{static_cast<std::uint16_t>(rc),
                                                            CodeLocation::From(std::source_location::current()), path};
    // A mark a power cut brought back beside the packet, its sources gone
    // by now, would ask whether an archiver that never ran made an
    // archive; a record without one names replies all taken.
    if (rc == 0 && facts.Record.Packing && facts.HavePacket && !plan.DeletePacket) FlushDoorDirectory(path);
  }
  return PacketFromBefore{kept};
}
