/*
 * Paints the whole target in one colour as a scene's background, and moves two settings of the
 * root's screen, zoom and back colour, between that screen and the item script. ParseStatement
 * reads back the calls that GetScript writes, so their names and number forms must stay in step.
 */
#include "items/SimpleQueldeMat.h"

#include <cinttypes>
#include <cstdio>

#include "foundation/pixelmap.h"
#include "items/OnScreen.h"

void TQldMat::Create() {
  TQuelda::Create();
  SetColor(0xFFFFFF);
  SetInkDensity(1.0f);
  SetOpacity(1.0f);
  GrabsPointer = true;
  PrepareTarget = false;
}

TRectF TQldMat::GetLocalBoundsF() const { return TRectF{-Extent, -Extent, Extent, Extent}; }

void TQldMat::DrawTo(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, TPixelMapRGB* Target) {
  if (!Target || Target->IsEmpty() || GetOpacity() == 0) return;
  Target->SetColor(Color);
  Target->Clear();
}

void TQldMat::DrawToSampled(const TSampleBlock&, TPixelMapRGB* Target) { DrawTo(0, 0, 0, 0, 0, 0, Target); }

void TQldMat::ParseStatement(std::string& Statement) {
  TQuelda::ParseStatement(Statement);
  if (Statement.empty()) return;
  std::string a[1];
  TOnScreen* screen = Root()->Screen;
  if (QueldeLow::ParseCall("ScreenZoom", 1, Statement, a)) {
    if (screen) screen->SetZoom(QueldeLow::StrToFloat(a[0]));
  } else if (QueldeLow::ParseCall("ScreenColor", 1, Statement, a)) {
    int64_t v = 0;
    // The "$" makes the text hexadecimal: "FF8000" gives 16744448. The range takes signed and
    // unsigned 32-bit values alike, so the casts lose no bits.
    if (screen && QueldeLow::TryStrToInt64("$" + a[0], v) && v >= INT32_MIN && v <= int64_t{UINT32_MAX})
      screen->SetBackColor(static_cast<TColor>(static_cast<uint32_t>(v)));
  } else {
    // A statement unknown here is left unconsumed for the caller to see.
    return;
  }
  Statement.clear();
}

std::string TQldMat::GetScript() {
  std::string s = TQuelda::GetScript();
  if (const TOnScreen* screen = Root()->Screen) {
    s += QueldeLow::FormatCall("ScreenZoom", {screen->Zoom}, 3);
    char hex[16];
    std::snprintf(hex, sizeof hex, "%06" PRIX32, static_cast<uint32_t>(screen->BackColor));
    s += QueldeLow::FormatCall("ScreenColor", {std::string(hex)}, 3);
  }
  return s;
}
