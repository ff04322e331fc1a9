#pragma once
// The command line handed to the interpreter.
#include <optional>
#include <string>
#include <vector>

// Joins the interpreter's arguments with one blank and answers what follows
// the switch /C (either case), or nothing when they do not start with it.
// The tail may come as one argument or as many: the words are the same.
std::optional<std::string> CommandAfterSwitch(const std::vector<std::string>& args);
