#include "platform/terminal/TerminalOutput.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

bool WriteToTerminal(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n > 0) {
      p += n;
      left -= static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // A descriptor set non-blocking by somebody else: wait for room, but
      // never for long; a stalled terminal must not stop the program.
      pollfd out{fd, POLLOUT, 0};
      const int ready = ::poll(&out, 1, 1000);
      if (ready > 0 || (ready < 0 && errno == EINTR)) continue;
    }
    return false;
  }
  return true;
}
