// Frames of presented pixels, as RGB maps (the off-screen buffer) and as
// ARGB maps kept opaque (the paint box's frame): copying a painted buffer in
// and moving pixels inside, both clipped to the frame, checked pixel by
// pixel against a plain reading of what each should do.

#include <gtest/gtest.h>

#include <memory>

#include "items/SimpleQueldeFrame.h"
#include "tests/items/ScreenKit.h"

namespace {

TColor Mark(int32_t X, int32_t Y) { return static_cast<TColor>(((X * 7 + 1) & 0xFF) | (((Y * 11 + 3) & 0xFF) << 8) | 0x400000); }

std::unique_ptr<TPixelMap> NewFrame(TPixelMap::TFormat Format, int32_t W, int32_t H, TColor Fill) {
  std::unique_ptr<TPixelMap> m;
  if (Format == TPixelMap::TFormat::RGB)
    m = std::make_unique<TPixelMapRGB>();
  else
    m = std::make_unique<TPixelMapARGB>();
  m->SetSize(W, H);
  m->SetColor(Fill);
  m->Clear();
  return m;
}

// The colour at (X, Y), and for an ARGB frame whether the pixel is opaque.
TColor At(const TPixelMap& M, int32_t X, int32_t Y, bool* Opaque = nullptr) {
  if (const auto* a = dynamic_cast<const TPixelMapARGB*>(&M)) {
    if (Opaque) *Opaque = a->GetPixelAlpha(X, Y) == 255;
    return a->GetPixelRGB(X, Y);
  }
  if (Opaque) *Opaque = true;
  return static_cast<const TPixelMapRGB&>(M).GetPixelRGB(X, Y);
}

void FillMarks(TPixelMap& M) {
  for (int32_t y = 0; y < M.Height(); ++y)
    for (int32_t x = 0; x < M.Width(); ++x) {
      if (auto* a = dynamic_cast<TPixelMapARGB*>(&M))
        a->SetPixelARGB(x, y, Mark(x, y) | (uint32_t(x & 0x7F) << 24));
      else
        static_cast<TPixelMapRGB&>(M).SetPixelRGB(x, y, Mark(x, y));
    }
}

bool In(int64_t X, int64_t Y, const TRect& R) { return X >= R.Left && X <= R.Right && Y >= R.Top && Y <= R.Bottom; }

constexpr TPixelMap::TFormat kFormats[] = {TPixelMap::TFormat::RGB, TPixelMap::TFormat::ARGB};

} // namespace

TEST(SimpleQueldeFrame, APresentedBufferLandsAtItsRectangleClippedToTheFrame) {
  const TRect cases[] = {
      {3, 2, 12, 8},       // inside
      {-4, -3, 5, 4},      // over the top-left corner
      {15, 10, 24, 19},    // over the bottom-right corner
      {-2, 4, 21, 6},      // wider than the frame
      {20, 0, 29, 5},      // wholly right of it
      {0, -10, 9, -1},     // wholly above it
      {0, 0, 19, 14},      // exactly the frame
      {1, 1, 18, 1},       // one row, long enough for the wide steps and their tail
  };
  for (const TPixelMap::TFormat format : kFormats)
    for (const TRect& r : cases) {
      auto frame = NewFrame(format, 20, 15, 0x010203);
      TPixelMapRGB painted;
      painted.SetSize(r.Right - r.Left + 1, r.Bottom - r.Top + 1);
      FillMarks(painted);
      TRect written{-99, -99, -99, -99};
      const bool any = SimpleQuelde::CopyPresented(*frame, painted, r, written);
      TRect expect;
      const bool meets = QueldeLow::IntersectRect(r, frame->LocalRect(), expect);
      ASSERT_EQ(any, meets) << r.Left << "," << r.Top;
      if (meets) {
        EXPECT_EQ(written, expect) << r.Left << "," << r.Top;
      }
      for (int32_t y = 0; y < 15; ++y)
        for (int32_t x = 0; x < 20; ++x) {
          const bool inside = In(x, y, r);
          bool opaque = false;
          const TColor got = At(*frame, x, y, &opaque);
          ASSERT_EQ(got, inside ? Mark(x - r.Left, y - r.Top) : 0x010203)
              << int(format) << " case " << r.Left << "," << r.Top << " pixel " << x << "," << y;
          if (inside) {
            ASSERT_TRUE(opaque) << x << "," << y;
          }
        }
    }
  // A buffer smaller than its rectangle writes only what it has; a frame of
  // another format takes nothing.
  TPixelMapRGB frame, small;
  frame.SetSize(10, 10);
  small.SetSize(2, 2);
  TRect written;
  ASSERT_TRUE(SimpleQuelde::CopyPresented(frame, small, TRect{1, 1, 8, 8}, written));
  EXPECT_EQ(written, (TRect{1, 1, 2, 2}));
  TPixelMapGray gray;
  gray.SetSize(10, 10);
  EXPECT_FALSE(SimpleQuelde::CopyPresented(gray, small, TRect{1, 1, 2, 2}, written));
}

TEST(SimpleQueldeFrame, MovedPixelsAreThoseBeforeTheMoveWhereverTheRectanglesOverlap) {
  struct Case {
    TRect Src;
    int32_t DX, DY;
  } cases[] = {
      {{0, 0, 15, 9}, 4, 0},      // right, overlapping
      {{4, 0, 19, 9}, -4, 0},     // left
      {{0, 0, 19, 7}, 0, 3},      // down
      {{0, 3, 19, 10}, 0, -3},    // up
      {{2, 2, 10, 8}, 5, 4},      // diagonal
      {{0, 0, 19, 10}, 0, 0},     // onto itself
      {{10, 5, 25, 14}, -12, -6}, // a source partly outside the frame
      {{0, 0, 19, 10}, 30, 0},    // moved out entirely
  };
  for (const TPixelMap::TFormat format : kFormats)
    for (const Case& c : cases) {
      auto frame = NewFrame(format, 20, 11, 0);
      auto before = NewFrame(format, 20, 11, 0);
      FillMarks(*frame);
      FillMarks(*before);
      const TRect dst{c.Src.Left + c.DX, c.Src.Top + c.DY, c.Src.Right + c.DX, c.Src.Bottom + c.DY};
      TRect written{-99, -99, -99, -99};
      const bool any = SimpleQuelde::MoveFrameRect(*frame, c.Src, dst, written);
      bool expectAny = false;
      for (int32_t y = 0; y < 11; ++y)
        for (int32_t x = 0; x < 20; ++x) {
          const int32_t sx = x - c.DX, sy = y - c.DY;
          const bool moved = In(x, y, dst) && sx >= 0 && sx < 20 && sy >= 0 && sy < 11;
          expectAny |= moved;
          const TPixelMap& b = *before;
          const int32_t fx = moved ? sx : x, fy = moved ? sy : y;
          ASSERT_EQ(At(*frame, x, y), At(b, fx, fy))
              << int(format) << " case " << c.DX << "," << c.DY << " pixel " << x << "," << y;
          if (const auto* a = dynamic_cast<const TPixelMapARGB*>(frame.get())) {
            ASSERT_EQ(a->GetPixelAlpha(x, y), static_cast<const TPixelMapARGB&>(b).GetPixelAlpha(fx, fy));
          }
          if (moved) {
            EXPECT_TRUE(In(x, y, written)) << x << "," << y;
          }
        }
      EXPECT_EQ(any, expectAny) << c.DX << "," << c.DY;
    }
}
