#include "platform/terminal/TerminalKeyboard.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace {

// How long the rest of a key's sequence may take after its Esc before the
// Esc stands as the Esc key.
constexpr int SequenceWaitMs = 30;

}  // namespace

TerminalKeyboard::TerminalKeyboard(int fd, bool utf8) : Fd(fd), Utf8(utf8) {}

void TerminalKeyboard::EnterRaw() {
  if (IsRaw || Closed || !isatty(Fd)) return;
  // A job in the background would be stopped for touching its terminal.
  if (const pid_t front = tcgetpgrp(Fd); front != -1 && front != getpgrp()) return;
  if (tcgetattr(Fd, &Saved) != 0) return;
  termios raw = Saved;
  raw.c_iflag &= ~(IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP);
  // ISIG stays: Ctrl-C remains a break.  Ctrl-Z and Ctrl-\ become keys, so
  // that the program is neither stopped nor killed with the terminal raw.
  raw.c_lflag &= ~(ICANON | ECHO | ECHONL | IEXTEN);
  raw.c_cc[VSUSP] = _POSIX_VDISABLE;
  raw.c_cc[VQUIT] = _POSIX_VDISABLE;
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(Fd, TCSANOW, &raw) == 0) IsRaw = true;
}

void TerminalKeyboard::LeaveRaw() {
  if (!IsRaw) return;
  IsRaw = false;
  tcsetattr(Fd, TCSANOW, &Saved);
}

bool TerminalKeyboard::ReadBytes(int waitMs) {
  pollfd in{Fd, POLLIN, 0};
  const int ready = ::poll(&in, 1, waitMs);
  if (ready < 0) {
    if (errno == EINTR) Interrupted = true;
    return false;
  }
  if (ready == 0) return false;
  if ((in.revents & POLLIN) == 0) {
    Closed = true;  // hung up or gone
    return false;
  }
  std::uint8_t buffer[256];
  const ssize_t n = ::read(Fd, buffer, sizeof buffer);
  if (n < 0 && errno == EINTR) {
    Interrupted = true;
    return false;
  }
  if (n < 0 && errno == EAGAIN) return false;
  if (n <= 0) {
    Closed = true;  // readable but nothing to read: the other end is gone
    return false;
  }
  Bytes.insert(Bytes.end(), buffer, buffer + n);
  return true;
}

void TerminalKeyboard::DecodeBytes() {
  while (!Bytes.empty()) {
    DecodedKey k = DecodeKey(Bytes, Utf8, false);
    if (k.Consumed == 0) {
      // A sequence begun: its rest comes at once or not at all.
      if (ReadBytes(SequenceWaitMs)) continue;
      k = DecodeKey(Bytes, Utf8, true);
      if (k.Consumed == 0) k.Consumed = 1;
    }
    Bytes.erase(Bytes.begin(), Bytes.begin() + static_cast<std::ptrdiff_t>(k.Consumed));
    if (k.HasKey) Keys.push_back(k);
  }
}

std::optional<DecodedKey> TerminalKeyboard::Peek(int waitMs) {
  if (Keys.empty() && IsRaw && !Closed) {
    if (ReadBytes(waitMs)) DecodeBytes();
  }
  if (Keys.empty()) return std::nullopt;
  return Keys.front();
}

void TerminalKeyboard::Drop() {
  if (!Keys.empty()) Keys.pop_front();
}

void TerminalKeyboard::Flush() {
  Keys.clear();
  Bytes.clear();
  if (IsRaw) tcflush(Fd, TCIFLUSH);
}

bool TerminalKeyboard::TakeInterrupted() {
  const bool was = Interrupted;
  Interrupted = false;
  return was;
}
