// TQldDrafter: creation, the Bounds statement and modes, the drawing context
// and its primitives, the looks of tags and connectors, the hit test and
// founder mode; the unit's registration routine.

#include "items/QldDrafter.h"

#include <cmath>

#include "foundation/Color.h"
#include "foundation/Low.h"
#include "foundation/QueldeScript.h"
#include "foundation/pixelmap.h"
#include "items/OnScreen.h"
#include "items/QldAnk88.h"
#include "items/QldLink.h"
#include "items/QldMeshDraft.h"
#include "items/QldPoly.h"
#include "items/QldSqDraft.h"
#include "platform/Cursors.h"

// ---- Creation ------------------------------------------------------------------------------

void TQldDrafter::Create() {
  TQuelda::Create();
  ScreenPass = true;
  GrabsPointer = true;
  TagNet = std::make_unique<TTagNet>();
  Font = std::make_unique<TAnk88>();
  // The font belongs to the item, so the callback never outlives it.
  Font->OnPixel = [this](int32_t X, int32_t Y) { FontPixel(X, Y); };
}

// ---- Script and bounds -------------------------------------------------------------------------

void TQldDrafter::ParseStatement(std::string& Statement) {
  TQuelda::ParseStatement(Statement);
  if (Statement.empty()) return;
  std::string a[1];
  if (QueldeLow::ParseCall("Bounds", 1, Statement, a)) {
    int32_t mode = 0;
    // The range is checked before the narrowing; a cast alone would turn 257 into mode 1.
    BoundsMode = QueldeLow::TryStrToInt(a[0], mode) && mode >= 0 && mode <= 3 ? static_cast<uint8_t>(mode) : 0;
    SceneChanged();
    Statement.clear();
  }
}

TRectF TQldDrafter::GetLocalBoundsF() const {
  switch (BoundsMode) {
    case 1:
      if (Parent()) return GetParentBoundsF();
      break;
    case 2:
      return BoundsRect;
    case 3:
      return GetDraftBounds();
    default:
      break;
  }
  return QueldeLow::RectToRectF(GetLocalRect());
}

void TQldDrafter::SetLocalBoundsF(const TRectF& R) {
  BoundsRect = R;
  // Only mode 2 answers from BoundsRect, so in the other modes the bounds kept by the hit index
  // still hold.
  if (BoundsMode == 2) SceneChanged();
}

TRectF TQldDrafter::GetDraftBounds() const {
  return QueldeLow::InflateRectF(QueldeLow::RectToRectF(GetLocalRect()), 5.0);
}

void TQldDrafter::DraftBoundsChanged() {
  // The flag makes the first call count even if the bounds happen to equal the initial value of
  // FCountedDraftBounds.
  const TRectF b = GetDraftBounds();
  // A NaN edge never equals itself, so such bounds are always counted.
  if (FDraftBoundsCounted && b == FCountedDraftBounds) return;
  FCountedDraftBounds = b;
  FDraftBoundsCounted = true;
  SceneChanged();
}

std::string TQldDrafter::HiddenAgain() const { return IsVisible() ? std::string() : std::string("visible(0);"); }

void TQldDrafter::SetDraftLooks() {
  SetColor(0xFFFFFF);
  GrabsPointer = true;
  SetLineColor(0xFF3344);
  SetLineOpacity(0.3f);
  SetFaceColor(0xFF0000);
  SetFaceOpacity(0.4f);
}

TRectF TQldDrafter::NetDraftBounds() const {
  TRectF r;
  TagNet->GetBoundsF(r);
  return QueldeLow::InflateRectF(r, 5.0);
}

void TQldDrafter::SetSizeOnly(int32_t AW, int32_t AH) {
  W = AW;
  H = AH;
  SceneChanged();
}

void TQldDrafter::CommitOffset() {}

bool TQldDrafter::CoversRect(const TRect&) { return false; }

void TQldDrafter::MouseEnter() {}

void TQldDrafter::MouseLeave() { Cursors::Set(Cursors::crDefault); }

// ---- Drawing context -------------------------------------------------------------------------

