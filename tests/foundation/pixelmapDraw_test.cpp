// Drawing primitives: anti-aliased points and lines, dashes, thick lines,
// arrows, dabs and mask painting. A 16-bit grey map painted with the colour
// 65535 over 0 keeps each blend weight W exactly, which makes the weights
// readable.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "foundation/QueldeLow.h"
#include "foundation/pixelmap.h"
#include "tests/foundation/pixelmapTestMaps.h"

using Color::ARGB;
using Color::RGB;
using namespace PixelMapTest;

namespace {

// A map that records blend weights: colour 65535 over 0 gives W.
std::unique_ptr<TPixelMapWGray> WeightMap(int32_t W = 24, int32_t H = 24) {
  auto m = NewMap<TPixelMapWGray>(W, H);
  m->SetColorWGray(65535);
  return m;
}
uint32_t WeightAt(const TPixelMapWGray& M, int32_t X, int32_t Y) {
  const uint8_t* p = M.PixelAddr(X, Y);
  return p[0] | (p[1] << 8);
}
// Number of pixels with a non-zero value.
int Painted(const TPixelMap& M) {
  int n = 0;
  for (int32_t y = 0; y < M.Height(); ++y)
    for (int32_t x = 0; x < M.Width(); ++x) {
      const uint8_t* p = M.PixelAddr(x, y);
      bool any = false;
      for (int k = 0; k < M.BytesPerPixel(); ++k) any = any || p[k] != 0;
      n += any;
    }
  return n;
}

uint32_t W(float Alpha) { return static_cast<uint32_t>(std::nearbyint(65535.0 * Alpha)); }

} // namespace

// ---- Points --------------------------------------------------------------------------------------

namespace {

// PlotAA as the formula gives it, one BlendPixel per pixel.
void PlotByFormula(TPixelMap& M, float X, float Y, float Alpha) {
  if (!(Alpha > 0)) return;
  const uint32_t a = W(std::min(Alpha, 1.0f));
  const double x = X, y = Y;
  const int32_t ix = static_cast<int32_t>(std::floor(x)), iy = static_cast<int32_t>(std::floor(y));
  const uint32_t fx = static_cast<uint32_t>(std::nearbyint((x - ix) * 128));
  const uint32_t fy = static_cast<uint32_t>(std::nearbyint((y - iy) * 128));
  const uint32_t gx = 128 - fx, gy = 128 - fy;
  M.BlendPixel(ix, iy, static_cast<int32_t>((gx * gy * a) >> 14));
  M.BlendPixel(ix + 1, iy, static_cast<int32_t>((fx * gy * a) >> 14));
  M.BlendPixel(ix, iy + 1, static_cast<int32_t>((gx * fy * a) >> 14));
  M.BlendPixel(ix + 1, iy + 1, static_cast<int32_t>((fx * fy * a) >> 14));
}

} // namespace

TEST(PixelMapPlot, EveryFormatBlendsAsTheFormulaSays) {
  // Points inside, on and past every edge of small maps of each byte format
  // (whose blends take a faster road inside the map), over noise, in
  // several colours and alphas, each point painted over the ones before.
  uint32_t seed = 7;
  const auto next = [&seed] { return Next(seed); };
  const auto fill = [&](TPixelMap& M) {
    for (int64_t i = 0; i < M.Size(); ++i) M.Bits()[i] = static_cast<uint8_t>(next());
  };
  std::vector<std::unique_ptr<TPixelMap>> maps;
  maps.push_back(NewMap<TPixelMapRGB>(7, 5));
  maps.push_back(NewMap<TPixelMapGray>(7, 5));
  maps.push_back(NewMap<TPixelMapRGB>(2, 2));
  auto colourOnly = NewMap<TPixelMapARGB>(6, 4);
  colourOnly->ChannelMode = TPixelMapARGB::ColorMode;
  maps.push_back(std::move(colourOnly));
  for (auto& m : maps) {
    SCOPED_TRACE(std::to_string(m->Width()) + "x" + std::to_string(m->Height()) + " bytes " +
                 std::to_string(m->BytesPerPixel()));
    fill(*m);
    std::unique_ptr<TPixelMap> ref = m->ClassType()();
    ref->SetSize(m->Width(), m->Height());
    if (m->Format() == TPixelMap::TFormat::ARGB) static_cast<TPixelMapARGB&>(*ref).ChannelMode = TPixelMapARGB::ColorMode;
    std::memcpy(ref->Bits(), m->Bits(), static_cast<size_t>(m->Size()));
    for (int i = 0; i < 3000; ++i) {
      const TColor c = next() & 0xFFFFFF;
      const float x = static_cast<float>(static_cast<int32_t>(next() % 1100) - 200) / 100.0f;
      const float y = static_cast<float>(static_cast<int32_t>(next() % 900) - 200) / 100.0f;
      const float alpha = i % 5 == 0 ? 1.0f : static_cast<float>(next() % 1000) / 999.0f;
      m->SetColor(c);
      ref->SetColor(c);
      m->PlotAA(x, y, alpha);
      PlotByFormula(*ref, x, y, alpha);
      ASSERT_EQ(std::memcmp(m->Bits(), ref->Bits(), static_cast<size_t>(m->Size())), 0)
          << "point " << i << " at (" << x << ", " << y << ") alpha " << alpha;
    }
  }
}


