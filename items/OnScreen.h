#pragma once
// TOnScreen: a viewport that shows one item tree (its root) in Width x
// Height pixels at a zoom (screen pixels per world unit; the world is the
// root's coordinate system). It records what became dirty (a rectangle and a
// grid of 64-pixel tiles), repaints dirty areas through a world-scale buffer
// scaled to the screen plus the screen-resolution pass, and hands every
// painted rectangle to its output through the virtual Present; Scroll moves
// presented pixels through the virtual ScrollBits. Hosts (the paint box, an
// off-screen buffer, a test) override those two.
//
// Memory: Paint works in row bands of at most BandPixels screen pixels, each
// presented on its own; below zoom 1 the world is painted only where the
// screen samples it (items/WorldSamples.h), so neither memory nor work grow
// as the zoom falls.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "foundation/Color.h"
#include "foundation/QueldeGeometry.h"
#include "foundation/pixelmap.h"
#include "items/QueldaTree.h"

class TOnScreen : public TWeakTarget<TOnScreen> {
public:
  // The empty dirty rectangle; a rectangle is added by the minimum of the
  // left and top edges and the maximum of the right and bottom edges.
  static constexpr double EmptyEdge = 1073741823.0;
  static constexpr TRectF EmptyDirty{EmptyEdge, EmptyEdge, -EmptyEdge, -EmptyEdge};
  static constexpr int32_t TileSize = 64;
  // Largest screen side kept by SetSize (a fit to a huge root stays sane).
  static constexpr int32_t MaxSide = 1 << 16;

  TOnScreen();
  // Detaches its root (when it has one) and forgets its hover item and view
  // target, so that no item keeps a reference to a screen that is gone.
  virtual ~TOnScreen();
  TOnScreen(const TOnScreen&) = delete;
  TOnScreen& operator=(const TOnScreen&) = delete;

  // ---- Virtual slots ------------------------------------------------------------
  // Nothing when Item is HoverItem already. Otherwise Item (unless nil or
  // the root) enters, with HoverScreen := this; then the old hover item
  // leaves (a fault while it leaves is logged and swallowed) and forgets
  // this screen; HoverItem := Item. The root can be the hover item but is
  // never entered.
  virtual void SetHoverItem(TQuelda* Item);
  // Zoom := Z and OnZoom(Z), then, unless FitMode is 3, ApplyFitMode. A
  // value that is not finite and positive is ignored.
  virtual void SetZoom(double Z);
  virtual int32_t GetHeight() const { return Height; }
  virtual int32_t GetWidth() const { return Width; }
  virtual void SetWidth(int32_t Value) { Width = Value; }
  virtual void SetHeight(int32_t Value) { Height = Value; }
  // Width, Height := W, H (clamped to 0..MaxSide), a new tile grid, and
  // everything dirty.
  virtual void SetSize(int32_t W, int32_t H);
  // When Item is not the root: the old root (if any) DetachScreen and
  // ClearRoot; Root := Item; Item's Screen := this; ApplyFitMode.
  virtual void SetRoot(TQuelda* Item);
  // With a root: SetSize of the root's integer size times Zoom, rounded.
  virtual void FitToRoot();
  // Root := nil (and the hover item when it was the root).
  virtual void ClearRoot();
  // Puts Buffer, whose bounds are the screen rectangle R, on the output.
  // Buffer may be OutputPixels itself, already holding what was painted.
  virtual void Present(TPixelMapRGB& Buffer, const TRect& R);
  virtual TRect GetClientRect() const;
  // The output's own pixels, when the screen may paint in them: an RGB map
  // whose bounds are the part of the screen the output shows (nothing
  // outside them is shown). Paint then leaves out what lies outside them,
  // and a band that is exactly those bounds is painted there and presented
  // without a copy. Nil (the default): every band is painted in the
  // screen's own buffer and presented from it.
  virtual TPixelMapRGB* OutputPixels();
  // Paints the screen rectangle R (inclusive) and presents it.
  virtual void Paint(const TRect& R);
  // Repaints what is dirty, by UpdateMode: the dirty areas one by one, or
  // the dirty tiles.
  virtual void Update();
  // Moves presented pixels from Src to Dst (inclusive rectangles of equal
  // size) on the output.
  virtual void ScrollBits(const TRect& Src, const TRect& Dst);