TQldDrafter::TDrawScope::TDrawScope(TQldDrafter& Drafter, TPixelMap* Target, double OffsetX, double OffsetY,
                                    double Scale, const TRectF& ViewRect)
    : FDrafter(Drafter), FSaved(Drafter.FContext) {
  // FSaved already holds a copy of the old context, so scopes may nest as long as they close in
  // reverse order, as locals do.
  TDraftContext& c = Drafter.FContext;
  c.Target = Target;
  c.OffsetX = OffsetX;
  c.OffsetY = OffsetY;
  c.Scale = Scale;
  c.ViewRect = ViewRect;
  // The opacities are read once, here; a change to the item's opacity during the draw does not
  // reach the open context.
  Drafter.SetOpacities();
}

// The whole context goes back, so an alpha that a kind changed while drawing is dropped along with
// the target, also when the draw ends by an exception.
TQldDrafter::TDrawScope::~TDrawScope() { FDrafter.FContext = FSaved; }

void TQldDrafter::SetOpacities() {
  FContext.FaceAlpha = GetFaceOpacity();
  FContext.LineAlpha = GetLineOpacity();
  // An opacity of 1 gives 65535 and one of 0.2 gives 13107.
  FContext.OpacityWeight = Low::Round32(static_cast<double>(GetOpacity()) * 65535.0);
}

void TQldDrafter::DrawTo(int32_t DstX, int32_t DstY, int32_t SrcX, int32_t SrcY, int32_t AW, int32_t AH,
                         TPixelMapRGB* ATarget) {
  // Comes before the kind's own drawing, which would otherwise be covered by the fill.
  if (BaseFill) TQuelda::DrawTo(DstX, DstY, SrcX, SrcY, AW, AH, ATarget);
  // The far edges are inclusive: SrcX 10 with AW 20 ends at 29. With DstX 100 the offset below is
  // 90, so item column 10 lands on target column 100.
  const TRectF view{static_cast<double>(SrcX), static_cast<double>(SrcY), static_cast<double>(SrcX) + AW - 1,
                    static_cast<double>(SrcY) + AH - 1};
  TDrawScope scope(*this, ATarget, static_cast<double>(DstX) - SrcX, static_cast<double>(DstY) - SrcY, 1.0, view);
  DrawDraftTo(DstX, DstY, SrcX, SrcY, AW, AH);
}

void TQldDrafter::DrawTransformed(TPointF Offset, TRectF LocalRect, double Zoom, TPixelMapRGB* ATarget,
                                  int32_t Draft, double Ratio) {
  TDrawScope scope(*this, ATarget, Offset.X, Offset.Y, Zoom, LocalRect);
  DrawDraftTransformed(Offset, LocalRect, Zoom, Draft, Ratio);
}

