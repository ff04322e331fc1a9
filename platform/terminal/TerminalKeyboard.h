#pragma once
// The keyboard on a terminal: the terminal in raw mode (no echo, no line
// editing; Ctrl-C still interrupts) while the program owns the screen, its
// bytes decoded into PC keys and kept in a buffer as the BIOS keeps them.
#include <cstdint>
#include <deque>
#include <optional>
#include <termios.h>
#include <vector>

#include "platform/terminal/KeyDecoder.h"

class TerminalKeyboard {
 public:
  TerminalKeyboard(int fd, bool utf8);

  // Switches the terminal to raw mode, when fd is a terminal and this
  // process is in its foreground; keys are only taken from it then.
  void EnterRaw();
  // Gives the terminal its saved mode back.  Async-signal-safe.
  void LeaveRaw();
  bool Raw() const { return IsRaw; }

  // The key at the head of the buffer.  When the buffer is empty and the
  // terminal is in raw mode, waits up to waitMs for bytes first.
  std::optional<DecodedKey> Peek(int waitMs);
  // Takes the key at the head of the buffer (call after Peek found one).
  void Drop();
  // Empties the buffer and the terminal's input queue.
  void Flush();
  // True once after a wait was cut short by a signal.
  bool TakeInterrupted();
  // False once the terminal has hung up.
  bool Alive() const { return !Closed; }

 private:
  // Reads what the terminal has, waiting up to waitMs; false when nothing
  // came.
  bool ReadBytes(int waitMs);
  void DecodeBytes();

  int Fd;
  bool Utf8;
  bool IsRaw = false;
  bool Closed = false;
  bool Interrupted = false;
  termios Saved{};
  std::vector<std::uint8_t> Bytes;
  std::deque<DecodedKey> Keys;
};
