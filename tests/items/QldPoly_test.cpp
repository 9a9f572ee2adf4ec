// The polygon, quadrilateral and text drafters: drawing and the two renders
// of the polygon, the quadrilateral's statements, ruled drags and cursors
// through a screen, the text drafter's sizing and drawing, registration.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/ANK88qld.h"
#include "foundation/Color.h"
#include "foundation/Low.h"
#include "foundation/pixelmap.h"
#include "foundation/polygons.h"
#include "items/QldAnk88.h"
#include "items/QldDrafter.h"
#include "items/QldPoly.h"
#include "items/QldSqDraft.h"
#include "items/Quelda.h"
#include "items/SimpleQueldeCel.h"
#include "tests/items/DrafterKit.h"
#include "tests/items/PointingKit.h"
#include "tests/items/ScreenKit.h"
#include "tests/support/PlatformFakes.h"

namespace {

using Color::RGB;

constexpr TColor kBack = RGB(30, 60, 90);

// A closed freehand loop: a pentagon-like outline that ends on its start.
const std::vector<TPointF> kLoop = {{10, 12}, {52, 8}, {61, 40}, {33, 57.5}, {6.5, 38}, {10, 12}};

// The coordinates are narrowed to float. Those of kLoop are whole or end in a half, which a float
// holds exactly, so no rounding creeps into the comparisons.
void AddPoints(TPoly& P, const std::vector<TPointF>& Points) {
  for (const TPointF& q : Points) P.AddPoint(static_cast<float>(q.X), static_cast<float>(q.Y));
}

// What a polygon drafter should paint, worked out pixel by pixel: the
// outline through the map's line routine in the current colour, the fill
// through FacePixel's blend of each coverage at the face opacity.
TPoly HandStroke(const std::vector<TPointF>& Points, TPointF Offset, double Zoom, const TRectF& View) {
  TPoly p;
  AddPoints(p, Points);
  // The offset is in item units and is added before the zoom: (10, 12) with offset (4, -3) and
  // zoom 2.5 lands on (35, 22.5). Offset and Zoom are captured by value because the poly is
  // returned and copied, and so outlives the parameters.
  p.OnMap = [=](const TPointF& P, TPointF& Q) { Q = TPointF{(P.X + Offset.X) * Zoom, (P.Y + Offset.Y) * Zoom}; };
  // The clip is given in the item's own units, before OnMap is applied, so it does not change with
  // the zoom.
  p.SetClipRect(View);
  return p;
}
// Takes the poly by value, so the line handler stays on this copy and the caller can go on to fill
// from the same stroke. DrawOutline is told whether the line is left open, hence the negation of
// Closed.
void OutlineByHand(TPixelMap& M, TPoly P, bool Closed, float Alpha) {
  P.OnLine = [&](const TPointF& A, const TPointF& B) {
    M.DrawLineAA(true, 0, static_cast<float>(A.X), static_cast<float>(A.Y), static_cast<float>(B.X),
                 static_cast<float>(B.Y), Alpha, -1);
  };
  P.DrawOutline(!Closed);
}
void FillByHand(TPixelMap& M, TPoly P, float Alpha) {
  // Coverage and opacity multiply: a pixel half covered at opacity 0.4 is blended at 0.2.
  P.OnPixel = [&](const TPoint& Pt, float C) { M.BlendPixelF(Pt.X, Pt.Y, C * Alpha); };
  P.Fill();
}
// Flags, colours and opacities are read from the item, so a comparison with this map checks
// geometry, clipping and blending but not the item's defaults. The outline goes down before the
// fill; as both blend with what is already there, the other order would give different pixels
// where they overlap.
void PaintByHand(TPixelMap& M, const std::vector<TPointF>& Points, TPointF Offset, double Zoom, const TRectF& View,
                 const TQldPoly& Item) {
  const TPoly p = HandStroke(Points, Offset, Zoom, View);
  if (Item.Polyline) {
    M.SetColor(Item.LineColor);
    OutlineByHand(M, p, Item.Closed, Item.GetLineOpacity());
  }
  if (Item.Polygon) {
    M.SetColor(Item.FaceColor);
    FillByHand(M, p, Item.GetFaceOpacity());
  }
}

// The bytes of two maps of one format and size are the same.
::testing::AssertionResult SameBytes(const TPixelMap& A, const TPixelMap& B) {
  // This must come first: the loops below take their limits from A alone and would address pixels
  // that a smaller B does not have.
  if (A.Width() != B.Width() || A.Height() != B.Height() || A.Format() != B.Format())
    return ::testing::AssertionFailure() << "sizes " << A.Width() << "x" << A.Height() << " and " << B.Width() << "x"
                                         << B.Height();
  for (int32_t y = 0; y < A.Height(); ++y)
    for (int32_t x = 0; x < A.Width(); ++x)
      for (int32_t b = 0; b < A.BytesPerPixel(); ++b)
        if (A.PixelAddr(x, y)[b] != B.PixelAddr(x, y)[b])
          return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") byte " << b << ": "
                                               << int(A.PixelAddr(x, y)[b]) << " and " << int(B.PixelAddr(x, y)[b]);
  return ::testing::AssertionSuccess();
}

class Drafters : public ::testing::Test {
protected:
  // The registry is static and outlives a test, so it is emptied before the drafters are
  // registered and again afterwards. The registration test depends on this, since it compares the
  // whole list of kinds.
  void SetUp() override {
    TQuelda::ResetRegistry();
    QldDrafter::RegisterClasses();
  }
  void TearDown() override { TQuelda::ResetRegistry(); }
};

} // namespace

