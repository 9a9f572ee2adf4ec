#include "board/perspect.h"

#include <algorithm>
#include <utility>

// ---- TFillSq ----------------------------------------------------------------------------

void TFillSq::SetClip(int32_t Left, int32_t Top, int32_t Right, int32_t Bottom) {
  ClipLeft = Left;
  ClipTop = Top;
  ClipRight = Right;
  ClipBottom = Bottom;
}

void TFillSq::Plot(int32_t, int32_t) {}
void TFillSq::RowDone(int32_t, int32_t, int32_t, int32_t) {}
void TFillSq::Corner(int32_t, int32_t) {}

void TFillSq::PlotSpan(int32_t XL, int32_t XR, int32_t Y) {
  for (int64_t x = XL; x <= XR; ++x) Plot(static_cast<int32_t>(x), Y);
}

namespace {

struct TEdge {
  int32_t Top = 0;
  int32_t Bottom = 0;
  float X = 0.0f;      // the edge's x on the current row
  float Slope = 0.0f;  // change of x per row: the whole-number differences divided as floats
  bool Valid = false;
  bool Active = false;
};

} // namespace

void TFillSq::FillQuad(int32_t X0, int32_t Y0, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, int32_t X3,
                       int32_t Y3) {
  // Meshes from files and drags may put a corner anywhere; the walk below
  // costs a step per row (and per column on one row), so corners are held
  // to the range the filler is made for.
  auto clamp = [](int32_t V) { return std::clamp(V, -CornerLimit, CornerLimit); };
  const std::array<int32_t, 4> px = {clamp(X0), clamp(X1), clamp(X2), clamp(X3)};
  const std::array<int32_t, 4> py = {clamp(Y0), clamp(Y1), clamp(Y2), clamp(Y3)};

  SourceSeen = false;
  for (size_t k = 0; k < 4; ++k) Corner(px[k], py[k]);

  const int32_t minY = *std::min_element(py.begin(), py.end());
  const int32_t maxY = *std::max_element(py.begin(), py.end());
  if (minY == maxY) {
    PlotSpan(*std::min_element(px.begin(), px.end()), *std::max_element(px.begin(), px.end()), minY);
    return;
  }

  // Edge k runs from corner k to corner k + 1. A vertex the outline passes
  // through monotonically counts once (the first edge stops a row short),
  // a top or bottom vertex twice, so every row meets an even number of
  // edges. A level edge takes no part; its Top is its row.
  std::array<TEdge, 4> edges{};
  for (size_t k = 0; k < 4; ++k) {
    const size_t k1 = (k + 1) % 4, k2 = (k + 2) % 4, kp = (k + 3) % 4;
    TEdge& e = edges[k];
    if (py[k1] > py[k]) {
      e.Top = py[k];
      e.Bottom = py[k2] > py[k1] ? py[k1] - 1 : py[k1];
      e.X = static_cast<float>(px[k]);
      e.Slope = static_cast<float>(px[k1] - px[k]) / static_cast<float>(py[k1] - py[k]);
      e.Valid = true;
    } else if (py[k1] < py[k]) {
      e.Top = py[k1];
      e.Bottom = py[kp] > py[k] ? py[k] - 1 : py[k];
      e.X = static_cast<float>(px[k1]);
      e.Slope = static_cast<float>(px[k] - px[k1]) / static_cast<float>(py[k] - py[k1]);
      e.Valid = true;
    } else {
      e.Top = py[k];
    }
  }
  for (size_t i = 0; i < 3; ++i)
    for (size_t j = i + 1; j < 4; ++j)
      if (edges[j].Top < edges[i].Top) std::swap(edges[i], edges[j]);

  // Rows below the clip would change nothing, so the walk stops there.
  // Rows above it plot nothing but still advance the active edges, each by
  // its slope once per row: that is done edge by edge, up to the first row
  // of the clip, with the same float steps.
  const int32_t lastY = std::min(maxY, ClipBottom);
  int32_t firstY = minY;
  if (ClipTop > minY) {
    firstY = std::min(ClipTop, lastY + 1);
    for (TEdge& e : edges) {
      if (!e.Valid) continue;
      for (int32_t y = e.Top; y <= e.Bottom && y < firstY; ++y) e.X += e.Slope;
      e.Active = e.Top < firstY && e.Bottom >= firstY;
    }
  }
  for (int32_t y = firstY; y <= lastY; ++y) {
    for (TEdge& e : edges)
      if (e.Valid && e.Top == y) e.Active = true;
    // The first active edge in Top order gives XA, the last one XB; the
    // edges in between (a concave or crossing outline) are passed over.
    // Every active edge moves on by its slope once read, also on rows
    // outside the clip.
    float xa = 0.0f, xb = 0.0f;
    int active = 0;
    for (TEdge& e : edges) {
      if (!e.Active) continue;
      (active == 0 ? xa : xb) = e.X;
      ++active;
      e.X += e.Slope;
    }
    if (active == 1) xb = xa;
    if (xb < xa) std::swap(xa, xb);
    if (active > 0 && y >= ClipTop && y <= ClipBottom) {
      // The widening is worked in double from the float edge position.
      const int32_t xl = ClipLeft > xa ? ClipLeft : Low::Round32(static_cast<double>(xa) - 0.3);
      const int32_t xr = ClipRight >= xb ? Low::Round32(static_cast<double>(xb) + 0.3) : ClipRight;
      if (xl <= xr) PlotSpan(xl, xr, y);
      if (RowHook) RowDone(xl, y, xr, y);
    }
    for (TEdge& e : edges)
      if (e.Active && e.Bottom == y) e.Active = false;
  }
}

