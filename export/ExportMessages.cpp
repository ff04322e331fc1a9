#include "export/ExportMessages.h"

#include "export/run/ExportRun.h"
#include "export/run/Pack.h"
#include "export/run/Prepare.h"
#include "export/run/Retire.h"
#include "export/run/Take.h"

// The four stages of a run.  Each ends the program (ProgramHalt) when the
// run cannot go on, and otherwise leaves the door as its comment says.
void ExportMessages(const ShortString<8>& bbsId, const RunOptions& options) {
  ExportRun run(bbsId, options);
  run::Prepare(run);
  run::Take(run);
  const PacketSurvey held = run::Pack(run);
  run::Retire(run, held);
}
