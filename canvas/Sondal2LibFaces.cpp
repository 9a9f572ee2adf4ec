// The scene cels (TQldSondalVImgLayer, TQldSondalVCel), the pen face with
// its stroke smoothing, nib making and commit, and the polygon face with its
// four mask tools.

#include "canvas/Sondal2LibFaces.h"

#include <algorithm>
#include <cmath>

#include "board/SondalLibFolder.h"
#include "canvas/Sondal2Lib.h"
#include "foundation/Low.h"
#include "foundation/QldIoFiles.h"
#include "items/OnScreen.h"
#include "items/QueldaRegistry.h"

namespace {

// A context value: its number when there is one (a NaN counts as none),
// else Default; then clamped to Low..High.
double ContextNumber(std::string_view Context, std::string_view Key, double Default, double LowBound,
                     double HighBound) {
  double v = Default;
  // A failed parse may leave something in v, so the default is put back. A NaN has to go before
  // the clamp, because it compares false with both bounds and would come out unchanged. For
  // pensize, "250" gives 100 and a missing value gives 1.
  if (!QueldeLow::TryStrToFloat(QueldeLow::ValueOfView(Context, Key), v) || std::isnan(v)) v = Default;
  return std::clamp(v, LowBound, HighBound);
}

// The screen of a message stops forcing a target.
void ClearForcedTarget(TPointingMsg* Msg) {
  if (Msg && Msg->Screen) Msg->Screen->ForcedTarget = nullptr;
}

// Kinds 0 and 3 begin an operation, 2 and 4 end it; the handlers below test Kind 1 themselves as
// the move between them.
bool IsPress(const TPointingMsg& Msg) { return Msg.Kind == 0 || Msg.Kind == 3; }
bool IsRelease(const TPointingMsg& Msg) { return Msg.Kind == 2 || Msg.Kind == 4; }
bool ButtonHeld(const TPointingMsg& Msg) { return Msg.PrimaryDown || Msg.SecondaryDown; }

} // namespace

namespace Sondal2Lib {

bool NameTaken(const std::string& Path) { return QldIo::KindAt(Path) != QldIo::TPathKind::Nothing; }

double ContextPenSize(std::string_view Context) { return ContextNumber(Context, "pensize", 1.0, 0.05, 100.0); }
double ContextPenDiffusion(std::string_view Context) {
  return ContextNumber(Context, "pendiffusion", 3.0, 0.0, 100.0);
}
// With infinite bounds the clamp changes nothing: any number stands, negative ones too, and only a
// missing or NaN value becomes 0.
double ContextRndColor(std::string_view Context) {
  const double inf = std::numeric_limits<double>::infinity();
  return ContextNumber(Context, "rndcolor", 0.0, -inf, inf);
}
// The coefficient stays below 1. At 0 the mask tools skip the blur but still pad the mask.
double ContextIirDiffusion(std::string_view Context) {
  return ContextNumber(Context, "iirdiffusion", 0.75, 0.0, 0.99);
}

} // namespace Sondal2Lib

// ---- TQldSondalVImgLayer ---------------------------------------------------------------------

void TQldSondalVImgLayer::ParseStatement(std::string& Statement) {
  TQldVCel::ParseStatement(Statement);
  // An empty statement means that the inherited parser has used it; clearing it below tells the
  // caller the same.
  if (Statement.empty()) return;
  std::string a[1];
  if (QueldeLow::ParseCall("RndColor", 1, Statement, a)) {
    RndColor = SondalLib::FiniteNumber("RndColor", a[0]);
    Statement.clear();
  }
}

std::string TQldSondalVImgLayer::GetScript() {
  return TQldVCel::GetScript() + QueldeLow::FormatCall("RndColor", {RndColor}, 3);
}

// ---- TQldSondalVCel ------------------------------------------------------------------------------

void TQldSondalVCel::Create() {
  TQldSondalVImgLayer::Create();
  OnAcceptPointing = &TQldVCel::AcceptByCel;
}

void TQldSondalVCel::ParseStatement(std::string& Statement) {
  TQldSondalVImgLayer::ParseStatement(Statement);
  if (!Statement.empty() && ParseLeafWord(Statement, false)) Statement.clear();
}

std::string TQldSondalVCel::GetScript() {
  std::string s = TQldSondalVImgLayer::GetScript();
  AppendLeafWords(s);
  return s;
}

