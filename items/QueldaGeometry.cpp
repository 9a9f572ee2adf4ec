// TQuelda geometry: integer and double views of position and size, mapping
// between items through absolute positions, tree and children bounds, moves,
// invalidation climbing to the screen, change notification and the tree
// step. Every walk up or down the tree is a loop: the depth of a tree comes
// from files.

#include <cmath>
#include <vector>

#include "foundation/Low.h"
#include "items/OnScreen.h"
#include "items/QueldaTree.h"
#include "items/QueldaWalk.h"

namespace {

// Integer sums of positions and sizes saturate at the int32 range.
int32_t Sat(int64_t V) { return Low::Round32(V); }

// Pt of the item at From moved to the item at Self (both summed positions).
TPointF Moved(TPointF Pt, TPointF From, TPointF Self) { return TPointF{Pt.X + From.X - Self.X, Pt.Y + From.Y - Self.Y}; }

TRectF ShiftF(const TRectF& R, double DX, double DY) {
  return TRectF{R.Left + DX, R.Top + DY, R.Right + DX, R.Bottom + DY};
}

TRect Shift(const TRect& R, int64_t DX, int64_t DY) {
  return TRect{Sat(R.Left + DX), Sat(R.Top + DY), Sat(R.Right + DX), Sat(R.Bottom + DY)};
}

// Inclusive rectangle of W x H at (L, T).
TRect BoundsSat(int32_t L, int32_t T, int32_t W, int32_t H) {
  return TRect{L, T, Sat(int64_t{L} + W - 1), Sat(int64_t{T} + H - 1)};
}

// Unites into R the non-empty local bounds, in the coordinates of the item
// whose walk it is, of every visible, not excluded item of the walk from
// First (items/QueldaWalk.h). FirstBase is the origin of First's parent in
// the walk's coordinates.
void UniteWalkBounds(const TQuelda* First, TPointF FirstBase, TRectF& R) {
  QueldaWalk::VisibleWalk(First, FirstBase, [&R](const TQuelda* q, TPointF Base, TPointF& At) {
    At = TPointF{Base.X + q->X, Base.Y + q->Y};
    if (!q->IsVisible()) return false;
    if (!q->ExcludeFromBounds) {
      const TRectF b = ShiftF(q->GetLocalBoundsF(), At.X, At.Y);
      if (!QueldeLow::IsRectFEmpty(b)) QueldeLow::UnionRectF(R, b, R);
    }
    return true;
  });
}

} // namespace

// ---- Integer and double views ------------------------------------------------------

int32_t TQuelda::GetLeft() const { return Low::Floor32(X); }
int32_t TQuelda::GetTop() const { return Low::Floor32(Y); }
int32_t TQuelda::GetWidth() const { return Low::Floor32(W); }
int32_t TQuelda::GetHeight() const { return Low::Floor32(H); }
int32_t TQuelda::GetMaxX() const { return Sat(int64_t{GetWidth()} - 1); }
int32_t TQuelda::GetMaxY() const { return Sat(int64_t{GetHeight()} - 1); }

TRect TQuelda::GetLocalRect() const { return TRect{0, 0, GetMaxX(), GetMaxY()}; }
TRectF TQuelda::GetOwnBoundsF() const { return TRectF{0, 0, W, H}; }
TRectF TQuelda::GetBoundsInParentF() const { return ShiftF(GetLocalBoundsF(), X, Y); }
TRect TQuelda::GetBoundsRect() const { return BoundsSat(GetLeft(), GetTop(), GetWidth(), GetHeight()); }
TRectF TQuelda::GetBoundsRectF() const { return TRectF{X, Y, X + W, Y + H}; }

void TQuelda::SetBoundsRectF(const TRectF& R) {
  const TRectF b{R.Left, R.Top, R.Right - R.Left, R.Bottom - R.Top};
  if (!std::isfinite(b.Left) || !std::isfinite(b.Top) || !std::isfinite(b.Right) || !std::isfinite(b.Bottom)) return;
  X = R.Left;
  Y = R.Top;
  W = R.Right - R.Left;
  H = R.Bottom - R.Top;
  SceneChanged();
}

TRectF TQuelda::GetParentBoundsF() const {
  if (!Parent()) return GetOwnBoundsF();
  return ShiftF(Parent()->GetLocalBoundsF(), -X, -Y);
}

TPoint TQuelda::PointToParent(TPoint Pt) const {
  return TPoint{Sat(int64_t{Pt.X} + GetLeft()), Sat(int64_t{Pt.Y} + GetTop())};
}

