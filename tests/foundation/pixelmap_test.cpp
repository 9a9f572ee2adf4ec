// Pixel maps: size and its limit, colours, pixels, blends, block transfers
// with wrap-around, rotations and channel operations.

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "foundation/pixelmap.h"
#include "foundation/pixelmapBlend.h"
#include "tests/foundation/pixelmapTestMaps.h"

using Color::ARGB;
using Color::RGB;

using namespace PixelMapTest;

namespace {

// A grey map whose pixel (x, y) holds x + 10y.
std::unique_ptr<TPixelMapGray> Columns(int32_t W, int32_t H = 1) {
  // The value is cut to a byte, so x + 10y has to stay below 256. Up to ten columns it is also
  // unique and reads as two digits: 21 is row 2, column 1. Most transfer tests below lean on that
  // to tell where a pixel came from.
  auto m = NewMap<TPixelMapGray>(W, H);
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) m->PixelAddr(x, y)[0] = static_cast<uint8_t>(x + 10 * y);
  return m;
}

} // namespace

// ---- Size ----------------------------------------------------------------------------

TEST(PixelMapSize, FieldsFollowSetSize) {
  TPixelMapARGB m;
  EXPECT_TRUE(m.IsEmpty());
  EXPECT_EQ(m.JpegQuality, 100);
  EXPECT_FLOAT_EQ(m.LineDensity, 1.5f);
  EXPECT_FALSE(m.SmoothEnlarge);
  m.SetSize(5, 3);
  EXPECT_EQ(m.Width(), 5);
  EXPECT_EQ(m.MaxX(), 4);
  EXPECT_EQ(m.MaxY(), 2);
  // Rows follow each other without padding: 5 pixels of 4 bytes make 20, so row 2 starts at byte
  // 40 and pixel (3, 1) at 20 + 3*4 = 32.
  EXPECT_EQ(m.RowBytes(), 20u);
  EXPECT_EQ(m.Size(), 60);
  EXPECT_EQ(m.ScanLine(2), m.Bits() + 40);
  EXPECT_EQ(m.PixelAddr(3, 1), m.Bits() + 32);
  for (int64_t i = 0; i < m.Size(); ++i) ASSERT_EQ(m.Bits()[i], 0) << "new pixels are zero";

  TPixelMapRGB one;
  one.SetSize(1, 1);
  EXPECT_EQ(one.MaxX(), 0);
  EXPECT_EQ(one.MaxY(), 0);
  // One zero side is enough to leave the map without memory, even though the other side is 5.
  // Calls that draw must then return quietly, because Bits() is null.
  one.SetSize(0, 5);
  EXPECT_EQ(one.Size(), 0);
  EXPECT_EQ(one.Bits(), nullptr);
  EXPECT_TRUE(one.IsEmpty());
  EXPECT_FALSE(one.InBounds(0, 0));
  one.SetPixel(0, 0);  // no memory: nothing happens
  one.Clear();
}

// The limit counts pixels, not bytes: 16384 * 16384 = 2^28 pixels pass at 4 bytes each, while one
// more row is refused even at 1 byte each. A negative side is refused, a zero side is allowed.
TEST(PixelMapSize, LimitIsCheckedBeforeAllocating) {
  EXPECT_TRUE(TPixelMap::SizeAllowed(16384, 16384, 4));
  EXPECT_TRUE(TPixelMap::SizeAllowed(int64_t{1} << 28, 1, 4));
  EXPECT_FALSE(TPixelMap::SizeAllowed(16384, 16385, 1));
  EXPECT_FALSE(TPixelMap::SizeAllowed((int64_t{1} << 28) + 1, 1, 1));
  EXPECT_FALSE(TPixelMap::SizeAllowed(int64_t{1} << 40, int64_t{1} << 40, 3));  // would overflow 64 bits
  EXPECT_FALSE(TPixelMap::SizeAllowed(2147483647, 2147483647, 4));
  EXPECT_FALSE(TPixelMap::SizeAllowed(-1, 5, 3));
  EXPECT_TRUE(TPixelMap::SizeAllowed(0, 0, 3));

  // Sizes whose 32-bit byte count would wrap to something small or negative.
  const int32_t refused[][2] = {{65536, 65536}, {46341, 46341}, {-4, 5}, {5, -1}, {16385, 16384},
                                {2147483647, 2}};
  // 65536 * 65536 is 2^32, which a 32-bit product turns into 0, and 46341 squared is 2147488281,
  // just above the largest signed 32-bit value. Both would slip past a check made on the wrapped
  // number.
  for (const auto& s : refused) {
    TPixelMapRGB m;
    // The map holds a picture before each refused call, so the checks below prove that a failure
    // drops the old contents and zeroes the sizes. The throwing, the cleared and the uncleared
    // variants share this rule, and the map can be sized again afterwards.
    m.SetSize(4, 4);
    EXPECT_THROW(m.SetSize(s[0], s[1]), EOutOfMemory) << s[0] << " x " << s[1];
    EXPECT_TRUE(m.IsEmpty());
    EXPECT_EQ(m.Width(), 0);
    EXPECT_EQ(m.Height(), 0);
    EXPECT_EQ(m.Bits(), nullptr);
    m.SetSize(2, 2);
    EXPECT_FALSE(m.TrySetSize(s[0], s[1]));
    EXPECT_TRUE(m.IsEmpty());
    m.SetSize(2, 2);
    EXPECT_FALSE(m.TrySetSizeUncleared(s[0], s[1]));
    EXPECT_TRUE(m.IsEmpty());
  }
  TPixelMapGray g;
  EXPECT_TRUE(g.TrySetSize(3, 2));
  EXPECT_EQ(g.Size(), 6);
}

// Only a decoder's map (TrySetSizeUncleared) starts with whatever the memory
// held; every other map starts at zero, also where its memory held such a
// picture just before, small or large enough for huge pages.
TEST(PixelMapSize, NewMapsAreZeroAfterUnclearedOnes) {
  const int32_t sizes[][2] = {{7, 5}, {640, 480}, {2048, 1024}};
  for (const auto& s : sizes) {
    SCOPED_TRACE(std::to_string(s[0]) + " x " + std::to_string(s[1]));
    // The dirty map lives in an inner block, so its memory is given back before the second map
    // asks for the same size. That makes it likely, though not certain, that the same bytes are
    // handed out again; the rounds repeat the chance.
    for (int round = 0; round < 3; ++round) {
      TPixelMapARGB dirty;
      ASSERT_TRUE(dirty.TrySetSizeUncleared(s[0], s[1]));
      EXPECT_EQ(dirty.Width(), s[0]);
      EXPECT_EQ(dirty.Height(), s[1]);
      EXPECT_EQ(dirty.RowBytes(), static_cast<size_t>(s[0]) * 4);
      EXPECT_EQ(dirty.Size(), int64_t{s[0]} * s[1] * 4);
      dirty.FillBytes(0xA5);
    }
    TPixelMapARGB m;
    m.SetSize(s[0], s[1]);
    const std::vector<uint8_t> zero(static_cast<size_t>(m.Size()), 0);
    EXPECT_EQ(std::memcmp(m.Bits(), zero.data(), zero.size()), 0);
  }
  TPixelMapRGB none;
  // An empty size is a success, not a refusal: the call returns true although no memory is held.
  // Callers that need pixels have to test IsEmpty() as well as the result.
  EXPECT_TRUE(none.TrySetSizeUncleared(0, 3));
  EXPECT_EQ(none.Bits(), nullptr);
  EXPECT_TRUE(none.IsEmpty());
}

