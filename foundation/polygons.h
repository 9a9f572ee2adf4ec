#pragma once
// Freehand polygon strokes: smoothed point capture, clipped outline output,
// self-crossing loop detection and an even-odd anti-aliased scanline fill at
// 16 x 16 sub-pixel resolution. A TPoly draws nothing itself: segments, mapped
// points and pixel coverages leave through its events, so one stroke paints
// into any pixel map under any view transform.

#include <cstdint>
#include <functional>
#include <vector>

#include "foundation/QueldeGeometry.h"

class TPoly {
public:
  // Receives each outline segment, already clipped and mapped.
  using TLineEvent = std::function<void(const TPointF& P1, const TPointF& P2)>;
  // Receives each pixel of a fill with its coverage, 0..1.
  using TPixelEvent = std::function<void(const TPoint& P, float Coverage)>;
  // Maps a stroke point P to pixel coordinates Q (Q holds P on entry).
  using TMapEvent = std::function<void(const TPointF& P, TPointF& Q)>;
  // Receives a whole pixel row of a fill at once: the pixels (X + i, Y) for i
  // in 0..Count-1 with coverage bytes Coverage[i] (0..255; OnPixel would get
  // Coverage[i] / 255).
  using TSpanEvent = std::function<void(int32_t Y, int32_t X, int32_t Count, const uint8_t* Coverage)>;

  TArrayOfPointF Points;
  TLineEvent OnLine;
  TPixelEvent OnPixel;
  TMapEvent OnMap;
  // When assigned, a fill reports its rows here instead of through OnPixel:
  // one call per row, so that a pixel map can blend a row in one tight loop.
  TSpanEvent OnSpan;
  // Clip rectangle for outline segments, in stroke coordinates.
  TRectF ClipRect{0, 0, 1000000, 1000000};
  // The clip rectangle in pixel coordinates; set only by SetClipRect. All 0
  // until then, which makes every fill empty.
  TRect PixelClip{};
  bool LoopClosed = false;

  void AddPoint(float X, float Y);
  // Appends the point smoothed against the last two: the midpoint of the new
  // point and the last point reflected away from the one before it. A repeat
  // of the last point is dropped.
  void AddSmoothPoint(float X, float Y);
  void Clear();
  // ClipRect := R grown by 0.5; PixelClip := R's corners mapped and rounded.
  void SetClipRect(const TRectF& R);
  // Clips the segment to ClipRect, maps its ends and hands it to OnLine.
  void OutputLine(const TPointF& P1, const TPointF& P2);
  // All segments in order; unless Open, the closing segment comes first.
  void DrawOutline(bool Open);
  // The first loop where the stroke crosses itself, searching from the start
  // of the stroke: the crossing point, the points between and the crossing
  // point again. Empty when the stroke does not cross itself.
  void GetClosedLoop(TArrayOfPointF& Loop);
  // With at least 10 points: the newest segment crosses a segment at least
  // eight segments back.
  bool LastSegmentCrosses() const;
  // The area to repaint after a point was added.
  void GetChangedBoundsF(TRectF& R) const;
  // Bounds of all points; (100000, 100000, -100000, -100000) for no points.
  void GetPointBoundsF(TRectF& R) const;
  // Fills the closed loop through OnPixel (or OnSpan), even-odd,
  // anti-aliased. True when something was filled. Raises EAssertionFailed on
  // a loop whose crossings cannot pair up. Pixels come row by row, top down,
  // each row left to right; a row may reach two columns past PixelClip's
  // right edge with coverage 0, so the receiver clips.
  bool Fill();
  // The coverage OnPixel gets for a coverage byte of OnSpan.
  static float CoverageOf(uint8_t Byte);

private:
  // Scratch buffers of the loop search and the fill, kept between calls so
  // that a repeated fill does not allocate.
  std::vector<double> FSegLoX, FSegHiX, FSegLoY, FSegHiY;
  TArrayOfPointF FLoop;
  std::vector<int64_t> FSubX, FSubY;
  std::vector<int64_t> FRowStart;
  std::vector<int32_t> FCrossings;
  std::vector<int32_t> FAcc;
  std::vector<uint64_t> FTouched;
  std::vector<uint8_t> FRowCoverage;
};
