// The polygon face: a polygon from the pointer, cut into a developed leaf.

#include "board/SondalLibPolyFace.h"

#include <exception>
#include <utility>

#include "board/SondalBoard.h"
#include "board/SondalLibCel.h"
#include "board/SondalLibControl.h"
#include "board/SondalLibFolder.h"
#include "foundation/QldIoLog.h"

namespace {

bool IsPress(uint8_t Kind) { return Kind == 0 || Kind == 3; }
bool IsRelease(uint8_t Kind) { return Kind == 2 || Kind == 4; }

} // namespace

void TQldPolyFace::Create() {
  TQldPoly::Create();
  OnPointing = HandlePolyPointing;
  OnAcceptPointing = &TQuelda::AcceptAlways;
  LeafScript.clear();
}

std::string TQldPolyFace::GetLeafScript() {
  ISondalBoard* board = SondalLib::BoardOf(*this);
  TQldSondalControl* control = nullptr;
  if (!board || !board->FindActiveControl("SondalNib", control) || !control) return std::string();
  return control->BuildLeafScript();
}

void TQldPolyFace::Press(TPointF Pt) {
  LeafScript = GetLeafScript();
  if (LeafScript.empty()) return;
  // The leaf's own reading of the script gives its colours.
  TQueldaPtrOf<TQldSondalCel> probe = TQuelda::New<TQldSondalCel>();
  probe->SetScript(LeafScript);
  // An outline left by a gesture that never ended goes from the screen.
  TRectF old;
  if (GetOutlineRect(old)) InvalidateRectF(old);
  Poly.Clear();
  SetOpacity(0.6f);
  AddPolyPoint(Pt);
  SetLineColor(probe->FaceColor);
  SetLineOpacity(0.9f);
  SetFaceColor(probe->FaceColor);
  SetFaceOpacity(probe->GetFaceOpacity());
}

void TQldPolyFace::AddPolyPoint(TPointF Pt) {
  Poly.AddSmoothPoint(static_cast<float>(Pt.X), static_cast<float>(Pt.Y));
  TRectF changed;
  Poly.GetChangedBoundsF(changed);
  InvalidateRectF(changed);
  Changed();
}

void TQldPolyFace::Release() {
  ISondalBoard* board = SondalLib::BoardOf(*this);
  TQueldaPtrOf<TQldSondalCel> cel = TQuelda::New<TQldSondalCel>();
  // The polygon goes in every case: to the leaf, or nowhere.
  TQldSondalCel* leaf = nullptr;
  if (board && !Poly.Points.empty() && RenderToCel(*cel))
    leaf = SondalLib::MakeFoundOrDrop(*board->PlaceLeaf(std::move(cel)));
  if (!leaf) {
    Poly.Clear();
    Invalidate();
    Changed();
    return;
  }
  leaf->SetScript(LeafScript);
  leaf->Invalidate();
  leaf->Changed();
  bool developed = false;
  try {
    developed = leaf->Develop(false);
  } catch (const std::exception& e) {
    QldIo::LogLine(std::string("board: a cut leaf did not develop: ") + e.what());
  }
  if (!developed) {
    // Whatever the step left of the leaf goes with it.
    leaf->Invalidate();
    TQuelda::DeleteItem(leaf);
  }
  Changed();
}

void TQldPolyFace::HandlePolyPointing(TQuelda* Sender, TPoint, TPointF PtF, TPointingMsg* Msg) {
  auto* face = dynamic_cast<TQldPolyFace*>(Sender);
  if (!face || !Msg) return;
  face->GrabsPointer = true;
  if (IsPress(Msg->Kind)) {
    face->Press(PtF);
  } else if (Msg->Kind == 1) {
    if ((Msg->PrimaryDown || Msg->SecondaryDown) && !face->LeafScript.empty()) face->AddPolyPoint(PtF);
  } else if (IsRelease(Msg->Kind)) {
    if (!face->LeafScript.empty()) face->Release();
  }
}
