// Drawing primitives on pixel maps: anti-aliased points and lines with
// dashes, thick and tapering lines made of cross strokes, arrows, round dabs
// and rings, and painting or erasing an ARGB map through a grey mask.
//
// Each public routine picks the blend of the map's format once (WithBlend)
// and runs a loop instantiated for it, so no virtual call is made per pixel.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <type_traits>

#include "foundation/QueldeLow.h"
#include "foundation/pixelmap.h"
#include "foundation/pixelmapBlend.h"

using namespace pixelmap::detail;

namespace {

// Coordinates beyond this are far outside any map; keeps integer steps safe.
constexpr double kFar = 1e9;

bool Usable(float V) { return std::isfinite(V) && std::fabs(V) < kFar; }

// floor of a value inside +-kFar, without a library call.
inline int32_t FloorNear(double X) {
  const int32_t i = static_cast<int32_t>(X);
  return X < i ? i - 1 : i;
}

// floor and ceil of a finite V, limited to Lo..Hi.
inline int32_t FloorIn(double V, int32_t Lo, int32_t Hi) {
  return V <= Lo ? Lo : V >= Hi ? Hi : FloorNear(V);
}
inline int32_t CeilIn(double V, int32_t Lo, int32_t Hi) {
  if (V <= Lo) return Lo;
  if (V >= Hi) return Hi;
  const int32_t f = FloorNear(V);
  return f < V ? f + 1 : f;
}

// The anti-aliased point: A (0..65535) spread over the four pixels around
// (X, Y) with 7-bit weights, in the order (IX, IY), (IX+1, IY), (IX, IY+1),
// (IX+1, IY+1).
struct TPointWeights {
  int32_t IX = 0, IY = 0;
  uint32_t W[4]{};

  TPointWeights(float X, float Y, uint32_t A) {
    const double x = X, y = Y;
    IX = FloorNear(x), IY = FloorNear(y);
    const uint32_t fx = static_cast<uint32_t>(RoundEven((x - IX) * 128));
    const uint32_t fy = static_cast<uint32_t>(RoundEven((y - IY) * 128));
    const uint32_t gx = 128 - fx, gy = 128 - fy;
    W[0] = (gx * gy * A) >> 14, W[1] = (fx * gy * A) >> 14, W[2] = (gx * fy * A) >> 14, W[3] = (fx * fy * A) >> 14;
  }
};

// The point through Blend, one pixel at a time. Zero weights are left out
// (a blend of weight 0 changes nothing in any format).
template <class B>
inline void PlotWith(const B& Blend, float X, float Y, uint32_t A) {
  const TPointWeights p(X, Y, A);
  for (int32_t k = 0; k < 4; ++k)
    if (p.W[k]) Blend(p.IX + (k & 1), p.IY + (k >> 1), p.W[k]);
}

// The four blends of a point whose pixels all lie inside a map of whole
// bytes, without a test each; Pixel is the byte at Offset of pixel (ix, iy)
// and W the four weights in the point's order. Each byte becomes
// (old x (65535 - w) + colour x w) div 65535, the division done as a
// multiplication by kDiv65535 and a shift, spread over the sum so that the
// colour's share is one product per byte (ColorM: each colour byte times
// kDiv65535). A weight of 0 leaves a byte as it was and one of 65535 gives
// the colour, so no weight needs a case of its own; the four pixels differ,
// so their order does not matter.
template <unsigned Stride, unsigned Channels>
struct TInside {
  uint64_t ColorM[Channels]{};
  size_t RowBytes = 0;
  bool Grey = true;  // every colour byte the same: one colour share per pixel

