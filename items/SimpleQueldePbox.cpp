/*
 * Connects a screen to a paint box: mouse and tablet input become pointing messages for the items,
 * and painted pixels go through the box's frame to the window. The mouse handlers fill one shared
 * Msg, DispatchStep sends it and AfterInput steps the tree, while Msg->ButtonState remembers the
 * press between events. The screen may be freed during a dispatch; DispatchStep then returns
 * false, and the handler must return without touching a member.
 */
#include "items/SimpleQueldePbox.h"

#include <cmath>

#include "items/QueldaTree.h"
#include "items/SimpleQueldeFrame.h"

using namespace PointerInput;

// ---- TPbox ---------------------------------------------------------------------------------

TPbox::TPbox(TPaintBoxEx* APaintBox) : PaintBox(APaintBox) {
  // The callbacks hold a plain pointer to this object, so whatever is set here must also be
  // cleared in the destructor, or the box could call into a freed screen.
  if (PaintBox) {
    PaintBox->OnMouseDown = [this](TPaintBoxEx* S, TMouseButton B, uint8_t Sh, int32_t X, int32_t Y) {
      MouseDownHandler(S, B, Sh, X, Y);
    };
    PaintBox->OnMouseMove = [this](TPaintBoxEx* S, uint8_t Sh, int32_t X, int32_t Y) { MouseMoveHandler(S, Sh, X, Y); };
    PaintBox->OnMouseUp = [this](TPaintBoxEx* S, TMouseButton B, uint8_t Sh, int32_t X, int32_t Y) {
      MouseUpHandler(S, B, Sh, X, Y);
    };
    PaintBox->OnShow = [this](TPaintBoxEx*) { Shown(); };
    PaintBox->OnResize = [this](TPaintBoxEx*) { Resized(); };
  }
  OpenTablet();
}

TPbox::~TPbox() {
  if (PaintBox) {
    PaintBox->OnMouseDown = nullptr;
    PaintBox->OnMouseMove = nullptr;
    PaintBox->OnMouseUp = nullptr;
    PaintBox->OnShow = nullptr;
    PaintBox->OnResize = nullptr;
  }
  if (Tablet) Tablet->Close();
}

void TPbox::OpenTablet() {
  Tablet = std::make_unique<TTablet>(PaintBox ? PaintBox->TabletSource() : nullptr);
  if (!Tablet->Available) return;
  Tablet->SetEnabled(true);
  Tablet->Open();
  RatioX = 1.0;
  RatioY = 1.0;
}

void TPbox::ReadTabletPackets() {
  TTabletPacket p;
  // Without a packet the point and pressure that the mouse handler set stay in force.
  if (!Tablet || !Tablet->ReadFirstPacket(p)) return;
  double left = 0, top = 0;
  if (PaintBox) PaintBox->ScreenOrigin(left, top);
  // Taking off the box's origin turns a desktop position into one inside the box: 500.25 with the
  // box at 400 gives 100.25, a fraction that whole mouse coordinates cannot carry.
  const double x = p.X * RatioX - left, y = p.Y * RatioY - top;
  // A position that is not finite keeps the mouse's point, but the packet's pressure is still
  // used.
  if (std::isfinite(x) && std::isfinite(y)) Msg->SetPointF(Msg->SecondaryDown, Msg->PrimaryDown, x, y);
  Msg->Pressure = WinTablet::NormalPressure(p.Pressure, p.PressureMin, p.PressureMax);
}

bool TPbox::DispatchStep() {
  const TWeakRef<TOnScreen> self(this);
  if (Tablet && Tablet->Available && Tablet->Enabled) ReadTabletPackets();
  DispatchPointing(Msg.get());
  return self != nullptr;
}

void TPbox::AfterInput() {
  if (Root && StepOnInput) Root->StepTree();
}

