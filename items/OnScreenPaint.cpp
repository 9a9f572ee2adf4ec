// TOnScreen::Paint: a screen rectangle is painted in row bands. For each
// band the world-scale pass paints the world area behind it, which is scaled
// onto a screen buffer (block copy at zoom 1, nearest neighbour above it and
// in draft mode, 2 x 2 averaging below it), the screen-resolution pass draws
// on top, and the buffer is presented.
//
// Below zoom 1 the world is not painted whole: each screen pixel reads two
// by two world pixels (one in draft mode) at fixed positions, so the pass
// paints a grid of just those pixels (items/WorldSamples.h), a few rows of
// the screen at a time, and the screen buffer takes each pixel from the
// grid exactly as the box average would have taken it from the whole
// buffer.
//
// Which world pixels a screen pixel shows is worked out from its absolute
// place on the screen (and the view target's fraction), never from its
// place in the rectangle being painted: a repaint of any part of the screen
// then shows exactly what a paint of the whole screen shows there, and
// partial repaints leave no seams.

#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/Low.h"
#include "foundation/pixelmap.h"
#include "items/OnScreen.h"
#include "items/WorldSamples.h"

namespace {

struct TPaintingFlag {
  explicit TPaintingFlag(bool& F) : Flag(F) { Flag = true; }
  ~TPaintingFlag() { Flag = false; }
  bool& Flag;
};

// The samples of one axis, worked out from the absolute screen position
// alone, so that a pixel shows the same world pixels whatever rectangle it
// is painted in: the screen sub-samples K0 <= k < K1 (N to a pixel, Step =
// N x zoom) read the world coordinate Floor(k / Step - Frac), limited to
// First .. First + Max (the world buffer's extent), where Frac is the
// fraction of the view target's position. Each coordinate is kept once in
// World (ascending), and for every k its index into World.
void SampleAxis(int64_t K0, int64_t K1, double Step, double Frac, int64_t Max, int64_t First,
                std::vector<int32_t>& World, std::vector<int32_t>& Index) {
  World.clear();
  Index.resize(static_cast<size_t>(K1 - K0));
  const double lo = static_cast<double>(First), hi = static_cast<double>(First + Max);
  for (int64_t k = K0; k < K1; ++k) {
    const double f = std::floor(static_cast<double>(k) / Step - Frac);
    const int32_t w = Low::Round32(f > lo ? (f < hi ? f : hi) : lo);
    if (World.empty() || World.back() != w) World.push_back(w);
    Index[static_cast<size_t>(k - K0)] = static_cast<int32_t>(World.size()) - 1;
  }
}

} // namespace

void TOnScreen::Paint(const TRect& R) {
  if (!Root) return;
  TRect s;
  if (!QueldeLow::IntersectRect(R, GetClientRect(), s)) return;
  if (FPainting) {
    // Asked while painting: kept for the next update.
    const TRectF f = QueldeLow::RectToRectF(s);
    AddDirty(f, s);
    return;
  }
  // What the output does not show is left out (a pixel is painted alike in
  // any rectangle, see above).
  TPixelMapRGB* out = OutputPixels();
  if (out && !QueldeLow::IntersectRect(s, out->BoundsRect(), s)) return;
  TPaintingFlag painting(FPainting);
  const int64_t width = int64_t{s.Right} - s.Left + 1;
  const int64_t rows = std::max<int64_t>(1, BandPixels / width);
  for (int64_t top = s.Top; top <= s.Bottom && Root; top += rows)
    PaintBand(TRect{s.Left, int32_t(top), s.Right, int32_t(std::min<int64_t>(s.Bottom, top + rows - 1))}, out);
}

