// Sampling, displacement, tone tables and smears, against values worked by
// hand.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "board/SondalLow.h"
#include "tests/foundation/pixelmapTestMaps.h"

using namespace PixelMapTest;
using Color::RGB;

namespace {

void PutBGR(TPixelMap& M, int32_t X, int32_t Y, uint8_t B, uint8_t G, uint8_t R) {
  uint8_t* p = M.PixelAddr(X, Y);
  p[0] = B;
  p[1] = G;
  p[2] = R;
}

// Draws of the generator between two seeds (stepping the seed as it does).
int64_t DrawsBetween(uint32_t From, uint32_t To) {
  int64_t n = 0;
  for (uint32_t s = From; s != To && n < 100000000; ++n) s = s * 134775813u + 1u;
  return n;
}

} // namespace

TEST(SondalLow, Lerp) {
  EXPECT_EQ(SondalLow::Lerp(2, 10, 0.25), 4.0);
  EXPECT_EQ(SondalLow::Lerp(2, 10, 0), 2.0);
  EXPECT_EQ(SondalLow::Lerp(2, 10, 1), 10.0);
  EXPECT_EQ(SondalLow::Lerp(2, 10, 1.5), 14.0);
}

// ---- Bilinear sampling ------------------------------------------------------------------

TEST(SampleBilinear, SixteenthsOfAPixel) {
  auto m = NewMap<TPixelMapRGB>(4, 3);
  PutBGR(*m, 0, 0, 200, 0, 16);
  PutBGR(*m, 1, 0, 0, 100, 32);
  PutBGR(*m, 0, 1, 55, 1, 48);
  PutBGR(*m, 1, 1, 7, 255, 64);
  struct TCase {
    double X, Y;
    bool Taken;
    TColor Want;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<TCase> cases = {
      {0, 0, true, RGB(16, 0, 200)},
      // 0.53 * 16 = 8.48 -> 8: the mean of two neighbours, truncated.
      {0.53, 0, true, RGB(24, 50, 100)},
      // fx 4, fy 8: red (16*96 + 32*32 + 48*96 + 64*32) / 256 = 36, green
      // (100*32 + 1*96 + 255*32) / 256 = 44.75, blue (200*96 + 55*96 +
      // 7*32) / 256 = 96.5.
      {0.25, 0.5, true, RGB(36, 44, 96)},
      // -0.01 rounds to 0 sixteenths: still the first pixel.
      {-0.01, 0, true, RGB(16, 0, 200)},
      {-0.04, 0, false, 0},
      {0, -0.04, false, 0},
      {2.96, 0, true, 0},  // cell (2, 0) with fx 15 (all zero pixels)
      {3, 0, false, 0},    // the last column
      {0, 2, false, 0},    // the last row
      {2.99, 0, false, 0}, // rounds onto the last column
      {nan, 0, false, 0},
      {0, std::numeric_limits<double>::infinity(), false, 0},
      {1e300, 1e300, false, 0},
  };
  for (const TCase& c : cases) {
    TColor got = 0x123456;
    EXPECT_EQ(SondalLow::SampleBilinear(*m, got, c.X, c.Y), c.Taken) << c.X << "," << c.Y;
    EXPECT_EQ(got, c.Taken ? c.Want : 0x123456u) << c.X << "," << c.Y;
  }
}

// ---- Displacement ----------------------------------------------------------------------

namespace {

// A height map whose brightness rises by 3 per column (b = g = r = x), and
// a source whose red is its column and green its row.
struct TGradient {
  std::unique_ptr<TPixelMapRGB> Height = NewMap<TPixelMapRGB>(40, 5);
  std::unique_ptr<TPixelMapRGB> Source = NewMap<TPixelMapRGB>(40, 5);
  TGradient() {
    for (int32_t y = 0; y < 5; ++y)
      for (int32_t x = 0; x < 40; ++x) {
        PutBGR(*Height, x, y, uint8_t(x), uint8_t(x), uint8_t(x));
        PutBGR(*Source, x, y, 0, uint8_t(y), uint8_t(x));
      }
  }
};

} // namespace

// Inside, gx = (10 + 14 + 10) * 2 * 3 = 204 and gy = 0; at the first and
// last column the repeated outer column halves gx to 102. Strength 50 gives
// k = 0.05: a shift of 10.2 (163.2 sixteenths -> 163: cell x + 10, fx 3,
// red (208 (x + 10) + 48 (x + 11)) div 256 = x + 10); at the edges 5.1
// (82 sixteenths: cell 5, fx 2, red 5). Strength -50 shifts by -10.2
// (cell x - 11, fx 13: red x - 11) and -5.1 at the edges (542 sixteenths
// for column 39: red (33*2 + 34*14) / 16 = 33.875). Refused samples and the
// last row (whose cell has no lower neighbour) keep the destination's 0x55.
TEST(Displace, ShiftsAlongAKnownGradient) {
  struct TCase {
    int32_t Strength;
    int (*Red)(int32_t X);  // -1: refused
  };
  const std::vector<TCase> cases = {
      {50, [](int32_t X) { return X == 0 ? 5 : (X <= 28 ? X + 10 : -1); }},
      {-50, [](int32_t X) { return X == 39 ? 33 : (X >= 11 && X <= 38 ? X - 11 : -1); }},
      {0, [](int32_t X) { return X < 39 ? X : -1; }},
  };
  TGradient g;
  for (const TCase& c : cases) {
    auto dst = NewMap<TPixelMapRGB>(40, 5);
    dst->FillBytes(0x55);
    SondalLow::Displace(*g.Source, *g.Height, *dst, 0, 0, 39, 4, c.Strength);
    for (int32_t y = 0; y < 5; ++y)
      for (int32_t x = 0; x < 40; ++x) {
        const int red = y == 4 ? -1 : c.Red(x);
        if (red < 0)
          EXPECT_EQ(PixelOf(*dst, x, y), 0x555555u) << c.Strength << " " << x << "," << y;
        else
          EXPECT_EQ(dst->GetPixelRGB(x, y), RGB(uint8_t(red), uint8_t(y), 0)) << c.Strength << " " << x << "," << y;
      }
  }
}

TEST(Displace, RectanglesAreClippedToTheMaps) {
  TGradient g;
  auto whole = NewMap<TPixelMapRGB>(40, 5);
  SondalLow::Displace(*g.Source, *g.Height, *whole, 0, 0, 39, 4, 50);
  auto wide = NewMap<TPixelMapRGB>(40, 5);
  SondalLow::Displace(*g.Source, *g.Height, *wide, -100, -7, 1000, 1000, 50);
  EXPECT_TRUE(SameBytes(*whole, *wide));
  // Only the part inside the rectangle changes; off the maps, nothing.
  auto part = NewMap<TPixelMapRGB>(40, 5);
  SondalLow::Displace(*g.Source, *g.Height, *part, 3, 1, 6, 2, 50);
  for (int32_t y = 0; y < 5; ++y)
    for (int32_t x = 0; x < 40; ++x)
      EXPECT_EQ(PixelOf(*part, x, y), (x >= 3 && x <= 6 && y >= 1 && y <= 2) ? PixelOf(*whole, x, y) : 0u);
  auto none = NewMap<TPixelMapRGB>(40, 5);
  SondalLow::Displace(*g.Source, *g.Height, *none, 50, 0, 60, 4, 50);
  SondalLow::Displace(*g.Source, *g.Height, *none, 5, 3, 2, 4, 50);
  SondalLow::Displace(*g.Source, *g.Height, *none, -9, -9, -1, -1, 50);
  for (int64_t i = 0; i < none->Size(); ++i) ASSERT_EQ(none->Bits()[i], 0);
  // A smaller destination bounds the rectangle as well.
  auto small = NewMap<TPixelMapRGB>(10, 2);
  SondalLow::Displace(*g.Source, *g.Height, *small, 0, 0, 39, 4, 50);
  EXPECT_EQ(small->GetPixelRGB(9, 1), RGB(19, 1, 0));
  // One map as source, height map and destination, strength 0: unchanged.
  auto one = TPixelMap::CreateCopy(*g.Source);
  SondalLow::Displace(*one, *one, *one, 0, 0, 39, 4, 0);
  EXPECT_TRUE(SameBytes(*one, *g.Source));
}

// ---- Tone tables -----------------------------------------------------------------------

TEST(ToneTables, ZigZagCurves) {
  SondalLow::TToneTable t{};
  SondalLow::MakeZigZagCurve(t, 85, 170);
  for (int i = 0; i <= 85; ++i) EXPECT_EQ(t[size_t(i)], 3 * i);
  for (int i = 85; i <= 170; ++i) EXPECT_EQ(t[size_t(i)], 3 * (170 - i));
  for (int i = 170; i <= 255; ++i) EXPECT_EQ(t[size_t(i)], 3 * (i - 170));
  // Uneven bands, halves to even: 50 * 255 / 100 = 127.5 -> 128; 25 * 255
  // / 55 = 115.9 -> 116; at P1 and P2 the later segment's 255 and 0.
  SondalLow::MakeZigZagCurve(t, 100, 200);
  EXPECT_EQ(t[1], 3);        // 2.55
  EXPECT_EQ(t[50], 128);
  EXPECT_EQ(t[100], 255);
  EXPECT_EQ(t[150], 128);
  EXPECT_EQ(t[199], 3);
  EXPECT_EQ(t[200], 0);
  EXPECT_EQ(t[225], 116);
  EXPECT_EQ(t[255], 255);
  // Outside 0 < P1 < P2 < 255 the table stays as it was.
  for (auto p : std::vector<std::pair<int32_t, int32_t>>{{0, 100}, {100, 100}, {100, 255}, {200, 100}, {-5, 10}, {10, 300}}) {
    SondalLow::TToneTable keep;
    keep.fill(7);
    SondalLow::MakeZigZagCurve(keep, p.first, p.second);
    for (uint8_t v : keep) ASSERT_EQ(v, 7) << p.first << "," << p.second;
  }
}

TEST(ToneTables, CurvesPerChannelClipped) {
  SondalLow::TToneTable r{}, g{}, b{};
  for (int i = 0; i < 256; ++i) {
    r[size_t(i)] = uint8_t(255 - i);
    g[size_t(i)] = uint8_t(i / 2);
    b[size_t(i)] = uint8_t(i + 1);
  }
  auto m = NewMap<TPixelMapRGB>(3, 2);
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 3; ++x) PutBGR(*m, x, y, 10, 20, 30);
  SondalLow::ApplyCurves(*m, r, g, b, 1, 0, 5, 5);  // columns 1..2, rows 0..1
  EXPECT_EQ(m->GetPixelRGB(0, 0), RGB(30, 20, 10));
  EXPECT_EQ(m->GetPixelRGB(1, 0), RGB(225, 10, 11));
  EXPECT_EQ(m->GetPixelRGB(2, 1), RGB(225, 10, 11));
  auto before = TPixelMap::CreateCopy(*m);
  SondalLow::ApplyCurves(*m, r, g, b, 0, 0, 0, 2);
  SondalLow::ApplyCurves(*m, r, g, b, 0, 0, 3, -1);
  SondalLow::ApplyCurves(*m, r, g, b, 5, 5, 3, 3);
  SondalLow::ApplyCurves(*m, r, g, b, -2147483647, 0, 2147483647, 2);
  EXPECT_TRUE(SameBytes(*m, *before));
  // One table for all three channels, applied over the whole map.
  auto z = NewMap<TPixelMapRGB>(5, 1);
  const uint8_t v[5] = {0, 85, 86, 170, 200};
  for (int32_t x = 0; x < 5; ++x) PutBGR(*z, x, 0, v[x], v[4 - x], v[x]);
  SondalLow::ZigZagTone(*z);
  const uint8_t w[5] = {0, 255, 252, 0, 90};
  for (int32_t x = 0; x < 5; ++x) EXPECT_EQ(z->GetPixelRGB(x, 0), RGB(w[x], w[4 - x], w[x])) << x;
}