// ButtonState is 0 with no press recorded, 1 for the left button and 2 for the right. Kind is 0
// for a left press, 1 for a move, 2 for a left release, 3 for a right press and 4 for a right
// release.
void TPbox::MouseDownHandler(TPaintBoxEx*, TMouseButton, uint8_t Shift, int32_t X, int32_t Y) {
  const bool right = (Shift & ssRight) != 0, left = (Shift & ssLeft) != 0;
  Msg->Screen = this;
  Msg->Shift = Shift;
  Msg->Pressure = 1.0f;
  // The release of a press still recorded goes first.
  if (Msg->ButtonState == 2) {
    // With the left button down as well, the right press goes on: nothing is dispatched,
    // ButtonState stays 2 and only AfterInput runs.
    if (right && !left) {
      Msg->SetPoint(X, Y, right, left);
      Msg->Kind = 4;
      if (!DispatchStep()) return;
      Msg->ButtonState = 0;
    }
  } else if (Msg->ButtonState == 1) {
    // Any further press ends a recorded left one, so a right press during a left drag dispatches
    // Kind 2 and then Kind 3.
    Msg->SetPoint(X, Y, right, left);
    Msg->Kind = 2;
    if (!DispatchStep()) return;
    Msg->ButtonState = 0;
  }
  if (Msg->ButtonState == 0) {
    Msg->Reset();
    // Reset leaves no pressure; a mouse press has the mouse's.
    Msg->Pressure = 1.0f;
    Msg->SetPoint(X, Y, right, left);
    if (right) {
      Msg->Kind = 3;
      Msg->ButtonState = 2;
    } else if (left) {
      Msg->Kind = 0;
      Msg->ButtonState = 1;
    }
    // Another button: the point without button flags, Kind as it was.
    if (!DispatchStep()) return;
  }
  AfterInput();
}

void TPbox::MouseMoveHandler(TPaintBoxEx*, uint8_t Shift, int32_t X, int32_t Y) {
  if (Msg->MoveHold) return;
  Msg->Kind = 1;
  Msg->Screen = this;
  Msg->Pressure = 1.0f;
  Msg->Shift = Shift;
  // The flags come from the recorded press, not from Shift, so a drag keeps its button until the
  // release.
  Msg->SetPoint(X, Y, Msg->ButtonState == 2, Msg->ButtonState == 1);
  if (!DispatchStep()) return;
  AfterInput();
}

void TPbox::MouseUpHandler(TPaintBoxEx*, TMouseButton, uint8_t Shift, int32_t X, int32_t Y) {
  Msg->Screen = this;
  Msg->Pressure = 1.0f;
  Msg->Shift = Shift;
  // The recorded press decides which release is sent; the button named by the event is not looked
  // at.
  switch (Msg->ButtonState) {
    case 2:
      Msg->Kind = 4;
      Msg->SetPoint(X, Y, true, false);
      break;
    case 1:
      Msg->Kind = 2;
      Msg->SetPoint(X, Y, false, true);
      break;
    default:
      Msg->Kind = 1;
      Msg->SetPoint(X, Y, false, false);
      break;
  }
  if (!DispatchStep()) return;
  // Cleared only after the dispatch, so ButtonState still names the press while the release is
  // handled.
  Msg->ButtonState = 0;
  AfterInput();
}

void TPbox::Present(TPixelMapRGB& Buffer, const TRect& R) {
  if (!PaintBox) return;
  TRect written;
  // Pixels painted straight into the frame, as OutputPixels allows, only need showing. Another map
  // is copied in first, and just the part written is shown.
  if (&Buffer == &PaintBox->Frame())
    PaintBox->ShowFrameRect(R);
  else if (SimpleQuelde::CopyPresented(PaintBox->Frame(), Buffer, R, written))
    PaintBox->ShowFrameRect(written);
}

// The frame's origin stays at the box's top-left: its bounds are what the
// window shows.
TPixelMapRGB* TPbox::OutputPixels() {
  if (!PaintBox || PaintBox->Frame().IsEmpty()) return nullptr;
  return &PaintBox->Frame();
}

// The box's frame holds what can be shown (the window's size, unless the
// window is too large to keep a frame for).
TRect TPbox::GetClientRect() const {
  if (!PaintBox) return TOnScreen::GetClientRect();
  // One pixel wider than the frame on every side: a frame of 800 x 600 gives (-1, -1, 801, 601).
  return TRect{-1, -1, PaintBox->Frame().Width() + 1, PaintBox->Frame().Height() + 1};
}