TEST(PixelMapPlot, SpreadsOverFourPixels) {
  struct Case {
    float x, y, alpha;
    uint32_t w00, w10, w01, w11;  // at (2,3), (3,3), (2,4), (3,4)
  } cases[] = {
      {2.0f, 3.0f, 1.0f, 65535, 0, 0, 0},
      {2.5f, 3.5f, 1.0f, 16383, 16383, 16383, 16383},
      {2.25f, 3.75f, 1.0f, (96 * 32 * 65535u) >> 14, (32 * 32 * 65535u) >> 14, (96 * 96 * 65535u) >> 14,
       (32 * 96 * 65535u) >> 14},
      {2.0f, 3.0f, 0.5f, 32768, 0, 0, 0},  // round(32767.5) = 32768
      {2.0f, 3.0f, 2.0f, 65535, 0, 0, 0},  // more than 1 counts as 1
      {2.0f, 3.0f, 0.0f, 0, 0, 0, 0},
      {2.0f, 3.0f, -1.0f, 0, 0, 0, 0},
      // 1/128 rounds to even: 0.5/128 -> 0 and 1.5/128 -> 2
      {2.0f + 0.5f / 128, 3.0f + 1.5f / 128, 1.0f, (128 * 126 * 65535u) >> 14, 0, (128 * 2 * 65535u) >> 14, 0},
  };
  for (const auto& c : cases) {
    auto m = WeightMap();
    m->PlotAA(c.x, c.y, c.alpha);
    EXPECT_EQ(WeightAt(*m, 2, 3), c.w00) << "case " << (&c - cases);
    EXPECT_EQ(WeightAt(*m, 3, 3), c.w10) << "case " << (&c - cases);
    EXPECT_EQ(WeightAt(*m, 2, 4), c.w01) << "case " << (&c - cases);
    EXPECT_EQ(WeightAt(*m, 3, 4), c.w11) << "case " << (&c - cases);
    EXPECT_EQ(Painted(*m), (c.w00 > 0) + (c.w10 > 0) + (c.w01 > 0) + (c.w11 > 0));
  }
  auto m = WeightMap(4, 4);
  m->PlotAA(-0.5f, 3.5f, 1.0f);  // half outside: only the inside pixels
  EXPECT_EQ(WeightAt(*m, 0, 3), 16383u);
  EXPECT_EQ(Painted(*m), 1);
  const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 3e38f,
                       -3e38f};
  for (float b : bad) {
    m->PlotAA(b, 1, 1.0f);
    m->PlotAA(1, b, 1.0f);
  }
  EXPECT_EQ(Painted(*m), 1);
}

// ---- Lines ---------------------------------------------------------------------------------------

TEST(PixelMapLine, SamplesAlongTheLine) {
  // (0, 0) to (10, 0) at density 1.5: N = 16, 17 samples 0.625 apart.
  for (bool skip : {false, true}) {
    auto line = NewMap<TPixelMapRGB>(40, 8), points = NewMap<TPixelMapRGB>(40, 8);
    line->SetColor(RGB(255, 128, 0));
    points->SetColor(RGB(255, 128, 0));
    line->DrawLineAA(skip, 0, 0, 3, 10, 3, 0.7f, 1.5f);
    for (int i = skip ? 1 : 0; i <= 16; ++i) points->PlotAA(0.625f * i, 3, 0.7f);
    EXPECT_TRUE(SameBytes(*line, *points)) << "skip " << skip;
  }
  // Density -1 takes LineDensity.
  auto a = NewMap<TPixelMapRGB>(40, 8), b = NewMap<TPixelMapRGB>(40, 8);
  a->SetColor(0xFFFFFF);
  b->SetColor(0xFFFFFF);
  a->LineDensity = 0.5f;
  a->DrawLineAA(false, 0, 1, 1, 9, 5, 1.0f, -1);
  b->DrawLineAA(false, 0, 1, 1, 9, 5, 1.0f, 0.5f);
  EXPECT_TRUE(SameBytes(*a, *b));
}

TEST(PixelMapLine, DashesTakeSlotColours) {
  auto line = NewMap<TPixelMapRGB>(30, 4), points = NewMap<TPixelMapRGB>(30, 4);
  for (auto* m : {line.get(), points.get()}) {
    m->SetColor(RGB(255, 0, 0));
    m->SaveColor(0);
    m->SetColor(RGB(0, 0, 255));
    m->SaveColor(1);
    m->SetColor(RGB(0, 255, 0));
  }
  // (0, 1) to (8, 1) at density 1: N = 9, samples 8/9 apart; 0-2 slot 0,
  // 3-5 slot 1, 6-8 slot 0, 9 slot 1.
  line->DrawLineAA(false, 3, 0, 1, 8, 1, 1.0f, 1.0f);
  for (int i = 0; i <= 9; ++i) {
    points->SetColor((i / 3) % 2 == 0 ? RGB(255, 0, 0) : RGB(0, 0, 255));
    points->PlotAA(static_cast<float>(0 + i * (8.0 / 9)), 1, 1.0f);
  }
  EXPECT_TRUE(SameBytes(*line, *points));
  EXPECT_EQ(line->GetColor(), RGB(0, 255, 0));  // the current colour comes back
  EXPECT_EQ(line->ColorSlot(6)[1], 255);        // through slot 6
}

