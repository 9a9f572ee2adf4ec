// Pixel maps: box-average downscaling of a 12-megapixel picture onto a
// full-HD screen map (next to Qt's smooth scaling of the same picture), and
// the blend rate of dabs and thick lines.

#include <benchmark/benchmark.h>

#include <QImage>

#include <cmath>
#include <cstring>

#include "foundation/pixelmap.h"

namespace {

constexpr int32_t kPicW = 4000, kPicH = 3000;
constexpr int32_t kScreenW = 1920, kScreenH = 1080;

// Deterministic noise, so that no path can profit from flat areas.
void Noise(uint8_t* P, size_t N, uint32_t Seed) {
  for (size_t i = 0; i < N; ++i) {
    Seed = Seed * 1664525u + 1013904223u;
    P[i] = static_cast<uint8_t>(Seed >> 24);
  }
}

// A 4000 x 3000 map of noise, made once per format.
template <class T>
const T& NoisyPicture() {
  static const auto pic = [] {
    auto m = std::make_unique<T>();
    m->SetSize(kPicW, kPicH);
    Noise(m->Bits(), static_cast<size_t>(m->Size()), 7);
    return m;
  }();
  return *pic;
}

// The picture fitted into the screen (scale 0.36: 1440 x 1080) or filling its
// width (scale 0.48, cut to 1080 rows): both take the 3 x 3 box average.
void BM_DrawRect_Box_RGB(benchmark::State& State) {
  const double scale = State.range(0) / 100.0;
  const auto& pic = NoisyPicture<TPixelMapRGB>();
  TPixelMapRGB screen;
  screen.SetSize(kScreenW, kScreenH);
  for (auto _ : State) {
    screen.DrawRect(pic, 0, 0, kPicW, kPicH, 0, 0, scale, 1.0f, 0);
    benchmark::DoNotOptimize(screen.Bits());
  }
  int32_t w = 0, h = 0;
  TPixelMap::MapDrawRects(pic, w, h, 0, 0, kPicW, kPicH, 0, 0, scale);
  State.counters["out_pixels"] = static_cast<double>(std::min(w, kScreenW)) * std::min(h, kScreenH);
  State.SetItemsProcessed(State.iterations() * int64_t{kPicW} * kPicH);  // source pixels
}
BENCHMARK(BM_DrawRect_Box_RGB)->Arg(36)->Arg(48)->Unit(benchmark::kMillisecond);

// The same picture through QImage::scaled with smooth transformation, to the
// size DrawRect draws at scale 0.36 (1440 x 1080) and 0.48 (1920 x 1440).
void QtSmooth(benchmark::State& State, QImage::Format Format) {
  const double scale = State.range(0) / 100.0;
  QImage img(kPicW, kPicH, Format);
  for (int y = 0; y < kPicH; ++y) Noise(img.scanLine(y), static_cast<size_t>(img.bytesPerLine()), 7 + y);
  const int w = static_cast<int>(kPicW * scale), h = static_cast<int>(kPicH * scale);
  for (auto _ : State) {
    QImage out = img.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    benchmark::DoNotOptimize(out.constBits());
  }
  State.SetItemsProcessed(State.iterations() * int64_t{kPicW} * kPicH);
}
void BM_QImage_Smooth_RGB888(benchmark::State& State) { QtSmooth(State, QImage::Format_RGB888); }
void BM_QImage_Smooth_RGB32(benchmark::State& State) { QtSmooth(State, QImage::Format_RGB32); }
BENCHMARK(BM_QImage_Smooth_RGB888)->Arg(36)->Arg(48)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QImage_Smooth_RGB32)->Arg(36)->Arg(48)->Unit(benchmark::kMillisecond)->UseRealTime();

// A cel (ARGB) drawn onto the screen map: box average of the painted samples.
void BM_DrawRect_Box_ARGBOverRGB(benchmark::State& State) {
  const auto& cel = NoisyPicture<TPixelMapARGB>();
  TPixelMapRGB screen;
  screen.SetSize(kScreenW, kScreenH);
  for (auto _ : State) {
    screen.DrawRect(cel, 0, 0, kPicW, kPicH, 0, 0, 0.36, 0.8f, 0);
    benchmark::DoNotOptimize(screen.Bits());
  }
  State.SetItemsProcessed(State.iterations() * int64_t{kPicW} * kPicH);
}
BENCHMARK(BM_DrawRect_Box_ARGBOverRGB)->Unit(benchmark::kMillisecond);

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
