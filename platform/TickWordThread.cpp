#include "platform/TickWordThread.h"

#include <chrono>
#include <csignal>
#include <pthread.h>
#include <sys/prctl.h>

#include "platform/BiosClock.h"

TickWordThread::TickWordThread(volatile std::uint32_t* word, std::int64_t phaseNs) : Word(word), PhaseNs(phaseNs) {
  Update();
  // Signals stay with the program's own thread: the thread starts with all
  // of them blocked.
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &old);
  try {
    Worker = std::thread([this] { Run(); });
  } catch (...) {
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    throw;
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

TickWordThread::~TickWordThread() {
  {
    std::lock_guard<std::mutex> guard(Lock);
    Stopping = true;
  }
  Wake.notify_all();
  Worker.join();
}

std::chrono::system_clock::time_point TickWordThread::Update() {
  const ClockReading now = ReadLocalClock();
  *Word = TicksAt(now.NsOfDay, PhaseNs);
  const auto real = std::chrono::seconds(now.Real.tv_sec) + std::chrono::nanoseconds(now.Real.tv_nsec);
  const auto untilEdge = std::chrono::nanoseconds(NextTickEdge(now.NsOfDay, PhaseNs) - now.NsOfDay);
  return std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(real + untilEdge));
}

void TickWordThread::Run() {
  // Wake-ups as close to the edge as the kernel allows.
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
  std::unique_lock<std::mutex> guard(Lock);
  while (!Stopping) {
    // The edge is waited for as a moment of the system clock; a wake-up
    // before it (a spurious one) only writes the same count again.
    Wake.wait_until(guard, Update(), [this] { return Stopping; });
  }
}
