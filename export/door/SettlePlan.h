#pragma once
// The settle: what a run does, before it takes any reply, with what an
// earlier run left in the door (the record <BBS ID>.TKN, the packet
// <BBS ID>.MSG, the sources still in VXPOST).  It is worked out first, from
// what is on the disk, as a plan, and only then carried out, so that the
// listing of a run to come shows exactly what the run will do.
//
// A message leaves the packet only while its reply is still in VXPOST to
// be taken again: named by the record, the very file it was read from,
// unchanged (a line of an earlier format: a file of the same size and time
// that still holds the message's text), or a file under its name of the
// same size that makes the very message; not named, a reply in VXPOST that
// holds its text.  Whatever else the record or the packet suggest, every
// other message stays.  doc/taken_replies_format.md has the whole protocol.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "export/packet/PacketRecovery.h"
#include "export/door/TakenReplies.h"
#include "platform/ShortString.h"

// What is on the disk, as far as the settle goes.
struct SettleFacts {
  std::string Id;
  TakenRecord Record;
  bool HavePacket = false;
  LeftOverSurvey Survey;
  // For each line of the record (none for a FROM line).
  struct Line {
    std::optional<std::size_t> Message;  // the whole message of Messages that is its
    SourceNow Now = SourceNow::Gone;
    // What the message is to the source: its text; its text but for what
    // a power cut took; something else; or the message of a reply that
    // this version refuses (an earlier one took it), which goes back out.
    enum class Text : std::uint8_t { Carries, Torn, Other, Refused } Holds = Text::Other;
    // Where another file stands under the line's name (a copy of the door
    // keeps no inode, and may round or drop the modification time) that
    // holds the same reply: of the size the line gives, and making the
    // message the packet holds, header and text.  That file, as read.
    std::optional<FileIdentity> Copy;
  };
  std::vector<Line> Lines;
  // One for each message the packet holds: its whole ones
  // (Survey.Messages), then those after where it goes wrong (Survey.Later).
  struct Message {
    LeftOverSurvey::Message At;
    bool Whole = true;
    std::optional<std::size_t> Line;  // the line of the record that claims it
    bool Matched = false;             // claimed by none, and a reply in VXPOST holds its text
  };
  std::vector<Message> Messages;
};

// What the settle does.
struct SettlePlan {
  bool Refused = false;
  std::string Refusal;  // the line that says why and what to do
  bool RemoveRecord = false;
  // Sources to delete, in order, each with where the packet is cut should
  // its deletion fail (none: it cannot be, and the run ends).
  struct Deletion {
    TakenReply Source;
    LeftOverSurvey::Message Message;  // its message in the packet
    std::optional<std::uint64_t> FallBack;
  };
  std::vector<Deletion> Deletions;
  std::optional<std::uint64_t> CutAt;  // the packet's new length, when it is cut
  bool DeletePacket = false;         // it holds no message, after the cut
  // The packet a run goes on with.
  std::uint64_t KeptBytes = 0;
  std::uint32_t MessagesKept = 0, MessagesCut = 0;
};

// Reads what the door holds; changes nothing.
SettleFacts GatherSettleFacts(const ShortString<8>& bbsId);
// The plan for those facts; reads nothing.
SettlePlan PlanSettle(const SettleFacts& facts);

// A settle refused: the door holds something a run will not use as it
// stands.  Nothing was changed.
struct SettleRefused {
  std::string Line;
};

// Gathers, plans and carries out the settle; answers the packet the run
// goes on with.  Throws SettleRefused when the plan refuses, a RunTimeError
// when an operation fails; the record then stays for the next run.
PacketFromBefore SettleDoor(const ShortString<8>& bbsId);
// Carries out a plan that does not refuse, for the facts it was made
// from; as SettleDoor otherwise.
PacketFromBefore CarryOutSettle(const SettleFacts& facts, const SettlePlan& plan);