// ---- Polygon --------------------------------------------------------------------------------------

TEST_F(Drafters, PolygonDrawsOutlineAndFillAsFacePixelWould) {
  struct TCase {
    const char* Script;
    bool Closed;
    TPointF Offset;
    double Zoom;
    TRectF View;
  };
  const std::vector<TCase> cases = {
      {"polygon;", true, {0, 0}, 1.0, {0, 0, 100, 100}},
      {"polygon;", true, {4, -3}, 2.5, {0, 0, 100, 100}},
      {"polyline;", true, {2, 2}, 1.5, {0, 0, 100, 100}},
      {"polyline;", false, {2, 2}, 1.5, {0, 0, 100, 100}},
      {"polygon;polyline;", true, {1, 1}, 2.0, {0, 0, 100, 100}},
      // Half the figure out of view: lines and fill stop at the view's edge.
      {"polygon;polyline;", true, {0, 0}, 2.0, {0, 0, 35, 30}},
      {"", true, {0, 0}, 1.0, {0, 0, 100, 100}},
  };
  // Each case draws once through the drafter and once by hand onto equal canvases, then compares
  // them pixel by pixel.
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Script) + (c.Closed ? "" : " open") + " zoom " + std::to_string(c.Zoom));
    auto d = TQuelda::New<TQldPoly>();
    d->SetScript(c.Script);
    // Closed is set on the item directly; the scripts of these cases only choose between fill and
    // outline.
    d->Closed = c.Closed;
    AddPoints(d->Poly, kLoop);
    auto map = Canvas(180, 160, kBack);
    d->DrawTransformed(c.Offset, c.View, c.Zoom, map.get(), 0, 1.0);
    auto expected = Canvas(180, 160, kBack);
    PaintByHand(*expected, kLoop, c.Offset, c.Zoom, c.View, *d);
    EXPECT_TRUE(SamePixels(*map, *expected));
    // The drawing context must let go of its target after the draw, because the map dies at the
    // end of this round.
    EXPECT_EQ(d->Context().Target, nullptr);
    EXPECT_EQ(d->Poly.Points.size(), kLoop.size());  // drawing keeps the stroke
  }
  // A probe: well inside, a fill of full coverage at the face opacity 0.4.
  auto d = TQuelda::New<TQldPoly>();
  d->SetScript("polygon;");
  AddPoints(d->Poly, kLoop);
  auto map = Canvas(100, 100, kBack);
  d->DrawTransformed(TPointF{0, 0}, TRectF{0, 0, 100, 100}, 1.0, map.get(), 0, 1.0);
  // The cases above take colour and opacity from the item itself, so a changed default would pass
  // them unnoticed. The literals here pin the face colour and the opacity of 0.4 that an item has
  // when its script sets neither.
  EXPECT_EQ(map->GetPixelRGB(30, 30), Blended(kBack, 0xFF0000, 0.4f));
  EXPECT_EQ(map->GetPixelRGB(80, 80), kBack);
  EXPECT_EQ(map->GetPixelRGB(2, 2), kBack);
}

