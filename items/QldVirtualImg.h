#pragma once
// TQldVirtualImg (unit QldVirtualImg): the base of the picture items that
// show content (a picture, a cel, a cached picture, a whole item tree) inside
// a plane of their own. Every picture of a folder scene is one of them.
//
// The content is fitted (inscribed, top-left) into the org box, a rectangle
// of the item's plane; the part it really covers is the view box, and the
// view box is the item's bounds. Zooming and panning change the org box;
// CommitOffset folds the org box's offset back into the item's position, so
// the picture stays where it is on screen while the org box returns to the
// origin.
//
// The kinds (one header each): TQldVView (a view onto another item tree,
// items/QldVirtualImgView.h), TQldVImg and TQldVCel (an RGB picture and an
// ARGB cel, items/QldVirtualImgPictures.h), TQldViPack (a picture of the
// picture cache, items/QldVirtualImgPack.h) and TQldControl (the head of a
// control group, items/QldVirtualImgControl.h); the pointing operations
// that slide, zoom and select them alone or by group are in
// items/QldVirtualImgOps.h.
//
// Control groups: every virtual image whose ControlName equals a name
// belongs to that group; the TQldControl whose Id is the name heads it.
//
// Drawing: virtual images draw in the screen pass only (they are drafters).
// A kind draws its content map with DrawContent, whole, into a rectangle of
// its plane: at (Box.Left + offset) x scale on the target, at the scale (box
// width / map width) x scale, with the caller's draw mode. OnFilter, when
// set, gives a new map that is drawn instead (the draw frees it); a filter
// that answers nothing leaves the content drawn as it is. A filter never
// hands back the map it was given: that map belongs to its owner (the
// picture cache, the item).
//
// Bounds: the view box (GetViewBox); a view box with no width or no height
// is repaired from the org box. Every change of the view box counts as a
// scene change (TQuelda::SceneChanged), as the hit index needs.
//
// Script statements, after the drafter's, in this order ("vscreen" is read
// only): "orgbox"(L, T, R, B, 1) always, "caption"(1|0) always,
// "capstr"("text") when there is a caption, "anchored"(1|0) always,
// "SmoothEnlarging"(1) when set, "control"("name") when in a group,
// "dsmovable"(1|0) and "dsfloating"(1|0) always, "groupbox"(L, T, R, B)
// while floating, then "visible(0)" again for a hidden item (reading
// "orgbox" or "vscreen" shows the item, so it would come back shown).
// Loaded fits the content.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "items/QldDrafter.h"

class TPixelMap;
class TQldControl;

class TQldVirtualImg : public TQldDrafter {
public:
  using TQldDrafter::TQldDrafter;
  static constexpr std::string_view StaticKind() { return "QldVirtualImg"; }
  std::string_view ClassKind() const override { return StaticKind(); }

  // Gives a new map made from Map that the caller owns, or nothing (the
  // content is then drawn as it is).
  using TMapFilter = std::function<std::unique_ptr<TPixelMap>(const TPixelMap& Map)>;

  // ---- Slots -------------------------------------------------------------------------
  // No pointing operations; takes the pointer everywhere; caption shown.
  void Create() override;
  void ParseStatement(std::string& Statement) override;
  std::string GetScript() override;
  // The drafter's, then FitContent.
  void Loaded() override;
  // Width and height only: a virtual image is shown by its org box.
  void SetSize(int32_t AW, int32_t AH) override;
  // The view box, repaired from the org box when it has no width or height.
  TRectF GetLocalBoundsF() const override;
  // Ignored: the bounds are the view box.
  void SetLocalBoundsF(const TRectF& R) override;
  // The org box's offset goes into the position (see the header).
  void CommitOffset() override;
  // CommitOffset, the position moved, FitContent.
  void MoveBy(int32_t DX, int32_t DY) override;
  void MoveBy(double DX, double DY);

  // The fit frame of the org box: inscribed, top-left.
  virtual TFitFrame GetOrgFrame() const;
  // The view box (a rectangle that is not finite is ignored).
  virtual void SetViewBox(const TRectF& R);
  virtual TRectF GetViewBox() const;
  // SetOrgBoxXYWH, visible, RefreshWithLinks.
  virtual void SetVScreen(double AX, double AY, double AW, double AH);
  // Recomputes the view box from the content; nothing here.
  virtual void FitContent();

  // The Id of the kinds named by their file: the file name relative to the
  // folder; empty without a file, and for a name that a script could not
  // hold (its file statement is left out too: such a picture is not saved).
  std::string FileId() const;
  // The same for File taken as the item's file name.
  std::string FileId(const std::string& File) const;

