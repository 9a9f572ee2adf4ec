/*
 * Copies painted pixels into a frame and shifts pixels within one. Both functions first cut the
 * request down to what fits, then walk it row by row, so the loops need no bounds tests.
 * Rectangles are inclusive, hence the + 1 in widths, and edges are computed in 64 bits. On false,
 * neither the frame nor Written has been touched.
 */
#include "items/SimpleQueldeFrame.h"

#include <algorithm>
#include <cstring>

#include "platform/PixelRows.h"

namespace SimpleQuelde {

bool CopyPresented(TPixelMap& Frame, const TPixelMapRGB& Painted, const TRect& R, TRect& Written) {
  const TPixelMap::TFormat format = Frame.Format();
  if (format != TPixelMap::TFormat::RGB && format != TPixelMap::TFormat::ARGB) return false;
  const int64_t left = std::max<int64_t>(R.Left, 0), top = std::max<int64_t>(R.Top, 0);
  // With R from -10 to 89, a painted width of 100 and a frame 64 wide, columns 0 to 63 are
  // written, starting from painted column 10.
  const int64_t right = std::min<int64_t>({R.Right, int64_t{R.Left} + Painted.Width() - 1, Frame.Width() - 1});
  const int64_t bottom = std::min<int64_t>({R.Bottom, int64_t{R.Top} + Painted.Height() - 1, Frame.Height() - 1});
  if (left > right || top > bottom) return false;
  const size_t pixels = static_cast<size_t>(right - left + 1);
  for (int64_t y = top; y <= bottom; ++y) {
    uint8_t* d = Frame.PixelAddr(int32_t(left), int32_t(y));
    const uint8_t* s = Painted.PixelAddr(int32_t(left - R.Left), int32_t(y - R.Top));
    if (format == TPixelMap::TFormat::RGB)
      std::memcpy(d, s, pixels * 3);
    else
      PixelRows::ExpandBgrToBgrx(s, d, pixels);
  }
  Written = TRect{int32_t(left), int32_t(top), int32_t(right), int32_t(bottom)};
  return true;
}

bool MoveFrameRect(TPixelMap& Frame, const TRect& Src, const TRect& Dst, TRect& Written) {
  const int64_t dx = int64_t{Dst.Left} - Src.Left, dy = int64_t{Dst.Top} - Src.Top;
  // The source pixels that lie in the frame and land in it.
  const int64_t w = Frame.Width(), h = Frame.Height();
  // The -dx bound keeps l + dx from falling below 0. Moving 20 to the left in a frame 100 wide
  // starts at source column 20 and writes columns 0 to 79.
  const int64_t l = std::max<int64_t>({Src.Left, 0, -dx});
  const int64_t t = std::max<int64_t>({Src.Top, 0, -dy});
  const int64_t r = std::min<int64_t>({Src.Right, int64_t{Src.Left} + (int64_t{Dst.Right} - Dst.Left), w - 1, w - 1 - dx});
  const int64_t b =
      std::min<int64_t>({Src.Bottom, int64_t{Src.Top} + (int64_t{Dst.Bottom} - Dst.Top), h - 1, h - 1 - dy});
  if (l > r || t > b) return false;
  const size_t bytes = static_cast<size_t>(r - l + 1) * Frame.BytesPerPixel();
  // Rows in the order that reads each source row before it is overwritten;
  // memmove takes care of the overlap within a row.
  auto moveRow = [&](int64_t y) {
    std::memmove(Frame.PixelAddr(int32_t(l + dx), int32_t(y + dy)), Frame.PixelAddr(int32_t(l), int32_t(y)), bytes);
  };
  // Moving down starts at the bottom: with dy 1, row 5 reaches row 6 before row 4 lands on row 5.
  if (dy > 0)
    for (int64_t y = b; y >= t; --y) moveRow(y);
  else
    for (int64_t y = t; y <= b; ++y) moveRow(y);
  Written = TRect{int32_t(l + dx), int32_t(t + dy), int32_t(r + dx), int32_t(b + dy)};
  return true;
}

} // namespace SimpleQuelde