TEST_F(Drafters, PolygonWorldDrawFollowsTheSourceArea) {
  // The world pass asks for the area (20, 10) .. (59, 49) of the item at
  // (3, 4) of the target: the fill is shifted and clipped to it.
  auto d = TQuelda::New<TQldPoly>();
  d->SetScript("polygon;polyline;");
  d->SetSize(80, 80);
  AddPoints(d->Poly, kLoop);
  auto map = Canvas(70, 70, kBack);
  // The arguments are the place on the target, the top-left of the area within the item, and the
  // area's width and height.
  d->DrawTo(3, 4, 20, 10, 40, 40, map.get());
  auto expected = Canvas(70, 70, kBack);
  // The offset is target place minus source corner, (-17, -6), so the stroke's point (52, 8) lands
  // on (35, 2). The view's far edges are inclusive: 20 + 40 - 1 = 59 and 10 + 40 - 1 = 49.
  PaintByHand(*expected, kLoop, TPointF{3 - 20, 4 - 10}, 1.0, TRectF{20, 10, 59, 49}, *d);
  EXPECT_TRUE(SamePixels(*map, *expected));
  // Two blank maps would also be equal, so this makes sure something was painted. Target pixels 10
  // .. 30 are item units 27 .. 47 across and 16 .. 36 down, which the loop covers.
  EXPECT_TRUE(AnyChanged(*map, kBack, 10, 10, 30, 30));
}

TEST_F(Drafters, PolygonScriptAndOutline) {
  auto d = TQuelda::New<TQldPoly>();
  TRectF r;
  // Without points there is no outline, and the call says so by its result.
  EXPECT_FALSE(d->GetOutlineRect(r));
  d->SetScript("polygon;polyline;");
  EXPECT_TRUE(d->Polygon && d->Polyline);
  const std::string s = d->GetScript();
  EXPECT_NE(s.find("polygon;"), std::string::npos);
  EXPECT_NE(s.find("polyline;"), std::string::npos);
  auto again = TQuelda::New<TQldPoly>();
  again->SetScript(s);
  // The written script has to be stable: read into a fresh item and written again, it gives the
  // same text.
  EXPECT_EQ(again->GetScript(), s);
  AddPoints(d->Poly, kLoop);
  ASSERT_TRUE(d->GetOutlineRect(r));
  // The rectangle is the extent of the points, (6.5, 8) .. (61, 57.5), widened by 5 on each side.
  EXPECT_EQ(r, (TRectF{1.5, 3, 66, 62.5}));
  // In bounds mode 3 the item's local bounds are the outline rectangle, not its set size.
  d->BoundsMode = 3;
  EXPECT_EQ(d->GetLocalBoundsF(), r);
}

