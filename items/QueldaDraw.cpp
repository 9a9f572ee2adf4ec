// TQuelda painting: the draw ring (members in painting order, by z, equal z
// in tree order; kept between frames while the scene's order cannot have
// changed), the world-scale pass, which leaves out the members that opaque
// members above them paint over, its sampled form for reduced views, the
// screen-resolution pass, the base colour fill and blend.
//
// The ring is built by one walk and one stable sort by z: painting order is
// the head, then the visible items in pre-order stably sorted by ascending
// z, which is exactly the order that inserting them one by one by z gives,
// at n log n instead of n squared.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <typeinfo>
#include <vector>

#include "foundation/pixelmap.h"
#include "items/QueldaTree.h"
#include "items/QueldaWalk.h"
#include "items/WorldSamples.h"

namespace {

struct TZItem {
  double Z = 0;
  TQuelda* Item = nullptr;
};

// The visible items of the walk from First (items/QueldaWalk.h), in
// pre-order with their z, the same sums as GetZOrder one level at a time.
// Ring itself is left out: inserting the head into its own ring changes
// nothing. Overrides of CollectDrawList below First are not consulted.
void CollectVisible(TQuelda* First, const TQuelda* Ring, std::vector<TZItem>& Out) {
  const double upZ = First->Parent() ? First->Parent()->GetZOrder() : 0.0;
  QueldaWalk::VisibleWalk(First, upZ, [&](TQuelda* q, double Up, double& Z) {
    Z = q->ZOrderSet ? q->ZOrder : (q->Parent() ? Up + q->ZStep : 0.0);
    if (!q->IsVisible()) return false;
    if (q != Ring) Out.push_back(TZItem{Z, q});
    return true;
  });
}

// Pixels W x H at (X, Y) of Target, each channel := (colour x A + old x (255
// - A) + 128) shr 8; the block is clipped to the map.
void BlendBlock(TPixelMapRGB& Target, int32_t X, int32_t Y, int32_t W, int32_t H, TColor Color, uint32_t A) {
  if (Target.IsEmpty() || W <= 0 || H <= 0) return;
  const int64_t x0 = std::max<int64_t>(X, 0), y0 = std::max<int64_t>(Y, 0);
  const int64_t x1 = std::min<int64_t>(int64_t{X} + W, Target.Width());
  const int64_t y1 = std::min<int64_t>(int64_t{Y} + H, Target.Height());
  if (x0 >= x1 || y0 >= y1) return;
  const uint32_t ia = 255 - A;
  const uint32_t cb = ((Color >> 16) & 0xFF) * A + 128;
  const uint32_t cg = ((Color >> 8) & 0xFF) * A + 128;
  const uint32_t cr = (Color & 0xFF) * A + 128;
  const size_t n = static_cast<size_t>(x1 - x0);
  for (int64_t y = y0; y < y1; ++y) {
    uint8_t* p = Target.PixelAddr(static_cast<int32_t>(x0), static_cast<int32_t>(y));
    for (size_t i = 0; i < n; ++i, p += 3) {
      p[0] = static_cast<uint8_t>((cb + p[0] * ia) >> 8);
      p[1] = static_cast<uint8_t>((cg + p[1] * ia) >> 8);
      p[2] = static_cast<uint8_t>((cr + p[2] * ia) >> 8);
    }
  }
}

// A member of the world-scale pass. A hidden member's pixels that are read
// are all painted over by a member above it: it is not drawn, but it still
// prepares the target, so that the members above meet the target as they
// would have.
struct TPassMember {
  TQuelda* Item = nullptr;
  bool Hidden = false;
};

// The members of the world-scale pass over Read (world, the head's
// coordinates) in painting order, walked from the top down over Ring (see
// CollectWorldRing): down to the highest member that covers Read (the head
// when there is none), each hidden whose part of Read lies inside the part
// of a covering member above it. The walk keeps the Kept largest such
// parts, so a pile of items that hide one another costs one draw wherever
// it lies. A member that does not prepare the target is never hidden: a mat
// paints all of it.
void PassMembers(TQuelda* Head, const std::vector<TQuelda*>& Ring, const TRect& Read, std::vector<TPassMember>& Out) {
  constexpr size_t Kept = 4;
  TRect covered[Kept];
  size_t nCovered = 0;
  const auto area = [](const TRect& R) { return (int64_t{R.Right} - R.Left + 1) * (int64_t{R.Bottom} - R.Top + 1); };
  Out.clear();
  for (TQuelda* m : Ring) {
    if (m->CoversRect(m->MapRect(Read, Head))) {
      Out.push_back(TPassMember{m, false});
      break;
    }
    TRect part;
    const bool meets = QueldeLow::IntersectRect(m->RectIn(Head), Read, part);
    bool hidden = false;
    for (size_t i = 0; meets && m->PrepareTarget && !hidden && i < nCovered; ++i)
      hidden = QueldeLow::RectInRect(part, covered[i]);
    Out.push_back(TPassMember{m, hidden});
    if (meets && !hidden && m->CoversRect(m->MapRect(part, Head))) {
      size_t slot = nCovered;
      if (nCovered < Kept) {
        ++nCovered;
      } else {
        slot = 0;
        for (size_t i = 1; i < Kept; ++i)
          if (area(covered[i]) < area(covered[slot])) slot = i;
        if (area(covered[slot]) >= area(part)) slot = Kept;
      }
      if (slot < Kept) covered[slot] = part;
    }
  }
  std::reverse(Out.begin(), Out.end());
}

// The members of Head's ring that the world-scale pass walks, from the top
// down to the head: every member but those of the screen pass, which
// ScreenPass marks for good when a kind makes its items.
void CollectWorldRing(TQuelda* Head, std::vector<TQuelda*>& Out) {
  Out.clear();
  TQuelda* m = Head->DrawNext ? Head->DrawNext : Head;
  for (;;) {
    if (!m->ScreenPass) Out.push_back(m);
    if (m == Head || !m->DrawNext) break;
    m = m->DrawNext;
  }
}

// The world rings of the last heads painted, each with the state it was
// collected in (the count of ring builds, the scene and the tree
// generations): one stands while none of them moved on, which is the rule
// by which the ring itself stands (TQuelda::BuildDrawList), so a scene of
// many pictures, which all paint in the screen pass, is not walked whole
// for every area of every repaint. Main thread only, as the items are.
struct TWorldRing {
  const TQuelda* Head = nullptr;
  uint64_t Builds = 0, Scene = 0, Tree = 0;
  std::vector<TQuelda*> Members;
};

constexpr size_t WorldRingsKept = 4;

const std::vector<TQuelda*>& WorldRing(TQuelda* Head, uint64_t Builds, uint64_t Scene, uint64_t Tree) {
  static TWorldRing rings[WorldRingsKept];
  static size_t next = 0;
  for (TWorldRing& r : rings)
    if (r.Head == Head && r.Builds == Builds && r.Scene == Scene && r.Tree == Tree) return r.Members;
  TWorldRing* slot = nullptr;
  for (TWorldRing& r : rings)
    if (r.Head == Head) slot = &r;
  if (!slot) {
    slot = &rings[next];
    next = (next + 1) % WorldRingsKept;
  }
  slot->Head = Head;
  slot->Builds = Builds;
  slot->Scene = Scene;
  slot->Tree = Tree;
  CollectWorldRing(Head, slot->Members);
  return slot->Members;
}

// Index range [I0, I1] of the values of Sorted inside [Lo, Hi]; false when
// there is none.
bool SampleRange(const std::vector<int32_t>& Sorted, int32_t Lo, int32_t Hi, int32_t& I0, int32_t& I1) {
  const auto a = std::lower_bound(Sorted.begin(), Sorted.end(), Lo);
  const auto b = std::upper_bound(a, Sorted.end(), Hi);
  if (a == b) return false;
  I0 = static_cast<int32_t>(a - Sorted.begin());
  I1 = static_cast<int32_t>(b - Sorted.begin()) - 1;
  return true;
}

} // namespace

