#pragma once
// The door's own files, which a run writes and deletes: <BBS ID>.MSG,
// <BBS ID>.TKN and <BBS ID>.REP.  The door directory can be written by the
// door and by the people who use it, so none of them is trusted to be what
// its name says.
#include <string>
#include <vector>

// One of them that a run will not use as it stands: its name in the
// directory, and what it is ("is a symbolic link", "is not a regular file
// (a directory)").
struct UnusableDoorFile {
  std::string Name;
  std::string What;
  bool Link = false;
};

// Which of <BBS ID>.MSG, .TKN and .REP are symbolic links or no regular
// files at all (a FIFO, a device, a directory).  A run never follows a
// link: writing through it would change a file outside the door, reading
// through it would pack that file, and deleting it could drop the only
// pointer to replies.  Nor does it open anything but a regular file, so
// that it never waits on a FIFO or touches a device.
std::vector<UnusableDoorFile> UnusableDoorFiles(const std::string& bbsId);

// Ends the run (ExitDoorFileRefused) when one of them is unusable, with a
// line for each on standard error; nothing has been changed by then.
void RefuseUnusableDoorFiles(const std::string& bbsId);
