// Scaled drawing: nearest, bilinear and box-average primitives against
// hand-computed pixels, and DrawRect's clipping and choice of primitive.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "foundation/pixelmap.h"
#include "tests/foundation/RowPoolLimits.h"
#include "tests/foundation/pixelmapTestMaps.h"

using Color::ARGB;
using Color::RGB;
using namespace PixelMapTest;
using RowPoolTest::TRowPoolLimits;

namespace {

// A grey map from rows of values.
std::unique_ptr<TPixelMapGray> GrayOf(const std::vector<std::vector<int>>& Rows) {
  auto m = NewMap<TPixelMapGray>(static_cast<int32_t>(Rows[0].size()), static_cast<int32_t>(Rows.size()));
  for (size_t y = 0; y < Rows.size(); ++y)
    for (size_t x = 0; x < Rows[y].size(); ++x) m->PixelAddr(int32_t(x), int32_t(y))[0] = uint8_t(Rows[y][x]);
  return m;
}

// A wide RGB map whose pixels in column x hold x in red (low byte) and green
// (high byte).
std::unique_ptr<TPixelMapRGB> Ruler(int32_t W, int32_t H = 1) {
  auto m = NewMap<TPixelMapRGB>(W, H);
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) m->SetPixelRGB(x, y, RGB(uint8_t(x), uint8_t(x >> 8), 7));
  return m;
}
int32_t RulerAt(const TPixelMapRGB& M, int32_t X) {
  const TColor c = M.GetPixelRGB(X, 0);
  return Color::RedOf(c) | (Color::GreenOf(c) << 8);
}

// (d*(255-a) + s*a + 128) shr 8.
int Mix(int D, int S, int A) { return (D * (255 - A) + S * A + 128) >> 8; }

} // namespace

// ---- Nearest -------------------------------------------------------------------------------

TEST(PixelMapNearest, SamplesFloorOfPosition) {
  auto src = GrayOf({{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}});
  auto dst = NewMap<TPixelMapGray>(5, 1);
  // floor(i/0.4 + 0.5): 0, 3, 5, 8, 10
  dst->DrawScaled(0, 0, 0.5, 0, 5, 1, 0.4, *src, 1.0f);
  EXPECT_EQ(RowOf(*dst), (std::vector<int>{0, 3, 5, 8, 10}));
  // Enlarging: floor(i/3): 0, 0, 0, 1, 1 from column 2 on.
  dst->DrawScaled(0, 0, 2, 0, 5, 1, 3.0, *src, 1.0f);
  EXPECT_EQ(RowOf(*dst), (std::vector<int>{2, 2, 2, 3, 3}));
}

TEST(PixelMapNearest, OpacityBlendsBytes) {
  auto src = GrayOf({{200, 255}});
  auto dst = GrayOf({{0, 100}});
  dst->DrawScaled(0, 0, 0, 0, 2, 1, 1.0, *src, 0.5f);  // a = round(127.5) = 128
  EXPECT_EQ(RowOf(*dst), (std::vector<int>{Mix(0, 200, 128), Mix(100, 255, 128)}));  // 100, 177
  auto rgb = NewMap<TPixelMapRGB>(1, 1), rgbSrc = NewMap<TPixelMapRGB>(1, 1);
  rgbSrc->SetPixelRGB(0, 0, RGB(255, 255, 255));
  rgb->DrawScaled(0, 0, 0, 0, 1, 1, 1.0, *rgbSrc, 0.999f);  // a = 255: copied
  EXPECT_EQ(rgb->GetPixelRGB(0, 0), RGB(255, 255, 255));
}

TEST(PixelMapNearest, PreconditionsRaise) {
  auto src = GrayOf({{1, 2, 3, 4}, {5, 6, 7, 8}});
  auto dst = NewMap<TPixelMapGray>(4, 4);
  struct Case {
    int32_t dx, dy;
    double sx, sy;
    int32_t w, h;
    double scale;
    const char* message;
  } cases[] = {
      {-1, 0, 0, 0, 1, 1, 1, "error"},   {0, 4, 0, 0, 1, 1, 1, "error"},      {2, 0, 0, 0, 3, 1, 1, "error"},
      {0, 0, -0.5, 0, 1, 1, 1, "error"}, {0, 0, 4, 0, 1, 1, 1, "error"},     {0, 0, 0, 2, 1, 1, 1, "error"},
      {0, 0, 0, 0, 3, 1, 0.5, "error SkipX"}, {0, 0, 0, 0, 1, 3, 1, "error SkipY"},
  };
  for (const auto& c : cases) {
    try {
      dst->DrawScaled(c.dx, c.dy, c.sx, c.sy, c.w, c.h, c.scale, *src, 1.0f);
      ADD_FAILURE() << "no error for case " << (&c - cases);
    } catch (const EAssertionFailed& e) {
      EXPECT_STREQ(e.what(), c.message) << "case " << (&c - cases);
    }
  }
  for (int64_t i = 0; i < dst->Size(); ++i) EXPECT_EQ(dst->Bits()[i], 0) << "nothing drawn before the error";
  auto rgb = NewMap<TPixelMapRGB>(4, 4);
  rgb->DrawScaled(0, 0, 0, 0, 2, 2, 1, *src, 1.0f);  // other format: nothing
  EXPECT_EQ(rgb->GetPixelRGB(0, 0), 0u);
  rgb->DrawScaled(0, 0, std::nan(""), 0, 2, 2, 1, *src, 1.0f);
}

