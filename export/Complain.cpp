#include "export/Complain.h"

#include "platform/Platform.h"

void Complain(std::string_view text) {
  std::string line = "vxpack: ";
  line += text;
  line += '\n';
  Machine().WriteError(line.data(), line.size());
}