// ---- The draw ring -------------------------------------------------------------------------------

void TQuelda::ResetDrawList() {
  ++FRingBuilds;
  DrawNext = this;
  DrawPrev = this;
}

void TQuelda::AddToDrawList(TQuelda* Item) {
  if (!Item || Item == this) return;
  if (!DrawPrev || !DrawNext) ResetDrawList();
  ++FRingBuilds;
  Item->DrawNext = this;
  Item->DrawPrev = DrawPrev;
  DrawPrev->DrawNext = Item;
  DrawPrev = Item;
}

void TQuelda::InsertByZOrder(TQuelda* Item) {
  if (!Item || Item == this) return;
  if (!DrawPrev || !DrawNext) ResetDrawList();
  const double z = Item->GetZOrder();
  TQuelda* m = DrawNext;
  while (m != this && m->GetZOrder() > z) m = m->DrawNext;
  m->AddToDrawList(Item);
}

void TQuelda::CollectDrawList(TQuelda* Ring, const TRectF&) {
  if (!Ring) return;
  ++FRingBuilds;
  std::vector<TZItem> items;
  CollectVisible(this, Ring, items);
  if (!Ring->DrawNext || !Ring->DrawPrev) Ring->ResetDrawList();
  const bool anyNaN = std::any_of(items.begin(), items.end(), [](const TZItem& i) { return std::isnan(i.Z); });
  if (anyNaN || Ring->DrawNext != Ring) {
    // NaN has no order and a ring that already holds members has to be
    // merged into: insert one by one, as the order is defined.
    for (const TZItem& i : items) Ring->InsertByZOrder(i.Item);
    return;
  }
  std::stable_sort(items.begin(), items.end(), [](const TZItem& a, const TZItem& b) { return a.Z < b.Z; });
  // Painting order follows DrawPrev from the head.
  TQuelda* prev = Ring;
  for (const TZItem& i : items) {
    prev->DrawPrev = i.Item;
    i.Item->DrawNext = prev;
    prev = i.Item;
  }
  prev->DrawPrev = Ring;
  Ring->DrawNext = prev;
}