TEST(PixelMapLine, ClippedToTheMapGrownByOne) {
  auto m = WeightMap(10, 10);
  m->SetColorWGray(1234);
  m->SaveColor(6);
  m->SetColorWGray(65535);
  m->DrawLineAA(false, 0, -5, -1.5f, 20, -1.5f, 1.0f, 1.5f);  // above the grown map
  m->DrawLineAA(false, 0, 11.5f, -3, 11.5f, 30, 1.0f, 1.5f);  // right of it
  EXPECT_EQ(Painted(*m), 0);
  EXPECT_EQ(m->ColorSlot(6)[0], 1234 & 255);  // nothing drawn, slot 6 untouched
  m->DrawLineAA(false, 0, std::numeric_limits<float>::quiet_NaN(), 0, 5, 5, 1.0f, 1.5f);
  EXPECT_EQ(Painted(*m), 0);

  // A long line crossing the map is cut to it: the samples are those of the
  // clipped segment.
  auto a = NewMap<TPixelMapRGB>(10, 10), b = NewMap<TPixelMapRGB>(10, 10);
  a->SetColor(0xFFFFFF);
  b->SetColor(0xFFFFFF);
  a->DrawLineAA(false, 0, -100, 4, 100, 4, 1.0f, 1.0f);
  double x1 = -100, y1 = 4, x2 = 100, y2 = 4;
  ASSERT_TRUE(QueldeLow::ClipLineToRectF(x1, y1, x2, y2, QueldeLow::RectF(-1, -1, 10, 10)));
  b->DrawLineAA(false, 0, float(x1), float(y1), float(x2), float(y2), 1.0f, 1.0f);
  EXPECT_TRUE(SameBytes(*a, *b));
  EXPECT_GT(Painted(*a), 9);
}

TEST(PixelMapLine, ThickLinesAreCrossStrokes) {
  // A narrow line, a wide one whose strokes have hundreds of samples each,
  // and a thin shaft of many strokes of two samples, partly off the map.
  struct TGeometry {
    float X1, Y1, X2, Y2, Width, Density;
  };
  for (const TGeometry& g : {TGeometry{3, 5, 30, 20, 6, 1.0f}, TGeometry{10, 30, 90, 60, 150, 2.5f},
                             TGeometry{-6, 3, 70, 28, 0.6f, 1.5f}})
    for (bool taper : {false, true}) {
      auto thick = NewMap<TPixelMapRGB>(100, 80), strokes = NewMap<TPixelMapRGB>(100, 80);
      thick->SetColor(0xFFFFFF);
      strokes->SetColor(0xFFFFFF);
      thick->DrawThickLine(taper, g.X1, g.Y1, g.X2, g.Y2, 0.3f, g.Width, g.Density);
      const double dx = g.X2 - g.X1, dy = g.Y2 - g.Y1, l = std::sqrt(dx * dx + dy * dy);
      const int n = static_cast<int>(l * g.Density);  // trunc(L * D)
      for (int i = 0; i <= n; ++i) {
        const float w = taper ? float(double(n - i) / n * g.Width) : g.Width;
        strokes->StrokeAcross(float(g.X1 + i * dx / n), float(g.Y1 + i * dy / n), float(dx / l), float(dy / l), 0.3f,
                              w, g.Density);
      }
      EXPECT_TRUE(SameBytes(*thick, *strokes)) << "width " << g.Width << " taper " << taper;
    }
  // The tapered end is a single anti-aliased point at the tip.
  auto m = WeightMap(40, 10);
  m->DrawThickLine(true, 2, 5, 20, 5, 1.0f, 4, 1.0f);
  EXPECT_GT(WeightAt(*m, 20, 5), 0u);
  EXPECT_EQ(WeightAt(*m, 20, 3), 0u);
  EXPECT_GT(WeightAt(*m, 3, 3), 0u);
  // Zero length draws nothing; so does a line shorter than one step.
  auto e = WeightMap(10, 10);
  e->DrawThickLine(false, 5, 5, 5, 5, 1.0f, 4, 1.0f);
  e->DrawThickLine(false, 5, 5, 5.5f, 5, 1.0f, 4, 1.0f);
  EXPECT_EQ(Painted(*e), 0);
}

TEST(PixelMapLine, ArrowIsShaftAndTaperedHead) {
  auto arrow = NewMap<TPixelMapRGB>(40, 20), parts = NewMap<TPixelMapRGB>(40, 20);
  arrow->SetColor(0xFFFFFF);
  parts->SetColor(0xFFFFFF);
  arrow->DrawArrow(2, 10, 30, 10, 2, 8, 6, 0.5f, 1.5f);
  parts->DrawThickLine(false, 2, 10, 22, 10, 0.5f, 2, 1.5f);
  parts->DrawThickLine(true, 22, 10, 30, 10, 0.5f, 6, 1.5f);
  EXPECT_TRUE(SameBytes(*arrow, *parts));

  // The tip beyond the map grown by 4 is brought onto its edge.
  auto a = NewMap<TPixelMapRGB>(20, 20), b = NewMap<TPixelMapRGB>(20, 20);
  a->SetColor(0xFFFFFF);
  b->SetColor(0xFFFFFF);
  a->DrawArrow(2, 10, 100, 10, 2, 5, 4, 1.0f, 1.0f);
  // Clipped tip: x = Right - 1 = 22 on the right edge of (-4, -4, 23, 23).
  b->DrawThickLine(false, 2, 10, 17, 10, 1.0f, 2, 1.0f);
  b->DrawThickLine(true, 17, 10, 22, 10, 1.0f, 4, 1.0f);
  EXPECT_TRUE(SameBytes(*a, *b));
  auto c = WeightMap(20, 20);
  c->DrawArrow(-30, -30, -10, -10, 2, 5, 4, 1.0f, 1.0f);  // wholly outside
  c->DrawArrow(5, 5, 5, 5, 2, 5, 4, 1.0f, 1.0f);          // no length
  EXPECT_EQ(Painted(*c), 0);
}

