/*
 * Draws and drives three small interactive items. Each draw call builds a plan that pairs target
 * pixels with item pixels, and a shared painter per look walks it, so plain and sampled drawing
 * follow the same colour rules. Pointer handlers set in Create move the item or its parent, while
 * enter and leave change the state the painters read and then ask for a repaint.
 */
#include "items/SimpleQueldeWidgets.h"

#include "foundation/pixelmap.h"
#include "items/SimpleQueldeBlend.h"

namespace {

// Rounds towards minus infinity, where plain division rounds towards zero: -5 by 10 gives -(14 /
// 10) = -1, not 0. Otherwise the checkerboard squares on both sides of 0 would merge into one of
// double width. B must be positive.
int64_t FloorDiv(int64_t A, int64_t B) { return A >= 0 ? A / B : -((-A + B - 1) / B); }

// Color over the planned pixels at the weight Weight(x, y) of each item
// pixel: weight 255 writes the colour, 0 leaves the target, else
// (colour x weight + target x (255 - weight) + 128) div 255.
template <class FWeight>
void PaintWeighted(TPixelMapRGB& Target, const SimpleQuelde::TPixelPlan& Plan, TColor C, FWeight Weight) {
  // TColor keeps red in its low byte while the target stores blue first, so 0x0000FF ends up in
  // p[2].
  const uint8_t cb = (C >> 16) & 0xFF, cg = (C >> 8) & 0xFF, cr = C & 0xFF;
  for (size_t j = 0; j < Plan.DstY.size(); ++j) {
    uint8_t* d = Target.ScanLine(Plan.DstY[j]);
    const int32_t y = Plan.SrcY[j];
    for (size_t i = 0; i < Plan.DstX.size(); ++i) {
      const uint32_t w = Weight(Plan.SrcX[i], y);
      if (w == 0) continue;
      uint8_t* p = d + 3 * static_cast<size_t>(Plan.DstX[i]);
      if (w >= 255) {
        p[0] = cb;
        p[1] = cg;
        p[2] = cr;
      } else {
        p[0] = SimpleQuelde::Mix255(p[0], cb, w);
        p[1] = SimpleQuelde::Mix255(p[1], cg, w);
        p[2] = SimpleQuelde::Mix255(p[2], cr, w);
      }
    }
  }
}

void PaintStrip(const TQld2& Item, TPixelMapRGB& Target, const SimpleQuelde::TPixelPlan& Plan) {
  const uint32_t alpha = Item.GetAlpha();
  // Tested before the hover state, so a fully transparent strip stays invisible under the pointer
  // too.
  if (alpha == 0) return;
  if (!Item.Hovered) {
    PaintWeighted(Target, Plan, Item.Color, [alpha](int32_t, int32_t) { return alpha; });
    return;
  }
  // The hover weights replace alpha altogether. Pixel (12, 3) sums to 1 and gets 140, (12, 13)
  // sums to 2 and gets 180. The test is != 0 because an odd negative sum leaves -1, not 1.
  PaintWeighted(Target, Plan, Item.Color, [](int32_t X, int32_t Y) -> uint32_t {
    return (FloorDiv(X, 10) + FloorDiv(Y, 10)) % 2 != 0 ? 140 : 180;
  });
}

// The panel's second pass: every planned pixel blended at alpha with the
// frame colour or the face colour.
void PaintPanel(const TQldPanel& Panel, TPixelMapRGB& Target, const SimpleQuelde::TPixelPlan& Plan) {
  if (Panel.GetOpacity() == 0) return;
  const uint32_t a = Panel.GetAlpha();
  const bool frame = Panel.FocusFat && !Panel.Hovered;
  // Held in 64 bits so that maxX - waku cannot overflow, whatever Waku a script sets.
  const int64_t waku = Panel.Waku, maxX = Panel.GetMaxX(), maxY = Panel.GetMaxY();
  const auto band = [&](int64_t X, int64_t Y) {
    // The limits are inclusive: with Waku 4, columns 0 to 4 belong to the left band. A negative
    // Waku matches no pixel from 0 to the maximum, so no frame shows.
    return X <= waku || Y <= waku || X >= maxX - waku || Y >= maxY - waku;
  };
  const TColor edge = Panel.Color, face = Panel.FaceColor;
  for (size_t j = 0; j < Plan.DstY.size(); ++j) {
    uint8_t* d = Target.ScanLine(Plan.DstY[j]);
    const int32_t y = Plan.SrcY[j];
    for (size_t i = 0; i < Plan.DstX.size(); ++i) {
      const TColor c = frame && band(Plan.SrcX[i], y) ? edge : face;
      uint8_t* p = d + 3 * static_cast<size_t>(Plan.DstX[i]);
      p[0] = SimpleQuelde::Mix255(p[0], (c >> 16) & 0xFF, a);
      p[1] = SimpleQuelde::Mix255(p[1], (c >> 8) & 0xFF, a);
      p[2] = SimpleQuelde::Mix255(p[2], c & 0xFF, a);
    }
  }
}

} // namespace

// ---- TQld2 ------------------------------------------------------------------------------------

