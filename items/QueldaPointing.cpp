#include "items/QueldaPointing.h"

#include <cmath>

#include "foundation/Low.h"
#include "items/QueldaTree.h"

void TPointingMsg::SetPoint(int32_t AX, int32_t AY, bool ASecondaryDown, bool APrimaryDown) {
  ScreenX = X = AX;
  ScreenY = Y = AY;
  XF = AX;
  YF = AY;
  SecondaryDown = ASecondaryDown;
  PrimaryDown = APrimaryDown;
}

void TPointingMsg::SetPointF(bool ASecondaryDown, bool APrimaryDown, double AX, double AY) {
  XF = AX;
  YF = AY;
  ScreenX = X = Low::Round32(AX);
  ScreenY = Y = Low::Round32(AY);
  SecondaryDown = ASecondaryDown;
  PrimaryDown = APrimaryDown;
}

void TPointingMsg::DivideBy(double Zoom) {
  if (std::fabs(Zoom) < 1e-12) return;
  XF /= Zoom;
  YF /= Zoom;
  X = Low::Round32(XF);
  Y = Low::Round32(YF);
}

void TPointingMsg::Reset() {
  if (Captured) {
    Captured->CaptureMsg = nullptr;
    Captured = nullptr;
  }
  Pressure = -1.0f;
  ContextText.clear();
  ParserWord.clear();
  ButtonState = 0;
}
