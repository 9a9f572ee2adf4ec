#pragma once
// Frames of presented pixels: what a viewport has painted, kept in a pixel
// map the size of its output. The off-screen viewport's buffer and the paint
// box's frame are RGB maps, so presenting is a copy of rows (the box's
// window widens the pixels to four bytes as it puts them on its backing
// store); a frame may also be an ARGB map kept opaque.
// Present copies a painted buffer in; ScrollBits moves pixels inside. Both
// clip to the frame, so a viewport larger than its output, or a rectangle
// partly outside, writes only what fits.

#include "foundation/QueldeGeometry.h"
#include "foundation/pixelmap.h"

namespace SimpleQuelde {

// Copies Painted, whose bounds are the inclusive screen rectangle R, 1:1
// into Frame (an RGB map, or an ARGB map, whose alpha becomes 255) with its
// top-left at R's; Written is the rectangle of Frame that changed. False
// when nothing lies inside (or Frame is of another format).
bool CopyPresented(TPixelMap& Frame, const TPixelMapRGB& Painted, const TRect& R, TRect& Written);

// Moves the pixels of Src to Dst (inclusive rectangles of the same size)
// inside Frame, as they were before the move; only pixels whose source and
// destination both lie in Frame move. Written is the rectangle of Frame
// that changed. False when nothing moved.
bool MoveFrameRect(TPixelMap& Frame, const TRect& Src, const TRect& Dst, TRect& Written);

} // namespace SimpleQuelde