// The ring does not depend on Rect: it holds every visible item.
void TQuelda::BuildDrawList(const TRectF& Rect) {
  if (FHead && FHead->RingStamp != 0 && FHead->RingStamp == FRingBuilds && FHead->RingScene == FSceneGeneration &&
      FHead->RingTree == FTreeGeneration && DrawNext && DrawPrev)
    return;
  ResetDrawList();
  CollectDrawList(this, Rect);
  THeadState& head = HeadState();
  head.RingStamp = ++FRingBuilds;
  head.RingScene = FSceneGeneration;
  head.RingTree = FTreeGeneration;
}

// ---- Opacity, cover and the base fill ------------------------------------------------------------

uint8_t TQuelda::GetAlpha() const { return Low::RoundByte(static_cast<double>(GetOpacity()) * 255.0); }

bool TQuelda::CoversRect(const TRect& R) {
  if (GetOpacity() < 1.0f) return false;
  return QueldeLow::RectInRect(R, GetLocalRect());
}

void TQuelda::DrawTo(int32_t DstX, int32_t DstY, int32_t, int32_t, int32_t AW, int32_t AH, TPixelMapRGB* Target) {
  if (!Target) return;
  const uint8_t alpha = GetAlpha();
  if (alpha == 0) return;
  if (alpha == 255) {
    Target->SetColor(Color);
    Target->FillRect(DstX, DstY, AW, AH);
  } else {
    BlendBlock(*Target, DstX, DstY, AW, AH, Color, alpha);
  }
}

void TQuelda::DrawTransformed(TPointF, TRectF, double, TPixelMapRGB*, int32_t, double) {}
void TQuelda::DrawToARGB(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, TPixelMapARGB*) {}

void TQuelda::DrawToSampled(const TSampleBlock& B, TPixelMapRGB* Target) {
  if (!Target || Target->IsEmpty() || B.W <= 0 || B.H <= 0) return;
  // A plain item fills its area with one colour wherever it is asked.
  if (typeid(*this) == typeid(TQuelda)) {
    DrawTo(B.DstX, B.DstY, 0, 0, B.W, B.H, Target);
    return;
  }
  // Anything else paints, one sampled row at a time, the world segment that
  // spans its samples into a scratch row holding the grid's pixels where the
  // samples are; the samples are read back. Segments are at most Span wide.
  constexpr int32_t Span = 4096;
  const int32_t cols = std::min(B.W, Target->Width() - B.DstX);
  const int32_t rows = std::min(B.H, Target->Height() - B.DstY);
  if (cols <= 0 || rows <= 0) return;
  TPixelMapRGB row;
  row.SetSize(static_cast<int32_t>(std::min<int64_t>(Span, int64_t{B.SrcX(cols - 1)} - B.SrcX(0) + 1)), 1);
  for (int32_t j = 0; j < rows; ++j) {
    const int32_t sy = B.SrcY(j);
    uint8_t* grid = Target->PixelAddr(B.DstX, B.DstY + j);
    for (int32_t i = 0; i < cols;) {
      const int32_t x0 = B.SrcX(i);
      int32_t i1 = i + 1;
      while (i1 < cols && int64_t{B.SrcX(i1)} - x0 < Span) ++i1;
      const int32_t segW = B.SrcX(i1 - 1) - x0 + 1;
      row.SetColor(Target->GetColor());
      for (int32_t k = i; k < i1; ++k) std::memcpy(row.PixelAddr(B.SrcX(k) - x0, 0), grid + 3 * k, 3);
      DrawTo(0, 0, x0, sy, segW, 1, &row);
      for (int32_t k = i; k < i1; ++k) std::memcpy(grid + 3 * k, row.PixelAddr(B.SrcX(k) - x0, 0), 3);
      Target->SetColor(row.GetColor());
      i = i1;
    }
  }
}

