// Filling a 1000-point freehand polygon into a 1920 x 1080 ARGB buffer through
// the per-pixel event, and the loop search on a 5,000-point stroke.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "bench/FreehandOutline.h"
#include "foundation/Color.h"
#include "foundation/polygons.h"

namespace {

constexpr int32_t kW = 1920, kH = 1080;

// The face colour laid over an opaque pixel at Alpha (0..255).
inline uint32_t Over(uint32_t Below, uint32_t Face, uint32_t Alpha) {
  const uint32_t rb = Below & 0x00FF00FFu, g = Below & 0x0000FF00u;
  const uint32_t frb = Face & 0x00FF00FFu, fg = Face & 0x0000FF00u;
  const uint32_t nrb = (rb * (256 - Alpha) + frb * Alpha) >> 8 & 0x00FF00FFu;
  const uint32_t ng = (g * (256 - Alpha) + fg * Alpha) >> 8 & 0x0000FF00u;
  return 0xFF000000u | nrb | ng;
}

// How the fill's output is taken: blended per pixel with our own routine or
// with the shared colour helper, blended per row, or only counted.
enum class TBlend { Plain, ColorOver, Span, PixelOnly, RowOnly };

void FillBench(benchmark::State& state, int Spikes, TBlend Blend) {
  std::vector<uint32_t> map(size_t(kW) * kH, 0xFF202020u);
  TPoly p;
  Bench::FreehandOutline(p, 1000, Spikes);
  p.SetClipRect(TRectF{0, 0, kW, kH});
  const uint32_t face = Color::ARGB(255, 255, 40, 60);
  int64_t pixels = 0;
  if (Blend == TBlend::Plain) {
    p.OnPixel = [&](const TPoint& Pt, float Coverage) {
      ++pixels;
      if (Pt.X < 0 || Pt.X >= kW || Pt.Y < 0 || Pt.Y >= kH || Coverage <= 0) return;
      uint32_t& d = map[size_t(Pt.Y) * kW + size_t(Pt.X)];
      d = Over(d, face, uint32_t(Coverage * 0.4f * 256.0f));
    };
  } else if (Blend == TBlend::Span) {
    p.OnSpan = [&](int32_t Y, int32_t X, int32_t Count, const uint8_t* Coverage) {
      pixels += Count;
      if (Y < 0 || Y >= kH) return;
      const int32_t x0 = std::max(X, 0), x1 = std::min(X + Count, kW);
      uint32_t* d = map.data() + size_t(Y) * kW;
      // 0.4 of full coverage; a coverage of 0 leaves the pixel as it is.
      for (int32_t x = x0; x < x1; ++x) d[x] = Over(d[x], face, uint32_t(Coverage[x - X]) * 102 / 255);
    };
  } else if (Blend == TBlend::ColorOver) {
    p.OnPixel = [&](const TPoint& Pt, float Coverage) {
      ++pixels;
      if (Pt.X < 0 || Pt.X >= kW || Pt.Y < 0 || Pt.Y >= kH || Coverage <= 0) return;
      uint32_t& d = map[size_t(Pt.Y) * kW + size_t(Pt.X)];
      d = Color::ColorOverARGB(d, face, 0.4 * Coverage);
    };
  } else if (Blend == TBlend::PixelOnly) {
    p.OnPixel = [&](const TPoint&, float) { ++pixels; };
  } else {
    p.OnSpan = [&](int32_t, int32_t, int32_t Count, const uint8_t*) { pixels += Count; };
  }
  for (auto _ : state) {
    pixels = 0;
    benchmark::DoNotOptimize(p.Fill());
    benchmark::ClobberMemory();
  }
  state.counters["pixels"] = double(pixels);
}

void BM_FillFreehand(benchmark::State& state) { FillBench(state, 0, TBlend::Plain); }
BENCHMARK(BM_FillFreehand)->Unit(benchmark::kMillisecond);

void BM_FillFreehandSpiky(benchmark::State& state) { FillBench(state, 24, TBlend::Plain); }
BENCHMARK(BM_FillFreehandSpiky)->Unit(benchmark::kMillisecond);

// The same through the row event.
void BM_FillFreehandSpan(benchmark::State& state) { FillBench(state, 0, TBlend::Span); }
BENCHMARK(BM_FillFreehandSpan)->Unit(benchmark::kMillisecond);

void BM_FillFreehandSpikySpan(benchmark::State& state) { FillBench(state, 24, TBlend::Span); }
BENCHMARK(BM_FillFreehandSpikySpan)->Unit(benchmark::kMillisecond);

// The same with the shared colour helper doing the blending.
void BM_FillFreehandColorOver(benchmark::State& state) { FillBench(state, 0, TBlend::ColorOver); }
BENCHMARK(BM_FillFreehandColorOver)->Unit(benchmark::kMillisecond);

// The same fill with an empty pixel event: the fill and the per-pixel call,
// without the blending.
void BM_FillFreehandNoBlend(benchmark::State& state) { FillBench(state, 0, TBlend::PixelOnly); }
BENCHMARK(BM_FillFreehandNoBlend)->Unit(benchmark::kMillisecond);

// The fill alone: rows handed to an empty row event.
void BM_FillFreehandCore(benchmark::State& state) { FillBench(state, 0, TBlend::RowOnly); }
BENCHMARK(BM_FillFreehandCore)->Unit(benchmark::kMillisecond);

// A 5,000-point stroke that never crosses itself (a jittered spiral), so the
// search tests every pair of segments: the worst case.
void BM_ClosedLoopNoCrossing(benchmark::State& state) {
  std::mt19937 gen(11);
  std::uniform_real_distribution<double> jitter(-0.3, 0.3);
  TPoly p;
  for (int i = 0; i < 5000; ++i) {
    const double a = i * 0.05, r = 20 + a * 6;
    p.AddPoint(float(960 + r * std::cos(a) + jitter(gen)), float(540 + r * std::sin(a) + jitter(gen)));
  }
  TArrayOfPointF loop;
  for (auto _ : state) {
    p.GetClosedLoop(loop);
    benchmark::DoNotOptimize(loop.data());
  }
  state.counters["found"] = double(loop.size());
}
BENCHMARK(BM_ClosedLoopNoCrossing)->Unit(benchmark::kMillisecond);

// A 5,000-point outline that closes only at its very end.
void BM_ClosedLoopFreehand(benchmark::State& state) {
  TPoly p;
  Bench::FreehandOutline(p, 5000, 0);
  TArrayOfPointF loop;
  for (auto _ : state) {
    p.GetClosedLoop(loop);
    benchmark::DoNotOptimize(loop.data());
  }
  state.counters["found"] = double(loop.size());
}
BENCHMARK(BM_ClosedLoopFreehand)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
