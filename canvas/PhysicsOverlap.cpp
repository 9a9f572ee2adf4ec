#include "canvas/PhysicsOverlap.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace PhysicsOverlap {

namespace {

constexpr double PushCap = 20;
constexpr double MaxShare = 0.5;

// CapAxes and PairPush, kept here where the loops below can inline them.
inline TPointF Capped(TPointF P, double Limit) {
  if (std::fabs(P.X) > Limit) {
    P.Y = P.Y * Limit / std::fabs(P.X);
    P.X = std::copysign(Limit, P.X);
  }
  if (std::fabs(P.Y) > Limit) {
    P.X = P.X * Limit / std::fabs(P.Y);
    P.Y = std::copysign(Limit, P.Y);
  }
  return P;
}

inline bool PushOf(const TCircle& I, const TCircle& J, TPointF& P) {
  if (!I.Movable && !J.Movable) return false;
  if (!(I.R >= 0) || !(J.R >= 0)) return false;
  const double dx = I.X - J.X, dy = I.Y - J.Y, r = I.R + J.R;
  // Written so that a value that is not finite never passes.
  if (!std::isfinite(r) || !(std::fabs(dx) < r) || !(std::fabs(dy) < r)) return false;
  const double d = QueldeLow::DistancePF(TPointF{I.X, I.Y}, TPointF{J.X, J.Y});
  if (!(d < r)) return false;
  const double f = std::clamp((r - d) / r, 0.0, MaxShare);
  P = Capped(TPointF{dx / d * f * r, dy / d * f * r}, PushCap);
  return true;
}

// A circle's radius widened by a hair beyond what rounding can reach, so
// that every pair the exact test lets through is found by the grid.
double Reach(const TCircle& C) { return C.R + (std::fabs(C.X) + std::fabs(C.Y) + C.R) * 1e-9 + 1e-9; }

// Circles that can push at all (PushOf refuses the others).
bool Usable(const TCircle& C) { return std::isfinite(C.X) && std::isfinite(C.Y) && std::isfinite(C.R) && C.R >= 0; }

// One push circle i gets from an earlier circle J.
struct TFound {
  uint32_t J = 0;
  TPointF P;
};

// The grid's cells span this share of the widest pair reach: a circle's
// candidates lie in the (2 Span + 1)^2 cells about its own.
constexpr int64_t Span = 2;

// The candidates of one row (their places in the cell-ordered circles),
// so that their pushes are worked out side by side without a branch per
// pair.
struct TCandidates {
  std::vector<uint32_t> M;
  // What PushesOf works out: the push of candidate k in Px[k], Py[k], and
  // the ks that push, ascending, in Pushing.
  std::vector<double> Px, Py;
  std::vector<uint32_t> Pushing;

