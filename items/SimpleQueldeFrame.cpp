#include "items/SimpleQueldeFrame.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>
#define QUELDA_FRAME_SSSE3 1
#endif

namespace SimpleQuelde {

namespace {

// N pixels of blue, green, red bytes to blue, green, red, 255.
void ExpandRowPlain(const uint8_t* S, uint8_t* D, size_t N) {
  for (size_t i = 0; i < N; ++i, S += 3, D += 4) {
    D[0] = S[0];
    D[1] = S[1];
    D[2] = S[2];
    D[3] = 255;
  }
}

#ifdef QUELDA_FRAME_SSSE3
// Four pixels per step from a 16-byte read, which holds five and a third of
// them: the loop stops while two more pixels follow, so no read passes the
// row.
__attribute__((target("ssse3"))) void ExpandRowSsse3(const uint8_t* S, uint8_t* D, size_t N) {
  const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  size_t i = 0;
  for (; i + 6 <= N; i += 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(S + 3 * i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(D + 4 * i), _mm_or_si128(_mm_shuffle_epi8(v, spread), opaque));
  }
  ExpandRowPlain(S + 3 * i, D + 4 * i, N - i);
}

bool HaveSsse3() {
  static const bool have = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3") != 0;
  }();
  return have;
}
#endif

void ExpandRow(const uint8_t* S, uint8_t* D, size_t N) {
#ifdef QUELDA_FRAME_SSSE3
  if (HaveSsse3()) {
    ExpandRowSsse3(S, D, N);
    return;
  }
#endif
  ExpandRowPlain(S, D, N);
}

} // namespace

bool CopyPresented(TPixelMap& Frame, const TPixelMapRGB& Painted, const TRect& R, TRect& Written) {
  const TPixelMap::TFormat format = Frame.Format();
  if (format != TPixelMap::TFormat::RGB && format != TPixelMap::TFormat::ARGB) return false;
  const int64_t left = std::max<int64_t>(R.Left, 0), top = std::max<int64_t>(R.Top, 0);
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
      ExpandRow(s, d, pixels);
  }
  Written = TRect{int32_t(left), int32_t(top), int32_t(right), int32_t(bottom)};
  return true;
}

bool MoveFrameRect(TPixelMap& Frame, const TRect& Src, const TRect& Dst, TRect& Written) {
  const int64_t dx = int64_t{Dst.Left} - Src.Left, dy = int64_t{Dst.Top} - Src.Top;
  // The source pixels that lie in the frame and land in it.
  const int64_t w = Frame.Width(), h = Frame.Height();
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
  if (dy > 0)
    for (int64_t y = b; y >= t; --y) moveRow(y);
  else
    for (int64_t y = t; y <= b; ++y) moveRow(y);
  Written = TRect{int32_t(l + dx), int32_t(t + dy), int32_t(r + dx), int32_t(b + dy)};
  return true;
}

} // namespace SimpleQuelde
