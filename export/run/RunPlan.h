#pragma once
// Every decision a run makes before it takes a reply, made once from what
// the door holds and in the order the run meets them: its own files, a
// packing that was cut off, the archiver's copies, a waiting archive, the
// settle, and the entries of VXPOST with what each of them gets.  The run
// carries the plan out (run::Prepare), and the listing prints it, made
// with the same options, so that what the listing foretells, down to the
// exit code, is what the run then does.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "export/DoorFiles.h"
#include "export/door/PacketRetirement.h"
#include "export/RunOptions.h"
#include "export/door/SettlePlan.h"
#include "platform/DirSearch.h"
#include "platform/RunTimeError.h"
#include "platform/ShortString.h"

// One reply as a run would take it, its texts made printable.
struct ListedReply {
  std::string Name;
  std::uint64_t Bytes = 0;
  std::string To;  // as the packet gets it, in upper case
  std::string Subject;
  std::uint16_t Conference = 0;
  std::uint32_t Lines = 0;
  std::vector<std::string> Notes;  // what a run warns about it
  bool NeedsSection = false;       // its header cannot carry all of it: the headers file does
};

// An entry of VXPOST, in the order a run takes them, and what it gets.
struct PlannedEntry {
  SearchRec Entry;
  // Why a run leaves it where it is without reading it, in words; empty
  // for one a run converts.
  std::string Skipped;
  // For a listing's plan, one a run converts as its conversion reads it:
  // the reply, or the error its conversion meets; gone when it was gone
  // before it could be read.
  std::optional<ListedReply> Reply;
  std::optional<RunTimeError> Fails;
  bool Gone = false;
};

// What a plan is made for: a run, which decides what it can before it
// takes a reply and meets the replies as it takes them, or a listing,
// which reads every reply as its conversion would.
enum class PlanFor : std::uint8_t { Run, Listing };

struct RunPlan {
  explicit RunPlan(const ShortString<8>& bbsId) : Files(bbsId.View()) {}
  DoorFiles Files;
  // Door files a run refuses; it ends with ExitDoorFileRefused.
  std::vector<UnusableDoorFile> Unusable;
  // A packing was cut off; without --pack-again the run ends with
  // ExitPackingCutOff.
  bool CutOffPacking = false;
  bool PacksAgain = false;  // it was, and --pack-again packs it
  // The archiver's copies a run deletes.
  std::vector<std::string> Temporaries;
  WaitingArchive Waiting;
  bool PacketThere = false;
  // The search of VXPOST: whether it found an entry, or how it failed.
  bool AnySource = false;
  std::optional<RunTimeError> SearchFailure;
  // The settle, when a run comes to it: its facts and plan, or the error
  // met while reading what it reads.
  std::optional<SettleFacts> Facts;
  std::optional<SettlePlan> Settle;
  std::optional<RunTimeError> SettleFailure;
  // A listing's plan: every entry of VXPOST but those the settle deletes,
  // and the code a run meets when it makes its first file (0: it can).
  std::vector<PlannedEntry> Entries;
  int Takes = 0;   // entries a run converts (or fails to), making the ledger first
  int Leaves = 0;  // entries a run leaves in VXPOST
  int CannotCreate = 0;
  // Whether a run ends before it takes any reply, and the exit code a run
  // ends with (a listing's plan: the same as far as the door does not
  // change meanwhile).
  bool StopsFirst = false;
  int Ends = 0;
};

RunPlan PlanRun(const ShortString<8>& bbsId, const RunOptions& options, PlanFor what);