// ---- Smears ------------------------------------------------------------------------------

namespace {

// A 3 x 2 cel: (0, 0) is b, g, r = 10, 20, 30; (1, 0) is 200, 100, 50; (2,
// 1) is 0, 0, 255; the others 7, 7, 7; alphas as given.
std::unique_ptr<TPixelMapARGB> SmallCel(uint8_t A00, uint8_t A10) {
  auto m = NewMap<TPixelMapARGB>(3, 2);
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 3; ++x) {
      PutBGR(*m, x, y, 7, 7, 7);
      m->PixelAddr(x, y)[3] = 255;
    }
  PutBGR(*m, 0, 0, 10, 20, 30);
  PutBGR(*m, 1, 0, 200, 100, 50);
  PutBGR(*m, 2, 1, 0, 0, 255);
  m->PixelAddr(0, 0)[3] = A00;
  m->PixelAddr(1, 0)[3] = A10;
  return m;
}

std::array<int, 4> BGRA(const TPixelMap& M, int32_t X, int32_t Y) {
  const uint8_t* p = M.PixelAddr(X, Y);
  return {p[0], p[1], p[2], p[3]};
}

} // namespace

// From seed 0 the draws are 0, 0, 1 (walker 1: direction 0 (-1, -1), row
// 0, column 1), then Random(5) 1, 1, 3; then 2, 0, 0 (walker 2: direction
// 2 (1, -1), start (0, 0)), then 2, 0, 2. The map has S = 3: two walkers
// of three steps, twelve draws.
//
// Opaque (1, 0), alpha travelling: walker 1 deposits on its own start
// (no change), steps off to (0, -1), turns round (direction 4) and comes
// back onto (1, 0). Walker 2 lays (0, 0) on itself, steps off to (1, -1),
// turns (6), veers anticlockwise (5) and lands on (1, 0) carrying 10, 20,
// 30 with alpha 200: with P = D = 150 each channel becomes (p * 105 + 150
// c + 128) div 255: 88, 53, 38; the alpha (100 * 105 + 150 * 200) div 255
// = 40500 div 255 = 158 (no rounding term).
//
// Transparent (1, 0), alpha kept: walker 1's first step finds alpha 0 and
// turns round at once (direction 4), so it paints (2, 1) with 200, 100, 50:
// 118, 59, 134; walker 2 still ends on (1, 0) as above, its alpha staying 0.
TEST(Smear, ShortWalksTracedByHand) {
  struct TCase {
    const char* Name;
    uint8_t A10;
    int Kind;  // 0 SmearARGB, 1 SmearARGB keeping alpha, 2 SmearColors
    std::array<int, 4> Want10, Want21;
  };
  const std::vector<TCase> cases = {
      {"alpha travels", 100, 0, {88, 53, 38, 158}, {0, 0, 255, 255}},
      {"alpha kept", 100, 1, {88, 53, 38, 100}, {0, 0, 255, 255}},
      {"colours only", 100, 2, {88, 53, 38, 100}, {0, 0, 255, 255}},
      {"transparent start", 0, 1, {88, 53, 38, 0}, {118, 59, 134, 255}},
      {"transparent start, colours", 0, 2, {88, 53, 38, 0}, {118, 59, 134, 255}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto m = SmallCel(200, c.A10);
    Low::ResetRandomForTests(0);
    if (c.Kind == 0) SondalLow::SmearARGB(*m, false, 150, 150);
    if (c.Kind == 1) SondalLow::SmearARGB(*m, true, 150, 150);
    if (c.Kind == 2) SondalLow::SmearColors(*m, 150, 150);
    EXPECT_EQ(DrawsBetween(0, Low::RandSeed()), 12);
    EXPECT_EQ(BGRA(*m, 1, 0), c.Want10);
    EXPECT_EQ(BGRA(*m, 2, 1), c.Want21);
    EXPECT_EQ(BGRA(*m, 0, 0), (std::array<int, 4>{10, 20, 30, 200}));
    for (auto [x, y] : std::vector<std::pair<int, int>>{{2, 0}, {0, 1}, {1, 1}})
      EXPECT_EQ(BGRA(*m, x, y), (std::array<int, 4>{7, 7, 7, 255}));
  }
}

TEST(Smear, AlphaKeptAndChanged) {
  auto base = NewMap<TPixelMapARGB>(40, 30);
  Pattern(*base, 5);
  for (int kind = 0; kind < 3; ++kind) {
    auto m = TPixelMap::CreateCopy(*base);
    Low::ResetRandomForTests(77);
    if (kind == 0) SondalLow::SmearARGB(*m, false, 150, 150);
    if (kind == 1) SondalLow::SmearARGB(*m, true, 150, 150);
    if (kind == 2) SondalLow::SmearColors(*m, 20, 150);
    int alphaChanged = 0, colourChanged = 0;
    for (int32_t y = 0; y < 30; ++y)
      for (int32_t x = 0; x < 40; ++x) {
        alphaChanged += m->PixelAddr(x, y)[3] != base->PixelAddr(x, y)[3];
        colourChanged += (PixelOf(*m, x, y) & 0xFFFFFF) != (PixelOf(*base, x, y) & 0xFFFFFF);
      }
    EXPECT_GT(colourChanged, 100) << kind;
    if (kind == 0)
      EXPECT_GT(alphaChanged, 100);
    else
      EXPECT_EQ(alphaChanged, 0) << kind;
  }
}

// Walkers of SmearARGB always make all S steps: (S div 2 + 1) * (3 + S)
// draws. Those of SmearColors stop after 100 steps off the map; on a map
// one pixel wide most walkers soon leave, so fewer draws are made, yet
// each walker makes at least 101 steps (its first is on the map).
TEST(Smear, StepsAndTheOffMapLimit) {
  auto wide = NewMap<TPixelMapARGB>(40, 30);
  wide->FillBytes(200);
  Low::ResetRandomForTests(0);
  SondalLow::SmearARGB(*wide, false, 150, 150);
  EXPECT_EQ(DrawsBetween(0, Low::RandSeed()), 35 * (3 + 68));

  auto thin = NewMap<TPixelMapARGB>(1, 403);  // S = 402: 202 walkers
  thin->FillBytes(200);
  auto thin2 = TPixelMap::CreateCopy(*thin);
  Low::ResetRandomForTests(0);
  SondalLow::SmearARGB(*thin2, true, 150, 150);
  EXPECT_EQ(DrawsBetween(0, Low::RandSeed()), 202 * (3 + 402));
  Low::ResetRandomForTests(0);
  SondalLow::SmearColors(*thin, 150, 150);
  const int64_t draws = DrawsBetween(0, Low::RandSeed());
  EXPECT_LT(draws, 202 * (3 + 402));
  EXPECT_GE(draws, 202 * (3 + 101));

  TPixelMapARGB empty;
  Low::ResetRandomForTests(0);
  SondalLow::SmearColors(empty, 150, 150);
  SondalLow::SmearARGB(empty, false, 150, 150);
  EXPECT_EQ(Low::RandSeed(), 0u);
  auto dot = NewMap<TPixelMapARGB>(1, 1);  // S = 0: one walker, no steps
  SondalLow::SmearARGB(*dot, false, 150, 150);
  EXPECT_EQ(DrawsBetween(0, Low::RandSeed()), 3);
}
