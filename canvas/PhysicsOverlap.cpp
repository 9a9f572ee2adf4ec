#include "canvas/PhysicsOverlap.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace PhysicsOverlap {

namespace {

constexpr double PushCap = 20;
constexpr double MaxShare = 0.5;

// One pair that pushes: I the later circle, J the earlier one.
struct TPairPush {
  uint64_t Key = 0;  // I in the upper half, J in the lower: the loop's order
  TPointF P;
};

// Adds the pushes in the order of their keys.
void AddInOrder(std::vector<TPairPush>& Pairs, std::vector<TPointF>& Pushes) {
  std::sort(Pairs.begin(), Pairs.end(), [](const TPairPush& A, const TPairPush& B) { return A.Key < B.Key; });
  for (const TPairPush& p : Pairs) {
    TPointF& i = Pushes[static_cast<size_t>(p.Key >> 32)];
    TPointF& j = Pushes[static_cast<size_t>(p.Key & 0xFFFFFFFFu)];
    i.X += p.P.X;
    i.Y += p.P.Y;
    j.X -= p.P.X;
    j.Y -= p.P.Y;
  }
}

// The grid: cells of Size units from (X0, Y0), Cols x Rows of them, and the
// circles of each cell (CSR: the circles of cell c are Members[Start[c] ..
// Start[c + 1] - 1], ascending).
struct TGrid {
  double X0 = 0, Y0 = 0, Size = 1;
  int64_t Cols = 1, Rows = 1;
  std::vector<uint32_t> Start;
  std::vector<uint32_t> Members;

  int64_t Col(double X) const { return std::clamp<int64_t>(static_cast<int64_t>(std::floor((X - X0) / Size)), 0, Cols - 1); }
  int64_t Row(double Y) const { return std::clamp<int64_t>(static_cast<int64_t>(std::floor((Y - Y0) / Size)), 0, Rows - 1); }
};

// A circle's box, widened by a hair beyond what rounding can reach, so that
// every pair the exact test lets through shares a cell.
struct TBox {
  double L = 0, T = 0, R = 0, B = 0;
};

TBox BoxOf(const TCircle& C) {
  const double pad = (std::fabs(C.X) + std::fabs(C.Y) + C.R) * 1e-9 + 1e-9;
  return TBox{C.X - C.R - pad, C.Y - C.R - pad, C.X + C.R + pad, C.Y + C.R + pad};
}

// Circles that can push at all (PairPush refuses the others).
bool Usable(const TCircle& C) { return std::isfinite(C.X) && std::isfinite(C.Y) && std::isfinite(C.R) && C.R >= 0; }

} // namespace

