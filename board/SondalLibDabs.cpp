#include "board/SondalLibDabs.h"

#include <algorithm>

#include "foundation/pixelmapBlend.h"

namespace SondalLib {

using pixelmap::detail::DivSmall;
using pixelmap::detail::RoundEven;

int32_t BlotDecrement(double PenSize) {
  static constexpr int32_t kByPenSize[] = {200, 200, 100, 50, 20, 8, 3, 2, 1};
  const int32_t n = std::clamp(Low::Round32(PenSize), 0, 8);
  return kByPenSize[n];
}

void PrepareFinger(TPixelMapARGB& Pick, TPixelMapGray& Mask, int32_t HalfW, int32_t HalfH, int32_t R) {
  Pick.FillBytes(0);
  Mask.SetColorGray(255);
  const float r = static_cast<float>(R);
  Mask.DrawDabSoft(static_cast<float>(HalfW), static_cast<float>(HalfH), r, r / 2, 1.0f);
}

void FingerSmudge(TPixelMapARGB& Target, TPixelMapARGB& Pick, const TPixelMapGray& Mask, int32_t HalfW,
                  int32_t HalfH, int32_t R, int32_t CX, int32_t CY, double Strength, bool PickUp,
                  std::vector<double>& Draws) {
  if (Target.IsEmpty() || R < 0) return;
  const int64_t r = R;
  // The offsets whose target pixel lies inside the map, row by row.
  const int64_t y0 = std::max<int64_t>(-r, -int64_t{CY}), y1 = std::min<int64_t>(r, int64_t{Target.MaxY()} - CY);
  const int64_t x0 = std::max<int64_t>(-r, -int64_t{CX}), x1 = std::min<int64_t>(r, int64_t{Target.MaxX()} - CX);
  if (x0 > x1 || y0 > y1) return;
  const double strength = std::clamp(Strength, 0.0, 1.0);
  // One draw per offset of a row, drawn together in the row's order.
  const size_t n = static_cast<size_t>(x1 - x0 + 1);
  if (Draws.size() < n) Draws.resize(n);
  // Pick and mask must be the same size for a mask place to name both.
  const bool buffers = !Mask.IsEmpty() && Pick.Width() == Mask.Width() && Pick.Height() == Mask.Height();
  const int64_t mw = buffers ? Mask.Width() : 0, mh = buffers ? Mask.Height() : 0;
  // The offsets of a row that lie inside the mask; the others weigh 0.
  const int64_t lo = std::max<int64_t>(x0, -int64_t{HalfW});
  const int64_t hi = std::min<int64_t>(x1, mw - 1 - HalfW);
  for (int64_t dy = y0; dy <= y1; ++dy) {
    Low::RandomFill(Draws.data(), n);
    const int64_t my = HalfH + dy;
    if (my < 0 || my >= mh) continue;
    uint8_t* row = Target.PixelAddr(0, static_cast<int32_t>(CY + dy));
    const uint8_t* mrow = Mask.PixelAddr(0, static_cast<int32_t>(my));
    uint8_t* krow = Pick.PixelAddr(0, static_cast<int32_t>(my));
    for (int64_t dx = lo; dx <= hi; ++dx) {
      const int64_t mx = HalfW + dx;
      const uint32_t m = mrow[mx];
      if (m == 0) continue;
      const double w = Draws[static_cast<size_t>(dx - x0)] * strength * m / 255.0;
      if (!(w > 0)) continue;
      uint8_t* c = row + static_cast<size_t>(CX + dx) * 4;
      uint8_t* k = krow + static_cast<size_t>(mx) * 4;
      if (PickUp) {
        std::copy(c, c + 4, k);
        continue;
      }
      // w < 1, so a1 and b1 are at most 255 and the sums at most 510: the
      // divisions are those of the painting blend, by multiplication.
      const uint32_t ca = c[3], ka = k[3];
      const uint32_t a1 = static_cast<uint32_t>(RoundEven(ca * w)), b1 = static_cast<uint32_t>(RoundEven(ka * w));
      const int32_t t = RoundEven((static_cast<double>(ca) - ka) * w);
      uint8_t nk[3], nc[3];
      for (int i = 0; i < 3; ++i) {
        nk[i] = a1 + ka > 0 ? static_cast<uint8_t>(DivSmall(c[i] * a1 + k[i] * ka, a1 + ka)) : k[i];
        nc[i] = ca + b1 > 0 ? static_cast<uint8_t>(DivSmall(c[i] * ca + k[i] * b1, ca + b1)) : c[i];
      }
      std::copy(nk, nk + 3, k);
      std::copy(nc, nc + 3, c);
      k[3] = static_cast<uint8_t>(std::clamp(static_cast<int32_t>(ka) + t, 0, 255));
      c[3] = static_cast<uint8_t>(std::clamp(static_cast<int32_t>(ca) - t, 0, 255));
    }
  }
}

} // namespace SondalLib
