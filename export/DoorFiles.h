#pragma once
// The door's own files, which a run writes and deletes: <BBS ID>.MSG,
// <BBS ID>.TKN and <BBS ID>.REP.  The door directory can be written by the
// door and by the people who use it, so none of them is trusted to be what
// its name says.
#include <string>
#include <vector>

// Which of <BBS ID>.MSG, .TKN and .REP are symbolic links, by their names
// in the directory.  A run never
// follows one: writing through it would change a file outside the door,
// reading through it would pack that file, and deleting it could drop the
// only pointer to replies.
std::vector<std::string> LinkedDoorFiles(const std::string& bbsId);

// Ends the run (ExitDoorFileRefused) when one of them is a link, with a
// line for each on standard error; nothing has been changed by then.
void RefuseLinkedDoorFiles(const std::string& bbsId);
