// The pen face: strokes from the pointer into a nib, and their commit into
// a leaf of the board.

#include "board/SondalLibPenFace.h"

#include <algorithm>
#include <utility>

#include "board/SondalBoard.h"
#include "board/SondalLibControl.h"
#include "board/SondalLibFolder.h"
#include "foundation/Low.h"

namespace {

constexpr uint8_t kCtrl = 4;

bool IsPress(uint8_t Kind) { return Kind == 0 || Kind == 3; }
bool IsRelease(uint8_t Kind) { return Kind == 2 || Kind == 4; }

// Whether Item is Other or one of its ancestors.
bool Holds(const TQuelda* Item, const TQuelda* Other) {
  for (const TQuelda* q = Other; q; q = q->Parent())
    if (q == Item) return true;
  return false;
}

} // namespace

namespace SondalLib {

bool PaintedBlock(const TPixelMapARGB& Map, TRect& R) {
  if (Map.IsEmpty()) return false;
  TRect r = Map.GetContentRect();
  // "None" is (MaxX, MaxY, 0, 0), which a one-pixel-wide map cannot tell
  // from a pixel: that pixel's alpha decides.
  if (r.Left > r.Right || r.Top > r.Bottom || (r.Left == r.Right && Map.GetPixelAlpha(r.Left, r.Top) == 0))
    return false;
  r = QueldeLow::InflateRect(r, 2);
  r.Left = std::max(r.Left, 0);
  r.Top = std::max(r.Top, 0);
  r.Right = std::min(r.Right, Map.MaxX());
  r.Bottom = std::min(r.Bottom, Map.MaxY());
  R = r;
  return true;
}

} // namespace SondalLib

void TQldPenFace::Create() {
  TQldSondalImageLayer::Create();
  OnPointing = HandlePenPointing;
  Nib.reset();
  Points.clear();
  Strokes.clear();
}

void TQldPenFace::ClearFace(TColor AColor) {
  if (TPixelMapARGB* map = GetPixelMap()) {
    map->ChannelMode = TPixelMapARGB::PaintMode;
    map->SetColorARGB(AColor & 0xFFFFFFu);
    map->Clear();
  }
  Invalidate();
}

TQueldaPtrOf<TQldNib> TQldPenFace::MakeNib() {
  ISondalBoard* board = nullptr;
  if (!GetBoard(board)) return nullptr;
  TQldSondalControl* control = nullptr;
  if (!board->FindActiveControl("SondalNib", control) || !control) return nullptr;
  const std::string line = control->MakeNibLine();
  if (line.empty()) return nullptr;
  TQueldaPtr item = TQuelda::ParseTree(TsText{line});
  // A line that names another kind makes no nib; what it made goes.
  auto* nib = dynamic_cast<TQldNib*>(item.get());
  if (!nib) return nullptr;
  item.release();
  return TQueldaPtrOf<TQldNib>(nib);
}

void TQldPenFace::AddStrokePoint(bool Last, double AX, double AY, float P) {
  if (!Nib) return;
  const SondalLib::TStrokeStep step = SondalLib::AddStrokePoint(Points, Last, Nib->NoSmoothing, AX, AY, P);
  if (step == SondalLib::TStrokeStep::Skip) return;
  const SondalLib::TStrokePoint& p = Points.back();
  if (step == SondalLib::TStrokeStep::Begin) {
    Nib->BeginStroke(GetPixelMap(), this, p.X, p.Y, p.P);
    if (Last) Nib->StrokeToRaw(p.X, p.Y, p.P);
  } else if (step == SondalLib::TStrokeStep::Raw) {
    Nib->StrokeToRaw(p.X, p.Y, p.P);
  } else {
    Nib->StrokeTo(p.X, p.Y, p.P);
  }
}

void TQldPenFace::LoadTopCel(bool Force) {
  ISondalBoard* board = nullptr;
  if (!GetBoard(board)) return;
  TQldSondalCel* top = board->TopCel();
  if (!top || (!Force && !top->Reopenable) || Holds(top, this)) return;
  TPixelMapARGB* map = GetPixelMap();
  const TPixelMapARGB* picture = top->GetPixelMap();
  // A leaf whose picture cannot be had stays where it is: freeing it would
  // take it out of the painting for nothing.
  if (!map || !picture) return;
  // Its place in the face's pixels.
  const TPoint at{Low::Round32(int64_t{top->AbsPos().X} - AbsPos().X), Low::Round32(int64_t{top->AbsPos().Y} - AbsPos().Y)};
  map->ChannelMode = TPixelMapARGB::PaintMode;
  map->CopyRect(0, 0, at.X, at.Y, picture->Width(), picture->Height(), *picture);
  InvalidateRect(TRect{at.X, at.Y, at.X + picture->Width() - 1, at.Y + picture->Height() - 1});
  SetOpacity(top->GetOpacity());
  Strokes = top->Strokes;
  if (top->CelState == "Sprout" && !top->SeedCel.empty()) {
    // Only a leaf of the board goes, never the face or what holds it.
    auto* seed = dynamic_cast<TQldSondalCel*>(Root()->FindById(top->SeedCel));
    if (seed && seed != top && !Holds(seed, this)) {
      seed->Invalidate();
      TQuelda::DeleteItem(seed);
    }
  }
  top->Invalidate();
  TQuelda::DeleteItem(top);
}

