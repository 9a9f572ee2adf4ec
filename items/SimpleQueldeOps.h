#pragma once
// The pointing operations of the basic items: the mouse tools that items
// carry as their primary or secondary operation (items/QueldaPointing.h).
// TPointingOpEx adds what every tool needs (the screen of the press, a
// cursor shown while it runs, the raw start point, active and moved flags);
// TSelectOp, TClickOp, TPopUpMenuOp, TSlideFloaterOp, TZoomFloaterOp and
// TGuiOp derive from it, and so do the tools of later units.
//
// A tool is made once by its host and may serve many items: Target, set
// before every step, says for which. A press that BeginOp refuses (no
// target, or a message without a screen) leaves the tool inactive, and its
// drag and release then skip every screen step. The screen is held by a
// handle that reads nil once the screen is freed. Cursors go through
// platform/Cursors.h, menus through platform/PopupMenu.h.

#include <functional>
#include <memory>
#include <string>

#include "items/OnScreen.h"
#include "items/QueldaPointing.h"
#include "items/QueldaTree.h"
#include "platform/Cursors.h"
#include "platform/PopupMenu.h"

class TPointingOpEx : public TPointingOp {
public:
  // Inactive unless Target is set and the message has a screen; then the
  // screen, the raw point of the press and the cursor are kept, and the
  // tool's own cursor goes up.
  void BeginOp(TPoint Pt, TPointF PtF) override;
  void DragOp(TPoint Pt, TPointF PtF) override;
  // The saved cursor back, inactive, no screen.
  void EndOp(TPoint Pt, TPointF PtF) override;
  void EnterOp() override;
  void LeaveOp() override;

  TWeakRef<TOnScreen> Screen;
  Cursors::TCursor Cursor = Cursors::crDefault;
  Cursors::TCursor SavedCursor = Cursors::crDefault;
  bool Active = false;
  TPoint ScreenStart;  // the raw screen point of the press
  bool Moved = false;  // the tool changed something while dragging
};

// Toggles the selection of the item pressed.
class TSelectOp : public TPointingOpEx {
public:
  void BeginOp(TPoint Pt, TPointF PtF) override;
};

// OnClick(item) when the release lies on the item (edges included).
class TClickOp : public TPointingOpEx {
public:
  void EndOp(TPoint Pt, TPointF PtF) override;
  TQldNotifyEvent OnClick;
};

// A pop-up menu of commands on an item: the menu a TPopUpMenuOp opens. Tag
// is the item it was last opened on, held by a handle that reads nil once
// the item is freed: the menu stays up while the program runs on, and a
// command chosen after its item went runs no handler.
class TItemMenu {
public:
  // Menu: the platform menu (nil: a Qt menu).
  explicit TItemMenu(std::unique_ptr<PopupMenu::TMenu> Menu = nullptr);
  // Its commands refer to it: it stays where it was made.
  TItemMenu(const TItemMenu&) = delete;
  TItemMenu& operator=(const TItemMenu&) = delete;
  // A command; OnClick gets the item the menu was opened on. A handler that
  // raises is logged. An empty caption adds a separator.
  void Add(const std::string& Caption, std::function<void(TQuelda* Item)> OnClick);
  // The same for an item with a name, sub-menu and states (its own OnClick
  // is replaced by this one).
  void AddItem(PopupMenu::TItem Item, std::function<void(TQuelda* Item)> OnClick);
  // Runs right before every showing with the item the menu opens on (never
  // nil: without an item nothing runs), to set the states of the items from
  // it. A hook that raises is logged and the menu still shows.
  void SetOnPopup(std::function<void(TQuelda* Item)> OnPopup);
  // Shows the menu at the desktop point and returns at once; false (logged)
  // when it cannot be shown.
  bool Popup(int32_t X, int32_t Y);
  PopupMenu::TMenu& Menu() { return *FMenu; }

  TQueldaRef Tag;

private:
  std::unique_ptr<PopupMenu::TMenu> FMenu;
};

// Opens Menu on the item at the release, at the release point.
class TPopUpMenuOp : public TPointingOpEx {
public:
  TPopUpMenuOp() = default;
  // Neither is owned; both must outlive the tool.
  TPopUpMenuOp(PopupMenu::TControl* AControl, TItemMenu* AMenu) : Menu(AMenu), Control(AControl) {}
  // When active with both set: Menu's Tag := the item, the menu pops up at
  // the raw release point mapped through Control; then inherited.
  void EndOp(TPoint Pt, TPointF PtF) override;

  TItemMenu* Menu = nullptr;
  PopupMenu::TControl* Control = nullptr;
};

// Pans the item it serves (normally a screen's view target) with the
// pointer, scrolling the presented pixels instead of repainting.
class TSlideFloaterOp : public TPointingOpEx {
public:
  TSlideFloaterOp() { Cursor = Cursors::crHand2; }
  void BeginOp(TPoint Pt, TPointF PtF) override;
  // The item at its press position plus the pointer's way divided by the
  // zoom (whole units with WholeUnits); the screen scrolls by the pixels
  // that adds.
  void DragOp(TPoint Pt, TPointF PtF) override;
  void EndOp(TPoint Pt, TPointF PtF) override;

  bool WholeUnits = false;
  TPoint PanPixels;    // the scroll already applied
  TPointF StartPos;    // the item's position at the press
  bool UseDraftMode = false;
};

namespace SimpleQuelde {

// The zoom of a vertical drag of DY screen pixels from a press at Start:
// t := DY / PixelsPerStep (a step of at least one pixel); moving up
// enlarges, (1 - t) x Start, moving down Start / (1 + t); limited to
// Min..Max.
double ZoomFactor(int64_t DY, int32_t PixelsPerStep, double Start, double Min, double Max);

} // namespace SimpleQuelde

// Zooms the screen by vertical dragging about the press point (up
// magnifies, SimpleQuelde::ZoomFactor); with Shift, a press toggles a
// close-up of the press point.
class TZoomFloaterOp : public TPointingOpEx {
public:
  TZoomFloaterOp() { Cursor = Cursors::crZooming; }
  void BeginOp(TPoint Pt, TPointF PtF) override;
  void DragOp(TPoint Pt, TPointF PtF) override;
  void EndOp(TPoint Pt, TPointF PtF) override;

  double StartZoom = 0;
  double MaxZoom = 10000;
  double MinZoom = 0.001;
  int32_t PixelsPerStep = 64;
  bool FlickMode = false;
  TPointF SavedPos;
  double SavedZoom = 0;
  double CloseZoom = 6.0;
  bool InCloseUp = false;
};

// Button behaviour by the item's BtnMode (0 single, 1 alt, 2 radio); an
// item whose description says action=sendcommand also fires the screen's
// OnItem on every press.
class TGuiOp : public TPointingOpEx {
public:
  void BeginOp(TPoint Pt, TPointF PtF) override;
  // Inherited; an item without a group pops up again.
  void EndOp(TPoint Pt, TPointF PtF) override;
};
