#include "export/Complain.h"

#include "platform/Platform.h"

void Complain(std::initializer_list<std::string_view> pieces) {
  HeldComplaints line;
  line.Add(pieces);
}

void Complain(std::string_view text) { Complain({text}); }

void HeldComplaints::Add(std::initializer_list<std::string_view> pieces) {
  constexpr std::string_view prefix = "vxpack: ";
  std::size_t size = prefix.size() + 1;
  for (std::string_view piece : pieces) size += piece.size();
  if (Lines.size() + size > HeldBytes) Give();
  Lines.reserve(Lines.size() + size);
  Lines += prefix;
  for (std::string_view piece : pieces) Lines += piece;
  Lines += '\n';
}

void HeldComplaints::Give() {
  if (Lines.empty()) return;
  Machine().WriteError(Lines.data(), Lines.size());
  Lines.clear();
}
