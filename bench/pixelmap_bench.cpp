// Pixel maps: box-average downscaling of camera pictures onto a full-HD
// screen map, side by side with Qt's smooth scaling of the same pictures to
// the same size (RGB32 and ARGB32_Premultiplied, Qt's fast formats; RGB888
// as a side figure), each on one thread and on its default threads; and the
// blend rate of dabs and thick lines.
//
// Two cases, each drawing exactly what Qt makes: a 4000 x 3000 picture fitted
// into the screen (scale 0.36, 1440 x 1080) and a 4000 x 2250 one filling it
// (scale 0.48, 1920 x 1080). "Time" is wall-clock time, "CPU" the CPU time
// of all the process's threads.

#include <benchmark/benchmark.h>

#include <QImage>
#include <QThreadPool>

#include <array>
#include <cmath>
#include <cstring>
#include <memory>

#include "foundation/RowPool.h"
#include "foundation/pixelmap.h"

namespace {

constexpr int32_t kScreenW = 1920, kScreenH = 1080;

// The picture size and scale of case 0 (fit) and case 1 (fill).
struct TCase {
  int32_t W, H;
  double Scale;
};
constexpr TCase kCases[] = {{4000, 3000, 0.36}, {4000, 2250, 0.48}};

// Deterministic noise, so that no path can profit from flat areas.
void Noise(uint8_t* P, size_t N, uint32_t Seed) {
  for (size_t i = 0; i < N; ++i) {
    Seed = Seed * 1664525u + 1013904223u;
    P[i] = static_cast<uint8_t>(Seed >> 24);
  }
}

// A picture of noise per format and case, made once.
template <class T>
const T& NoisyPicture(int Case) {
  static const auto pics = [] {
    std::array<std::unique_ptr<T>, 2> p;
    for (int c = 0; c < 2; ++c) {
      p[c] = std::make_unique<T>();
      p[c]->SetSize(kCases[c].W, kCases[c].H);
      Noise(p[c]->Bits(), static_cast<size_t>(p[c]->Size()), 7);
    }
    return p;
  }();
  return *pics[Case];
}

// Arguments: the case, and the threads (0: the default, 1: one).
template <class Dst, class Src>
void OurBox(benchmark::State& State, float Opacity) {
  const TCase& c = kCases[State.range(0)];
  const auto& pic = NoisyPicture<Src>(static_cast<int>(State.range(0)));
  Dst screen;
  screen.SetSize(kScreenW, kScreenH);
  RowPool::SetMaxThreads(static_cast<int32_t>(State.range(1)));
  for (auto _ : State) {
    screen.DrawRect(pic, 0, 0, c.W, c.H, 0, 0, c.Scale, Opacity, 0);
    benchmark::DoNotOptimize(screen.Bits());
  }
  RowPool::SetMaxThreads(0);
  int32_t w = 0, h = 0;
  TPixelMap::MapDrawRects(pic, w, h, 0, 0, c.W, c.H, 0, 0, c.Scale);
  State.counters["out_pixels"] = static_cast<double>(w) * h;
  State.SetItemsProcessed(State.iterations() * int64_t{c.W} * c.H);  // source pixels
}
void BM_DrawRect_Box_RGB(benchmark::State& State) { OurBox<TPixelMapRGB, TPixelMapRGB>(State, 1.0f); }
void BM_DrawRect_Box_ARGB(benchmark::State& State) { OurBox<TPixelMapARGB, TPixelMapARGB>(State, 1.0f); }
// A cel drawn onto the screen: box average of the painted samples, blended.
void BM_DrawRect_Box_ARGBOverRGB(benchmark::State& State) { OurBox<TPixelMapRGB, TPixelMapARGB>(State, 0.8f); }

// QImage::scaled with smooth transformation to the size DrawRect draws.
// Arguments as above. Qt splits the rows over its global thread pool unless
// it already runs on a thread of that pool, so the one-thread figure runs the
// loop as one task of that pool. (A pool limited to one thread would still
// give two: the caller works beside the pool's thread.)
void QtSmooth(benchmark::State& State, QImage::Format Format) {
  const TCase& c = kCases[State.range(0)];
  QImage img(c.W, c.H, Format);
  for (int y = 0; y < c.H; ++y) Noise(img.scanLine(y), static_cast<size_t>(img.bytesPerLine()), 7 + y);
  if (Format == QImage::Format_ARGB32_Premultiplied)  // valid premultiplied pixels: no colour above alpha
    for (int y = 0; y < c.H; ++y) {
      auto* p = reinterpret_cast<QRgb*>(img.scanLine(y));
      for (int x = 0; x < c.W; ++x) p[x] = qPremultiply(p[x]);
    }
  const int w = static_cast<int>(std::lround(c.W * c.Scale)), h = static_cast<int>(std::lround(c.H * c.Scale));
  auto loop = [&] {
    for (auto _ : State) {
      QImage out = img.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
      benchmark::DoNotOptimize(out.constBits());
    }
  };
  if (State.range(1) == 1) {
    QThreadPool::globalInstance()->start(loop);
    QThreadPool::globalInstance()->waitForDone();
  } else {
    loop();
  }
  State.counters["out_pixels"] = static_cast<double>(w) * h;
  State.SetItemsProcessed(State.iterations() * int64_t{c.W} * c.H);
}
void BM_QImage_Smooth_RGB32(benchmark::State& State) { QtSmooth(State, QImage::Format_RGB32); }
void BM_QImage_Smooth_ARGB32P(benchmark::State& State) { QtSmooth(State, QImage::Format_ARGB32_Premultiplied); }
void BM_QImage_Smooth_RGB888(benchmark::State& State) { QtSmooth(State, QImage::Format_RGB888); }

void CasesAndThreads(benchmark::internal::Benchmark* B) {
  B->ArgNames({"case", "threads"});
  for (int c = 0; c < 2; ++c)
    for (int t : {0, 1}) B->Args({c, t});
  B->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
}
BENCHMARK(BM_DrawRect_Box_RGB)->Apply(CasesAndThreads);
BENCHMARK(BM_QImage_Smooth_RGB32)->Apply(CasesAndThreads);
BENCHMARK(BM_DrawRect_Box_ARGB)->Apply(CasesAndThreads);
BENCHMARK(BM_QImage_Smooth_ARGB32P)->Apply(CasesAndThreads);
BENCHMARK(BM_DrawRect_Box_ARGBOverRGB)->Apply(CasesAndThreads);
BENCHMARK(BM_QImage_Smooth_RGB888)->Apply(CasesAndThreads);

// Dabs: blends per second, counted as the pixels a dab paints (read from a
// 16-bit grey map, where every blend leaves a mark).
int64_t DabPixels(int32_t Mode, float R, float S) {
  TPixelMapWGray m;
  m.SetSize(256, 256);
  m.SetColorWGray(65535);
  m.DrawDab(Mode, 128.3f, 127.6f, R, S, 0.7f);
  int64_t n = 0;
  for (int64_t i = 0; i < m.Size(); i += 2) n += m.Bits()[i] != 0 || m.Bits()[i + 1] != 0;
  return n;
}

template <class Map>
void Dabs(benchmark::State& State, int32_t Mode) {
  const float r = static_cast<float>(State.range(0)), s = Mode == 2 ? r : r / 3;
  Map m;
  m.SetSize(1024, 1024);
  m.SetColor(0x3366CC);
  if constexpr (std::is_same_v<Map, TPixelMapARGB>) m.SetColorAlpha(255);
  const int64_t per = DabPixels(Mode, r, s);
  float x = 100;
  for (auto _ : State) {
    m.DrawDab(Mode, x, 500.4f, r, s, 0.7f);
    x = x > 900 ? 100 : x + 1.3f;
  }
  State.SetItemsProcessed(State.iterations() * per);
}
void BM_DabSoft_ARGB(benchmark::State& State) { Dabs<TPixelMapARGB>(State, 2); }
void BM_DabSoft_RGB(benchmark::State& State) { Dabs<TPixelMapRGB>(State, 2); }
void BM_DabCone_ARGB(benchmark::State& State) { Dabs<TPixelMapARGB>(State, 1); }
void BM_Ring_RGB(benchmark::State& State) { Dabs<TPixelMapRGB>(State, 0); }
BENCHMARK(BM_DabSoft_ARGB)->Arg(8)->Arg(40);
BENCHMARK(BM_DabSoft_RGB)->Arg(40);
BENCHMARK(BM_DabCone_ARGB)->Arg(40);
BENCHMARK(BM_Ring_RGB)->Arg(40);

// Thick lines: cross strokes of anti-aliased points, four blends per point.
template <class Map>
void ThickLines(benchmark::State& State) {
  const float width = static_cast<float>(State.range(0)), d = 1.5f;
  Map m;
  m.SetSize(1024, 1024);
  m.SetColor(0xCC6633);
  if constexpr (std::is_same_v<Map, TPixelMapARGB>) m.SetColorAlpha(255);
  const float x1 = 100.3f, y1 = 120.7f, x2 = 880.1f, y2 = 610.9f;
  const double l = std::hypot(double(x2) - x1, double(y2) - y1);
  const int64_t strokes = static_cast<int64_t>(l * d) + 1;
  const int64_t points = strokes * (static_cast<int64_t>(width * d) + 2);
  for (auto _ : State) m.DrawThickLine(false, x1, y1, x2, y2, 0.05f, width, d);
  State.SetItemsProcessed(State.iterations() * points * 4);
}
void BM_ThickLine_ARGB(benchmark::State& State) { ThickLines<TPixelMapARGB>(State); }
void BM_ThickLine_RGB(benchmark::State& State) { ThickLines<TPixelMapRGB>(State); }
BENCHMARK(BM_ThickLine_ARGB)->Arg(12);
BENCHMARK(BM_ThickLine_RGB)->Arg(12);

} // namespace

BENCHMARK_MAIN();
