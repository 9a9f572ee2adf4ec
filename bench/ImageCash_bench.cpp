// The picture cache.
//
//  - CacheBuildFolder: a folder of 200 photos of 12 megapixels (4000 x 3000
//    JPEG), every level of every photo made through the worker pool (the
//    argument: the number of workers, 0 for the default, the processor count
//    less one): each photo is read once and its tn0800 (JPEG), tn0256 and
//    tn0032 (PNG) files and its info file written, as a folder that was
//    never opened is shown.
//  - Vipsthumbnail: the same files through libvips's vipsthumbnail (Debian's
//    libvips-tools), one level per run ("-s 800" to JPEG, "-s 256" to PNG),
//    one process per processor ("xargs -P"), each process given its share of
//    the files.
//  - CachedRequest: 5,000 packs whose tn0032 is in memory, asked in turn, by
//    the waiting request (argument 0) and by the one that does not wait (1).
//
// The photos are made at start-up in the temporary folder (ten pictures of
// smooth colours with grain at quality 90, each linked under 20 names,
// bench/CashBench.h) and kept for later runs.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "foundation/QldIo.h"
#include "bench/CashBench.h"
#include "items/ImageCash.h"

namespace fs = std::filesystem;

namespace {

constexpr int PhotoCount = 200;
constexpr int DistinctPhotos = 10;

const std::string& PhotoFolder() {
  static const std::string folder = [] {
    const std::string dir =
        CashBench::PhotoFolder("quelda-bench-cache-12mp", 4000, 3000, DistinctPhotos, PhotoCount, CashBench::PhotoName);
    std::fprintf(stderr, "photos: %s (%d files of about %lld bytes)\n", dir.c_str(), PhotoCount,
                 static_cast<long long>(fs::file_size(fs::path(dir) / CashBench::PhotoName(0))));
    return dir;
  }();
  return folder;
}

TFitFrame FrameOf(double W, double H) {
  return QueldeLow::MakeFitFrame(TRectF{0, 0, W, H}, TFitMode::Inscribed, TFitAlign::Center);
}

using CashBench::Settle;

void CacheBuildFolder(benchmark::State& State) {
  const std::string folder = PhotoFolder();
  int64_t levels = 0;
  for (auto _ : State) {
    State.PauseTiming();
    fs::remove_all(fs::path(folder) / "_qldcache");
    auto bank = std::make_unique<TCashBank>();
    bank->UseSystemFolder = false;
    if (State.range(0) > 0) bank->SetWorkerCount(static_cast<int32_t>(State.range(0)));
    std::vector<std::unique_ptr<TCashPack>> packs;
    for (int i = 0; i < PhotoCount; ++i) {
      packs.push_back(bank->NewPack());
      packs.back()->SetSource(folder + "/" + CashBench::PhotoName(i));
    }
    State.ResumeTiming();
    TRectF r;
    for (auto& p : packs) p->RequestImage(FrameOf(100, 75), 0, r, 0.3);
    if (!Settle(*bank)) State.SkipWithError("the workers did not finish");
    State.PauseTiming();
    for (auto& p : packs) {
      if (p->StepCount() != 5) State.SkipWithError("a photo has no levels");
      levels += 3;
    }
    State.counters["workers"] = bank->WorkerCount();
    packs.clear();
    bank.reset();
    State.ResumeTiming();
  }
  State.counters["levels"] = benchmark::Counter(static_cast<double>(levels), benchmark::Counter::kIsRate);
  State.counters["photos"] = benchmark::Counter(static_cast<double>(State.iterations()) * PhotoCount,
                                                benchmark::Counter::kIsRate);
}

void Vipsthumbnail(benchmark::State& State) {
  std::vector<std::string> files;
  for (int i = 0; i < PhotoCount; ++i) files.push_back(PhotoFolder() + "/" + CashBench::PhotoName(i));
  CashBench::RunVipsthumbnail(State, files, (fs::temp_directory_path() / "quelda-bench-vips").string());
  State.counters["levels"] =
      benchmark::Counter(static_cast<double>(State.iterations()) * PhotoCount, benchmark::Counter::kIsRate);
}

// 5,000 packs of small pictures with their tn0032 in memory.
struct TCached {
  TCashBank Bank;
  std::vector<std::unique_ptr<TCashPack>> Packs;
  TCached() {
    const fs::path dir = fs::temp_directory_path() / "quelda-bench-cache-small";
    fs::remove_all(dir);
    fs::create_directories(dir);
    Bank.UseSystemFolder = false;
    TPixelMapRGB m;
    m.SetSize(400, 300);
    for (int k = 0; k < 10; ++k) {
      for (int64_t i = 0; i < m.Size(); ++i) m.Bits()[i] = static_cast<uint8_t>(i * 7 + k * 31);
      QldIo::SaveJpeg(m, (dir / ("small" + std::to_string(k) + ".jpg")).string());
    }
    TRectF r;
    for (int i = 0; i < 5000; ++i) {
      Packs.push_back(Bank.NewPack());
      Packs.back()->SetSource((dir / ("small" + std::to_string(i % 10) + ".jpg")).string());
      Packs.back()->GetImage(FrameOf(100, 75), 0, r, 0.3);
    }
  }
};

void CachedRequest(benchmark::State& State) {
  static TCached cached;
  const bool waiting = State.range(0) == 0;
  const TFitFrame frame = FrameOf(100, 75);
  size_t i = 0;
  TRectF r;
  for (auto _ : State) {
    TCashPack& p = *cached.Packs[i];
    TPixelMap* m = waiting ? p.GetImage(frame, 0, r, 0.3) : p.RequestImage(frame, 0, r, 0.3);
    benchmark::DoNotOptimize(m);
    if (++i == cached.Packs.size()) i = 0;
  }
  if (cached.Bank.Busy() || cached.Packs[0]->Step(0)->Map() == nullptr)
    State.SkipWithError("a request was not answered from memory");
  State.SetItemsProcessed(State.iterations());
}

} // namespace

BENCHMARK(CacheBuildFolder)->Arg(0)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(Vipsthumbnail)->Arg(800)->Arg(256)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(CachedRequest)->Arg(0)->Arg(1)->Unit(benchmark::kNanosecond);

BENCHMARK_MAIN();
