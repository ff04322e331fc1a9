#pragma once
// The door's own files, which a run writes and deletes: <BBS ID>.MSG,
// <BBS ID>.TKN, <BBS ID>.REP and <BBS ID>.HDR, and the copies of
// <BBS ID>.REP that the archiver writes before it puts one in place.  The
// door directory can be written by the door and by the people who use it,
// so none of them is trusted to be what its name says.
#include <cstddef>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

// The names of the door's own files, built from the BBS ID (MYBBS) and
// nowhere else.
struct DoorFiles {
  explicit DoorFiles(std::string_view bbsId);
  std::string Id;       // MYBBS
  std::string Packet;   // MYBBS.MSG: the reply message file the run makes
  std::string Ledger;   // MYBBS.TKN: the ledger of the replies being taken
  std::string Archive;  // MYBBS.REP: the reply packet, the archive that holds MYBBS.MSG
  // MYBBS.HDR: the headers file (HeaderSections.h), packed as HEADERS.DAT.
  // Its name in the door is the BBS ID's own: a HEADERS.DAT there may be
  // the door's, from a mail packet it unpacked, or another BBS ID's.
  std::string Headers;
  // The archiver writes a new archive into ".MYBBS.REP.XXXXXX" beside it,
  // the last six characters letters and digits picked at random.
  std::string ArchiverTemporaryPrefix;  // ".MYBBS.REP."
  static constexpr std::size_t ArchiverTemporaryRandom = 6;
};

// The names of the door's files for `bbsId`, built once for each BBS ID
// and kept, never changed, for the rest of the process: a run asks for them
// at every message.
const DoorFiles& DoorFilesOf(std::string_view bbsId);

// Puts the door directory, which holds the door file `name`, on the disk,
// so that the file's name (or its absence) is there.  A failure ends the
// run with a line that names the directory: it, not the file, failed.
void FlushDoorDirectory(const std::string& name, std::source_location where = std::source_location::current());

// The headers file that goes with the packet at `packetPath`
// (<BBS ID>.MSG).
std::string HeadersBeside(std::string_view packetPath);

// One of them that a run will not use as it stands: its name in the
// directory, and what it is ("is a symbolic link", "is not a regular file
// (a directory)").
struct UnusableDoorFile {
  std::string Name;
  std::string What;
  bool Link = false;
};

// Which of <BBS ID>.MSG, .TKN, .REP and .HDR are symbolic links or no regular
// files at all (a FIFO, a device, a directory).  A run never follows a
// link: writing through it would change a file outside the door, reading
// through it would pack that file, and deleting it could drop the only
// pointer to replies.  Nor does it open anything but a regular file, so
// that it never waits on a FIFO or touches a device.
std::vector<UnusableDoorFile> UnusableDoorFiles(const std::string& bbsId);

// Ends the run (ExitDoorFileRefused) when one of them is unusable, with a
// line for each on standard error; nothing has been changed by then.
void RefuseUnusableDoorFiles(const std::vector<UnusableDoorFile>& unusable);

// The archiver's temporary copies of <BBS ID>.REP in the door: regular
// files (no links) named exactly as the archiver names them.  A run holds
// the door's lock while the archiver works, so one that is there under the
// lock was left by an archiver killed before it was done: a copy of a
// packet that was never put in place.
std::vector<std::string> ArchiverTemporaries(const std::string& bbsId);
bool ArchiverTemporaryLeft(const std::string& bbsId);

// Deletes those found (`names`); one that cannot be deleted is named in a
// warning.
void RemoveArchiverTemporaries(const std::string& bbsId, const std::vector<std::string>& names);
