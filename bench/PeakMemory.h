#pragma once
// The peak resident memory some work adds, for the benchmarks that report
// what an input costs in memory beside its time: /proc/self/status read
// before and after, with the freed memory given back to the system and the
// peak reset first, so only what the work itself touches counts. In a
// child process, what the parent touched before does not hide the work's
// own peak.

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "foundation/RowPool.h"
#include "foundation/TagNet.h"

namespace PeakMemory {

// A field of /proc/self/status in KiB ("VmRSS", "VmHWM").
inline int64_t StatusKiB(const char* Field) {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return 0;
  char line[256];
  int64_t v = 0;
  const size_t n = std::strlen(Field);
  while (std::fgets(line, sizeof line, f))
    if (std::strncmp(line, Field, n) == 0 && line[n] == ':') v = std::atoll(line + n + 1);
  std::fclose(f);
  return v;
}

// Frees what the allocator and the tag nets' spare blocks hold and resets
// the process's peak; the resident memory from there, in KiB.
inline int64_t ResetPeakKiB() {
  TTagNet::FreeSpareBlocks();
  malloc_trim(0);
  if (std::FILE* c = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", c);
    std::fclose(c);
  }
  return StatusKiB("VmRSS");
}

// The peak resident memory Work adds in this process, in MiB.
inline double AddedPeakMiB(const std::function<void()>& Work) {
  const int64_t base = ResetPeakKiB();
  Work();
  return static_cast<double>(StatusKiB("VmHWM") - base) / 1024.0;
}

// The peak resident memory Work adds, in MiB, measured in a forked child
// that runs it once (-1 when the child could not report).
inline double ChildPeakMiB(const std::function<void()>& Work) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    // The row pool's threads stayed in the parent (a fork copies only the
    // calling thread): the child paints its bands itself, or it would wait
    // on workers it does not have.
    RowPool::SetMaxThreads(1);
    const int64_t added = static_cast<int64_t>(AddedPeakMiB(Work) * 1024.0);
    (void)!write(fds[1], &added, sizeof added);
    _exit(0);
  }
  close(fds[1]);
  int64_t added = -1024;
  (void)!read(fds[0], &added, sizeof added);
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return static_cast<double>(added) / 1024.0;
}

} // namespace PeakMemory