TEST(PixelMapSize, BoundsRectSetsOrigin) {
  TPixelMapGray m;
  // The right and bottom edges of a TRect are inclusive, so 10..13 gives 4 columns and 20..21
  // gives 2 rows. BoundsRect() carries the origin, LocalRect() starts at 0.
  m.SetBoundsRect(TRect{10, 20, 13, 21});
  EXPECT_EQ(m.Width(), 4);
  EXPECT_EQ(m.Height(), 2);
  EXPECT_EQ(m.OriginX, 10);
  EXPECT_EQ(m.BoundsRect(), (TRect{10, 20, 13, 21}));
  EXPECT_EQ(m.GetContentRect(), m.BoundsRect());
  EXPECT_EQ(m.LocalRect(), (TRect{0, 0, 3, 1}));
}

// A map reused at another size keeps its memory while that has room, takes
// fresh cleared memory when it has not, and keeps its size limit.
TEST(PixelMapSize, ReuseKeepsMemoryThatHasRoom) {
  TPixelMapRGB m;
  m.ReuseSize(40, 30);  // nothing held: fresh and clear
  ASSERT_EQ(m.Size(), 40 * 30 * 3);
  EXPECT_EQ(m.GetPixelRGB(39, 29), 0u);
  m.FillBytes(0x5A);
  const uint8_t* held = m.Bits();
  struct Case {
    int32_t w, h;
    bool kept;
  };
  // The first block holds 40 * 30 * 3 = 3600 bytes. 30 x 40 needs exactly that and fits; 40 x 30
  // still fits after the small 7 x 3, because the memory held counts and not the current size. 41
  // x 30 needs 3690 and forces a new block, which the last case then reuses.
  const Case cases[] = {{30, 40, true}, {100, 5, true}, {7, 3, true}, {40, 30, true}, {41, 30, false}, {40, 30, true}};
  for (const Case& c : cases) {
    // The edges are inclusive, hence the - 1: a width of 30 from x = 5 ends at 34.
    m.ReuseBoundsRect(TRect{5, 6, 5 + c.w - 1, 6 + c.h - 1});
    EXPECT_EQ(m.Width(), c.w);
    EXPECT_EQ(m.Height(), c.h);
    EXPECT_EQ(m.RowBytes(), static_cast<size_t>(c.w) * 3);
    EXPECT_EQ(m.Size(), int64_t{c.w} * c.h * 3);
    EXPECT_EQ(m.BoundsRect(), (TRect{5, 6, 5 + c.w - 1, 6 + c.h - 1}));
    EXPECT_EQ(m.Bits() == held, c.kept) << c.w << " x " << c.h;
    if (!c.kept) {  // a larger map: new memory, all zero
      EXPECT_EQ(m.GetPixelRGB(c.w - 1, c.h - 1), 0u);
      // Later cases are compared with the new block, since the old address no longer means
      // anything.
      held = m.Bits();
    }
  }
  EXPECT_TRUE(m.TryReuseSize(0, 4));
  EXPECT_TRUE(m.IsEmpty());
  // 20000 * 20000 is 400 million pixels, above the limit of 2^28 (about 268 million). Reuse obeys
  // the same limit as a fresh size and also leaves the map empty when refused.
  EXPECT_FALSE(m.TryReuseSize(20000, 20000));
  EXPECT_TRUE(m.IsEmpty());
  EXPECT_THROW(m.ReuseSize(-1, 3), EOutOfMemory);
}

// ---- Colours ---------------------------------------------------------------------------

TEST(PixelMapColor, EachFormatStoresItsOwnBytes) {
  const TColor c = RGB(10, 20, 31);  // sum 61
  TPixelMapRGB rgb;
  rgb.SetColor(c);
  EXPECT_EQ(rgb.ColorBytes()[0], 31);  // blue first
  EXPECT_EQ(rgb.ColorBytes()[2], 10);
  EXPECT_EQ(rgb.GetColor(), c);

  TPixelMapGray gray;
  gray.SetColor(c);
  EXPECT_EQ(gray.GetColorGray(), 20);  // 61 div 3
  EXPECT_EQ(gray.GetColor(), RGB(20, 20, 20));

  TPixelMapWGray wg;
  wg.SetColor(c);
  // The mean is taken over channels widened by 257, which takes 255 to 65535. 61 * 257 = 15677,
  // divided by 3 and cut is 5225. The low byte $69 is stored first, and GetColor() shows only the
  // high byte, $14 = 20, the same grey as in the 8-bit map.
  EXPECT_EQ(wg.GetColorWGray(), 61 * 257 / 3);  // 5225 = $1469
  EXPECT_EQ(wg.ColorBytes()[0], 0x69);
  EXPECT_EQ(wg.GetColor(), RGB(0x14, 0x14, 0x14));

  TPixelMapARGB a;
  a.SetColorARGB(ARGB(200, 1, 2, 3));
  EXPECT_EQ(a.GetColor(), RGB(1, 2, 3));
  a.SetColor(RGB(7, 8, 9));
  EXPECT_EQ(a.GetColorAlpha(), 200);  // alpha kept
  // In AlphaMode the general colour calls act on the alpha alone: GetColor() shows it as a grey,
  // and SetColor() stores the mean of the channels, 61 div 3 = 20. GetColorRGB() ignores the mode,
  // so it still finds the 7, 8, 9 set before.
  a.ChannelMode = TPixelMapARGB::AlphaMode;
  EXPECT_EQ(a.GetColor(), RGB(200, 200, 200));
  a.SetColor(c);
  EXPECT_EQ(a.GetColorAlpha(), 20);
  EXPECT_EQ(a.GetColorRGB(), RGB(7, 8, 9));
}

TEST(PixelMapColor, SlotsKeepColours) {
  TPixelMapRGB m;
  m.SetColor(RGB(1, 2, 3));
  m.SaveColor(0);
  m.SaveColor(7);   // outside 0..6: nothing
  m.SaveColor(-1);
  m.SetColor(RGB(4, 5, 6));
  m.SaveColor(6);
  m.RestoreColor(0);
  EXPECT_EQ(m.GetColor(), RGB(1, 2, 3));
  // An index outside 0..6 leaves the current colour as it was, and ColorSlot() answers such an
  // index with bytes that read as zero.
  m.RestoreColor(7);
  EXPECT_EQ(m.GetColor(), RGB(1, 2, 3));
  EXPECT_EQ(m.ColorSlot(6)[0], 6);
  EXPECT_EQ(m.ColorSlot(7)[0], 0);
}

