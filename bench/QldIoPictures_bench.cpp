// Loading a 12-megapixel JPEG (4000 x 3000) with QldIo::LoadPixelMap, as a
// thumbnail (SizeHint 256, decoded at 1/8) and at full size, side by side
// with libjpeg-turbo's own djpeg on the same file ("djpeg -scale 1/8" and
// "djpeg", output to /dev/null; each run includes starting the process).
//
// The picture is made at start-up (smooth colours with grain, quality 90);
// QUELDA_BENCH_JPEG names another JPEG to use instead.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "foundation/QldIo.h"

extern char** environ;

namespace {

const std::string& PictureFile() {
  static const std::string file = [] {
    if (const char* given = std::getenv("QUELDA_BENCH_JPEG")) return std::string(given);
    const std::string path = (std::filesystem::temp_directory_path() / "quelda-bench-12mp.jpg").string();
    TPixelMapRGB m;
    m.SetSize(4000, 3000);
    uint32_t seed = 1;
    for (int32_t y = 0; y < m.Height(); ++y) {
      uint8_t* row = m.ScanLine(y);
      for (int32_t x = 0; x < m.Width(); ++x) {
        seed = seed * 134775813u + 1;
        const int grain = static_cast<int>(seed >> 28) - 8;
        row[x * 3] = static_cast<uint8_t>(std::clamp(x * 255 / 4000 + grain, 0, 255));
        row[x * 3 + 1] = static_cast<uint8_t>(std::clamp(y * 255 / 3000 + grain, 0, 255));
        row[x * 3 + 2] = static_cast<uint8_t>(std::clamp(((x / 40 + y / 30) % 2) * 80 + 60 + grain, 0, 255));
      }
    }
    m.JpegQuality = 90;
    QldIo::SaveJpeg(m, path);
    std::fprintf(stderr, "picture: %s (%lld bytes)\n", path.c_str(),
                 static_cast<long long>(std::filesystem::file_size(path)));
    return path;
  }();
  return file;
}

void LoadPixelMap(benchmark::State& State) {
  const std::string& file = PictureFile();
  const auto hint = static_cast<int32_t>(State.range(0));
  for (auto _ : State) {
    auto map = QldIo::LoadPixelMap(&TPixelMapRGB::Make, file, hint);
    if (!map || map->IsEmpty()) State.SkipWithError("the picture did not load");
    benchmark::DoNotOptimize(map->Bits());
  }
}

void Djpeg(benchmark::State& State) {
  const std::string& file = PictureFile();
  std::vector<std::string> args = {"djpeg"};
  if (State.range(0) == 8) {
    args.push_back("-scale");
    args.push_back("1/8");
  }
  args.insert(args.end(), {"-outfile", "/dev/null", file});
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto _ : State) {
    pid_t pid = 0;
    if (posix_spawnp(&pid, "djpeg", nullptr, nullptr, argv.data(), environ) != 0) {
      State.SkipWithError("djpeg cannot be started (libjpeg-turbo-progs)");
      break;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) State.SkipWithError("djpeg failed");
  }
}

} // namespace

// Range: the SizeHint (-1 = full size) / the djpeg scale denominator.
BENCHMARK(LoadPixelMap)->Arg(256)->Arg(-1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Djpeg)->Arg(8)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
