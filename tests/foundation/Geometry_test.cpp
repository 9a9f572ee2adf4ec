/*
 * Checks the integer and floating-point geometry helpers against values worked out by hand.
 * Integer rectangles include their right and bottom edges, while floating-point ones measure plain
 * differences, so the same numbers give sizes that differ by one. Several helpers return results
 * through reference arguments; where a call may decline to write, the test loads those arguments
 * with marker values first, which tells "left untouched" from "written". The fitting cases run
 * through a parameterised fixture that turns keywords into a frame and passes it to FitRect.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "foundation/Low.h"
#include "foundation/QueldeLow.h"

using namespace QueldeLow;

TEST(Geometry, ConversionsFloorAndInclusiveEdges) {
  // The inclusive cell 3..3 by 4..4 covers one unit, so the right and bottom edges gain 1 on the
  // way to floating point. The way back only floors each edge and takes nothing off, so the two
  // conversions do not undo each other.
  EXPECT_EQ(RectToRectF(Rect(3, 4, 3, 4)), RectF(3, 4, 4, 5));
  EXPECT_EQ(RectFToRect(RectF(-0.5, 0.5, 1.5, 2.0)), Rect(-1, 0, 1, 2));
  EXPECT_EQ(PointFToPoint(PointF(-0.1, 2.9)), Point(-1, 2));
  EXPECT_EQ(Bounds(10, 20, 5, 3), Rect(10, 20, 14, 22));
  EXPECT_EQ(BoundsFAt(PointF(1, 2), 3, 4), RectF(1, 2, 4, 6));
  // 1.5 becomes 1 and -1.5 becomes -2: the scaled point is floored, not truncated or rounded.
  EXPECT_EQ(ScalePoint(Point(3, -3), 0.5), Point(1, -2));
  EXPECT_EQ(NormalRectFFromPoints(PointF(5, 1), PointF(2, 7)), RectF(2, 1, 5, 7));
  // Floats that do not fit an integer are clamped, never an undefined cast.
  TPoint p = PointFToPoint(PointF(std::nan(""), 1e300));
  EXPECT_EQ(p.X, 0);
  EXPECT_EQ(p.Y, std::numeric_limits<int32_t>::max());
}

TEST(Geometry, RectangleMeasures) {
  int32_t w, h;
  // Edges are ordered before measuring: 5..10 inclusive is 10 - 5 + 1 = 6.
  RectSize(Rect(10, 10, 5, 5), w, h);
  EXPECT_EQ(w, 6);
  EXPECT_EQ(h, 6);
  EXPECT_EQ(RectArea(Rect(0, 0, 9, 4)), 50.0);
  EXPECT_EQ(RectFArea(RectF(4, 4, 0, 2)), 8.0);
  // The emptiness tests do not order the edges, so left 2 past right 1 counts as empty, though the
  // area above accepts swapped edges.
  EXPECT_TRUE(IsRectFEmpty(RectF(2, 0, 1, 5)));
  EXPECT_FALSE(IsRectEmpty(Rect(1, 1, 1, 1)));
  EXPECT_TRUE(PointInRectF(PointF(1, 1), RectF(2, 2, 0, 0)));  // ordered first
  EXPECT_TRUE(RectInRect(Rect(1, 1, 2, 2), Rect(3, 3, 0, 0)));
  // Ordering has to come before growing; inflating the swapped edges as given would yield (1, 1,
  // 1, 1).
  EXPECT_EQ(InflateNormalRectF(RectF(2, 2, 0, 0), 1), RectF(-1, -1, 3, 3));
  EXPECT_EQ(ScaleRectFAbout(RectF(0, 0, 2, 2), PointF(1, 1), 2), RectF(-1, -1, 3, 3));
}

// Integer rectangles near the ends of the int32 range: edges are worked out
// in 64 bits and clamped, never wrapped.
TEST(Geometry, IntegerEdgesClampAtTheInt32Limits) {
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max(), kMin = std::numeric_limits<int32_t>::min();
  // The far edge is start + size - 1. From kMax - 5, width 5 ends at kMax - 1 and still fits,
  // while width 7 would end at kMax + 1 and is clamped. Zero and negative sizes are accepted and
  // put the far edge before the start, unless the clamp stops it.
  struct BoundsCase {
    int32_t l, t, w, h;
    TRect expect;
  } bounds[] = {
      {kMax, kMax, 10, 10, Rect(kMax, kMax, kMax, kMax)},
      {kMax - 5, 0, 5, 1, Rect(kMax - 5, 0, kMax - 1, 0)},
      {kMax - 5, 0, 7, 1, Rect(kMax - 5, 0, kMax, 0)},
      {kMin, kMin, 0, -5, Rect(kMin, kMin, kMin, kMin)},
      {0, 0, kMax, kMin, Rect(0, 0, kMax - 1, kMin)},
      {kMin, 0, kMin, 1, Rect(kMin, 0, kMin, 0)},
  };
  for (const auto& c : bounds) {
    EXPECT_EQ(Bounds(c.l, c.t, c.w, c.h), c.expect) << c.l << "," << c.t << " " << c.w << "x" << c.h;
    EXPECT_EQ(BoundsAt(Point(c.l, c.t), c.w, c.h), c.expect);
  }
  // Each edge moves and clamps on its own, and the result is not reordered. With d = kMin the left
  // edge -5 becomes -5 + 2^31 = kMax - 4; negating kMin in 32 bits would overflow.
  struct InflateCase {
    TRect r;
    int32_t d;
    TRect expect;
  } inflate[] = {
      {Rect(kMin, kMin, kMax, kMax), 1, Rect(kMin, kMin, kMax, kMax)},
      {Rect(kMin, kMin, kMax, kMax), -1, Rect(kMin + 1, kMin + 1, kMax - 1, kMax - 1)},
      {Rect(0, 0, 10, 10), kMax, Rect(-kMax, -kMax, kMax, kMax)},
      {Rect(10, 10, -10, -10), kMin, Rect(kMax, kMax, kMin, kMin)},
      {Rect(-5, -5, 5, 5), kMin, Rect(kMax - 4, kMax - 4, kMin + 5, kMin + 5)},
      {Rect(1, 2, 3, 4), 2, Rect(-1, 0, 5, 6)},
  };
  for (const auto& c : inflate) EXPECT_EQ(InflateRect(c.r, c.d), c.expect) << "by " << c.d;
}

TEST(Geometry, IntersectAndUnion) {
  TRect r = Rect(-7, -7, -7, -7);
  EXPECT_TRUE(IntersectRect(Rect(0, 0, 4, 4), Rect(4, 4, 9, 9), r));
  EXPECT_EQ(r, Rect(4, 4, 4, 4));
  r = Rect(-7, -7, -7, -7);
  // Cells 4 and 5 are neighbours but share nothing, so there is no overlap and r keeps its marker.
  EXPECT_FALSE(IntersectRect(Rect(0, 0, 4, 4), Rect(5, 5, 9, 9), r));
  EXPECT_EQ(r, Rect(-7, -7, -7, -7));

  TRectF f = RectF(9, 9, 9, 9);
  EXPECT_TRUE(IntersectRectF(RectF(0, 0, 4, 4), RectF(4, 0, 8, 4), f));  // touching edges
  EXPECT_EQ(f, RectF(4, 0, 4, 4));
  EXPECT_FALSE(RectsOverlapF(RectF(0, 0, 1, 1), RectF(2, 2, 3, 3)));

  TRectF u = RectF(9, 9, 9, 9);
  // Both inputs are empty (left 1 past right 0), so the result is not written. With one empty
  // input, as in the next call, the union is simply the other rectangle.
  UnionRectF(RectF(1, 1, 0, 0), RectF(5, 5, 4, 4), u);
  EXPECT_EQ(u, RectF(9, 9, 9, 9));
  UnionRectF(RectF(1, 1, 0, 0), RectF(2, 2, 3, 3), u);
  EXPECT_EQ(u, RectF(2, 2, 3, 3));
  UnionRectF(RectF(0, 0, 1, 1), RectF(2, 3, 4, 5), u);
  EXPECT_EQ(u, RectF(0, 0, 4, 5));
}

TEST(Geometry, UnitFrames) {
  const TRectF frame = RectF(10, 20, 110, 220);
  const TRectF r = RectF(35, 70, 60, 120);
  const TRectF unit = RectFToUnit(frame, r);
  EXPECT_EQ(unit, RectF(0.25, 0.25, 0.5, 0.5));
  EXPECT_EQ(UnitToRectF(frame, unit), r);
  // Swapped unit corners map to (60, 120) and (35, 70), then get ordered into r.
  EXPECT_EQ(MapUnitRectF(frame, RectF(0.5, 0.5, 0.25, 0.25)), r);
}

struct FitCase {
  const char* mode;
  const char* align;
  // True places the result within the frame, false against src: in the fixedver case 20x10 grows
  // to 200x100 and its top left stays at (10, 10).
  bool inFrame;
  TRectF src;
  TRectF expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of FitCase.
void PrintTo(const FitCase& c, std::ostream* os) { *os << c.mode << "/" << c.align << (c.inFrame ? "/in" : "/src"); }

class FitRectTest : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitRectTest, SizesAndPlaces) {
  const FitCase& c = GetParam();
  const TFitFrame frame = FitFrameFromKeywords(RectF(0, 0, 100, 100), c.mode, c.align);
  TRectF r = RectF(-1, -1, -1, -1);
  FitRect(c.src, frame, c.inFrame, r);
  EXPECT_DOUBLE_EQ(r.Left, c.expected.Left);
  EXPECT_DOUBLE_EQ(r.Top, c.expected.Top);
  EXPECT_DOUBLE_EQ(r.Right, c.expected.Right);
  EXPECT_DOUBLE_EQ(r.Bottom, c.expected.Bottom);
}

// Inscribed uses the smaller of the two scales, circumscribed the larger: 50x100 in a 100x100
// frame is doubled to 100x200.
INSTANTIATE_TEST_SUITE_P(
    Modes, FitRectTest,
    ::testing::Values(
        FitCase{"inscribed", "topleft", true, RectF(0, 0, 200, 100), RectF(0, 0, 100, 50)},
        FitCase{"inscribed", "center", true, RectF(0, 0, 200, 100), RectF(0, 25, 100, 75)},
        FitCase{"circumscribed", "topleft", true, RectF(0, 0, 200, 100), RectF(0, 0, 200, 100)},
        FitCase{"circumscribed", "topleft", true, RectF(0, 0, 50, 100), RectF(0, 0, 100, 200)},
        // samearea: the first cap (width at 1.5 frames) sets the height too
        FitCase{"samearea", "topleft", true, RectF(0, 0, 1000, 10), RectF(0, 0, 150, 1.5)},
        FitCase{"fixed", "center", true, RectF(500, 500, 520, 540), RectF(40, 30, 60, 70)},
        FitCase{"fixedhor", "BottLmRight", true, RectF(0, 0, 50, 25), RectF(0, 50, 100, 100)},
        FitCase{"fixedver", "topleft", false, RectF(10, 10, 30, 20), RectF(10, 10, 210, 110)},
        // bottomright in full is not a keyword: centre
        FitCase{"FIXED", "bottomright", true, RectF(0, 0, 10, 10), RectF(45, 45, 55, 55)},
        // an unknown mode word is inscribed
        FitCase{"stretch", "topleft", true, RectF(0, 0, 10, 20), RectF(0, 0, 50, 100)}));

TEST(Geometry, FitRectLeavesResultOnDegenerateSizes) {
  TRectF r = RectF(1, 2, 3, 4);
  FitRect(RectF(5, 5, 5, 9), MakeFitFrame(RectF(0, 0, 10, 10), TFitMode::Inscribed, TFitAlign::Center), true, r);
  EXPECT_EQ(r, RectF(1, 2, 3, 4));
  // NaN fails every ordered comparison, so a plain "size <= 0" check would let it through.
  FitRect(RectF(0, 0, std::nan(""), 9), MakeFitFrame(RectF(0, 0, 10, 10), TFitMode::Inscribed, TFitAlign::Center),
          true, r);
  EXPECT_EQ(r, RectF(1, 2, 3, 4));
}

TEST(Geometry, FitKeywords) {
  EXPECT_EQ(FitFrameFromKeywords(TRectF{}, "SameArea", "BOTTLMRIGHT").Align, TFitAlign::BottlmRight);
  EXPECT_EQ(FitFrameFromKeywords(TRectF{}, "SameArea", "").Mode, TFitMode::SameArea);
  EXPECT_EQ(FitFrameFromKeywords(TRectF{}, "", "topleft").Mode, TFitMode::Inscribed);
  EXPECT_EQ(FitFrameFromKeywords(TRectF{}, "fixed", "topleft").Align, TFitAlign::TopLeft);
}

TEST(Geometry, ScrollClamps) {
  double pos = 0;
  // The last argument is a margin as a share of the view: 0.1 of 100 is 10. Long content may start
  // no later than 10 and end no earlier than 90, hence 90 - 500 = -410.
  KeepContentInView(pos, 0, 100, 50, 0.1);  // fits: centred
  EXPECT_DOUBLE_EQ(pos, 25);
  pos = 40;
  KeepContentInView(pos, 0, 100, 500, 0.1);  // too far right
  EXPECT_DOUBLE_EQ(pos, 10);
  pos = -480;
  KeepContentInView(pos, 0, 100, 500, 0.1);  // end left a gap
  EXPECT_DOUBLE_EQ(pos, -410);

  pos = 200;
  // Here at least the margin's 10 units of content must stay visible: the start is held between 10
  // - 50 = -40 and 100 - 10 = 90.
  KeepViewOnContent(pos, 0, 100, 50, 0.1);
  EXPECT_DOUBLE_EQ(pos, 90);
  pos = -100;
  KeepViewOnContent(pos, 0, 100, 50, 0.1);
  EXPECT_DOUBLE_EQ(pos, -40);
  pos = 30;
  KeepViewOnContent(pos, 0, 100, 50, 0.1);
  EXPECT_DOUBLE_EQ(pos, 30);
}

TEST(Geometry, Distances) {
  // Coinciding points give a small positive distance instead of 0, so dividing by it stays finite.
  // NaN still has to come through and not be replaced by that minimum.
  EXPECT_FLOAT_EQ(Low::DistanceF(3, 4, 3, 4), 0.0001f);
  EXPECT_FLOAT_EQ(Low::DistanceF(0, 0, 3, 4), 5.0f);
  EXPECT_DOUBLE_EQ(DistancePF(PointF(1, 1), PointF(1, 1)), 0.001);
  EXPECT_TRUE(std::isnan(DistancePF(PointF(std::nan(""), 1), PointF(1, 1))));
  EXPECT_DOUBLE_EQ(DistancePF(PointF(0, 0), PointF(6, 8)), 10);
}

TEST(Geometry, ClipLine) {
  const TRectF box = RectF(0, 0, 10, 10);
  // The ends are passed by reference and overwritten with the clipped ones, so they are set again
  // before each case.
  double x1 = -10, y1 = 5, x2 = 20, y2 = 5;
  ASSERT_TRUE(ClipLineToRectF(x1, y1, x2, y2, box));
  EXPECT_DOUBLE_EQ(x1, 0);
  EXPECT_DOUBLE_EQ(y1, 5);
  EXPECT_DOUBLE_EQ(x2, 9);  // one unit inside the right edge
  EXPECT_DOUBLE_EQ(y2, 5);

  x1 = 5, y1 = -10, x2 = 5, y2 = 20;
  ASSERT_TRUE(ClipLineToRectF(x1, y1, x2, y2, box));
  EXPECT_DOUBLE_EQ(y1, 0);
  EXPECT_DOUBLE_EQ(y2, 10);  // exactly the bottom edge

  x1 = -5, y1 = -5, x2 = -1, y2 = 20;
  EXPECT_FALSE(ClipLineToRectF(x1, y1, x2, y2, box));

  // A rectangle given right to left must not hang the clipper.
  x1 = -10, y1 = 5, x2 = 20, y2 = 5;
  EXPECT_FALSE(ClipLineToRectF(x1, y1, x2, y2, RectF(10, 0, 0, 10)));
}

TEST(Geometry, ConnectRects) {
  double x1, y1, x2, y2;
  // The line joins the centres (5, 5) and (35, 5) and is cut where it leaves the first box and
  // enters the second.
  ASSERT_TRUE(ConnectRects(RectF(0, 0, 10, 10), RectF(30, 0, 40, 10), x1, y1, x2, y2));
  EXPECT_DOUBLE_EQ(x1, 9);
  EXPECT_DOUBLE_EQ(y1, 5);
  EXPECT_DOUBLE_EQ(x2, 30);
  EXPECT_DOUBLE_EQ(y2, 5);
  // Overlapping boxes: the line leaves the first box inside the second.
  EXPECT_FALSE(ConnectRects(RectF(0, 0, 10, 10), RectF(5, 0, 15, 10), x1, y1, x2, y2));
}

TEST(Geometry, SolveAndIntersect) {
  long double x = 7, y = 7;
  bool solved = true;
  // Arguments run a1, b1, c1, a2, b2, c2 for a*x + b*y = c. A zero determinant clears the flag and
  // leaves x and y alone. The next call solves x + y = 3, x - y = 1.
  Solve2x2(x, y, solved, 1, 1, 2, 2, 2, 4);  // parallel
  EXPECT_FALSE(solved);
  EXPECT_EQ(x, 7);
  Solve2x2(x, y, solved, 1, 1, 3, 1, -1, 1);
  ASSERT_TRUE(solved);
  EXPECT_DOUBLE_EQ(double(x), 2);
  EXPECT_DOUBLE_EQ(double(y), 1);

  TPointF p;
  ASSERT_TRUE(SegmentIntersection(PointF(0, 0), PointF(10, 10), PointF(0, 10), PointF(10, 0), p));
  EXPECT_DOUBLE_EQ(p.X, 5);
  EXPECT_DOUBLE_EQ(p.Y, 5);
  // The infinite lines would meet at (5, 5), but the first segment ends at (1, 1).
  EXPECT_FALSE(SegmentIntersection(PointF(0, 0), PointF(1, 1), PointF(0, 10), PointF(10, 0), p));
  EXPECT_FALSE(SegmentIntersection(PointF(0, 0), PointF(10, 0), PointF(0, 1), PointF(10, 1), p));
  EXPECT_FALSE(SegmentIntersection(PointF(0, 0), PointF(std::nan(""), 1), PointF(0, 1), PointF(1, 0), p));
}

TEST(Geometry, PerpendicularFoot) {
  TPointF f;
  EXPECT_TRUE(PerpendicularFoot(PointF(5, 5), PointF(0, 0), PointF(10, 0), f));
  EXPECT_EQ(f, PointF(5, 0));
  // The return value only says whether the foot lies within the segment; the foot itself is
  // written either way.
  EXPECT_FALSE(PerpendicularFoot(PointF(15, 5), PointF(0, 0), PointF(10, 0), f));
  EXPECT_EQ(f, PointF(15, 0));
  // The foot lies at (2*4 + 0*4) / 32 = 0.25 of the way to (4, 4).
  EXPECT_TRUE(PerpendicularFoot(PointF(2, 0), PointF(0, 0), PointF(4, 4), f));
  EXPECT_NEAR(f.X, 1, 1e-12);
  EXPECT_NEAR(f.Y, 1, 1e-12);
  EXPECT_TRUE(PerpendicularFoot(PointF(3, 4), PointF(0, 0), PointF(0, 10), f));
  EXPECT_EQ(f, PointF(0, 4));
}

TEST(Geometry, SmallIntegers) {
  EXPECT_EQ(Clamp(5, 0, 3), 3);
  EXPECT_EQ(Clamp(-1, 0, 3), 0);
  EXPECT_EQ(Clamp(0, 0, 3), 0);
  int32_t buf[4] = {1, 1, 1, 1};
  FillLongs(buf, 3, 9);
  EXPECT_EQ(buf[2], 9);
  EXPECT_EQ(buf[3], 1);
  // A negative count writes nothing.
  FillLongs(buf, -2, 0);
  EXPECT_EQ(buf[0], 9);
  int32_t a = 5, b = 2;
  OrderInts(a, b);
  EXPECT_EQ(a, 2);
  SwapInts(a, b);
  EXPECT_EQ(a, 5);
}