// ---- Pixels ----------------------------------------------------------------------------

TEST(PixelMapPixels, ReadersGiveZeroAndWritersIgnoreOutside) {
  auto rgb = NewMap<TPixelMapRGB>(3, 2);
  auto a = NewMap<TPixelMapARGB>(3, 2);
  auto g = NewMap<TPixelMapGray>(3, 2);
  // The points lie one step beyond each edge, and at both ends of the 32-bit range, where an
  // address computed before the bounds check would overflow.
  const int32_t pts[][2] = {{-1, 0}, {3, 0}, {0, -1}, {0, 2}, {-2147483647 - 1, 0}, {2147483647, 1}};
  for (const auto& p : pts) {
    rgb->SetPixelRGB(p[0], p[1], 0xFFFFFF);
    a->SetPixelARGB(p[0], p[1], 0xFFFFFFFF);
    a->SetPixelRGB(p[0], p[1], 0xFFFFFF);
    a->SetPixelAlpha(p[0], p[1], 9);
    rgb->SetPixel(p[0], p[1]);
    EXPECT_EQ(rgb->GetPixelRGB(p[0], p[1]), 0u);
    EXPECT_EQ(a->GetPixelARGB(p[0], p[1]), 0u);
    EXPECT_EQ(a->GetPixelAlpha(p[0], p[1]), 0);
    EXPECT_EQ(g->GetPixelGray(p[0], p[1]), 0);
  }
  // An unchecked write to (3, 0) would not leave the memory: in a map 3 wide it lands on (0, 1).
  // Reading (3, 0) back could not reveal that, so the whole map is searched for stray bytes.
  for (int64_t i = 0; i < rgb->Size(); ++i) EXPECT_EQ(rgb->Bits()[i], 0);
  for (int64_t i = 0; i < a->Size(); ++i) EXPECT_EQ(a->Bits()[i], 0);

  rgb->SetPixelRGB(2, 1, RGB(1, 2, 3));
  EXPECT_EQ(rgb->GetPixelRGB(2, 1), RGB(1, 2, 3));
  EXPECT_EQ(rgb->PixelAddr(2, 1)[0], 3);
  a->SetPixelARGB(1, 1, ARGB(4, 5, 6, 7));
  // Writing the colour of an ARGB pixel leaves its alpha, so the 4 written just before must
  // survive.
  a->SetPixelRGB(1, 1, RGB(8, 9, 10));
  EXPECT_EQ(a->GetPixelARGB(1, 1), ARGB(4, 8, 9, 10));
  EXPECT_EQ(a->GetPixelRGB(1, 1), RGB(8, 9, 10));
  a->SetPixelAlpha(1, 1, 77);
  EXPECT_EQ(a->GetPixelAlpha(1, 1), 77);
}

TEST(PixelMapPixels, FillRectClipsAndClearFills) {
  auto m = NewMap<TPixelMapRGB>(4, 3);
  m->SetColor(RGB(1, 2, 3));
  // Columns -2..1 are cut to 0..1 and rows 1..10 to 1..2. The width shrinks by what is cut at the
  // left; the block is not pushed to the right.
  m->FillRect(-2, 1, 4, 10);
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 4; ++x)
      EXPECT_EQ(m->GetPixelRGB(x, y), (y >= 1 && x < 2) ? RGB(1, 2, 3) : 0u) << x << "," << y;
  // X + W is 4294966000 here, which does not fit in 32 bits. A wrapped sum would be negative and
  // could pass for a right edge inside the map.
  m->FillRect(2147483000, 0, 2147483000, 2);  // no overflow
  // Clear() fills with the current colour, not with zero. The first colour has three equal bytes,
  // the second has different ones, so a fill that repeats a single byte would fail on the second.
  m->SetColor(RGB(9, 9, 9));
  m->Clear();
  EXPECT_EQ(m->GetPixelRGB(3, 2), RGB(9, 9, 9));
  m->SetColor(RGB(7, 8, 9));
  m->Clear();
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(m->GetPixelRGB(x, y), RGB(7, 8, 9));

  auto w = NewMap<TPixelMapWGray>(2, 2);
  w->SetColorWGray(0x1234);
  w->Clear();
  EXPECT_EQ(PixelOf(*w, 1, 1), 0x1234u);
}

// Fills of every format, over rows longer and shorter than the fill's
// blocks, with colours of equal and of unequal bytes: exactly the pixels of
// the clipped block take the colour, every other byte stays.
TEST(PixelMapPixels, FillRectSetsTheBlockAlone) {
  std::vector<std::unique_ptr<TPixelMap>> maps;
  maps.push_back(NewMap<TPixelMapGray>(70, 4));
  maps.push_back(NewMap<TPixelMapWGray>(70, 4));
  maps.push_back(NewMap<TPixelMapRGB>(70, 4));
  maps.push_back(NewMap<TPixelMapARGB>(70, 4));
  for (auto& m : maps)
    for (TColor color : {RGB(9, 9, 9), RGB(1, 2, 3)})
      for (int32_t x : {-3, 0, 5})
        for (int32_t w : {1, 15, 16, 17, 33, 48, 70, 100}) {
          // Each round starts again from patterned bytes, so a fill that spills into a
          // neighbouring pixel, or into rows 0 and 3, shows up in the comparison.
          Pattern(*m);
          m->SetColor(color);
          // The expected picture is painted pixel by pixel. SetPixel() ignores positions outside
          // the map, which does the clipping for x = -3 and for widths that run past column 69.
          std::unique_ptr<TPixelMap> want = TPixelMap::CreateCopy(*m);
          // The colour is set on the copy itself, so the expectation does not depend on whether
          // CreateCopy() carries the current colour over.
          want->SetColor(color);
          for (int32_t y = 1; y < 3; ++y)
            for (int32_t i = x; i < x + w; ++i) want->SetPixel(i, y);
          m->FillRect(x, 1, w, 2);
          EXPECT_TRUE(SameBytes(*m, *want)) << int{m->BytesPerPixel()} << " bytes, colour " << color << ", x " << x
                                            << ", width " << w;
        }
}