  template <unsigned Offset>
  explicit TInside(const TByteBlend<Stride, Channels, Offset>& Blend) : RowBytes(Blend.P.RowBytes) {
    for (unsigned c = 0; c < Channels; ++c) {
      ColorM[c] = Blend.C[c] * kDiv65535;
      Grey = Grey && Blend.C[c] == Blend.C[0];
    }
  }
  // With IsGrey (only when Grey) the colour's share is worked out once per
  // pixel rather than once per byte.
  template <bool IsGrey = false>
  void Blend(uint8_t* Pixel, const uint32_t* W) const {
    uint64_t colorM[Channels];  // a copy the byte stores below cannot touch
    for (unsigned c = 0; c < Channels; ++c) colorM[c] = ColorM[c];
    uint8_t* const px[4] = {Pixel, Pixel + Stride, Pixel + RowBytes, Pixel + RowBytes + Stride};
#pragma GCC unroll 4
    for (int k = 0; k < 4; ++k) {
      const uint64_t w = W[k];
      const uint64_t keep = (65535 - w) * kDiv65535;
#pragma GCC unroll 4
      for (unsigned c = 0; c < Channels; ++c)
        px[k][c] = static_cast<uint8_t>((px[k][c] * keep + w * colorM[IsGrey ? 0 : c]) >> 47);
    }
  }
};

// The same for maps of whole bytes: a point whose four pixels lie inside the
// map blends them without a test each.
template <unsigned Stride, unsigned Channels, unsigned Offset>
inline void PlotWith(const TByteBlend<Stride, Channels, Offset>& Blend, float X, float Y, uint32_t A) {
  const TPointWeights p(X, Y, A);
  const TPlane& plane = Blend.P;
  if (p.IX < 0 || p.IY < 0 || static_cast<uint32_t>(p.IX) + 1 >= plane.Width ||
      static_cast<uint32_t>(p.IY) + 1 >= plane.Height) {
    PlotWith<TByteBlend<Stride, Channels, Offset>>(Blend, X, Y, A);
    return;
  }
  TInside<Stride, Channels>(Blend).Blend(
      plane.Bits + static_cast<size_t>(p.IY) * plane.RowBytes + static_cast<size_t>(p.IX) * Stride + Offset, p.W);
}

// Points gathered to be plotted together, in order. Room for four more
// keeps the groups of four of PlotPoints inside the arrays. The arrays are
// scratch, written before they are read (PlotPoints clears the end of its
// last group), so they are left uninitialised: a thick line makes one of
// these per call.
constexpr int32_t kPointBatch = 256;
struct TPoints {
  alignas(16) float X[kPointBatch + 4];
  alignas(16) float Y[kPointBatch + 4];
  int32_t Count = 0;
};

// PlotWith for each point, in order.
template <class B>
void PlotPoints(const B& Blend, TPoints& Pts, uint32_t A) {
  for (int32_t k = 0; k < Pts.Count; ++k) PlotWith(Blend, Pts.X[k], Pts.Y[k], A);
}

// The same for maps of whole bytes: first the corners and weights of all
// points, four at a time, then the points in order, each blended without
// tests when its four pixels lie inside the map. The first pass also asks
// for the rows the points will touch, so that they are at hand when the
// second gets there. Its steps are PlotWith's in 32-bit floats and
// integers, which give the same values here: x - floor(x) of a float is a
// float, times 128 exactly, rounded half to even as RoundEven does; each
// weight product stays below 2^30.
template <unsigned Stride, unsigned Channels, unsigned Offset>
void PlotPoints(const TByteBlend<Stride, Channels, Offset>& Blend, TPoints& Pts, uint32_t A) {
#if defined(__SSE2__)
  for (int32_t k = Pts.Count; k % 4 != 0; ++k) Pts.X[k] = Pts.Y[k] = 0;  // the last group's unused points
  const TPlane& plane = Blend.P;
  const __m128 k128 = _mm_set1_ps(128.0f);
  const __m128i c128 = _mm_set1_epi32(128), zero = _mm_setzero_si128(), a = _mm_set1_epi32(static_cast<int32_t>(A));
  // Corners with 0 <= ix <= Width-2 and 0 <= iy <= Height-2 are inside
  // (a NaN or a value out of range converts to INT32_MIN: outside).
  const __m128i lastX = _mm_set1_epi32(static_cast<int32_t>(plane.Width) - 2);
  const __m128i lastY = _mm_set1_epi32(static_cast<int32_t>(plane.Height) - 2);
  // 32-bit lanes below 2^15 multiply as 16-bit pairs; the products with A
  // (below 2^30) as two halves of 64-bit lanes.
  const auto weight = [&](__m128i U, __m128i V) {
    const __m128i uv = _mm_madd_epi16(U, V);
    const __m128i even = _mm_mul_epu32(uv, a), odd = _mm_mul_epu32(_mm_srli_epi64(uv, 32), a);
    return _mm_unpacklo_epi32(_mm_shuffle_epi32(_mm_srli_epi64(even, 14), 0x08),
                              _mm_shuffle_epi32(_mm_srli_epi64(odd, 14), 0x08));
  };
  const TInside<Stride, Channels> inside(Blend);
  alignas(16) uint32_t w[4][kPointBatch + 4];
  alignas(16) int32_t cx[kPointBatch + 4], cy[kPointBatch + 4], out[kPointBatch + 4];
  for (int32_t k = 0; k < Pts.Count; k += 4) {
    const __m128 x = _mm_load_ps(Pts.X + k), y = _mm_load_ps(Pts.Y + k);
    __m128i ix = _mm_cvttps_epi32(x), iy = _mm_cvttps_epi32(y);
    ix = _mm_add_epi32(ix, _mm_castps_si128(_mm_cmplt_ps(x, _mm_cvtepi32_ps(ix))));  // minus 1 below
    iy = _mm_add_epi32(iy, _mm_castps_si128(_mm_cmplt_ps(y, _mm_cvtepi32_ps(iy))));
    const __m128i fx = _mm_cvtps_epi32(_mm_mul_ps(_mm_sub_ps(x, _mm_cvtepi32_ps(ix)), k128));
    const __m128i fy = _mm_cvtps_epi32(_mm_mul_ps(_mm_sub_ps(y, _mm_cvtepi32_ps(iy)), k128));
    const __m128i gx = _mm_sub_epi32(c128, fx), gy = _mm_sub_epi32(c128, fy);
    _mm_store_si128(reinterpret_cast<__m128i*>(w[0] + k), weight(gx, gy));
    _mm_store_si128(reinterpret_cast<__m128i*>(w[1] + k), weight(fx, gy));
    _mm_store_si128(reinterpret_cast<__m128i*>(w[2] + k), weight(gx, fy));
    _mm_store_si128(reinterpret_cast<__m128i*>(w[3] + k), weight(fx, fy));
    _mm_store_si128(reinterpret_cast<__m128i*>(cx + k), ix);
    _mm_store_si128(reinterpret_cast<__m128i*>(cy + k), iy);
    _mm_store_si128(reinterpret_cast<__m128i*>(out + k),
                    _mm_or_si128(_mm_or_si128(_mm_cmplt_epi32(ix, zero), _mm_cmpgt_epi32(ix, lastX)),
                                 _mm_or_si128(_mm_cmplt_epi32(iy, zero), _mm_cmpgt_epi32(iy, lastY))));
  }
  // The first byte each point blends (nullptr: not inside).
  uint8_t* at[kPointBatch];
  for (int32_t k = 0; k < Pts.Count; ++k) {
    at[k] = nullptr;
    if (out[k]) continue;
    uint8_t* const p = plane.Bits + static_cast<size_t>(cy[k]) * plane.RowBytes + static_cast<size_t>(cx[k]) * Stride;
    _mm_prefetch(reinterpret_cast<const char*>(p), _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(p + plane.RowBytes), _MM_HINT_T0);
    at[k] = p + Offset;
  }
  const auto blendAll = [&](auto IsGrey) {
    for (int32_t k = 0; k < Pts.Count; ++k) {
      if (!at[k]) {
        PlotWith<TByteBlend<Stride, Channels, Offset>>(Blend, Pts.X[k], Pts.Y[k], A);
        continue;
      }
      const uint32_t pw[4] = {w[0][k], w[1][k], w[2][k], w[3][k]};
      inside.template Blend<decltype(IsGrey)::value>(at[k], pw);
    }
  };
  if (inside.Grey)
    blendAll(std::true_type{});
  else
    blendAll(std::false_type{});
#else
  for (int32_t k = 0; k < Pts.Count; ++k) PlotWith(Blend, Pts.X[k], Pts.Y[k], A);
#endif
}

// Plots the points gathered so far when fewer than N more fit.
template <class B>
inline void MakeRoom(const B& Blend, TPoints& Pts, uint32_t A, int32_t N) {
  if (Pts.Count > kPointBatch - N) {
    PlotPoints(Blend, Pts, A);
    Pts.Count = 0;
  }
}

// Adds (X, Y) to Pts, plotting the batch first when it is full.
template <class B>
inline void AddPoint(const B& Blend, TPoints& Pts, uint32_t A, float X, float Y) {
  MakeRoom(Blend, Pts, A, 1);
  Pts.X[Pts.Count] = X;
  Pts.Y[Pts.Count] = Y;
  ++Pts.Count;
}

// An anti-aliased line clipped to a map of MaxX x MaxY grown by one pixel.
struct TLine {
  double X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
  bool Clip(int32_t MaxX, int32_t MaxY) {
    return QueldeLow::ClipLineToRectF(X1, Y1, X2, Y2, QueldeLow::RectF(-1, -1, MaxX + 1.0, MaxY + 1.0));
  }
  // The cross stroke of length Width centred on (X, Y) across the unit
  // direction (DirX, DirY).
  static TLine Across(float X, float Y, float DirX, float DirY, float Width) {
    const float hx = DirY * Width / 2, hy = DirX * Width / 2;
    return TLine{static_cast<double>(X + hx), static_cast<double>(Y - hy), static_cast<double>(X - hx),
                 static_cast<double>(Y + hy)};
  }
};

// The samples of a clipped line: N = trunc(length*D) + 1 steps; Plot gets
// (i, x, y) for i = 0..N (from 1 with SkipFirst).
template <class F>
void LineSamples(const TLine& L, bool SkipFirst, float D, F&& Plot) {
  const double ex = L.X2 - L.X1, ey = L.Y2 - L.Y1;
  const double steps = std::trunc(std::sqrt(ex * ex + ey * ey) * D) + 1;
  if (!(steps >= 1) || steps > 1e12) return;
  const int64_t n = static_cast<int64_t>(steps);
  // A division by 1 gives the dividend: a stroke of one step (a thin line's)
  // skips it.
  const double sx = n == 1 ? ex : ex / n, sy = n == 1 ? ey : ey / n;
  for (int64_t i = SkipFirst ? 1 : 0; i <= n; ++i)
    Plot(i, static_cast<float>(L.X1 + i * sx), static_cast<float>(L.Y1 + i * sy));
}

// A block of cross strokes: their ends, and for each stroke that lies
// inside the map grown by one and has trunc(length*D) = 0, so that its two
// ends are its only samples, those samples as LineSamples places them
// (X1 + 0 x ex, then X1 + ex, ex = X2 - X1 being ex / 1).
// Scratch like TPoints: every array is written before it is read.
struct TStrokes {
  static constexpr int32_t kMax = 64;
  alignas(16) float AX[kMax], AY[kMax], BX[kMax], BY[kMax];
  alignas(16) float P1X[kMax], P1Y[kMax], P2X[kMax], P2Y[kMax];
  bool Single[kMax];