void TQldSondalVCel::SaveToFile(const std::string& AFileName) {
  TQldSondalVImgLayer::SaveToFile(AFileName);
  // The stroke file lies beside the picture: "a/vcel3.png" gives "a/vcel3.strk".
  if (!AFileName.empty() && !Strokes.empty())
    Sondal2Lib::SaveStrokeFile(Strokes, QldIo::ChangeFileExt(AFileName, ".strk"));
}

void TQldSondalVCel::MakeFound() {
  const std::string folder = GetFolder();
  const std::string id = SondalLib::FreeLeafId(*Root(), folder, "vcel");
  SetId(id);
  // Nothing is put between folder and id, so the folder text must bring its own separator. Id and
  // file name share one word: "vcel7" is kept in "vcel7.png".
  SetFileName(folder + id + ".png");
  SetOpacity(1.0f);
  SetVisible(true);
  CelState = "Found";
  SproutCmd.clear();
  SeedCel.clear();
  SproutCel.clear();
}

// ---- TQldVPenFace ----------------------------------------------------------------------------------

void TQldVPenFace::Create() {
  TQldCelPainter::Create();
  // A system object of the canvas wherever it comes from: never saved.
  ExcludeFromBounds = true;
  OnPointing = [](TQuelda* Sender, TPoint, TPointF PtF, TPointingMsg* Msg) {
    static_cast<TQldVPenFace*>(Sender)->HandlePointing(PtF, Msg);
  };
}

// Null when the reference is empty or when the item it holds is not an IFacePainter.
IFacePainter* TQldVPenFace::OwnerPainter() const { return dynamic_cast<IFacePainter*>(FOwnerPainter.Get()); }

// One stroke runs through three branches: the press makes the nib and empties the stroke, moves
// extend it, and the release finishes it, files it in FaceStrokes, pushes the undo step and drops
// the nib. Without a nib, moves and releases do nothing.
void TQldVPenFace::HandlePointing(TPointF PtF, TPointingMsg* Msg) {
  if (!Msg || !OwnerPainter()) return;
  // Tells after a call into the painter whether this face still exists; no member may be touched
  // once it is empty.
  const TQueldaRef self(this);
  const TPointF c = ItemToCel(PtF);
  GrabsPointer = true;
  const float pressure = Msg->Pressure;
  if (IsPress(*Msg)) {
    // A nib still held from an earlier press is used again, so its settings stay those of that
    // press.
    if (!FNib) FNib = MakeNibFromContext(Msg);
    if (!FNib) return;
    SetLineOpacity(FNib->GetLineOpacity());
    SetLineColor(FNib->LineColor);
    SetOpacity(1.0f);
    OwnerPainter()->SetViewAnimating(false);
    if (!self) return;
    CurrentStroke.clear();
    // Must come before the first point, which may already paint; an old rectangle would make the
    // undo step cover pixels this stroke never touched.
    ResetDirty();
    AddStrokePoint(false, pressure, c.X, c.Y);
    Changed();
  } else if (Msg->Kind == 1) {
    if (!ButtonHeld(*Msg) || !FNib) return;
    AddStrokePoint(false, pressure, c.X, c.Y);
    Changed();
  } else if (IsRelease(*Msg)) {
    if (!FNib) return;
    AddStrokePoint(true, pressure, c.X, c.Y);
    FaceStrokes.push_back(std::move(CurrentStroke));
    // A moved-from vector has no promised content, so it is emptied explicitly.
    CurrentStroke.clear();
    // Comes after the last point, so that what the nib paints on finishing belongs to the same
    // undo step.
    PushUndo();
    if (LockAlpha) Invalidate();  // the alpha came back all over the stroke
    Changed();
    FNib.reset();
    ClearForcedTarget(Msg);
    // The painter is looked up again, since the calls above may have ended it; this pairs with the
    // false given at the press.
    if (IFacePainter* painter = OwnerPainter()) painter->SetViewAnimating(true);
  }
}

