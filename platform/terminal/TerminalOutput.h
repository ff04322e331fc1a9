#pragma once
// Writing control bytes to a terminal.
#include <cstddef>
#include <string_view>

// Writes all the bytes, going on after interruptions and partial writes and
// waiting a little for a descriptor that is not ready.  Answers false when
// they could not all be written.  Uses only async-signal-safe calls.
bool WriteToTerminal(int fd, std::string_view bytes);
