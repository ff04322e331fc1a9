#pragma once
// Conversion of one source message file into one message of the reply
// message file <BBS ID>.MSG.
#include <cstdint>

#include "platform/ShortString.h"

// Returns the packet's length in bytes with the new message at its end.  A
// failure comes as the RunTimeError of the failed operation, which names
// the file it was on (the source or the packet), with the packet put back
// as it was before.
std::uint64_t ConvertMessage(const ShortString<79>& sourcePath, std::uint16_t conferenceNumber,
                             const ShortString<25>& toName, const ShortString<25>& fromName,
                             const ShortString<25>& subject, const ShortString<8>& bbsId);