void TQldVPenFace::AddStrokePoint(bool IsLast, float Pressure, double AX, double AY) {
  if (!FNib) return;
  // The library decides whether the point counts and what it becomes; the nib is given the point
  // stored in CurrentStroke, not the raw AX and AY.
  const SondalLib::TStrokeStep step = SondalLib::AddStrokePoint(CurrentStroke, IsLast, FNib->RawPoints, AX, AY, Pressure);
  if (step == SondalLib::TStrokeStep::Skip) return;
  const SondalLib::TStrokePoint& p = CurrentStroke.back();
  if (step == SondalLib::TStrokeStep::Begin) {
    FNib->BeginStroke(*this, p.X, p.Y, p.P);
    // A stroke whose first point is also its last is begun and finished at the same place.
    if (IsLast) FNib->FinishStroke(p.X, p.Y, p.P);
  } else if (step == SondalLib::TStrokeStep::Raw) {
    FNib->FinishStroke(p.X, p.Y, p.P);
  } else {
    FNib->StrokeTo(p.X, p.Y, p.P);
  }
}

// Gives null, and so no stroke, when the message has no context, no command item or no known nib
// word. Colour and ink density come from the command item, the rest from the context.
TQueldaPtrOf<TQldVNib> TQldVPenFace::MakeNibFromContext(TPointingMsg* Msg) {
  if (!Msg || Msg->ContextText.empty()) return nullptr;
  TQuelda* status = Msg->CommandItem.Get();
  if (!status) return nullptr;
  const std::string& context = Msg->ContextText;
  const TQueldaClass& kind = TQuelda::FindClass(QueldeLow::ValueOfView(context, "nib"));
  // Only nib kinds are made: any other word makes nothing at all.
  if (!Sondal2Lib::IsNibClass(kind)) return nullptr;
  TQueldaPtr item = kind.New();
  // The cast holds only because IsNibClass has passed the kind; release hands the one ownership
  // over to the typed pointer.
  TQueldaPtrOf<TQldVNib> nib(static_cast<TQldVNib*>(item.release()));
  nib->SetLineColor(status->Color);
  nib->SetFaceColor(status->Color);
  nib->SetLineOpacity(status->GetInkDensity());
  nib->SetFaceOpacity(status->GetInkDensity());
  nib->PenSize = Sondal2Lib::ContextPenSize(context);
  nib->PenDiffusion = Sondal2Lib::ContextPenDiffusion(context);
  nib->RndColor = Sondal2Lib::ContextRndColor(context);
  nib->SubType = QueldeLow::ValueOf(context, "subtype");
  return nib;
}

// Turns the drawing on the face into a scene cel of its own. The face is blanked only after the
// cel has been placed and named; the faces are marked as not fitted either way.
void TQldVPenFace::MakeLayer() {
  IFacePainter* painter = OwnerPainter();
  if (!painter) return;
  const TQueldaRef self(this);
  auto cel = TQuelda::New<TQldSondalVCel>();
  if (CopyToCel(*cel)) {
    // The plain pointer is taken before release empties cel. The && order matters too:
    // MakeFoundOrDrop may only see a cel that was inserted.
    TQldSondalVCel* placed = cel.get();
    // A cel the painter could not place is gone: the drawing stays on the
    // face rather than being lost.
    if (painter->InsertAtAnchor(TQueldaPtr(cel.release())) && SondalLib::MakeFoundOrDrop(*placed)) {
      placed->SetLineOpacity(GetLineOpacity());
      placed->SetLineColor(LineColor);
      placed->SetOpacity(GetOpacity());
      placed->Strokes = FaceStrokes;
      // Set after the cel is placed, because MakeFound clears SproutCmd and sets CelState to
      // "Found".
      placed->SproutCmd = "NibStroke";
      placed->CelState = "Sprout";
      if (!self) return;
      ClearImages();
      Invalidate();
      Changed();
    }
  }
  if (!self) return;
  if (IFacePainter* p = OwnerPainter()) p->SetFacesFitted(false);
}

// ---- TQldVPolyFace ----------------------------------------------------------------------------------

void TQldVPolyFace::Create() {
  TQldPoly::Create();
  // A system object of the canvas wherever it comes from: never saved.
  ExcludeFromBounds = true;
  OnPointing = [](TQuelda* Sender, TPoint, TPointF PtF, TPointingMsg* Msg) {
    static_cast<TQldVPolyFace*>(Sender)->HandlePointing(PtF, Msg);
  };
  OnAcceptPointing = &TQuelda::AcceptAlways;
}

IFacePainter* TQldVPolyFace::OwnerPainter() const { return dynamic_cast<IFacePainter*>(FOwnerPainter.Get()); }

void TQldVPolyFace::SetTargetPenFace(TQldVPenFace* Face) { FTargetPenFace = Face; }

