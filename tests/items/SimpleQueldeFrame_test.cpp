// Frames of presented pixels: copying a painted buffer in and moving pixels
// inside, both clipped to the frame, checked pixel by pixel against a plain
// reading of what each should do.

#include <gtest/gtest.h>

#include "items/SimpleQueldeFrame.h"
#include "tests/items/ScreenKit.h"

namespace {

TColor Mark(int32_t X, int32_t Y) { return static_cast<TColor>(((X * 7 + 1) & 0xFF) | (((Y * 11 + 3) & 0xFF) << 8) | 0x400000); }

void FillMarks(TPixelMapRGB& M, int32_t W, int32_t H) {
  M.SetSize(W, H);
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) M.SetPixelRGB(x, y, Mark(x, y));
}

bool In(int64_t X, int64_t Y, const TRect& R) { return X >= R.Left && X <= R.Right && Y >= R.Top && Y <= R.Bottom; }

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
  };
  for (const TRect& r : cases) {
    TPixelMapRGB frame;
    frame.SetSize(20, 15);
    frame.SetColor(0x010203);
    frame.Clear();
    TPixelMapRGB painted;
    FillMarks(painted, r.Right - r.Left + 1, r.Bottom - r.Top + 1);
    TRect written{-99, -99, -99, -99};
    const bool any = SimpleQuelde::CopyPresented(frame, painted, r, written);
    TRect expect;
    const bool meets = QueldeLow::IntersectRect(r, frame.LocalRect(), expect);
    ASSERT_EQ(any, meets) << r.Left << "," << r.Top;
    if (meets) {
      EXPECT_EQ(written, expect) << r.Left << "," << r.Top;
    }
    for (int32_t y = 0; y < 15; ++y)
      for (int32_t x = 0; x < 20; ++x) {
        const TColor want = In(x, y, r) ? Mark(x - r.Left, y - r.Top) : 0x010203;
        ASSERT_EQ(frame.GetPixelRGB(x, y), want) << "case " << r.Left << "," << r.Top << " pixel " << x << "," << y;
      }
  }
  // A buffer smaller than its rectangle writes only what it has.
  TPixelMapRGB frame, small;
  frame.SetSize(10, 10);
  FillMarks(small, 2, 2);
  TRect written;
  ASSERT_TRUE(SimpleQuelde::CopyPresented(frame, small, TRect{1, 1, 8, 8}, written));
  EXPECT_EQ(written, (TRect{1, 1, 2, 2}));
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
  for (const Case& c : cases) {
    TPixelMapRGB frame, before;
    FillMarks(frame, 20, 11);
    FillMarks(before, 20, 11);
    const TRect dst{c.Src.Left + c.DX, c.Src.Top + c.DY, c.Src.Right + c.DX, c.Src.Bottom + c.DY};
    TRect written{-99, -99, -99, -99};
    const bool any = SimpleQuelde::MoveFrameRect(frame, c.Src, dst, written);
    bool expectAny = false;
    for (int32_t y = 0; y < 11; ++y)
      for (int32_t x = 0; x < 20; ++x) {
        const int32_t sx = x - c.DX, sy = y - c.DY;
        const bool moved = In(x, y, dst) && sx >= 0 && sx < 20 && sy >= 0 && sy < 11;
        expectAny |= moved;
        const TColor want = moved ? before.GetPixelRGB(sx, sy) : before.GetPixelRGB(x, y);
        ASSERT_EQ(frame.GetPixelRGB(x, y), want) << "case " << c.DX << "," << c.DY << " pixel " << x << "," << y;
        if (moved) {
          EXPECT_TRUE(In(x, y, written)) << x << "," << y;
        }
      }
    EXPECT_EQ(any, expectAny) << c.DX << "," << c.DY;
  }
}