TPointF TQuelda::PointFToParent(TPointF Pt) const { return TPointF{Pt.X + X, Pt.Y + Y}; }
TRect TQuelda::RectToParent(const TRect& R) const { return Shift(R, GetLeft(), GetTop()); }
TRectF TQuelda::RectFToParent(const TRectF& R) const { return ShiftF(R, X, Y); }

// ---- Mapping between items -----------------------------------------------------------

TPoint TQuelda::PosIn(const TQuelda* Ancestor) const {
  int64_t x = 0, y = 0;
  for (const TQuelda* q = this; q != Ancestor && q->Parent(); q = q->Parent()) {
    x += q->GetLeft();
    y += q->GetTop();
  }
  return TPoint{Sat(x), Sat(y)};
}

TPointF TQuelda::PosInF(const TQuelda* Ancestor) const {
  TPointF p;
  for (const TQuelda* q = this; q != Ancestor && q->Parent(); q = q->Parent()) {
    p.X += q->X;
    p.Y += q->Y;
  }
  return p;
}

TPoint TQuelda::MapPoint(TPoint Pt, const TQuelda* From) const {
  const TPoint from = From ? From->AbsPos() : TPoint{};
  const TPoint self = AbsPos();
  return TPoint{Sat(int64_t{Pt.X} + from.X - self.X), Sat(int64_t{Pt.Y} + from.Y - self.Y)};
}

TPointF TQuelda::MapPointF(TPointF Pt, const TQuelda* From) const {
  return Moved(Pt, From ? From->AbsPosF() : TPointF{}, AbsPosF());
}

TRect TQuelda::MapRect(const TRect& R, const TQuelda* From) const {
  const TPoint from = From ? From->AbsPos() : TPoint{};
  const TPoint self = AbsPos();
  return Shift(R, int64_t{from.X} - self.X, int64_t{from.Y} - self.Y);
}

TRectF TQuelda::MapRectF(const TRectF& R, const TQuelda* From) const {
  // Both corners moved by the same positions, summed once.
  const TPointF from = From ? From->AbsPosF() : TPointF{};
  const TPointF self = AbsPosF();
  const TPointF a = Moved(TPointF{R.Left, R.Top}, from, self);
  const TPointF b = Moved(TPointF{R.Right, R.Bottom}, from, self);
  return TRectF{a.X, a.Y, b.X, b.Y};
}

TRect TQuelda::RectIn(const TQuelda* Ancestor) const {
  const TPoint p = PosIn(Ancestor);
  return BoundsSat(p.X, p.Y, GetWidth(), GetHeight());
}

TRectF TQuelda::BoundsInF(const TQuelda* Ancestor) const { return BoundsAtF(PosInF(Ancestor)); }

TRectF TQuelda::BoundsAtF(TPointF Pos) const { return ShiftF(GetLocalBoundsF(), Pos.X, Pos.Y); }

TRectF TQuelda::GetTreeBoundsF() const {
  TRectF r = GetLocalBoundsF();
  UniteWalkBounds(this, TPointF{-X, -Y}, r);
  return r;
}

bool TQuelda::GetChildrenBoundsF(TRectF& R) const {
  R = TRectF{0, 0, -1, -1};
  if (!FirstChild()) return false;
  UniteWalkBounds(FirstChild(), TPointF{}, R);
  return !QueldeLow::IsRectFEmpty(R);
}

// ---- Moves ---------------------------------------------------------------------------------

void TQuelda::MoveTo(int32_t AX, int32_t AY) {
  InvalidateWithLinks();
  if (Confine) {
    if (AX < 0) AX = 0;
    if (AY < 0) AY = 0;
    if (const TQuelda* p = Parent()) {
      if (int64_t{GetWidth()} + AX > p->GetWidth()) AX = Sat(int64_t{p->GetWidth()} - GetWidth());
      if (int64_t{GetHeight()} + AY > p->GetHeight()) AY = Sat(int64_t{p->GetHeight()} - GetHeight());
    }
  }
  SetTop(AY);
  SetLeft(AX);
  InvalidateWithLinks();
  Changed();
}

// Positions that are not finite are kept out, as SetPosF does; with
// Confine a value below 0 (NaN included) becomes 0 first.
void TQuelda::MoveToF(double AX, double AY) {
  if (Confine) {
    if (!(AX >= 0)) AX = 0;
    if (!(AY >= 0)) AY = 0;
    if (const TQuelda* p = Parent()) {
      if (GetWidth() + AX > p->GetWidth()) AX = double(p->GetWidth()) - GetWidth();
      if (GetHeight() + AY > p->GetHeight()) AY = double(p->GetHeight()) - GetHeight();
    }
  }
  if (!std::isfinite(AX) || !std::isfinite(AY)) return;
  InvalidateWithLinks();
  X = AX;
  Y = AY;
  SceneChanged();
  InvalidateWithLinks();
  Changed();
}