  // Single and the samples of the first Count strokes; Right and Bottom:
  // the map's last column and row plus one.
  void FindSingles(int32_t Count, double Right, double Bottom, float D) {
    int32_t k = 0;
#if defined(__SSE2__)
    const __m128d low = _mm_set1_pd(-1), right = _mm_set1_pd(Right), bottom = _mm_set1_pd(Bottom);
    const __m128d one = _mm_set1_pd(1), density = _mm_set1_pd(D), zero = _mm_setzero_pd();
    const auto pair = [](const float* V) {
      return _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(V))));
    };
    const auto put = [](float* V, __m128d X) { _mm_storel_epi64(reinterpret_cast<__m128i*>(V), _mm_castps_si128(_mm_cvtpd_ps(X))); };
    const auto within = [&](__m128d V, __m128d High) { return _mm_and_pd(_mm_cmpge_pd(V, low), _mm_cmple_pd(V, High)); };
    for (; k + 2 <= Count; k += 2) {
      const __m128d x1 = pair(AX + k), y1 = pair(AY + k), x2 = pair(BX + k), y2 = pair(BY + k);
      const __m128d ex = _mm_sub_pd(x2, x1), ey = _mm_sub_pd(y2, y1);
      const __m128d t = _mm_mul_pd(_mm_sqrt_pd(_mm_add_pd(_mm_mul_pd(ex, ex), _mm_mul_pd(ey, ey))), density);
      const __m128d ends = _mm_and_pd(_mm_and_pd(within(x1, right), within(y1, bottom)),
                                      _mm_and_pd(within(x2, right), within(y2, bottom)));
      const int bits = _mm_movemask_pd(_mm_and_pd(ends, _mm_and_pd(_mm_cmpgt_pd(t, low), _mm_cmplt_pd(t, one))));
      Single[k] = bits & 1;
      Single[k + 1] = (bits & 2) != 0;
      put(P1X + k, _mm_add_pd(x1, _mm_mul_pd(zero, ex)));
      put(P1Y + k, _mm_add_pd(y1, _mm_mul_pd(zero, ey)));
      put(P2X + k, _mm_add_pd(x1, ex));
      put(P2Y + k, _mm_add_pd(y1, ey));
    }
