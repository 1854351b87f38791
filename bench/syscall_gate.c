/* pntg-syscall-gate: what one system call of a 32-bit process costs through
 * each of its two gates. The dynamic loader makes its calls (opening,
 * mapping and protecting every library, the module's dlopen included)
 * through int 0x80; the C library makes them through the vDSO's entry.
 * Timing the same call both ways shows how much of a 32-bit start-up is the
 * loader's gate, and so how low a one-file command of a 32-bit host can go.
 *
 *   pntg-syscall-gate [CALLS]      (default 20000 of each)
 */
#include <stdio.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <time.h>

static double microseconds(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e6 + t.tv_nsec / 1e3;
}

int main(int argc, char** argv) {
  const int calls = argc > 1 ? atoi(argv[1]) : 20000;
  if (calls < 1) {
    fprintf(stderr, "usage: pntg-syscall-gate [CALLS]\n");
    return 2;
  }
  int result = 0;
  double start = microseconds();
  for (int i = 0; i < calls; ++i) __asm__ volatile("int $0x80" : "=a"(result) : "a"(SYS_getppid) : "memory");
  const double gate = (microseconds() - start) / calls;
  start = microseconds();
  /* %gs:0x10 holds the vDSO's entry, as the C library calls it. */
  for (int i = 0; i < calls; ++i) __asm__ volatile("call *%%gs:0x10" : "=a"(result) : "a"(SYS_getppid) : "memory");
  const double vdso = (microseconds() - start) / calls;
  printf("getppid through int 0x80: %.3f us a call\n", gate);
  printf("getppid through the vDSO: %.3f us a call\n", vdso);
  return result < 0;
}
