// TOnScreen: root, size and fit, zoom and view target, dirty areas, update,
// draft mode and scrolling; the item slots that talk to a screen. Painting
// is in items/OnScreenPaint.cpp.

#include "items/OnScreen.h"

#include <algorithm>
#include <cmath>

#include "foundation/Low.h"
#include "foundation/pixelmap.h"
#include "items/QueldaRegistry.h"

namespace {

// Floor division, so that tiles left of or above the screen stay there.
int64_t FloorDiv(int64_t A, int64_t B) { return A >= 0 ? A / B : -((-A + B - 1) / B); }

// Each edge is rounded on its own: 0.4 to 10.6 becomes 0 to 11.
TRect RoundRect(double L, double T, double R, double B) {
  return TRect{Low::Round32(L), Low::Round32(T), Low::Round32(R), Low::Round32(B)};
}

} // namespace

// ---- The item side ------------------------------------------------------------------

void TQuelda::AttachScreen(TOnScreen* AScreen) {
  // SetRoot also takes the item away from a screen it rooted before. With nil, the old screen is
  // cleared only if this item is still its root.
  if (AScreen) {
    AScreen->SetRoot(this);
  } else if (Screen && Screen->Root == this) {
    Screen->ClearRoot();
  }
  Screen = AScreen;
}

// Drops only the item's side of the link; the screen's Root stays until ClearRoot or SetRoot
// changes it.
void TQuelda::DetachScreen() { Screen = nullptr; }

// Turns screen pixels into item units: a screen 800 wide at zoom 2 makes the item 400 wide.
// FitToRoot goes the other way and resizes the screen.
void TQuelda::FitToScreen() {
  if (!Screen) return;
  const double z = Screen->Zoom;
  SetSizeF(static_cast<double>(Low::Round32(Screen->GetWidth() / z)),
           static_cast<double>(Low::Round32(Screen->GetHeight() / z)));
}

void TQuelda::FitScreen() {
  if (Screen) Screen->FitToRoot();
}

// ---- Life ------------------------------------------------------------------------------

TOnScreen::TOnScreen() {
  // SetSize marks everything dirty, even at size 0. Without the reset after it, the bounding
  // rectangle would begin at the point 0,0 and stretch from there to the first area invalidated.
  SetSize(0, 0);
  ResetDirty();
}

// Each back pointer is cleared only while it still names this screen, since the item may have gone
// to another one.
TOnScreen::~TOnScreen() {
  if (HoverItem && HoverItem->HoverScreen == this) HoverItem->HoverScreen = nullptr;
  if (FViewTarget && FViewTarget->ViewTargetOf == this) FViewTarget->ViewTargetOf = nullptr;
  if (Root && Root->Screen == this) Root->DetachScreen();
}

// ---- Root, size, fit -------------------------------------------------------------------

void TOnScreen::SetRoot(TQuelda* Item) {
  // Setting the same root again returns here and does not run the fit mode a second time.
  if (Item == Root) return;
  if (Root) {
    if (Root->Screen == this) Root->DetachScreen();
    ClearRoot();
  }
  // An item roots one screen at a time: the one it leaves forgets it.
  if (Item && Item->Screen && Item->Screen != this && Item->Screen->Root == Item) Item->Screen->ClearRoot();
  Root = Item;
  if (Item) Item->Screen = this;
  ApplyFitMode();
}

// Leaves the item's own Screen pointer alone; SetRoot detaches the old root before calling this.
void TOnScreen::ClearRoot() {
  if (HoverItem && HoverItem == Root) HoverItem = nullptr;
  Root = nullptr;
}

// Tile counts round up, so a width one pixel over TileSize gives two columns. The tile array is
// rebuilt for the new size, which loses the old marks, hence the whole screen is marked dirty.
// Nothing is painted here.
void TOnScreen::SetSize(int32_t W, int32_t H) {
  Width = std::clamp(W, 0, MaxSide);
  Height = std::clamp(H, 0, MaxSide);
  TileCols = (Width + TileSize - 1) / TileSize;
  TileRows = (Height + TileSize - 1) / TileSize;
  FTiles.assign(static_cast<size_t>(TileCols) * static_cast<size_t>(TileRows), 0);
  SetAllDirty();
}