void TPbox::SetSize(int32_t W, int32_t H) {
  TOnScreen::SetSize(W, H);
  // Resync passes in the box's own size; once the base has taken it, this test leaves the box
  // alone instead of asking for another resize.
  if (PaintBox && (PaintBox->Width() != Width || PaintBox->Height() != Height)) PaintBox->SetBoxSize(Width, Height);
}

void TPbox::ScrollBits(const TRect& Src, const TRect& Dst) {
  TRect written;
  if (PaintBox && SimpleQuelde::MoveFrameRect(PaintBox->Frame(), Src, Dst, written)) PaintBox->ShowFrameRect(written);
}

// An unchanged size keeps what is shown: the frame already holds it.
void TPbox::Resync() {
  if (PaintBox && (PaintBox->Width() != Width || PaintBox->Height() != Height))
    SetSize(PaintBox->Width(), PaintBox->Height());
  ApplyFitMode();
}

void TPbox::Shown() {
  if (Root) Root->Refresh();
}

// A new frame starts in the background colour: the root paints only where
// it lies. The box clears a frame it makes anew with its own colour, which
// is kept to the background colour, so the frame is cleared once.
void TPbox::Resized() {
  const TWeakRef<TOnScreen> self(this);
  if (PaintBox) {
    if (!PaintBox->FreshFrame() || PaintBox->Color != BackColor) {
      PaintBox->Frame().SetColorRGB(BackColor);
      PaintBox->Frame().Clear();
    }
    // Set after the test above, which needs the colour the box last cleared with.
    PaintBox->Color = BackColor;
    PaintBox->ShowFrameRect(PaintBox->Frame().LocalRect());
  }
  Resync();
  // The handle is tested before Root, since Root is a member and the screen may have gone during
  // Resync.
  if (self && Root) Root->Refresh();
}

// ---- TPboxEx -------------------------------------------------------------------------------

TPboxEx::TPboxEx(IControlHost& Parent)
    : TPboxExBox{std::make_unique<TPaintBoxEx>(Parent.NewPaintBox())}, TPbox(OwnPaintBox.get()) {
  // The base constructor has already taken the plain mouse hooks; Forward sets the separate Ex
  // ones, so neither replaces the other.
  Forward();
}

TPboxEx::TPboxEx(std::unique_ptr<IPaintBoxHost> Window)
    : TPboxExBox{std::make_unique<TPaintBoxEx>(std::move(Window))}, TPbox(OwnPaintBox.get()) {
  Forward();
}

// These callbacks use members of TPboxEx, so they are cleared before those members go; the base
// destructor then clears its own.
TPboxEx::~TPboxEx() {
  OwnPaintBox->OnMouseEnter = nullptr;
  OwnPaintBox->OnMouseLeave = nullptr;
  OwnPaintBox->OnMouseDownEx = nullptr;
  OwnPaintBox->OnMouseMoveEx = nullptr;
  OwnPaintBox->OnMouseUpEx = nullptr;
}

void TPboxEx::Forward() {
  OwnPaintBox->OnMouseEnter = [this](TPaintBoxEx*) {
    if (OnMouseEnter) OnMouseEnter(this);
  };
  OwnPaintBox->OnMouseLeave = [this](TPaintBoxEx*) {
    const TWeakRef<TOnScreen> self(this);
    // Leaving the box ends the hover before OnMouseLeave runs, and the handle covers a screen
    // freed in between.
    SetHoverItem(nullptr);
    if (self && OnMouseLeave) OnMouseLeave(this);
  };
  OwnPaintBox->OnMouseDownEx = [this](TPaintBoxEx*, TMouseButton B, uint8_t S, int32_t X, int32_t Y) {
    if (OnMouseDown) OnMouseDown(this, B, S, X, Y);
  };
  OwnPaintBox->OnMouseMoveEx = [this](TPaintBoxEx*, uint8_t S, int32_t X, int32_t Y) {
    if (OnMouseMove) OnMouseMove(this, S, X, Y);
  };
  OwnPaintBox->OnMouseUpEx = [this](TPaintBoxEx*, TMouseButton B, uint8_t S, int32_t X, int32_t Y) {
    if (OnMouseUp) OnMouseUp(this, B, S, X, Y);
  };
}