TPointF CapAxes(TPointF P, double Limit) {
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

bool PairPush(const TCircle& I, const TCircle& J, TPointF& P) {
  if (!I.Movable && !J.Movable) return false;
  if (!(I.R >= 0) || !(J.R >= 0)) return false;
  const double dx = I.X - J.X, dy = I.Y - J.Y, r = I.R + J.R;
  // Written so that a value that is not finite never passes.
  if (!std::isfinite(r) || !(std::fabs(dx) < r) || !(std::fabs(dy) < r)) return false;
  const double d = QueldeLow::DistancePF(TPointF{I.X, I.Y}, TPointF{J.X, J.Y});
  if (!(d < r)) return false;
  const double f = std::clamp((r - d) / r, 0.0, MaxShare);
  P = CapAxes(TPointF{dx / d * f * r, dy / d * f * r}, PushCap);
  return true;
}

void OverlapPushesAllPairs(const std::vector<TCircle>& Circles, std::vector<TPointF>& Pushes) {
  Pushes.assign(Circles.size(), TPointF{});
  for (size_t i = 0; i < Circles.size(); ++i)
    for (size_t j = 0; j < i; ++j) {
      TPointF p;
      if (!PairPush(Circles[i], Circles[j], p)) continue;
      Pushes[i].X += p.X;
      Pushes[i].Y += p.Y;
      Pushes[j].X -= p.X;
      Pushes[j].Y -= p.Y;
    }
}

void OverlapPushes(const std::vector<TCircle>& Circles, std::vector<TPointF>& Pushes) {
  const size_t n = Circles.size();
  Pushes.assign(n, TPointF{});
  if (n < 2 || n > UINT32_MAX) {
    if (n >= 2) OverlapPushesAllPairs(Circles, Pushes);
    return;
  }

  // The boxes, their extent and the mean box side.
  std::vector<TBox> boxes(n);
  std::vector<uint8_t> usable(n);
  double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY, sides = 0;
  size_t count = 0;
  for (size_t k = 0; k < n; ++k) {
    if (!Usable(Circles[k])) continue;
    usable[k] = 1;
    boxes[k] = BoxOf(Circles[k]);
    x0 = std::min(x0, boxes[k].L);
    y0 = std::min(y0, boxes[k].T);
    x1 = std::max(x1, boxes[k].R);
    y1 = std::max(y1, boxes[k].B);
    sides += boxes[k].R - boxes[k].L;
    ++count;
  }
  if (count < 2) return;
  if (!std::isfinite(x1 - x0) || !std::isfinite(y1 - y0)) {
    // Circles near the end of the number range: no grid spans them.
    OverlapPushesAllPairs(Circles, Pushes);
    return;
  }

  // Cells about the mean box side, but never many more cells than circles
  // (a sparse scene spread far).
  TGrid g;
  g.X0 = x0;
  g.Y0 = y0;
  g.Size = std::max(sides / static_cast<double>(count), 1e-9);
  const double cellLimit = 4.0 * static_cast<double>(count) + 16;
  for (;;) {
    const double cols = std::floor((x1 - x0) / g.Size) + 1, rows = std::floor((y1 - y0) / g.Size) + 1;
    if (std::isfinite(cols) && std::isfinite(rows) && cols * rows <= cellLimit) {
      g.Cols = static_cast<int64_t>(cols);
      g.Rows = static_cast<int64_t>(rows);
      break;
    }
    const double grow = std::isfinite(cols * rows) ? std::sqrt(cols * rows / cellLimit) : 2.0;
    g.Size *= std::max(grow, 1.25);
  }

  // Every circle goes into each cell its box covers.
  const size_t cells = static_cast<size_t>(g.Cols * g.Rows);
  g.Start.assign(cells + 1, 0);
  for (size_t k = 0; k < n; ++k) {
    if (!usable[k]) continue;
    const TBox& b = boxes[k];
    for (int64_t r = g.Row(b.T); r <= g.Row(b.B); ++r)
      for (int64_t c = g.Col(b.L); c <= g.Col(b.R); ++c) ++g.Start[static_cast<size_t>(r * g.Cols + c) + 1];
  }
  for (size_t c = 0; c < cells; ++c) g.Start[c + 1] += g.Start[c];
  g.Members.resize(g.Start[cells]);
  std::vector<uint32_t> fill(g.Start.begin(), g.Start.end() - 1);
  for (size_t k = 0; k < n; ++k) {
    if (!usable[k]) continue;
    const TBox& b = boxes[k];
    for (int64_t r = g.Row(b.T); r <= g.Row(b.B); ++r)
      for (int64_t c = g.Col(b.L); c <= g.Col(b.R); ++c)
        g.Members[fill[static_cast<size_t>(r * g.Cols + c)]++] = static_cast<uint32_t>(k);
  }

  // Each pair is met in the one cell that holds the top-left corner of the
  // overlap of their boxes; the pairs that push are then added in the
  // loop's order.
  std::vector<TPairPush> pairs;
  for (size_t cell = 0; cell < cells; ++cell) {
    const uint32_t* first = g.Members.data() + g.Start[cell];
    const uint32_t* last = g.Members.data() + g.Start[cell + 1];
    for (const uint32_t* a = first; a < last; ++a)
      for (const uint32_t* b = first; b < a; ++b) {
        const TBox& ba = boxes[*a];
        const TBox& bb = boxes[*b];
        const double l = std::max(ba.L, bb.L), t = std::max(ba.T, bb.T);
        if (l > std::min(ba.R, bb.R) || t > std::min(ba.B, bb.B)) continue;
        if (static_cast<size_t>(g.Row(t) * g.Cols + g.Col(l)) != cell) continue;
        // *b < *a: the members of a cell ascend.
        TPairPush p;
        if (!PairPush(Circles[*a], Circles[*b], p.P)) continue;
        p.Key = (uint64_t{*a} << 32) | *b;
        pairs.push_back(p);
      }
  }
  AddInOrder(pairs, Pushes);
}

} // namespace PhysicsOverlap