// ---- TPers ------------------------------------------------------------------------------

void TPers::SetQuads(const std::array<TPersPoint, 4>& Src, const std::array<TPersPoint, 4>& Dst) {
  // Eight equations in a..h (i fixed at 1), solved by Gauss-Jordan
  // elimination. Every entry is a float; each computed entry is worked in
  // double from its float operands and rounded to a float when stored.
  float m[8][9] = {};
  for (size_t k = 0; k < 4; ++k) {
    const float u = Dst[k].X, v = Dst[k].Y, s = Src[k].X, t = Src[k].Y;
    float* r1 = m[k];
    float* r2 = m[k + 4];
    r1[0] = u, r1[1] = v, r1[2] = 1, r1[6] = -(s * u), r1[7] = -(s * v), r1[8] = s;
    r2[3] = u, r2[4] = v, r2[5] = 1, r2[6] = -(t * u), r2[7] = -(t * v), r2[8] = t;
  }
  auto swapRows = [&m](int A, int B) {
    for (int j = 0; j < 9; ++j) std::swap(m[A][j], m[B][j]);
  };
  constexpr double tiny = 1e-20;
  for (int k = 0; k < 8; ++k) {
    // The pivot rule: a vanishing pivot gives way to any later row; a
    // pivot larger than its own row's entry in column i gives way to row i
    // when row i's entry in column k is positive. Each test sees the row
    // that holds place k at that moment.
    for (int i = k + 1; i < 8; ++i) {
      if (std::fabs(static_cast<double>(m[k][k])) < tiny)
        swapRows(k, i);
      else if (std::fabs(static_cast<double>(m[k][k])) > std::fabs(static_cast<double>(m[k][i])) &&
               static_cast<double>(m[i][k]) > tiny)
        swapRows(k, i);
    }
    const double p = m[k][k];
    if (std::fabs(p) >= tiny)
      for (int j = 0; j < 9; ++j) m[k][j] = static_cast<float>(static_cast<double>(m[k][j]) / p);
    for (int i = 0; i < 8; ++i) {
      if (i == k) continue;
      const double f = m[i][k];
      for (int j = 0; j < 9; ++j)
        m[i][j] = static_cast<float>(static_cast<double>(m[i][j]) - f * static_cast<double>(m[k][j]));
    }
  }
  for (int k = 0; k < 8; ++k) H[static_cast<size_t>(k)] = m[k][8];
  H[8] = 1.0f;
}

void TPers::SetMapping(float SX0, float SY0, float SX1, float SY1, float SX2, float SY2, float SX3, float SY3,
                       float DX0, float DY0, float DX1, float DY1, float DX2, float DY2, float DX3, float DY3) {
  SetQuads({{{SX0, SY0}, {SX1, SY1}, {SX2, SY2}, {SX3, SY3}}}, {{{DX0, DY0}, {DX1, DY1}, {DX2, DY2}, {DX3, DY3}}});
}

void TPers::PlotPixel(int32_t X, int32_t Y, bool SkipTransparent) {
  PlotSpanWith(
      X, X, Y, SkipTransparent, [this](int32_t SX, int32_t SY) { return ReadSource(SX, SY); },
      [this](int32_t DX, int32_t DY, uint32_t P) { WritePixel(DX, DY, P); });
}

uint32_t TPers::ReadSource(int32_t, int32_t) {
  SourceSeen = true;
  return 0xFFFFFFFFu;
}

void TPers::WritePixel(int32_t, int32_t, uint32_t) {}
