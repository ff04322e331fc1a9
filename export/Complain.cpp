#include "export/Complain.h"

#include <cstdio>

#include "platform/Platform.h"

void Complain(std::string_view text) {
  std::string line = "vxpack: ";
  line += text;
  line += '\n';
  Machine().WriteError(line.data(), line.size());
}

std::string Printable(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b < ' ' || b == 0x7F) {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", b);
      shown += escaped;
    } else {
      shown += c;
    }
  }
  return shown;
}
