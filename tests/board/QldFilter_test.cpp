// Line buffers and the recursive blur: loads and stores clipped to their
// maps, short lines smoothed by hand, the invariants of the blur, and the
// whole-map blur against the line filter run row by row and column by column.

#include <gtest/gtest.h>

#include <vector>

#include "board/QldFilter.h"
#include "board/SondalLow.h"
#include "tests/foundation/RowPoolLimits.h"
#include "tests/foundation/pixelmapTestMaps.h"

using namespace PixelMapTest;

namespace {

std::vector<int> Samples(const TImageLine& L) {
  std::vector<int> v;
  for (int32_t i = 0; i < L.Size(); ++i) v.push_back(L.Buffer()[i]);
  return v;
}

// A grey line map of the given values.
std::unique_ptr<TPixelMapGray> LineOf(const std::vector<int>& V) {
  auto m = NewMap<TPixelMapGray>(static_cast<int32_t>(V.size()), 1);
  for (size_t i = 0; i < V.size(); ++i) m->PixelAddr(static_cast<int32_t>(i), 0)[0] = static_cast<uint8_t>(V[i]);
  return m;
}

// A grey map whose pixel (x, y) is 10y + x.
std::unique_ptr<TPixelMapGray> Grid(int32_t W, int32_t H) {
  auto m = NewMap<TPixelMapGray>(W, H);
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) m->PixelAddr(x, y)[0] = static_cast<uint8_t>(10 * y + x);
  return m;
}

} // namespace

TEST(ImageLine, AttachSizesTheBuffer) {
  TImageLine l;
  EXPECT_EQ(l.Mode(), -1);
  EXPECT_EQ(l.Size(), 0);
  EXPECT_EQ(l.BytesPerPixel(), 3);
  l.LoadRow(0, 0, 0);  // nothing attached: nothing happens
  EXPECT_EQ(l.Mode(), -1);
  l.Attach(nullptr, 2);
  EXPECT_EQ(l.Size(), 0);
  auto m = NewMap<TPixelMapRGB>(5, 8);
  l.Attach(m.get(), -1);  // refused
  EXPECT_EQ(l.Size(), 0);
  l.Attach(m.get(), 2);
  EXPECT_EQ(l.Length(), 12);
  EXPECT_EQ(l.Size(), 36);
  EXPECT_EQ(l.Radius(), 2);
  auto huge = NewMap<TPixelMapGray>(4, 4);
  TImageLine h;
  h.Attach(huge.get(), 1 << 30);  // the buffer would pass 2^31 bytes
  EXPECT_EQ(h.Size(), 0);
}

TEST(ImageLine, LoadsAndStoresRowsAndColumns) {
  auto m = Grid(6, 4);
  TImageLine l;
  l.Attach(m.get(), 1);  // 8 samples
  l.LoadRow(2, 0, 0);
  EXPECT_EQ(Samples(l), (std::vector<int>{0, 20, 21, 22, 23, 24, 25, 0}));
  EXPECT_EQ(l.Count(), 6);
  EXPECT_EQ(l.Pos(), 0);
  EXPECT_EQ(l.Line(), 2);
  EXPECT_EQ(l.Mode(), 0);
  l.LoadColumn(4, 1, 2);
  EXPECT_EQ(Samples(l), (std::vector<int>{0, 14, 24, 0, 0, 0, 0, 0}));
  EXPECT_EQ(l.Pos(), 4);
  EXPECT_EQ(l.Line(), 1);
  EXPECT_EQ(l.Mode(), 1);
  // Back where it came from, changed.
  l.Buffer()[1] = 99;
  l.StoreLast();
  EXPECT_EQ(m->PixelAddr(4, 1)[0], 99);
  EXPECT_EQ(m->PixelAddr(4, 2)[0], 24);
  // Into another place and another map of the same pixel size; a count
  // above what was loaded, or a map of other pixels, stores nothing.
  auto other = NewMap<TPixelMapGray>(3, 3);
  l.StoreRow(other.get(), 1, 0, 1);
  EXPECT_EQ(RowOf(*other, 1), (std::vector<int>{0, 99, 24}));
  l.StoreColumn(other.get(), 0, 1, 0);
  EXPECT_EQ(other->PixelAddr(0, 0)[0], 99);
  l.StoreRow(other.get(), 2, 3, 0);
  EXPECT_EQ(RowOf(*other, 2), (std::vector<int>{0, 0, 0}));
  auto rgb = NewMap<TPixelMapRGB>(3, 3);
  l.StoreRow(rgb.get(), 0, 0, 0);
  EXPECT_EQ(PixelOf(*rgb, 0, 0), 0u);
  l.StoreRow(nullptr, 0, 0, 0);
}