  void Reserve(size_t N) {
    M.resize(N);
    Px.resize(N);
    Py.resize(N);
    Pushing.resize(N);
  }
};

// The pushes of circle I from the first Count candidates, each what PushOf
// gives (the candidates passed the test on each axis already, and all are
// usable, so that PushOf's other refusals do not arise): the same
// operations in the same order, worked out two at a time. Answers the
// number of candidates that push, listed in C.Pushing.
size_t PushesOf(const TCircle& I, const std::vector<TCircle>& Sorted, TCandidates& C, size_t Count) {
  size_t pushing = 0;
  size_t k = 0;
#if defined(__SSE2__)
  const __m128d ix = _mm_set1_pd(I.X), iy = _mm_set1_pd(I.Y), ir = _mm_set1_pd(I.R);
  const __m128d zero = _mm_setzero_pd(), tiny = _mm_set1_pd(0.001), share = _mm_set1_pd(MaxShare);
  const __m128d cap = _mm_set1_pd(PushCap), sign = _mm_set1_pd(-0.0);
  const __m128d iMovable = I.Movable ? _mm_castsi128_pd(_mm_set1_epi32(-1)) : zero;
  const auto select = [](__m128d Mask, __m128d A, __m128d B) {
    return _mm_or_pd(_mm_and_pd(Mask, A), _mm_andnot_pd(Mask, B));
  };
  for (; k + 2 <= Count; k += 2) {
    const TCircle &j0 = Sorted[C.M[k]], &j1 = Sorted[C.M[k + 1]];
    const __m128d dx = _mm_sub_pd(ix, _mm_set_pd(j1.X, j0.X));
    const __m128d dy = _mm_sub_pd(iy, _mm_set_pd(j1.Y, j0.Y));
    const __m128d r = _mm_add_pd(ir, _mm_set_pd(j1.R, j0.R));
    const __m128d sq = _mm_add_pd(_mm_mul_pd(dx, dx), _mm_mul_pd(dy, dy));
    const __m128d d = select(_mm_cmpgt_pd(sq, zero), _mm_sqrt_pd(sq), tiny);
    const __m128d f = _mm_min_pd(_mm_max_pd(_mm_div_pd(_mm_sub_pd(r, d), r), zero), share);
    __m128d px = _mm_mul_pd(_mm_mul_pd(_mm_div_pd(dx, d), f), r);
    __m128d py = _mm_mul_pd(_mm_mul_pd(_mm_div_pd(dy, d), f), r);
    // The cap on X, then on Y with the new values.
    __m128d a = _mm_andnot_pd(sign, px);
    __m128d over = _mm_cmpgt_pd(a, cap);
    py = select(over, _mm_div_pd(_mm_mul_pd(py, cap), a), py);
    px = select(over, _mm_or_pd(_mm_and_pd(sign, px), cap), px);
    a = _mm_andnot_pd(sign, py);
    over = _mm_cmpgt_pd(a, cap);
    px = select(over, _mm_div_pd(_mm_mul_pd(px, cap), a), px);
    py = select(over, _mm_or_pd(_mm_and_pd(sign, py), cap), py);
    _mm_storeu_pd(&C.Px[k], px);
    _mm_storeu_pd(&C.Py[k], py);
    const int near = _mm_movemask_pd(_mm_cmplt_pd(d, r));
    const int movable = _mm_movemask_pd(iMovable) | (j0.Movable ? 1 : 0) | (j1.Movable ? 2 : 0);
    const int push = near & movable;
    C.Pushing[pushing] = static_cast<uint32_t>(k);
    pushing += push & 1;
    C.Pushing[pushing] = static_cast<uint32_t>(k + 1);
    pushing += push >> 1;
  }
#endif
  for (; k < Count; ++k) {
    TPointF p;
    if (!PushOf(I, Sorted[C.M[k]], p)) continue;
    C.Px[k] = p.X;
    C.Py[k] = p.Y;
    C.Pushing[pushing++] = static_cast<uint32_t>(k);
  }
  return pushing;
}

} // namespace

TPointF CapAxes(TPointF P, double Limit) { return Capped(P, Limit); }

bool PairPush(const TCircle& I, const TCircle& J, TPointF& P) { return PushOf(I, J, P); }

void OverlapPushesAllPairs(const std::vector<TCircle>& Circles, std::vector<TPointF>& Pushes) {
  Pushes.assign(Circles.size(), TPointF{});
  for (size_t i = 0; i < Circles.size(); ++i)
    for (size_t j = 0; j < i; ++j) {
      TPointF p;
      if (!PushOf(Circles[i], Circles[j], p)) continue;
      Pushes[i].X += p.X;
      Pushes[i].Y += p.Y;
      Pushes[j].X -= p.X;
      Pushes[j].Y -= p.Y;
    }
}

