#pragma once
// TQldDrafter (unit QldDrafter): the base of the editable vector items
// (polygon, quadrilateral, text and mesh drafters, links, virtual images).
// Their geometry is a tag net (foundation/TagNet.h) and they draw straight
// at the screen's resolution, through a drawing context that maps their own
// coordinates onto the target map. The unit also holds the polygon
// (items/QldPoly.h), quadrilateral (items/QldSqDraft.h), face mesh
// (items/QldMeshDraft.h, its file in items/QldMeshFile.h) and text
// (items/QldAnk88.h) drafters, the link item (items/QldLink.h) and the
// queries over links.
//
// Drawing context
// ---------------
// A draw sets up the context, then the kind draws through the primitives
// below; when the draw returns the context is gone (no target), so nothing
// can write through a pointer into a paint buffer that the screen has freed
// since. DrawTo and DrawTransformed are therefore final here: a kind draws
// in DrawDraftTo (world scale, called by DrawTo) and DrawDraftTransformed
// (screen pass, called by DrawTransformed), both of which run inside the
// context. Code that draws a drafter into a map of its own (a cel, a grey
// coverage map) opens a TDrawScope for as long as it draws.
//
//   DrawTo(DstX, DstY, SrcX, SrcY, W, H, Target): with BaseFill, first the
//     plain item fill (TQuelda::DrawTo); then Target, offset (Dst - Src),
//     scale 1, view rectangle (SrcX, SrcY, SrcX + W - 1, SrcY + H - 1).
//   DrawTransformed(Offset, LocalRect, Zoom, Target, Draft, Ratio): Target,
//     offset Offset, scale Zoom, view rectangle LocalRect.
//   Both: FaceAlpha, LineAlpha := the effective face and line opacities,
//   OpacityWeight := round(effective opacity x 65535). A kind may change
//   them (FContext) for what it draws next, e.g. LineAlpha for an outline.
//
// A point P of the item maps to ((P.X + OffsetX) x Scale, (P.Y + OffsetY) x
// Scale) on the target. Every primitive does nothing without a target.
//
// Looks of tags and connectors
// ----------------------------
// TagLook() and ConnectorLook() are the draw events a kind installs on its
// tags and connectors (then TagNet->DrawAll() inside a draw paints them).
// A tag is drawn by its Id at its mapped position rounded to whole pixels
// (colours as red, green, blue; "box" = a solid block, "label" = one digit of
// the item's 8 x 7 font blended at the item's opacity):
//   Id 1  selected: box (-1,-1,3,3) (230,10,10), box (0,0,1,1) (50,10,10);
//         else      box (-1,-1,3,3) (230,230,230), box (0,0,1,1) (10,10,10)
//   Id 2  selected: box (-2,-2,5,5) (10,10,10), box (-1,-1,3,3) (230,10,10);
//         else      box (-3,-3,6,7) (10,10,10), label "5" at (-3,-2) (160,0,0)
//   Id 3  box (-4,-4,8,9) (10,10,10), label "3" at (-4,-3) (250,0,0)
//   Id 4  ring r 8 soft 4 alpha 0.2 (0,100,200), ring r 7 soft 2 alpha 0.4
//         (0,0,0), then selected: box (-1,-1,3,3) (255,10,10);
//         else label "4" at (-4,-3) (255,0,0)
//   Id 5  box (-4,-4,8,9) (10,10,10), label "1" at (-4,-3) (255,200,0)
//   Id 6  box (-4,-4,8,9) (10,10,10), label "2" at (-4,-3) (255,0,160)
//   Id 7  box (-2,-2,5,5) (10,10,10), box (-1,-1,3,3) (210,210,210)
//   any other Id draws nothing.
// A connector is an anti-aliased line between its mapped ends (first sample
// skipped) in two colours that alternate every "dash" samples:
//   kind 1, weight <= 1: (230,230,230) / (10,10,10), dash 1, 0.5 samples per
//                        pixel, opacity 0.8
//   kind 1, weight > 1:  (100,200,230) / (50,100,160), dash 1, 0.5, 1.0
//   kind 2:              (10,255,10) / (10,10,10), dash 3, the map's density, 1.0
//   kind 3:              (200,230,10) / (80,50,10), dash 3, the map's density, 1.0
//   any other kind draws nothing.
//
// Hit test
// --------
// HitTest (installed as OnAcceptPointing through AcceptByHitTest): True in
// founder mode; else, at the zoom of the message's screen, True when a tag
// lies within its Radius / zoom (HitTags) or a connector within its Width /
// zoom (HitConnectors). A message without a screen has no zoom and answers
// False.
//
// Bounds
// ------
// GetLocalBoundsF by BoundsMode (script "Bounds(n)", read but never
// written; a value outside 0..3 or not a number gives 0): 0 the own
// rectangle, 1 the parent's area in the item's coordinates (the own
// rectangle without a parent), 2 the rectangle last given to
// SetLocalBoundsF, 3 GetDraftBounds. A kind whose GetDraftBounds answers
// from data of its own calls TQuelda::SceneChanged() when that data changes
// (the hit index keeps the bounds).
//
// Creation: flagged for the screen pass (ScreenPass) and GrabsPointer; a new
// tag net and font; view rectangle (0, 0, 1000000, 1000000).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "foundation/ANK88qld.h"
#include "foundation/TagNet.h"
#include "items/QueldaTree.h"

