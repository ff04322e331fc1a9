#pragma once
// The environment for a child process: ours, with some variables set or
// removed.
#include <map>
#include <optional>
#include <string>
#include <vector>

// Each "NAME=value" of the running program's environment, changed by
// `changes`: a value sets its variable, nullopt removes it.  Sorted by name.
std::vector<std::string> ChildEnvironment(const std::map<std::string, std::optional<std::string>>& changes);
