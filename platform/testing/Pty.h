#pragma once
// A pseudo-terminal for tests: the program's side (Slave) and the side
// that plays the terminal (Master).
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <string>

struct Pty {
  int Master = -1;
  int Slave = -1;

  // Opens a pair with the given size; both stay -1 when none can be had.
  Pty(int rows, int columns) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    if (openpty(&Master, &Slave, nullptr, nullptr, &size) != 0) {
      Master = Slave = -1;
      return;
    }
    fcntl(Master, F_SETFL, fcntl(Master, F_GETFL) | O_NONBLOCK);
  }
  ~Pty() {
    if (Slave >= 0) close(Slave);
    if (Master >= 0) close(Master);
  }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  // Everything the program side has written so far.
  std::string Drain() {
    std::string out;
    char buffer[4096];
    for (;;) {
      pollfd p{Master, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) break;
      const ssize_t n = read(Master, buffer, sizeof buffer);
      if (n <= 0) break;
      out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
  }

  // Types bytes at the terminal.
  void Type(const std::string& bytes) { (void)!write(Master, bytes.data(), bytes.size()); }
};
