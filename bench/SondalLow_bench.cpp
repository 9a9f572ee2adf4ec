// The board's pixel filters. The blur of a 2048 x 2048 picture (RGB and
// grey, a = 0.9), on one core and on the row pool's threads, beside a plain
// separable loop of the same recursion (one line and one channel at a
// time, same arithmetic, same bytes) and beside ImageMagick's "convert
// -blur 0x3" on one thread and the same picture, as a whole process (its
// start-up and file handling measured alone by "convert in out", to be
// taken away). Displacement, the zig-zag tone and the two smears for
// figures.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "bench/BoardBench.h"
#include "board/SondalLow.h"
#include "foundation/RowPool.h"

namespace {

constexpr int32_t kSide = 2048;
constexpr float kA = 0.9f;

template <class T>
const T& Picture() {
  return BoardBench::Picture<T, kSide, kSide>();
}

// The recursion written plainly: every line, every channel on its own, in
// a buffer of long doubles, std::rint for Round.
void NaiveLine(std::vector<long double>& X, std::vector<long double>& Sums, long double A) {
  const long double b = 1 - A;
  const size_t n = X.size();
  for (int round = 0; round < 3; ++round) {
    long double s = X[0];
    for (size_t i = 0; i < n; ++i) {
      s = b * X[i] + A * s;
      Sums[i] = s;
    }
    s = X[n - 1];
    for (size_t i = n; i-- > 0;) {
      s = b * X[i] + A * s;
      Sums[i] += s;
    }
    for (size_t i = 0; i < n; ++i) {
      const long double r = std::rint(Sums[i]);
      // Through double: a direct long double to int conversion switches
      // the x87 rounding mode per sample, which would make this loop a
      // strawman.
      X[i] = r >= 511 ? 255 : (r > 0 ? static_cast<long double>(static_cast<int32_t>(static_cast<double>(r)) / 2) : 0);
    }
  }
}

void NaiveBlur(TPixelMap& M, long double A) {
  const int32_t bpp = M.BytesPerPixel();
  const int32_t w = M.Width(), h = M.Height();
  std::vector<long double> x, sums;
  for (int pass = 0; pass < 2; ++pass) {
    const int32_t lines = pass == 0 ? h : w, len = pass == 0 ? w : h;
    x.resize(static_cast<size_t>(len));
    sums.resize(static_cast<size_t>(len));
    for (int32_t l = 0; l < lines; ++l)
      for (int32_t c = 0; c < bpp; ++c) {
        for (int32_t i = 0; i < len; ++i) x[size_t(i)] = (pass == 0 ? M.PixelAddr(i, l) : M.PixelAddr(l, i))[c];
        NaiveLine(x, sums, A);
        for (int32_t i = 0; i < len; ++i)
          (pass == 0 ? M.PixelAddr(i, l) : M.PixelAddr(l, i))[c] = static_cast<uint8_t>(x[size_t(i)]);
      }
  }
}

// Range: the row pool's threads (1: one core; 0: its default).
template <class T>
void BM_Blur(benchmark::State& State) {
  RowPool::SetMaxThreads(static_cast<int32_t>(State.range(0)));
  auto m = TPixelMap::CreateCopy(Picture<T>());
  for (auto _ : State) {
    State.PauseTiming();
    std::memcpy(m->Bits(), Picture<T>().Bits(), static_cast<size_t>(m->Size()));
    State.ResumeTiming();
    SondalLow::Blur(*m, 0, kA);
    benchmark::DoNotOptimize(m->Bits());
  }
  // The plain loop must give the same bytes.
  auto naive = TPixelMap::CreateCopy(Picture<T>());
  NaiveBlur(*naive, kA);
  if (std::memcmp(naive->Bits(), m->Bits(), static_cast<size_t>(m->Size())) != 0)
    State.SkipWithError("Blur differs from the plain loop");
  RowPool::SetMaxThreads(0);
  State.SetItemsProcessed(State.iterations() * int64_t{kSide} * kSide);
}

template <class T>
void BM_NaiveBlur(benchmark::State& State) {
  auto m = TPixelMap::CreateCopy(Picture<T>());
  for (auto _ : State) {
    State.PauseTiming();
    std::memcpy(m->Bits(), Picture<T>().Bits(), static_cast<size_t>(m->Size()));
    State.ResumeTiming();
    NaiveBlur(*m, kA);
    benchmark::DoNotOptimize(m->Bits());
  }
  State.SetItemsProcessed(State.iterations() * int64_t{kSide} * kSide);
}

BENCHMARK(BM_Blur<TPixelMapRGB>)->Name("Blur/RGB")->ArgName("threads")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Blur<TPixelMapGray>)->Name("Blur/Gray")->ArgName("threads")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NaiveBlur<TPixelMapRGB>)->Name("NaiveBlur/RGB")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NaiveBlur<TPixelMapGray>)->Name("NaiveBlur/Gray")->Unit(benchmark::kMillisecond);

