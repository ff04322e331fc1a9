#pragma once
// The BBS ID: the first 8 characters of the argument in upper case.  It
// names <BBS ID>.MSG and <BBS ID>.REP and goes into the archiver's command
// line, so it must be a plain DOS file name base.
#include <string_view>

#include "platform/ShortString.h"

ShortString<8> MakeBbsId(const ShortString<255>& argument);

// True for 1 to 8 characters, each a letter, a digit, one of
// ! # $ % & ' ( ) - @ ^ _ { } ~ ` or a byte from 128 up, and not beginning
// with "-", which the archiver would take for an option.
bool IsValidBbsId(std::string_view id);

// The BBS ID of the argument as the user gave it.  An argument that is
// empty or holds a blank or a control character is refused whole, as is one
// whose BBS ID is not valid: a message on standard error, and the run ends
// with ExitInvalidBbsId before anything is touched.
ShortString<8> BbsIdOrRefuse(std::string_view argument);
