#pragma once
// The command line handed to the interpreter and its words.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Joins the interpreter's arguments with one blank and answers what follows
// the switch /C (either case), or nothing when they do not start with it.
// The tail may come as one argument or as many: the words are the same.
std::optional<std::string> CommandAfterSwitch(const std::vector<std::string>& args);

// Splits a command line at runs of bytes 0 to 32.  No quoting, no escapes,
// no variables: every other byte is part of a word.
std::vector<std::string> SplitWords(std::string_view line);