// Source steps of hundreds of bytes per destination pixel (scale 1/100 on an
// RGB map) land on the right pixels.
TEST(PixelMapNearest, TinyScalesSampleTheRightPixels) {
  auto src = Ruler(2000);
  auto dst = NewMap<TPixelMapRGB>(20, 1);
  dst->DrawScaled(0, 0, 3, 0, 20, 1, 0.01, *src, 1.0f);
  for (int32_t i = 0; i < 20; ++i) EXPECT_EQ(RulerAt(*dst, i), 100 * i + 3) << i;

  // The box average: N = 2 samples k at floor(k/0.02) = 50k.
  auto gray = NewMap<TPixelMapGray>(1000, 1);
  for (int32_t x = 0; x < 1000; ++x) gray->PixelAddr(x, 0)[0] = x % 100 == 0 ? 200 : x % 50 == 0 ? 100 : 0;
  auto out = NewMap<TPixelMapGray>(10, 1);
  out->DrawScaledSmooth(0, 0, 0, 0, 10, 1, 0.01, *gray, 2, 1.0f);
  // Each pixel: samples at columns 100i and 100i+50 along x, row 0 twice.
  EXPECT_EQ(RowOf(*out), std::vector<int>(10, (200 + 100) * 2 / 4));
}

// ---- Bilinear ------------------------------------------------------------------------------------

TEST(PixelMapBilinear, SevenBitWeights) {
  auto src = GrayOf({{0, 100}, {200, 40}});
  auto dst = NewMap<TPixelMapGray>(4, 4);
  dst->DrawScaledBilinear(0, 0, 0, 0, 4, 4, 2.0, *src, 1.0f);
  // Positions 0, 0.5, 1, 1.5 -> weights 0, 64, 0, 64; beyond the last column or
  // row the last one is taken again.
  EXPECT_EQ(RowOf(*dst, 0), (std::vector<int>{0, (128 * 64 * 100) >> 14, 100, 100}));  // 0, 50, 100, 100
  EXPECT_EQ(RowOf(*dst, 1), (std::vector<int>{(64 * 128 * 200) >> 14, (4096 * (100 + 200 + 40)) >> 14,
                                              (64 * 128 * (100 + 40)) >> 14, (64 * 128 * (100 + 40)) >> 14}));
  EXPECT_EQ(RowOf(*dst, 3), (std::vector<int>{200, (128 * 64 * (200 + 40)) >> 14, 40, 40}));

  // Scale 3: positions 1/3 and 2/3 give weights round(42.67) = 43 and round(85.33) = 85.
  auto row = GrayOf({{0, 100}});
  auto d3 = NewMap<TPixelMapGray>(3, 1);
  d3->DrawScaledBilinear(0, 0, 0, 0, 3, 1, 3.0, *row, 1.0f);
  EXPECT_EQ(RowOf(*d3), (std::vector<int>{0, (128 * 43 * 100) >> 14, (128 * 85 * 100) >> 14}));  // 0, 33, 66

  // With opacity the value is blended: (d*(255-a) + v*a + 128) shr 8.
  auto d4 = GrayOf({{10, 10, 10}});
  d4->DrawScaledBilinear(0, 0, 0, 0, 3, 1, 3.0, *row, 0.25f);  // a = round(63.75) = 64
  EXPECT_EQ(RowOf(*d4), (std::vector<int>{Mix(10, 0, 64), Mix(10, 33, 64), Mix(10, 66, 64)}));
}

TEST(PixelMapBilinear, ClipsToTheDestination) {
  auto src = GrayOf({{10, 20}, {30, 40}});
  auto dst = NewMap<TPixelMapGray>(2, 2);
  dst->DrawScaledBilinear(-1, -1, 0, 0, 4, 4, 1.0, *src, 1.0f);
  // Destination (0,0) is block pixel (1,1): source (1,1).
  EXPECT_EQ(RowOf(*dst, 0), (std::vector<int>{40, 40}));
  dst->DrawScaledBilinear(1, 1, 0, 0, 9, 9, 1.0, *src, 1.0f);
  EXPECT_EQ(RowOf(*dst, 1), (std::vector<int>{40, 10}));
}

// ---- Box average -----------------------------------------------------------------------------------