void TQldDrafter::DrawDraftTo(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {}
void TQldDrafter::DrawDraftTransformed(TPointF, TRectF, double, int32_t, double) {}

// ---- Primitives ------------------------------------------------------------------------------

TPixelMap* TQldDrafter::SetDrawColor(TColor C) {
  if (FContext.Target) FContext.Target->SetColor(C);
  return FContext.Target;
}

TPointF TQldDrafter::MapPoint(TPointF P) const {
  // The offset is added before scaling and so counts in item units: P.X 10 with OffsetX 5 at Scale
  // 2 gives 30.
  return TPointF{(P.X + FContext.OffsetX) * FContext.Scale, (P.Y + FContext.OffsetY) * FContext.Scale};
}

void TQldDrafter::FacePixel(int32_t X, int32_t Y, float Alpha) {
  if (FContext.Target) FContext.Target->BlendPixelF(X, Y, Alpha * FContext.FaceAlpha);
}

void TQldDrafter::FontPixel(int32_t X, int32_t Y) {
  if (FContext.Target) FContext.Target->BlendPixel(X, Y, FContext.OpacityWeight);
}

void TQldDrafter::TargetLine(TPointF P1, TPointF P2) {
  if (!FContext.Target) return;
  FContext.Target->DrawLineAA(true, 0, static_cast<float>(P1.X), static_cast<float>(P1.Y), static_cast<float>(P2.X),
                              static_cast<float>(P2.Y), FContext.LineAlpha, -1);
}

void TQldDrafter::FillBox(int32_t X, int32_t Y, int32_t AW, int32_t AH) {
  if (FContext.Target) FContext.Target->FillRect(X, Y, AW, AH);
}

void TQldDrafter::TextAt(int32_t X, int32_t Y, std::string_view Text) {
  // The glyph pixels come back through the OnPixel set in Create to FontPixel, which blends the
  // target's current colour, so the caller sets that colour first.
  if (FContext.Target && Font) Font->TextOut(Text, X, Y);
}

void TQldDrafter::RingAt(TPointF P, float Radius, float Soft, float Alpha) {
  if (!FContext.Target) return;
  const TPointF m = MapPoint(P);
  FContext.Target->DrawRing(static_cast<float>(m.X), static_cast<float>(m.Y), Radius, Soft, Alpha);
}

void TQldDrafter::LineF(TPointF P1, TPointF P2) {
  if (!FContext.Target) return;
  // ViewRect is in item coordinates, so the clip has to come before MapPoint. It moves the ends in
  // place, which is harmless as P1 and P2 are copies.
  if (!QueldeLow::ClipLineToRectF(P1.X, P1.Y, P2.X, P2.Y, FContext.ViewRect)) return;
  TargetLine(MapPoint(P1), MapPoint(P2));
}

void TQldDrafter::ArrowF(TPointF P1, TPointF P2, float ShaftWidth, float HeadLength, float HeadWidth) {
  if (!FContext.Target) return;
  // The clip works on copies and serves only as a test; clipping P2 itself would pull the arrow
  // head to the edge of the view.
  TPointF c1 = P1, c2 = P2;
  if (!QueldeLow::ClipLineToRectF(c1.X, c1.Y, c2.X, c2.Y, FContext.ViewRect)) return;
  const TPointF a = MapPoint(P1), b = MapPoint(P2);
  FContext.Target->DrawArrow(static_cast<float>(a.X), static_cast<float>(a.Y), static_cast<float>(b.X),
                             static_cast<float>(b.Y), ShaftWidth, HeadLength, HeadWidth, FContext.LineAlpha, -1);
}

void TQldDrafter::LineSnappedF(TPointF P1, TPointF P2) {
  if (!FContext.Target) return;
  if (!QueldeLow::ClipLineToRectF(P1.X, P1.Y, P2.X, P2.Y, FContext.ViewRect)) return;
  // Applied after mapping, so the ends land on whole target pixels and not on whole item units. In
  // the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
  const auto snap = [](TPointF P) { return TPointF{std::nearbyint(P.X), std::nearbyint(P.Y)}; };
  TargetLine(snap(MapPoint(P1)), snap(MapPoint(P2)));
}

void TQldDrafter::FrameRectF(TPointF P1, TPointF P2) {
  if (!FContext.Target) return;
  // One target pixel expressed in item units, 0.25 at scale 4. P1 has to be the top-left corner
  // and P2 the bottom-right one, since the inset is added to the first and taken from the second.
  const double d = 1.0 / FContext.Scale;
  const double l = P1.X + d, t = P1.Y + d, r = P2.X - d, b = P2.Y - d;
  LineSnappedF(TPointF{l, t}, TPointF{r, t});
  LineSnappedF(TPointF{r, t}, TPointF{r, b});
  LineSnappedF(TPointF{r, b}, TPointF{l, b});
  LineSnappedF(TPointF{l, b}, TPointF{l, t});
}

// ---- Looks ------------------------------------------------------------------------------------

namespace {

// One step of a tag's look: a solid box, or a digit of the font.
struct TMarkStep {
  // None is the default, so a look with a single step leaves its second entry empty and DrawTag
  // skips it.
  enum TKind : uint8_t { None, Box, Label } Kind = None;
  int8_t DX = 0, DY = 0, W = 0, H = 0;
  TColor Color = 0;
  char Digit = 0;
};

constexpr TMarkStep Box(int8_t DX, int8_t DY, int8_t W, int8_t H, TColor C) {
  return TMarkStep{TMarkStep::Box, DX, DY, W, H, C, 0};
}
constexpr TMarkStep Label(char D, int8_t DX, int8_t DY, TColor C) {
  return TMarkStep{TMarkStep::Label, DX, DY, 0, 0, C, D};
}

struct TMarkLook {
  bool Rings = false;  // the two rings of Id 4 come first
  TMarkStep Steps[2];
};

// [Id - 1][selected]
constexpr TColor kDark = Color::RGB(10, 10, 10);
// Steps are painted in order, so the dark block comes before the digit or the smaller block that
// lies on it. The number of rows has to agree with the Id range that DrawTag admits.
constexpr TMarkLook kMarks[7][2] = {
    {{false, {Box(-1, -1, 3, 3, Color::RGB(230, 230, 230)), Box(0, 0, 1, 1, kDark)}},
     {false, {Box(-1, -1, 3, 3, Color::RGB(230, 10, 10)), Box(0, 0, 1, 1, Color::RGB(50, 10, 10))}}},
    {{false, {Box(-3, -3, 6, 7, kDark), Label('5', -3, -2, Color::RGB(160, 0, 0))}},
     {false, {Box(-2, -2, 5, 5, kDark), Box(-1, -1, 3, 3, Color::RGB(230, 10, 10))}}},
    {{false, {Box(-4, -4, 8, 9, kDark), Label('3', -4, -3, Color::RGB(250, 0, 0))}},
     {false, {Box(-4, -4, 8, 9, kDark), Label('3', -4, -3, Color::RGB(250, 0, 0))}}},
    {{true, {Label('4', -4, -3, Color::RGB(255, 0, 0)), {}}},
     {true, {Box(-1, -1, 3, 3, Color::RGB(255, 10, 10)), {}}}},
    {{false, {Box(-4, -4, 8, 9, kDark), Label('1', -4, -3, Color::RGB(255, 200, 0))}},
     {false, {Box(-4, -4, 8, 9, kDark), Label('1', -4, -3, Color::RGB(255, 200, 0))}}},
    {{false, {Box(-4, -4, 8, 9, kDark), Label('2', -4, -3, Color::RGB(255, 0, 160))}},
     {false, {Box(-4, -4, 8, 9, kDark), Label('2', -4, -3, Color::RGB(255, 0, 160))}}},
    {{false, {Box(-2, -2, 5, 5, kDark), Box(-1, -1, 3, 3, Color::RGB(210, 210, 210))}},
     {false, {Box(-2, -2, 5, 5, kDark), Box(-1, -1, 3, 3, Color::RGB(210, 210, 210))}}},
};

struct TConnectorLook {
  TColor Even = 0, Odd = 0;  // colour slots 0 and 1
  int32_t Dash = 1;
  float Density = -1;        // -1: the map's own
  float Alpha = 1.0f;
};

// The look of a connector; false for a kind that draws nothing.
bool LookOf(const TTagConnector& C, TConnectorLook& L) {
  switch (C.Kind) {
    // A weight of exactly 1 still takes the second, fainter look.
    case 1:
      if (C.Weight > 1.0f)
        L = TConnectorLook{Color::RGB(100, 200, 230), Color::RGB(50, 100, 160), 1, 0.5f, 1.0f};
      else
        L = TConnectorLook{Color::RGB(230, 230, 230), Color::RGB(10, 10, 10), 1, 0.5f, 0.8f};
      return true;
    case 2:
      L = TConnectorLook{Color::RGB(10, 255, 10), kDark, 3, -1, 1.0f};
      return true;
    case 3:
      L = TConnectorLook{Color::RGB(200, 230, 10), Color::RGB(80, 50, 10), 3, -1, 1.0f};
      return true;
    // L is left as it was, so the caller must not draw with it after a false result.
    default:
      return false;
  }
}

} // namespace

void TQldDrafter::DrawTag(TTag* Tag, const TPointF& P) {
  // The Id test also guards the table below: an Id of 0 would index row -1.
  if (!Tag || !FContext.Target || Tag->Id < 1 || Tag->Id > 7) return;
  const TMarkLook& look = kMarks[Tag->Id - 1][Tag->Selected ? 1 : 0];
  if (look.Rings) {
    SetDrawColor(Color::RGB(0, 100, 200));
    // RingAt maps the point itself and keeps its fraction, so it gets the item point P, while the
    // boxes and digits below get target pixels.
    RingAt(P, 8, 4, 0.2f);
    SetDrawColor(Color::RGB(0, 0, 0));
    RingAt(P, 7, 2, 0.4f);
  }
  const TPointF m = MapPoint(P);
  // Rounded once for all steps, so that the blocks of a mark keep their places relative to each
  // other. A tag mapped to 10.6 gets x 11, and a box with DX -1 and W 3 covers columns 10 to 12
  // around it.
  const int32_t x = Low::Round32(m.X), y = Low::Round32(m.Y);
  for (const TMarkStep& s : look.Steps) {
    if (s.Kind == TMarkStep::None) continue;
    SetDrawColor(s.Color);
    // Digit is a single character with no terminator after it, so its text is passed with an
    // explicit length of 1.
    if (s.Kind == TMarkStep::Box)
      FillBox(x + s.DX, y + s.DY, s.W, s.H);
    else
      TextAt(x + s.DX, y + s.DY, std::string_view(&s.Digit, 1));
  }
}

void TQldDrafter::DrawConnector(TTagConnector* Connector, const TPointF& P1, const TPointF& P2) {
  TPixelMap* t = FContext.Target;
  TConnectorLook look;
  if (!Connector || !t || !LookOf(*Connector, look)) return;
  // Unlike LineF, the mapped ends go to the map without a clip to ViewRect.
  const TPointF a = MapPoint(P1), b = MapPoint(P2);
  // SaveColor takes no colour of its own, so each one is made current before it is stored in its
  // slot. This replaces the colour the target had, and whatever is drawn next must set its own
  // again.
  t->SetColor(look.Even);
  t->SaveColor(0);
  t->SetColor(look.Odd);
  t->SaveColor(1);
  t->DrawLineAA(true, look.Dash, static_cast<float>(a.X), static_cast<float>(a.Y), static_cast<float>(b.X),
                static_cast<float>(b.Y), look.Alpha, look.Density);
}

TTag::TDrawEvent TQldDrafter::TagLook() {
  // Captures the bare item pointer, so the event may only be installed where it cannot outlive the
  // item, as on the tags of its own net. The third argument of the event is not used.
  return [this](TTag* Tag, const TPointF& P, float) { DrawTag(Tag, P); };
}

TTagConnector::TDrawEvent TQldDrafter::ConnectorLook() {
  // Bound to the item by a bare pointer in the same way as TagLook.
  return [this](TTagConnector* C, const TPointF& P1, const TPointF& P2) { DrawConnector(C, P1, P2); };
}

// ---- Hit test and founder mode ------------------------------------------------------------------

double TQldDrafter::ZoomOf(const TPointingMsg* Msg) {
  // A zoom that is zero, negative or not a number also counts as none and gives 0.
  return Msg && Msg->Screen && Msg->Screen->Zoom > 0 ? Msg->Screen->Zoom : 0.0;
}

bool TQldDrafter::HitTest(TPointF PtF, TPointingMsg* Msg) {
  // Tested before the message is looked at, so founder mode accepts a point even without a message
  // or a screen.
  if (Founder) return true;
  if (!TagNet || !Msg || !Msg->Screen) return false;
  const double zoom = Msg->Screen->Zoom;
  // Tags are asked first; a tag that is hit spares the search through the connectors.
  if (HitTags && TagNet->FindTagAt(PtF, zoom)) return true;
  return HitConnectors && TagNet->FindConnectorAt(PtF, zoom);
}

bool TQldDrafter::AcceptByHitTest(TQuelda* Sender, TPointF PtF, TPointingMsg* Msg) {
  // The cast gives null for a null Sender and for an item that is no drafter, and both are
  // answered with false.
  auto* d = dynamic_cast<TQldDrafter*>(Sender);
  return d && d->HitTest(PtF, Msg);
}

void TQldDrafter::EnterFounder() {
  Founder = true;
  // Mode and name are saved before they are overwritten, so each call needs its LeaveFounder
  // before the next one. A second call in between would save mode 1 and the name FOUNDER as the
  // state to return to.
  SavedBoundsMode = BoundsMode;
  BoundsMode = 1;
  SetPaintZ(10000.0);
  SetVisible(true);
  SavedName = Name;
  Name = "FOUNDER";
}

void TQldDrafter::LeaveFounder() {
  Founder = false;
  SetPaintZ(-1.0);
  BoundsMode = static_cast<uint8_t>(SavedBoundsMode);
  // Comes after the mode is restored, because GetLocalBoundsF answers by BoundsMode and the hit
  // index has to see the old bounds again. Visibility is not among the things put back: the item
  // stays shown.
  SceneChanged();
  Name = SavedName;
}

// ---- Registration ---------------------------------------------------------------------------

namespace QldDrafter {

void RegisterClasses() {
  // Registration goes by type, one call for each, so a further kind needs a line of its own here.
  TQuelda::RegisterClass<TQldPoly>();
  TQuelda::RegisterClass<TQldSqDraft>();
  TQuelda::RegisterClass<TQldMeshDraft>();
  TQuelda::RegisterClass<TQldAnk88>();
  TQuelda::RegisterClass<TQldLink>();
}

} // namespace QldDrafter