  // ---- Root, colour, fit -----------------------------------------------------------
  void SetBackColor(TColor C);
  // A new root of ItemClass with Script run, made this screen's root, then
  // Changed. The caller owns it.
  TQueldaPtr CreateRoot(const TQueldaClass& ItemClass, std::string_view Script);
  void SetFitMode(uint8_t M);
  // 1: FitToRoot; 2: the root's FitToScreen; 3: ZoomToView(FitSubMode).
  void ApplyFitMode();
  void SetFitSubMode(uint8_t M);
  TQuelda* ViewTarget() const { return FViewTarget; }
  // The item moved to pan and zoomed about; it clears itself here when it is
  // freed. An item is the view target of one screen at a time.
  void SetViewTarget(TQuelda* Item);
  void ClearHoverItem() { HoverItem = nullptr; }

  // ---- Pointer input (items/QueldaPointing.cpp) -------------------------------------
  // Hands Msg, filled by its producer in screen pixels, to the item it is
  // for: Root := the root and the point divided by Zoom (world); while a
  // button is held, and for a release, the captured item takes it; else the
  // capture ends, presses go to OnPressed (which may set ForcedTarget), the
  // target is ForcedTarget or the root's HitTest, it becomes the hover
  // item, captures the message when a button is held and it GrabsPointer,
  // goes to OnTarget and handles the message. Stops as soon as a handler
  // frees the target (or this screen).
  void DispatchPointing(TPointingMsg* Msg);

  // ---- Zoom and view -------------------------------------------------------------------
  // Fits the fit bounds (below) to the screen: sub-mode 0 inside, 1
  // filling, 2 inside at 0.8; the view target is moved so that they are
  // centred. Nothing when a size is 0 or less.
  void ZoomToView(uint8_t SubMode);
  // Zooms to NewZoom (not below the floor of FitSubMode, which the fit
  // bounds give) keeping Pivot, a point of the view target, on the same
  // screen pixel. False without a view target or when the zoom stays.
  bool ZoomAt(TPointF Pivot, double NewZoom);
  // What the fit and the zoom floor are taken from: the view target's tree
  // bounds, else the root's local bounds. An item whose own bounds are
  // practically unbounded (a mat: a side above UnboundedSide) gives its
  // content instead: the view target its children's bounds, or its own box
  // (0, 0, W, H) when nothing contributes; the root its own box. So a scene
  // on a floating mat fits its pictures, not the mat. False without either.
  bool GetFitBounds(TRectF& B) const;
  static constexpr double UnboundedSide = 1e8;
  void ClampView();
  // Moves the presented pixels by (DX, DY) and paints the uncovered strips;
  // areas still dirty move along.
  void Scroll(int32_t DX, int32_t DY);
  // The world area shown, from (-target X, -target Y).
  TRectF GetViewRectF() const;
  double Margin() const { return 1.5 / Zoom + 1.0; }

  // ---- Dirty areas ----------------------------------------------------------------------
  // World coordinates, as the root passes them.
  void InvalidateRectF(const TRectF& R);
  void InvalidateRect(const TRect& R);
  void InvalidatePoint(TPoint Pt);
  void InvalidatePointF(TPointF Pt);
  void Redraw();
  void ResetDirty();
  void SetAllDirty();
  bool TileDirty(int32_t Col, int32_t Row) const;
  // Entering keeps DirtyRect in DraftRect; while on, every invalidation also
  // goes there and updates paint with the fast scaling; leaving makes all of
  // DraftRect dirty and updates at full quality.
  void SetDraftMode(bool On);