TEST(PixelMapBox, AveragesNByNSamples) {
  auto src = GrayOf({{10, 20, 30, 40}, {50, 60, 70, 80}, {90, 100, 110, 120}, {130, 140, 150, 161}});
  auto dst = NewMap<TPixelMapGray>(2, 2);
  dst->DrawScaledSmooth(0, 0, 0, 0, 2, 2, 0.5, *src, 2, 1.0f);
  EXPECT_EQ(RowOf(*dst, 0), (std::vector<int>{(10 + 20 + 50 + 60) / 4, (30 + 40 + 70 + 80) / 4}));
  EXPECT_EQ(RowOf(*dst, 1), (std::vector<int>{(90 + 100 + 130 + 140) / 4, (110 + 120 + 150 + 161) / 4}));  // 135

  // N = 3 at scale 0.5: samples k/1.5 -> 0, 0, 1 | 2, 2, 3 on each axis.
  dst->DrawScaledSmooth(0, 0, 0, 0, 2, 2, 0.5, *src, 3, 1.0f);
  const int s00 = 2 * (2 * 10 + 20) + (2 * 50 + 60);         // rows 0, 0, 1
  const int s11 = 2 * (2 * 110 + 120) + (2 * 150 + 161);     // rows 2, 2, 3
  EXPECT_EQ(dst->PixelAddr(0, 0)[0], s00 / 9);
  EXPECT_EQ(dst->PixelAddr(1, 1)[0], s11 / 9);

  // Opacity: a > 254 writes, else blends the average.
  auto d2 = GrayOf({{255, 0}});
  d2->DrawScaledSmooth(0, 0, 0, 0, 2, 1, 0.5, *src, 2, 0.2f);  // a = 51
  EXPECT_EQ(RowOf(*d2), (std::vector<int>{Mix(255, 35, 51), Mix(0, 55, 51)}));

  // RGB bytes average separately.
  auto rgb = NewMap<TPixelMapRGB>(2, 1);
  rgb->SetPixelRGB(0, 0, RGB(255, 0, 3));
  rgb->SetPixelRGB(1, 0, RGB(0, 255, 6));
  auto one = NewMap<TPixelMapRGB>(1, 1);
  one->DrawScaledSmooth(0, 0, 0, 0, 1, 1, 0.5, *rgb, 2, 1.0f);
  EXPECT_EQ(one->GetPixelRGB(0, 0), RGB(127, 127, 4));
}

// Every box size over noise, at scales that shrink and enlarge, into blocks
// of every width from one pixel on inside a larger map: each byte of an RGB
// map the same as a grey map of that byte drawn the same way, and the
// pixels around the block untouched.
TEST(PixelMapBox, RGBBytesAsThreeGreyMaps) {
  uint32_t seed = 17;
  auto src = NewMap<TPixelMapRGB>(37, 29);
  for (int64_t i = 0; i < src->Size(); ++i) src->Bits()[i] = static_cast<uint8_t>(Next(seed));
  std::unique_ptr<TPixelMapGray> srcBytes[3];
  for (int c = 0; c < 3; ++c) {
    srcBytes[c] = NewMap<TPixelMapGray>(src->Width(), src->Height());
    for (int64_t i = 0; i < srcBytes[c]->Size(); ++i) srcBytes[c]->Bits()[i] = src->Bits()[3 * i + c];
  }
  for (int32_t n = 1; n <= 8; ++n)
    for (const double scale : {0.13, 0.41, 0.5, 0.77, 1.0, 1.9})
      for (int32_t w = 1; w <= 9; ++w) {
        auto dst = NewMap<TPixelMapRGB>(14, 6);
        Pattern(*dst, 9);
        std::unique_ptr<TPixelMapGray> dstBytes[3];
        for (int c = 0; c < 3; ++c) {
          dstBytes[c] = NewMap<TPixelMapGray>(14, 6);
          for (int64_t i = 0; i < dstBytes[c]->Size(); ++i) dstBytes[c]->Bits()[i] = dst->Bits()[3 * i + c];
        }
        const double sx = 1.3 * n, sy = 0.6 * w;
        dst->DrawScaledSmooth(2, 1, sx, sy, w, 4, scale, *src, n, 1.0f);
        for (int c = 0; c < 3; ++c) dstBytes[c]->DrawScaledSmooth(2, 1, sx, sy, w, 4, scale, *srcBytes[c], n, 1.0f);
        for (int64_t i = 0; i < dst->Size(); ++i)
          ASSERT_EQ(dst->Bits()[i], dstBytes[i % 3]->Bits()[i / 3])
              << "N " << n << " scale " << scale << " width " << w << " pixel " << i / 3 << " byte " << i % 3;
      }
}

