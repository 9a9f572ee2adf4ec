#pragma once
// Perspective mapping: a scan-line filler for quadrilaterals (TFillSq) that
// does no pixel work itself but calls hooks per row span, per finished row
// and per corner, and TPers, a filler that maps every destination pixel back
// into a source through a 3 x 3 homography solved from four point pairs,
// samples it n x n times and writes the average. The warps of the drawing
// board fill many small quadrilaterals through it.
//
// Exactness: the homography and the sample positions are 32-bit floats
// stepped in a fixed order (see the routines), so a warp gives the same
// pixels on every machine.

#include <array>
#include <cmath>
#include <cstdint>

#include "foundation/Low.h"

// A point of the mapping, in 32-bit floats.
struct TPersPoint {
  float X = 0.0f;
  float Y = 0.0f;
};

class TFillSq {
public:
  // Corners are clamped to +-CornerLimit before filling, so a wild corner
  // costs at most that many rows and columns.
  static constexpr int32_t CornerLimit = 30000;

  TFillSq() = default;
  TFillSq(const TFillSq&) = delete;
  TFillSq& operator=(const TFillSq&) = delete;
  virtual ~TFillSq() = default;

  int32_t ClipLeft = 0;       // leftmost column that may be plotted
  int32_t ClipRight = 10000;  // rightmost column
  int32_t ClipTop = 0;        // first row that may be plotted
  int32_t ClipBottom = 10000; // last row
  bool RowHook = true;        // RowDone after every clipped row
  bool SourceSeen = false;    // cleared by FillQuad, set by source readers

  void SetClip(int32_t Left, int32_t Top, int32_t Right, int32_t Bottom);

  // Fills the quadrilateral P0..P3, corners in order around it: Corner for
  // each corner, then row by row the span between the first and the last
  // active edge (widened by 0.3 pixel each side, clipped), then RowDone. A
  // quadrilateral on one row plots that row from the least to the greatest
  // corner X, unclipped, without RowDone.
  void FillQuad(int32_t X0, int32_t Y0, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, int32_t X3, int32_t Y3);

  // ---- Hooks (all empty here) ----
  // One covered pixel.
  virtual void Plot(int32_t X, int32_t Y);
  // The pixels XL..XR of row Y, left to right (XL <= XR): Plot for each
  // here. Fillers that work on whole spans override this one.
  virtual void PlotSpan(int32_t XL, int32_t XR, int32_t Y);
  // After a clipped row, with its span (XL, Y, XR, Y).
  virtual void RowDone(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2);
  // Each of the four corners, before any pixel.
  virtual void Corner(int32_t X, int32_t Y);
};

// 100000 when |V| >= 100000 or V is not a number, else V rounded to the
// nearest integer, halves to even.
namespace perspect {
inline int32_t ClampCoord(float V) {
  if (!(std::fabs(V) < 100000.0f)) return 100000;
  return static_cast<int32_t>(std::rint(V));
}
} // namespace perspect

class TPers : public TFillSq {
public:
  // a, b, c, d, e, f, g, h, i from destination to source: with
  // w = g x + h y + i, the source of (x, y) is ((a x + b y + c) / w,
  // (d x + e y + f) / w). All 0 until SetQuads, which sets i to 1.
  std::array<float, 9> H{};
  int32_t Supersample = 2;  // n: samples per pixel along each axis

  // Solves H so that every Dst[k] maps onto Src[k].
  void SetQuads(const std::array<TPersPoint, 4>& Src, const std::array<TPersPoint, 4>& Dst);
  // SetQuads with (SX0, SY0) .. (SX3, SY3) as Src and (DX0, DY0) .. as Dst.
  void SetMapping(float SX0, float SY0, float SX1, float SY1, float SX2, float SY2, float SX3, float SY3, float DX0,
                  float DY0, float DX1, float DY1, float DX2, float DY2, float DX3, float DY3);

