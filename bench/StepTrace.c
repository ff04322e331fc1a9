/* Runs a program one instruction at a time and prints, in decimal, the
 * address of each instruction the first time it runs: the code a run
 * touches, for bench/start-up-order.  Its standard streams go to
 * /dev/null; the exit status is the program's.
 *
 *   vx_step_trace PROGRAM [ARGUMENT...]
 */
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/ptrace.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

/* The addresses seen, an open-addressing set; a start-up runs a few
 * thousand distinct instructions. */
enum { SetSize = 1 << 20 };
static uint64_t Seen[SetSize];

static int FirstTime(uint64_t address) {
  size_t i = (size_t)((address * 0x9E3779B97F4A7C15u) >> 44) & (SetSize - 1);
  while (Seen[i] != 0) {
    if (Seen[i] == address) return 0;
    i = (i + 1) & (SetSize - 1);
  }
  Seen[i] = address;
  return 1;
}

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: vx_step_trace PROGRAM [ARGUMENT...]\n");
    return 2;
  }
  const pid_t child = fork();
  if (child < 0) {
    perror("vx_step_trace: fork");
    return 2;
  }
  if (child == 0) {
    const int null = open("/dev/null", O_RDWR);
    if (null >= 0) dup2(null, 0), dup2(null, 1), dup2(null, 2);
    ptrace(PTRACE_TRACEME, 0, NULL, NULL);
    execv(argv[1], argv + 1);
    _exit(127);
  }
  int status = 0;
  /* The child stops at its exec, before its first instruction. */
  if (waitpid(child, &status, 0) < 0 || !WIFSTOPPED(status)) {
    fprintf(stderr, "vx_step_trace: %s did not start\n", argv[1]);
    return 2;
  }
  for (;;) {
    struct user_regs_struct regs;
    if (ptrace(PTRACE_GETREGS, child, NULL, &regs) == 0 && FirstTime(regs.rip)) printf("%llu\n", regs.rip);
    if (ptrace(PTRACE_SINGLESTEP, child, NULL, NULL) < 0) break;
    if (waitpid(child, &status, 0) < 0 || WIFEXITED(status) || WIFSIGNALED(status)) break;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 2;
}