TEST(PixelMapBox, ARGBOverRGBAveragesOnlyPaint) {
  auto src = NewMap<TPixelMapARGB>(2, 2);
  src->SetPixelARGB(0, 0, ARGB(200, 100, 40, 0));
  src->SetPixelARGB(1, 0, ARGB(0, 255, 255, 255));  // transparent: not counted
  src->SetPixelARGB(0, 1, ARGB(100, 50, 60, 255));
  src->SetPixelARGB(1, 1, ARGB(0, 9, 9, 9));
  auto dst = NewMap<TPixelMapRGB>(2, 1);
  dst->SetPixelRGB(0, 0, RGB(10, 20, 30));
  dst->SetPixelRGB(1, 0, RGB(1, 2, 3));
  // Pixel 0: the 2x2 block, 2 samples with alpha; pixel 1 samples only the
  // transparent column and is left.
  dst->DrawScaledSmooth(0, 0, 0, 0, 1, 1, 0.5, *src, 2, 1.0f);
  const int A = (200 + 100) / 2, k = (A * 255 + 128) / 255;  // 150, 150
  EXPECT_EQ(dst->GetPixelRGB(0, 0), RGB(Mix(10, 75, k), Mix(20, 50, k), Mix(30, 127, k)));
  dst->DrawScaledSmooth(1, 0, 1, 0, 1, 1, 1.0, *src, 1, 1.0f);
  EXPECT_EQ(dst->GetPixelRGB(1, 0), RGB(1, 2, 3));

  // Opacity scales the alpha weight: k = (A*a + 128) div 255.
  auto d2 = NewMap<TPixelMapRGB>(1, 1);
  d2->DrawScaledSmoothARGB(0, 0, 0, 0, 1, 1, 1.0, *src, 1, 0.5f);  // a = 128, A = 200
  const int k2 = (200 * 128 + 128) / 255;  // 100
  EXPECT_EQ(d2->GetPixelRGB(0, 0), RGB(Mix(0, 100, k2), Mix(0, 40, k2), 0));
  // Other sources draw nothing.
  auto gray = NewMap<TPixelMapGray>(2, 2);
  gray->FillBytes(200);
  d2->DrawScaledSmooth(0, 0, 0, 0, 1, 1, 1.0, *gray, 1, 1.0f);
  EXPECT_EQ(d2->GetPixelRGB(0, 0), RGB(Mix(0, 100, k2), Mix(0, 40, k2), 0));
}

TEST(PixelMapBox, ARGBOverARGB) {
  auto src = NewMap<TPixelMapARGB>(4, 2);
  src->SetPixelARGB(0, 0, ARGB(255, 100, 0, 0));
  src->SetPixelARGB(0, 1, ARGB(51, 0, 200, 0));
  auto dst = NewMap<TPixelMapARGB>(2, 1);
  dst->SetPixelARGB(0, 0, ARGB(9, 9, 9, 9));
  dst->SetPixelARGB(1, 0, ARGB(99, 99, 99, 99));
  // Pixel 0 (source columns 0, 1) has paint: the averages of the two painted
  // samples, alpha too. Pixel 1 (columns 2, 3) is fully transparent:
  // transparent black, whatever the opacity.
  dst->DrawScaledSmooth(0, 0, 0, 0, 2, 1, 0.5, *src, 2, 1.0f);
  EXPECT_EQ(dst->GetPixelARGB(0, 0), ARGB((255 + 51) / 2, 50, 100, 0));
  EXPECT_EQ(dst->GetPixelARGB(1, 0), 0u);
  dst->SetPixelARGB(1, 0, ARGB(99, 99, 99, 99));
  dst->SetPixelARGB(0, 0, ARGB(9, 9, 9, 9));
  dst->DrawScaledSmooth(0, 0, 0, 0, 2, 1, 0.5, *src, 2, 0.5f);  // a = 128
  EXPECT_EQ(dst->GetPixelARGB(1, 0), 0u);
  EXPECT_EQ(dst->GetPixelARGB(0, 0), ARGB(Mix(9, 153, 128), Mix(9, 50, 128), Mix(9, 100, 128), Mix(9, 0, 128)));
}

// ---- DrawRect ----------------------------------------------------------------------------------------

TEST(PixelMapDrawRect, ScaleOneCopiesExactly) {
  for (TPixelMapClass make : {&TPixelMapRGB::Make, &TPixelMapARGB::Make}) {
    auto src = make(), a = make(), b = make();
    src->SetSize(6, 5);
    Pattern(*src);
    a->SetSize(8, 8);
    b->SetSize(8, 8);
    a->DrawRect(*src, 1.4, 0.6, 4, 3, 2, 3, 1.0, 1.0f, 0);
    // DX, DY whole: the source start rounds to (1, 1).
    b->CopyRect(1, 1, 2, 3, 4, 3, *src);
    EXPECT_TRUE(SameBytes(*a, *b)) << int(src->BytesPerPixel());
  }
  auto src = NewMap<TPixelMapRGB>(6, 5);
  Pattern(*src);

  // Opacity 0.5 at scale 1: box N = 2 whose samples all fall on one pixel.
  auto c = NewMap<TPixelMapRGB>(8, 8);
  Pattern(*c, 99);
  auto d = TPixelMap::CreateCopy(*c);
  c->DrawRect(*src, 1, 1, 4, 3, 2, 3, 1.0, 0.5f, 0);
  for (int32_t y = 3; y < 6; ++y)
    for (int32_t x = 2; x < 6; ++x)
      for (int k = 0; k < 3; ++k)
        d->PixelAddr(x, y)[k] = uint8_t(Mix(d->PixelAddr(x, y)[k], src->PixelAddr(x - 1, y - 2)[k], 128));
  EXPECT_TRUE(SameBytes(*c, *d));
}

