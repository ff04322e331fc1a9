#include "platform/terminal/TickWordThread.h"

#include <chrono>
#include <csignal>
#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>

#include "platform/terminal/BiosClock.h"

namespace {

// A sleeping thread can wake a millisecond or more after its time on a
// busy machine; an edge nearer than this (the first one, which the delay's
// calibration waits for) is waited for on the clock instead.
constexpr auto SpinBeforeEdge = std::chrono::milliseconds(2);

// A new thread that starts or wakes on the processor where the program's
// thread is busy (as it is when it waits for the first edge in a loop) may
// wait there for milliseconds before it runs.  So the thread is kept off
// that processor until its first wake-up; afterwards it may run anywhere.
// Answers whether the thread was moved; `allowed` gets the processors it
// had.
bool KeepOff(pthread_t thread, int cpu, cpu_set_t* allowed) {
  if (cpu < 0 || pthread_getaffinity_np(thread, sizeof *allowed, allowed) != 0) return false;
  cpu_set_t others = *allowed;
  CPU_CLR(cpu, &others);
  if (CPU_COUNT(&others) == 0) return false;
  return pthread_setaffinity_np(thread, sizeof others, &others) == 0;
}

}  // namespace

TickWordThread::TickWordThread(volatile std::uint32_t* word, std::int64_t phaseNs) : Word(word), PhaseNs(phaseNs) {
  Update();
  // Signals stay with the program's own thread: the thread starts with all
  // of them blocked.
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &old);
  {
    // The thread waits for the lock until it knows whether it was moved.
    std::lock_guard<std::mutex> guard(Lock);
    try {
      Worker = std::thread([this] { Run(); });
    } catch (...) {
      pthread_sigmask(SIG_SETMASK, &old, nullptr);
      throw;
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    Moved = KeepOff(Worker.native_handle(), sched_getcpu(), &Allowed);
  }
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
    const auto edge = Update();
    if (edge - std::chrono::system_clock::now() < SpinBeforeEdge) {
      guard.unlock();
      while (std::chrono::system_clock::now() < edge) {
      }
      guard.lock();
    } else {
      Wake.wait_until(guard, edge, [this] { return Stopping; });
    }
    if (Moved) {
      pthread_setaffinity_np(pthread_self(), sizeof Allowed, &Allowed);
      Moved = false;
    }
  }
}
