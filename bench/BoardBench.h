#pragma once
// What the board's benchmarks share: pictures made of smooth shapes with
// grain, written as binary PNM for ImageMagick, and convert run as a whole
// process on one thread; the item kinds registered as at start-up, and a
// temporary folder of their own.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "board/SondalLib.h"
#include "foundation/pixelmap.h"
#include "items/QldDrafter.h"
#include "items/QldVirtualImg.h"
#include "items/SimpleQuelde.h"

extern char** environ;

namespace BoardBench {

// The item kinds registered as at start-up, once.
inline void Register() {
  static const bool done = [] {
    TQuelda::ResetRegistry();
    QldDrafter::RegisterClasses();
    SimpleQuelde::RegisterClasses();
    QldVirtualImg::RegisterClasses();
    SondalLib::RegisterClasses();
    return true;
  }();
  (void)done;
}

// The temporary folder Name, emptied on first use.
inline std::filesystem::path Folder(const std::string& Name) {
  const std::filesystem::path d = std::filesystem::temp_directory_path() / Name;
  static std::vector<std::string> made;
  if (std::find(made.begin(), made.end(), Name) == made.end()) {
    std::filesystem::remove_all(d);
    std::filesystem::create_directories(d);
    made.push_back(Name);
  }
  return d;
}

// Every byte from a slope across, a slope down and a little noise, so that
// no path profits from flat areas.
inline void Paint(TPixelMap& M) {
  uint32_t seed = 7;
  const int32_t bpp = M.BytesPerPixel();
  for (int32_t y = 0; y < M.Height(); ++y) {
    uint8_t* row = M.ScanLine(y);
    for (int32_t x = 0; x < M.Width(); ++x)
      for (int32_t c = 0; c < bpp; ++c) {
        seed = seed * 134775813u + 1;
        row[x * bpp + c] = static_cast<uint8_t>(((x * (c + 1)) / 9 + y / 7 + (seed >> 28)) & 255);
      }
  }
}

// A W x H map of class T painted so, made once.
template <class T, int32_t W, int32_t H>
const T& Picture() {
  static const auto pic = [] {
    auto m = std::make_unique<T>();
    m->SetSize(W, H);
    Paint(*m);
    return m;
  }();
  return *pic;
}

// A grey or RGB map as a binary PGM or PPM in the temporary folder; the
// path, or empty when it cannot be written.
inline std::string WritePnm(const TPixelMap& M, const std::string& Name) {
  const bool grey = M.BytesPerPixel() == 1;
  const std::string path = (std::filesystem::temp_directory_path() / Name).string();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return std::string();
  std::fprintf(f, "%s\n%d %d\n255\n", grey ? "P5" : "P6", M.Width(), M.Height());
  std::vector<uint8_t> row(M.RowBytes());
  for (int32_t y = 0; y < M.Height(); ++y) {
    std::memcpy(row.data(), M.ScanLine(y), row.size());
    if (!grey)
      for (size_t i = 0; i + 2 < row.size(); i += 3) std::swap(row[i], row[i + 2]);  // blue first to red first
    std::fwrite(row.data(), 1, row.size(), f);
  }
  const bool ok = std::fclose(f) == 0;
  return ok ? path : std::string();
}

// ImageMagick's convert on one thread: In, then Ops, then an output file in
// the temporary folder; each iteration starts the process anew.
inline void RunConvert(benchmark::State& State, const std::string& In, const std::vector<std::string>& Ops) {
  if (In.empty()) {
    State.SkipWithError("no picture file");
    return;
  }
  const std::string out = (std::filesystem::temp_directory_path() / "quelda-bench-out.pnm").string();
  const char* prog = access("/usr/bin/convert-im6.q16", X_OK) == 0 ? "/usr/bin/convert-im6.q16" : "convert";
  std::vector<std::string> args = {prog, "-limit", "thread", "1", In};
  args.insert(args.end(), Ops.begin(), Ops.end());
  args.push_back(out);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto _ : State) {
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
      State.SkipWithError("convert cannot be started (imagemagick)");
      break;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) State.SkipWithError("convert failed");
  }
}

} // namespace BoardBench
