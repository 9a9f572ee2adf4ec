#include "board/SondalLow.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "board/QldFilter.h"
#include "foundation/RowPool.h"

namespace SondalLow {

double Lerp(double A, double B, double T) { return A * (1 - T) + B * T; }

// ---- Blur ----------------------------------------------------------------------------------

namespace {

// One pass of the blur: every row (Rows) or every column smoothed as
// TGaussian2 would, a few lines at a time so that the recursions of
// neighbouring lines run side by side. Columns are taken as strips of
// neighbouring pixels, which keeps the reads and writes in whole rows.
// Bands of lines go to the row pool: a band reads and writes only its own
// lines, and a line comes out the same whichever band or group holds it.
void BlurPass(TPixelMap& Map, bool Rows, int32_t Radius, long double A) {
  const size_t bpp = Map.BytesPerPixel();
  const int32_t lines = Rows ? Map.Height() : Map.Width();
  const size_t len = static_cast<size_t>(Rows ? Map.Width() : Map.Height());
  const size_t group = bpp == 1 ? 4 : 2;
  const size_t pad = static_cast<size_t>(Radius);
  const size_t n = len + 2 * pad;
  auto band = [&](int32_t First, int32_t Last) {
    std::vector<uint8_t> buf(n * group * bpp);
    std::vector<long double> sums(n * group * bpp);
    for (int32_t l0 = First; l0 < Last; l0 += static_cast<int32_t>(group)) {
      const size_t g = std::min(group, static_cast<size_t>(Last - l0));
      const size_t k = g * bpp;  // bytes of one sample of the group
      std::memset(buf.data(), 0, pad * k);
      std::memset(buf.data() + (pad + len) * k, 0, pad * k);
      uint8_t* mid = buf.data() + pad * k;
      if (Rows) {
        for (size_t gi = 0; gi < g; ++gi) {
          const uint8_t* row = Map.ScanLine(l0 + static_cast<int32_t>(gi));
          for (size_t i = 0; i < len; ++i) std::memcpy(mid + i * k + gi * bpp, row + i * bpp, bpp);
        }
      } else {
        for (size_t i = 0; i < len; ++i) std::memcpy(mid + i * k, Map.PixelAddr(l0, static_cast<int32_t>(i)), k);
      }
      QldFilter::SmoothLines(buf.data(), n, static_cast<int32_t>(k), A, sums.data());
      if (Rows) {
        for (size_t gi = 0; gi < g; ++gi) {
          uint8_t* row = Map.ScanLine(l0 + static_cast<int32_t>(gi));
          for (size_t i = 0; i < len; ++i) std::memcpy(row + i * bpp, mid + i * k + gi * bpp, bpp);
        }
      } else {
        for (size_t i = 0; i < len; ++i) std::memcpy(Map.PixelAddr(l0, static_cast<int32_t>(i)), mid + i * k, k);
      }
    }
  };
  // The recursion costs far more than moving the bytes: a line counts as
  // 64 times its bytes.
  RowPool::Run(lines, static_cast<int64_t>(len * bpp) * 64, band);
}

} // namespace

void Blur(TPixelMap& Map, int32_t Radius, float A) {
  const int32_t bpp = Map.BytesPerPixel();
  if ((bpp != 1 && bpp != 3) || Map.IsEmpty() || Radius < 0) return;
  // The line buffer of the longer side must be one TGaussian2 could hold.
  const int64_t length = int64_t{std::max(Map.Width(), Map.Height())} + 2 * int64_t{Radius};
  if (length * bpp > std::numeric_limits<int32_t>::max()) return;
  BlurPass(Map, true, Radius, A);
  BlurPass(Map, false, Radius, A);
}

// ---- Sampling and displacement ---------------------------------------------------------

bool SampleBilinear(const TPixelMapRGB& Map, TColor& Colour, double X, double Y) {
  if (!std::isfinite(X) || !std::isfinite(Y)) return false;
  const int64_t xi = Low::Round(X * 16), yi = Low::Round(Y * 16);
  if (xi < 0 || yi < 0) return false;
  const int64_t cx = xi / 16, cy = yi / 16;
  if (cx >= Map.Width() - 1 || cy >= Map.Height() - 1) return false;
  const uint32_t fx = static_cast<uint32_t>(xi % 16), fy = static_cast<uint32_t>(yi % 16);
  const uint32_t w00 = (16 - fx) * (16 - fy), w10 = fx * (16 - fy), w01 = (16 - fx) * fy, w11 = fx * fy;
  const uint8_t* p00 = Map.PixelAddr(static_cast<int32_t>(cx), static_cast<int32_t>(cy));
  const uint8_t* p01 = p00 + Map.RowBytes();
  uint32_t ch[3];
  for (int c = 0; c < 3; ++c) ch[c] = (p00[c] * w00 + p00[3 + c] * w10 + p01[c] * w01 + p01[3 + c] * w11) >> 8;
  Colour = Color::RGB(static_cast<uint8_t>(ch[2]), static_cast<uint8_t>(ch[1]), static_cast<uint8_t>(ch[0]));
  return true;
}

void Displace(const TPixelMapRGB& Source, const TPixelMapRGB& HeightMap, TPixelMapRGB& Dest, int32_t Left,
              int32_t Top, int32_t Right, int32_t Bottom, int32_t Strength) {
  const int32_t l = std::max(Left, 0), t = std::max(Top, 0);
  const int32_t r = std::min({Right, HeightMap.MaxX(), Dest.MaxX()});
  const int32_t b = std::min({Bottom, HeightMap.MaxY(), Dest.MaxY()});
  if (l > r || t > b) return;
  const double k = (Strength < 0 ? -1.0 : 1.0) * (static_cast<double>(Strength) * Strength / 50000.0);
  // Brightness (blue + green + red) of columns l - 1 .. r + 1 of three
  // rows, each column held to the map (the outer ones repeat their
  // neighbours at the map's edges).
  const size_t w = static_cast<size_t>(r - l) + 3;
  std::vector<int32_t> v(3 * w);
  const int32_t kx[3][3] = {{-10, 0, 10}, {-14, 0, 14}, {-10, 0, 10}};
  const int32_t ky[3][3] = {{-10, -14, -10}, {0, 0, 0}, {10, 14, 10}};
  for (int32_t y = t; y <= b; ++y) {
    for (int32_t dy = 0; dy < 3; ++dy) {
      const int32_t row = std::clamp(y + dy - 1, 0, HeightMap.MaxY());
      for (size_t j = 0; j < w; ++j) {
        const int32_t col = std::clamp(l - 1 + static_cast<int32_t>(j), 0, HeightMap.MaxX());
        const uint8_t* p = HeightMap.PixelAddr(col, row);
        v[dy * w + j] = p[0] + p[1] + p[2];
      }
    }
    for (int32_t x = l; x <= r; ++x) {
      const size_t j = static_cast<size_t>(x - l) + 1;
      const int32_t centre = v[w + j];
      int32_t gx = 0, gy = 0;
      for (int32_t dy = 0; dy < 3; ++dy)
        for (int32_t dx = 0; dx < 3; ++dx) {
          const int32_t diff = v[dy * w + j + dx - 1] - centre;
          gx += kx[dy][dx] * diff;
          gy += ky[dy][dx] * diff;
        }
      TColor c = 0;
      if (SampleBilinear(Source, c, x + k * gx, y + k * gy)) Dest.SetPixelRGB(x, y, c);
    }
  }
}

// ---- Tone tables -----------------------------------------------------------------------

void ApplyCurves(TPixelMapRGB& Map, const TToneTable& R, const TToneTable& G, const TToneTable& B, int32_t X,
                 int32_t Y, int32_t W, int32_t H) {
  const TToneTable r = R, g = G, b = B;  // one table may serve for all three
  const int64_t x0 = std::max<int64_t>(X, 0), x1 = std::min<int64_t>(int64_t{X} + W, Map.Width());
  const int64_t y0 = std::max<int64_t>(Y, 0), y1 = std::min<int64_t>(int64_t{Y} + H, Map.Height());
  for (int64_t y = y0; y < y1; ++y) {
    uint8_t* p = Map.PixelAddr(static_cast<int32_t>(x0), static_cast<int32_t>(y));
    for (int64_t x = x0; x < x1; ++x, p += 3) {
      p[0] = b[p[0]];
      p[1] = g[p[1]];
      p[2] = r[p[2]];
    }
  }
}

void MakeZigZagCurve(TToneTable& Table, int32_t P1, int32_t P2) {
  if (!(0 < P1 && P1 < P2 && P2 < 255)) return;
  auto at = [](int32_t Num, int32_t Den) { return static_cast<uint8_t>(Low::Round32(double(Num) * 255 / Den)); };
  for (int32_t i = 0; i <= P1; ++i) Table[static_cast<size_t>(i)] = at(i, P1);
  for (int32_t i = P1; i <= P2; ++i) Table[static_cast<size_t>(i)] = at(P2 - i, P2 - P1);
  for (int32_t i = P2; i <= 255; ++i) Table[static_cast<size_t>(i)] = at(i - P2, 255 - P2);
}

void ZigZagTone(TPixelMapRGB& Map) {
  TToneTable table{};
  MakeZigZagCurve(table, 85, 170);
  ApplyCurves(Map, table, table, table, 0, 0, Map.Width(), Map.Height());
}

} // namespace SondalLow