void TQld2::Create() {
  TQuelda::Create();
  GrabsPointer = true;
  OnPointing = [](TQuelda* Sender, TPoint Pt, TPointF, TPointingMsg* Msg) {
    // The whole distance from the press point is applied on each move and PressPoint is not
    // updated here. This relies on Pt being measured in the item's own coordinates, which travel
    // with it: pressed at 10 and now at 14, the strip moves by 4 and the pointer reads 10 again.
    if (Msg->Kind == 1 && Msg->PrimaryDown) Sender->MoveBy(0, Pt.Y - Sender->PressPoint.Y);
  };
}

void TQld2::MouseEnter() {
  Hovered = true;
  Refresh();
}

void TQld2::MouseLeave() {
  Hovered = false;
  Refresh();
}

void TQld2::DrawTo(int32_t DstX, int32_t DstY, int32_t SrcX, int32_t SrcY, int32_t AW, int32_t AH,
                   TPixelMapRGB* Target) {
  if (!Target || Target->IsEmpty()) return;
  PaintStrip(*this, *Target,
             SimpleQuelde::PlanDraw(DstX, DstY, SrcX, SrcY, AW, AH, Target->Width(), Target->Height(),
                                    SimpleQuelde::Unbounded, SimpleQuelde::Unbounded));
}

void TQld2::DrawToSampled(const TSampleBlock& B, TPixelMapRGB* Target) {
  if (!Target || Target->IsEmpty()) return;
  PaintStrip(*this, *Target,
             SimpleQuelde::PlanSamples(B, Target->Width(), Target->Height(), SimpleQuelde::Unbounded,
                                       SimpleQuelde::Unbounded));
}

// ---- TQldSlider -------------------------------------------------------------------------------

void TQldSlider::Create() {
  TQld2::Create();
  // Replaces the handler that TQld2::Create has just set, so the inherited call must come first.
  OnPointing = [](TQuelda* Sender, TPoint Pt, TPointF, TPointingMsg* Msg) {
    TQuelda* parent = Sender->Parent();
    if (Msg->Kind == 1 && Msg->PrimaryDown && parent)
      parent->MoveBy(Pt.X - Sender->PressPoint.X, Pt.Y - Sender->PressPoint.Y);
  };
}

// Does not call the TQld2 version, so Hovered stays as it was and the handle keeps its plain fill.
// The opacity is set before the refresh so that the repaint uses it.
void TQldSlider::MouseEnter() {
  if (TQuelda* parent = Parent()) {
    parent->SetOpacity(0.9f);
    parent->RefreshWithLinks();
  }
}

void TQldSlider::MouseLeave() {
  if (TQuelda* parent = Parent()) {
    parent->SetOpacity(0.1f);
    parent->RefreshWithLinks();
  }
}

// ---- TQldPanel --------------------------------------------------------------------------------

void TQldPanel::Create() {
  TQuelda::Create();
  GrabsPointer = true;
  OnPointing = [](TQuelda*, TPoint, TPointF, TPointingMsg*) {};
}

// While Hovered is set, PaintPanel drops the frame and the whole panel takes FaceColor.
void TQldPanel::MouseEnter() {
  Hovered = true;
  Refresh();
}

void TQldPanel::MouseLeave() {
  Hovered = false;
  Refresh();
}

void TQldPanel::DrawTo(int32_t DstX, int32_t DstY, int32_t SrcX, int32_t SrcY, int32_t AW, int32_t AH,
                       TPixelMapRGB* Target) {
  if (!Target || Target->IsEmpty()) return;
  // Must come before PaintPanel, which blends over this fill: at a partial alpha the fill still
  // shows through the face.
  TQuelda::DrawTo(DstX, DstY, SrcX, SrcY, AW, AH, Target);
  PaintPanel(*this, *Target,
             SimpleQuelde::PlanDraw(DstX, DstY, SrcX, SrcY, AW, AH, Target->Width(), Target->Height(),
                                    SimpleQuelde::Unbounded, SimpleQuelde::Unbounded));
}

void TQldPanel::DrawToSampled(const TSampleBlock& B, TPixelMapRGB* Target) {
  if (!Target || Target->IsEmpty()) return;
  TQuelda::DrawTo(B.DstX, B.DstY, 0, 0, B.W, B.H, Target);  // one colour wherever it lands
  // The frame band depends on the position within the item, so this pass needs the block's real
  // sample positions, unlike the fill above.
  PaintPanel(*this, *Target,
             SimpleQuelde::PlanSamples(B, Target->Width(), Target->Height(), SimpleQuelde::Unbounded,
                                       SimpleQuelde::Unbounded));
}

void TQldPanel::ParseStatement(std::string& Statement) {
  TQuelda::ParseStatement(Statement);
  if (Statement.empty()) return;
  std::string a[1];
  if (QueldeLow::ParseCall("focus", 1, Statement, a)) {
    // Any other argument is still consumed as handled, but leaves FocusFat alone.
    if (Low::UpperCase(a[0]) == "FAT") FocusFat = true;
  } else if (QueldeLow::ParseCall("waku", 1, Statement, a)) {
    Waku = QueldeLow::StrToIntDef(a[0], 1);
  } else {
    return;
  }
  Statement.clear();
}

std::string TQldPanel::GetScript() {
  std::string s = TQuelda::GetScript();
  if (FocusFat) s += "focus(FAT);";
  s += QueldeLow::FormatCall("waku", {Waku}, 3);
  return s;
}