TEST(PixelMapDrawRect, NegativeSourceStartIsClipped) {
  auto src = NewMap<TPixelMapRGB>(4, 4);
  Pattern(*src);
  auto a = NewMap<TPixelMapRGB>(10, 10), b = NewMap<TPixelMapRGB>(10, 10);
  // SY = -2 at scale 2: only the part below the source's top edge is drawn,
  // shifted down by 4 and shortened by 2 rows.
  a->DrawRect(*src, 0, -2, 4, 4, 1, 1, 2.0, 1.0f, -1);
  b->DrawScaled(1, 5, 0, 0, 8, 4, 2.0, *src, 1.0f);
  EXPECT_TRUE(SameBytes(*a, *b));
  // A negative destination start moves the source start instead.
  auto c = NewMap<TPixelMapRGB>(10, 10), d = NewMap<TPixelMapRGB>(10, 10);
  c->DrawRect(*src, 0, 0, 4, 4, -3, -1, 2.0, 1.0f, -1);
  d->DrawScaled(0, 0, 1.5, 0.5, 5, 7, 2.0, *src, 1.0f);
  EXPECT_TRUE(SameBytes(*c, *d));
}

TEST(PixelMapDrawRect, FractionalPlacementRoundsToWholePixels) {
  auto src = NewMap<TPixelMapRGB>(8, 8);
  Pattern(*src);
  auto a = NewMap<TPixelMapRGB>(10, 10), b = NewMap<TPixelMapRGB>(10, 10);
  // DX = 1.25 at scale 0.5: X0 = 2, SX moves by 0.75/0.5 = 1.5; right end
  // floor(1.25 + 4) = 5, so W = 3.
  a->DrawRect(*src, 0, 0, 8, 8, 1.25, 0, 0.5, 1.0f, 0);
  b->DrawScaledSmooth(2, 0, 1.5, 0, 3, 4, 0.5, *src, 2, 1.0f);
  EXPECT_TRUE(SameBytes(*a, *b));
  int32_t w = -1, h = -1;
  TPixelMap::MapDrawRects(*src, w, h, 0, 0, 8, 8, 1.25, 0, 0.5);
  EXPECT_EQ(w, 3);
  EXPECT_EQ(h, 4);
}

TEST(PixelMapDrawRect, MapDrawRectsHasNoDestination) {
  auto src = NewMap<TPixelMapGray>(100, 50);
  int32_t w = -1, h = -1;
  // SX = -10: DX moves to 10, SW to 40; DY = -4 moves SY to 8 and cuts 4 rows.
  TPixelMap::MapDrawRects(*src, w, h, -10, 0, 50, 50, 5, -4, 0.5);
  EXPECT_EQ(w, 20);
  EXPECT_EQ(h, 21);
  TPixelMap::MapDrawRects(*src, w, h, 0, 0, 100, 50, 1e6, 1e6, 10.0);  // far away: still measured
  EXPECT_EQ(w, 1000);
  TPixelMap::MapDrawRects(*src, w, h, 100, 0, 10, 10, 0, 0, 1.0);  // starts right of the source
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
  EXPECT_THROW(TPixelMap::MapDrawRects(*src, w, h, 0, 0, 1, 1, 0, 0, 1e-13), EAssertionFailed);
}

TEST(PixelMapDrawRect, ErrorsAndNothingToDraw) {
  auto src = NewMap<TPixelMapRGB>(4, 4);
  Pattern(*src);
  auto dst = NewMap<TPixelMapRGB>(4, 4);
  try {
    dst->DrawRect(*src, 0, 0, 4, 4, 0, 0, 0.0, 1.0f, 0);
    ADD_FAILURE() << "zero scale accepted";
  } catch (const EAssertionFailed& e) {
    EXPECT_STREQ(e.what(), "Assertion failure");
  }
  const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
  dst->DrawRect(*src, nan, 0, 4, 4, 0, 0, 1.0, 0.5f, 0);
  dst->DrawRect(*src, 0, 0, inf, 4, 0, 0, 1.0, 0.5f, 0);
  dst->DrawRect(*src, 0, 0, 4, 4, -inf, 0, 1.0, 0.5f, 0);
  dst->DrawRect(*src, 0, 0, 4, 4, 0, 0, nan, 0.5f, 0);
  dst->DrawRect(*src, 0, 0, 4, 4, 4.5, 0, 1.0, 0.5f, 0);   // right of the destination
  dst->DrawRect(*src, 0, 0, 4, 4, 0, 0, -2.0, 0.5f, 0);    // negative scale: nothing
  dst->DrawRect(*src, 4, 0, 4, 4, 0, 0, 1.0, 0.5f, 0);     // right of the source
  dst->DrawRect(*src, 0, 0, 4, 4, 0.2, 0.2, 1.0, 1.0f, 0);  // whole pixels from (1, 1): 3 x 3
  EXPECT_EQ(dst->GetPixelRGB(0, 0), 0u);
  EXPECT_NE(dst->GetPixelRGB(1, 1), 0u);

  auto g = NewMap<TPixelMapGray>(4, 4), gs = NewMap<TPixelMapGray>(4, 4);
  gs->FillBytes(90);
  g->DrawRect(*gs, 0, 0, 4, 4, 0, 0, 1.0, 1.0f, 0);  // grey pairs draw nothing
  g->DrawRect(*gs, 0, 0, 4, 4, 0, 0, 0.5, 1.0f, 0);
  EXPECT_EQ(g->GetPixelGray(0, 0), 0);
  auto a = NewMap<TPixelMapARGB>(4, 4);
  a->DrawRect(*src, 0, 0, 4, 4, 0, 0, 0.5, 1.0f, 0);  // RGB over ARGB: nothing
  EXPECT_EQ(a->GetPixelARGB(0, 0), 0u);
}

