#include "export/SourceMessage.h"

#include "platform/DosErrors.h"
#include "platform/RunTimeError.h"

void ReadHeaderBlock(MessageRecord& m) {
  ReadLine(m.SourceFile, m.ToName);
  ReadLine(m.SourceFile, m.FromName);
  ReadLine(m.SourceFile, m.Subject);
  ReadLine(m.SourceFile, m.DateText);
  ReadLine(m.SourceFile, m.TimeText);
  try {
    m.ConferenceNumber = static_cast<std::uint16_t>(ReadNumber(m.SourceFile));
  } catch (RunTimeError& e) {
    if (e.Code == RtInvalidNumericFormat) e.Reason = "the conference number is not a number";
    throw;
  }
  SkipLine(m.SourceFile);
}
