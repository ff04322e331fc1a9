#include "export/SourceMessage.h"

void ReadHeaderBlock(MessageRecord& m) {
  ReadLine(m.SourceFile, m.ToName);
  ReadLine(m.SourceFile, m.FromName);
  ReadLine(m.SourceFile, m.Subject);
  ReadLine(m.SourceFile, m.DateText);
  ReadLine(m.SourceFile, m.TimeText);
  m.ConferenceNumber = static_cast<std::uint16_t>(ReadNumber(m.SourceFile));
  SkipLine(m.SourceFile);
}