#endif
    for (; k < Count; ++k) {
      const double x1 = AX[k], y1 = AY[k], x2 = BX[k], y2 = BY[k];
      const double ex = x2 - x1, ey = y2 - y1, t = std::sqrt(ex * ex + ey * ey) * D;
      Single[k] = x1 >= -1 && x1 <= Right && y1 >= -1 && y1 <= Bottom && x2 >= -1 && x2 <= Right && y2 >= -1 &&
                  y2 <= Bottom && t > -1 && t < 1;
      P1X[k] = static_cast<float>(x1 + 0 * ex), P1Y[k] = static_cast<float>(y1 + 0 * ey);
      P2X[k] = static_cast<float>(x1 + ex), P2Y[k] = static_cast<float>(y1 + ey);
    }
  }
};

// The cross strokes of DrawThickLine, each an undashed line of density D.
// True when any stroke reached the map. The ends, lengths and steps of a
// block of strokes are worked out together (loops the compiler runs on
// vectors), with the same operations in the same precision as TLine::Across
// and LineSamples; a stroke whose ends lie inside the map grown by one needs
// no clipping, as clipping would leave it as it is. The samples of many
// strokes are then plotted together, in the same order.
template <class B>
bool ThickWith(const B& Blend, int32_t MaxX, int32_t MaxY, bool Taper, float X1, float Y1, float X2, float Y2,
               uint32_t A, float Width, float D) {
  const double dx = static_cast<double>(X2) - X1, dy = static_cast<double>(Y2) - Y1;
  const double l = std::sqrt(dx * dx + dy * dy);
  if (!(l > 0)) return false;
  const double steps = std::trunc(l * D);
  if (!(steps >= 1) || steps > 1e12) return false;
  const int64_t n = static_cast<int64_t>(steps);
  const double dn = static_cast<double>(n);  // exact, as every count of strokes here
  const float ux = static_cast<float>(dx / l), uy = static_cast<float>(dy / l);
  const double right = MaxX + 1.0, bottom = MaxY + 1.0;
  TStrokes strokes;
  TPoints pts;
  bool drawn = false;
  for (int64_t first = 0; first <= n; first += TStrokes::kMax) {
    const int32_t count = static_cast<int32_t>(std::min<int64_t>(TStrokes::kMax, n - first + 1));
    const double d0 = static_cast<double>(first);
    float* const ax = strokes.AX;
    float* const ay = strokes.AY;
    float* const bx = strokes.BX;
    float* const by = strokes.BY;
    for (int32_t k = 0; k < count; ++k) {
      const double di = d0 + k;
      const float px = static_cast<float>(X1 + di * dx / dn), py = static_cast<float>(Y1 + di * dy / dn);
      const float w = Taper ? static_cast<float>((dn - di) / dn * Width) : Width;
      const float hx = uy * w / 2, hy = ux * w / 2;
      ax[k] = px + hx, ay[k] = py - hy, bx[k] = px - hx, by[k] = py + hy;
    }
    strokes.FindSingles(count, right, bottom, D);
    for (int32_t k = 0; k < count; ++k) {
      if (strokes.Single[k]) {
        drawn = true;
        MakeRoom(Blend, pts, A, 2);
        pts.X[pts.Count] = strokes.P1X[k], pts.Y[pts.Count] = strokes.P1Y[k];
        pts.X[pts.Count + 1] = strokes.P2X[k], pts.Y[pts.Count + 1] = strokes.P2Y[k];
        pts.Count += 2;
        continue;
      }
      TLine line{ax[k], ay[k], bx[k], by[k]};
      if (!line.Clip(MaxX, MaxY)) continue;
      drawn = true;
      LineSamples(line, false, D, [&](int64_t, float X, float Y) { AddPoint(Blend, pts, A, X, Y); });
    }
  }
  PlotPoints(Blend, pts, A);
  return drawn;
}

// A round dab: the weight of a pixel at distance D from the centre.
struct TDabShape {
  float R = 0, S = 0, Alpha = 0, Ri = 0, Ri2 = 0, Sigma2 = 0;

  TDabShape(float Radius, float Soft, float A)
      : R(Radius), S(Soft), Alpha(A), Ri(std::max(0.0f, Radius - Soft - 1)), Ri2(std::max(0.0f, Radius - Soft - 2)) {
    const float sigma = Soft / 3;
    Sigma2 = sigma * sigma;
  }

