#pragma once
// Reading a source message file the way a conversion takes it: the
// conversion writes what it reads, the listing of a run to come counts it,
// and both read through this one code.
#include "export/packet/Conversion.h"
#include "export/packet/ReplyPacketFormat.h"
#include "platform/DosFiles.h"
#include "platform/Platform.h"
#include "platform/RunTimeError.h"
#include "util/TextHelpers.h"

#include <cstring>

// Puts the run's date and time stamps (MM-DD-YY, HH:MM) into m, for a
// header block to write over.
void TakeRunStamps(Conversion& m);

// Reads the six lines after the header marker: the names, the date and
// time over the stamps, and the conference number with the rest of its line.
// A date or time that is not of the header's form leaves the stamp, with a
// note; a conference number outside 0 to 65535 is refused (run-time error
// 201, naming the source).
void ReadHeaderBlock(Conversion& m);

// Notes what no BBS can place: e-mail (conference 0) without an addressee.
void NoteWhatNoBbsCanPlace(Conversion& m);

// Opens m.SourcePath, to be read by ReadLinesOfSource.  What the opened
// file is goes into m.SourceIdentity, taken from its handle before the
// first byte is read, so that any change the door makes while it is read
// shows.
void OpenSource(Conversion& m);
// Closes it once it has been read, and notes what no BBS can place.
void CloseSource(Conversion& m);

// Reads the open source from where it stands (its start): takes its header
// block into m when its first line is the marker, and hands every line of
// message text in order to takeLine (as a ShortString<255>; a longer line
// goes on as the next line, cut before a UTF-8 character it would split, so
// that a long line of UTF-8 text stays UTF-8 in both parts).  Every
// operation is checked; on a failure the file may stay open.
template <class TakeLine>
void ReadLinesOfSource(Conversion& m, TakeLine&& takeLine) {
  constexpr std::size_t whole = decltype(m.Line)::Capacity;
  char carried[4];  // the start of a character a cut would have split
  std::size_t carriedLength = 0;
  bool first = true;
  while (carriedLength > 0 || !EofText(m.SourceFile)) {
    std::memcpy(m.Line.Chars, carried, carriedLength);
    m.Line.Len = static_cast<std::uint8_t>(
        carriedLength + ReadChars(m.SourceFile, m.Line.Chars + carriedLength, whole - carriedLength));
    carriedLength = 0;
    if (first && m.Line == HeaderMarker) {
      SkipLine(m.SourceFile);
      ReadHeaderBlock(m);
      ReadPart(m.SourceFile, m.Line);
    }
    first = false;
    if (!SkipLineEnd(m.SourceFile) && m.Line.Len == whole) {
      const std::size_t keep = CharacterCut(m.Line.View(), whole, whole);
      if (keep > 0 && whole - keep < sizeof carried) {
        carriedLength = whole - keep;
        std::memcpy(carried, m.Line.Chars + keep, carriedLength);
        m.Line.Len = static_cast<std::uint8_t>(keep);
      }
    }
    takeLine(m.Line);
  }
}

// Opens, reads and closes the source.
template <class TakeLine>
void ReadSourceLines(Conversion& m, TakeLine&& takeLine) {
  OpenSource(m);
  ReadLinesOfSource(m, takeLine);
  CloseSource(m);
}
