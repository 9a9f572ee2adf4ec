#pragma once
// The window side of a paint box, kept apart from Qt: the box (items/
// PaintBoxEx.h) listens to its window through IPaintBoxListener and drives it
// through IPaintBoxHost; a control that hosts boxes (a panel of the main
// window) is an IControlHost. The Qt implementations are made by
// platform/PaintBoxWidget.h; tests use fakes.
//
// The window shows a frame: pixels that live in the box's memory (rows
// top-down, in device pixels, three bytes a pixel: blue, green, red, the
// layout viewports paint in, so presenting is a copy of rows). It never
// keeps a copy or changes them: its paint widens the rows it is asked for
// straight onto its backing store. The box writes into the frame and asks
// for the changed rectangle to be shown again.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "platform/PointerInput.h"
#include "platform/TabletSource.h"

// What a paint box hears from its window. The window calls these from its
// event handlers and lets no exception through: whatever one raises goes to
// Fault (and to the daily log there).
class IPaintBoxListener {
public:
  virtual ~IPaintBoxListener() = default;
  virtual void PointerEvent(const TPointerEvent& Event) = 0;
  virtual void PointerEnter() = 0;
  virtual void PointerLeave() = 0;
  // The window's new size in device pixels.
  virtual void Resized(int32_t W, int32_t H) = 0;
  virtual void Shown() = 0;
  // Every 10 ms while the repeat timer runs.
  virtual void RepeatTick() = 0;
  // A handler raised: Where names the event, What is the message.
  virtual void Fault(std::string_view Where, std::string_view What) noexcept = 0;
};

// Pixels the window shows, owned by the box. Bits stay valid until the next
// SetFrame or until the host goes.
struct TFrameView {
  const uint8_t* Bits = nullptr;
  int32_t Width = 0;
  int32_t Height = 0;
  size_t RowBytes = 0;
};

// A paint box window. Freeing the host frees its window (when its parent has
// not already done so); once the window is gone, every call does nothing and
// the sizes read 0.
class IPaintBoxHost {
public:
  virtual ~IPaintBoxHost() = default;
  // The listener to call; nil stops all calls.
  virtual void SetListener(IPaintBoxListener* Listener) = 0;
  virtual void SetFrame(const TFrameView& Frame) = 0;
  // Shows the inclusive device-pixel rectangle of the frame again.
  virtual void UpdateRect(int32_t Left, int32_t Top, int32_t Right, int32_t Bottom) = 0;
  // The window's size in device pixels.
  virtual int32_t Width() const = 0;
  virtual int32_t Height() const = 0;
  // Asks for a window size in device pixels; nothing while aligned.
  virtual void SetBoxSize(int32_t W, int32_t H) = 0;
  // From now on the window covers its parent's whole client area.
  virtual void AlignToClient() = 0;
  // RepeatTick every 10 ms while on.
  virtual void SetRepeatTimer(bool On) = 0;
  // The window's top-left corner in the screen's device pixels (the
  // coordinates of tablet packets); false once the window is gone.
  virtual bool ScreenOrigin(double& X, double& Y) const = 0;
  // A point of the window in device pixels as a point of the desktop in
  // the logical pixels that pop-up menus are placed in; false once the
  // window is gone.
  virtual bool ClientToDesktop(double X, double Y, double& DX, double& DY) const = 0;
  // The window's tablet packets; nil when it has none (mouse only).
  virtual ITabletSource* TabletSource() = 0;
};

// A windowed control that paint boxes live on.
class IControlHost {
public:
  virtual ~IControlHost() = default;
  // A new paint box window, a child of the control.
  virtual std::unique_ptr<IPaintBoxHost> NewPaintBox() = 0;
  // Called after the control was resized, once the boxes aligned to it have
  // taken its new size. An empty function stops the calls.
  virtual void SetOnResized(std::function<void()> Handler) = 0;
  // Whether the control is shown on the screen (with its parents); a control
  // that cannot tell counts as shown.
  virtual bool IsVisible() const { return true; }
};