namespace {

// The line of DrawLineAA without dashes as the formula gives it: clipped
// to the map grown by one, samples placed along it, each through
// PlotByFormula.
void LineByFormula(TPixelMap& M, bool SkipFirst, double X1, double Y1, double X2, double Y2, float Alpha,
                   float Density) {
  if (!QueldeLow::ClipLineToRectF(X1, Y1, X2, Y2, QueldeLow::RectF(-1, -1, M.MaxX() + 1.0, M.MaxY() + 1.0))) return;
  const double length = std::sqrt((X2 - X1) * (X2 - X1) + (Y2 - Y1) * (Y2 - Y1));
  const double steps = std::trunc(length * Density) + 1;
  if (!(steps >= 1)) return;
  const int64_t n = static_cast<int64_t>(steps);
  const double sx = (X2 - X1) / n, sy = (Y2 - Y1) / n;
  for (int64_t i = SkipFirst ? 1 : 0; i <= n; ++i)
    PlotByFormula(M, static_cast<float>(X1 + i * sx), static_cast<float>(Y1 + i * sy), Alpha);
}

// DrawThickLine as the formula gives it: a cross stroke at each step.
void ThickByFormula(TPixelMap& M, bool Taper, float X1, float Y1, float X2, float Y2, float Alpha, float Width,
                    float Density) {
  const double dx = static_cast<double>(X2) - X1, dy = static_cast<double>(Y2) - Y1;
  const double l = std::sqrt(dx * dx + dy * dy);
  if (!(l > 0)) return;
  const double steps = std::trunc(l * Density);
  if (!(steps >= 1)) return;
  const int64_t n = static_cast<int64_t>(steps);
  const float ux = static_cast<float>(dx / l), uy = static_cast<float>(dy / l);
  for (int64_t i = 0; i <= n; ++i) {
    const float px = static_cast<float>(X1 + i * dx / n), py = static_cast<float>(Y1 + i * dy / n);
    const float w = Taper ? static_cast<float>(static_cast<double>(n - i) / n * Width) : Width;
    const float hx = uy * w / 2, hy = ux * w / 2;
    LineByFormula(M, false, px + hx, py - hy, px - hx, py + hy, Alpha, Density);
  }
}

// DrawArrow as the formula gives it.
void ArrowByFormula(TPixelMap& M, float X1, float Y1, float X2, float Y2, float ShaftWidth, float HeadLength,
                    float HeadWidth, float Alpha, float Density) {
  double x1 = X1, y1 = Y1, x2 = X2, y2 = Y2;
  if (!QueldeLow::ClipLineToRectF(x1, y1, x2, y2, QueldeLow::RectF(-4, -4, M.MaxX() + 4.0, M.MaxY() + 4.0))) return;
  const double len = std::sqrt((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1));
  if (!(len > 0)) return;
  const double bx = x2 - (x2 - x1) / len * HeadLength, by = y2 - (y2 - y1) / len * HeadLength;
  ThickByFormula(M, false, static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(bx),
                 static_cast<float>(by), Alpha, ShaftWidth, Density);
  ThickByFormula(M, true, static_cast<float>(bx), static_cast<float>(by), static_cast<float>(x2),
                 static_cast<float>(y2), Alpha, HeadWidth, Density);
}

} // namespace

