#include "foundation/polygons.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "foundation/Low.h"

using QueldeLow::Clamp;

namespace {

// Coordinates beyond these bounds are pulled onto them before the fill
// converts to sub-pixel integers, so no integer step can overflow. Both are far
// outside any pixel map.
constexpr double kMaxCoord = 268435456.0;  // 2^28 pixels
constexpr int32_t kMaxClip = 1 << 26;      // 16 x this still fits 32 bits

int64_t SubPixel(double v) {
  const double c = v < -kMaxCoord ? -kMaxCoord : (v > kMaxCoord ? kMaxCoord : v);
  return Low::Round(16.0L * c) + 7;  // NaN gives 0
}

int32_t SubClip(int32_t v) { return 16 * std::clamp(v, -kMaxClip, kMaxClip); }

int32_t ToInt32(int64_t v) {
  return static_cast<int32_t>(
      std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Coverage byte -> coverage handed to OnPixel.
const std::array<float, 256>& CoverageTable() {
  static const std::array<float, 256> table = [] {
    std::array<float, 256> t{};
    for (int i = 0; i < 256; ++i) t[i] = static_cast<float>(i) / 255.0f;
    return t;
  }();
  return table;
}

void SortRow(int32_t* first, int32_t* last) {
  const ptrdiff_t n = last - first;
  if (n <= 16) {
    for (int32_t* i = first + 1; i < last; ++i) {
      const int32_t v = *i;
      int32_t* j = i;
      while (j > first && j[-1] > v) {
        *j = j[-1];
        --j;
      }
      *j = v;
    }
  } else {
    std::sort(first, last);
  }
}

} // namespace

void TPoly::AddPoint(float X, float Y) { Points.push_back(TPointF{X, Y}); }

void TPoly::AddSmoothPoint(float X, float Y) {
  const size_t n = Points.size();
  if (n < 2) {
    AddPoint(X, Y);
    return;
  }
  const float lx = static_cast<float>(Points[n - 1].X), ly = static_cast<float>(Points[n - 1].Y);
  const float kx = static_cast<float>(Points[n - 2].X), ky = static_cast<float>(Points[n - 2].Y);
  if (lx == X && ly == Y) return;
  const float sx = (2.0f * lx - kx + X) / 2.0f;
  const float sy = (2.0f * ly - ky + Y) / 2.0f;
  AddPoint(sx, sy);
}

void TPoly::Clear() {
  Points.clear();
  LoopClosed = false;
}

void TPoly::SetClipRect(const TRectF& R) {
  ClipRect = QueldeLow::InflateRectF(R, 0.5);
  TPointF q1{R.Left, R.Top}, q2{R.Right, R.Bottom};
  if (OnMap) {
    OnMap(TPointF{R.Left, R.Top}, q1);
    OnMap(TPointF{R.Right, R.Bottom}, q2);
  }
  PixelClip = TRect{Low::Round32(q1.X), Low::Round32(q1.Y), Low::Round32(q2.X), Low::Round32(q2.Y)};
}

void TPoly::OutputLine(const TPointF& P1, const TPointF& P2) {
  if (!OnLine) return;
  TPointF a = P1, b = P2;
  if (!QueldeLow::ClipLineToRectF(a.X, a.Y, b.X, b.Y, ClipRect)) return;
  TPointF qa = a, qb = b;
  if (OnMap) {
    OnMap(a, qa);
    OnMap(b, qb);
  }
  OnLine(qa, qb);
}

void TPoly::DrawOutline(bool Open) {
  const size_t n = Points.size();
  if (n < 2) return;
  if (!Open) OutputLine(Points[n - 1], Points[0]);
  for (size_t i = 0; i + 1 < n; ++i) OutputLine(Points[i], Points[i + 1]);
}

void TPoly::GetClosedLoop(TArrayOfPointF& Loop) {
  Loop.clear();
  const size_t n = Points.size();
  if (n < 4) return;
  // Each segment's extent, so that most pairs are turned away before the
  // full intersection test; the test below is the one SegmentIntersection
  // itself starts with, so no crossing it would find is skipped.
  const size_t segs = n - 1;
  FSegLoX.resize(segs);
  FSegHiX.resize(segs);
  FSegLoY.resize(segs);
  FSegHiY.resize(segs);
  for (size_t s = 0; s < segs; ++s) {
    const TPointF& a = Points[s];
    const TPointF& b = Points[s + 1];
    FSegLoX[s] = std::min(a.X, b.X);
    FSegHiX[s] = std::max(a.X, b.X);
    FSegLoY[s] = std::min(a.Y, b.Y);
    FSegHiY[s] = std::max(a.Y, b.Y);
  }
  const double* loX = FSegLoX.data();
  const double* hiX = FSegHiX.data();
  const double* loY = FSegLoY.data();
  const double* hiY = FSegHiY.data();
  for (size_t i = 0; i + 3 < n; ++i) {
    const double ilx = loX[i], ihx = hiX[i], ily = loY[i], ihy = hiY[i];
    for (size_t j = n - 2; j >= i + 2; --j) {
      if (!(std::max(ilx, loX[j]) <= std::min(ihx, hiX[j]))) continue;
      if (!(std::max(ily, loY[j]) <= std::min(ihy, hiY[j]))) continue;
      TPointF x;
      if (!QueldeLow::SegmentIntersection(Points[i], Points[i + 1], Points[j], Points[j + 1], x)) continue;
      Loop.reserve(j - i + 2);
      Loop.push_back(x);
      for (size_t k = i + 1; k <= j; ++k) Loop.push_back(Points[k]);
      Loop.push_back(x);
      LoopClosed = true;
      return;
    }
  }
}

bool TPoly::LastSegmentCrosses() const {
  const size_t n = Points.size();
  if (n < 10) return false;
  const TPointF& a = Points[n - 2];
  const TPointF& b = Points[n - 1];
  for (size_t k = n - 10 + 1; k-- > 0;) {
    TPointF x;
    if (QueldeLow::SegmentIntersection(a, b, Points[k], Points[k + 1], x)) return true;
  }
  return false;
}

void TPoly::GetChangedBoundsF(TRectF& R) const {
  const size_t n = Points.size();
  if (n == 0 || LastSegmentCrosses()) {
    GetPointBoundsF(R);
  } else if (n < 3) {
    const TPointF& p = Points[n - 1];
    R = TRectF{p.X, p.Y, p.X, p.Y};
  } else {
    R = QueldeLow::NormalRectFFromPoints(Points[n - 2], Points[n - 1]);
  }
}

void TPoly::GetPointBoundsF(TRectF& R) const {
  R = TRectF{100000, 100000, -100000, -100000};
  for (const TPointF& p : Points) {
    R.Left = std::min(R.Left, p.X);
    R.Top = std::min(R.Top, p.Y);
    R.Right = std::max(R.Right, p.X);
    R.Bottom = std::max(R.Bottom, p.Y);
  }
}

float TPoly::CoverageOf(uint8_t Byte) { return CoverageTable()[Byte]; }

bool TPoly::Fill() {
  if (Points.size() < 3) return false;
  GetClosedLoop(FLoop);
  const size_t n = FLoop.size();
  if (n < 3) return false;

  // Loop points in sub-pixel integers: 16 per pixel, offset by 7.
  FSubX.resize(n);
  FSubY.resize(n);
  for (size_t i = 0; i < n; ++i) {
    TPointF q = FLoop[i];
    if (OnMap) OnMap(FLoop[i], q);
    FSubX[i] = SubPixel(q.X);
    FSubY[i] = SubPixel(q.Y);
  }
  const int64_t* xs = FSubX.data();
  const int64_t* ys = FSubY.data();

  const int32_t clipTop = SubClip(PixelClip.Top), clipBottom = SubClip(PixelClip.Bottom) - 1;
  const int32_t clipLeft = SubClip(PixelClip.Left), clipRight = SubClip(PixelClip.Right) - 1;
  const auto [lowY, highY] = std::minmax_element(ys, ys + n);
  const int32_t minY = Clamp(ToInt32(*lowY), clipTop, clipBottom);
  const int32_t maxY = Clamp(ToInt32(*highY), clipTop, clipBottom);
  if (!(minY < maxY)) return false;
  // Every crossing lies on a row of [minY, maxY]: edge rows lie within the
  // loop's extent, and only rows inside the clip are kept.
  const int64_t rows = int64_t(maxY) - minY + 1;

  size_t last = n - 1;
  while (last > 0 && ys[last] == ys[0]) --last;
  if (last == 0) throw EAssertionFailed("Assertion failure");
  const int initialDir = ys[0] > ys[last] ? 1 : -1;

  // Walks every non-horizontal edge (the closing one last) in loop order and
  // hands out, for each, whether it turns against the previous edge and the
  // range of its step indices k (row ys[a] + dir*k) that lie in the table.
  auto forEachEdge = [&](auto&& edge) {
    int prevDir = initialDir;
    for (size_t k = 1; k <= n; ++k) {
      const size_t a = k - 1, b = k % n;
      if (ys[a] == ys[b]) continue;
      const int dir = ys[b] > ys[a] ? 1 : -1;
      const bool turns = dir != prevDir;
      prevDir = dir;
      const int64_t dy = dir > 0 ? ys[b] - ys[a] : ys[a] - ys[b];
      int64_t kLo, kHi;
      if (dir > 0) {
        kLo = std::max<int64_t>(0, minY - ys[a]);
        kHi = std::min<int64_t>(dy - 1, maxY - ys[a]);
      } else {
        kLo = std::max<int64_t>(0, ys[a] - maxY);
        kHi = std::min<int64_t>(dy - 1, ys[a] - minY);
      }
      const bool startIn = ys[a] >= minY && ys[a] <= maxY;
      edge(a, b, dir, dy, turns && startIn, kLo, kHi);
    }
  };

  // Counting pass: the rows an edge covers form one run, so a difference
  // array gives every row's count without tracing. Row r's entry is at r + 1.
  FRowStart.assign(size_t(rows) + 2, 0);
  int64_t* start = FRowStart.data();
  forEachEdge([&](size_t a, size_t, int dir, int64_t, bool extra, int64_t kLo, int64_t kHi) {
    if (extra) {
      const int64_t r = ys[a] - minY;
      ++start[r + 1];
      --start[r + 2];
    }
    if (kLo > kHi) return;
    const int64_t r0 = dir > 0 ? ys[a] + kLo - minY : ys[a] - kHi - minY;
    const int64_t r1 = dir > 0 ? ys[a] + kHi - minY : ys[a] - kLo - minY;
    ++start[r0 + 1];
    --start[r1 + 2];
  });
  int64_t running = 0, total = 0;
  for (int64_t r = 0; r < rows; ++r) {
    running += start[r + 1];
    // Even-odd needs every row's crossings to pair up.
    if (running & 1) throw EAssertionFailed("Assertion failure");
    start[r + 1] = total;  // the row's first slot, used as its write cursor
    total += running;
  }
  FCrossings.resize(size_t(total));
  int32_t* cross = FCrossings.data();

  auto clampX = [&](int64_t x) { return Clamp(ToInt32(x), clipLeft, clipRight); };
  forEachEdge([&](size_t a, size_t b, int dir, int64_t dy, bool extra, int64_t kLo, int64_t kHi) {
    if (extra) cross[start[ys[a] - minY + 1]++] = clampX(xs[a]);
    if (kLo > kHi) return;
    // x steps toward the end by one while the error term exceeds dy; the
    // first traced row may lie past the start, so the state there is worked
    // out directly rather than stepped through.
    const int64_t dx = xs[b] >= xs[a] ? xs[b] - xs[a] : xs[a] - xs[b];
    const int64_t sx = xs[b] >= xs[a] ? 1 : -1;
    const int64_t err0 = (dx % dy) / 2;
    const __int128 e0 = __int128(err0) + __int128(kLo) * dx;
    const __int128 moves = e0 > 0 ? (e0 - 1) / dy : 0;
    int64_t x = xs[a] + sx * int64_t(moves);
    int64_t row = ys[a] + dir * kLo - minY;
    if (dx == 0) {
      for (int64_t k = kLo; k <= kHi; ++k, row += dir) cross[start[row + 1]++] = clampX(x);
      return;
    }
    // With e = err - 1, one row moves x by (e + dx) div dy and leaves
    // e := (e + dx) mod dy; dx = q*dy + r turns that into a step of q and at
    // most one correction. e is -1 only before the first step.
    const int64_t q = dx / dy, r = dx % dy;
    int64_t e = int64_t(e0 - moves * dy) - 1;
    for (int64_t k = kLo; k <= kHi; ++k, row += dir) {
      cross[start[row + 1]++] = clampX(x);
      e += r;
      x += sx * q;
      if (e >= dy) {
        x += sx;
        e -= dy;
      } else if (e < 0) {
        x -= sx;
        e += dy;
      }
    }
  });
  // Each row's cursor now stands at its end, which is the next row's start.

  const std::array<float, 256>& coverage = CoverageTable();
  bool filled = false;
  const int32_t pyFirst = minY >> 4, pyLast = maxY >> 4;
  for (int32_t py = pyFirst; py <= pyLast; ++py) {
    const int32_t r0 = std::max(minY, py * 16) - minY;
    const int32_t r1 = std::min(maxY, py * 16 + 15) - minY;
    int32_t cMin = std::numeric_limits<int32_t>::max(), cMax = std::numeric_limits<int32_t>::min();
    for (int32_t r = r0; r <= r1; ++r) {
      int32_t* first = cross + start[r];
      int32_t* end = cross + start[r + 1];
      if (first == end) continue;
      SortRow(first, end);
      // A crossing left of column 0 ends the fill; rows already reported stay.
      if (*first < 0) return filled;
      cMin = std::min(cMin, *first >> 4);
      cMax = std::max(cMax, ((end[-1] + 15) >> 4) + 1);
    }
    if (cMin > cMax) continue;
    // Accumulators of the row's columns. Only the columns next to a crossing
    // ever change: those are flagged in a bit set and visited in order, and
    // between them the covered amount stays the same and fills a run. The
    // accumulators and the bits are all 0 between rows; each visited one is
    // cleared after use.
    const int32_t count = cMax - cMin + 1;
    const size_t words = size_t(count) / 64 + 1;
    if (FAcc.size() < size_t(count)) FAcc.resize(size_t(count), 0);
    if (FTouched.size() < words) FTouched.resize(words, 0);
    int32_t* acc = FAcc.data();
    uint64_t* touched = FTouched.data();
    auto touch = [touched](int32_t col, int32_t amount0, int32_t amount1, int32_t* acc) {
      acc[col] += amount0;
      acc[col + 1] += amount1;
      touched[size_t(col) >> 6] |= uint64_t{1} << (col & 63);
      touched[size_t(col + 1) >> 6] |= uint64_t{1} << ((col + 1) & 63);
    };
    for (int32_t r = r0; r <= r1; ++r) {
      const int32_t* c = cross + start[r];
      const int32_t* end = cross + start[r + 1];
      for (; c < end; c += 2) {
        const int32_t open = c[0] - 16 * cMin, close = c[1] - 16 * cMin;
        touch(open >> 4, 15 - (open & 15), open & 15, acc);
        touch(close >> 4, (close & 15) - 15, -(close & 15), acc);
      }
    }
    filled = true;
    FRowCoverage.resize(size_t(count));
    uint8_t* row = FRowCoverage.data();
    // A running sum over the columns gives each one's covered amount, at most
    // 16 sub-rows of 15; * 273 >> 8 scales 240 to 255.
    auto toByte = [](int32_t sum) { return static_cast<uint8_t>(std::clamp((sum * 273) >> 8, 0, 255)); };
    int32_t s = 0, pos = 0;
    for (size_t w = 0; w < words; ++w) {
      for (uint64_t bits = touched[w]; bits; bits &= bits - 1) {
        const int32_t col = int32_t(w * 64) + std::countr_zero(bits);
        std::memset(row + pos, toByte(s), size_t(col - pos));
        s += acc[col];
        acc[col] = 0;
        row[col] = toByte(s);
        pos = col + 1;
      }
      touched[w] = 0;
    }
    std::memset(row + pos, toByte(s), size_t(count - pos));
    if (OnSpan) {
      OnSpan(py, cMin, count, row);
    } else if (OnPixel) {
      for (int32_t i = 0; i < count; ++i) OnPixel(TPoint{cMin + i, py}, coverage[row[i]]);
    }
  }
  return true;
}