// Each blend against hand-computed channels: old*(65535-W) + new*W, div 65535.
TEST(PixelMapBlend, ByteFormats) {
  auto rgb = NewMap<TPixelMapRGB>(2, 1);
  rgb->SetColor(RGB(255, 255, 255));
  rgb->BlendPixel(0, 0, 32768);
  EXPECT_EQ(rgb->GetPixelRGB(0, 0), RGB(127, 127, 127));  // 255*32768 div 65535 = 127
  rgb->SetPixelRGB(1, 0, RGB(10, 200, 100));
  rgb->SetColor(RGB(250, 0, 100));
  // 13107 is exactly 65535 / 5. Blue is 100 in both the pixel and the colour and must come out as
  // 100: blending equal values loses nothing to the cut.
  rgb->BlendPixel(1, 0, 13107);  // a fifth
  // red 10*52428+250*13107 = 3801030 = 58*65535; green 200*52428 = 160*65535
  EXPECT_EQ(rgb->GetPixelRGB(1, 0), RGB(58, 160, 100));
  rgb->BlendPixel(1, 0, 65535);
  EXPECT_EQ(rgb->GetPixelRGB(1, 0), RGB(250, 0, 100));
  rgb->BlendPixel(1, 0, 0);
  EXPECT_EQ(rgb->GetPixelRGB(1, 0), RGB(250, 0, 100));
  rgb->SetColor(0);
  rgb->BlendPixel(1, 0, 100000);  // clamped to 65535
  EXPECT_EQ(rgb->GetPixelRGB(1, 0), 0u);
  rgb->BlendPixel(2, 0, 65535);  // outside: ignored
  rgb->BlendPixel(-1, 0, 65535);

  auto g = NewMap<TPixelMapGray>(1, 1);
  g->Bits()[0] = 200;
  g->SetColorGray(10);
  g->BlendPixel(0, 0, 40000);
  EXPECT_EQ(g->Bits()[0], (200 * 25535 + 10 * 40000) / 65535);  // 84

  auto w = NewMap<TPixelMapWGray>(1, 1);
  w->Bits()[0] = 0x00;
  w->Bits()[1] = 0xF0;  // 61440
  w->SetColorWGray(1000);
  w->BlendPixel(0, 0, 30000);
  // The sum is 2213270400, too large for a signed 32-bit integer, so the operands must be
  // unsigned. The largest possible sum, 65535 * 65535 = 4294836225, still fits in 32 unsigned
  // bits.
  EXPECT_EQ(PixelOf(*w, 0, 0), (61440u * 35535u + 1000u * 30000u) / 65535u);  // 33772
  w->BlendPixel(0, 0, 65535);
  EXPECT_EQ(PixelOf(*w, 0, 0), 1000u);

  auto f = NewMap<TPixelMapRGB>(1, 1);
  f->SetColor(RGB(255, 255, 255));
  f->BlendPixelF(0, 0, 0.5f);  // round(32767.5) = 32768 (halves to even)
  EXPECT_EQ(f->GetPixelRGB(0, 0), RGB(127, 127, 127));
  f->BlendPixelF(0, 0, 7.0f);  // clamped to 1
  EXPECT_EQ(f->GetPixelRGB(0, 0), RGB(255, 255, 255));
  // The colour is now black over a white pixel, so a negative or NaN weight that counted for
  // anything would darken it. Both must act as zero.
  f->SetColor(0);
  f->BlendPixelF(0, 0, -1.0f);
  f->BlendPixelF(0, 0, std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(f->GetPixelRGB(0, 0), RGB(255, 255, 255));
}

TEST(PixelMapBlend, ARGBChannelModes) {
  auto m = NewMap<TPixelMapARGB>(4, 1);
  // Painting onto a transparent pixel: the colour, alpha W*A div 65535.
  m->SetColorARGB(ARGB(200, 10, 20, 30));
  m->BlendPixel(0, 0, 40000);
  EXPECT_EQ(m->GetPixelARGB(0, 0), ARGB(40000 * 200 / 65535, 10, 20, 30));  // alpha 122

  // Painting over paint: Ao = 100, Aa = 30000*200 div 65535 = 91.
  m->SetPixelARGB(1, 0, ARGB(100, 250, 0, 128));
  // The sum of the alphas is 191. Red is (25000 + 910) / 191 = 135, green 1820 / 191 = 9 and blue
  // (12800 + 2730) / 191 = 81, each cut down.
  m->BlendPixel(1, 0, 30000);
  const uint32_t ao = 100, aa = 91;
  EXPECT_EQ(m->GetPixelARGB(1, 0), ARGB(ao + aa, (250 * ao + 10 * aa) / (ao + aa), (0 * ao + 20 * aa) / (ao + aa),
                                        (128 * ao + 30 * aa) / (ao + aa)));
  // The alpha caps at 255 but the colours are weighted by the uncapped sum;
  // W = 65535 has no shortcut.
  m->SetPixelARGB(2, 0, ARGB(250, 0, 0, 0));
  m->SetColorARGB(ARGB(255, 255, 255, 255));
  // The uncapped sum is 250 + 255 = 505, so each channel becomes 65025 / 505 = 128. Dividing by
  // the capped 255 would give 255 instead.
  m->BlendPixel(2, 0, 65535);
  EXPECT_EQ(m->GetPixelARGB(2, 0), ARGB(255, 255 * 255 / 505, 255 * 255 / 505, 255 * 255 / 505));
  // Zero added alpha over a transparent pixel leaves it alone.
  m->SetPixelARGB(3, 0, ARGB(0, 9, 9, 9));
  m->SetColorARGB(ARGB(0, 1, 1, 1));
  m->BlendPixel(3, 0, 65535);
  EXPECT_EQ(m->GetPixelARGB(3, 0), ARGB(0, 9, 9, 9));

  // Mode 1: colour only, alpha kept.
  m->ChannelMode = TPixelMapARGB::ColorMode;
  m->SetPixelARGB(0, 0, ARGB(33, 0, 100, 255));
  // The alpha of 0 in the current colour would make painting a no-op; in ColorMode it plays no
  // part and the weight alone decides.
  m->SetColorARGB(ARGB(0, 255, 0, 55));
  m->BlendPixel(0, 0, 32768);
  EXPECT_EQ(m->GetPixelARGB(0, 0),
            ARGB(33, 255 * 32768 / 65535, 100 * 32767 / 65535, (255 * 32767 + 55 * 32768) / 65535));
  // Mode 2: only the alpha, toward the current alpha.
  m->ChannelMode = TPixelMapARGB::AlphaMode;
  m->SetColorAlpha(0);
  // The old alpha keeps 65535 - 16384 = 49151 parts, so 33 falls to 24. The colour stays at the
  // 127, 49, 154 left by the step before.
  m->BlendPixel(0, 0, 16384);
  EXPECT_EQ(m->GetPixelARGB(0, 0) >> 24, 33u * 49151u / 65535u);
  EXPECT_EQ(m->GetPixelRGB(0, 0), RGB(127, 49, 154));
}

TEST(PixelMapBlend, PaintingDivisionIsExact) {
  // The painting blend divides by Ao+Aa through a reciprocal table; check it
  // against plain division over a wide spread of pixels and weights.
  TPixelMapARGB m;
  m.SetSize(256, 1);
  uint32_t seed = 12345;
  // The comma first advances the seed and then yields its upper 24 bits, so each call changes the
  // state. The order of the calls is therefore part of the reproducible sequence.
  auto next = [&] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
  for (int round = 0; round < 200; ++round) {
    const uint32_t c = next(), w = next() % 65536;
    m.SetColorARGB(c);
    std::vector<uint32_t> before(256);
    for (int x = 0; x < 256; ++x) {
      // Pixel x gets alpha x over random colour bytes, so a single round meets each Ao from 0 to
      // 255.
      before[x] = next() & 0xFFFFFF;
      before[x] |= static_cast<uint32_t>(x) << 24;
      m.SetPixelARGB(x, 0, before[x]);
      m.BlendPixel(x, 0, static_cast<int32_t>(w));
      const uint32_t ao = before[x] >> 24, aa = w * (c >> 24) / 65535, sum = ao + aa;
      uint32_t want = before[x];
      // A sum of 0 has no quotient, and the pixel is expected back unchanged. Otherwise only the
      // stored alpha is capped at 255, while the colours are divided by the full sum.
      if (sum > 0) {
        want = std::min(sum, 255u) << 24;
        for (int k = 0; k < 3; ++k)
          want |= (((before[x] >> (8 * k)) & 255) * ao + ((c >> (8 * k)) & 255) * aa) / sum << (8 * k);
      }
      ASSERT_EQ(m.GetPixelARGB(x, 0), want) << "round " << round << " x " << x;
    }
  }
}

TEST(PixelMapBlend, DivisionsByMultiplication) {
  using pixelmap::detail::Div65535;
  using pixelmap::detail::DivSmall;
  // The bound stays 70000 below 65535 * 65535 so that neither the last step of 65519 nor the x + 4
  // can wrap past 32 bits; a wrapped x would start the loop over.
  for (uint32_t x = 0; x < 65535u * 65535u - 70000u; x += 65519u)  // a prime step through the range
    for (uint32_t k = x; k < x + 4; ++k) ASSERT_EQ(Div65535(k), k / 65535u) << k;
  // These are the values around the first change of the quotient, the largest product a 16-bit
  // blend can form, and the largest 32-bit number.
  for (uint32_t x : {65534u, 65535u, 65536u, 4294836225u, 4294967295u}) ASSERT_EQ(Div65535(x), x / 65535u) << x;
  // A divisor is a sum of two alphas, so it ends at 255 + 255 = 510, and the largest weighted
  // colour sum is 255 * 510. The uneven step of 1 or 31 thins out the numerators without keeping
  // to one remainder.
  for (uint32_t d = 1; d <= 510; ++d)
    for (uint32_t n = 0; n <= 255 * 510; n += (n % 7 == 0 ? 1 : 31)) ASSERT_EQ(DivSmall(n, d), n / d) << n << "/" << d;
}

TEST(PixelMapBlend, FillAlphaBlendsEveryPixel) {
  auto m = NewMap<TPixelMapRGB>(4, 2);
  m->SetColor(RGB(255, 255, 255));
  m->FillAlpha(0.5f);
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(m->GetPixelRGB(x, y), RGB(127, 127, 127));
}

// ---- Transfers ---------------------------------------------------------------------------

TEST(PixelMapTransfer, CopyToWrapsAround) {
  auto plane = Columns(10);
  plane->WrapX = true;
  auto dst = NewMap<TPixelMapGray>(5, 1);
  // Source columns are taken modulo the width of 10: 8, 9, then 0, 1, 2. From -3 the first column
  // is 7.
  plane->CopyTo(8, 0, 5, 1, *dst);
  EXPECT_EQ(RowOf(*dst), (std::vector<int>{8, 9, 0, 1, 2}));
  plane->CopyTo(-3, 0, 5, 1, *dst);
  EXPECT_EQ(RowOf(*dst), (std::vector<int>{7, 8, 9, 0, 1}));
  // Wider than the plane: the row repeats.
  auto wide = NewMap<TPixelMapGray>(25, 1);
  // Target column x reads source column (4 + x) mod 10, so zeros stand at 6 and 16, and column 24
  // reads 28 mod 10 = 8. The wrap has to repeat, not just happen once.
  plane->CopyTo(4, 0, 25, 1, *wide);
  EXPECT_EQ(wide->PixelAddr(6, 0)[0], 0);
  EXPECT_EQ(wide->PixelAddr(16, 0)[0], 0);
  EXPECT_EQ(wide->PixelAddr(24, 0)[0], 8);

  // Without wrap: the rest of the row stays untouched; X < 0 shifts right.
  plane->WrapX = false;
  // The 99s mark pixels the copy must leave alone; zeros could not be told from the plane's own
  // column 0.
  std::memset(dst->Bits(), 99, 5);
  plane->CopyTo(8, 0, 5, 1, *dst);
  EXPECT_EQ(RowOf(*dst), (std::vector<int>{8, 9, 99, 99, 99}));
  std::memset(dst->Bits(), 99, 5);
  plane->CopyTo(-3, 0, 5, 1, *dst);
  EXPECT_EQ(RowOf(*dst), (std::vector<int>{99, 99, 99, 0, 1}));
  std::memset(dst->Bits(), 99, 5);
  plane->CopyTo(-6, 0, 5, 1, *dst);  // wholly left of the plane
  plane->CopyTo(12, 0, 5, 1, *dst);  // wholly right
  EXPECT_EQ(RowOf(*dst), (std::vector<int>{99, 99, 99, 99, 99}));
}

TEST(PixelMapTransfer, CopyToRowsWrapOrSkip) {
  auto plane = Columns(3, 4);  // row y holds 10y + x
  auto dst = NewMap<TPixelMapGray>(3, 3);
  plane->WrapY = true;
  // Row -5 in a plane of 4 rows is row 3. The C++ remainder of -5 by 4 is -1, so a plain % is not
  // enough to find it.
  plane->CopyTo(0, -5, 3, 3, *dst);  // rows 3, 0, 1
  EXPECT_EQ(RowOf(*dst, 0)[0], 30);
  EXPECT_EQ(RowOf(*dst, 1)[0], 0);
  EXPECT_EQ(RowOf(*dst, 2)[0], 10);
  plane->WrapY = false;
  std::memset(dst->Bits(), 99, 9);
  // Source column 1 leaves two columns in a plane 3 wide, and source row 2 leaves two rows. Both
  // the third column and the third row of the target keep their marks.
  plane->CopyTo(1, 2, 3, 3, *dst);  // rows 2, 3 and then nothing
  EXPECT_EQ(RowOf(*dst, 0), (std::vector<int>{21, 22, 99}));
  EXPECT_EQ(RowOf(*dst, 1), (std::vector<int>{31, 32, 99}));
  EXPECT_EQ(RowOf(*dst, 2), (std::vector<int>{99, 99, 99}));
  // Mismatched formats do nothing.
  auto rgb = NewMap<TPixelMapRGB>(3, 3);
  plane->CopyTo(0, 0, 3, 3, *rgb);
  EXPECT_EQ(rgb->GetPixelRGB(1, 1), 0u);
}

TEST(PixelMapTransfer, PasteFromWrapsOnce) {
  auto src = Columns(5);
  auto plane = NewMap<TPixelMapGray>(10, 1);
  std::memset(plane->Bits(), 99, 10);
  plane->WrapX = true;
  // Here the plane is the target. Source columns 0 and 1 land on 8 and 9, and the remaining three
  // go on from column 0. With WrapX off, the same three are dropped.
  plane->PasteFrom(8, 0, 5, 1, *src);
  EXPECT_EQ(RowOf(*plane), (std::vector<int>{2, 3, 4, 99, 99, 99, 99, 99, 0, 1}));
  plane->WrapX = false;
  std::memset(plane->Bits(), 99, 10);
  plane->PasteFrom(8, 0, 5, 1, *src);
  EXPECT_EQ(RowOf(*plane), (std::vector<int>{99, 99, 99, 99, 99, 99, 99, 99, 0, 1}));
  std::memset(plane->Bits(), 99, 10);
  plane->PasteFrom(-2, 0, 5, 1, *src);  // left part clipped
  EXPECT_EQ(RowOf(*plane), (std::vector<int>{2, 3, 4, 99, 99, 99, 99, 99, 99, 99}));
  // None of these three touches the plane: the first ends at column -3, the second starts at
  // column 11 of 10, the third lies below the only row. The plane is not refilled, so it must
  // still show the previous paste.
  plane->PasteFrom(-7, 0, 5, 1, *src);
  plane->PasteFrom(11, 0, 5, 1, *src);  // past the right edge: nothing
  plane->PasteFrom(0, 3, 5, 1, *src);
  EXPECT_EQ(RowOf(*plane), (std::vector<int>{2, 3, 4, 99, 99, 99, 99, 99, 99, 99}));
  // Wrapping rows with a negative Y.
  auto tall = NewMap<TPixelMapGray>(1, 3);
  auto col = Columns(1, 2);  // rows 0 and 10
  tall->WrapY = true;
  // Row -1 wraps to the last row, 2, which takes source row 0; source row 1 then lands on row 0.
  tall->PasteFrom(0, -1, 1, 2, *col);
  EXPECT_EQ(tall->PixelAddr(0, 2)[0], 0);
  EXPECT_EQ(tall->PixelAddr(0, 0)[0], 10);
}

TEST(PixelMapTransfer, CopyRectClipsOnBothSides) {
  auto src = NewMap<TPixelMapRGB>(6, 5);
  Pattern(*src);
  // The first six numbers are the arguments of CopyRect, the other six the expected result. A
  // negative destination moves the source corner along: -2, -1 with size 4 x 3 leaves 2 x 2 pixels
  // read from (2, 1). A negative source does not move the destination, unlike CopyTo, where a
  // negative X shifts the picture right.
  struct Case {
    int32_t sx, sy, dx, dy, w, h;
    // The block that lands: source corner, destination corner, size.
    int32_t esx, esy, edx, edy, ew, eh;
  } cases[] = {
      {1, 1, 2, 0, 3, 2, 1, 1, 2, 0, 2, 2},
      {-2, -1, 1, 1, 3, 3, 0, 0, 1, 1, 3, 3},   // negative source: counts as 0, destination stays
      {0, 0, -2, -1, 4, 3, 2, 1, 0, 0, 2, 2},   // negative destination: left and top cut away
      {4, 3, 2, 2, 9, 9, 4, 3, 2, 2, 2, 2},     // cut to the source's and the map's edges
      {0, 0, 3, 3, 9, 9, 0, 0, 3, 3, 1, 1},
      {0, 0, -9, 0, 4, 3, 0, 0, 0, 0, 0, 0},    // wholly outside
  };
  for (const auto& c : cases) {
    auto dst = NewMap<TPixelMapRGB>(4, 4);
    std::memset(dst->Bits(), 0xEE, static_cast<size_t>(dst->Size()));
    dst->CopyRect(c.sx, c.sy, c.dx, c.dy, c.w, c.h, *src);
    for (int32_t y = 0; y < 4; ++y)
      for (int32_t x = 0; x < 4; ++x) {
        const bool in = x >= c.edx && x < c.edx + c.ew && y >= c.edy && y < c.edy + c.eh;
        // PixelOf() fills only as many bytes as the pixel has, so an untouched RGB pixel reads as
        // three EE bytes and not four.
        const uint32_t want = in ? PixelOf(*src, c.esx + x - c.edx, c.esy + y - c.edy) : 0xEEEEEEu;
        ASSERT_EQ(PixelOf(*dst, x, y), want) << "case " << (&c - cases) << " at " << x << "," << y;
      }
  }
  auto gray = NewMap<TPixelMapGray>(4, 4);
  gray->CopyRect(0, 0, 0, 0, 4, 4, *src);  // formats differ
  EXPECT_EQ(gray->GetPixelGray(1, 1), 0);
}

TEST(PixelMapTransfer, CopyRectWithinOneMapAndExchange) {
  auto m = Columns(4, 4);  // 10y + x
  // Source and target share memory. Copying from the top row down would overwrite row 1 before it
  // is read as the source of row 2; the expected rows hold only original values, so the rows must
  // be handled in an order that reads them first.
  m->CopyRect(0, 0, 1, 1, 3, 3, *m);  // overlapping move down-right
  EXPECT_EQ(RowOf(*m, 1), (std::vector<int>{10, 0, 1, 2}));
  EXPECT_EQ(RowOf(*m, 3), (std::vector<int>{30, 20, 21, 22}));

  auto a = Columns(3, 2), b = NewMap<TPixelMapGray>(3, 3);
  std::memset(b->Bits(), 50, 9);
  // The asked 5 x 5 is cut by both maps: a has 2 columns and 2 rows from (1, 0), b has 2 rows from
  // (0, 1). Both sides must use the same cut size, or pixels would be lost.
  b->ExchangeRect(1, 0, 0, 1, 5, 5, *a);  // 2 x 2 block of a at (1, 0) <-> b at (0, 1)
  EXPECT_EQ(RowOf(*b, 1), (std::vector<int>{1, 2, 50}));
  EXPECT_EQ(RowOf(*b, 2), (std::vector<int>{11, 12, 50}));
  EXPECT_EQ(RowOf(*a, 0), (std::vector<int>{0, 50, 50}));
  EXPECT_EQ(RowOf(*b, 0), (std::vector<int>{50, 50, 50}));

  // Rows longer than the exchange's piece of stack go through in pieces:
  // every byte changes places once, nothing beside the blocks moves.
  auto wide = NewMap<TPixelMapARGB>(2100, 3), other = NewMap<TPixelMapARGB>(2100, 3);
  for (int64_t i = 0; i < wide->Size(); ++i) {
    wide->Bits()[i] = static_cast<uint8_t>(i * 7);
    other->Bits()[i] = static_cast<uint8_t>(i * 13 + 1);
  }
  // Both maps change in the exchange, so the expectation needs a snapshot of each from before it.
  const std::vector<uint8_t> w0(wide->Bits(), wide->Bits() + wide->Size());
  const std::vector<uint8_t> o0(other->Bits(), other->Bits() + other->Size());
  wide->ExchangeRect(3, 1, 1, 0, 2090, 2, *other);
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 2100; ++x) {
      // The block covers columns 1..2090 and rows 0..1 in the first map, and columns 3..2092 and
      // rows 1..2 in the other. A pixel's partner is therefore 2 columns and 1 row further on in
      // the other map, and the same distance back the other way.
      const bool inW = x >= 1 && x < 2091 && y < 2, inO = x >= 3 && x < 2093 && y >= 1;
      const size_t wi = (static_cast<size_t>(y) * 2100 + x) * 4;
      const size_t fromO = (static_cast<size_t>(y + 1) * 2100 + x + 2) * 4;
      // For row 0 the y - 1 wraps to a huge unsigned number. That does no harm, because the offset
      // is used only where inO holds, which requires y >= 1 and x >= 3.
      const size_t fromW = (static_cast<size_t>(y - 1) * 2100 + x - 2) * 4;
      ASSERT_EQ(0, std::memcmp(wide->Bits() + wi, (inW ? o0.data() + fromO : w0.data() + wi), 4)) << x << "," << y;
      ASSERT_EQ(0, std::memcmp(other->Bits() + wi, (inO ? w0.data() + fromW : o0.data() + wi), 4)) << x << "," << y;
    }
}