TEST(PixelMapLine, RandomLinesMatchThePointFormula) {
  // Thin and thick lines, tapering or not, and arrows of random lengths,
  // widths and angles, inside the map and across its edges, in every map
  // whose blend they may take, each drawn over the ones before on noise:
  // the same bytes as the formula plotting one point at a time. Some lines
  // lie on whole pixels, whose points give the full weight to one pixel.
  uint32_t seed = 11;
  const auto next = [&seed] { return Next(seed); };
  const auto uniform = [&](double Lo, double Hi) { return Lo + (Hi - Lo) * (next() % 100000) / 99999.0; };
  struct TMapKind {
    const char* Name;
    std::unique_ptr<TPixelMap> (*Make)();
    int ChannelMode;
  };
  const TMapKind kinds[] = {
      {"RGB", TPixelMapRGB::Make, -1},
      {"ARGB colour", TPixelMapARGB::Make, TPixelMapARGB::ColorMode},
      {"ARGB alpha", TPixelMapARGB::Make, TPixelMapARGB::AlphaMode},
      {"ARGB paint", TPixelMapARGB::Make, TPixelMapARGB::PaintMode},
      {"grey", TPixelMapGray::Make, -1},
      {"16-bit grey", TPixelMapWGray::Make, -1},
  };
  const float widths[] = {0, 0.3f, 0.4f, 0.5f, 0.6f, 1, 2.5f, 6, 13};
  const float densities[] = {1.5f, 1.5f, 1, 2.5f, 0.7f};
  for (const TMapKind& kind : kinds) {
    for (const auto& [w, h] : {std::pair{97, 61}, std::pair{2, 40}, std::pair{40, 1}}) {
      SCOPED_TRACE(std::string(kind.Name) + " " + std::to_string(w) + "x" + std::to_string(h));
      std::unique_ptr<TPixelMap> fast = kind.Make(), ref = kind.Make();
      fast->SetSize(w, h);
      ref->SetSize(w, h);
      if (kind.ChannelMode >= 0) {
        static_cast<TPixelMapARGB&>(*fast).ChannelMode = static_cast<uint8_t>(kind.ChannelMode);
        static_cast<TPixelMapARGB&>(*ref).ChannelMode = static_cast<uint8_t>(kind.ChannelMode);
      }
      for (int64_t i = 0; i < fast->Size(); ++i) fast->Bits()[i] = ref->Bits()[i] = static_cast<uint8_t>(next());
      for (int i = 0; i < 150; ++i) {
        const uint32_t grey = next() & 0xFF;  // every fourth colour has equal bytes, as links' grey
        const TColor c = (i % 4 == 3 ? grey * 0x010101u : next() & 0xFFFFFF) |
                         (next() % 2 ? 0xFF000000u : (next() & 0xFF) << 24);
        fast->SetColor(c);
        ref->SetColor(c);
        const bool onPixels = i % 7 == 0;
        const double angle = onPixels ? (next() % 4) * 1.5707963267948966 : uniform(0, 6.283185307179586);
        const double length = onPixels ? next() % 40 : std::exp(uniform(std::log(0.3), std::log(300.0)));
        const float x1 = onPixels ? float(int(next() % (w + 20)) - 10) : float(uniform(-25, w + 25));
        const float y1 = onPixels ? float(int(next() % (h + 20)) - 10) : float(uniform(-25, h + 25));
        const float x2 = float(x1 + length * std::cos(angle)), y2 = float(y1 + length * std::sin(angle));
        const float width = widths[next() % std::size(widths)], density = densities[next() % std::size(densities)];
        const float alpha = i % 3 == 0 ? 1.0f : i % 3 == 1 ? 0.5f : float(uniform(0.01, 1));
        const int what = static_cast<int>(next() % 4);
        switch (what) {
          case 0:
          case 1:
            fast->DrawThickLine(what == 1, x1, y1, x2, y2, alpha, width, density);
            ThickByFormula(*ref, what == 1, x1, y1, x2, y2, alpha, width, density);
            break;
          case 2: {
            const float head = float(uniform(0, 12)), headWidth = widths[next() % std::size(widths)];
            fast->DrawArrow(x1, y1, x2, y2, width, head, headWidth, alpha, density);
            ArrowByFormula(*ref, x1, y1, x2, y2, width, head, headWidth, alpha, density);
            break;
          }
          default: {
            const bool skip = next() % 2;
            fast->DrawLineAA(skip, 0, x1, y1, x2, y2, alpha, density);
            LineByFormula(*ref, skip, x1, y1, x2, y2, alpha, density);
          }
        }
        ASSERT_TRUE(SameBytes(*fast, *ref)) << "call " << i << " kind " << what << " from (" << x1 << ", " << y1
                                            << ") to (" << x2 << ", " << y2 << ") width " << width << " density "
                                            << density << " alpha " << alpha;
      }
    }
  }
}

// ---- Dabs --------------------------------------------------------------------------------------------

TEST(PixelMapDab, ConeRingAndSoftWeights) {
  struct Probe {
    int32_t x, y;
    uint32_t w;
  };
  struct Case {
    int mode;
    float cx, cy, r, s, alpha;
    std::vector<Probe> probes;
  };
  const float g3 = std::exp(-1.0f / 2), g5 = std::exp(-9.0f / 2);
  const Case cases[] = {
      // Cone R 5, S 2: v = (5-d)/2 capped at 1.
      {1, 10, 10, 5, 2, 1.0f, {{10, 10, 65535}, {14, 10, 32768}, {13, 10, 65535}, {15, 10, 0}, {10, 16, 0}}},
      {1, 10, 10, 5, 2, 0.5f, {{10, 10, 32768}, {14, 10, 16384}}},
      // Ring R 6, S 2 around (10.5, 10): Ri = 3, Ri2 = 2.
      {0, 10.5f, 10, 6, 2, 1.0f, {{10, 10, 0}, {12, 10, 0}, {13, 10, 32768}, {14, 10, 65535}, {16, 10, 65535},
                                  {17, 10, 32768}, {18, 10, 0}}},
      // S >= R-1: a full disc.
      {0, 10, 10, 5, 4, 1.0f, {{10, 10, 65535}, {12, 10, 65535}, {15, 10, 65535}, {16, 10, 0}}},
      // Soft R 6, S 3: Ri = 2, sigma = 1.
      {2, 10, 10, 6, 3, 1.0f, {{10, 10, 65535}, {12, 10, 65535}, {13, 10, W(g3)}, {15, 10, W(g5)}, {16, 10, 0}}},
      {2, 10, 10, 6, 0, 1.0f, {{10, 10, 0}}},  // no soft width: nothing
      {3, 10, 10, 6, 3, 1.0f, {{10, 10, 0}}},  // no such mode
  };
  for (const auto& c : cases) {
    auto m = WeightMap();
    m->DrawDab(c.mode, c.cx, c.cy, c.r, c.s, c.alpha);
    for (const auto& p : c.probes)
      EXPECT_EQ(WeightAt(*m, p.x, p.y), p.w) << "case " << (&c - cases) << " at " << p.x << "," << p.y;
  }
  auto ring = WeightMap(), disc = WeightMap(), soft = WeightMap(), dab = WeightMap();
  ring->DrawRing(10, 10, 6, 2, 1.0f);
  disc->DrawDab(0, 10, 10, 6, 2, 1.0f);
  soft->DrawDabSoft(10, 10, 6, 3, 0.8f);
  dab->DrawDab(2, 10, 10, 6, 3, 0.8f);
  EXPECT_TRUE(SameBytes(*ring, *disc));
  EXPECT_TRUE(SameBytes(*soft, *dab));
}