// ---- The world-scale pass -------------------------------------------------------------------------

bool TQuelda::PaintDrawList(const TRect& Rect, TPixelMapRGB& Target) { return PaintDrawList(Rect, Rect, Target); }

bool TQuelda::PaintDrawList(const TRect& Rect, const TRect& Read, TPixelMapRGB& Target) {
  BuildDrawList(QueldeLow::RectToRectF(Rect));
  std::vector<TPassMember> members;
  PassMembers(this, WorldRing(this, FRingBuilds, FSceneGeneration, FTreeGeneration), Read, members);
  bool prepared = false;
  for (const TPassMember& p : members) {
    TQuelda* m = p.Item;
    const TRect r = m->RectIn(this);
    TRect I;
    if (!QueldeLow::IntersectRect(r, Rect, I)) continue;
    if (m->PrepareTarget && !prepared) {
      Target.ReuseBoundsRect(Rect);
      // The clear is left out where this member paints every pixel of Rect
      // over it at once.
      if (p.Hidden || !m->CoversRect(m->MapRect(Rect, this))) Target.Clear();
      prepared = true;
    }
    if (p.Hidden || !prepared) continue;
    int32_t w, h;
    QueldeLow::RectSize(I, w, h);
    m->DrawTo(I.Left - Rect.Left, I.Top - Rect.Top, I.Left - r.Left, I.Top - r.Top, w, h, &Target);
  }
  return prepared;
}

void TQuelda::PaintDrawListSampled(TWorldSamples& Target) {
  if (Target.Cols.empty() || Target.Rows.empty()) return;
  if (!DrawNext || !DrawPrev) ResetDrawList();
  const TRect span{Target.Cols.front(), Target.Rows.front(), Target.Cols.back(), Target.Rows.back()};
  std::vector<TPassMember> members;
  PassMembers(this, WorldRing(this, FRingBuilds, FSceneGeneration, FTreeGeneration), span, members);
  for (const TPassMember& p : members) {
    TQuelda* m = p.Item;
    const TRect r = m->RectIn(this);
    TRect I;
    TSampleBlock b;
    int32_t c1 = 0, r1 = 0;
    if (!QueldeLow::IntersectRect(r, span, I) || !SampleRange(Target.Cols, I.Left, I.Right, b.DstX, c1) ||
        !SampleRange(Target.Rows, I.Top, I.Bottom, b.DstY, r1))
      continue;
    if (m->PrepareTarget && Target.Map.IsEmpty()) {
      Target.Map.SetSize(static_cast<int32_t>(Target.Cols.size()), static_cast<int32_t>(Target.Rows.size()));
      Target.Map.Clear();
    }
    if (p.Hidden || Target.Map.IsEmpty()) continue;
    b.W = c1 - b.DstX + 1;
    b.H = r1 - b.DstY + 1;
    b.WorldX = Target.Cols.data() + b.DstX;
    b.WorldY = Target.Rows.data() + b.DstY;
    b.OriginX = r.Left;
    b.OriginY = r.Top;
    m->DrawToSampled(b, &Target.Map);
  }
}

// ---- The screen-resolution pass ----------------------------------------------------------------------

void TQuelda::PaintTransformedList(const TRectF& ViewRect, TPixelMapRGB& Target, double Zoom, int32_t Draft) {
  BuildDrawList(ViewRect);
  const double viewArea = QueldeLow::RectFArea(ViewRect);
  TQuelda* m = this;
  do {
    if (m->ScreenPass) {
      const TPointF p = m->PosInF(this);
      const TRectF b = m->BoundsAtF(p);
      TRectF I;
      if (QueldeLow::IntersectRectF(b, ViewRect, I)) {
        const double ratio = viewArea == 0 ? 1.0 : QueldeLow::RectFArea(I) / viewArea;
        const TPointF offset{p.X - ViewRect.Left, p.Y - ViewRect.Top};
        const TRectF local{I.Left - p.X, I.Top - p.Y, I.Right - p.X, I.Bottom - p.Y};
        m->DrawTransformed(offset, local, Zoom, &Target, Draft, ratio);
      }
    }
    m = m->DrawPrev;
  } while (m && m != this);
}