// ---- ImageMagick as a whole process ----------------------------------------------------

template <class T>
const std::string& PictureFile() {
  static const std::string file = BoardBench::WritePnm(Picture<T>(), std::is_same_v<T, TPixelMapGray> ? "quelda-bench-blur.pgm" : "quelda-bench-blur.ppm");
  return file;
}

template <class T>
void BM_ConvertBlur(benchmark::State& State) { BoardBench::RunConvert(State, PictureFile<T>(), {"-blur", "0x3"}); }
template <class T>
void BM_ConvertCopy(benchmark::State& State) { BoardBench::RunConvert(State, PictureFile<T>(), {}); }

BENCHMARK(BM_ConvertBlur<TPixelMapRGB>)->Name("ConvertBlur0x3/RGB")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ConvertCopy<TPixelMapRGB>)->Name("ConvertStartup/RGB")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ConvertBlur<TPixelMapGray>)->Name("ConvertBlur0x3/Gray")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ConvertCopy<TPixelMapGray>)->Name("ConvertStartup/Gray")->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- Figures only -------------------------------------------------------------------------

void BM_Displace(benchmark::State& State) {
  const auto& src = Picture<TPixelMapRGB>();
  auto dst = TPixelMap::CreateCopy(src);
  for (auto _ : State) {
    SondalLow::Displace(src, src, *dst, 0, 0, kSide - 1, kSide - 1, 30);
    benchmark::DoNotOptimize(dst->Bits());
  }
  State.SetItemsProcessed(State.iterations() * int64_t{kSide} * kSide);
}
BENCHMARK(BM_Displace)->Unit(benchmark::kMillisecond);

void BM_ZigZagTone(benchmark::State& State) {
  auto m = TPixelMap::CreateCopy(Picture<TPixelMapRGB>());
  for (auto _ : State) {
    SondalLow::ZigZagTone(*m);
    benchmark::DoNotOptimize(m->Bits());
  }
  State.SetItemsProcessed(State.iterations() * int64_t{kSide} * kSide);
}
BENCHMARK(BM_ZigZagTone)->Unit(benchmark::kMillisecond);

// A 512 x 512 cel, as the board's blot operations smear.
void Smear(benchmark::State& State, bool Colours) {
  auto cel = std::make_unique<TPixelMapARGB>();
  cel->SetSize(512, 512);
  BoardBench::Paint(*cel);
  for (auto _ : State) {
    if (Colours)
      SondalLow::SmearColors(*cel, 20, 150);
    else
      SondalLow::SmearARGB(*cel, false, 150, 150);
    benchmark::DoNotOptimize(cel->Bits());
  }
  State.SetItemsProcessed(State.iterations() * 512 * 512);
}
void BM_SmearARGB(benchmark::State& State) { Smear(State, false); }
void BM_SmearColors(benchmark::State& State) { Smear(State, true); }
BENCHMARK(BM_SmearARGB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmearColors)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
