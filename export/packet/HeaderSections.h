#pragma once
// The headers file: what a message header cannot hold, one section for
// each message of the packet, kept beside it as <BBS ID>.HDR and packed as
// HEADERS.DAT.  A section is named by the byte offset of its message's
// header record in the packet, in hexadecimal ("[80]" for the first), and
// carries the whole addressee and subject, which the header cuts to 25
// bytes, and, for a message whose lines end with LF, "Utf8: true":
//
//   [80]
//   To: JOHN DOE OF THE NORTHERN BRANCH
//   Subject: Re: the new file area rules and the upload ratio question
//   (an empty line)
//
// The file is made only when a message needs it; from then on every
// message of the packet has its section, in the packet's order, since a
// BBS that reads the file takes a message without one for a fault.  It
// lives as the packet does: written with each message, flushed with it,
// cut where the packet is cut, settled with it and retired with it.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/DosFiles.h"

// The name the file has in the archive.
constexpr std::string_view HeadersEntryName = "HEADERS.DAT";

struct HeaderSection {
  std::uint64_t At = 0;  // the byte offset of the message's header record
  std::string To;        // whole, upper case as the header has it
  std::string Subject;   // whole
  bool LineFeeds = false;
};

// The section as the file holds it, each line ended by CR LF, an empty
// line last.
std::string SectionText(const HeaderSection& s);

// The sections of the file's bytes, in order, with where each begins and
// ends, up to the first that is not whole and well formed (a power cut can
// cut the last one short): nothing after it is trusted.
struct StoredSection {
  HeaderSection Section;
  std::uint64_t Begin = 0, End = 0;
};
std::vector<StoredSection> ReadSections(std::string_view bytes);

// Whether a message needs the file: an addressee or a subject the header
// cannot hold whole, or lines that end with LF.
bool NeedsSection(const HeaderSection& s);

// Whether the section is that of the message whose header record this is:
// its fields, cut as the header cuts them, are the header's.
bool Describes(const HeaderSection& s, const Record& header);

// The section of a message from its header and its text records alone,
// for a message whose own section was never written or did not survive.
HeaderSection SectionFromMessage(std::uint64_t at, const Record& header, std::string_view textRecords);

// The operations on the file in the door, at `path`.  Every operation is
// checked; a failure is the RunTimeError of the failed operation, naming
// the file.

// Puts the section of the message at s.At of the packet at `packetPath` in
// the file after the sections of the messages before it, when the message
// needs one or the file is there; a file made for it gets the sections of
// the messages before it first, from their headers.  Answers what it takes
// to undo it (UndoSection).
struct SectionUndo {
  bool Written = false;
  bool Created = false;
  std::uint64_t BytesBefore = 0;
};
SectionUndo PutSection(const std::string& path, const std::string& packetPath, const HeaderSection& s);
// Forgets where the last section this process put left the file, as a new
// process starts without it (ForgetCompletePacket does so too).
void ForgetSectionsNote();
// Undoes it as far as it can; never fails.
void UndoSection(const std::string& path, const SectionUndo& undo);

// Puts the file on the disk, and its name too when `made`.  Nothing when
// it is not there.
void FlushSections(const std::string& path, bool made);

// Cuts the sections of the messages from byte `packetBytes` of the packet
// on; the file goes when what stays needs no file (or nothing stays).  On
// the disk before it returns.
void CutSections(const std::string& path, std::uint64_t packetBytes);

// Brings the file into line with the packet at `packetPath`, which holds
// whole messages only: a section for every message, each describing it,
// nothing after them.  Sections that do not survived a crash (torn, lost,
// or of messages cut since) are made again from the messages.  The file
// goes when no message needs it, or the packet is not there.
void SettleSections(const std::string& path, const std::string& packetPath);

// Whether the file is there, for packing: false only when it is not
// (another failure to look is a RunTimeError).
bool SectionsThere(const std::string& path);

// Removes the file when it is there and the packet at `packetPath` is not,
// as far as that can be done now; a run that ends without a settle leaves
// none behind, and what fails here the next settle does.
void DropSectionsWithoutPacket(const std::string& path, const std::string& packetPath);