void TOnScreen::FitToRoot() {
  if (!Root) return;
  SetSize(Low::Round32(Root->GetWidth() * Zoom), Low::Round32(Root->GetHeight() * Zoom));
}

// Right and bottom are inclusive, so an empty screen gives -1 for both.
TRect TOnScreen::GetClientRect() const {
  return TRect{0, 0, GetWidth() - 1, GetHeight() - 1};
}

void TOnScreen::Present(TPixelMapRGB&, const TRect&) {}

TPixelMapRGB* TOnScreen::OutputPixels() { return nullptr; }
void TOnScreen::ScrollBits(const TRect&, const TRect&) {}

void TOnScreen::SetBackColor(TColor C) {
  BackColor = C;
  Update();
}

// The script runs before SetRoot so that the fit mode works with the size it sets. The screen
// keeps only a plain pointer to the item it returns.
TQueldaPtr TOnScreen::CreateRoot(const TQueldaClass& ItemClass, std::string_view Script) {
  TQueldaPtr item = ItemClass.New();
  item->SetScript(Script);
  SetRoot(item.get());
  item->Changed();
  return item;
}

void TOnScreen::SetFitMode(uint8_t M) {
  FitMode = M;
  ApplyFitMode();
}

// Mode 1 sizes the screen to the root, mode 2 the root to the screen, and mode 3 picks a zoom that
// fits the view. Other values leave all three as they are.
void TOnScreen::ApplyFitMode() {
  switch (FitMode) {
    case 1: FitToRoot(); break;
    case 2:
      if (Root) Root->FitToScreen();
      break;
    case 3: ZoomToView(FitSubMode); break;
    default: break;
  }
}

void TOnScreen::SetFitSubMode(uint8_t M) {
  FitSubMode = M;
  ClampView();
}

void TOnScreen::SetViewTarget(TQuelda* Item) {
  if (Item == FViewTarget) return;
  if (FViewTarget && FViewTarget->ViewTargetOf == this) FViewTarget->ViewTargetOf = nullptr;
  FViewTarget = nullptr;
  if (Item) {
    // An item is the view target of one screen at a time. The other screen's call clears
    // ViewTargetOf, so it has to come before the new value is set.
    if (Item->ViewTargetOf && Item->ViewTargetOf != this) Item->ViewTargetOf->SetViewTarget(nullptr);
    Item->ViewTargetOf = this;
  }
  FViewTarget = Item;
}

// ---- Zoom and view ------------------------------------------------------------------------

void TOnScreen::SetZoom(double Z) {
  // Zoom is a divisor in the view and fit calculations, so zero, negative and non-finite values
  // are refused and the old zoom stays.
  if (!std::isfinite(Z) || Z <= 0) return;
  Zoom = Z;
  if (OnZoom) OnZoom(Z);
  // Mode 3 is left out because ZoomToView itself ends in SetZoom, and the two would call each
  // other without end.
  if (FitMode != 3) ApplyFitMode();
}

bool TOnScreen::GetFitBounds(TRectF& B) const {
  const TQuelda* item = FViewTarget ? FViewTarget : Root;
  if (!item) return false;
  const TRectF own = item->GetLocalBoundsF();
  const bool unbounded = own.Right - own.Left > UnboundedSide || own.Bottom - own.Top > UnboundedSide;
  // A bounded view target is measured with its whole tree, a bounded root by its own local bounds.
  // An item with a side over UnboundedSide says nothing useful about its content: a view target
  // then takes its children's bounds, and failing those, or for a root, its own bounds are used.
  if (!unbounded)
    B = FViewTarget ? item->GetTreeBoundsF() : own;
  else if (!FViewTarget || !item->GetChildrenBoundsF(B))
    B = item->GetOwnBoundsF();
  return true;
}