TEST(PixelMapTransfer, CopyBitsAndStretch) {
  auto a = NewMap<TPixelMapRGB>(3, 2), b = NewMap<TPixelMapRGB>(3, 2), c = NewMap<TPixelMapRGB>(2, 3);
  Pattern(*a);
  b->CopyBitsFrom(*a);
  EXPECT_EQ(0, std::memcmp(a->Bits(), b->Bits(), 18));
  c->CopyBitsFrom(*a);  // same byte count, other shape: nothing
  EXPECT_EQ(c->GetPixelRGB(0, 0), 0u);

  // 5 -> 3 columns: rx = 5/3 as a float; x*rx = 0, 1.67, 3.33 -> 0, 2, 3.
  // 2 -> 4 rows: ry = 0.5; y*ry = 0, 0.5, 1, 1.5 -> 0, 0 (to even), 1, 2 -> limited to 1.
  auto src = Columns(5, 2);
  auto dst = NewMap<TPixelMapGray>(3, 4);
  // Each target pixel is one source pixel, picked by rounding and not averaged: row 2 is source
  // row 1 at columns 0, 2 and 3. The row index needs its limit, because rounding 1.5 gives 2 and
  // the source has only rows 0 and 1.
  dst->StretchFrom(*src);
  EXPECT_EQ(RowOf(*dst, 0), (std::vector<int>{0, 2, 3}));
  EXPECT_EQ(RowOf(*dst, 1), (std::vector<int>{0, 2, 3}));
  EXPECT_EQ(RowOf(*dst, 2), (std::vector<int>{10, 12, 13}));
  EXPECT_EQ(RowOf(*dst, 3), (std::vector<int>{10, 12, 13}));
}