// A dab much wider than the map's rows are worked in: every pixel of the row
// through its centre against the weight formulas, pixel by pixel.
TEST(PixelMapDab, WideDabsMatchTheFormulas) {
  const float cx = 350.37f, cy = 2.6f, r = 300, s = 120, alpha = 0.83f;
  const float ri = r - s - 1, ri2 = r - s - 2, sigma = s / 3;
  for (int mode : {0, 1, 2}) {
    auto m = WeightMap(720, 5);
    m->DrawDab(mode, cx, cy, r, s, alpha);
    for (int32_t y : {2, 4})
      for (int32_t x = 0; x < 720; ++x) {
        const float d = Low::DistanceF(float(x), float(y), cx, cy);
        float a = 0;
        if (mode == 0 && d >= ri2 && d <= r + 1) a = d > r ? (1 - (d - r)) * alpha : d < ri ? (1 - (ri - d)) * alpha : alpha;
        if (mode == 1) a = std::min((r - d) / s, 1.0f) * alpha;
        if (mode == 2) {
          const float g = d <= ri ? 1.0f : std::exp(-((d - ri) * (d - ri) / (sigma * sigma)) / 2);
          a = d <= ri ? alpha : g > 0.002f ? g * alpha : 0;
        }
        const bool inSquare = x >= std::floor(cx - r) && x <= std::ceil(cx + r);
        ASSERT_EQ(WeightAt(*m, x, y), inSquare && a > 0 ? W(std::min(a, 1.0f)) : 0u)
            << "mode " << mode << " at " << x << "," << y;
      }
  }
}

namespace {

// A dab as the formulas give it: every pixel of its square inside the map
// gets the weight of its distance, one BlendPixel each.
void DabByFormula(TPixelMap& M, int Mode, float CX, float CY, float R, float S, float Alpha) {
  const float ri = std::max(0.0f, R - S - 1), ri2 = std::max(0.0f, R - S - 2), sigma = S / 3;
  const auto weightOf = [](float A) { return A > 0 ? W(std::min(A, 1.0f)) : 0u; };
  for (int32_t y = std::max<int32_t>(0, int32_t(std::floor(CY - R))); y <= std::min<int32_t>(M.MaxY(), int32_t(std::ceil(CY + R))); ++y)
    for (int32_t x = std::max<int32_t>(0, int32_t(std::floor(CX - R))); x <= std::min<int32_t>(M.MaxX(), int32_t(std::ceil(CX + R))); ++x) {
      const float d = Low::DistanceF(float(x), float(y), CX, CY);
      uint32_t w = 0;
      if (Mode == 0 && d >= ri2 && d <= R + 1)
        w = weightOf(d > R ? (1 - (d - R)) * Alpha : d < ri ? (1 - (ri - d)) * Alpha : Alpha);
      if (Mode == 1) w = weightOf(std::min((R - d) / S, 1.0f) * Alpha);
      if (Mode == 2) {
        const float e = (d - ri) * (d - ri) / (sigma * sigma);
        const float g = d <= ri ? 1.0f : e < 13 ? std::exp(-e / 2) : 0.0f;
        w = d <= ri ? weightOf(Alpha) : g > 0.002f ? weightOf(g * Alpha) : 0;
      }
      if (w) M.BlendPixel(x, y, static_cast<int32_t>(w));
    }
}

// Many dabs of every mode, size, softness and strength: first each alone on
// a weight map, so that every weight is read exactly (enough soft weights,
// some hundred thousands over every strength, that weights close to a
// rounding step are among them); then over noise and over each other in
// every format. The same bytes as the formulas, pixel by pixel.
void ManyDabsMatchTheFormulas() {
  struct TDab {
    int Mode;
    float CX, CY, R, S, Alpha;
    uint32_t Color;  // an ARGB paint colour; its low 24 bits for the others
  };
  uint32_t seed = 11;
  const auto uniform = [&](double Lo, double Hi) { return Lo + (Hi - Lo) * (Next(seed) / double(1 << 24)); };
  std::vector<TDab> dabs;
  for (int i = 0; i < 900; ++i) {
    TDab d;
    d.Mode = i % 5 == 4 ? int(Next(seed) % 2) : 2;
    d.R = float(i % 3 == 0 ? uniform(0.3, 6) : uniform(1, 60));
    d.S = float(i % 2 ? d.R : uniform(0.2, 1.2) * d.R);
    d.Alpha = i % 11 == 0 ? 1.0f : i % 13 == 0 ? 1.7f : float(uniform(0.01, 1));
    d.CX = float(uniform(-20, 170)), d.CY = float(uniform(-20, 140));
    d.Color = Next(seed) | std::max(1u, Next(seed) & 0xFF) << 24;
    dabs.push_back(d);
  }
  const auto describe = [](const TDab& D) {
    return "mode " + std::to_string(D.Mode) + " at (" + std::to_string(D.CX) + ", " + std::to_string(D.CY) +
           ") radius " + std::to_string(D.R) + " soft " + std::to_string(D.S) + " alpha " + std::to_string(D.Alpha);
  };
  auto fastWeights = WeightMap(150, 120), refWeights = WeightMap(150, 120);
  for (const auto& d : dabs) {
    for (auto* m : {fastWeights.get(), refWeights.get()}) std::memset(m->Bits(), 0, size_t(m->Size()));
    fastWeights->DrawDab(d.Mode, d.CX, d.CY, d.R, d.S, d.Alpha);
    DabByFormula(*refWeights, d.Mode, d.CX, d.CY, d.R, d.S, d.Alpha);
    ASSERT_TRUE(SameBytes(*fastWeights, *refWeights)) << describe(d);
  }
  struct Case {
    std::unique_ptr<TPixelMap> (*make)();
    uint8_t mode;
  } cases[] = {{TPixelMapARGB::Make, 0}, {TPixelMapRGB::Make, 0}, {TPixelMapWGray::Make, 0},
               {TPixelMapARGB::Make, 1}, {TPixelMapGray::Make, 0}};
  for (const auto& c : cases) {
    auto fast = c.make(), ref = c.make();
    for (auto* m : {fast.get(), ref.get()}) {
      m->SetSize(150, 120);
      Pattern(*m, 5);
      if (auto* argb = dynamic_cast<TPixelMapARGB*>(m)) {
        argb->ChannelMode = c.mode;
        for (int64_t i = 3; i < m->Size(); i += 4)  // transparent pixels among the noise
          if (i % 7 == 3) m->Bits()[i] = 0;
      }
    }
    for (size_t i = 0; i < (&c == cases ? dabs.size() : 60); ++i) {
      const TDab& d = dabs[i];
      for (auto* m : {fast.get(), ref.get()}) {
        if (auto* argb = dynamic_cast<TPixelMapARGB*>(m))
          argb->SetColorARGB(d.Color);
        else
          m->SetColor(d.Color & 0xFFFFFF);
      }
      fast->DrawDab(d.Mode, d.CX, d.CY, d.R, d.S, d.Alpha);
      DabByFormula(*ref, d.Mode, d.CX, d.CY, d.R, d.S, d.Alpha);
      ASSERT_TRUE(SameBytes(*fast, *ref)) << "case " << (&c - cases) << " dab " << i << " " << describe(d);
    }
  }
}

} // namespace

