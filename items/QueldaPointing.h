#pragma once
// Pointer input as the items see it: TPointingMsg, one pointer event that a
// producer (paint box, tablet) fills and reuses, and TPointingOp, a mouse
// tool that runs on behalf of an item. Capture lives in the message
// (Captured) and in the item (CaptureMsg); deleting an item releases it.
// Items hold their operations and their capturing message by TWeakRef, so
// either may be freed first.

#include <cstdint>
#include <string>

#include "foundation/QueldeGeometry.h"
#include "items/QueldaWeakRef.h"

class TQuelda;
class TOnScreen;

class TPointingMsg : public TWeakTarget<TPointingMsg> {
public:
  virtual ~TPointingMsg() = default;

  // X, Y, ScreenX, ScreenY := X, Y; XF, YF := X, Y; the button flags.
  virtual void SetPoint(int32_t AX, int32_t AY, bool ASecondaryDown, bool APrimaryDown);
  // XF, YF := X, Y; X, Y, ScreenX, ScreenY := the rounded point; the flags.
  virtual void SetPointF(bool ASecondaryDown, bool APrimaryDown, double AX, double AY);
  // Divides XF, YF by Zoom and rounds X, Y again; nothing for a Zoom
  // within 1e-12 of 0. ScreenX, ScreenY keep the raw point.
  void DivideBy(double Zoom);
  // Ends a capture, Pressure := -1, empties ContextText and ParserWord,
  // ButtonState := 0 (Kind stays).
  void Reset();

  int32_t X = 0;
  int32_t Y = 0;
  double XF = 0;
  double YF = 0;
  bool SecondaryDown = false;
  bool PrimaryDown = false;
  bool MoveHold = false;
  // 0 primary press, 1 move, 2 primary release, 3 secondary press,
  // 4 secondary release.
  uint8_t Kind = 0;
  // 0 none, 1 primary, 2 secondary (kept by the paint box).
  uint8_t ButtonState = 0;
  TQuelda* Root = nullptr;
  TQuelda* Captured = nullptr;
  int32_t ScreenX = 0;
  int32_t ScreenY = 0;
  TOnScreen* Screen = nullptr;
  // Shift 1, Alt 2, Ctrl 4, left 8, right 16, middle 32, double 64.
  uint8_t Shift = 0;
  float Pressure = -1.0f;
  // The button item whose action is "sendcommand", set before the screen's
  // OnItem fires; reads nil once that item is freed.
  TWeakRef<TQuelda> CommandItem;
  std::string ContextText;
  std::string ParserWord;
  std::string CommandWord;
};

// The message class of the paint box; no behaviour of its own.
class TMouseMsg : public TPointingMsg {};

// A mouse tool. Not owned by the items it serves; Target tells it on whose
// behalf it runs. The points are item-local.
class TPointingOp : public TWeakTarget<TPointingOp> {
public:
  virtual ~TPointingOp() = default;
  virtual void BeginOp(TPoint Pt, TPointF PtF) = 0;
  virtual void DragOp(TPoint Pt, TPointF PtF) = 0;
  virtual void EndOp(TPoint Pt, TPointF PtF) = 0;
  virtual void EnterOp() = 0;
  virtual void LeaveOp() = 0;

  TQuelda* Target = nullptr;
  TPointingMsg* Msg = nullptr;
  TPoint StartPt;
  TPointF StartPtF;
};
