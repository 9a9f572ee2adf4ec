#pragma once
// The small widgets of the basic items: TQld2 ("Qld2"), a strip that the
// pointer drags up and down; TQldSlider ("QldSlider"), a handle that drags
// its parent and shows it while hovered; TQldPanel ("QldPanel"), a framed
// panel that takes pointer messages.

#include "foundation/QueldeText.h"
#include "items/QueldaTree.h"

class TQld2 : public TQuelda {
public:
  using TQuelda::TQuelda;
  static constexpr std::string_view StaticKind() { return "Qld2"; }
  std::string_view ClassKind() const override { return StaticKind(); }

  // Grabs the pointer; OnPointing drags the strip: a move with the primary
  // button held moves it by the vertical distance from the press point.
  void Create() override;
  // Hovered := True / False, then Refresh.
  void MouseEnter() override;
  void MouseLeave() override;
  // Its area in Color, at weight alpha, or while hovered a 10-pixel
  // checkerboard of weights 140 (odd squares) and 180: weight 255 writes
  // the colour, else (colour x weight + target x (255 - weight) + 128) div
  // 255. Nothing at alpha 0.
  void DrawTo(int32_t DstX, int32_t DstY, int32_t SrcX, int32_t SrcY, int32_t W, int32_t H,
              TPixelMapRGB* Target) override;
  void DrawToSampled(const TSampleBlock& Block, TPixelMapRGB* Target) override;

  TsText Lines;
  bool Hovered = false;
};

class TQldSlider : public TQld2 {
public:
  using TQld2::TQld2;
  static constexpr std::string_view StaticKind() { return "QldSlider"; }
  std::string_view ClassKind() const override { return StaticKind(); }

  // OnPointing drags the parent: a move with the primary button held moves
  // it by the distance from the press point.
  void Create() override;
  // The parent shown (opacity 0.9) while hovered and faded (0.1) after;
  // nothing without a parent. Never Hovered itself.
  void MouseEnter() override;
  void MouseLeave() override;
};

class TQldPanel : public TQuelda {
public:
  using TQuelda::TQuelda;
  static constexpr std::string_view StaticKind() { return "QldPanel"; }
  std::string_view ClassKind() const override { return StaticKind(); }

  // Grabs the pointer; an OnPointing that does nothing, so that the panel
  // takes pointer messages.
  void Create() override;
  void MouseEnter() override;
  void MouseLeave() override;
  // The base fill, then (opacity not 0) every pixel blended once more at
  // alpha, (target x (255 - alpha) + c x alpha + 128) div 255, c being
  // Color in the frame band (Waku pixels from each edge) while FocusFat and
  // not hovered, FaceColor elsewhere.
  void DrawTo(int32_t DstX, int32_t DstY, int32_t SrcX, int32_t SrcY, int32_t W, int32_t H,
              TPixelMapRGB* Target) override;
  void DrawToSampled(const TSampleBlock& Block, TPixelMapRGB* Target) override;
  // "focus"(FAT): FocusFat := True for FAT (any case), else unchanged;
  // "waku"(N): Waku := N (1 when not a number).
  void ParseStatement(std::string& Statement) override;
  // Inherited, "focus(FAT);" while FocusFat, then "waku".
  std::string GetScript() override;

  bool Hovered = false;
  bool FocusFat = true;
  int32_t Waku = 4;
};
