/*
 * Paints the swatch of a palette's current colour and turns presses on colour chips into changes
 * of that colour. Both draw methods reduce their request to a plan pairing target pixels with item
 * pixels, so a single painter serves them. The colour setters end in UpdateColor, which sets the
 * item colour and notifies, and then repaint. A chip looks up the current colour in its tree and
 * changes it through those same setters.
 */
#include "board/SondalLibChips.h"

#include "board/SondalLow.h"
#include "foundation/Color.h"
#include "foundation/QueldeGeometry.h"
#include "items/SimpleQueldeBlend.h"

// ---- TQldCColor -----------------------------------------------------------------------------

void TQldCColor::Create() {
  TQldImg::Create();
  R = 1.0;
  G = 0.3;
  B = 0.8;
  Density = 1.0;
  Name = "CurrentColor";
  // Set directly rather than through UpdateColor, so creation does not call OnChange.
  SetColor(Color::RGBFromFloat(R, G, B));
}

namespace {

// The swatch of an item W x H along Plan: frame and squares as told in the
// header.
void DrawSwatch(const SimpleQuelde::TPixelPlan& Plan, TPixelMapRGB& Target, int32_t W, int32_t H, TColor Ink,
                double Density) {
  const uint8_t t = QueldeLow::FloatToByte(Density);
  // Squares are flat, so both blends are worked out once per draw and the loops only copy bytes.
  const TColor onBlack = Color::BlendColor(0x000000, Ink, t), onWhite = Color::BlendColor(0xFFFFFF, Ink, t);
  const uint8_t inside[2][3] = {
      {Color::BlueOf(onBlack), Color::GreenOf(onBlack), Color::RedOf(onBlack)},
      {Color::BlueOf(onWhite), Color::GreenOf(onWhite), Color::RedOf(onWhite)}};
  const uint8_t frame[2] = {0, 255};
  for (size_t j = 0; j < Plan.DstY.size(); ++j) {
    const int32_t y = Plan.SrcY[j];
    // Frame and squares are tested in item coordinates, so the pattern stays fixed to the item
    // when only part of it is drawn.
    const bool rowFrame = y < 4 || y >= H - 4;
    uint8_t* row = Target.ScanLine(Plan.DstY[j]);
    for (size_t i = 0; i < Plan.DstX.size(); ++i) {
      const int32_t x = Plan.SrcX[i];
      // For x = 20, y = 9 this is (2 + 1) & 1 = 1, an odd square: white in the frame, the blend
      // over white inside.
      const int odd = (x / 8 + y / 8) & 1;
      uint8_t* p = row + 3 * static_cast<size_t>(Plan.DstX[i]);
      if (rowFrame || x < 4 || x >= W - 4) {
        p[0] = p[1] = p[2] = frame[odd];
      } else {
        p[0] = inside[odd][0];
        p[1] = inside[odd][1];
        p[2] = inside[odd][2];
      }
    }
  }
}

} // namespace

void TQldCColor::DrawTo(int32_t DstX, int32_t DstY, int32_t SrcX, int32_t SrcY, int32_t AW, int32_t AH,
                        TPixelMapRGB* Target) {
  if (!Target || Target->IsEmpty()) return;
  const int32_t w = GetWidth(), h = GetHeight();
  if (w <= 0 || h <= 0) return;
  DrawSwatch(SimpleQuelde::PlanDraw(DstX, DstY, SrcX, SrcY, AW, AH, Target->Width(), Target->Height(), w, h),
             *Target, w, h, Color::RGBFromFloat(R, G, B), Density);
}

void TQldCColor::DrawToSampled(const TSampleBlock& Block, TPixelMapRGB* Target) {
  if (!Target || Target->IsEmpty()) return;
  const int32_t w = GetWidth(), h = GetHeight();
  if (w <= 0 || h <= 0) return;
  DrawSwatch(SimpleQuelde::PlanSamples(Block, Target->Width(), Target->Height(), w, h), *Target, w, h,
             Color::RGBFromFloat(R, G, B), Density);
}

void TQldCColor::UpdateColor() {
  // The item colour is set first, so a handler already reads the new one.
  SetColor(Color::RGBFromFloat(R, G, B));
  if (OnChange) OnChange(this);
}

void TQldCColor::SetFromColor(TColor C) {
  R = Color::RedOf(C) / 255.0;
  G = Color::GreenOf(C) / 255.0;
  B = Color::BlueOf(C) / 255.0;
  UpdateColor();
  Refresh();
}

void TQldCColor::SetR(double Value) { SetRGB(Value, G, B); }
void TQldCColor::SetG(double Value) { SetRGB(R, Value, B); }
void TQldCColor::SetB(double Value) { SetRGB(R, G, Value); }

void TQldCColor::SetRGB(double AR, double AG, double AB) {
  R = AR;
  G = AG;
  B = AB;
  UpdateColor();
  Refresh();
}

void TQldCColor::SetDensity(double Value) {
  Density = Value;
  // Density does not enter the item colour; this call is what tells OnChange about it.
  UpdateColor();
  Refresh();
}

// ---- TQldColChip ------------------------------------------------------------------------------

void TQldColChip::Create() {
  TQldPanel::Create();
  OnPointing = HandleChipPointing;
  Current = nullptr;
}

TQldCColor* TQldColChip::GetCurrent() {
  if (auto* c = dynamic_cast<TQldCColor*>(Current.Get())) return c;
  auto* c = dynamic_cast<TQldCColor*>(Root()->FindByName("CurrentColor"));
  // A failed search stores nil, so the next call searches again.
  Current = c;
  return c;
}

void TQldColChip::HandleChipPointing(TQuelda* Sender, TPoint, TPointF, TPointingMsg* Msg) {
  auto* chip = dynamic_cast<TQldColChip*>(Sender);
  if (!chip || !Msg) return;
  TQldCColor* current = chip->GetCurrent();
  if (!current) return;
  const bool shift = (Msg->Shift & 1) != 0;
  const TColor c = chip->FaceColor;
  if (Msg->Kind == 0 && !shift) {
    current->SetFromColor(c);
  } else if (Msg->Kind == 3 || Msg->Kind == 0) {
    // Works on the stored fractions, not on bytes, so small steps add up: 0.5 toward 1.0 gives
    // 0.525, then 0.54875.
    current->SetRGB(SondalLow::Lerp(current->R, Color::RedOf(c) / 255.0, 0.05),
                    SondalLow::Lerp(current->G, Color::GreenOf(c) / 255.0, 0.05),
                    SondalLow::Lerp(current->B, Color::BlueOf(c) / 255.0, 0.05));
  }
}