// The cast relies on SetTargetPenFace, which accepts only pen faces.
TQldVPenFace* TQldVPolyFace::TargetPenFace() const { return static_cast<TQldVPenFace*>(FTargetPenFace.Get()); }

// Gathers the outline from press to release and leaves the painting to ApplyOutline. The target
// pen face is fetched anew at each message, so a changed one is followed.
void TQldVPolyFace::HandlePointing(TPointF PtF, TPointingMsg* Msg) {
  IFacePainter* painter = OwnerPainter();
  if (!Msg || !painter) return;
  SetTargetPenFace(painter->PenFace());
  GrabsPointer = true;
  auto addPoint = [&] {
    Poly.AddPoint(static_cast<float>(PtF.X), static_cast<float>(PtF.Y));
    TRectF changed;
    Poly.GetChangedBoundsF(changed);
    InvalidateRectF(changed);
    Changed();
  };
  if (IsPress(*Msg)) {
    if (TQuelda* status = Msg->CommandItem.Get()) {
      SetLineColor(status->Color);
      SetFaceColor(status->Color);
      SetLineOpacity(status->GetInkDensity());
      SetFaceOpacity(status->GetInkDensity());
    }
    // Opens the pen face's undo bracket, which PushUndo in ApplyOutline closes; the polygon paints
    // into that face, not into itself.
    if (TQldVPenFace* pen = TargetPenFace()) pen->ResetDirty();
    Invalidate();  // the last outline goes from the screen
    Poly.Clear();
    SetOpacity(0.6f);
    addPoint();
  } else if (Msg->Kind == 1) {
    if (!ButtonHeld(*Msg) || Msg->ContextText.empty()) return;
    Msg->MoveHold = true;
    addPoint();
    Msg->MoveHold = false;
  } else if (IsRelease(*Msg)) {
    if (Msg->ContextText.empty()) return;
    ApplyOutline(Msg);
  }
}

// Renders the outline to a grey mask at the pen face's resolution, lets the context's nib word
// choose the mask tool, then drops the outline and pushes one undo step on the pen face.
void TQldVPolyFace::ApplyOutline(TPointingMsg* Msg) {
  const TQueldaRef self(this);
  auto dropOutline = [&] {
    Invalidate();
    Poly.Clear();
    Changed();
  };
  TQldVPenFace* pen = TargetPenFace();
  const TPixelMapARGB* cel = pen ? pen->Cel() : nullptr;
  // Cel pixels per face unit.
  const double s = cel && W > 0 ? cel->Width() / W : 0.0;
  TRectF r;
  if (!GetOutlineRect(r)) return;
  // Also guards the uses of pen below: a positive scale means that pen and its cel exist. Written
  // as a negation, the test catches NaN too.
  if (!(s > 0) || !std::isfinite(s)) {
    dropOutline();
    ClearForcedTarget(Msg);
    return;
  }
  const TRect at = QueldeLow::RectFToRect(TRectF{r.Left * s, r.Top * s, r.Right * s, r.Bottom * s});
  TPixelMapGray mask;
  if (!RenderToMap(mask, s)) {
    dropOutline();
    ClearForcedTarget(Msg);
    return;
  }
  // A copy, because nib is a view into this text and must stay valid whatever the calls below do
  // to the message.
  const std::string context = Msg->ContextText;
  const std::string_view nib = QueldeLow::ValueOfView(context, "nib");
  const float opacity = GetFaceOpacity();
  if (nib == "leaf") {
    pen->PaintMask(at.Left, at.Top, mask, opacity, FaceColor);
  } else if (nib == "cutout") {
    pen->EraseMask(at.Left, at.Top, mask, opacity);
  } else if (nib == "air") {
    // The padding moves the mask outwards: one of 40 x 30 at (50, 60) is painted as 440 x 430 at
    // (-150, -140).
    pen->PaintMaskBlurred(at.Left, at.Top, mask, Sondal2Lib::ContextIirDiffusion(context), opacity, FaceColor);
  } else if (nib == "aireraser") {
    pen->EraseMaskBlurred(at.Left, at.Top, mask, Sondal2Lib::ContextIirDiffusion(context), opacity);
  }
  if (!self) return;
  dropOutline();
  // A nib word that matches no tool paints nothing; the rectangle emptied at the press is then
  // still empty and no undo step is made.
  pen->PushUndo();
  ClearForcedTarget(Msg);
}
