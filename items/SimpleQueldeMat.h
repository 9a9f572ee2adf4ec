#pragma once
// TQldMat ("QldMat"): the background mat of a scene. Practically unbounded,
// it clears whatever target it is drawn into with its colour, and carries
// the screen's zoom and background colour in its script.

#include "items/QueldaTree.h"

class TQldMat : public TQuelda {
public:
  using TQuelda::TQuelda;
  static constexpr std::string_view StaticKind() { return "QldMat"; }
  std::string_view ClassKind() const override { return StaticKind(); }

  // White, ink density and opacity 1 (all written back), grabs the
  // pointer, prepares no target.
  void Create() override;
  // (-536870911.75, -536870911.75, 536870911.75, 536870911.75).
  TRectF GetLocalBoundsF() const override;
  // Unless its opacity is 0, the whole target cleared with Color, whatever
  // the area asked for.
  void DrawTo(int32_t DstX, int32_t DstY, int32_t SrcX, int32_t SrcY, int32_t W, int32_t H,
              TPixelMapRGB* Target) override;
  // The whole grid cleared, as DrawTo clears the whole buffer.
  void DrawToSampled(const TSampleBlock& Block, TPixelMapRGB* Target) override;
  // "ScreenZoom"(Z): the root's screen SetZoom(Z) (a text that is not a
  // number raises); "ScreenColor"(hex): the root's screen SetBackColor of
  // $hex, or its colour as it was when that is not a number. Both need the
  // root to have a screen; they are consumed either way.
  void ParseStatement(std::string& Statement) override;
  // Inherited; with a screen at the root, "ScreenZoom" and "ScreenColor".
  std::string GetScript() override;

  static constexpr double Extent = 536870911.75;
};
