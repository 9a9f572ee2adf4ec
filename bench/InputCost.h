#pragma once
// Shared by the benchmarks of what a file of outside input can cost: texts
// made by repeating a line up to a size, and the peak resident memory a
// piece of work adds, measured in a child process. Each case reports its
// time through Google Benchmark and its memory as the counter "peak_MiB"
// (the child's peak resident memory above that of a child that did
// nothing), with the file's size as "file_KB".

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "bench/PeakMemory.h"
#include "foundation/Low.h"

namespace InputCost {

inline constexpr size_t kBytes = 1000000;

// A new folder under /tmp named after Prefix, made the home of the process
// (HOME, and XDG_CONFIG_HOME, XDG_DATA_HOME and QUELDA_WORK under it).
inline std::string ScratchHome(const std::string& Prefix) {
  std::string pattern = "/tmp/" + Prefix + "_XXXXXX";
  const char* made = mkdtemp(pattern.data());
  const std::string dir = made ? made : "/tmp";
  setenv("QUELDA_WORK", (dir + "/work").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
  setenv("XDG_DATA_HOME", (dir + "/data").c_str(), 1);
  setenv("HOME", dir.c_str(), 1);
  return dir;
}

// Line repeated up to about Bytes, between Head and Tail.
inline std::string Repeated(const std::string& Head, const std::string& Line, const std::string& Tail,
                            size_t Bytes = kBytes) {
  std::string s = Head;
  while (s.size() + Line.size() + Tail.size() <= Bytes) s += Line;
  return s + Tail;
}

// Work timed, then its peak memory, with the size of File.
inline void Report(benchmark::State& State, const std::string& File, const std::function<void()>& Work) {
  for (auto _ : State) Work();
  State.counters["peak_MiB"] = PeakMemory::ChildPeakMiB(Work);
  State.counters["file_KB"] = static_cast<double>(std::filesystem::file_size(File)) / 1000.0;
}

// The peer of every reader: the bytes of File read whole, timed and
// measured as Report does.
inline void ReportPlainRead(benchmark::State& State, const std::string& File) {
  Report(State, File, [&] {
    std::string bytes;
    benchmark::DoNotOptimize(Low::ReadWholeFile(File, bytes));
  });
}

} // namespace InputCost