class TPixelMap;

// What the current draw of a drafter writes into and how.
struct TDraftContext {
  TPixelMap* Target = nullptr;  // nil outside a draw
  double OffsetX = 0;           // added to item coordinates before scaling
  double OffsetY = 0;
  double Scale = 1.0;           // item units to target pixels
  // The part of the item's plane that the draw shows, in item coordinates;
  // lines are clipped to it.
  TRectF ViewRect{0, 0, 1000000, 1000000};
  float FaceAlpha = 1.0f;
  float LineAlpha = 1.0f;
  int32_t OpacityWeight = 65535;  // 0..65535
};

class TQldDrafter : public TQuelda {
public:
  using TQuelda::TQuelda;
  using TQuelda::MapPoint;

  // Sets up a drawing context for as long as it lives, then puts the one
  // it found back (outside a draw: none). The opacities are the item's.
  class TDrawScope {
  public:
    TDrawScope(TQldDrafter& Drafter, TPixelMap* Target, double OffsetX, double OffsetY, double Scale,
               const TRectF& ViewRect);
    ~TDrawScope();
    TDrawScope(const TDrawScope&) = delete;
    TDrawScope& operator=(const TDrawScope&) = delete;

  private:
    TQldDrafter& FDrafter;
    TDraftContext FSaved;
  };

  // ---- Slots -------------------------------------------------------------------
  void Create() override;
  // Inherited statements, then "Bounds".
  void ParseStatement(std::string& Statement) override;
  TRectF GetLocalBoundsF() const override;
  void SetLocalBoundsF(const TRectF& R) override;
  void DrawTo(int32_t DstX, int32_t DstY, int32_t SrcX, int32_t SrcY, int32_t AW, int32_t AH,
              TPixelMapRGB* ATarget) final;
  void DrawTransformed(TPointF Offset, TRectF LocalRect, double Zoom, TPixelMapRGB* ATarget, int32_t Draft,
                       double Ratio) final;
  // A drafter never hides what lies below it.
  bool CoversRect(const TRect& R) override;
  void MouseEnter() override;
  // The screen's cursor goes back to the default.
  void MouseLeave() override;
  // The bounds of the drawn geometry: here the own rectangle grown by 5.
  virtual TRectF GetDraftBounds() const;
  // Called after the geometry behind GetDraftBounds changed (tags moved):
  // counts the change for the hit index (SceneChanged) when the bounds are
  // not those last counted, so a net that settles in place costs nothing.
  void DraftBoundsChanged();
  // Folds a view offset into the position (virtual images); nothing here.
  virtual void CommitOffset();

  // ---- Drawing context and primitives -------------------------------------------
  const TDraftContext& Context() const { return FContext; }
  // The target's colour := C; the target (nil outside a draw).
  TPixelMap* SetDrawColor(TColor C);
  // An item point on the target.
  TPointF MapPoint(TPointF P) const;
  // Blends the current colour at a target pixel with Alpha x FaceAlpha.
  void FacePixel(int32_t X, int32_t Y, float Alpha);
  // Blends the current colour at a target pixel with OpacityWeight.
  void FontPixel(int32_t X, int32_t Y);
  // Anti-aliased line between two target points, first sample skipped, at
  // LineAlpha and the map's sample density.
  void TargetLine(TPointF P1, TPointF P2);
  // A solid block of the current colour at a target pixel.
  void FillBox(int32_t X, int32_t Y, int32_t AW, int32_t AH);
  // Text in the item's font with its top-left at a target pixel.
  void TextAt(int32_t X, int32_t Y, std::string_view Text);
  // A ring around an item point.
  void RingAt(TPointF P, float Radius, float Soft, float Alpha);
  // The segment of item points clipped to ViewRect (nothing when it misses
  // it), then as TargetLine.
  void LineF(TPointF P1, TPointF P2);
  // Nothing when the segment misses ViewRect; else an arrow between the
  // unclipped mapped ends, head at P2, at LineAlpha (the map clips it).
  void ArrowF(TPointF P1, TPointF P2, float ShaftWidth, float HeadLength, float HeadWidth);
  // As LineF with the mapped ends rounded to whole pixels.
  void LineSnappedF(TPointF P1, TPointF P2);
  // The rectangle's outline one target pixel inside the two corners.
  void FrameRectF(TPointF P1, TPointF P2);

