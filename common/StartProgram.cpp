#include "common/StartProgram.h"

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define VX_CHILD_NOT_INSTRUMENTED __attribute__((no_sanitize("address")))
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/asan_interface.h>
#define VX_CHILD_NOT_INSTRUMENTED __attribute__((no_sanitize("address")))
#endif
#endif
#ifndef VX_CHILD_NOT_INSTRUMENTED
#define VX_CHILD_NOT_INSTRUMENTED
#endif

namespace {

struct ChildStart {
  const char* Path;
  char* const* Argv;
  char* const* Envp;
  const sigset_t* ToDefault;
  int Error = 0;  // written by the child when its exec fails
};

// Runs in the child, on a stack of its own, while the parent waits for its
// exec: every signal is blocked until the handlers it must not run are put
// back to their default. It is not instrumented by AddressSanitizer: the
// child never returns to clean up the marks its frames would leave on the
// parent's memory.
VX_CHILD_NOT_INSTRUMENTED int ChildMain(void* arg) {
  auto* start = static_cast<ChildStart*>(arg);
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  for (int sig = 1; sig < NSIG; ++sig)
    if (sigismember(start->ToDefault, sig) == 1) ::sigaction(sig, &standard, nullptr);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::execve(start->Path, start->Argv, start->Envp);
  start->Error = errno;
  ::_exit(127);
}

}  // namespace

int StartProgram(const char* path, char* const argv[], char* const envp[], const sigset_t& toDefault, pid_t* pid) {
  ChildStart start{path, argv, envp, &toDefault};
  // The child's stack while it shares the parent's memory: it calls no more
  // than sigaction, sigprocmask and execve.
  alignas(64) char stack[32 * 1024];
  sigset_t all, saved;
  sigfillset(&all);
  ::pthread_sigmask(SIG_BLOCK, &all, &saved);
  const pid_t child = ::clone(ChildMain, stack + sizeof stack, CLONE_VM | CLONE_VFORK | SIGCHLD, &start);
  const int error = child < 0 ? errno : start.Error;
  ::pthread_sigmask(SIG_SETMASK, &saved, nullptr);
#if defined(ASAN_POISON_MEMORY_REGION)
  ASAN_UNPOISON_MEMORY_REGION(stack, sizeof stack);
#endif
  if (error != 0) {
    if (child > 0) {
      int status;
      while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
      }
    }
    return error;
  }
  *pid = child;
  return 0;
}