  template <int Mode>
  uint32_t WeightAt(float D) const {
    if constexpr (Mode == 0) {  // ring
      if (D < Ri2 || D > R + 1) return 0;
      if (D > R) return static_cast<uint32_t>(WeightOf((1 - (D - R)) * Alpha));
      if (D < Ri) return static_cast<uint32_t>(WeightOf((1 - (Ri - D)) * Alpha));
      return static_cast<uint32_t>(WeightOf(Alpha));
    } else {  // soft (the cone is worked out a row at a time, see ConeAlphas)
      if (D <= Ri) return static_cast<uint32_t>(WeightOf(Alpha));
      const float e = (D - Ri) * (D - Ri) / Sigma2;
      // exp(-e/2) > 0.002 needs e < 12.43; far beyond, skip the exponential.
      if (!(e < 13.0f)) return 0;
      const float g = std::exp(-e / 2);
      return g > 0.002f ? static_cast<uint32_t>(WeightOf(g * Alpha)) : 0;
    }
  }

  // A distance past which a mode paints nothing: the ring's R + 1, the
  // cone's R, the soft dab's Ri + sqrt(13) sigma (where e reaches 13); with a
  // margin far above what the float steps of a pixel's distance and its e
  // can be off (a few parts in 10^7).
  double Reach(int Mode) const {
    const double r = Mode == 0 ? R + 1.0 : Mode == 1 ? R : Ri + std::sqrt(13.0 * Sigma2);
    return r * (1 + 1e-5) + 1e-3;
  }
};

#if defined(__SSE2__)
// The lane operations of the dab's work (pixelmapDabLanes.inc) on SSE2's
// four lanes.
struct TLanes4 {
  static constexpr int32_t N = 4;
  using F = __m128;
  using I = __m128i;
  static F Splat(float X) { return _mm_set1_ps(X); }
  // Splat for a constant made before a loop. The compiler is not told what
  // it holds: else it rebuilds it from a scalar at every use in a loop that
  // has run out of registers, where it could take it from memory.
  static F Constant(float X) {
    F v = _mm_set1_ps(X);
    __asm__("" : "+x"(v));
    return v;
  }
  static F Load(const float* P) { return _mm_loadu_ps(P); }
  static void Store(float* P, F V) { _mm_storeu_ps(P, V); }
  static F Add(F A, F B) { return _mm_add_ps(A, B); }
  static F Sub(F A, F B) { return _mm_sub_ps(A, B); }
  static F Mul(F A, F B) { return _mm_mul_ps(A, B); }
  static F Div(F A, F B) { return _mm_div_ps(A, B); }
  static F Sqrt(F A) { return _mm_sqrt_ps(A); }
  static F And(F A, F B) { return _mm_and_ps(A, B); }
  static F AndNot(F A, F B) { return _mm_andnot_ps(A, B); }  // (not A) and B
  static F Or(F A, F B) { return _mm_or_ps(A, B); }
  static F Abs(F A) { return _mm_andnot_ps(_mm_set1_ps(-0.0f), A); }
  static F Gt(F A, F B) { return _mm_cmpgt_ps(A, B); }
  static F Ge(F A, F B) { return _mm_cmpge_ps(A, B); }
  static F Lt(F A, F B) { return _mm_cmplt_ps(A, B); }
  static F Le(F A, F B) { return _mm_cmple_ps(A, B); }
  static int Mask(F A) { return _mm_movemask_ps(A); }
  static I Round(F A) { return _mm_cvtps_epi32(A); }  // nearest, ties to even
  static I Trunc(F A) { return _mm_cvttps_epi32(A); }
  static F ToFloat(I A) { return _mm_cvtepi32_ps(A); }
  static F AsF(I A) { return _mm_castsi128_ps(A); }
  static I AsI(F A) { return _mm_castps_si128(A); }
  static I SplatI(int32_t X) { return _mm_set1_epi32(X); }
  static I Splat16(int16_t X) { return _mm_set1_epi16(X); }
  static I Steps() { return _mm_setr_epi32(0, 1, 2, 3); }
  // -1 in the first Count lanes, 0 in the others.
  static I FirstLanes(int32_t Count) { return _mm_cmpgt_epi32(_mm_set1_epi32(Count), Steps()); }
  static I LoadI(const void* P) { return _mm_loadu_si128(static_cast<const __m128i*>(P)); }
  static void StoreI(void* P, I A) { _mm_storeu_si128(static_cast<__m128i*>(P), A); }
  static bool AllZero(I A) { return _mm_movemask_epi8(_mm_cmpeq_epi32(A, _mm_setzero_si128())) == 0xFFFF; }
  static I AddI(I A, I B) { return _mm_add_epi32(A, B); }
  static I AndI(I A, I B) { return _mm_and_si128(A, B); }
  static I OrI(I A, I B) { return _mm_or_si128(A, B); }
  static I AndNotI(I A, I B) { return _mm_andnot_si128(A, B); }
  static I EqI(I A, I B) { return _mm_cmpeq_epi32(A, B); }
  template <int S>
  static I SllI(I A) { return _mm_slli_epi32(A, S); }
  template <int S>
  static I SrlI(I A) { return _mm_srli_epi32(A, S); }
  static I MulLo16(I A, I B) { return _mm_mullo_epi16(A, B); }
  static I MulHiU16(I A, I B) { return _mm_mulhi_epu16(A, B); }
  static I MAdd16(I A, I B) { return _mm_madd_epi16(A, B); }
  static I Min16(I A, I B) { return _mm_min_epi16(A, B); }
};

namespace lanes4 {
using V = TLanes4;
#include "foundation/pixelmapDabLanes.inc"
} // namespace lanes4
#endif

