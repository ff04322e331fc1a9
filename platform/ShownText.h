#pragma once
// Text from outside the program (a reply's file name, its addressee and
// subject, an argument) made safe and readable to show on the console or
// standard error.  Its control characters are written as \xNN, so that
// nothing in a name can reach the terminal as a control or escape
// sequence.  Where the console takes UTF-8, the PC's characters of a name
// from the door are written as the Unicode characters the PC shows for
// them, unless the name is valid UTF-8 already (a door that writes UTF-8);
// elsewhere they go out byte for byte, as the PC wrote them.  Only
// what is shown is changed: the bytes of the files never are.
#include <cstddef>
#include <string>
#include <string_view>

// A name or text the door wrote, in the PC's character set, as shown.
std::string ShownText(std::string_view pcText);

// An argument as the user typed it, already in the console's own
// character set: only its control characters are written as \xNN.
std::string ShownArgument(std::string_view argument);

// How many character positions a text made by ShownText (or ShownArgument)
// takes on the console: its characters, not its bytes.
std::size_t ShownWidth(std::string_view shown);
