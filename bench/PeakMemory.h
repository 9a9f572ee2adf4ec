#pragma once
// The peak resident memory some work adds, for the benchmarks that report
// what an input costs in memory beside its time: /proc/self/status read
// before and after, with the freed memory given back to the system and the
// peak reset first, so only what the work itself touches counts.

#include <malloc.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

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

// Frees what the allocator holds and resets the process's peak; the
// resident memory from there, in KiB.
inline int64_t ResetPeakKiB() {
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

} // namespace PeakMemory
