#pragma once
// Keeps a BIOS tick doubleword current, as the PC's timer interrupt does:
// a background thread writes the count at every tick edge and sleeps until
// the next one.  Destruction wakes it and waits for it to end.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <sched.h>
#include <thread>

class TickWordThread {
 public:
  // Writes the current count into *word before it returns, then starts the
  // thread.  Throws std::system_error when no thread can be started.
  TickWordThread(volatile std::uint32_t* word, std::int64_t phaseNs);
  ~TickWordThread();
  TickWordThread(const TickWordThread&) = delete;
  TickWordThread& operator=(const TickWordThread&) = delete;

 private:
  void Run();
  // Writes the current count and answers when the next edge comes.
  std::chrono::system_clock::time_point Update();

  volatile std::uint32_t* Word;
  std::int64_t PhaseNs;
  std::mutex Lock;
  std::condition_variable Wake;
  bool Stopping = false;
  bool Moved = false;    // kept off the program's processor until the first edge
  cpu_set_t Allowed{};   // the processors it may use afterwards
  std::thread Worker;
};
