/*
 * Carries a window's events to two sets of handlers and owns the pixels that the window shows.
 * PointerEvent turns each point into whole pixels and passes it to MouseDown, MouseMove or
 * MouseUp, which store their state before they call out. A handler may free the box, so code that
 * goes on after a handler checks a weak reference first. The window reads the frame's memory
 * directly, so Resized and the destructor take that view away before the memory changes or goes.
 */
#include "items/PaintBoxEx.h"

#include <algorithm>
#include <string>

#include "foundation/Low.h"
#include "foundation/QldIoLog.h"
#include "items/QueldaScript.h"

namespace {

constexpr uint8_t ButtonBits = PointerInput::ssLeft | PointerInput::ssRight | PointerInput::ssMiddle;

// Fires the event of the first set, then that of the second, each when
// assigned; false once a handler has freed the box.
template <typename TEvent, typename... TArgs>
bool FireBothSets(TPaintBoxEx* Box, const TEvent& First, const TEvent& Second, TArgs... Args) {
  // Taken before the first call, because afterwards Box may dangle. First and Second are
  // references into the box as well, so Second may be read only once self is known to be alive.
  const TWeakRef<TPaintBoxEx> self(Box);
  if (First) First(Box, Args...);
  if (!self) return false;
  if (Second) Second(Box, Args...);
  return self != nullptr;
}

} // namespace

TPaintBoxEx::TPaintBoxEx(std::unique_ptr<IPaintBoxHost> AHost) : FHost(std::move(AHost)) {
  if (!FHost) return;
  // No handler can be bound yet, so this sizing builds the frame and hands it to the window
  // without any OnResize being heard.
  Resized(FHost->Width(), FHost->Height());
  // Last: a window that shows itself now reports to a box that is ready.
  FHost->SetListener(this);
}

TPaintBoxEx::~TPaintBoxEx() {
  if (!FHost) return;
  // Timer and listener go first, so that no tick or report reaches a half-destroyed box. The empty
  // view is needed because FFrame is declared after FHost and is therefore destroyed before the
  // window.
  FHost->SetRepeatTimer(false);
  FHost->SetListener(nullptr);
  FHost->SetFrame(TFrameView{});
}

int32_t TPaintBoxEx::Width() const { return FHost ? FHost->Width() : FWidth; }
int32_t TPaintBoxEx::Height() const { return FHost ? FHost->Height() : FHeight; }

void TPaintBoxEx::SetBoxSize(int32_t W, int32_t H) {
  // With a window this is only a request: FWidth, FHeight and the frame change in Resized.
  if (FHost)
    FHost->SetBoxSize(W, H);
  else
    Resized(W, H);
}

void TPaintBoxEx::AlignToClient() {
  if (FHost) FHost->AlignToClient();
}

bool TPaintBoxEx::ScreenOrigin(double& X, double& Y) const { return FHost && FHost->ScreenOrigin(X, Y); }

void TPaintBoxEx::ClientToScreen(int32_t& X, int32_t& Y) const {
  double dx = 0, dy = 0;
  if (!FHost || !FHost->ClientToDesktop(X, Y, dx, dy)) return;
  X = Low::Round32(dx);
  Y = Low::Round32(dy);
}

ITabletSource* TPaintBoxEx::TabletSource() const { return FHost ? FHost->TabletSource() : nullptr; }

void TPaintBoxEx::ShowFrameRect(const TRect& R) {
  if (!FHost) return;
  TRect c;
  if (QueldeLow::IntersectRect(R, FFrame.LocalRect(), c)) FHost->UpdateRect(c.Left, c.Top, c.Right, c.Bottom);
}

void TPaintBoxEx::Resized(int32_t W, int32_t H) {
  FWidth = std::max(W, 0);
  FHeight = std::max(H, 0);
  bool fresh = false;
  if (FFrame.Width() != FWidth || FFrame.Height() != FHeight) {
    // The window stops reading the old memory before it goes.
    if (FHost) FHost->SetFrame(TFrameView{});
    if (!FFrame.TryReuseSize(FWidth, FHeight))
      QldIo::LogLine("paint box: no frame of " + std::to_string(FWidth) + " x " + std::to_string(FHeight) + " pixels");
    FFrame.SetColorRGB(Color);
    FFrame.Clear();
    // Built from the frame's own measures, not FWidth and FHeight, so the view matches the map
    // even after a refused size.
    if (FHost) FHost->SetFrame(TFrameView{FFrame.Bits(), FFrame.Width(), FFrame.Height(), FFrame.RowBytes()});
    fresh = true;
  }
  // Set before OnResize, which also fires for an unchanged size; the pixels are then kept and this
  // is false.
  FFreshFrame = fresh;
  if (OnResize) OnResize(this);
}