TEST(PixelMapTransfer, CopiesAndRotations) {
  auto src = Columns(3, 2);  // rows {0,1,2}, {10,11,12}
  src->JpegQuality = 80;
  src->OriginX = 5;
  auto copy = TPixelMap::CreateCopy(*src);
  static_assert(std::is_same_v<decltype(copy), std::unique_ptr<TPixelMapGray>>);
  EXPECT_EQ(RowOf(*copy, 1), (std::vector<int>{10, 11, 12}));
  // A copy takes the pixels but not the settings. These fields are 0, neither the source's 80 nor
  // the 100 and 1.5 of a newly built map, so a caller who needs them has to set them.
  EXPECT_EQ(copy->JpegQuality, 0);
  EXPECT_EQ(copy->LineDensity, 0.0f);
  EXPECT_EQ(copy->OriginX, 0);

  // The sides swap, and target (x, y) reads source (y, H - 1 - x): the top-left takes source (0,
  // 1) = 10. For 270 degrees it is source (W - 1 - y, x), so the top-left takes (2, 0) = 2.
  auto r90 = TPixelMap::CreateRotated90(*src);  // clockwise: the bottom-left comes to the top-left
  ASSERT_EQ(r90->Width(), 2);
  ASSERT_EQ(r90->Height(), 3);
  EXPECT_EQ(RowOf(*r90, 0), (std::vector<int>{10, 0}));
  EXPECT_EQ(RowOf(*r90, 2), (std::vector<int>{12, 2}));
  auto r180 = TPixelMap::CreateRotated180(*src);
  EXPECT_EQ(RowOf(*r180, 0), (std::vector<int>{12, 11, 10}));
  auto r270 = TPixelMap::CreateRotated270(*src);
  EXPECT_EQ(RowOf(*r270, 0), (std::vector<int>{2, 12}));
  EXPECT_EQ(RowOf(*r270, 2), (std::vector<int>{0, 10}));

  // Through the base class the copy keeps the source's class.
  const TPixelMap& base = *src;
  // The static type is only the base here, so the class of the result has to come from the object
  // itself at run time.
  auto same = TPixelMap::CreateRotated90(base);
  EXPECT_NE(dynamic_cast<TPixelMapGray*>(same.get()), nullptr);
  auto argb = NewMap<TPixelMapARGB>(2, 1);
  argb->SetPixelARGB(1, 0, 0x01020304);
  auto turned = TPixelMap::CreateRotated90(*argb);
  EXPECT_EQ(turned->GetPixelARGB(0, 1), 0x01020304u);  // left above right
  TPixelMapRGB empty;
  EXPECT_TRUE(TPixelMap::CreateRotated270(empty)->IsEmpty());
}