void TOnScreen::PaintBand(const TRect& S, TPixelMapRGB* Out) {
  const double z = Zoom;
  const TRect world{Low::Floor32(S.Left / z), Low::Floor32(S.Top / z), Low::Ceil32(S.Right / z),
                    Low::Ceil32(S.Bottom / z)};
  if (ClipToRoot) {
    TRect meet;
    if (!QueldeLow::IntersectRect(world, QueldeLow::RectFToRect(Root->GetLocalBoundsF()), meet)) return;
  }
  const TRect wr{Low::Floor32(S.Left / z - 1), Low::Floor32(S.Top / z - 1), Low::Ceil32(S.Right / z + 1),
                 Low::Ceil32(S.Bottom / z + 1)};
  // The fraction of the view target's place shifts the sampling, so that
  // panning by fractions of a world unit stays smooth at large zoom.
  double fx = 0, fy = 0;
  if (const TQuelda* t = ViewTarget()) {
    fx = t->X - std::floor(t->X);
    fy = t->Y - std::floor(t->Y);
  }
  const int64_t maxX = int64_t{wr.Right} - wr.Left, maxY = int64_t{wr.Bottom} - wr.Top;

  // Every pixel of the band is painted before it is read, so the output's
  // own pixels can take the band's place (a map of S's size keeps its
  // memory).
  TPixelMapRGB& a = Out && Out->BoundsRect() == S ? *Out : FBand;
  a.ReuseBoundsRect(S);
  if (z >= 1) {
    // The world area is no larger than the screen's: painted whole. Of it
    // the screen buffer reads a block of its own size at zoom 1 (S.Left -
    // wr.Left is 1 there, so the block's place does not depend on S), and
    // the nearest neighbours of its pixels above; the margin beyond them
    // is never read, so a member that covers what is read starts the pass.
    std::vector<int32_t> cols, rows, colOf, rowOf;
    TRect read;
    const int32_t dx = Low::Round32(S.Left - wr.Left - fx), dy = Low::Round32(S.Top - wr.Top - fy);
    if (z == 1) {
      read = TRect{wr.Left + dx, wr.Top + dy, wr.Left + dx + a.Width() - 1, wr.Top + dy + a.Height() - 1};
    } else {
      SampleAxis(S.Left, int64_t{S.Right} + 1, z, fx, maxX, wr.Left, cols, colOf);
      SampleAxis(S.Top, int64_t{S.Bottom} + 1, z, fy, maxY, wr.Top, rows, rowOf);
      read = TRect{cols.front(), rows.front(), cols.back(), rows.back()};
    }
    TPixelMapRGB& b = FWorld;
    b.SetColor(BackColor);
    a.SetColor(BackColor);
    if (z == 1) {
      // The block read is the screen buffer's own pixels: the pass paints it
      // there directly (an item paints any part of itself as that part of
      // its whole, as every partial repaint needs).
      if (!Root->PaintDrawList(read, read, a)) a.Clear();
      a.OriginX = S.Left;
      a.OriginY = S.Top;
    } else if (!Root->PaintDrawList(wr, read, b)) {
      a.Clear();
    } else {
      // Nearest neighbour, in draft mode too.
      std::vector<size_t> colByte(colOf.size());
      for (size_t i = 0; i < colOf.size(); ++i) colByte[i] = static_cast<size_t>(cols[colOf[i]] - wr.Left) * 3;
      const size_t w = colByte.size();
      for (int32_t y = 0; y < a.Height(); ++y) {
        uint8_t* d = a.ScanLine(y);
        const uint8_t* r = b.ScanLine(rows[rowOf[static_cast<size_t>(y)]] - wr.Top);
        for (size_t x = 0; x < w; ++x, d += 3) {
          const uint8_t* p = r + colByte[x];
          d[0] = p[0];
          d[1] = p[1];
          d[2] = p[2];
        }
      }
    }
  } else {
    // One sample per pixel in draft mode, else two by two, at the positions
    // of DrawScaled and of DrawScaledSmooth with N = 2.
    const int64_t n = DraftMode ? 1 : 2;
    const double step = static_cast<double>(n) * z;
    TWorldSamples g;
    std::vector<int32_t> colOf, rowOf;
    SampleAxis(n * S.Left, n * (int64_t{S.Right} + 1), step, fx, maxX, wr.Left, g.Cols, colOf);
    std::vector<size_t> colByte(colOf.size());
    for (size_t i = 0; i < colOf.size(); ++i) colByte[i] = static_cast<size_t>(colOf[i]) * 3;
    Root->BuildDrawList(QueldeLow::RectToRectF(wr));
    const int64_t bandRows = std::max<int64_t>(1, SampleBandPixels / (n * static_cast<int64_t>(g.Cols.size())));
    for (int64_t y0 = 0; y0 < a.Height(); y0 += bandRows) {
      const int64_t y1 = std::min<int64_t>(a.Height(), y0 + bandRows);
      SampleAxis(n * (S.Top + y0), n * (S.Top + y1), step, fy, maxY, wr.Top, g.Rows, rowOf);
      g.Map.SetSize(0, 0);
      g.Map.SetColor(BackColor);
      Root->PaintDrawListSampled(g);
      if (g.Map.IsEmpty()) {
        a.SetColor(BackColor);
        a.FillRect(0, static_cast<int32_t>(y0), a.Width(), static_cast<int32_t>(y1 - y0));
        continue;
      }
      const size_t w = static_cast<size_t>(a.Width());
      for (int64_t y = y0; y < y1; ++y) {
        uint8_t* d = a.ScanLine(static_cast<int32_t>(y));
        const size_t j = static_cast<size_t>(n * (y - y0));
        const uint8_t* r0 = g.Map.ScanLine(rowOf[j]);
        if (n == 1) {
          for (size_t x = 0; x < w; ++x, d += 3) {
            const uint8_t* p = r0 + colByte[x];
            d[0] = p[0];
            d[1] = p[1];
            d[2] = p[2];
          }
          continue;
        }
        const uint8_t* r1 = g.Map.ScanLine(rowOf[j + 1]);
        for (size_t x = 0; x < w; ++x, d += 3) {
          const size_t c0 = colByte[2 * x], c1 = colByte[2 * x + 1];
          for (int c = 0; c < 3; ++c)
            d[c] = static_cast<uint8_t>((uint32_t{r0[c0 + c]} + r1[c0 + c] + r0[c1 + c] + r1[c1 + c]) / 4);
        }
      }
    }
  }
  Root->PaintTransformedList(TRectF{S.Left / z, S.Top / z, S.Right / z, S.Bottom / z}, a, z,
                             DraftMode ? -1 : 0);
  Present(a, S);
}
