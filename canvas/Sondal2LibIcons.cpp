// Interface icons: their colours, tint and description.

#include "canvas/Sondal2LibIcons.h"

#include "foundation/Color.h"
#include "foundation/QueldeScript.h"

// Turns a cached picture into a tinted button: Create sets the starting colours and filter, Loaded
// resets line and face colours, and ApplyDescription can replace the main one.
void TQldUI::Create() {
  TQldViPack::Create();
  OnFilter = [this](const TPixelMap& Map) { return TintFilter(Map); };
  SetLineColor(Color::RGB(100, 240, 100));
  SetFaceColor(Color::RGB(60, 60, 60));
  SetColor(Color::RGB(0, 160, 100));
  SetInkDensity(1.0f);
  Down = false;
  OnPointing = [](TQuelda*, TPoint, TPointF, TPointingMsg*) {};
}

void TQldUI::Loaded() {
  TQldVirtualImg::Loaded();
  // Set after the inherited call, so these two win over whatever it left.
  SetLineColor(Color::RGB(60, 180, 230));
  SetFaceColor(Color::RGB(60, 60, 60));
}

void TQldUI::ApplyDescription() {
  TQldViPack::ApplyDescription();
  const std::string color = GetDescriptionValue("queldaUI", "defaultcolor");
  if (!color.empty()) SetColor(static_cast<TColor>(QueldeLow::StrToIntDef(color, 0)));
}
