#pragma once
// Reading a source message file the way a conversion takes it: the
// conversion writes what it reads, the listing of a run to come counts it,
// and both read through this one code.
#include "export/packet/Conversion.h"
#include "export/packet/ReplyPacketFormat.h"
#include "platform/DosFiles.h"
#include "platform/Platform.h"
#include "platform/RunTimeError.h"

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
// goes on as the next line).  Every operation is checked; on a failure the
// file may stay open.
template <class TakeLine>
void ReadLinesOfSource(Conversion& m, TakeLine&& takeLine) {
  bool first = true;
  while (!EofText(m.SourceFile)) {
    ReadPart(m.SourceFile, m.Line);
    if (first && m.Line == HeaderMarker) {
      SkipLine(m.SourceFile);
      ReadHeaderBlock(m);
      ReadPart(m.SourceFile, m.Line);
    }
    first = false;
    if (EolnText(m.SourceFile)) SkipLine(m.SourceFile);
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