void TPaintBoxEx::Shown() {
  if (OnShow) OnShow(this);
}

void TPaintBoxEx::SetRepeat(bool On) {
  FRepeating = On;
  if (FHost) FHost->SetRepeatTimer(On);
}

void TPaintBoxEx::MouseDown(TMouseButton Button, uint8_t Shift, int32_t X, int32_t Y) {
  MouseStat = Shift;
  MouseX = X;
  MouseY = Y;
  // The window keeps the mouse for every button held (Qt's implicit grab);
  // the right button's share is recorded as the design has it.
  RightCaptured = (Shift & PointerInput::ssRight) != 0;
  FCaptured = (Shift & ButtonBits) != 0;
  if (!FireBothSets(this, OnMouseDown, OnMouseDownEx, Button, Shift, X, Y)) return;
  if (AutoRepeat) SetRepeat(true);
}

void TPaintBoxEx::MoveHandling(uint8_t Shift, int32_t X, int32_t Y) {
  MouseStat = Shift;
  MouseX = X;
  MouseY = Y;
  FireBothSets(this, OnMouseMove, OnMouseMoveEx, Shift, X, Y);
}

void TPaintBoxEx::MouseMove(uint8_t Shift, int32_t X, int32_t Y) { MoveHandling(Shift, X, Y); }

void TPaintBoxEx::MouseUp(TMouseButton Button, uint8_t Shift, int32_t X, int32_t Y) {
  // Shift decides, so releasing one of two held buttons leaves the box captured, although any
  // release ends the repeat below.
  FCaptured = (Shift & ButtonBits) != 0;
  if (!FireBothSets(this, OnMouseUp, OnMouseUpEx, Button, Shift, X, Y)) return;
  SetRepeat(false);
  AutoRepeat = false;
}

void TPaintBoxEx::MouseEnter() {
  const TWeakRef<TPaintBoxEx> self(this);
  if (OnMouseEnter) OnMouseEnter(this);
  if (self) MouseInArea = true;
}

void TPaintBoxEx::MouseLeave() {
  const TWeakRef<TPaintBoxEx> self(this);
  if (OnMouseLeave) OnMouseLeave(this);
  if (self) MouseInArea = false;
}

void TPaintBoxEx::Tick() {
  if (!FCaptured) return;
  try {
    const TWeakRef<TPaintBoxEx> self(this);
    MoveHandling(MouseStat, MouseX, MouseY);
    if (self && OnClick) OnClick(this);
  } catch (...) {
    // Touches no member, since the handler that threw may have freed the box before.
    QldIo::LogLine("paint box: a repeat tick failed: " + Quelda::ExceptionText());
  }
}

void TPaintBoxEx::PointerEvent(const TPointerEvent& Event) {
  // Rounded down rather than towards zero: -0.5 becomes -1 and stays outside the box instead of
  // landing in column 0.
  const int32_t x = Low::Floor32(Event.X), y = Low::Floor32(Event.Y);
  switch (Event.Kind) {
    case TPointerKind::Press: MouseDown(Event.Button, Event.Shift, x, y); break;
    case TPointerKind::Move: MouseMove(Event.Shift, x, y); break;
    case TPointerKind::Release: MouseUp(Event.Button, Event.Shift, x, y); break;
    case TPointerKind::Wheel:
      if (OnMouseWheel) OnMouseWheel(this, Event);
      break;
  }
}

void TPaintBoxEx::Fault(std::string_view Where, std::string_view What) noexcept {
  // Building the message can throw too, and an exception leaving a noexcept function would end the
  // program.
  try {
    QldIo::LogLine("paint box: " + std::string(Where) + " failed: " + std::string(What));
  } catch (...) {
    // Nothing more can be done without a log.
  }
}