// The same on AVX2's eight lanes, compiled for AVX2 and taken only where
// the processor has it.
#if defined(PIXELMAP_AVX2)
PIXELMAP_AVX2_BEGIN

struct TLanes8 {
  static constexpr int32_t N = 8;
  using F = __m256;
  using I = __m256i;
  static F Splat(float X) { return _mm256_set1_ps(X); }
  static F Constant(float X) {
    F v = _mm256_set1_ps(X);
    __asm__("" : "+x"(v));
    return v;
  }
  static F Load(const float* P) { return _mm256_loadu_ps(P); }
  static void Store(float* P, F V) { _mm256_storeu_ps(P, V); }
  static F Add(F A, F B) { return _mm256_add_ps(A, B); }
  static F Sub(F A, F B) { return _mm256_sub_ps(A, B); }
  static F Mul(F A, F B) { return _mm256_mul_ps(A, B); }
  static F Div(F A, F B) { return _mm256_div_ps(A, B); }
  static F Sqrt(F A) { return _mm256_sqrt_ps(A); }
  static F And(F A, F B) { return _mm256_and_ps(A, B); }
  static F AndNot(F A, F B) { return _mm256_andnot_ps(A, B); }
  static F Or(F A, F B) { return _mm256_or_ps(A, B); }
  static F Abs(F A) { return _mm256_andnot_ps(_mm256_set1_ps(-0.0f), A); }
  static F Gt(F A, F B) { return _mm256_cmp_ps(A, B, _CMP_GT_OS); }
  static F Ge(F A, F B) { return _mm256_cmp_ps(A, B, _CMP_GE_OS); }
  static F Lt(F A, F B) { return _mm256_cmp_ps(A, B, _CMP_LT_OS); }
  static F Le(F A, F B) { return _mm256_cmp_ps(A, B, _CMP_LE_OS); }
  static int Mask(F A) { return _mm256_movemask_ps(A); }
  static I Round(F A) { return _mm256_cvtps_epi32(A); }
  static I Trunc(F A) { return _mm256_cvttps_epi32(A); }
  static F ToFloat(I A) { return _mm256_cvtepi32_ps(A); }
  static F AsF(I A) { return _mm256_castsi256_ps(A); }
  static I AsI(F A) { return _mm256_castps_si256(A); }
  static I SplatI(int32_t X) { return _mm256_set1_epi32(X); }
  static I Splat16(int16_t X) { return _mm256_set1_epi16(X); }
  static I Steps() { return _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7); }
  static I FirstLanes(int32_t Count) { return _mm256_cmpgt_epi32(_mm256_set1_epi32(Count), Steps()); }
  static I LoadI(const void* P) { return _mm256_loadu_si256(static_cast<const __m256i*>(P)); }
  static void StoreI(void* P, I A) { _mm256_storeu_si256(static_cast<__m256i*>(P), A); }
  static bool AllZero(I A) { return _mm256_testz_si256(A, A) != 0; }
  static I AddI(I A, I B) { return _mm256_add_epi32(A, B); }
  static I AndI(I A, I B) { return _mm256_and_si256(A, B); }
  static I OrI(I A, I B) { return _mm256_or_si256(A, B); }
  static I AndNotI(I A, I B) { return _mm256_andnot_si256(A, B); }
  static I EqI(I A, I B) { return _mm256_cmpeq_epi32(A, B); }
  template <int S>
  static I SllI(I A) { return _mm256_slli_epi32(A, S); }
  template <int S>
  static I SrlI(I A) { return _mm256_srli_epi32(A, S); }
  static I MulLo16(I A, I B) { return _mm256_mullo_epi16(A, B); }
  static I MulHiU16(I A, I B) { return _mm256_mulhi_epu16(A, B); }
  static I MAdd16(I A, I B) { return _mm256_madd_epi16(A, B); }
  static I Min16(I A, I B) { return _mm256_min_epi16(A, B); }
};

namespace lanes8 {
using V = TLanes8;
#include "foundation/pixelmapDabLanes.inc"

// A soft dab through the painting blend on eight lanes.
void SoftPaintDab(const TARGBPaintBlend& Blend, int32_t Width, int32_t Height, const TDabShape& Shape, float CX,
                  float CY) {
  DabWith<2>(Blend, Width, Height, Shape, CX, CY, TSoftWeights(Shape));
}
} // namespace lanes8

PIXELMAP_AVX2_END
#endif

std::atomic<int32_t> gDabLanes{0};  // 0: the default

// The weights of a ring and of a cone by distance, W[k] for D[k], k below
// Count (a multiple of 4): made once per dab, used on each batch of its
// pixels. The soft dab's are TSoftWeights, with the lanes below.
template <int Mode>
class TDabWeights;

// The ring's, one at a time.
template <>
class TDabWeights<0> {
public:
  explicit TDabWeights(const TDabShape& Shape) : FShape(Shape) {}
  void operator()(const float* D, int32_t Count, uint32_t* W) const {
    for (int32_t k = 0; k < Count; ++k) W[k] = FShape.WeightAt<0>(D[k]);
  }

private:
  const TDabShape& FShape;
};