void TOnScreen::ZoomToView(uint8_t SubMode) {
  TRectF b;
  if (!GetFitBounds(b)) return;
  const double w = b.Right - b.Left, h = b.Bottom - b.Top;
  // Written as a negated test so that a NaN width or height also returns.
  if (!(GetWidth() > 0 && GetHeight() > 0 && w > 0 && h > 0)) return;
  const double sx = GetWidth() / w, sy = GetHeight() / h;
  // With a screen of 800 by 600 and bounds of 400 by 200, sx is 2 and sy is 3: the zoom is 2 to
  // show everything, 3 in sub mode 1 to fill the screen, and 1.6 in sub mode 2 to leave a border.
  double z = std::min(sx, sy);
  if (SubMode == 1) z = std::max(sx, sy);
  if (SubMode == 2) z = std::min(sx, sy) * 0.8;
  if (!std::isfinite(z) || z <= 0) return;
  // Centres the bounds rather than the item's origin, in units of the new zoom. In the example at
  // zoom 2 the screen is 300 units high, so 50 stay free above and below.
  if (FViewTarget) FViewTarget->MoveToF((GetWidth() / z - w) / 2 - b.Left, (GetHeight() / z - h) / 2 - b.Top);
  SetZoom(z);
}

// Pivot is in the target's own coordinates and keeps its place on the screen. Returns true only
// when the zoom really changed.
bool TOnScreen::ZoomAt(TPointF Pivot, double NewZoom) {
  TQuelda* t = FViewTarget;
  if (!t) return false;
  const int32_t w = t->GetWidth(), h = t->GetHeight();
  if (GetWidth() > 0 && GetHeight() > 0 && w > 0 && h > 0) {
    TRectF b;
    GetFitBounds(b);
    const double sx = double(GetWidth()) / w, sy = double(GetHeight()) / h;
    // The smallest zoom allowed, by sub mode. In sub mode 2 it shrinks with the share of the
    // target its bounds take: 80 of 100 in both directions gives k = 0.8 and a limit of 0.64 times
    // the plain fit.
    double least = std::min(sx, sy);
    if (FitSubMode == 1) least = std::max(sx, sy);
    if (FitSubMode == 2) {
      const double k = std::min((b.Right - b.Left) / w, (b.Bottom - b.Top) / h);
      least = std::min(sx, sy) * k * k;
    }
    if (NewZoom < least) NewZoom = least;
  }
  if (!std::isfinite(NewZoom) || NewZoom <= 0 || NewZoom == Zoom) return false;
  // The pivot's pixel must be computed before SetZoom replaces Zoom. With X = 10, pivot 5 and zoom
  // 1 it is 15; at zoom 2, X becomes 2.5, and (2.5 + 5) * 2 is 15 again.
  const TPointF a{(t->X + Pivot.X) * Zoom, (t->Y + Pivot.Y) * Zoom};
  SetZoom(NewZoom);
  t->X = (a.X - Pivot.X * NewZoom) / NewZoom;
  t->Y = (a.Y - Pivot.Y * NewZoom) / NewZoom;
  // X and Y were written directly, so the scene, the dirty area and the item's change notice are
  // seen to here.
  TQuelda::SceneChanged();
  t->Invalidate();
  t->Changed();
  return true;
}

void TOnScreen::ClampView() {
  if (!FViewTarget) return;
  if (FitMode == 3) ZoomToView(FitSubMode);
  // Asking for the current zoom does nothing unless it lies below ZoomAt's limit; then it is
  // raised, with the target's origin kept on its pixel.
  ZoomAt(TPointF{0, 0}, Zoom);
}

// The visible part in the target's coordinates: a target at X = -30 on a screen 800 wide at zoom 2
// shows 30 to 430.
TRectF TOnScreen::GetViewRectF() const {
  const TPointF o = FViewTarget ? TPointF{-FViewTarget->X, -FViewTarget->Y} : TPointF{};
  return TRectF{o.X, o.Y, o.X + GetWidth() / Zoom, o.Y + GetHeight() / Zoom};
}

// ---- Dirty areas ------------------------------------------------------------------------------

void TOnScreen::MarkTiles(int64_t L, int64_t T, int64_t R, int64_t B) {
  // Edges are inclusive pixels, in 64 bits so that added margins cannot overflow. A rectangle
  // wholly left of the screen gives c1 = -1 and marks nothing. Tiles are stored column by column,
  // and TileDirty and Update must index them the same way.
  if (TileCols <= 0 || TileRows <= 0) return;
  const int64_t c0 = std::max<int64_t>(FloorDiv(L, TileSize), 0);
  const int64_t c1 = std::min<int64_t>(FloorDiv(R, TileSize), TileCols - 1);
  const int64_t r0 = std::max<int64_t>(FloorDiv(T, TileSize), 0);
  const int64_t r1 = std::min<int64_t>(FloorDiv(B, TileSize), TileRows - 1);
  for (int64_t c = c0; c <= c1; ++c)
    for (int64_t r = r0; r <= r1; ++r) FTiles[static_cast<size_t>(c * TileRows + r)] = 1;
}