  // ---- Org box and view ------------------------------------------------------------------
  // OrgBox := R (ignored when not finite), then SetViewBox(OrgBox).
  void SetOrgBox(const TRectF& R);
  void SetOrgBoxXYWH(double AX, double AY, double AW, double AH);
  // The org box's width and height exchanged, its top-left kept (a picture
  // turned by 90 degrees).
  void SwapOrgBoxAxes();
  // A zoom gesture starts from Box about Pivot (item coordinates);
  // ZoomAbout(F) sets the org box to every edge of Box moved to (edge -
  // pivot) x F + pivot, so repeated steps never accumulate.
  void BeginZoom(const TRectF& Box, TPointF Pivot);
  void ZoomAbout(double F);
  // CommitOffset and FitContent, then the item's rectangle in its parent:
  // its position and the view box's size.
  TRectF GetGroupBox();
  // The group box as the last commit and fit left it (nothing committed or
  // fitted here): what GetGroupBox answers while neither the org box nor
  // the content changed since.
  TRectF FittedGroupBox() const;
  // The item placed at R's top-left with the org box (0, 0, R's size).
  void SetGroupBox(const TRectF& R);
  void StoreGroupBox() { GroupBox = GetGroupBox(); }
  // SetGroupBox(GroupBox), its area repainted where it was and, when it
  // moved, where it is.
  void RestoreGroupBox();
  // Lays this item diagonally next to Other: their view boxes' top-left
  // corners together, then shifted up or down by this view box's height and
  // left or right by its width, each by a draw of Random(2) from the one
  // generator, the first for Y (0: up, left); then CommitOffset on both.
  void PlaceBeside(TQldVirtualImg& Other);
  // Other's position (floored to whole units) and org box; visible.
  void AssignView(const TQldVirtualImg& Other);
  // One saved view: the org box and the rectangle in the parent.
  void PushView();
  // Only after a PushView: the saved view back, repainted (the save stays).
  void PopView();
  // For an ARGB map, a copy recoloured (RecolorTemplate) with Color and, as
  // the second colour, LineColor while down or else FaceColor; nothing for
  // other maps.
  std::unique_ptr<TPixelMap> TintFilter(const TPixelMap& Map) const;

  // ---- Control groups (items/QldVirtualImgControl.cpp) -------------------------------
  // Every virtual image of the whole tree (pre-order from the root) whose
  // ControlName equals this one's (case kept), this item included; empty
  // when ControlName is empty.
  TQlds GetControlGroup();
  // The same into Group (cleared first), so that a caller may keep one
  // buffer for many groups.
  void GetControlGroup(std::vector<TQldVirtualImg*>& Group);
  // The first control of the whole tree (pre-order) whose GetId equals
  // ControlName (case kept); nil for an empty name or none.
  TQldControl* FindControl();

  // ---- Fields -----------------------------------------------------------------------------
  TRectF OrgBox;  // write it through SetOrgBox
  TSparseText Caption;  // most pictures have none
  bool CaptionShown = true;
  bool SmoothEnlarging = false;  // content enlarged bilinearly
  TItemEvent<std::unique_ptr<TPixelMap>(const TPixelMap&)> OnFilter;  // a pointer while empty
  TSparseText ControlName;
  bool DsMovable = true;
  bool DsFloating = false;
  TRectF GroupBox{1, 1, 0, 0};  // empty until stored
  bool FrameShown = false;
  TColor FrameColor = 255;
  bool GroupSelected = false;
  // The move the folder canvas's physics model gathers for this picture in
  // one step (set to zero when the picture is collected, consumed when the
  // moves are applied); never saved.
  TPointF PendingMove;
  // This picture's place in the list the physics model last collected
  // (checked against that list before use, so a stale value is harmless);
  // never saved.
  int32_t PhysicsSlot = -1;
  // Where this picture was last shown as far as the physics model knows
  // (its local bounds and its place): set when the model first moves it
  // and whenever it repaints it; PhysicsShown tells whether it is known.
  // PhysicsShownStep is the model's step that moved it last. Never saved.
  TRectF PhysicsShownBounds;
  TPointF PhysicsShownPos;
  bool PhysicsShown = false;
  uint64_t PhysicsShownStep = 0;

protected:
  // Draws Map whole into Box (item coordinates) on the current target at
  // Opacity with the draw mode Mode, through OnFilter when Filtered.
  void DrawContent(const TRectF& Box, TPixelMap& Map, int32_t Mode, float Opacity, bool Filtered);
  // The caption, when shown and not empty, in white with a dark shadow
  // along the bottom of the view box, 12 target pixels high; nothing on a
  // box too small to read it.
  void DrawCaption();
  // The opacity of dimmed content: 0.7 while selected, else the item's.
  float DimmedOpacity() const { return Selected ? 0.7f : GetOpacity(); }

private:
  mutable TRectF FViewBox;
  // The view PushView saved and the start of a zoom gesture: made by the
  // first of them (most pictures never need it), zeros until then.
  struct TViewMemory {
    TRectF SavedOrgBox;
    TRectF SavedBounds;  // position and size in the parent
    bool ViewSaved = false;
    TRectF ZoomStartBox;
    TPointF ZoomPivot;
  };
  std::unique_ptr<TViewMemory> FViewMemory;
  TViewMemory& ViewMemory();
  // The zoom gesture's box and pivot follow a move of the plane by
  // (-DX, -DY); nothing before a gesture began.
  void ShiftZoomStart(double DX, double DY);
};

namespace QldVirtualImg {

// Registers the kinds of the unit, in this order: TQldVView, TQldVImg,
// TQldVCel, TQldViPack, TQldControl. Called once at start-up, after the
// basic items (the views make mats).
void RegisterClasses();

} // namespace QldVirtualImg