// The cone's, WeightOf(min((R-d)/S, 1) * Alpha), four at a time (no NaN can
// arise from finite distances, so min_ps agrees with std::min; WeightOf's
// product is made in double and rounded by the same conversion).
template <>
class TDabWeights<1> {
public:
  explicit TDabWeights(const TDabShape& Shape) : FShape(Shape) {}
  void operator()(const float* D, int32_t Count, uint32_t* W) const {
    int32_t k = 0;
#if defined(__SSE2__)
    const __m128 r = _mm_set1_ps(FShape.R), s = _mm_set1_ps(FShape.S), one = _mm_set1_ps(1.0f);
    const __m128 alpha = _mm_set1_ps(FShape.Alpha), zero = _mm_setzero_ps();
    const __m128d scale = _mm_set1_pd(65535.0);
    for (; k + 4 <= Count; k += 4) {
      const __m128 v = _mm_mul_ps(_mm_min_ps(_mm_div_ps(_mm_sub_ps(r, _mm_loadu_ps(D + k)), s), one), alpha);
      const __m128i lo = _mm_cvtpd_epi32(_mm_mul_pd(_mm_cvtps_pd(v), scale));
      const __m128i hi = _mm_cvtpd_epi32(_mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(v, v)), scale));
      const __m128i full = _mm_castps_si128(_mm_cmpge_ps(v, one));
      const __m128i w = _mm_or_si128(_mm_andnot_si128(full, _mm_unpacklo_epi64(lo, hi)),
                                     _mm_and_si128(full, _mm_set1_epi32(65535)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(W + k),
                       _mm_and_si128(w, _mm_castps_si128(_mm_cmpgt_ps(v, zero))));
    }
#endif
    for (; k < Count; ++k)
      W[k] = static_cast<uint32_t>(WeightOf(std::min((FShape.R - D[k]) / FShape.S, 1.0f) * FShape.Alpha));
  }

private:
  const TDabShape& FShape;
};

#if !defined(__SSE2__)
// Without SSE2, one pixel at a time.
template <int Mode, class B>
void DabWith(const B& Blend, int32_t Width, int32_t Height, const TDabShape& Shape, float CX, float CY) {
  const float r = Shape.R;
  const int32_t x0 = FloorIn(CX - r, 0, Width), x1 = CeilIn(CX + r, -1, Width - 1);
  const int32_t y0 = FloorIn(CY - r, 0, Height), y1 = CeilIn(CY + r, -1, Height - 1);
  for (int32_t y = y0; y <= y1; ++y)
    for (int32_t x = x0; x <= x1; ++x)
      if (const uint32_t w = Shape.WeightAt<Mode>(Low::DistanceF(static_cast<float>(x), static_cast<float>(y), CX, CY)))
        Blend(x, y, w);
}
#endif

} // namespace

// ---- TPixelMap -------------------------------------------------------------------------------------

void TPixelMap::PlotAA(float X, float Y, float Alpha) {
  if (!(Alpha > 0) || !Usable(X) || !Usable(Y)) return;
  const uint32_t a = static_cast<uint32_t>(WeightOf(Alpha));
  WithBlend(*this, FColor, [&](const auto& blend) { PlotWith(blend, X, Y, a); });
}

void TPixelMap::DrawLineAA(bool SkipFirst, int32_t DashPeriod, float X1, float Y1, float X2, float Y2, float Alpha,
                           float Density) {
  if (IsEmpty() || !Usable(X1) || !Usable(Y1) || !Usable(X2) || !Usable(Y2)) return;
  TLine line{X1, Y1, X2, Y2};
  if (!line.Clip(MaxX(), MaxY())) return;
  const float d = Density == -1 ? LineDensity : Density;
  SaveColor(6);  // the dashes change the current colour; it comes back from here
  const uint32_t a = static_cast<uint32_t>(WeightOf(Alpha));
  if (DashPeriod <= 0) {
    WithBlend(*this, FColor, [&](const auto& blend) {
      TPoints pts;
      LineSamples(line, SkipFirst, d, [&](int64_t, float X, float Y) { AddPoint(blend, pts, a, X, Y); });
      PlotPoints(blend, pts, a);
    });
    return;
  }
  // Dashes: the colour of slot 0 for even runs of DashPeriod points, slot 1
  // for odd ones. The map's blend type is the same for both colours.
  WithBlend(*this, FSlots[0], [&](const auto& even) {
    const auto odd = std::decay_t<decltype(even)>(*this, FSlots[1]);
    LineSamples(line, SkipFirst, d, [&](int64_t I, float X, float Y) {
      if ((I / DashPeriod) % 2 == 0)
        PlotWith(even, X, Y, a);
      else
        PlotWith(odd, X, Y, a);
    });
  });
}

void TPixelMap::StrokeAcross(float X, float Y, float DirX, float DirY, float Alpha, float Width, float Density) {
  const TLine l = TLine::Across(X, Y, DirX, DirY, Width);
  DrawLineAA(false, 0, static_cast<float>(l.X1), static_cast<float>(l.Y1), static_cast<float>(l.X2),
             static_cast<float>(l.Y2), Alpha, Density);
}

void TPixelMap::DrawThickLine(bool Taper, float X1, float Y1, float X2, float Y2, float Alpha, float Width,
                              float Density) {
  if (IsEmpty() || !Usable(X1) || !Usable(Y1) || !Usable(X2) || !Usable(Y2) || !Usable(Width)) return;
  const float d = Density == -1 ? LineDensity : Density;
  const uint32_t a = static_cast<uint32_t>(WeightOf(Alpha));
  bool drawn = false;
  WithBlend(*this, FColor, [&](const auto& blend) {
    drawn = ThickWith(blend, MaxX(), MaxY(), Taper, X1, Y1, X2, Y2, a, Width, d);
  });
  if (drawn) SaveColor(6);  // as each cross stroke's line does
}

