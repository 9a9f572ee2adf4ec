#pragma once
// The world-scale pass of a reduced view, painted only where the screen
// looks. When a screen shows the world smaller than one pixel per unit, each
// screen pixel averages a few world pixels (2 x 2, or one in draft mode), so
// the world buffer of the plain pass would mostly be painted to be thrown
// away: at zoom 0.05 it holds four hundred world pixels per screen pixel.
// Instead the viewport names the world columns and rows it samples, and the
// items paint a grid holding just those pixels: grid pixel (i, j) is world
// pixel (Cols[i], Rows[j]). Memory and work then follow the screen's size,
// whatever the zoom, and every sampled pixel has the value the full buffer
// would have given it.

#include <cstdint>
#include <vector>

#include "foundation/Low.h"
#include "foundation/pixelmap.h"

// What one item paints of the grid: the block of W x H grid pixels at
// (DstX, DstY) shows the item's pixels (SrcX(i), SrcY(j)), i < W, j < H.
// Its DrawToSampled paints grid pixel (DstX + i, DstY + j) exactly as its
// DrawTo would paint item pixel (SrcX(i), SrcY(j)) into a world buffer.
struct TSampleBlock {
  int32_t DstX = 0;
  int32_t DstY = 0;
  int32_t W = 0;
  int32_t H = 0;
  const int32_t* WorldX = nullptr;  // W world columns, ascending
  const int32_t* WorldY = nullptr;  // H world rows, ascending
  int32_t OriginX = 0;              // the item's world position
  int32_t OriginY = 0;

  int32_t SrcX(int32_t I) const { return Low::Round32(int64_t{WorldX[I]} - OriginX); }
  int32_t SrcY(int32_t J) const { return Low::Round32(int64_t{WorldY[J]} - OriginY); }
};

// The grid of a sampled pass. Cols and Rows are world coordinates, strictly
// ascending; Map stays empty until a PrepareTarget member prepares it (then
// it is Cols.size() x Rows.size(), cleared with its current colour).
struct TWorldSamples {
  std::vector<int32_t> Cols;
  std::vector<int32_t> Rows;
  TPixelMapRGB Map;
};
