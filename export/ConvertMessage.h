#pragma once
// Conversion of one source message file into one message of the reply
// message file <BBS ID>.MSG.
#include <cstdint>

#include "platform/ShortString.h"

void ConvertMessage(const ShortString<79>& sourcePath, std::uint16_t conferenceNumber,
                    const ShortString<25>& toName, const ShortString<25>& fromName,
                    const ShortString<25>& subject, const ShortString<8>& bbsId);
