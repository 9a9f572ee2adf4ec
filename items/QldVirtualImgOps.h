#pragma once
// The pointing operations of virtual images and control groups (unit
// QldVirtualImg), on the base of items/SimpleQueldeOps.h:
//
//  TSlideGroupOp   moves the target's control group (only a virtual image has
//                  one), or the target alone, with the pointer.
//  TZoomGroupOp    zooms every member of the target's group about the press
//                  point by vertical dragging; commits their offsets at the
//                  release.
//  TZoomVImgOp     zooms the target alone (not one with children), anchored
//                  while it zooms; no commit.
//  TSelectGroupOp  a first press selects the picture, a second its whole
//                  group, a third clears the group.
//  TSlideVImgOp    moves the target alone, anchored while it moves,
//                  optionally raised to the top of its siblings.
//
// Zoom: dy := the pointer's screen Y now - at the press, t := dy /
// PixelsPerStep; moving up enlarges, F := (1 - t) x StartFactor, moving down
// F := StartFactor / (1 + t), limited to MinFactor..MaxFactor. Every step
// zooms from the view box of the press (BeginZoom), so F is absolute.
//
// Group members are held by handles that read nil once an item is freed; a
// freed member is passed over. The operations work in the screen's draft
// mode while the pointer moves.

#include <cstdint>
#include <vector>

#include "items/QldVirtualImg.h"
#include "items/SimpleQueldeOps.h"

namespace QldVirtualImg {

// The zoom factor of a drag of DY screen pixels (see the header).
using SimpleQuelde::ZoomFactor;

} // namespace QldVirtualImg

class TSlideGroupOp : public TPointingOpEx {
public:
  void BeginOp(TPoint Pt, TPointF PtF) override;
  void DragOp(TPoint Pt, TPointF PtF) override;
  void EndOp(TPoint Pt, TPointF PtF) override;

  std::vector<TQueldaRef> Members;
};

// What the two zoom operations share.
class TZoomOpBase : public TPointingOpEx {
public:
  TZoomOpBase() { Cursor = Cursors::crZooming; }
  // The factor of the current pointer position.
  double Factor() const;
  // The release of a zoom: the default cursor; out of draft mode when it
  // zoomed.
  void EndZoom();

  double StartFactor = 1.0;
  double MaxFactor = 100000;
  double MinFactor = 0.01;
  int32_t PixelsPerStep = 64;
  uint8_t Flags = 0;
};

class TZoomGroupOp : public TZoomOpBase {
public:
  void BeginOp(TPoint Pt, TPointF PtF) override;
  void DragOp(TPoint Pt, TPointF PtF) override;
  void EndOp(TPoint Pt, TPointF PtF) override;

  std::vector<TQueldaRef> Members;
};

class TZoomVImgOp : public TZoomOpBase {
public:
  void BeginOp(TPoint Pt, TPointF PtF) override;
  void DragOp(TPoint Pt, TPointF PtF) override;
  void EndOp(TPoint Pt, TPointF PtF) override;

  bool SavedAnchored = false;
};

class TSelectGroupOp : public TPointingOpEx {
public:
  void BeginOp(TPoint Pt, TPointF PtF) override;
};

class TSlideVImgOp : public TPointingOpEx {
public:
  void BeginOp(TPoint Pt, TPointF PtF) override;
  void DragOp(TPoint Pt, TPointF PtF) override;
  void EndOp(TPoint Pt, TPointF PtF) override;

  bool SavedAnchored = false;
  bool RaiseOnPress = false;
};
