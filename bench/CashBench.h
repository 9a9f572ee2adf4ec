#pragma once
// What the benchmarks of cached pictures share: a folder of photos (smooth
// colours with grain and stripes, JPEG at quality 90) made once under the
// temporary folder and kept for later runs, a few distinct ones linked under
// many names; settling a bank's workers by ticking; and the same thumbnails
// made by vipsthumbnail, the peer the cache is measured against.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "foundation/QldIo.h"
#include "items/ImageCash.h"

namespace CashBench {

// Photo K of W x H (the stripes and the shift of the colours scale with W
// and H, so that 4000 x 3000 gives the 12-megapixel photos of the cache
// benchmark).
inline void MakePhoto(const std::string& Path, int32_t W, int32_t H, int K) {
  TPixelMapRGB m;
  m.SetSize(W, H);
  const int32_t shift = 300 * K * W / 4000, stripe = std::max((30 + K) * W / 4000, 1);
  const int32_t band = std::max(30 * H / 3000, 1);
  uint32_t seed = 1 + K;
  for (int32_t y = 0; y < H; ++y) {
    uint8_t* row = m.ScanLine(y);
    for (int32_t x = 0; x < W; ++x) {
      seed = seed * 134775813u + 1;
      const int grain = static_cast<int>(seed >> 28) - 8;
      row[x * 3] = static_cast<uint8_t>(std::clamp((x + shift) * 255 / (W + W / 4) + grain, 0, 255));
      row[x * 3 + 1] = static_cast<uint8_t>(std::clamp(y * 255 / H + grain, 0, 255));
      row[x * 3 + 2] = static_cast<uint8_t>(std::clamp(((x / stripe + y / band) % 2) * 80 + 60 + grain, 0, 255));
    }
  }
  m.JpegQuality = 90;
  QldIo::SaveJpeg(m, Path);
}

// "photo000.jpg" for 0: the names of numbered photos.
inline std::string PhotoName(int I) {
  char name[32];
  std::snprintf(name, sizeof name, "photo%03d.jpg", I);
  return name;
}

// The folder Name under the temporary folder holding Count photos of W x H
// named Name(i): Distinct photos, photo i linked to photo i mod Distinct.
inline std::string PhotoFolder(const std::string& Folder, int32_t W, int32_t H, int Distinct, int Count,
                               const std::function<std::string(int)>& Name) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / Folder;
  fs::create_directories(dir);
  for (int k = 0; k < Distinct; ++k) {
    const fs::path first = dir / Name(k);
    if (!fs::exists(first)) MakePhoto(first.string(), W, H, k);
    for (int i = k + Distinct; i < Count; i += Distinct) {
      const fs::path other = dir / Name(i);
      if (!fs::exists(other)) fs::create_hard_link(first, other);
    }
  }
  return dir.string();
}

// Ticks until the bank has no work left; false after ten minutes.
inline bool Settle(TCashBank& Bank) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(10);
  for (;;) {
    Bank.Tick();
    if (!Bank.Busy()) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    Bank.WaitForWork(100);
  }
}

// Starts vipsthumbnail -s Size on Files, into OutPattern (vipsthumbnail's
// "-o"), in Processes processes: file i goes to process i mod Processes, so
// that each gets its even share of every kind of file in the list. The ids
// of the processes started.
inline std::vector<pid_t> StartVipsthumbnail(const std::vector<std::string>& Files, int Size,
                                             const std::string& OutPattern, int Processes) {
  std::vector<pid_t> children;
  for (int p = 0; p < Processes && p < static_cast<int>(Files.size()); ++p) {
    std::vector<std::string> args{"vipsthumbnail", "-s", std::to_string(Size), "-o", OutPattern};
    for (size_t i = static_cast<size_t>(p); i < Files.size(); i += static_cast<size_t>(Processes))
      args.push_back(Files[i]);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::execvp("vipsthumbnail", argv.data());
      ::_exit(127);
    }
    if (pid > 0) children.push_back(pid);
  }
  return children;
}

// Waits for every process of Children; true when each ended with 0.
inline bool WaitAll(const std::vector<pid_t>& Children) {
  bool ok = true;
  for (pid_t pid : Children) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    ok = ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  return ok;
}

// vipsthumbnail -s State.range(0) over Files (paths), split evenly over one
// process per core (StartVipsthumbnail), into Out (emptied before each run
// and removed after): JPEG at 800 as the cache's big level, PNG otherwise.
// Skips when vipsthumbnail is not installed or made fewer thumbnails than
// files.
inline void RunVipsthumbnail(benchmark::State& State, const std::vector<std::string>& Files, const std::string& Out) {
  namespace fs = std::filesystem;
  if (std::system("vipsthumbnail --version > /dev/null 2>&1") != 0) {
    State.SkipWithError("vipsthumbnail is not installed (libvips-tools)");
    return;
  }
  const int size = static_cast<int>(State.range(0));
  const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  const std::string pattern = Out + "/%s." + (size == 800 ? "jpg" : "png");
  for (auto _ : State) {
    State.PauseTiming();
    fs::remove_all(Out);
    fs::create_directories(Out);
    State.ResumeTiming();
    if (!WaitAll(StartVipsthumbnail(Files, size, pattern, cores))) State.SkipWithError("vipsthumbnail failed");
  }
  if (std::distance(fs::directory_iterator(Out), fs::directory_iterator()) != static_cast<long>(Files.size()))
    State.SkipWithError("vipsthumbnail did not make every thumbnail");
  fs::remove_all(Out);
  State.counters["processes"] = cores;
}

} // namespace CashBench