// ---- Whole-map operations ------------------------------------------------------------------

TEST(PixelMapWhole, WhiteTestsAndInvert) {
  auto rgb = NewMap<TPixelMapRGB>(2, 2);
  EXPECT_FALSE(rgb->IsAllWhite());
  rgb->Invert();
  EXPECT_TRUE(rgb->IsAllWhite());
  rgb->SetPixelRGB(1, 1, RGB(255, 254, 255));
  EXPECT_FALSE(rgb->IsAllWhite());
  // An RGB map without pixels counts as all white, but an empty grey map does not. Code that asks
  // through a general map must not rely on one answer for empty maps.
  EXPECT_TRUE(TPixelMapRGB().IsAllWhite());

  auto a = NewMap<TPixelMapARGB>(2, 1);
  a->SetPixelARGB(0, 0, 0x00FFFFFF);
  a->SetPixelARGB(1, 0, 0x12FFFFFF);
  EXPECT_TRUE(a->IsAllWhite());  // alpha ignored
  EXPECT_FALSE(TPixelMapGray().IsAllWhite());
}

TEST(PixelMapWhole, ContentRectOfAlpha) {
  auto a = NewMap<TPixelMapARGB>(4, 3);
  a->OriginX = 100;
  // With no alpha set, the result is an inverted rectangle, left 3 beyond right 0, which a caller
  // can recognise as nothing found. The origin of 100 does not enter: for ARGB maps the rectangle
  // is in local coordinates, while the grey map above returned its bounds with the origin.
  EXPECT_EQ(a->GetContentRect(), (TRect{3, 2, 0, 0}));
  // An alpha of 1 already counts as content. The second pixel then widens the rectangle to the
  // smallest one that holds both.
  a->SetPixelAlpha(2, 1, 1);
  EXPECT_EQ(a->GetContentRect(), (TRect{2, 1, 2, 1}));
  a->SetPixelAlpha(0, 2, 255);
  EXPECT_EQ(a->GetContentRect(), (TRect{0, 1, 2, 2}));
}