  // One destination pixel: the n x n samples from its top-left corner on,
  // through ReadSource, averaged byte by byte (truncating) and written with
  // WritePixel; with SkipTransparent samples whose byte 3 is 0 are left out.
  // Nothing is written when no sample counts (or n < 1).
  void PlotPixel(int32_t X, int32_t Y, bool SkipTransparent);
  void PlotOpaque(int32_t X, int32_t Y) { PlotPixel(X, Y, false); }
  void PlotSkipTransparent(int32_t X, int32_t Y) { PlotPixel(X, Y, true); }

  void Plot(int32_t X, int32_t Y) override { PlotPixel(X, Y, false); }
  // $FFFFFFFF, and SourceSeen := true.
  virtual uint32_t ReadSource(int32_t X, int32_t Y);
  // Nothing here.
  virtual void WritePixel(int32_t X, int32_t Y, uint32_t Pixel);

protected:
  // The pixels XL..XR of row Y as PlotPixel makes them, with Read (X, Y) ->
  // pixel and Write (X, Y, pixel) as plain callables, so that a copier can
  // fill a span without a virtual call per sample. PlotPixel is this with
  // the virtual hooks.
  template <class TRead, class TWrite>
  void PlotSpanWith(int32_t XL, int32_t XR, int32_t Y, bool SkipTransparent, TRead&& Read, TWrite&& Write);
};

// ---- The sampling loop ---------------------------------------------------------------
// Order of the float steps: for pixel (X, Y) the numerators start at
// (X*a + c) + Y*b, (X*d + f) + Y*e and (X*g + i) + Y*h; sample row j starts
// from there plus j additions of b/n, e/n and h/n, and each further sample of
// a row adds a/n, d/n and g/n. Every step is one rounded float operation.
template <class TRead, class TWrite>
void TPers::PlotSpanWith(int32_t XL, int32_t XR, int32_t Y, bool SkipTransparent, TRead&& Read, TWrite&& Write) {
  const int32_t n = Supersample;
  if (n < 1) return;
  const float a = H[0], b = H[1], c = H[2], d = H[3], e = H[4], f = H[5], g = H[6], h = H[7], i = H[8];
  const float fy = static_cast<float>(Y);
  const float yb = fy * b, ye = fy * e, yh = fy * h;
  if (n == 1) {
    for (int64_t x = XL; x <= XR; ++x) {
      const int32_t X = static_cast<int32_t>(x);
      const float fx = static_cast<float>(X);
      const float w = (fx * g + i) + yh;
      if (w == 0.0f) continue;
      const float u = (fx * a + c) + yb;
      const float v = (fx * d + f) + ye;
      const uint32_t p = Read(perspect::ClampCoord(u / w), perspect::ClampCoord(v / w));
      if (!SkipTransparent || (p >> 24) != 0) Write(X, Y, p);
    }
    return;
  }
  const float fn = static_cast<float>(n);
  const float an = a / fn, bn = b / fn, dn = d / fn, en = e / fn, gn = g / fn, hn = h / fn;
  for (int64_t x = XL; x <= XR; ++x) {
    const int32_t X = static_cast<int32_t>(x);
    const float fx = static_cast<float>(X);
    float ur = (fx * a + c) + yb, vr = (fx * d + f) + ye, wr = (fx * g + i) + yh;
    uint64_t s0 = 0, s1 = 0, s2 = 0, s3 = 0, count = 0;
    for (int32_t j = 0; j < n; ++j, ur += bn, vr += en, wr += hn) {
      if (wr == 0.0f) continue;  // the row's first sample decides for the row
      float u = ur, v = vr, w = wr;
      for (int32_t k = 0; k < n; ++k, u += an, v += dn, w += gn) {
        if (w == 0.0f) continue;
        const uint32_t p = Read(perspect::ClampCoord(u / w), perspect::ClampCoord(v / w));
        if (SkipTransparent && (p >> 24) == 0) continue;
        s0 += p & 0xFFu;
        s1 += (p >> 8) & 0xFFu;
        s2 += (p >> 16) & 0xFFu;
        s3 += p >> 24;
        ++count;
      }
    }
    if (count == 0) continue;
    Write(X, Y,
          static_cast<uint32_t>(s0 / count) | static_cast<uint32_t>(s1 / count) << 8 |
              static_cast<uint32_t>(s2 / count) << 16 | static_cast<uint32_t>(s3 / count) << 24);
  }
}
