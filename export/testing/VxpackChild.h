#pragma once
// The run of the built vxpack that the end-to-end tests make: in the door
// directory, with COMSPEC unset unless `env` sets it, so that vxpack finds
// its own helpers, as the door's owner or as nobody.
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/testing/RunChild.h"

inline ChildRun VxpackChild(const std::string& door, const std::vector<std::string>& args,
                            std::map<std::string, std::optional<std::string>> env = {}, bool asNobody = false) {
  ChildRun run;
  run.Argv = {BuiltProgram("vxpack")};
  run.Argv.insert(run.Argv.end(), args.begin(), args.end());
  run.Directory = door;
  run.Env = std::move(env);
  run.Env.emplace("COMSPEC", std::nullopt);
  run.AsNobody = asNobody;
  return run;
}