// The soft dabs' work in the widest lanes the processor has and in four.
TEST(PixelMapDab, ManyDabsMatchTheFormulasInEveryFormat) {
  for (const int32_t lanes : {0, 4}) {
    SCOPED_TRACE(lanes ? "four lanes" : "the widest lanes");
    TPixelMap::SetDabLanes(lanes);
    ManyDabsMatchTheFormulas();
  }
  TPixelMap::SetDabLanes(0);
}

TEST(PixelMapDab, ClippedAtTheEdgesAndBadInput) {
  auto m = WeightMap(8, 8);
  m->DrawDab(1, 0, 0, 5, 2, 1.0f);
  EXPECT_EQ(WeightAt(*m, 0, 0), 65535u);
  m->DrawDab(1, 100, 100, 5, 2, 1.0f);
  m->DrawDab(1, std::numeric_limits<float>::quiet_NaN(), 4, 5, 2, 1.0f);
  m->DrawDab(1, 4, 4, std::numeric_limits<float>::infinity(), 2, 1.0f);
  m->DrawDab(2, 4, 4, 3, std::numeric_limits<float>::quiet_NaN(), 1.0f);
  EXPECT_EQ(WeightAt(*m, 4, 4), 0u);
  m->DrawDab(2, 4, 4, 1e8f, 1e8f, 1.0f);  // bigger than the map: every pixel once
  EXPECT_GT(WeightAt(*m, 7, 7), 0u);
}

// Every format paints a dab through its own blend: the same weights, pixel by
// pixel, as BlendPixel with the weights read from a 16-bit grey map.
TEST(PixelMapDab, EachFormatUsesItsBlend) {
  auto weights = WeightMap(16, 16);
  weights->DrawDab(2, 7.3f, 8.1f, 6, 4, 0.9f);
  struct Case {
    std::unique_ptr<TPixelMap> (*make)();
    uint8_t mode;
  } cases[] = {{TPixelMapRGB::Make, 0}, {TPixelMapGray::Make, 0}, {TPixelMapARGB::Make, 0},
               {TPixelMapARGB::Make, 1}, {TPixelMapARGB::Make, 2}};
  for (const auto& c : cases) {
    auto a = c.make(), b = c.make();
    for (auto* m : {a.get(), b.get()}) {
      m->SetSize(16, 16);
      for (int64_t i = 0; i < m->Size(); ++i) m->Bits()[i] = static_cast<uint8_t>(i * 29 + 5);
      if (auto* argb = dynamic_cast<TPixelMapARGB*>(m)) {
        argb->ChannelMode = c.mode;
        argb->SetColorARGB(ARGB(180, 250, 20, 90));
      } else {
        m->SetColor(RGB(250, 20, 90));
      }
    }
    a->DrawDab(2, 7.3f, 8.1f, 6, 4, 0.9f);
    for (int32_t y = 0; y < 16; ++y)
      for (int32_t x = 0; x < 16; ++x)
        if (const uint32_t w = WeightAt(*weights, x, y)) b->BlendPixel(x, y, static_cast<int32_t>(w));
    EXPECT_TRUE(SameBytes(*a, *b)) << "case " << (&c - cases);
  }
}

