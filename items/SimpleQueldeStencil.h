#pragma once
// TQldStencil ("QldStencil"): a 16-bit grey mask painted in the item's
// colour: where the mask is full the colour covers, where it is empty the
// target shows.

#include <memory>

#include "foundation/pixelmap.h"
#include "items/QueldaTree.h"

class TQldStencil : public TQuelda {
public:
  using TQuelda::TQuelda;
  static constexpr std::string_view StaticKind() { return "QldStencil"; }
  std::string_view ClassKind() const override { return StaticKind(); }

  // White, grabs the pointer.
  void Create() override;
  // A new W x H mask cleared to 0, then the base size and visibility.
  // Raises EOutOfMemory for a size a map cannot have. While a load runs,
  // past its budget of blank pixels (items/QueldaLoadBudget.h): no mask.
  void SetSize(int32_t AW, int32_t AH) override;
  // "wipe": the mask cleared to 0; "airbrush": a soft round dab of 65535 in
  // the middle (radius and soft width half the width, alpha 0.9). Nothing
  // without a mask.
  void ParseStatement(std::string& Statement) override;
  // w := alpha x mask div 255 per pixel; 0 leaves the target, above 65534
  // writes Color, else ((65535 - w) x target + colour x w + 32768) shr 16.
  // Without a mask the base colour fill.
  void DrawTo(int32_t DstX, int32_t DstY, int32_t SrcX, int32_t SrcY, int32_t W, int32_t H,
              TPixelMapRGB* Target) override;
  void DrawToSampled(const TSampleBlock& Block, TPixelMapRGB* Target) override;
  // Never with a mask, which lets the target show where it is not full;
  // without one as the base (its colour fill).
  bool CoversRect(const TRect& R) override;

  std::unique_ptr<TPixelMapWGray> Mask;
};
