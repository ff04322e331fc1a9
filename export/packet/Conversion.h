#pragma once
// The working state of one conversion of a source message into the reply
// message file.  It lives for one call of ConvertMessage.
//
// Three things could be called a record here, and each has one name: a
// "record" is a 128-byte block of the message file (Record, RecordSize);
// the "ledger" is <BBS ID>.TKN, where TakenReplies writes down the replies
// a run is taking; and a "Conversion" is this working state.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "export/packet/HeaderSections.h"
#include "platform/DosFiles.h"
#include "platform/ShortString.h"

struct Conversion {
  ShortString<79> SourcePath;
  std::uint16_t ConferenceNumber = 0;
  ShortString<25> ToName;
  ShortString<25> FromName;
  ShortString<25> Subject;
  // The addressee and subject lines whole, for the headers file.
  std::string WholeTo;
  std::string WholeSubject;
  // The text's lines end with LF, not 0xE3 (LineEndChoice).
  bool LineFeeds = false;
  ShortString<8> BbsId;
  bool AllPrivate = false;               // every reply marked private, not only e-mail
  RecordFile PacketFile;
  Record HeaderBuffer{};
  std::uint32_t BlockCount = 1;          // records of this message, header included
  Record TextBuffer{};
  std::uint32_t HeaderRecordNumber = 0;  // packet record that takes the header
  // The records of this message not yet written, from packet record
  // GatheredFrom on: they go to the packet together, when the room is full
  // and when the message is complete, each write checked at once.  Left
  // unfilled: only the records gathered are ever read, and filling 8 KiB
  // for every message would cost more than a short one's whole text.
  static constexpr std::size_t GatherRoom = 64;
  std::array<std::uint8_t, GatherRoom * RecordSize> Gathered;
  std::uint32_t GatheredFrom = 0;
  std::uint32_t GatheredCount = 0;
  TextFile SourceFile;
  // The source as it was opened, from the handle that reads it.
  FileIdentity SourceIdentity;
  ShortString<255> Line;
  ShortString<8> DateText;               // all 8 positions go into the header
  ShortString<5> TimeText;               // all 5 positions go into the header
  // What the reading put in place of what the source says, and what no
  // BBS can place, in words, for a warning that names the source.
  std::vector<std::string> Notes;

  // Whether the operation under way is on the source (else the packet),
  // to name the file when one fails.
  bool OnSource = false;

  // The held packet this conversion continues, when it does; its message
  // goes to the held packet's unwritten records when it is gathered whole.
  struct HeldPacket* Held = nullptr;
  bool PacketWritten = false;            // this call wrote or cut the packet

  // What it takes to put the packet back as it was before this message.
  bool PacketCreated = false;            // made by this call: delete it
  bool PacketChanged = false;            // written or cut by this call
  std::uint64_t PacketBytesBefore = 0;
  Record PacketTail{};                   // the bytes after the last whole record
  std::uint8_t PacketTailLength = 0;
  SectionUndo Section;                   // the message's section in the headers file
};