// Every row of the choice table: DrawRect against the primitive it must call.
TEST(PixelMapDrawRect, ChoosesThePrimitive) {
  enum Prim { Nearest, Bilinear, Box };
  struct Case {
    bool argbDst, argbSrc, smooth;
    int quality;
    double scale;
    Prim prim;
    int n;
  } cases[] = {
      {false, false, false, -1, 2.5, Nearest, 0},  {false, false, true, -1, 2.5, Bilinear, 0},
      {false, false, true, -1, 1.5, Nearest, 0},   {false, false, false, 0, 4.0, Nearest, 0},
      {false, false, true, 0, 4.0, Bilinear, 0},   {false, false, false, 0, 2.0, Box, 2},
      {false, false, true, 0, 3.0, Bilinear, 0},   {false, false, false, 0, 0.5, Box, 2},
      {false, false, true, 0, 1.5, Box, 2},        {false, false, false, 0, 0.49, Box, 3},
      {false, true, false, -1, 0.3, Box, 1},       {false, true, false, 0, 4.0, Box, 1},
      {false, true, false, 0, 0.5, Box, 2},        {false, true, false, 0, 0.2, Box, 3},
      {false, true, false, 0, 0.19, Box, 4},       {true, true, false, -1, 0.5, Box, 1},
      {true, true, false, 0, 4.0, Box, 2},         {true, true, false, 0, 0.5, Box, 3},
      {true, true, false, 0, 0.31, Box, 4},        {true, true, false, 0, 0.3, Box, 5},  // 0.3 < 0.3 extended
      {true, true, false, 0, 0.25, Box, 5},        {true, true, false, 0, 0.2, Box, 6},
      {true, true, false, 0, 0.1, Box, 8},         {true, true, false, 0, 1.0, Box, 3},
  };
  for (const auto& c : cases) {
    std::unique_ptr<TPixelMap> src = c.argbSrc ? TPixelMapARGB::Make() : TPixelMapRGB::Make();
    src->SetSize(40, 30);
    Pattern(*src);
    src->SmoothEnlarge = c.smooth;
    std::unique_ptr<TPixelMap> a = c.argbDst ? TPixelMapARGB::Make() : TPixelMapRGB::Make();
    a->SetSize(20, 20);
    Pattern(*a, 11);
    std::unique_ptr<TPixelMap> b = TPixelMap::CreateCopy(*a);
    const float opacity = 0.75f;
    a->DrawRect(*src, 0, 0, 40, 30, 0, 0, c.scale, opacity, c.quality);
    int32_t w = 0, h = 0;
    TPixelMap::MapDrawRects(*src, w, h, 0, 0, 40, 30, 0, 0, c.scale);
    w = std::min(w, 20);
    h = std::min(h, 20);
    if (c.prim == Nearest) b->DrawScaled(0, 0, 0, 0, w, h, c.scale, *src, opacity);
    if (c.prim == Bilinear) b->DrawScaledBilinear(0, 0, 0, 0, w, h, c.scale, *src, opacity);
    if (c.prim == Box) b->DrawScaledSmooth(0, 0, 0, 0, w, h, c.scale, *src, c.n, opacity);
    EXPECT_TRUE(SameBytes(*a, *b)) << "case " << (&c - cases);
    // And the draw is not the same as with a neighbouring box size.
    if (c.prim == Box && c.scale < 1 && c.n < 8) {
      auto other = TPixelMap::CreateCopy(*b);
      Pattern(*other, 11);
      other->DrawScaledSmooth(0, 0, 0, 0, w, h, c.scale, *src, c.n + 1, opacity);
      EXPECT_FALSE(SameBytes(*other, *b)) << "case " << (&c - cases) << " does not tell N apart";
    }
  }
}

// Drawing a big picture down to a small map at a very small scale: the right
// source pixels reach the destination (with byte-wide steps they would not).
TEST(PixelMapDrawRect, VerySmallScale) {
  auto src = Ruler(3000, 200);
  auto dst = NewMap<TPixelMapRGB>(30, 2);
  dst->DrawRect(*src, 0, 0, 3000, 200, 0, 0, 0.01, 1.0f, -1);  // nearest
  for (int32_t i = 0; i < 30; ++i) ASSERT_EQ(RulerAt(*dst, i), 100 * i) << i;
}