void TQuelda::MoveBy(int32_t DX, int32_t DY) {
  MoveTo(Sat(int64_t{GetLeft()} + DX), Sat(int64_t{GetTop()} + DY));
}

void TQuelda::MoveByF(double DX, double DY) { MoveToF(X + DX, Y + DY); }

void TQuelda::Offset(int32_t DX, int32_t DY) {
  SetLeft(Sat(int64_t{GetLeft()} + DX));
  SetTop(Sat(int64_t{GetTop()} + DY));
}

void TQuelda::OffsetF(double DX, double DY) {
  if (!std::isfinite(X + DX) || !std::isfinite(Y + DY)) return;
  X += DX;
  Y += DY;
  SceneChanged();
}

// ---- Invalidation and change -------------------------------------------------------------

void TQuelda::InvalidateRectF(const TRectF& R) {
  TRectF r = QueldeLow::NormalizeRectF(R);
  for (TQuelda* q = this; q; q = q->Parent()) {
    r = ShiftF(r, q->X, q->Y);
    if (q->Screen) q->Screen->InvalidateRectF(r);
  }
}

void TQuelda::InvalidateRect(const TRect& R) {
  TRect r = QueldeLow::NormalizeRect(R);
  for (TQuelda* q = this; q; q = q->Parent()) {
    r = Shift(r, q->GetLeft(), q->GetTop());
    if (q->Screen) q->Screen->InvalidateRect(r);
  }
}

void TQuelda::InvalidatePoint(TPoint Pt) {
  for (TQuelda* q = this; q; q = q->Parent()) {
    Pt = q->PointToParent(Pt);
    if (q->Screen) q->Screen->InvalidatePoint(Pt);
  }
}

void TQuelda::InvalidatePointF(TPointF Pt) {
  for (TQuelda* q = this; q; q = q->Parent()) {
    Pt = q->PointFToParent(Pt);
    if (q->Screen) q->Screen->InvalidatePointF(Pt);
  }
}

void TQuelda::Invalidate() { InvalidateRectF(GetLocalBoundsF()); }

void TQuelda::InvalidateWithLinks() {
  for (TQuelda* q = this; q; q = NextInTree(q)) q->Invalidate();
  for (TQuelda* link : GetLinks()) link->Invalidate();
}

// The nearest screen up the tree updates. The climb is a loop, so an
// override of Changed is honoured on the item it is called on, not on the
// ancestors passed on the way.
void TQuelda::Changed() {
  for (TQuelda* q = this; q; q = q->Parent())
    if (q->Screen) {
      q->Screen->Update();
      return;
    }
}

void TQuelda::Refresh() {
  Invalidate();
  Changed();
}

void TQuelda::RefreshWithLinks() {
  InvalidateWithLinks();
  Changed();
}

void TQuelda::Redraw() { Refresh(); }

bool TQuelda::StepTree() {
  // One frame for each item the walk went below: whether any of its
  // children may still step, so that its FStepBelow can be cleared when
  // none does. A Step that links items meanwhile only ever sets flags: the
  // walk then clears none.
  struct TFrame {
    TQuelda* Item;
    bool Any;
  };
  std::vector<TFrame> frames;
  const uint64_t generation = FTreeGeneration;
  bool own = true;
  TQuelda* q = this;
  while (q) {
    bool down = true;
    if (!q->FStepless) {
      down = q->Step();
      if (q == this) own = down;
    }
    if (down && q->FStepBelow && q->FFirstChild) {
      frames.push_back(TFrame{q, false});
      q = q->FFirstChild;
    } else {
      if (q == this) break;
      if (q->MayStep()) frames.back().Any = true;
      q = q->FNextSibling;
    }
    // The next item that may step, closing the frames whose children are
    // all done.
    for (;;) {
      while (q && !q->MayStep()) q = q->FNextSibling;
      if (q) break;
      const TFrame f = frames.back();
      frames.pop_back();
      if (!f.Any && generation == FTreeGeneration) f.Item->FStepBelow = false;
      if (f.Item == this) break;
      if (f.Item->MayStep()) frames.back().Any = true;
      q = f.Item->FNextSibling;
    }
  }
  return own;
}