bool TOnScreen::TileDirty(int32_t Col, int32_t Row) const {
  if (Col < 0 || Row < 0 || Col >= TileCols || Row >= TileRows) return false;
  return FTiles[static_cast<size_t>(Col) * static_cast<size_t>(TileRows) + static_cast<size_t>(Row)] != 0;
}

void TOnScreen::AddDirty(const TRectF& S, const TRect& TileRect) {
  // Written so that a NaN edge leaves the rectangle as it was.
  DirtyRect.Left = S.Left < DirtyRect.Left ? S.Left : DirtyRect.Left;
  DirtyRect.Top = S.Top < DirtyRect.Top ? S.Top : DirtyRect.Top;
  DirtyRect.Right = S.Right > DirtyRect.Right ? S.Right : DirtyRect.Right;
  DirtyRect.Bottom = S.Bottom > DirtyRect.Bottom ? S.Bottom : DirtyRect.Bottom;
  AddDirtyArea(S);
  // Only the tiles get the margin now; the rectangles get it when Update paints them.
  const int64_t m = Low::Round32(Margin());
  MarkTiles(TileRect.Left - m, TileRect.Top - m, TileRect.Right + m, TileRect.Bottom + m);
  // Update resets DirtyRect, so the draft rectangle gathers a copy of all that was dirty during
  // the draft.
  if (DraftMode) QueldeLow::UnionRectF(DirtyRect, DraftRect, DraftRect);
}

void TOnScreen::AddDirtyArea(const TRectF& S) {
  if (FDirtyWhole) return;
  const bool finite = std::isfinite(S.Left) && std::isfinite(S.Top) && std::isfinite(S.Right) && std::isfinite(S.Bottom);
  if (!finite) {
    // Whatever it adds to the bounding rectangle is painted with it.
    FDirtyWhole = true;
    FDirtyAreas.clear();
    return;
  }
  // Areas count as near when the gap between them is at most DirtyMergeGap in both directions.
  const auto near = [](const TRectF& A, const TRectF& B) {
    return A.Left - DirtyMergeGap <= B.Right && B.Left - DirtyMergeGap <= A.Right &&
           A.Top - DirtyMergeGap <= B.Bottom && B.Top - DirtyMergeGap <= A.Bottom;
  };
  TRectF r{std::min(S.Left, S.Right), std::min(S.Top, S.Bottom), std::max(S.Left, S.Right), std::max(S.Top, S.Bottom)};
  // A merged area may come near others: merged until none is near.
  for (size_t k = 0; k < FDirtyAreas.size();) {
    if (!near(FDirtyAreas[k], r)) {
      ++k;
      continue;
    }
    const TRectF& a = FDirtyAreas[k];
    r = TRectF{std::min(r.Left, a.Left), std::min(r.Top, a.Top), std::max(r.Right, a.Right),
               std::max(r.Bottom, a.Bottom)};
    // The last area fills the hole, as the order does not matter; r already holds the merged
    // edges. The search starts over because the grown area may now reach ones passed before.
    FDirtyAreas[k] = FDirtyAreas.back();
    FDirtyAreas.pop_back();
    k = 0;
  }
  // With the list full, the single bounding rectangle is painted instead.
  if (FDirtyAreas.size() == MaxDirtyAreas) {
    FDirtyWhole = true;
    FDirtyAreas.clear();
    return;
  }
  FDirtyAreas.push_back(r);
}

void TOnScreen::InvalidateRectF(const TRectF& R) {
  const TRectF n = QueldeLow::NormalizeRectF(R);
  const TRect t = QueldeLow::RectFToRect(n);
  const TPoint a = QueldeLow::ScalePoint(TPoint{t.Left, t.Top}, Zoom);
  const TPoint b = QueldeLow::ScalePoint(TPoint{t.Right, t.Bottom}, Zoom);
  AddDirty(TRectF{n.Left * Zoom, n.Top * Zoom, n.Right * Zoom, n.Bottom * Zoom}, TRect{a.X, a.Y, b.X, b.Y});
}