// ---- Box average: sample by sample, and on several threads ------------------------------------

namespace {

// Random bytes; in ARGB maps about a third of the pixels have alpha 0.
void RandomFill(TPixelMap& M, uint32_t Seed) {
  for (int64_t i = 0; i < M.Size(); ++i) M.Bits()[i] = static_cast<uint8_t>(Next(Seed));
  if (M.Format() == TPixelMap::TFormat::ARGB)
    for (int64_t i = 3; i < M.Size(); i += 4)
      if (Next(Seed) % 3 == 0) M.Bits()[i] = 0;
}

std::unique_ptr<TPixelMap> MakeMap(TPixelMap::TFormat F, int32_t W, int32_t H) {
  std::unique_ptr<TPixelMap> m;
  switch (F) {
    case TPixelMap::TFormat::RGB: m = TPixelMapRGB::Make(); break;
    case TPixelMap::TFormat::Gray: m = TPixelMapGray::Make(); break;
    case TPixelMap::TFormat::WGray: m = TPixelMapWGray::Make(); break;
    case TPixelMap::TFormat::ARGB: m = TPixelMapARGB::Make(); break;
  }
  m->SetSize(W, H);
  return m;
}

// The N x N box average taken one sample at a time: block pixel (i, j) at
// (DX + i, DY + j) averages the samples u = i*N .. i*N+N-1 across and
// t = j*N .. j*N+N-1 down, at floor(u/(N*Scale) + SX) and floor(t/(N*Scale) +
// SY), each limited to the source; pixels outside the destination are left.
void ReferenceBox(TPixelMap& Dst, int32_t DX, int32_t DY, double SX, double SY, int32_t W, int32_t H, double Scale,
                  const TPixelMap& Src, int32_t N, float Opacity) {
  const int a = Opacity >= 1 ? 255 : static_cast<int>(std::nearbyint(255.0 * static_cast<double>(Opacity)));
  const bool argbSrc = Src.Format() == TPixelMap::TFormat::ARGB;
  const bool argbDst = Dst.Format() == TPixelMap::TFormat::ARGB;
  const unsigned bpp = Src.BytesPerPixel();
  auto at = [&](int64_t K, double S, int32_t Max) {
    const double f = std::floor(static_cast<double>(K) / (N * Scale) + S);
    return f <= 0 ? 0 : f >= Max ? Max : static_cast<int32_t>(f);
  };
  for (int32_t j = 0; j < H; ++j)
    for (int32_t i = 0; i < W; ++i) {
      const int32_t x = DX + i, y = DY + j;
      if (x < 0 || y < 0 || x >= Dst.Width() || y >= Dst.Height()) continue;
      uint32_t sum[4] = {}, count = 0;
      for (int32_t t = 0; t < N; ++t)
        for (int32_t u = 0; u < N; ++u) {
          const int32_t sx = at(int64_t{i} * N + u, SX, Src.MaxX()), sy = at(int64_t{j} * N + t, SY, Src.MaxY());
          const uint8_t* p = Src.PixelAddr(sx, sy);
          if (argbSrc && p[3] == 0) continue;
          for (unsigned c = 0; c < bpp; ++c) sum[c] += p[c];
          ++count;
        }
      uint8_t* d = Dst.PixelAddr(x, y);
      if (!argbSrc) {
        for (unsigned c = 0; c < bpp; ++c) d[c] = uint8_t(a > 254 ? sum[c] / count : Mix(d[c], sum[c] / count, a));
      } else if (!argbDst) {  // ARGB over RGB
        if (count == 0 || sum[3] / count == 0) continue;
        const int k = (int(sum[3] / count) * a + 128) / 255;
        for (unsigned c = 0; c < 3; ++c) d[c] = uint8_t(Mix(d[c], sum[c] / count, k));
      } else if (count == 0) {
        std::memset(d, 0, 4);
      } else {
        for (unsigned c = 0; c < 4; ++c) d[c] = uint8_t(a > 254 ? sum[c] / count : Mix(d[c], sum[c] / count, a));
      }
    }
}

} // namespace

