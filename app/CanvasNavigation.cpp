/*
 * Turns wheel and middle-button events of the canvas's screen into zooming and sliding. The
 * constructor installs handlers that capture this object, and the destructor clears them. A slide
 * runs BeginSlide, SlideTo, EndSlide, which share the start point, start position and scrolled
 * distance; the wheel is ignored meanwhile.
 */
#include "app/CanvasNavigation.h"

#include <algorithm>
#include <cmath>

#include "canvas/FolderView2.h"
#include "foundation/Low.h"



TCanvasNavigation::TCanvasNavigation(TFolderView2& Canvas) : FCanvas(Canvas) {
  TPboxEx& screen = *FCanvas.Screen;
  screen.OnMouseDown = [this](TPboxEx*, TMouseButton Button, uint8_t, int32_t X, int32_t Y) {
    if (Button == TMouseButton::Middle) BeginSlide(X, Y);
  };
  screen.OnMouseMove = [this](TPboxEx*, uint8_t, int32_t X, int32_t Y) {
    if (FSliding) SlideTo(X, Y);
  };
  screen.OnMouseUp = [this](TPboxEx*, TMouseButton Button, uint8_t, int32_t, int32_t) {
    if (Button == TMouseButton::Middle) EndSlide();
  };
  if (TPaintBoxEx* box = screen.PaintBox)
    box->OnMouseWheel = [this](TPaintBoxEx*, const TPointerEvent& Event) {
      Wheel(Event.X, Event.Y, Event.WheelY);
    };
}

TCanvasNavigation::~TCanvasNavigation() {
  TPboxEx& screen = *FCanvas.Screen;
  screen.OnMouseDown = nullptr;
  screen.OnMouseMove = nullptr;
  screen.OnMouseUp = nullptr;
  if (TPaintBoxEx* box = screen.PaintBox) box->OnMouseWheel = nullptr;
}

void TCanvasNavigation::Wheel(double X, double Y, int32_t Delta) {
  TOnScreen& screen = *FCanvas.Screen;
  if (Delta == 0 || FSliding || !FCanvas.FloatingMat() || !(screen.Zoom > 0)) return;
  // The point under the pointer, in the floating mat's units, stays put.
  const TRectF view = screen.GetViewRectF();
  // Pixels divided by the zoom give mat units: with Left 100, Zoom 2 and X 50 the pivot is at 125.
  const TPointF pivot{view.Left + X / screen.Zoom, view.Top + Y / screen.Zoom};
  // Delta 240 multiplies the zoom by 1.25 squared, 1.5625; Delta -120 by 0.8.
  const double zoom = std::clamp(screen.Zoom * std::pow(NotchFactor, Delta / 120.0), MinZoom, MaxZoom);
  if (std::isfinite(pivot.X) && std::isfinite(pivot.Y)) screen.ZoomAt(pivot, zoom);
}

void TCanvasNavigation::BeginSlide(int32_t X, int32_t Y) {
  TQuelda* mat = FCanvas.FloatingMat();
  if (!mat) return;
  FSliding = true;
  FStart = TPoint{X, Y};
  FStartPos = TPointF{mat->X, mat->Y};
  FScrolled = TPoint{0, 0};
  FCanvas.Screen->SetDraftMode(true);
}

void TCanvasNavigation::SlideTo(int32_t X, int32_t Y) {
  TOnScreen& screen = *FCanvas.Screen;
  TQuelda* mat = FCanvas.FloatingMat();
  if (!FSliding || !mat || !(screen.Zoom > 0)) return;
  const double z = screen.Zoom;
  // Measured from the press, not the last move, so rounding does not add up; the 64-bit
  // subtraction cannot overflow.
  const double px = FStartPos.X + (int64_t{X} - FStart.X) / z;
  const double py = FStartPos.Y + (int64_t{Y} - FStart.Y) / z;
  mat->SetPosF(px, py);
  // The pixels already shown move along; only the uncovered strips paint.
  const TPoint s{Low::Round32((px - FStartPos.X) * z), Low::Round32((py - FStartPos.Y) * z)};
  // Scroll takes only the step since the last move: a total of 7 pixels after 3 already scrolled
  // gives 4.
  const int64_t dx = int64_t{s.X} - FScrolled.X, dy = int64_t{s.Y} - FScrolled.Y;
  FScrolled = s;
  if (dx != 0 || dy != 0) screen.Scroll(Low::Round32(dx), Low::Round32(dy));
}

void TCanvasNavigation::EndSlide() {
  if (!FSliding) return;
  FSliding = false;
  // Draft mode ends even when the mat has gone since the press.
  if (TQuelda* mat = FCanvas.FloatingMat()) mat->Invalidate();
  FCanvas.Screen->SetDraftMode(false);
}