  // ---- Looks ---------------------------------------------------------------------
  void DrawTag(TTag* Tag, const TPointF& P);
  void DrawConnector(TTagConnector* Connector, const TPointF& P1, const TPointF& P2);
  // Draw events bound to this item, for its own tags and connectors.
  TTag::TDrawEvent TagLook();
  TTagConnector::TDrawEvent ConnectorLook();

  // ---- Hit test and founder mode -------------------------------------------------
  // The zoom of the message's screen, at which tags and connectors are
  // found; 0 without a screen (nothing is found then).
  static double ZoomOf(const TPointingMsg* Msg);
  bool HitTest(TPointF PtF, TPointingMsg* Msg);
  // An OnAcceptPointing handler: HitTest of a drafter Sender, else False.
  static bool AcceptByHitTest(TQuelda* Sender, TPointF PtF, TPointingMsg* Msg);
  // In front of everything (paint z 10000), catching the parent's whole
  // area, visible, named "FOUNDER"; LeaveFounder restores the name and the
  // Bounds mode and clears the paint z.
  void EnterFounder();
  void LeaveFounder();

  // ---- Fields ----------------------------------------------------------------------
  // The tag or connector that the current drag of a kind holds (of its own
  // net); the kind clears it when the drag ends or the net drops it.
  using TGrabbed = std::variant<std::monostate, TTag*, TTagConnector*>;

  TRectF BoundsRect;              // Bounds mode 2
  TGrabbed Grabbed;
  bool Founder = false;
  TSparseText SavedName;  // of founder mode
  int32_t SavedBoundsMode = 0;
  uint8_t BoundsMode = 0;         // 0..3
  std::unique_ptr<TTagNet> TagNet;
  bool BaseFill = false;          // DrawTo first fills as a plain item
  std::unique_ptr<TAnk88> Font;   // pixels through FontPixel
  uint8_t DragState = 0;          // 0 a tag, 1 moving, 2 turning and scaling
  TItemEvent<void(TQuelda*)> OnNetChanged;
  bool HitTags = true;
  bool HitConnectors = true;

protected:
  // "visible(0);" for a hidden item, else nothing. A kind writes it after a
  // statement of its own that shows the item when it is read (the base
  // script says "visible" before the kind's statements), so that a hidden
  // item reads back hidden.
  std::string HiddenAgain() const;
  // The looks of the editable kinds (polygon, quadrilateral, mesh): white,
  // lines $FF3344 at 0.3, faces $FF0000 at 0.4; and they take the pointer.
  void SetDraftLooks();
  // The tag net's bounds grown by 5: the drawn bounds of a kind drawn from
  // its net alone.
  TRectF NetDraftBounds() const;
  // Width and height only, the visibility left as it is (kinds that show
  // themselves once they have geometry).
  void SetSizeOnly(int32_t AW, int32_t AH);

  // What the kind draws inside the context of DrawTo and of DrawTransformed
  // (the arguments are those of the draw); nothing here.
  virtual void DrawDraftTo(int32_t DstX, int32_t DstY, int32_t SrcX, int32_t SrcY, int32_t AW, int32_t AH);
  virtual void DrawDraftTransformed(TPointF Offset, TRectF LocalRect, double Zoom, int32_t Draft, double Ratio);

  TDraftContext FContext;

private:
  void SetOpacities();

  // The draft bounds when DraftBoundsChanged last counted a change.
  TRectF FCountedDraftBounds{0, 0, -1, -1};
  bool FDraftBoundsCounted = false;
};

namespace QldDrafter {

// Registers the item kinds of the unit, in this order: TQldPoly,
// TQldSqDraft, TQldMeshDraft, TQldAnk88 and TQldLink.
void RegisterClasses();

} // namespace QldDrafter