// Spans are clipped to the map at both ends; rows and columns off the map
// load nothing, and stores off the map write nothing.
TEST(ImageLine, ClipsToTheMap) {
  auto m = Grid(6, 4);
  TImageLine l;
  l.Attach(m.get(), 0);
  struct TCase {
    bool Row;
    int32_t At, From, Count;
    std::vector<int> Want;
    int32_t Pos, Line;
  };
  const std::vector<TCase> cases = {
      {true, 1, -2, 5, {10, 11, 12, 0, 0, 0}, 0, 1},
      {true, 3, 4, 10, {34, 35, 0, 0, 0, 0}, 4, 3},
      {true, 4, 0, 0, {0, 0, 0, 0, 0, 0}, 0, 4},
      {true, -1, 0, 3, {0, 0, 0, 0, 0, 0}, 0, -1},
      {true, 0, 2, -3, {0, 0, 0, 0, 0, 0}, 2, 0},
      {false, 5, 2, 9, {25, 35, 0, 0, 0, 0}, 5, 2},
      {false, 6, 0, 0, {0, 0, 0, 0, 0, 0}, 6, 0},
      {false, 0, -100, 2147483647, {0, 10, 20, 30, 0, 0}, 0, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Row ? c.At : -100 - c.At);
    if (c.Row)
      l.LoadRow(c.At, c.From, c.Count);
    else
      l.LoadColumn(c.At, c.From, c.Count);
    EXPECT_EQ(Samples(l), c.Want);
    EXPECT_EQ(l.Pos(), c.Pos);
    EXPECT_EQ(l.Line(), c.Line);
  }
  // Stores: the loaded 0, 10, 20, 30 written partly off the map.
  auto dst = NewMap<TPixelMapGray>(3, 2);
  l.StoreRow(dst.get(), 0, 0, -2);
  EXPECT_EQ(RowOf(*dst, 0), (std::vector<int>{20, 30, 0}));
  l.StoreRow(dst.get(), 1, 0, 1);
  EXPECT_EQ(RowOf(*dst, 1), (std::vector<int>{0, 0, 10}));
  l.StoreColumn(dst.get(), 2, 0, -3);
  EXPECT_EQ(dst->PixelAddr(2, 0)[0], 30);
  l.StoreRow(dst.get(), 7, 0, 0);
  l.StoreColumn(dst.get(), -1, 0, 0);
}

// Worked with exact fractions at a = 1/2 (every step dyadic). For [0, 255,
// 0], round 1: forward sums 0, 127.5, 63.75; backward 63.75, 127.5, 0;
// totals 63.75, 255, 63.75 round to 64, 255, 64 and halve to 32, 127, 32.
// Round 2 totals 87.75, 159, 87.75 -> 44, 79, 44; round 3 96.75, 123,
// 96.75 -> 48, 61, 48. (Truncating instead of rounding would give 31 in
// round 1.)
TEST(Gaussian2, ShortLinesByHand) {
  struct TCase {
    std::vector<int> Line;
    long double A;
    int32_t Radius;
    std::vector<int> Want;
  };
  const std::vector<TCase> cases = {
      {{0, 255, 0}, 0.5L, 0, {48, 61, 48}},
      {{0, 200}, 0.5L, 0, {87, 112}},
      {{0, 0, 0, 255, 0, 0, 0}, 0.5L, 0, {19, 26, 36, 51, 36, 26, 19}},
      // Black border samples darken the ends: [0, 100, 100, 100, 0]
      // smooths to [37, 48, 52, 48, 37].
      {{100, 100, 100}, 0.5L, 1, {48, 52, 48}},
      {{100, 100, 100}, 0.75L, 0, {100, 100, 100}},
      {{3, 250, 17, 0, 99}, 0.0L, 0, {3, 250, 17, 0, 99}},
  };
  for (const TCase& c : cases) {
    auto m = LineOf(c.Line);
    TGaussian2 g;
    g.Attach(m.get(), c.Radius);
    g.LoadRow(0, 0, 0);
    g.Apply(c.A);
    g.StoreLast();
    EXPECT_EQ(RowOf(*m), c.Want);
  }
}

TEST(Gaussian2, UniformLinesStayAndPeaksSpreadEvenly) {
  for (long double a : {0.1L, 0.5L, 0.75L, 0.9L, 0.95L}) {
    for (int v : {0, 1, 128, 254, 255}) {
      auto m = LineOf(std::vector<int>(37, v));
      TGaussian2 g;
      g.Attach(m.get(), 0);
      g.LoadRow(0, 0, 0);
      g.Apply(a);
      g.StoreLast();
      EXPECT_EQ(RowOf(*m), std::vector<int>(37, v)) << double(a);
    }
    std::vector<int> line(41, 0);
    line[20] = 255;
    auto m = LineOf(line);
    TGaussian2 g;
    g.Attach(m.get(), 0);
    g.LoadRow(0, 0, 0);
    g.Apply(a);
    g.StoreLast();
    const auto out = RowOf(*m);
    for (size_t i = 0; i < 20; ++i) EXPECT_EQ(out[i], out[40 - i]) << double(a);
    EXPECT_LT(out[20], 255);
    EXPECT_GT(out[19], 0);
  }
}

