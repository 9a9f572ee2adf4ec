#include "items/SimpleQueldeView.h"

#include "foundation/QldIoLog.h"
#include "items/QueldaRegistry.h"
#include "items/QueldaScript.h"

// The box is aligned and the fit mode is 0 before the root comes: a new
// screen fits itself to its root, and the root mat is 100000 units wide.
TQueldaView::TQueldaView(std::unique_ptr<IControlHost> AHost, uint8_t AMode) : Host(std::move(AHost)) {
  Screen = std::make_unique<TPboxEx>(*Host);
  Screen->PaintBox->AlignToClient();
  Screen->SetFitMode(0);
  Screen->SetFitSubMode(0);
  Screen->SetBackColor(0xFFFFFF);
  Root = Screen->CreateRoot(TQueldaClass::Of<TQldMat>(), RootScript);
  SlideOp = std::make_unique<TSlideFloaterOp>();
  ZoomOp = std::make_unique<TZoomFloaterOp>();
  Host->SetOnResized([this] { HostResized(); });
  Screen->Resync();
  Screen->SetViewTarget(nullptr);
  SetMode(AMode);
}

TQueldaView::~TQueldaView() {
  Host->SetOnResized(nullptr);
  Root->DeleteChildren();
  Screen->SetViewTarget(nullptr);
  // The root goes before the screen, which then has no root left to detach.
  Root.reset();
  Screen.reset();
  ZoomOp.reset();
  SlideOp.reset();
}

void TQueldaView::Reset() {
  Root->DeleteChildren();
  Screen->SetViewTarget(Root->NewChild<TQldMat>(FloatingMatScript));
  ApplyMode();
  Root->Changed();
}

void TQueldaView::SetMode(uint8_t M) {
  Mode = M;
  ApplyMode();
}

void TQueldaView::AttachOps() {
  if (TQuelda* mat = FloatingMat()) mat->SetOps(SlideOp.get(), ZoomOp.get());
}

void TQueldaView::ApplyMode() {
  TQuelda* mat = FloatingMat();
  if (!mat) return;
  switch (Mode) {
    case 0:
      Screen->SetFitMode(0);
      mat->SetOps(nullptr, nullptr);
      Screen->SetZoom(1.0);
      mat->MoveTo(0, 0);
      break;
    case 1:
      Screen->SetFitMode(3);
      mat->SetOps(nullptr, nullptr);
      break;
    case 2:
      Screen->SetFitMode(0);
      AttachOps();
      Screen->SetZoom(1.0);
      mat->MoveToF(Screen->GetWidth() / 2.0, Screen->GetHeight() / 2.0);
      break;
    default: return;
  }
  Screen->Resync();
  Screen->Update();
}

void TQueldaView::HostResized() {
  try {
    Screen->Resync();
    Screen->ClampView();
    Resized();
  } catch (...) {
    QldIo::LogLine("item view: resizing failed: " + Quelda::ExceptionText());
  }
}
