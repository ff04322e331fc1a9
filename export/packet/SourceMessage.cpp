#include "export/packet/SourceMessage.h"

#include <source_location>
#include <string>

#include "common/ScopedValue.h"
#include "export/packet/HeaderStamps.h"
#include "platform/DosErrors.h"
#include "platform/RunTimeError.h"
#include "platform/ShownText.h"
#include "util/Clock.h"
#include "util/TextHelpers.h"

namespace {

// A name or subject line, cut to its field without splitting a character
// of UTF-8 text.
void ReadHeaderText(TextFile& f, ShortString<25>& s, std::string& whole) {
  ShortString<255> line;
  ReadLine(f, line);
  s = line.View().substr(0, CharacterCut(line.View(), s.Capacity, line.Capacity));
  whole = line.Str();
}

// Built by appending: GCC 12 warns falsely (-Wrestrict) on "\"" + string.
std::string Quoted(std::string_view text) {
  std::string quoted = "\"";
  quoted += ShownText(text);
  quoted += '"';
  return quoted;
}

}  // namespace

void TakeRunStamps(Conversion& m) {
  // One reading of the clock: the date and the time are of one moment.
  const DateTime now = Machine().Now();
  {
    const ScopedValue<char> separator(DateSeparator, '-');
    m.DateText = DateStamp(now);
  }
  m.TimeText = TimeStamp(SecondsOfDay(now));
}

void ReadHeaderBlock(Conversion& m) {
  std::string wholeFrom;
  ReadHeaderText(m.SourceFile, m.ToName, m.WholeTo);
  ReadHeaderText(m.SourceFile, m.FromName, wholeFrom);
  ReadHeaderText(m.SourceFile, m.Subject, m.WholeSubject);

  // A short date or time line is written over the stamp and keeps its tail;
  // what all the positions then read must be a date (a time) the BBS can
  // parse, or the stamp stays whole.
  ShortString<255> line;
  const ShortString<8> runDate = m.DateText;
  ReadLine(m.SourceFile, line);
  if (const auto converted = DateInHeaderForm(line.View())) m.DateText = *converted;
  else m.DateText = line;
  if (!IsHeaderDate(std::string_view(m.DateText.Chars, m.DateText.Capacity))) {
    m.DateText = runDate;
    m.Notes.push_back("the date " + Quoted(line.View()) + " is not of the form MM-DD-YY; the header has the run's date, " +
                      runDate.Str());
  }
  const ShortString<5> runTime = m.TimeText;
  ReadLine(m.SourceFile, line);
  m.TimeText = line;
  if (!IsHeaderTime(std::string_view(m.TimeText.Chars, m.TimeText.Capacity))) {
    m.TimeText = runTime;
    m.Notes.push_back("the time " + Quoted(line.View()) + " is not of the form HH:MM; the header has the run's time, " +
                      runTime.Str());
  }

  // Cut to 16 bits, a number out of range would post the reply in another
  // conference.
  std::int32_t conference = 0;
  try {
    conference = ReadNumber(m.SourceFile);
  } catch (RunTimeError& e) {
    if (e.Code == RtInvalidNumericFormat) e.Reason = "the conference number is not a number";
    throw;
  }
  if (conference < 0 || conference > 0xFFFF)
    throw RunTimeError(RtRangeCheckError, CodeLocation::From(std::source_location::current()), m.SourcePath.Str(),
                       "the conference number " + std::to_string(conference) + " is out of range");
  m.ConferenceNumber = static_cast<std::uint16_t>(conference);
  SkipLine(m.SourceFile);
}

void OpenSource(Conversion& m) {
  AssignText(m.SourceFile, m.SourcePath.View());
  ResetText(m.SourceFile);
  CheckIo(Machine().IdentityOf(m.SourceFile.Handle, &m.SourceIdentity));
}

void CloseSource(Conversion& m) {
  CloseText(m.SourceFile);
  NoteWhatNoBbsCanPlace(m);
}

void NoteWhatNoBbsCanPlace(Conversion& m) {
  if (m.ConferenceNumber != EMailConference) return;
  for (char c : m.ToName.View())
    if (c != ' ') return;
  m.Notes.push_back("no addressee for e-mail (conference 0); most BBSes drop such a message");
}