  // A new map with bounds R, cleared with BackColor, into which the screen
  // pass paints ViewRect at Zoom (draft 2); nil without a root.
  std::unique_ptr<TPixelMapRGB> RenderToPixelMap(const TRectF& ViewRect, const TRect& R, double AZoom);
  void DoItemEvent(TQuelda* Item) {
    if (OnItem) OnItem(Item);
  }

  // ---- Fields --------------------------------------------------------------------------------
  TColor BackColor = 0xFFFFFF;
  TQuelda* HoverItem = nullptr;
  std::function<void(double Zoom)> OnZoom;
  double Zoom = 1.0;
  uint8_t FitMode = 1;     // 0 none, 1 screen to root, 2 root to screen, 3 zoom to the view target
  uint8_t FitSubMode = 0;  // 0 fit inside, 1 fill, 2 fit inside at 0.8
  bool ClipToRoot = true;
  int32_t Width = 0;
  int32_t Height = 0;
  // Screen pixels: everything dirty. Update in mode 0 paints the dirty
  // areas within it one by one: each invalidated rectangle, merged with
  // those it comes within DirtyMergeGap pixels of; once there would be more
  // than MaxDirtyAreas, the whole of DirtyRect instead. So two small changes
  // far apart repaint about themselves, not all that lies between them.
  TRectF DirtyRect = EmptyDirty;
  static constexpr size_t MaxDirtyAreas = 16;
  static constexpr double DirtyMergeGap = 32;
  TRectF DraftRect = EmptyDirty;
  bool DraftMode = false;
  int32_t TileCols = 0;
  int32_t TileRows = 0;
  TQuelda* Root = nullptr;
  uint8_t UpdateMode = 0;  // 0 the dirty rectangle, 1 the dirty tiles
  // The item showing this screen's tree in another scene; its owner clears it.
  TQuelda* OwnerItem = nullptr;
  std::function<void(TOnScreen* Sender, TPointingMsg* Msg)> OnPressed;
  TQuelda* ForcedTarget = nullptr;
  std::function<void(TOnScreen* Sender, TQuelda* Item, TPointingMsg* Msg)> OnTarget;
  std::function<void(TQuelda* Item, TPointF PtF, bool& Accept, TPointingMsg* Msg)> OnAcceptPointing;
  std::function<void(TQuelda* Item)> OnItem;
  // Consulted by the root's IsVisible.
  std::function<void(TQuelda* Item, bool& Visible)> OnQueryVisible;
  // Screen pixels painted and presented at once by Paint.
  int64_t BandPixels = int64_t{1} << 22;
  // Grid pixels of one sampled world pass below zoom 1.
  int64_t SampleBandPixels = int64_t{1} << 20;
  // While above 0, Update paints nothing and the dirty areas add up: a
  // batch of changes (a folder laid out picture by picture) paints once, at
  // the first Update after the batch.
  int32_t UpdateHolds = 0;

private:
  // One band of Paint: S inside the client area, painted in Out when S is
  // its bounds (Out may be nil), else in FBand.
  void PaintBand(const TRect& S, TPixelMapRGB* Out);
  // PaintBand's screen buffer and the world area behind it, kept from one
  // paint to the next: a repaint of the same size neither allocates nor
  // clears them, as every pixel of both is painted before it is read.
  TPixelMapRGB FBand, FWorld;
  void MarkTiles(int64_t L, int64_t T, int64_t R, int64_t B);
  void AddDirty(const TRectF& ScreenRect, const TRect& TileRect);
  // ScreenRect into the dirty areas, merged with its near ones.
  void AddDirtyArea(const TRectF& ScreenRect);
  void PaintStrip(double L, double T, double R, double B);

  std::vector<uint8_t> FTiles;  // [column][row]
  // The dirty areas, unless FDirtyWhole: DirtyRect is to be painted whole.
  std::vector<TRectF> FDirtyAreas;
  bool FDirtyWhole = false;
  TQuelda* FViewTarget = nullptr;
  bool FPainting = false;
};