// ---- Masks --------------------------------------------------------------------------------------------

TEST(PixelMapMask, PaintThroughMask) {
  auto mask = NewMap<TPixelMapGray>(3, 1);
  mask->PixelAddr(0, 0)[0] = 255;
  mask->PixelAddr(1, 0)[0] = 128;
  mask->PixelAddr(2, 0)[0] = 128;
  auto m = NewMap<TPixelMapARGB>(3, 1);
  m->SetPixelARGB(0, 0, ARGB(40, 1, 2, 3));
  m->SetPixelARGB(2, 0, ARGB(100, 200, 0, 50));
  const TColor c = RGB(10, 100, 250);
  m->PaintThroughMask(0, 0, 0, 0, 3, 1, c, 1.0f, *mask);
  EXPECT_EQ(m->GetPixelARGB(0, 0), ARGB(255, 10, 100, 250));  // full coverage: the colour
  EXPECT_EQ(m->GetPixelARGB(1, 0), ARGB(128, 10, 100, 250));  // over transparent: pure colour
  // m = 128, kept = 127*100 div 255 = 49, alpha 177.
  EXPECT_EQ(m->GetPixelARGB(2, 0),
            ARGB(177, (200 * 49 + 10 * 128) / 177, (0 * 49 + 100 * 128) / 177, (50 * 49 + 250 * 128) / 177));

  // Opacity 0.5: a = 128, m = 255*128 div 255 = 128.
  auto h = NewMap<TPixelMapARGB>(1, 1);
  h->PaintThroughMask(0, 0, 0, 0, 1, 1, c, 0.5f, *mask);
  EXPECT_EQ(h->GetPixelARGB(0, 0), ARGB(128, 10, 100, 250));
  h->PaintThroughMask(0, 0, 0, 0, 1, 1, c, 0.0f, *mask);
  EXPECT_EQ(h->GetPixelARGB(0, 0), ARGB(128, 10, 100, 250));
}

TEST(PixelMapMask, PlacementIsClipped) {
  auto mask = NewMap<TPixelMapGray>(4, 4);
  mask->FillBytes(255);
  mask->PixelAddr(3, 3)[0] = 0;
  struct Case {
    int32_t sx, sy, dx, dy, w, h;
    int painted;
  } cases[] = {
      {0, 0, 0, 0, 4, 4, 9},      // cut to the 3 x 3 map; mask pixel (3,3) not reached
      {0, 0, -2, -1, 4, 4, 5},    // negative destination: mask columns 2-3, rows 1-3 (one empty)
      {-5, -5, 1, 1, 9, 9, 4},    // negative source counts as 0; cut to 2 x 2
      {0, 0, 3, 0, 4, 4, 0},      // right of the map
      {0, 0, -4, 0, 4, 4, 0},     // left of it
      {1, 1, -1, -1, 4, 4, 3},    // mask (2..3, 2..3) at (0, 0): one empty mask pixel
  };
  for (const auto& c : cases) {
    auto m = NewMap<TPixelMapARGB>(3, 3);
    m->PaintThroughMask(c.sx, c.sy, c.dx, c.dy, c.w, c.h, RGB(1, 1, 1), 1.0f, *mask);
    EXPECT_EQ(Painted(*m), c.painted) << "case " << (&c - cases);
  }
}

TEST(PixelMapMask, EraseThroughMask) {
  auto mask = NewMap<TPixelMapGray>(3, 1);
  mask->PixelAddr(0, 0)[0] = 255;
  mask->PixelAddr(1, 0)[0] = 100;
  auto m = NewMap<TPixelMapARGB>(3, 1);
  for (int32_t x = 0; x < 3; ++x) m->SetPixelARGB(x, 0, ARGB(200, 5, 6, 7));
  m->EraseThroughMask(0, 0, 0, 0, 3, 1, 1.0f, *mask);
  EXPECT_EQ(m->GetPixelARGB(0, 0), ARGB(0, 5, 6, 7));
  EXPECT_EQ(m->GetPixelARGB(1, 0), ARGB(155 * 200 / 255, 5, 6, 7));
  EXPECT_EQ(m->GetPixelARGB(2, 0), ARGB(200, 5, 6, 7));
  m->EraseThroughMask(0, 0, -1, 0, 3, 1, 0.5f, *mask);  // mask pixel 1 at 0: m = 100*128 div 255 = 50
  EXPECT_EQ(m->GetPixelAlpha(0, 0), 0);
  m->SetPixelAlpha(0, 0, 255);
  m->EraseThroughMask(1, 0, 0, 0, 1, 1, 0.5f, *mask);
  EXPECT_EQ(m->GetPixelAlpha(0, 0), 205 * 255 / 255);
}