TEST(Gaussian2, NothingForEmptyLoadsOrWidePixels) {
  auto argb = NewMap<TPixelMapARGB>(3, 1);
  Pattern(*argb);
  auto copy = TPixelMap::CreateCopy(*argb);
  TGaussian2 g;
  g.Attach(argb.get(), 0);
  g.LoadRow(0, 0, 0);
  g.Apply(0.9L);
  g.StoreLast();
  EXPECT_TRUE(SameBytes(*argb, *copy));
  TGaussian2 idle;
  idle.Apply(0.9L);
}

// ---- The blur of a whole map ----------------------------------------------------------

namespace {

// Every row, then every column through TGaussian2, as the blur is defined.
void BlurByLines(TPixelMap& M, int32_t Radius, float A) {
  TGaussian2 g;
  g.Attach(&M, Radius);
  for (int32_t y = 0; y < M.Height(); ++y) {
    g.LoadRow(y, 0, 0);
    g.Apply(A);
    g.StoreLast();
  }
  for (int32_t x = 0; x < M.Width(); ++x) {
    g.LoadColumn(x, 0, 0);
    g.Apply(A);
    g.StoreLast();
  }
}

} // namespace

TEST(Blur, SameAsTheLineFilterRowsThenColumns) {
  struct TCase {
    int32_t W, H, Radius;
    float A;
  };
  for (TCase c : {TCase{7, 5, 0, 0.9f}, TCase{13, 9, 2, 0.75f}, TCase{1, 6, 0, 0.95f}, TCase{9, 1, 3, 0.5f},
                  TCase{33, 17, 0, 0.85f}}) {
    SCOPED_TRACE(c.W * 1000 + c.H);
    for (int bpp : {1, 3}) {
      std::unique_ptr<TPixelMap> m;
      if (bpp == 1)
        m = NewMap<TPixelMapGray>(c.W, c.H);
      else
        m = NewMap<TPixelMapRGB>(c.W, c.H);
      Pattern(*m, 11);
      auto want = TPixelMap::CreateCopy(*m);
      BlurByLines(*want, c.Radius, c.A);
      // One thread, and bands of a line or two on eight threads.
      for (int32_t threads : {1, 8}) {
        RowPoolTest::TRowPoolLimits limits(threads, 1);
        auto got = TPixelMap::CreateCopy(*m);
        SondalLow::Blur(*got, c.Radius, c.A);
        EXPECT_TRUE(SameBytes(*got, *want)) << "bpp " << bpp << ", threads " << threads;
      }
    }
  }
}

TEST(Blur, Invariants) {
  // A uniform map stays; a = 0 leaves any map; ARGB and 16-bit grey maps
  // are left alone; a negative radius does nothing.
  auto flat = NewMap<TPixelMapRGB>(20, 11);
  flat->FillBytes(201);
  SondalLow::Blur(*flat, 0, 0.9f);
  for (int64_t i = 0; i < flat->Size(); ++i) ASSERT_EQ(flat->Bits()[i], 201);
  auto any = NewMap<TPixelMapGray>(12, 10);
  Pattern(*any);
  auto keep = TPixelMap::CreateCopy(*any);
  SondalLow::Blur(*any, 0, 0.0f);
  EXPECT_TRUE(SameBytes(*any, *keep));
  SondalLow::Blur(*any, -1, 0.9f);
  EXPECT_TRUE(SameBytes(*any, *keep));
  auto argb = NewMap<TPixelMapARGB>(12, 10);
  Pattern(*argb);
  auto argbKeep = TPixelMap::CreateCopy(*argb);
  SondalLow::Blur(*argb, 0, 0.9f);
  EXPECT_TRUE(SameBytes(*argb, *argbKeep));
  auto wide = NewMap<TPixelMapWGray>(12, 10);
  Pattern(*wide);
  auto wideKeep = TPixelMap::CreateCopy(*wide);
  SondalLow::Blur(*wide, 0, 0.9f);
  EXPECT_TRUE(SameBytes(*wide, *wideKeep));
  TPixelMapGray empty;
  SondalLow::Blur(empty, 0, 0.9f);

  // A bright spot in the middle of a square spreads the same way in every
  // direction along a line: the result is symmetric about both axes (not
  // about the diagonal, since the rows are rounded before the columns).
  auto dot = NewMap<TPixelMapGray>(21, 21);
  for (int32_t y = 9; y <= 11; ++y)
    for (int32_t x = 9; x <= 11; ++x) dot->PixelAddr(x, y)[0] = 255;
  SondalLow::Blur(*dot, 0, 0.6f);
  for (int32_t y = 0; y < 21; ++y)
    for (int32_t x = 0; x < 21; ++x) {
      const int v = dot->PixelAddr(x, y)[0];
      EXPECT_EQ(v, dot->PixelAddr(20 - x, y)[0]);
      EXPECT_EQ(v, dot->PixelAddr(x, 20 - y)[0]);
    }
  EXPECT_LT(dot->PixelAddr(10, 10)[0], 255);
  EXPECT_GT(dot->PixelAddr(10, 10)[0], dot->PixelAddr(10, 7)[0]);
  EXPECT_GT(dot->PixelAddr(10, 7)[0], 0);
}
