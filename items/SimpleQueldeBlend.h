#pragma once
// Where the basic items' pixels land (unit SimpleQuelde): the pixel plan
// that both DrawTo and the sampled pass of a reduced view use, so that
// every class writes its blend once, as integer row loops over the planned
// columns.
//
// A plan pairs target columns with item columns and target rows with item
// rows, keeping only those inside the target and inside the item's own
// pixels (its map, which can be smaller than the item: SetSizeF may leave
// an item larger than its map, and the pixels past the map leave the
// target as it was). Items that have no pixels of their own (a strip, a
// panel) plan with Unbounded sources.

#include <cstdint>
#include <vector>

#include "items/QueldaTree.h"
#include "items/WorldSamples.h"

namespace SimpleQuelde {

constexpr int32_t Unbounded = INT32_MAX;

struct TPixelPlan {
  std::vector<int32_t> DstX, SrcX;  // pairs, ascending
  std::vector<int32_t> DstY, SrcY;
  // DstX and SrcX each step by one (a DrawTo block): rows can be copied whole.
  bool Run = false;
  bool Empty() const { return DstX.empty() || DstY.empty(); }
};

// The W x H block of the item at (SrcX, SrcY) onto the target at (DstX,
// DstY).
TPixelPlan PlanDraw(int32_t DstX, int32_t DstY, int32_t SrcX, int32_t SrcY, int32_t W, int32_t H, int32_t TargetW,
                    int32_t TargetH, int32_t SourceW, int32_t SourceH);
// The grid pixels of a sampled block (items/WorldSamples.h).
TPixelPlan PlanSamples(const TSampleBlock& B, int32_t TargetW, int32_t TargetH, int32_t SourceW, int32_t SourceH);

// The blends of the basic items, per channel byte.
// (T x (255 - A) + S x A + 128) shr 8.
inline uint8_t Mix8(uint32_t T, uint32_t S, uint32_t A) {
  return static_cast<uint8_t>((T * (255 - A) + S * A + 128) >> 8);
}
// (S x A + T x (255 - A) + 128) div 255.
inline uint8_t Mix255(uint32_t T, uint32_t S, uint32_t A) {
  return static_cast<uint8_t>((S * A + T * (255 - A) + 128) / 255);
}

// The two draws of an item with pixels of its own (Map; nil while it has
// none): into an empty target nothing; without a map the base colour fill
// (one colour, so the sampled pass fills the grid block the same way);
// nothing at alpha 0; else Blend(Plan, Alpha) along the plan of the area.
template <class TMap, class FBlend>
void DrawArea(TQuelda& Item, const TMap* Map, int32_t DstX, int32_t DstY, int32_t SrcX, int32_t SrcY, int32_t W,
              int32_t H, TPixelMapRGB* Target, FBlend Blend) {
  if (!Target || Target->IsEmpty()) return;
  if (!Map) {
    Item.TQuelda::DrawTo(DstX, DstY, SrcX, SrcY, W, H, Target);
    return;
  }
  const uint8_t alpha = Item.GetAlpha();
  if (alpha == 0 || Map->IsEmpty()) return;
  Blend(PlanDraw(DstX, DstY, SrcX, SrcY, W, H, Target->Width(), Target->Height(), Map->Width(), Map->Height()),
        alpha);
}
template <class TMap, class FBlend>
void DrawSamples(TQuelda& Item, const TMap* Map, const TSampleBlock& B, TPixelMapRGB* Target, FBlend Blend) {
  if (!Target || Target->IsEmpty()) return;
  if (!Map) {
    Item.TQuelda::DrawTo(B.DstX, B.DstY, 0, 0, B.W, B.H, Target);
    return;
  }
  const uint8_t alpha = Item.GetAlpha();
  if (alpha == 0 || Map->IsEmpty()) return;
  Blend(PlanSamples(B, Target->Width(), Target->Height(), Map->Width(), Map->Height()), alpha);
}

} // namespace SimpleQuelde