// The ordinary circles (up to twice the mean radius) sit in cells by their
// centre; two of them that can push lie at most Span cells apart on each
// axis. The larger circles are few; they are tried against every circle.
//
// The loop over all pairs visits (i, j), j < i, by i and then by j. Circle
// j's sum takes one push in each later row i, so it grows in the loop's
// order as long as the rows go by ascending i, whatever the order within a
// row; circle i's own sum must add its row's pushes by ascending j: the row's
// pushes are found cell by cell, then added by ascending j.
void OverlapPushes(const std::vector<TCircle>& Circles, std::vector<TPointF>& Pushes) {
  const size_t n = Circles.size();
  Pushes.assign(n, TPointF{});
  if (n < 2) return;

  double meanR = 0;
  size_t usable = 0;
  for (const TCircle& c : Circles)
    if (Usable(c)) {
      meanR += c.R;
      ++usable;
    }
  if (usable < 2) return;
  meanR /= static_cast<double>(usable);

  // 0: not usable, 1: ordinary, 2: large.
  std::vector<uint8_t> kind(n, 0);
  std::vector<uint32_t> large;
  double reach = 0, x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  for (size_t k = 0; k < n; ++k) {
    const TCircle& c = Circles[k];
    if (!Usable(c)) continue;
    if (c.R > 2 * meanR) {
      kind[k] = 2;
      large.push_back(static_cast<uint32_t>(k));
      continue;
    }
    kind[k] = 1;
    reach = std::max(reach, Reach(c));
    x0 = std::min(x0, c.X);
    y0 = std::min(y0, c.Y);
    x1 = std::max(x1, c.X);
    y1 = std::max(y1, c.Y);
  }
  if (!std::isfinite(x1 - x0) || !std::isfinite(y1 - y0) || !std::isfinite(2 * reach) ||
      n > UINT32_MAX / 32) {
    // Circles near the end of the number range, or more than the grid's
    // 32-bit cell numbers hold: no grid spans them.
    OverlapPushesAllPairs(Circles, Pushes);
    return;
  }

  // Never many more cells than circles (a sparse scene spread far); larger
  // cells only bring more candidates.
  double size = std::max(2 * reach / Span, 1e-9);
  const double cellLimit = 16.0 * static_cast<double>(usable) + 64;
  int64_t cols = 1, rows = 1;
  for (;;) {
    const double c = std::floor((x1 - x0) / size) + 1, r = std::floor((y1 - y0) / size) + 1;
    if (c * r <= cellLimit) {
      cols = static_cast<int64_t>(c);
      rows = static_cast<int64_t>(r);
      break;
    }
    size *= std::max(std::sqrt(c * r / cellLimit), 1.25);
  }
  const auto col = [&](double X) {
    return std::clamp<int64_t>(static_cast<int64_t>(std::floor((X - x0) / size)), 0, cols - 1);
  };
  const auto row = [&](double Y) {
    return std::clamp<int64_t>(static_cast<int64_t>(std::floor((Y - y0) / size)), 0, rows - 1);
  };

  // The ordinary circles by the cell of their centre, ascending in each,
  // with copies in that order (a cell's circles are read one after another).
  const size_t cells = static_cast<size_t>(cols * rows);
  std::vector<uint32_t> start(cells + 1, 0), members, cellOf(n, 0);
  for (size_t k = 0; k < n; ++k)
    if (kind[k] == 1) {
      cellOf[k] = static_cast<uint32_t>(row(Circles[k].Y) * cols + col(Circles[k].X));
      ++start[cellOf[k] + 1];
    }
  for (size_t c = 0; c < cells; ++c) start[c + 1] += start[c];
  members.resize(start[cells]);
  std::vector<TCircle> sorted(start[cells]);
  {
    std::vector<uint32_t> fill(start.begin(), start.end() - 1);
    for (size_t k = 0; k < n; ++k)
      if (kind[k] == 1) {
        sorted[fill[cellOf[k]]] = Circles[k];
        members[fill[cellOf[k]]++] = static_cast<uint32_t>(k);
      }
  }

  // Row by row: the circles of the cells about circle i's own (cells in a
  // grid row are one run of members) that come before i and lie within
  // reach on both axes, picked without a branch per circle; then the
  // pushes of those that push. A row's pushes wait in pushOf[j], marked in
  // a bit set, and are added by ascending j: a walk over the set's words
  // between the least and the greatest j, or a sort of the few js when
  // they lie far apart.
  TCandidates cand;
  cand.Reserve(members.size());
  std::vector<TPointF> pushOf(n);
  std::vector<uint64_t> marks((n + 63) / 64, 0);
  std::vector<uint32_t> found;
  uint32_t least = 0, greatest = 0;
  const auto addPush = [&](uint32_t J, TPointF p) {
    Pushes[J].X -= p.X;
    Pushes[J].Y -= p.Y;
    pushOf[J] = p;
    marks[J >> 6] |= uint64_t{1} << (J & 63);
    least = std::min(least, J);
    greatest = std::max(greatest, J);
    found.push_back(J);
  };
  const auto tryPair = [&](const TCircle& I, const TCircle& Circle, uint32_t J) {
    TPointF p;
    if (PushOf(I, Circle, p)) addPush(J, p);
  };
  const auto addRow = [&](TPointF& Sum) {
    const uint32_t w0 = least >> 6, w1 = greatest >> 6;
    if (w1 - w0 + 1 <= 8 * found.size()) {
      for (uint32_t w = w0; w <= w1; ++w) {
        uint64_t word = marks[w];
        marks[w] = 0;
        while (word) {
          const TPointF& p = pushOf[w * 64 + static_cast<uint32_t>(std::countr_zero(word))];
          Sum.X += p.X;
          Sum.Y += p.Y;
          word &= word - 1;
        }
      }
      return;
    }
    std::sort(found.begin(), found.end());
    for (uint32_t j : found) {
      marks[j >> 6] = 0;
      Sum.X += pushOf[j].X;
      Sum.Y += pushOf[j].Y;
    }
  };
  for (size_t i = 1; i < n; ++i) {
    if (kind[i] == 0) continue;
    found.clear();
    least = UINT32_MAX;
    greatest = 0;
    if (kind[i] == 2) {
      // A large circle meets every circle before it.
      for (size_t j = 0; j < i; ++j)
        if (kind[j] != 0) tryPair(Circles[i], Circles[j], static_cast<uint32_t>(j));
    } else {
      const TCircle ci = Circles[i];
      const int64_t c0 = cellOf[i] % cols, r0 = cellOf[i] / cols;
      const int64_t cLo = std::max<int64_t>(c0 - Span, 0), cHi = std::min(c0 + Span, cols - 1);
      size_t count = 0;
      for (int64_t r = std::max<int64_t>(r0 - Span, 0); r <= std::min(r0 + Span, rows - 1); ++r) {
        const uint32_t first = start[static_cast<size_t>(r * cols + cLo)];
        const uint32_t last = start[static_cast<size_t>(r * cols + cHi + 1)];
        for (uint32_t m = first; m < last; ++m) {
          const TCircle& cj = sorted[m];
          const double dx = ci.X - cj.X, dy = ci.Y - cj.Y, reachIJ = ci.R + cj.R;
          cand.M[count] = m;
          count += (members[m] < i) & (std::fabs(dx) < reachIJ) & (std::fabs(dy) < reachIJ);
        }
      }
      const size_t pushing = PushesOf(ci, sorted, cand, count);
      for (size_t q = 0; q < pushing; ++q) {
        const uint32_t k = cand.Pushing[q];
        addPush(members[cand.M[k]], TPointF{cand.Px[k], cand.Py[k]});
      }
      for (uint32_t j : large) {
        if (j >= i) break;
        tryPair(ci, Circles[j], j);
      }
    }
    if (!found.empty()) addRow(Pushes[i]);
  }
}

} // namespace PhysicsOverlap
