#pragma once
// TPaintBoxEx (unit PaintBoxEx): the paint box, where a view meets its
// window. It takes the window's plain pointer events (platform/
// PaintBoxHost.h), keeps the last point and shift state, fires a first set
// of mouse events (bound by the viewport, TPbox) and then a second set
// (bound by the owner, TPboxEx), reports the pointer entering and leaving,
// and runs a 10 ms auto-repeat that a handler may ask for during a press:
// each tick repeats the last move while the box holds the mouse.
//
// The box also holds the frame, the pixels its window shows (device pixels;
// blue, green, red, the layout viewports paint in, see items/
// SimpleQueldeFrame.h): viewports copy what they paint into it and ask the
// window to show the rectangle again. Its size follows the window's.
//
// Free of Qt. The window is an IPaintBoxHost, owned: Qt's (platform/
// PaintBoxWidget.h) or a test's fake; a box may also have none, and is then
// sized by Resized. Tests drive the mouse handling and the repeat tick
// directly.

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "foundation/QueldeGeometry.h"
#include "foundation/pixelmap.h"
#include "items/QueldaWeakRef.h"
#include "platform/PaintBoxHost.h"
#include "platform/PopupMenu.h"

// A pop-up menu operation places its menu through the box it is used on
// (PopupMenu::TControl).
class TPaintBoxEx final : public IPaintBoxListener, public PopupMenu::TControl, public TWeakTarget<TPaintBoxEx> {
public:
  using TNotifyEvent = std::function<void(TPaintBoxEx* Sender)>;
  using TMouseEvent = std::function<void(TPaintBoxEx* Sender, TMouseButton Button, uint8_t Shift, int32_t X, int32_t Y)>;
  using TMouseMoveEvent = std::function<void(TPaintBoxEx* Sender, uint8_t Shift, int32_t X, int32_t Y)>;
  using TWheelEvent = std::function<void(TPaintBoxEx* Sender, const TPointerEvent& Event)>;

  explicit TPaintBoxEx(std::unique_ptr<IPaintBoxHost> AHost = nullptr);
  // Stops the timer and frees the window.
  ~TPaintBoxEx() override;
  TPaintBoxEx(const TPaintBoxEx&) = delete;
  TPaintBoxEx& operator=(const TPaintBoxEx&) = delete;

  // ---- Window -----------------------------------------------------------------------
  IPaintBoxHost* Host() const { return FHost.get(); }
  // Device pixels: the window's size, or the last Resized without a window.
  int32_t Width() const;
  int32_t Height() const;
  // Asks the window for a size (an aligned window keeps its parent's); a box
  // without a window takes it at once.
  void SetBoxSize(int32_t W, int32_t H);
  void AlignToClient();
  // The window's top-left corner in the screen's device pixels.
  bool ScreenOrigin(double& X, double& Y) const;
  // A point of the box (device pixels) to the desktop point where a menu
  // goes; unchanged without a window.
  void ClientToScreen(int32_t& X, int32_t& Y) const override;
  // The window's tablet packets; nil: mouse only.
  ITabletSource* TabletSource() const;
  // A press was seen and a button is still held: the window keeps the mouse
  // until the release.
  bool HasCapture() const { return FCaptured; }

  // ---- Frame ----------------------------------------------------------------------------
  // The pixels the window shows, the size of the box.
  TPixelMapRGB& Frame() { return FFrame; }
  // Shows the frame's inclusive rectangle R again (clipped to the frame).
  void ShowFrameRect(const TRect& R);

  // ---- Mouse handling -------------------------------------------------------------------
  // Press: the point and state kept; RightCaptured when the right button is
  // held; OnMouseDown, OnMouseDownEx; then, when a handler set AutoRepeat,
  // the repeat timer starts.
  void MouseDown(TMouseButton Button, uint8_t Shift, int32_t X, int32_t Y);
  // The point and state kept; OnMouseMove, OnMouseMoveEx.
  void MouseMove(uint8_t Shift, int32_t X, int32_t Y);
  // OnMouseUp, OnMouseUpEx; the timer stops and AutoRepeat is cleared.
  void MouseUp(TMouseButton Button, uint8_t Shift, int32_t X, int32_t Y);
  // OnMouseEnter / OnMouseLeave, then MouseInArea.
  void MouseEnter();
  void MouseLeave();
  // The repeat timer's tick: while the box holds the mouse, the move
  // handling with the last point and state, then OnClick. A fault of a
  // handler is logged and goes no further.
  void Tick();
  bool Repeating() const { return FRepeating; }

  // ---- What the window reports ----------------------------------------------------------
  void PointerEvent(const TPointerEvent& Event) override;
  void PointerEnter() override { MouseEnter(); }
  void PointerLeave() override { MouseLeave(); }
  // The frame takes the new size (cleared with Color; the memory of a frame
  // as large or larger is kept), then OnResize.
  void Resized(int32_t W, int32_t H) override;
  // Read in OnResize: the frame was just made at the new size and holds
  // nothing but Color (kept until the next resize).
  bool FreshFrame() const { return FFreshFrame; }
  void Shown() override;
  void RepeatTick() override { Tick(); }
  // Goes to the daily log.
  void Fault(std::string_view Where, std::string_view What) noexcept override;

  // ---- Events ---------------------------------------------------------------------------
  // The first set, for the viewport.
  TMouseEvent OnMouseDown;
  TMouseMoveEvent OnMouseMove;
  TMouseEvent OnMouseUp;
  TNotifyEvent OnClick;
  TNotifyEvent OnShow;
  TNotifyEvent OnResize;
  // Carried from the window; nothing here binds it.
  TWheelEvent OnMouseWheel;
  // The second set, after the first, for the owner.
  TNotifyEvent OnMouseEnter;
  TNotifyEvent OnMouseLeave;
  TMouseEvent OnMouseDownEx;
  TMouseMoveEvent OnMouseMoveEx;
  TMouseEvent OnMouseUpEx;

  // ---- State ----------------------------------------------------------------------------
  uint8_t MouseStat = 0;  // the last shift state (PointerInput bits)
  int32_t MouseX = 0;     // the last point
  int32_t MouseY = 0;
  bool MouseInArea = false;
  // Set by a handler during a press to have the press repeat; cleared by
  // every release.
  bool AutoRepeat = false;
  // The last press held the right button (the box keeps the mouse for it).
  bool RightCaptured = false;
  // The frame's colour where nothing was painted yet.
  TColor Color = 0xFFFFFF;

private:
  bool FFreshFrame = false;
  void SetRepeat(bool On);
  void MoveHandling(uint8_t Shift, int32_t X, int32_t Y);

  std::unique_ptr<IPaintBoxHost> FHost;
  TPixelMapRGB FFrame;
  int32_t FWidth = 0;
  int32_t FHeight = 0;
  bool FCaptured = false;
  bool FRepeating = false;
};