// An inclusive integer rectangle stands for the area it covers.
void TOnScreen::InvalidateRect(const TRect& R) {
  InvalidateRectF(QueldeLow::RectToRectF(QueldeLow::NormalizeRect(R)));
}

void TOnScreen::InvalidatePoint(TPoint Pt) { InvalidatePointF(QueldeLow::PointToPointF(Pt)); }

void TOnScreen::InvalidatePointF(TPointF Pt) {
  const TPointF s{Pt.X * Zoom, Pt.Y * Zoom};
  const TPoint t = QueldeLow::ScalePoint(QueldeLow::PointFToPoint(Pt), Zoom);
  AddDirty(TRectF{s.X, s.Y, s.X, s.Y}, TRect{t.X, t.Y, t.X, t.Y});
}

void TOnScreen::Redraw() {
  SetAllDirty();
  Update();
}

// DraftRect is not touched, so a draft outlives the updates made during it.
void TOnScreen::ResetDirty() {
  DirtyRect = EmptyDirty;
  FDirtyAreas.clear();
  FDirtyWhole = false;
  std::fill(FTiles.begin(), FTiles.end(), uint8_t{0});
}

void TOnScreen::SetAllDirty() {
  DirtyRect = TRectF{0, 0, double(Width), double(Height)};
  FDirtyAreas.clear();
  FDirtyWhole = true;
  std::fill(FTiles.begin(), FTiles.end(), uint8_t{1});
}

// The dirty state is taken and reset before painting, so that what items
// invalidate while they paint stays dirty for the next update.
void TOnScreen::Update() {
  // The dirty state is kept, so a later Update paints what this one skips.
  if (FPainting || UpdateHolds > 0) return;
  if (UpdateMode == 0) {
    if (QueldeLow::IsRectFEmpty(DirtyRect)) return;
    std::vector<TRectF> areas;
    if (FDirtyWhole || FDirtyAreas.empty())
      areas.push_back(DirtyRect);
    else
      areas.swap(FDirtyAreas);
    ResetDirty();
    const double m = Margin();
    for (const TRectF& d : areas) Paint(RoundRect(d.Left - m, d.Top - m, d.Right + m, d.Bottom + m));
  } else if (UpdateMode == 1) {
    // Painting may invalidate or resize the screen, so the loop works on copies of the tiles and
    // their counts.
    const std::vector<uint8_t> tiles = FTiles;
    const int32_t rows = TileRows, cols = TileCols;
    ResetDirty();
    const int32_t m = Low::Round32(Margin());
    for (int32_t r = 0; r < rows; ++r)
      for (int32_t c = 0; c < cols; ++c) {
        if (!tiles[static_cast<size_t>(c) * static_cast<size_t>(rows) + static_cast<size_t>(r)]) continue;
        const int32_t left = c * TileSize, top = r * TileSize;
        // The margin reaches into the next tile to the right and below; the sum is in 64 bits and
        // cut at the last pixel.
        const int32_t right = static_cast<int32_t>(std::min<int64_t>(int64_t{left} + TileSize + m, GetWidth() - 1));
        const int32_t bottom = static_cast<int32_t>(std::min<int64_t>(int64_t{top} + TileSize + m, GetHeight() - 1));
        Paint(TRect{left, top, right, bottom});
      }
  }
}

void TOnScreen::SetDraftMode(bool On) {
  if (On == DraftMode) return;
  if (On) {
    DraftRect = DirtyRect;
    DraftMode = true;
    return;
  }
  DraftMode = false;
  // Leaving the draft makes everything gathered in it dirty again. Its separate areas were not
  // kept, so it is painted as one rectangle.
  DirtyRect = DraftRect;
  FDirtyAreas.clear();
  FDirtyWhole = true;
  if (!QueldeLow::IsRectFEmpty(DraftRect)) {
    const int64_t m = Low::Round32(Margin());
    MarkTiles(Low::Floor(DraftRect.Left) - m, Low::Floor(DraftRect.Top) - m, Low::Floor(DraftRect.Right) + m,
              Low::Floor(DraftRect.Bottom) + m);
  }
  Update();
}