void TPixelMap::DrawArrow(float X1, float Y1, float X2, float Y2, float ShaftWidth, float HeadLength,
                          float HeadWidth, float Alpha, float Density) {
  if (IsEmpty() || !Usable(X1) || !Usable(Y1) || !Usable(X2) || !Usable(Y2) || !Usable(HeadLength)) return;
  double x1 = X1, y1 = Y1, x2 = X2, y2 = Y2;
  if (!QueldeLow::ClipLineToRectF(x1, y1, x2, y2, QueldeLow::RectF(-4, -4, MaxX() + 4.0, MaxY() + 4.0))) return;
  const double len = std::sqrt((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1));
  if (!(len > 0)) return;
  const double bx = x2 - (x2 - x1) / len * HeadLength, by = y2 - (y2 - y1) / len * HeadLength;
  DrawThickLine(false, static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(bx),
                static_cast<float>(by), Alpha, ShaftWidth, Density);
  DrawThickLine(true, static_cast<float>(bx), static_cast<float>(by), static_cast<float>(x2),
                static_cast<float>(y2), Alpha, HeadWidth, Density);
}

void TPixelMap::DrawDab(int32_t Mode, float CX, float CY, float R, float S, float Alpha) {
  if (!(S > 0) || Mode < 0 || Mode > 2 || IsEmpty() || !Usable(CX) || !Usable(CY) || !Usable(R) || !Usable(S) ||
      !(Alpha > 0))
    return;
  const TDabShape shape(R, S, Alpha);
  WithBlend(*this, FColor, [&](const auto& blend) {
#if defined(PIXELMAP_AVX2)
    if constexpr (std::is_same_v<std::decay_t<decltype(blend)>, TARGBPaintBlend>) {
      if (Mode == 2 && gDabLanes.load(std::memory_order_relaxed) != 4 && HasAvx2()) {
        lanes8::SoftPaintDab(blend, Width(), Height(), shape, CX, CY);
        return;
      }
    }
#endif
#if defined(__SSE2__)
    if (Mode == 0)
      lanes4::DabWith<0>(blend, Width(), Height(), shape, CX, CY, TDabWeights<0>(shape));
    else if (Mode == 1)
      lanes4::DabWith<1>(blend, Width(), Height(), shape, CX, CY, TDabWeights<1>(shape));
    else
      lanes4::DabWith<2>(blend, Width(), Height(), shape, CX, CY, lanes4::TSoftWeights(shape));
#else
    if (Mode == 0)
      DabWith<0>(blend, Width(), Height(), shape, CX, CY);
    else if (Mode == 1)
      DabWith<1>(blend, Width(), Height(), shape, CX, CY);
    else
      DabWith<2>(blend, Width(), Height(), shape, CX, CY);
#endif
  });
}

void TPixelMap::SetDabLanes(int32_t N) { gDabLanes.store(N == 4 ? 4 : 0, std::memory_order_relaxed); }

// ---- Painting through a mask ---------------------------------------------------------------------

namespace {

// Runs Fn(pixel, m) over the clipped block for every coverage m > 0, where
// m = mask * a div 255.
template <class F>
void ThroughMask(TPixelMapARGB& Map, int32_t SX, int32_t SY, int32_t DX, int32_t DY, int32_t W, int32_t H,
                 float Opacity, const TPixelMapGray& Mask, F&& Fn) {
  if (Map.IsEmpty() || Mask.IsEmpty()) return;
  if (!ClipBlock(SX, SY, DX, DY, W, H, Mask.Width(), Mask.Height(), Map.Width(), Map.Height())) return;
  const uint32_t a = OpacityByte(Opacity);
  if (a == 0) return;
  for (int32_t j = 0; j < H; ++j) {
    const uint8_t* m = Mask.PixelAddr(SX, SY + j);
    uint8_t* p = Map.PixelAddr(DX, DY + j);
    for (int32_t i = 0; i < W; ++i, p += 4)
      if (const uint32_t k = m[i] * a / 255) Fn(p, k);
  }
}

} // namespace

void TPixelMapARGB::PaintThroughMask(int32_t SX, int32_t SY, int32_t DX, int32_t DY, int32_t W, int32_t H,
                                     TColor Color, float Opacity, const TPixelMapGray& Mask) {
  const uint32_t c[3] = {Color::BlueOf(Color), Color::GreenOf(Color), Color::RedOf(Color)};
  ThroughMask(*this, SX, SY, DX, DY, W, H, Opacity, Mask, [&](uint8_t* P, uint32_t M) {
    if (M >= 255) {
      P[0] = static_cast<uint8_t>(c[0]);
      P[1] = static_cast<uint8_t>(c[1]);
      P[2] = static_cast<uint8_t>(c[2]);
      P[3] = 255;
      return;
    }
    const uint32_t kept = (255 - M) * P[3] / 255;  // what remains of the old alpha
    const uint32_t alpha = kept + M;
    for (int k = 0; k < 3; ++k) P[k] = static_cast<uint8_t>(DivSmall(P[k] * kept + c[k] * M, alpha));
    P[3] = static_cast<uint8_t>(alpha);
  });
}

void TPixelMapARGB::EraseThroughMask(int32_t SX, int32_t SY, int32_t DX, int32_t DY, int32_t W, int32_t H,
                                     float Opacity, const TPixelMapGray& Mask) {
  ThroughMask(*this, SX, SY, DX, DY, W, H, Opacity, Mask, [](uint8_t* P, uint32_t M) {
    P[3] = M >= 255 ? 0 : static_cast<uint8_t>((255 - M) * P[3] / 255);
  });
}
