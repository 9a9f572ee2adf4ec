#include "items/SimpleQueldeOffScreen.h"

#include "foundation/Low.h"
#include "items/SimpleQueldeFrame.h"

TOffScreen::TOffScreen() = default;

TOffScreen::~TOffScreen() = default;

void TOffScreen::SetSize(int32_t W, int32_t H) {
  if (W <= 0 || H <= 0) return;
  TOnScreen::SetSize(W, H);
  Buffer.SetSize(Width, Height);
  Buffer.SetColor(BackColor);
  Buffer.Clear();
}

void TOffScreen::Present(TPixelMapRGB& Painted, const TRect& R) {
  TRect written;
  if (&Painted != &Buffer) SimpleQuelde::CopyPresented(Buffer, Painted, R, written);
  if (OnPresent) OnPresent(R);
}

TPixelMapRGB* TOffScreen::OutputPixels() { return Buffer.IsEmpty() ? nullptr : &Buffer; }

void TOffScreen::Update() {
  if (!UpdatesSuspended) TOnScreen::Update();
}

// The base keeps no pixels to move; here the kept part of a scroll must move
// with the view, or the strips painted next to it would join stale pixels.
void TOffScreen::ScrollBits(const TRect& Src, const TRect& Dst) {
  TRect written;
  if (SimpleQuelde::MoveFrameRect(Buffer, Src, Dst, written) && OnPresent) OnPresent(written);
}

void TOffScreen::InjectPointing(TPointF Pt, uint8_t Kind, bool SecondaryDown, bool PrimaryDown, uint8_t Shift,
                                float Pressure, bool ResetFirst) {
  if (ResetFirst) Msg->Reset();
  Msg->Kind = Kind;
  Msg->SetPointF(SecondaryDown, PrimaryDown, Low::Round32(Pt.X), Low::Round32(Pt.Y));
  Msg->Screen = this;
  Msg->Shift = Shift;
  Msg->Pressure = Pressure;
  const TWeakRef<TOnScreen> self(this);
  DispatchPointing(Msg.get());
  if (self && Root && StepOnInput) Root->StepTree();
}
