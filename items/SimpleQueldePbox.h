#pragma once
// TPbox and TPboxEx (unit SimpleQuelde): the on-screen viewport. TPbox shows
// its root in a paint box (items/PaintBoxEx.h): what it paints goes into the
// box's frame and the window shows it; the box's mouse events become
// pointer messages (TMouseMsg, pressure 1.0) dispatched to the items, and
// with a tablet the pen's point and pressure replace the mouse's. TPboxEx
// makes a paint box of its own on a control and passes the box's second set
// of events on as its own.
//
// Message flow: the box's handler fills Msg in box pixels; with a tablet
// the first queued packet replaces the point and sets the pressure;
// DispatchPointing; then, with StepOnInput, the root's StepTree. The box
// records the press it has seen in Msg->ButtonState (1 primary, 2
// secondary): a new press while one is recorded first delivers the missing
// release. Moves are held back while Msg->MoveHold is set.
//
// The window's paint event only draws the frame; the root is refreshed when
// the box is shown and when it is resized (which also fits the screen to
// the box, Resync).

#include <cstdint>
#include <functional>
#include <memory>

#include "items/OnScreen.h"
#include "items/PaintBoxEx.h"
#include "items/WinTablet.h"

class TPbox : public TOnScreen {
public:
  // Shows in APaintBox (not owned: it must outlive the viewport), whose
  // first set of mouse events and whose show and resize events it takes.
  explicit TPbox(TPaintBoxEx* APaintBox);
  // Gives the box's events back and closes the tablet.
  ~TPbox() override;

  // ---- Screen slots ------------------------------------------------------------------
  // The painted buffer goes into the box's frame (unless it is the frame)
  // and the window shows it.
  void Present(TPixelMapRGB& Buffer, const TRect& R) override;
  // The box's frame: a paint of the whole box goes straight into it.
  TPixelMapRGB* OutputPixels() override;
  // The box's area (its frame's) grown by 1 on every side.
  TRect GetClientRect() const override;
  // Inherited; then the box is asked for the screen's size when it differs.
  void SetSize(int32_t W, int32_t H) override;
  // The presented pixels move inside the box's frame.
  void ScrollBits(const TRect& Src, const TRect& Dst) override;
  // The screen takes the box's size (when it differs), then ApplyFitMode.
  void Resync();

  // ---- Tablet -------------------------------------------------------------------------
  // A tablet over the box's tablet source, enabled and opened when it
  // answers.
  void OpenTablet();
  // The first queued packet's point, made box-relative, replaces the
  // message's point (a point that is not finite is left out) and its
  // pressure is set; the later packets are dropped.
  void ReadTabletPackets();

  // ---- The box's mouse events ----------------------------------------------------------
  void MouseDownHandler(TPaintBoxEx* Sender, TMouseButton Button, uint8_t Shift, int32_t X, int32_t Y);
  void MouseMoveHandler(TPaintBoxEx* Sender, uint8_t Shift, int32_t X, int32_t Y);
  void MouseUpHandler(TPaintBoxEx* Sender, TMouseButton Button, uint8_t Shift, int32_t X, int32_t Y);

  double RatioX = 1.0;  // screen pixels per tablet unit (packets come in screen pixels)
  double RatioY = 1.0;
  TPaintBoxEx* PaintBox = nullptr;
  std::unique_ptr<TMouseMsg> Msg = std::make_unique<TMouseMsg>();
  bool StepOnInput = true;
  std::unique_ptr<TTablet> Tablet;

private:
  // The tablet's packet when it is on, then DispatchPointing; false when
  // the screen went meanwhile.
  bool DispatchStep();
  void AfterInput();
  void Shown();
  void Resized();
};

// Holds TPboxEx's paint box so that it is made before the viewport and
// freed after it.
struct TPboxExBox {
  std::unique_ptr<TPaintBoxEx> OwnPaintBox;
};

class TPboxEx : private TPboxExBox, public TPbox {
public:
  using TNotifyEvent = std::function<void(TPboxEx* Sender)>;
  using TMouseEvent = std::function<void(TPboxEx* Sender, TMouseButton Button, uint8_t Shift, int32_t X, int32_t Y)>;
  using TMouseMoveEvent = std::function<void(TPboxEx* Sender, uint8_t Shift, int32_t X, int32_t Y)>;

  // A paint box of its own, a new window on Parent.
  explicit TPboxEx(IControlHost& Parent);
  // A paint box of its own in Window (nil: a box without a window).
  explicit TPboxEx(std::unique_ptr<IPaintBoxHost> Window);
  // The viewport first, then its paint box.
  ~TPboxEx() override;

  // After the items had the event. Leaving clears the hover item first.
  TNotifyEvent OnMouseEnter;
  TNotifyEvent OnMouseLeave;
  TMouseEvent OnMouseDown;
  TMouseMoveEvent OnMouseMove;
  TMouseEvent OnMouseUp;

private:
  void Forward();
};