bool TQldPenFace::CommitToCel(TQldSondalCel& ACel) {
  const TPixelMapARGB* map = GetPixelMap();
  TRect r;
  if (!map || !SondalLib::PaintedBlock(*map, r)) return false;
  const int32_t w = r.Right - r.Left + 1, h = r.Bottom - r.Top + 1;
  ACel.SetSize(w, h);
  TPixelMapARGB* dst = ACel.GetPixelMap();
  if (!dst) return false;
  dst->ChannelMode = TPixelMapARGB::PaintMode;
  dst->CopyRect(r.Left, r.Top, 0, 0, w, h, *map);
  ACel.SetPosF(double(GetLeft()) + r.Left, double(GetTop()) + r.Top);
  ACel.OnAcceptPointing = TQldCel::AlphaHit;
  return true;
}

void TQldPenFace::Press(TPointF Pt, float Pressure, bool Ctrl) {
  Changed();
  if (!Nib) Nib = MakeNib();
  if (!Nib) return;
  Synth = Nib->Synth;
  RndColor = Nib->RndColor;
  SetLineOpacity(Nib->GetLineOpacity());
  SetLineColor(Nib->LineColor);
  SetOpacity(Nib->GetLineOpacity());
  if (Ctrl || Nib->WorksOnTopCel) LoadTopCel(Nib->WorksOnTopCel);
  Points.clear();
  AddStrokePoint(false, Pt.X, Pt.Y, Pressure);
  Changed();
}

void TQldPenFace::Release(TPointF Pt, float Pressure, bool Ctrl) {
  AddStrokePoint(true, Pt.X, Pt.Y, Pressure);
  Strokes.push_back(std::move(Points));
  Points.clear();
  Changed();
  // The nib leaves the face here, whatever follows: to the leaf, or freed.
  TQueldaPtrOf<TQldNib> nib = std::move(Nib);
  nib->ReleaseTarget();
  // Without a board the paint and the strokes stay on the face: a leaf
  // nobody holds would take them out of the painting.
  ISondalBoard* board = nullptr;
  if (!GetBoard(board)) return;
  TQueldaPtrOf<TQldSondalCel> cel = TQuelda::New<TQldSondalCel>();
  if (!CommitToCel(*cel)) return;
  const TRect painted{Low::Floor32(cel->X) - GetLeft(), Low::Floor32(cel->Y) - GetTop(),
                      Low::Floor32(cel->X) - GetLeft() + cel->GetWidth() - 1,
                      Low::Floor32(cel->Y) - GetTop() + cel->GetHeight() - 1};
  // A leaf that cannot be named goes again; the paint and the strokes stay
  // on the face.
  TQldSondalCel* leaf = SondalLib::MakeFoundOrDrop(*board->PlaceLeaf(std::move(cel)));
  if (!leaf) return;
  leaf->Synth = Synth;
  leaf->SetLineOpacity(GetLineOpacity());
  leaf->SetLineColor(LineColor);
  leaf->SetOpacity(GetOpacity());
  leaf->RndColor = RndColor;
  leaf->Strokes = std::move(Strokes);
  leaf->SproutCmd = "NibStroke";
  leaf->CelState = "Sprout";
  leaf->AddChild(std::move(nib));
  leaf->Reopenable = Ctrl;
  Strokes.clear();
  // Outside the painted block the face holds no alpha: clearing the block
  // makes the whole face transparent.
  if (TPixelMapARGB* map = GetPixelMap()) {
    map->ChannelMode = TPixelMapARGB::PaintMode;
    map->SetColorARGB(LineColor & 0xFFFFFFu);
    map->FillRect(painted.Left, painted.Top, painted.Right - painted.Left + 1, painted.Bottom - painted.Top + 1);
  }
  InvalidateRect(painted);
  leaf->Refresh();
}

void TQldPenFace::EndStroke() {
  if (!Nib) return;
  if (Points.empty()) {
    Nib.reset();
    return;
  }
  const SondalLib::TStrokePoint last = Points.back();
  Release(TPointF{last.X, last.Y}, last.P, FLastCtrl);
}

void TQldPenFace::HandlePenPointing(TQuelda* Sender, TPoint, TPointF PtF, TPointingMsg* Msg) {
  auto* face = dynamic_cast<TQldPenFace*>(Sender);
  if (!face || !Msg) return;
  face->GrabsPointer = true;
  const bool ctrl = (Msg->Shift & kCtrl) != 0;
  face->FLastCtrl = ctrl;
  if (IsPress(Msg->Kind)) {
    face->Press(PtF, Msg->Pressure, ctrl);
  } else if (Msg->Kind == 1) {
    if (!(Msg->PrimaryDown || Msg->SecondaryDown) || !face->Nib) return;
    face->AddStrokePoint(false, PtF.X, PtF.Y, Msg->Pressure);
    face->Changed();
  } else if (IsRelease(Msg->Kind)) {
    if (face->Nib) face->Release(PtF, Msg->Pressure, ctrl);
  }
}
