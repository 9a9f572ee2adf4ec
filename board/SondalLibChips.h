#pragma once
// The colour of a palette and its chips (unit SondalLib).
//
// - TQldCColor ("QldCColor"), the palette's current colour, named
//   "CurrentColor": a colour as three fractions and a density, shown as a
//   swatch, the colour at its density over a checkerboard of 8-pixel squares
//   inside a 4-pixel checkered frame. Its item Color always holds the
//   colour.
// - TQldColChip ("QldColChip"), a panel whose FaceColor is a colour to take:
//   a primary press sets the current colour to it; a secondary press, or a
//   primary press with Shift, moves the current colour 5 % toward it. The
//   chip finds the current colour of its tree on first use and keeps only a
//   weak reference, so it looks again once that item is gone.

#include <cstdint>
#include <string_view>

#include "items/SimpleQueldeImg.h"
#include "items/SimpleQueldeWidgets.h"

class TQldCColor : public TQldImg {
public:
  using TQldImg::TQldImg;
  static constexpr std::string_view StaticKind() { return "QldCColor"; }
  std::string_view ClassKind() const override { return StaticKind(); }

  // Inherited; R 1.0, G 0.3, B 0.8, Density 1.0, named "CurrentColor".
  void Create() override;
  // The swatch: c the colour, t = FloatToByte(Density); with the squares
  // even where x div 8 + y div 8 is even, the frame black on even squares
  // and white on odd ones, inside c over black (even) and over white (odd)
  // at t.
  void DrawTo(int32_t DstX, int32_t DstY, int32_t SrcX, int32_t SrcY, int32_t W, int32_t H,
              TPixelMapRGB* Target) override;
  void DrawToSampled(const TSampleBlock& Block, TPixelMapRGB* Target) override;

  // Each stores, UpdateColor, Refresh.
  void SetFromColor(TColor C);
  void SetR(double Value);
  void SetG(double Value);
  void SetB(double Value);
  void SetRGB(double AR, double AG, double AB);
  void SetDensity(double Value);
  void SetOnChange(TQldNotifyEvent Handler) { OnChange = std::move(Handler); }
  // Color := the colour; then OnChange(this).
  void UpdateColor();

  double R = 1.0;
  double G = 0.3;
  double B = 0.8;
  double Density = 1.0;
  TQldNotifyEvent OnChange;
};

class TQldColChip : public TQldPanel {
public:
  using TQldPanel::TQldPanel;
  static constexpr std::string_view StaticKind() { return "QldColChip"; }
  std::string_view ClassKind() const override { return StaticKind(); }

  // Inherited; the chip's pointer handler.
  void Create() override;
  // The current colour the chip acts on: the one kept, else the root's
  // descendant named "CurrentColor" when it is a TQldCColor (then kept);
  // nil when there is none.
  TQldCColor* GetCurrent();
  static void HandleChipPointing(TQuelda* Sender, TPoint Pt, TPointF PtF, TPointingMsg* Msg);

  // Not owned; reads nil once the current colour is freed.
  TQueldaRef Current;
};
