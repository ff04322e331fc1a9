#include "export/Complain.h"

#include "platform/Platform.h"

void Complain(std::initializer_list<std::string_view> pieces) {
  constexpr std::string_view prefix = "vxpack: ";
  std::size_t size = prefix.size() + 1;
  for (std::string_view piece : pieces) size += piece.size();
  std::string line;
  line.reserve(size);
  line += prefix;
  for (std::string_view piece : pieces) line += piece;
  line += '\n';
  Machine().WriteError(line.data(), line.size());
}

void Complain(std::string_view text) { Complain({text}); }