// Random maps, blocks, scales (sparse samples far apart, dense ones, repeated
// ones when enlarging, and a negative scale whose samples run backwards),
// box sizes and opacities, for every pair of formats the box average serves.
TEST(PixelMapBox, SameAsSampleBySample) {
  using F = TPixelMap::TFormat;
  const std::pair<F, F> pairs[] = {{F::RGB, F::RGB}, {F::Gray, F::Gray},  {F::WGray, F::WGray},
                                   {F::ARGB, F::ARGB}, {F::RGB, F::ARGB}};
  const double scales[] = {0.013, 0.04, 0.21, 0.36, 0.5, 0.77, 1.0, 2.5, -0.45};
  uint32_t seed = 99;
  TRowPoolLimits settings(4, 1);  // split even these small draws
  int drawn = 0;
  for (const auto& [to, from] : pairs)
    for (double scale : scales)
      for (int32_t n : {1, 2, 3, 5, 8}) {
        const int32_t sw = 40 + int32_t(Next(seed) % 700), sh = 3 + int32_t(Next(seed) % 40);
        auto src = MakeMap(from, sw, sh);
        RandomFill(*src, Next(seed));
        auto dst = MakeMap(to, 37, 23);
        RandomFill(*dst, Next(seed));
        auto expect = TPixelMap::CreateCopy(*dst);
        const int32_t dx = int32_t(Next(seed) % 20) - 5, dy = int32_t(Next(seed) % 12) - 4;
        const double sx = (Next(seed) % 1000) / 100.0 + (scale < 0 ? sw / 2 : 0), sy = (Next(seed) % 300) / 100.0;
        const float opacity = Next(seed) % 2 ? 1.0f : 0.6f;
        dst->DrawScaledSmooth(dx, dy, sx, sy, 40, 25, scale, *src, n, opacity);
        ReferenceBox(*expect, dx, dy, sx, sy, 40, 25, scale, *src, n, opacity);
        ASSERT_TRUE(SameBytes(*dst, *expect)) << "formats " << int(to) << "/" << int(from) << " scale " << scale
                                              << " N " << n << " opacity " << opacity;
        ++drawn;
      }
  EXPECT_EQ(drawn, 5 * 9 * 5);
}

// DrawRect on several threads gives the same bits as on one, on random
// pictures large enough to be split into many bands, at the scales of
// fitting a photograph into a screen and of drawing thumbnails.
TEST(PixelMapBox, ThreadsGiveTheSameBits) {
  using F = TPixelMap::TFormat;
  struct Case {
    F to, from;
    double scale;
    float opacity;
    double dx, dy;
  } cases[] = {
      {F::RGB, F::RGB, 0.36, 1.0f, 0, 0},        {F::RGB, F::RGB, 0.12, 0.7f, 3.5, 1.25},
      {F::RGB, F::RGB, 0.77, 1.0f, -20.5, 7},    {F::RGB, F::ARGB, 0.36, 0.8f, 0, 0},
      {F::RGB, F::ARGB, 0.15, 1.0f, 2.25, -3.5}, {F::ARGB, F::ARGB, 0.48, 1.0f, 0, 0},
      {F::ARGB, F::ARGB, 0.26, 0.5f, 1.5, 2.5},  {F::ARGB, F::ARGB, 0.09, 1.0f, 0, 0},
      {F::ARGB, F::ARGB, 3.0, 0.9f, -100, -50},
  };
  uint32_t seed = 5;
  for (const Case& c : cases) {
    auto src = MakeMap(c.from, 900, 640);
    RandomFill(*src, Next(seed));
    auto one = MakeMap(c.to, 400, 300);
    RandomFill(*one, Next(seed));
    auto many = TPixelMap::CreateCopy(*one);
    {
      TRowPoolLimits settings(1, 0);
      one->DrawRect(*src, 0, 0, 900, 640, c.dx, c.dy, c.scale, c.opacity, 0);
    }
    {
      TRowPoolLimits settings(8, 1);
      many->DrawRect(*src, 0, 0, 900, 640, c.dx, c.dy, c.scale, c.opacity, 0);
    }
    EXPECT_TRUE(SameBytes(*one, *many)) << "case " << (&c - cases);
    auto untouched = MakeMap(c.to, 400, 300);
    RandomFill(*untouched, seed);
    EXPECT_FALSE(SameBytes(*one, *untouched)) << "case " << (&c - cases) << " drew nothing";
  }
}

// Drawing a map onto itself averages the picture as it was before the draw,
// not pixels the same draw has already written.
TEST(PixelMapBox, AMapDrawnOntoItselfAveragesItsFormerPixels) {
  using F = TPixelMap::TFormat;
  uint32_t seed = 17;
  for (F format : {F::RGB, F::ARGB}) {
    auto m = MakeMap(format, 120, 90);
    RandomFill(*m, Next(seed));
    const auto before = TPixelMap::CreateCopy(*m);
    auto expect = TPixelMap::CreateCopy(*m);
    m->DrawScaledSmooth(10, 5, 0, 0, 100, 80, 0.8, *m, 2, 0.7f);
    ReferenceBox(*expect, 10, 5, 0, 0, 100, 80, 0.8, *before, 2, 0.7f);
    EXPECT_TRUE(SameBytes(*m, *expect)) << int(format);

    auto viaRect = TPixelMap::CreateCopy(*before), fromCopy = TPixelMap::CreateCopy(*before);
    viaRect->DrawRect(*viaRect, 3, 2, 110, 80, 1.5, 0.5, 0.61, 1.0f, 0);
    fromCopy->DrawRect(*before, 3, 2, 110, 80, 1.5, 0.5, 0.61, 1.0f, 0);
    EXPECT_TRUE(SameBytes(*viaRect, *fromCopy)) << int(format);
    EXPECT_FALSE(SameBytes(*viaRect, *before)) << int(format);
  }
}