// ---- Scrolling ------------------------------------------------------------------------------------

void TOnScreen::PaintStrip(double L, double T, double R, double B) {
  const double m = Margin();
  Paint(RoundRect(L - m, T - m, R + m, B + m));
}

void TOnScreen::Scroll(int32_t DX, int32_t DY) {
  TRect c;
  // Only the part of the client rectangle that lies on the screen is scrolled.
  if (!QueldeLow::IntersectRect(TRect{0, 0, GetWidth() - 1, GetHeight() - 1}, GetClientRect(), c)) return;
  const int64_t dx = DX, dy = DY;
  // The pixels that stay on the screen.
  const int64_t sl = dx >= 0 ? c.Left : c.Left - dx, sr = dx >= 0 ? c.Right - dx : c.Right;
  const int64_t st = dy >= 0 ? c.Top : c.Top - dy, sb = dy >= 0 ? c.Bottom - dy : c.Bottom;
  // A shift larger than the area leaves no pixels to move. For columns 0 to 99 and dx = 10,
  // columns 0 to 89 move to 10 to 99.
  if (sl <= sr && st <= sb) {
    const TRect src{int32_t(sl), int32_t(st), int32_t(sr), int32_t(sb)};
    ScrollBits(src, TRect{int32_t(sl + dx), int32_t(st + dy), int32_t(sr + dx), int32_t(sb + dy)});
  }
  // What is still to be painted moved with the pixels.
  if (!QueldeLow::IsRectFEmpty(DirtyRect))
    DirtyRect = TRectF{DirtyRect.Left + dx, DirtyRect.Top + dy, DirtyRect.Right + dx, DirtyRect.Bottom + dy};
  for (TRectF& a : FDirtyAreas) a = TRectF{a.Left + dx, a.Top + dy, a.Right + dx, a.Bottom + dy};
  if (!QueldeLow::IsRectFEmpty(DraftRect))
    DraftRect = TRectF{DraftRect.Left + dx, DraftRect.Top + dy, DraftRect.Right + dx, DraftRect.Bottom + dy};
  // Tiles cannot simply be moved: a shift that is no multiple of TileSize spreads one tile over
  // two, so each old mark is laid down again at its shifted pixels.
  if ((dx != 0 || dy != 0) && std::find(FTiles.begin(), FTiles.end(), uint8_t{1}) != FTiles.end()) {
    const std::vector<uint8_t> old = FTiles;
    std::fill(FTiles.begin(), FTiles.end(), uint8_t{0});
    for (int64_t col = 0; col < TileCols; ++col)
      for (int64_t row = 0; row < TileRows; ++row)
        if (old[static_cast<size_t>(col * TileRows + row)])
          MarkTiles(col * TileSize + dx, row * TileSize + dy, col * TileSize + TileSize - 1 + dx,
                    row * TileSize + TileSize - 1 + dy);
  }
  // The two uncovered strips.
  const double l = c.Left, t = c.Top, r = c.Right, b = c.Bottom;
  // The horizontal strip takes the full width and the vertical one only the remaining rows. With
  // dx = 10 and dy = 20, the first covers rows 0 to 20, the second columns 0 to 10 below them.
  // Both are painted at once, not through Update.
  if (dy >= 0)
    PaintStrip(l, t, r, t + dy);
  else
    PaintStrip(l, b + dy, r, b);
  const double sl2 = dx >= 0 ? l : r + dx, sr2 = dx >= 0 ? l + dx : r;
  if (dy >= 0)
    PaintStrip(sl2, t + dy, sr2, b);
  else
    PaintStrip(sl2, t, sr2, b + dy);
}

// Works apart from the screen's zoom, size and dirty state. The map takes R as its bounds and is
// filled with the back colour before the root paints; without a root the result is null.
std::unique_ptr<TPixelMapRGB> TOnScreen::RenderToPixelMap(const TRectF& ViewRect, const TRect& R, double AZoom) {
  if (!Root) return nullptr;
  auto map = std::make_unique<TPixelMapRGB>();
  map->SetBoundsRect(R);
  map->SetColor(BackColor);
  map->Clear();
  Root->PaintTransformedList(ViewRect, *map, AZoom, 2);
  return map;
}
