#pragma once
// TCanvasNavigation: the view of the main canvas moved with the two mouse
// inputs that the canvas's own command words leave free. The wheel zooms
// about the point under the pointer (a notch up magnifies by 1.25, down
// shrinks by as much) and a drag with the middle button slides the whole
// view, as the floating mat's slide does. The left and right buttons stay
// with the command words ("config.qlc", DefaultLbCmd and DefaultRbCmd), so
// with those set to move pictures and open their menu a first user reaches
// every part of a folder.
//
// It binds the owner's events of the canvas's screen (TPboxEx::OnMouseDown,
// OnMouseMove, OnMouseUp, which fire after the items had the event) and the
// paint box's wheel event, and takes them back when it goes.

#include <cstdint>

#include "foundation/QueldeGeometry.h"
#include "platform/PointerInput.h"

class TFolderView2;

class TCanvasNavigation final {
public:
  // Canvas must outlive this object.
  explicit TCanvasNavigation(TFolderView2& Canvas);
  ~TCanvasNavigation();
  TCanvasNavigation(const TCanvasNavigation&) = delete;
  TCanvasNavigation& operator=(const TCanvasNavigation&) = delete;

  // One wheel turn at the box's pixel (X, Y), in eighths of a degree.
  void Wheel(double X, double Y, int32_t Delta);
  // The middle button's drag, in the box's pixels.
  void BeginSlide(int32_t X, int32_t Y);
  void SlideTo(int32_t X, int32_t Y);
  void EndSlide();
  bool Sliding() const { return FSliding; }

  // The zoom's limits, those of the canvas's own zoom operation.
  static constexpr double MinZoom = 0.001;
  static constexpr double MaxZoom = 10000;
  // The zoom factor of one notch (120 eighths of a degree).
  static constexpr double NotchFactor = 1.25;

private:
  TFolderView2& FCanvas;
  bool FSliding = false;
  TPoint FStart;          // the press, in the box's pixels
  TPointF FStartPos;      // the floating mat's position at the press
  TPoint FScrolled;       // pixels scrolled since the press
};