TEST_F(Drafters, PolygonRendersIntoACel) {
  struct TCase {
    const char* Name;
    std::vector<TPointF> Points;
    const char* Script;
    bool Result;
  };
  // A False result stands for a figure with nothing to fill: no points, a loop only 0.02 high, or
  // a stroke that never returns to its start. An outline without a fill still counts as a success,
  // although no pixel of the cel is painted.
  const std::vector<TCase> cases = {
      {"filled", kLoop, "polygon;", true},
      {"outline only: an empty cel in place", kLoop, "polyline;", true},
      {"no points", {}, "polygon;", false},
      {"a loop flatter than a sixteenth of a pixel", {{10, 10}, {20, 10.02}, {20, 10}, {10, 10.02}}, "polygon;",
       false},
      {"no loop", {{10, 10}, {30, 10}, {30, 30}}, "polygon;", false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto root = MakeRoot(200, 200, 0);
    auto* d = root->NewChild<TQldPoly>(c.Script);
    // The position has fractions so that the test can tell a floored position from a rounded one:
    // 20.75 has to give 20, not 21.
    d->SetPosF(20.75, 30.25);
    d->SetFaceOpacity(0.5f);
    AddPoints(d->Poly, c.Points);
    auto* cel = root->NewChild<TQldCel>("");
    EXPECT_EQ(d->RenderToCel(*cel), c.Result);
    // The stroke is used up by the render whether or not it succeeds, unlike in a plain draw,
    // which keeps it.
    EXPECT_TRUE(d->Poly.Points.empty());
    EXPECT_EQ(d->Context().Target, nullptr);
    if (!c.Result) continue;
    // Bounds (1.5, 3) .. (66, 62.5) floored: 1 .. 66 by 3 .. 62.
    EXPECT_EQ(cel->GetWidth(), 66);
    EXPECT_EQ(cel->GetHeight(), 60);
    // Item position and bounds are floored separately and then added, which puts the cel at (21,
    // 33).
    EXPECT_EQ(cel->GetPosF(), (TPointF{20 + 1, 30 + 3}));
    TPixelMapARGB expected;
    expected.SetSize(66, 60);
    expected.SetColorARGB(0xFF0000 | uint32_t{128} << 24);  // alpha round(0.5 x 255)
    // The offset is the floored corner (1, 3), not the exact 1.5, so the fill keeps its half-pixel
    // place within the cel. For the outline-only case the expected map stays as SetSize left it.
    if (d->Polygon) FillByHand(expected, HandStroke(kLoop, TPointF{-1, -3}, 1.0, TRectF{1, 3, 66, 62}), 0.5f);
    EXPECT_TRUE(SameBytes(*cel->GetPixelMap(), expected));
    // Hit by its alpha: a covered pixel takes the pointer, a clear one not.
    TPointingMsg msg;
    // Cel pixel (30, 30) is item point (31, 33), inside the loop. Pixel (64, 58) is item point
    // (65, 61), beyond the loop's furthest point yet still within the cel, so only the alpha can
    // turn the pointer away there.
    EXPECT_EQ(cel->AcceptsPointing(TPointF{30, 30}, &msg), d->Polygon);
    EXPECT_FALSE(cel->AcceptsPointing(TPointF{64, 58}, &msg));
  }
}

TEST_F(Drafters, PolygonRendersIntoACoverageMap) {
  for (const double scale : {1.0, 2.0, 0.5, 3.25}) {
    SCOPED_TRACE(scale);
    auto d = TQuelda::New<TQldPoly>();
    d->SetScript("polygon;");
    d->SetFaceOpacity(0.8f);
    AddPoints(d->Poly, kLoop);
    TPixelMapGray m;
    m.SetSize(3, 3);
    // The map starts with a wrong size and stale bytes, so a render that failed to resize or to
    // clear it would show in the comparison.
    m.FillBytes(9);
    ASSERT_TRUE(d->RenderToMap(m, scale));
    EXPECT_TRUE(d->Poly.Points.empty());
    // Bounds (1.5, 3) .. (66, 62.5) scaled and floored.
    EXPECT_EQ(m.Width(), Low::Floor32(66 * scale) - Low::Floor32(1.5 * scale) + 1);
    EXPECT_EQ(m.Height(), Low::Floor32(62.5 * scale) - Low::Floor32(3 * scale) + 1);
    TPixelMapGray expected;
    expected.SetSize(m.Width(), m.Height());
    expected.SetColorGray(Low::RoundByte(0.8f * 255.0));
    // Here the offset is the exact corner (-1.5, -3), where the cel render uses the floored one:
    // at scale 2 the point (10, 12) lands on (17, 18).
    FillByHand(expected, HandStroke(kLoop, TPointF{-1.5, -3}, scale, TRectF{1.5, 3, 66, 62.5}), 0.8f);
    EXPECT_TRUE(SameBytes(m, expected));
    // The probe is item point (31.5, 33) at scale 1 and stays near it at the others, well inside
    // the loop.
    EXPECT_GT(m.GetPixelGray(Low::Floor32(30 * scale), Low::Floor32(30 * scale)), 0);
  }
  // Nothing to fill, no points, no scale: False, and the stroke is gone all
  // the same.
  auto d = TQuelda::New<TQldPoly>();
  d->SetScript("polygon;");
  TPixelMapGray m;
  for (const double scale : {1.0, 0.0, -1.0}) {
    // The points are added afresh in each round because the failed render before has already
    // cleared them.
    AddPoints(d->Poly, {{10, 10}, {30, 10}, {30, 30}});
    EXPECT_FALSE(d->RenderToMap(m, scale));
    EXPECT_TRUE(d->Poly.Points.empty());
  }
  EXPECT_FALSE(d->RenderToMap(m, 1.0));
}

namespace {

// A cel that refuses every size.
class TRefusingCel : public TQldCel {
public:
  using TQldCel::TQldCel;
  // Throwing from the virtual SetSize makes RenderToCel leave part-way, with the stroke still
  // loaded.
  void SetSize(int32_t, int32_t) override { throw EOutOfMemory("refused"); }
};

} // namespace

TEST_F(Drafters, RenderToCelClearsTheStrokeWhenItRaises) {
  auto root = MakeRoot(100, 100, 0);
  auto* d = root->NewChild<TQldPoly>("polygon;");
  auto* cel = root->NewChild<TRefusingCel>("");
  AddPoints(d->Poly, kLoop);
  EXPECT_THROW(d->RenderToCel(*cel), EOutOfMemory);
  // The clean-up must also run when an exception passes through; otherwise the old stroke would be
  // joined to the next one.
  EXPECT_TRUE(d->Poly.Points.empty());
  EXPECT_EQ(d->Context().Target, nullptr);
}

// ---- Quadrilateral ---------------------------------------------------------------------------------

namespace {

// The first index of Corners picks the side across, the second the side down. In the order
// returned here, entries k and 3 - k are diagonally opposite, which the cursor test relies on. The
// positions are copies, so a later drag does not alter them.
std::vector<TPointF> CornersOf(const TQldSqDraft& Q) {
  return {Q.Corners[0][0]->Pos, Q.Corners[1][0]->Pos, Q.Corners[0][1]->Pos, Q.Corners[1][1]->Pos};
}

} // namespace

TEST_F(Drafters, QuadrilateralStatementsReadBack) {
  struct TCase {
    const char* Script;
    std::vector<TPointF> Corners;  // [0][0], [1][0], [0][1], [1][1]
    bool Ruled, Snap, Founder, Visible;
  };
  // OpenBox keeps the order of its numbers, so a box given right to left stays flipped, and OpenSq
  // takes the four corners in the order of CornersOf. RectRuled(1) snaps at once to whole units,
  // halves going to the even one: 2.6 becomes 3 and 30.5 becomes 30. Founder makes the figure
  // ruled and visible though its corners are still at zero. Statements with too few numbers, or
  // with a word for a number, change nothing.
  const std::vector<TCase> cases = {
      {"", {{0, 0}, {0, 0}, {0, 0}, {0, 0}}, false, false, false, false},
      {"OpenBox(10,20,110,70);", {{10, 20}, {110, 20}, {10, 70}, {110, 70}}, false, false, false, true},
      {"OpenBox(110,20,10,70);", {{110, 20}, {10, 20}, {110, 70}, {10, 70}}, false, false, false, true},
      {"OpenSq(1,2,30.5,4,5,60,70,80);", {{1, 2}, {30.5, 4}, {5, 60}, {70, 80}}, false, false, false, true},
      {"OpenSq(1.4,2.6,30.5,4,5,60,70,80);RectRuled(1);", {{1, 3}, {30, 4}, {5, 60}, {70, 80}}, true, true, false,
       true},
      {"OpenBox(10,20,110,70);RectRuled(0);", {{10, 20}, {110, 20}, {10, 70}, {110, 70}}, true, false, false, true},
      {"name(q);Founder(0);", {{0, 0}, {0, 0}, {0, 0}, {0, 0}}, true, false, true, true},
      {"OpenBox(1,2,3);OpenSq(x,1,2,3,4,5,6,7);", {{0, 0}, {0, 0}, {0, 0}, {0, 0}}, false, false, false, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Script);
    auto q = TQuelda::New<TQldSqDraft>();
    {
      // The block limits the fault collector to reading the case's script; the read-back further
      // down runs without it.
      Quelda::TScriptFaults faults("test");
      q->SetScript(c.Script);
    }
    EXPECT_EQ(CornersOf(*q), c.Corners);
    EXPECT_EQ(q->Ruled, c.Ruled);
    // The pointing handler is present exactly when the figure is ruled, so an unruled one does not
    // react to drags.
    EXPECT_EQ(static_cast<bool>(q->OnPointing), c.Ruled);
    EXPECT_EQ(q->Snap, c.Snap);
    EXPECT_EQ(q->Founder, c.Founder);
    EXPECT_EQ(q->IsVisible(), c.Visible);
    EXPECT_EQ(q->BoundsMode, c.Founder ? 1 : 3);
    // Written: the corners, and RectRuled with the snapping when ruled; read
    // back, the same quadrilateral (but founder mode).
    const std::string s = q->GetScript();
    EXPECT_EQ(s.find("RectRuled(1);") != std::string::npos, c.Ruled && c.Snap) << s;
    EXPECT_EQ(s.find("RectRuled(0);") != std::string::npos, c.Ruled && !c.Snap) << s;
    auto again = TQuelda::New<TQldSqDraft>();
    again->SetScript(s);
    EXPECT_EQ(CornersOf(*again), c.Corners);
    EXPECT_EQ(again->Ruled, c.Ruled);
    EXPECT_EQ(again->Snap, c.Snap);
    if (!c.Founder) {
      EXPECT_EQ(again->GetScript(), s);
    }
  }
}

TEST_F(Drafters, QuadrilateralRuledDrags) {
  // The figure (100, 100) .. (200, 150) on a screen; a drag from A to B.
  struct TCase {
    const char* Name;
    const char* Script;
    double Zoom;
    TPointF From, To;  // item units
    std::vector<TPointF> Corners;
  };
  const char* box = "OpenBox(100,100,200,150);RectRuled(0);";
  // A dragged corner takes its two neighbours along so that the figure stays a rectangle: moving
  // [1][1] to (230, 170) also sets the x of [1][0] and the y of [0][1]. An edge moves only across
  // itself, so the right edge ignores the 5 units of vertical movement. Corners keep their indices
  // when dragged past each other. Snapping rounds halves to even: 230.5 becomes 230 and 171.5
  // becomes 172. In founder mode [1][1] stays at the press and [0][0] follows the pointer.
  const std::vector<TCase> cases = {
      {"bottom-right corner", box, 1, {200, 150}, {230, 170}, {{100, 100}, {230, 100}, {100, 170}, {230, 170}}},
      {"top-left corner past the other", box, 1, {100, 100}, {250, 40}, {{250, 40}, {200, 40}, {250, 150}, {200, 150}}},
      {"top edge", box, 1, {150, 100}, {150, 80}, {{100, 80}, {200, 80}, {100, 150}, {200, 150}}},
      {"right edge", box, 2, {200, 125}, {215, 120}, {{100, 100}, {215, 100}, {100, 150}, {215, 150}}},
      {"diagonal: the whole figure", box, 1, {125, 112.5}, {135, 132.5},
       {{110, 120}, {210, 120}, {110, 170}, {210, 170}}},
      {"corner without snapping", box, 2, {200, 150}, {230.5, 170.5},
       {{100, 100}, {230.5, 100}, {100, 170.5}, {230.5, 170.5}}},
      {"corner with snapping", "OpenBox(100,100,200,150);RectRuled(1);", 2, {200, 150}, {230.5, 171.5},
       {{100, 100}, {230, 100}, {100, 172}, {230, 172}}},
      {"founder: drawn out from the press", "name(q);Founder(0);", 1, {50, 60}, {90, 100},
       {{90, 100}, {50, 100}, {90, 60}, {50, 60}}},
      {"nothing under the press", box, 1, {150, 300}, {170, 320}, {{100, 100}, {200, 100}, {100, 150}, {200, 150}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TFakeCursors cursors;
    auto root = MakeRoot(400, 400, 0);
    TCanvasScreen screen(root.get(), 800, 800);
    screen.SetZoom(c.Zoom);
    auto* q = root->NewChild<TQldSqDraft>(c.Script);
    TPointingMsg msg;
    msg.Screen = &screen;
    // Item units become screen pixels. At zoom 2 a half unit is a whole pixel, 230.5 giving 461,
    // which is how the cases reach fractional corners.
    const auto px = [&](TPointF P) { return TPoint{Low::Round32(P.X * c.Zoom), Low::Round32(P.Y * c.Zoom)}; };
    const TPoint a = px(c.From), b = px(c.To);
    Send(screen, msg, Press(a.X, a.Y));
    const TPoint mid{(a.X + b.X) / 2, (a.Y + b.Y) / 2};
    // A stop halfway shows that the result depends on where the pointer ends, not on the number of
    // steps.
    Send(screen, msg, Drag(mid.X, mid.Y));
    Send(screen, msg, Drag(b.X, b.Y));
    Send(screen, msg, Release(b.X, b.Y));
    EXPECT_EQ(CornersOf(*q), c.Corners);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(q->Grabbed));
    EXPECT_FALSE(q->Founder);
    // Matching at position 0 only makes this a test for the script's beginning. The founder drag
    // must leave the item's name alone.
    if (std::string(c.Script).rfind("name(q);", 0) == 0) {
      EXPECT_EQ(q->Name, "q");
    }
    EXPECT_EQ(q->BoundsMode, 3);
    // The screen's hit test follows the figure's new bounds.
    EXPECT_EQ(root->HitTest(c.Corners[3], &msg), q);
  }
  // Without a screen there is no zoom: a press finds nothing.
  auto q = TQuelda::New<TQldSqDraft>();
  q->SetScript("OpenBox(100,100,200,150);RectRuled(0);");
  TPointingMsg loose;
  loose.Kind = 0;
  // The point is exactly on a corner, so with a screen this press would have grabbed it.
  q->RuledPointing(TPointF{100, 100}, &loose);
  EXPECT_TRUE(std::holds_alternative<std::monostate>(q->Grabbed));
}

TEST_F(Drafters, QuadrilateralCursorsFollowFlippedFigures) {
  using namespace Cursors;
  struct TCase {
    const char* Box;
    // Hovering [0][0], [1][0], [0][1], [1][1]
    TCursor Corner[4];
  };
  // Flipping the box in one direction swaps the two diagonal cursors; flipping it in both brings
  // them back. The four boxes cover the same rectangle, so the fixed probe points below serve them
  // all.
  const std::vector<TCase> cases = {
      {"OpenBox(100,100,200,150);", {crSizeNWSE, crSizeNESW, crSizeNESW, crSizeNWSE}},
      {"OpenBox(200,100,100,150);", {crSizeNESW, crSizeNWSE, crSizeNWSE, crSizeNESW}},
      {"OpenBox(100,150,200,100);", {crSizeNESW, crSizeNWSE, crSizeNWSE, crSizeNESW}},
      {"OpenBox(200,150,100,100);", {crSizeNWSE, crSizeNESW, crSizeNESW, crSizeNWSE}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Box);
    TFakeCursors cursors;
    auto root = MakeRoot(400, 400, 0);
    TCanvasScreen screen(root.get(), 400, 400);
    auto* q = root->NewChild<TQldSqDraft>(std::string(c.Box) + "RectRuled(0);");
    TPointingMsg msg;
    msg.Screen = &screen;
    const std::vector<TPointF> corners = CornersOf(*q);
    for (size_t k = 0; k < 4; ++k) {
      Send(screen, msg, Move(Low::Round32(corners[k].X), Low::Round32(corners[k].Y)));
      EXPECT_EQ(cursors.Now, c.Corner[k]) << "corner " << k;
      // The cursor shows where that corner would go: along the figure's
      // diagonal through it, as it lies on the screen.
      const TPointF other = corners[3 - k];
      // The diagonal falls on the screen when x and y grow together. For corner (200, 100)
      // opposite (100, 150), x shrinks while y grows, so it rises and the cursor is NESW. This
      // checks the table above by a second route.
      const bool falling = (corners[k].X < other.X) == (corners[k].Y < other.Y);
      EXPECT_EQ(cursors.Now, falling ? crSizeNWSE : crSizeNESW);
    }
    Send(screen, msg, Move(150, 100));  // top or bottom edge
    EXPECT_EQ(cursors.Now, crSizeNS);
    Send(screen, msg, Move(100, 125));  // left or right edge
    EXPECT_EQ(cursors.Now, crSizeWE);
    Send(screen, msg, Move(125, 112));  // a diagonal
    EXPECT_EQ(cursors.Now, crSizeAll);
    // The handler is called directly, with the message as the last move left it, for a point 150
    // units below the figure.
    q->RuledPointing(TPointF{150, 300}, &msg);  // nothing there
    EXPECT_EQ(cursors.Now, crDefault);
  }
}

// ---- Text --------------------------------------------------------------------------------------------------

TEST_F(Drafters, TextSizesItselfOrPlacesTheText) {
  struct TCase {
    const char* Script;
    int32_t W, H, TextX, TextY;
  };
  // A character cell is 8 wide and 7 high, and an item without a size takes that of its text. An
  // item that has one keeps it and places the text one cell in, centred vertically by whole
  // division: (20 - 7) / 2 = 6, and (4 - 7) / 2 = -1. Width counts characters, not bytes, so three
  // Japanese characters take 24. The last case shows that the first text's size then holds for the
  // second.
  const std::vector<TCase> cases = {
      {"text(\"AB\");", 16, 7, 0, 0},
      {"size(40,20);text(\"AB\");", 40, 20, 8, 6},
      {"size(40,8);text(\"AB\");", 40, 8, 8, 0},
      {"size(40,4);text(\"AB\");", 40, 4, 8, -1},
      {"text(\"日本語\");", 24, 7, 0, 0},
      {"text(\"\");", 0, 7, 0, 0},
      {"text(\"AB\");text(\"ABCD\");", 16, 7, 8, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Script);
    auto t = TQuelda::New<TQldAnk88>();
    t->SetScript(c.Script);
    EXPECT_EQ(t->GetWidth(), c.W);
    EXPECT_EQ(t->GetHeight(), c.H);
    EXPECT_EQ(t->TextX, c.TextX);
    EXPECT_EQ(t->TextY, c.TextY);
    EXPECT_TRUE(t->IsVisible());
    auto again = TQuelda::New<TQldAnk88>();
    again->SetScript(t->GetScript());
    EXPECT_EQ(again->Text, t->Text);
    EXPECT_EQ(again->GetScript(), t->GetScript());
  }
  // A stray byte is a character of its own, as the font counts it.
  auto t = TQuelda::New<TQldAnk88>();
  // The literal is split because B is a hex digit and would otherwise be read as part of the
  // escape.
  t->SetText(std::string("A\xFF" "B"));
  EXPECT_EQ(t->GetWidth(), 24);
}

TEST_F(Drafters, TextDrawsOnItsFillAtTheDrawsPlace) {
  // "I" at (8, 6) of an item of 40 x 20: the draw asks for the item's area
  // (10, 5) .. (29, 14) at (2, 3) of the target.
  auto t = TQuelda::New<TQldAnk88>();
  t->SetScript("size(40,20);col(0,0,200);linecol(255,255,0);text(\"I\");");
  // Full opacity lets the expected map hold the plain fill colour with no blending.
  t->SetOpacity(1.0f);
  auto map = Canvas(40, 30, kBack);
  t->DrawTo(2, 3, 10, 5, 20, 10, map.get());
  auto expected = Canvas(40, 30, kBack);
  for (int32_t y = 3; y < 13; ++y)
    for (int32_t x = 2; x < 22; ++x) expected->SetPixelRGB(x, y, RGB(0, 0, 200));
  const uint8_t* rows = TAnk88::Glyph('I');
  for (int32_t r = 0; r < TAnk88::CellHeight; ++r)
    for (int32_t col = 0; col < TAnk88::CellWidth; ++col) {
      // Text place minus source corner plus target place: x comes to col and y to r + 4. The glyph
      // therefore starts at column 0, and its first two columns fall to the left of the area and
      // are cut.
      const int32_t x = 8 + col - 10 + 2, y = 6 + r - 5 + 3;
      // The top bit of a glyph row is its leftmost pixel.
      if ((rows[r] & (0x80 >> col)) && x >= 2 && x < 22 && y >= 3 && y < 13)
        expected->SetPixelRGB(x, y, RGB(255, 255, 0));
    }
  EXPECT_TRUE(SamePixels(*map, *expected));
  EXPECT_TRUE(AnyChanged(*map, RGB(0, 0, 200), 2, 3, 21, 12));
  // A text that runs past the item is cut at the area asked for.
  t->SetText("IIIIIIIIII");
  // Ten characters starting at 8 would reach 88, while the area asked for ends at column 29.
  auto cut = Canvas(40, 30, kBack);
  t->DrawTo(0, 0, 0, 0, 30, 20, cut.get());
  EXPECT_FALSE(AnyChanged(*cut, kBack, 30, 0, 39, 29));
  // The screen pass draws nothing of it.
  auto screen = Canvas(40, 30, kBack);
  t->DrawTransformed(TPointF{0, 0}, TRectF{0, 0, 40, 20}, 1.0, screen.get(), 0, 1.0);
  EXPECT_FALSE(AnyChanged(*screen, kBack, 0, 0, 39, 29));
}

// ---- Registration ------------------------------------------------------------------------------------

TEST_F(Drafters, KindsAreRegisteredInOrderBeforeTheLink) {
  std::vector<std::string> kinds;
  // The list is compared in order and in full, so a new kind or a changed registration order has
  // to be entered here too.
  for (const TQueldaClass* c : TQuelda::RegisteredClasses()) kinds.emplace_back(c->Kind());
  const std::vector<std::string> expected = {"Quelde", "QldPoly", "QldSqDr", "QldMeshDr", "QldAnk88", "QldLink"};
  EXPECT_EQ(kinds, expected);
  // Read from tree text by kind word.
  TsText lines = {"Quelde name(root);size(300,300);", "  {", "  QldPoly name(p);polygon;",
                  "  QldSqDr name(q);OpenBox(1,2,3,4);RectRuled(1);", "  QldMeshDr name(m);foundmesh(2,3);",
                  "  QldAnk88 name(t);text(\"HI\");", "  }"};
  TQueldaPtr root = TQuelda::New();
  EXPECT_TRUE(root->ParseTreeLines(lines));
  // The casts show that the kind word picked the class; a plain item with the right name would
  // give null.
  EXPECT_NE(dynamic_cast<TQldPoly*>(root->FindByName("p")), nullptr);
  EXPECT_NE(dynamic_cast<TQldSqDraft*>(root->FindByName("q")), nullptr);
  EXPECT_NE(dynamic_cast<TQldAnk88*>(root->FindByName("t")), nullptr);
  TsText saved;
  root->GetTreeLines(saved);
  TQueldaPtr again = TQuelda::New();
  EXPECT_TRUE(again->ParseTreeLines(saved));
  TsText resaved;
  again->GetTreeLines(resaved);
  // The second save is compared with the first, not with the typed lines, which the writer need
  // not repeat word for word.
  EXPECT_EQ(resaved, saved);
}