TEST(PixelMapWhole, ChannelTransfers) {
  auto a = NewMap<TPixelMapARGB>(2, 2);
  a->SetPixelARGB(1, 0, ARGB(50, 1, 2, 3));
  a->SetPixelARGB(0, 1, ARGB(60, 4, 5, 6));
  auto g = a->AlphaToGray();
  EXPECT_EQ(g->GetPixelGray(1, 0), 50);
  EXPECT_EQ(g->GetPixelGray(0, 1), 60);
  auto c = a->ColorToRGB();
  EXPECT_EQ(c->GetPixelRGB(0, 1), RGB(4, 5, 6));

  g->PixelAddr(1, 1)[0] = 77;
  c->SetPixelRGB(1, 1, RGB(7, 8, 9));
  // The two calls fill separate parts of the pixel: this one writes only alpha, the next only
  // colour. Together they put back what AlphaToGray() and ColorToRGB() took out, so pixel (1, 0)
  // is unchanged.
  a->AlphaFromGray(*g);
  a->ColorFromRGB(*c);
  EXPECT_EQ(a->GetPixelARGB(1, 1), ARGB(77, 7, 8, 9));
  EXPECT_EQ(a->GetPixelARGB(1, 0), ARGB(50, 1, 2, 3));
  auto other = NewMap<TPixelMapGray>(3, 2);
  a->AlphaFromGray(*other);  // size mismatch: nothing
  EXPECT_EQ(a->GetPixelAlpha(1, 1), 77);

  auto m = NewMap<TPixelMapGray>(2, 1);
  m->Bits()[0] = 200;
  m->Bits()[1] = 255;
  auto k = NewMap<TPixelMapGray>(2, 1);
  k->Bits()[0] = 128;
  k->Bits()[1] = 255;
  // The product is shifted by 8, not divided by 255: 200 * 128 gives 100, but 255 * 255 gives 254.
  // Multiplying by a full mask therefore darkens slightly, and repeating it adds up.
  m->MultiplyBy(*k);
  EXPECT_EQ(m->Bits()[0], 100);
  EXPECT_EQ(m->Bits()[1], 254);  // 255*255 shr 8
}

TEST(PixelMapWhole, KeyOutAndBrightness) {
  auto a = NewMap<TPixelMapARGB>(3, 1);
  a->SetPixelARGB(0, 0, ARGB(9, 10, 20, 30));
  a->SetPixelARGB(1, 0, ARGB(9, 10, 20, 31));
  a->SetPixelARGB(2, 0, ARGB(200, 10, 20, 30));
  // The key colour is RGB(10, 20, 30), which both end pixels carry. Only colour is compared, so
  // alphas 9 and 200 match alike. The old alpha is replaced in each pixel: 0 on a match, 255
  // otherwise, even where blue is off by just 1.
  a->KeyOutCornerColor();
  EXPECT_EQ(a->GetPixelAlpha(0, 0), 0);
  EXPECT_EQ(a->GetPixelAlpha(1, 0), 255);
  EXPECT_EQ(a->GetPixelAlpha(2, 0), 0);

  struct Case {
    bool useMin, multiply;
    uint8_t want;
  } cases[] = {{false, false, 90}, {true, false, 255 - 30}, {false, true, 90 * 100 / 255}, {true, true, 225 * 100 / 255}};
  for (const auto& c : cases) {
    // The pixel is written anew for each case, because the call overwrites the alpha that the
    // multiplying cases read. The plain form takes the largest channel, 90; useMin takes 255 less
    // the smallest, 225. Multiplying by the old alpha of 100 gives 35 and 88.
    a->SetPixelARGB(0, 0, ARGB(100, 30, 90, 60));
    a->AlphaFromBrightness(c.useMin, c.multiply);
    EXPECT_EQ(a->GetPixelAlpha(0, 0), c.want) << c.useMin << c.multiply;
  }
}

TEST(PixelMapWhole, RecolorTemplate) {
  auto a = NewMap<TPixelMapARGB>(4, 1);
  const TColor red = RGB(200, 0, 0), green = RGB(0, 100, 250);
  a->SetPixelARGB(0, 0, ARGB(255, 80, 80, 80));    // plain shading: grey of blue
  a->SetPixelARGB(1, 0, ARGB(255, 40, 140, 60));   // green region: gw = (140-60-30)*2 = 100
  a->SetPixelARGB(2, 0, ARGB(100, 200, 40, 50));   // red region: rw = (200-50-30)*2 = 240
  a->SetPixelARGB(3, 0, ARGB(30, 120, 250, 0));    // both, clamped: gw = 255, rw = 180
  // RecolorTemplate() works in place, so the copy for the second run has to be taken before the
  // first.
  auto b = TPixelMap::CreateCopy(*a);
  // The weights measure how far green or red stands above blue, less 30, doubled and held to 255;
  // blue also serves as the shading that is mixed with the new colour. Pixel 1 becomes (36, 75,
  // 134), and its alpha loses half the green weight.
  a->RecolorTemplate(red, green, false);
  EXPECT_EQ(a->GetPixelARGB(0, 0), ARGB(255, 80, 80, 80));
  // green: channel := (100*green + 155*60) div 255, alpha 255 - 50
  EXPECT_EQ(a->GetPixelARGB(1, 0), ARGB(205, 155 * 60 / 255, (100 * 100 + 155 * 60) / 255, (100 * 250 + 155 * 60) / 255));
  // red: from b = 50: c := (50*15 + red*240) div 255
  EXPECT_EQ(a->GetPixelARGB(2, 0), ARGB(100, (50 * 15 + 200 * 240) / 255, 50 * 15 / 255, 50 * 15 / 255));
  // both: green first (gw 255 gives the green colour), then red over it; alpha max(0, 30-127) = 0
  EXPECT_EQ(a->GetPixelARGB(3, 0), ARGB(0, (0 * 75 + 200 * 180) / 255, 100 * 75 / 255, 250 * 75 / 255));
  // With the last argument true, the green weight no longer lowers the alpha: 255 and 30 remain,
  // where the first run gave 205 and 0.
  b->RecolorTemplate(red, green, true);
  EXPECT_EQ(b->GetPixelAlpha(1, 0), 255);
  EXPECT_EQ(b->GetPixelAlpha(3, 0), 30);
}
