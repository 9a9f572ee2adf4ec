#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "foundation/ANK88qld.h"
#include "foundation/Color.h"
#include "foundation/Low.h"
#include "foundation/pixelmap.h"
#include "items/QldDrafter.h"
#include "items/Quelda.h"
#include "tests/items/DrafterKit.h"
#include "tests/items/PointingKit.h"
#include "tests/items/ScreenKit.h"
#include "tests/support/PlatformFakes.h"

namespace {

using Color::RGB;

constexpr TColor kBack = RGB(40, 80, 120);

// ---- Tag looks ------------------------------------------------------------------------------

struct TStep {
  bool Label = false;
  int32_t DX = 0, DY = 0, W = 0, H = 0;
  TColor C = 0;
  char Digit = 0;
};
TStep Box(int32_t DX, int32_t DY, int32_t W, int32_t H, TColor C) { return TStep{false, DX, DY, W, H, C, 0}; }
TStep Label(char D, int32_t DX, int32_t DY, TColor C) { return TStep{true, DX, DY, 0, 0, C, D}; }

struct TMarkCase {
  int32_t Id = 0;
  bool Selected = false;
  bool Rings = false;
  std::vector<TStep> Steps;
};

const TColor kDark = RGB(10, 10, 10);
const std::vector<TMarkCase> kMarkCases = {
    {1, true, false, {Box(-1, -1, 3, 3, RGB(230, 10, 10)), Box(0, 0, 1, 1, RGB(50, 10, 10))}},
    {1, false, false, {Box(-1, -1, 3, 3, RGB(230, 230, 230)), Box(0, 0, 1, 1, kDark)}},
    {2, true, false, {Box(-2, -2, 5, 5, kDark), Box(-1, -1, 3, 3, RGB(230, 10, 10))}},
    {2, false, false, {Box(-3, -3, 6, 7, kDark), Label('5', -3, -2, RGB(160, 0, 0))}},
    {3, true, false, {Box(-4, -4, 8, 9, kDark), Label('3', -4, -3, RGB(250, 0, 0))}},
    {3, false, false, {Box(-4, -4, 8, 9, kDark), Label('3', -4, -3, RGB(250, 0, 0))}},
    {4, true, true, {Box(-1, -1, 3, 3, RGB(255, 10, 10))}},
    {4, false, true, {Label('4', -4, -3, RGB(255, 0, 0))}},
    {5, true, false, {Box(-4, -4, 8, 9, kDark), Label('1', -4, -3, RGB(255, 200, 0))}},
    {5, false, false, {Box(-4, -4, 8, 9, kDark), Label('1', -4, -3, RGB(255, 200, 0))}},
    {6, true, false, {Box(-4, -4, 8, 9, kDark), Label('2', -4, -3, RGB(255, 0, 160))}},
    {6, false, false, {Box(-4, -4, 8, 9, kDark), Label('2', -4, -3, RGB(255, 0, 160))}},
    {7, true, false, {Box(-2, -2, 5, 5, kDark), Box(-1, -1, 3, 3, RGB(210, 210, 210))}},
    {7, false, false, {Box(-2, -2, 5, 5, kDark), Box(-1, -1, 3, 3, RGB(210, 210, 210))}},
    {0, true, false, {}},
    {0, false, false, {}},
    {8, true, false, {}},
    {8, false, false, {}},
};

// The look of C painted by hand at the mapped point M (rings there, the
// rest at M rounded), labels at Opacity.
std::unique_ptr<TPixelMapRGB> ExpectedMark(const TMarkCase& C, TPointF M, float Opacity) {
  auto map = Canvas(48, 48, kBack);
  if (C.Rings) {
    map->SetColor(RGB(0, 100, 200));
    map->DrawRing(static_cast<float>(M.X), static_cast<float>(M.Y), 8, 4, 0.2f);
    map->SetColor(0);
    map->DrawRing(static_cast<float>(M.X), static_cast<float>(M.Y), 7, 2, 0.4f);
  }
  const int32_t x0 = static_cast<int32_t>(std::nearbyint(M.X)), y0 = static_cast<int32_t>(std::nearbyint(M.Y));
  for (const TStep& s : C.Steps) {
    if (!s.Label) {
      for (int32_t y = 0; y < s.H; ++y)
        for (int32_t x = 0; x < s.W; ++x) map->SetPixelRGB(x0 + s.DX + x, y0 + s.DY + y, s.C);
      continue;
    }
    const uint8_t* rows = TAnk88::Glyph(s.Digit);
    for (int32_t y = 0; y < TAnk88::CellHeight; ++y)
      for (int32_t x = 0; x < TAnk88::CellWidth; ++x)
        if (rows[y] & (0x80 >> x)) {
          const int32_t px = x0 + s.DX + x, py = y0 + s.DY + y;
          map->SetPixelRGB(px, py, Blended(map->GetPixelRGB(px, py), s.C, Opacity));
        }
  }
  return map;
}

} // namespace

TEST(QldDrafter, TagLooksByIdAndSelection) {
  // The tag sits off the pixel grid, so the boxes show the rounding of the
  // mapped point and the rings show that they keep it unrounded.
  const TPointF pos{10.5, 9.8}, offset{2, 3};
  const double zoom = 1.5;
  const TPointF mapped{(pos.X + offset.X) * zoom, (pos.Y + offset.Y) * zoom};
  for (const float opacity : {1.0f, 0.5f})
    for (const TMarkCase& c : kMarkCases) {
      SCOPED_TRACE("Id " + std::to_string(c.Id) + (c.Selected ? " selected" : "") + " opacity " +
                   std::to_string(opacity));
      auto d = TQuelda::New<TNetDrafter>();
      d->SetOpacity(opacity);
      d->AddTag(pos, c.Id, c.Selected);
      auto map = Canvas(48, 48, kBack);
      d->DrawTransformed(offset, TRectF{0, 0, 100, 100}, zoom, map.get(), 0, 1.0);
      EXPECT_TRUE(SamePixels(*map, *ExpectedMark(c, mapped, opacity)));
    }
}

TEST(QldDrafter, ConnectorLooksByKindAndWeight) {
  // At zoom 2 the ends lie on whole pixels of row 10, and the samples too:
  // the map samples lines at 0.25 per pixel, so a connector from x 2 to 14
  // in the map's density has samples at 5, 8, 11 and 14 (the first skipped);
  // kind 1 keeps its own 0.5 per pixel, so from x 2 to 4 its samples fall
  // on 3 and 4 (in the map's density there would be only one, at 4).
  struct TCase {
    int32_t Kind;
    float Weight;
    double EndX;                                     // item units; from x 1
    std::vector<std::pair<int32_t, TColor>> Pixels;  // x on row 10 -> colour; all others untouched
  };
  const auto at = [](TColor C, float A) { return Blended(kBack, C, A); };
  const std::vector<TCase> cases = {
      // dash 1: the colours alternate every sample, slot 1 first (sample 1)
      {1, 1.0f, 2, {{3, at(kDark, 0.8f)}, {4, at(RGB(230, 230, 230), 0.8f)}}},
      {1, 0.25f, 2, {{3, at(kDark, 0.8f)}, {4, at(RGB(230, 230, 230), 0.8f)}}},
      {1, 1.5f, 2, {{3, RGB(50, 100, 160)}, {4, RGB(100, 200, 230)}}},
      // dash 3: samples 1 and 2 in slot 0, 3 and 4 in slot 1
      {2, 1.0f, 7, {{5, RGB(10, 255, 10)}, {8, RGB(10, 255, 10)}, {11, kDark}, {14, kDark}}},
      {3, 9.0f, 7, {{5, RGB(200, 230, 10)}, {8, RGB(200, 230, 10)}, {11, RGB(80, 50, 10)}, {14, RGB(80, 50, 10)}}},
      {0, 1.0f, 7, {}},
      {4, 1.0f, 7, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE("kind " + std::to_string(c.Kind) + " weight " + std::to_string(c.Weight));
    auto d = TQuelda::New<TNetDrafter>();
    TTag* a = d->AddTag(TPointF{1, 5}, 0);
    TTag* b = d->AddTag(TPointF{c.EndX, 5}, 0);
    d->Join(a, b, c.Kind, c.Weight);
    auto map = Canvas(20, 20, kBack);
    map->LineDensity = 0.25f;
    d->DrawTransformed(TPointF{0, 0}, TRectF{0, 0, 100, 100}, 2.0, map.get(), 0, 1.0);
    auto want = Canvas(20, 20, kBack);
    for (const auto& [x, colour] : c.Pixels) want->SetPixelRGB(x, 10, colour);
    EXPECT_TRUE(SamePixels(*map, *want));
  }
}

TEST(QldDrafter, LinesAreClippedToTheViewRectangle) {
  // The view shows item units 10..20 both ways; zoom 1, no offset.
  const TRectF view{10, 10, 20, 20};
  struct TCase {
    const char* Name;
    TPointF A, B;
    bool Arrow;
    bool Drawn;           // anything at all
    int32_t Left, Right;  // changed columns on row 15 lie within [Left, Right]
  };
  const std::vector<TCase> cases = {
      {"line missing", {0, 15}, {8, 15}, false, false, 0, 0},
      {"line missing beside", {0, 5}, {30, 5}, false, false, 0, 0},
      {"line crossing", {0, 15}, {30, 15}, false, true, 10, 20},
      {"line inside", {12, 15}, {18, 15}, false, true, 12, 19},
      {"arrow missing", {0, 15}, {8, 15}, true, false, 0, 0},
      {"arrow crossing", {0, 15}, {30, 15}, true, true, 0, 31},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto d = TQuelda::New<TNetDrafter>();
    d->Extra = [&](TNetDrafter& D) {
      D.SetDrawColor(RGB(255, 255, 255));
      if (c.Arrow)
        D.ArrowF(c.A, c.B, 0.6f, 6, 6);
      else
        D.LineF(c.A, c.B);
    };
    auto map = Canvas(40, 40, 0);
    d->DrawTransformed(TPointF{0, 0}, view, 1.0, map.get(), 0, 1.0);
    EXPECT_EQ(AnyChanged(*map, 0, 0, 0, 39, 39), c.Drawn);
    if (!c.Drawn) continue;
    EXPECT_FALSE(AnyChanged(*map, 0, 0, 0, c.Left - 1, 39));
    EXPECT_FALSE(AnyChanged(*map, 0, c.Right + 1, 0, 39, 39));
    EXPECT_TRUE(AnyChanged(*map, 0, c.Left + 1, 14, c.Left + 2, 16));
    EXPECT_TRUE(AnyChanged(*map, 0, c.Right - 2, 14, c.Right - 1, 16));
  }
  // A crossing arrow is drawn whole, from well left of the view.
  auto d = TQuelda::New<TNetDrafter>();
  d->Extra = [](TNetDrafter& D) {
    D.SetDrawColor(RGB(255, 255, 255));
    D.ArrowF(TPointF{2, 15}, TPointF{30, 15}, 0.6f, 6, 6);
  };
  auto map = Canvas(40, 40, 0);
  d->DrawTransformed(TPointF{0, 0}, view, 1.0, map.get(), 0, 1.0);
  EXPECT_TRUE(AnyChanged(*map, 0, 2, 14, 5, 16));
}

TEST(QldDrafter, SnappedLinesAndFramesLieOnWholePixels) {
  auto d = TQuelda::New<TNetDrafter>();
  d->Extra = [&](TNetDrafter& D) {
    D.SetDrawColor(RGB(255, 255, 255));
    D.LineSnappedF(TPointF{2.4, 3.4}, TPointF{12.4, 3.4});  // row 3 only
    D.LineF(TPointF{2.4, 30.4}, TPointF{12.4, 30.4});        // spreads over rows 30 and 31
    D.FrameRectF(TPointF{20, 10}, TPointF{30, 20});           // one pixel inside: 21 and 29
  };
  auto map = Canvas(40, 40, 0);
  d->DrawTransformed(TPointF{0, 0}, TRectF{0, 0, 100, 100}, 1.0, map.get(), 0, 1.0);
  EXPECT_TRUE(AnyChanged(*map, 0, 3, 3, 12, 3));
  EXPECT_FALSE(AnyChanged(*map, 0, 0, 2, 19, 2));
  EXPECT_FALSE(AnyChanged(*map, 0, 0, 4, 19, 4));
  EXPECT_TRUE(AnyChanged(*map, 0, 5, 31, 10, 31));
  // The frame: sides on columns 21 and 29 and rows 11 and 19, nothing on
  // the corners given.
  for (int32_t i = 22; i <= 28; ++i) {
    EXPECT_NE(map->GetPixelRGB(i, 11), 0u) << i;
    EXPECT_NE(map->GetPixelRGB(i, 19), 0u) << i;
  }
  for (int32_t j = 12; j <= 18; ++j) {
    EXPECT_NE(map->GetPixelRGB(21, j), 0u) << j;
    EXPECT_NE(map->GetPixelRGB(29, j), 0u) << j;
  }
  EXPECT_FALSE(AnyChanged(*map, 0, 20, 10, 30, 10));
  EXPECT_FALSE(AnyChanged(*map, 0, 20, 10, 20, 20));
  EXPECT_FALSE(AnyChanged(*map, 0, 30, 10, 30, 20));
  EXPECT_FALSE(AnyChanged(*map, 0, 20, 20, 30, 20));
  EXPECT_FALSE(AnyChanged(*map, 0, 22, 12, 28, 18));
}

TEST(QldDrafter, TheContextLivesForOneDrawOnly) {
  auto d = TQuelda::New<TNetDrafter>();
  d->SetFaceOpacity(0.5f);
  d->SetLineOpacity(0.25f);
  d->SetOpacity(0.75f);
  TDraftContext inside;
  d->Extra = [&](TNetDrafter& D) {
    inside = D.Context();
    D.SetDrawColor(RGB(255, 255, 255));
    D.FacePixel(1, 1, 0.5f);
    D.FontPixel(2, 2);
  };
  {
    auto map = Canvas(20, 20, 0);
    d->DrawTransformed(TPointF{3, 4}, TRectF{1, 2, 9, 8}, 2.5, map.get(), 0, 1.0);
    EXPECT_EQ(inside.Target, map.get());
    EXPECT_EQ(inside.OffsetX, 3);
    EXPECT_EQ(inside.OffsetY, 4);
    EXPECT_EQ(inside.Scale, 2.5);
    EXPECT_EQ(inside.ViewRect, (TRectF{1, 2, 9, 8}));
    EXPECT_EQ(inside.FaceAlpha, 0.5f);
    EXPECT_EQ(inside.LineAlpha, 0.25f);
    EXPECT_EQ(inside.OpacityWeight, Low::Round32(0.75 * 65535));
    EXPECT_EQ(map->GetPixelRGB(1, 1), Blended(0, RGB(255, 255, 255), 0.25f));
    EXPECT_EQ(map->GetPixelRGB(2, 2), Blended(0, RGB(255, 255, 255), 0.75f));
    EXPECT_EQ(d->Context().Target, nullptr);
  }
  // The world-scale draw: offset Dst - Src, scale 1, the source area as view.
  {
    auto map = Canvas(20, 20, 0);
    d->DrawTo(5, 6, 10, 20, 7, 3, map.get());
    EXPECT_EQ(inside.Target, map.get());
    EXPECT_EQ(inside.OffsetX, -5);
    EXPECT_EQ(inside.OffsetY, -14);
    EXPECT_EQ(inside.Scale, 1.0);
    EXPECT_EQ(inside.ViewRect, (TRectF{10, 20, 16, 22}));
    EXPECT_EQ(d->Context().Target, nullptr);
  }
  // The map is gone; nothing of the drafter reaches it any more.
  d->Extra = nullptr;
  EXPECT_EQ(d->SetDrawColor(0), nullptr);
  TTag* t = d->AddTag(TPointF{5, 5}, 3);
  d->DrawTag(t, t->Pos);
  d->FacePixel(1, 1, 1);
  d->FontPixel(1, 1);
  d->FillBox(0, 0, 5, 5);
  d->TextAt(0, 0, "1");
  d->RingAt(TPointF{5, 5}, 4, 2, 1);
  d->LineF(TPointF{0, 0}, TPointF{9, 9});
  d->ArrowF(TPointF{0, 0}, TPointF{9, 9}, 1, 3, 3);
  d->LineSnappedF(TPointF{0, 0}, TPointF{9, 9});
  d->FrameRectF(TPointF{0, 0}, TPointF{9, 9});
  d->TargetLine(TPointF{0, 0}, TPointF{9, 9});
  d->TagNet->DrawAll();
  EXPECT_EQ(d->Context().ViewRect, (TRectF{0, 0, 1000000, 1000000}));
}

TEST(QldDrafter, BaseFillPaintsTheAreaFirstInTheWorldPass) {
  auto d = TQuelda::New<TNetDrafter>();
  d->SetSize(10, 10);
  d->SetColor(RGB(0, 0, 200));
  d->SetOpacity(1.0f);
  d->AddTag(TPointF{3, 3}, 7);
  auto plain = Canvas(20, 20, 0);
  d->DrawTo(0, 0, 0, 0, 10, 10, plain.get());
  EXPECT_EQ(plain->GetPixelRGB(8, 8), 0u);
  EXPECT_EQ(plain->GetPixelRGB(3, 3), RGB(210, 210, 210));
  d->BaseFill = true;
  auto filled = Canvas(20, 20, 0);
  d->DrawTo(0, 0, 0, 0, 10, 10, filled.get());
  EXPECT_EQ(filled->GetPixelRGB(8, 8), RGB(0, 0, 200));
  EXPECT_EQ(filled->GetPixelRGB(3, 3), RGB(210, 210, 210));
  EXPECT_EQ(filled->GetPixelRGB(12, 12), 0u);
}

// ---- Bounds, script, founder mode ----------------------------------------------------------

TEST(QldDrafter, BoundsModesAndTheBoundsStatement) {
  auto root = MakeRoot(500, 400, 0);
  TQuelda* parent = AddBox(root, 100, 50, 300, 200);
  auto* d = AddBox<TNetDrafter>(parent, 30, 20, 40.5, 10.5);
  d->SetLocalBoundsF(TRectF{-1, -2, 3, 4});
  struct TCase {
    const char* Script;
    uint8_t Mode;
    TRectF Bounds;
  };
  const std::vector<TCase> cases = {
      {"Bounds(0);", 0, {0, 0, 40, 10}},
      {"Bounds(1);", 1, {-30, -20, 270, 180}},
      {"Bounds(2);", 2, {-1, -2, 3, 4}},
      {"Bounds(3);", 3, {-5, -5, 45, 15}},
      {"bounds( 3 );", 3, {-5, -5, 45, 15}},
      {"Bounds($2);", 2, {-1, -2, 3, 4}},
      {"Bounds(7);", 0, {0, 0, 40, 10}},
      {"Bounds(2);Bounds(-1);", 0, {0, 0, 40, 10}},
      {"Bounds(3);Bounds(x);", 0, {0, 0, 40, 10}},
      {"Bounds(3);Bounds(1.5);", 0, {0, 0, 40, 10}},
      {"Bounds(3);Bounds(4294967297);", 0, {0, 0, 40, 10}},
      {"Bounds(2);Bounds(1,2);", 2, {-1, -2, 3, 4}},  // not the statement: ignored
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Script);
    d->BoundsMode = 0;
    d->SetScript(c.Script);
    EXPECT_EQ(d->BoundsMode, c.Mode);
    EXPECT_EQ(d->GetLocalBoundsF(), c.Bounds);
    EXPECT_EQ(d->GetScript().find("ounds"), std::string::npos) << d->GetScript();
  }
  // Mode 1 without a parent is the own rectangle.
  auto loose = TQuelda::New<TNetDrafter>();
  loose->SetSizeF(12.5, 7.5);
  loose->SetScript("Bounds(1);");
  EXPECT_EQ(loose->GetLocalBoundsF(), (TRectF{0, 0, 12, 7}));
}

TEST(QldDrafter, BoundsChangesReachTheHitIndex) {
  // The hit index keeps bounds of a still scene; a change of Bounds mode or
  // of the rectangle of mode 2 must be counted (the test build stops on a
  // stale index).
  auto root = MakeRoot(500, 400, 0);
  auto* d = AddBox<TNetDrafter>(root, 100, 100, 20, 20);
  d->OnAcceptPointing = &TQuelda::AcceptAlways;
  TPointingMsg msg;
  const TPointF far{300, 300};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(root->HitTest(far, &msg), root.get());
  d->SetScript("Bounds(1);");
  EXPECT_EQ(root->HitTest(far, &msg), d);
  EXPECT_EQ(root->HitTest(far, &msg), d);
  d->SetScript("Bounds(2);");
  EXPECT_EQ(root->HitTest(far, &msg), root.get());
  EXPECT_EQ(root->HitTest(far, &msg), root.get());
  d->SetLocalBoundsF(TRectF{0, 0, 250, 250});
  EXPECT_EQ(root->HitTest(far, &msg), d);
  d->EnterFounder();
  EXPECT_EQ(root->HitTest(TPointF{5, 5}, &msg), d);
  d->LeaveFounder();
  EXPECT_EQ(root->HitTest(TPointF{5, 5}, &msg), root.get());
}

TEST(QldDrafter, FounderModeCatchesEverythingAndRestores) {
  auto root = MakeRoot(400, 300, 0);
  TCanvasScreen screen(root.get(), 400, 300);
  auto* other = AddBox(root, 10, 10, 50, 50);
  other->OnAcceptPointing = &TQuelda::AcceptAlways;
  other->SetZOrder(50);
  auto* d = AddBox<TNetDrafter>(root, 300, 200, 10, 10);
  d->Name = "poly";
  d->SetVisible(false);
  d->SetPaintZ(5);
  TPointingMsg msg;
  msg.Screen = &screen;
  EXPECT_EQ(root->HitTest(TPointF{20, 20}, &msg), other);

  d->EnterFounder();
  EXPECT_EQ(d->Name, "FOUNDER");
  EXPECT_TRUE(d->Visible);
  EXPECT_EQ(d->PaintZ, 10000.0);
  EXPECT_EQ(d->GetLocalBoundsF(), (TRectF{-300, -200, 100, 100}));
  for (TPointF p : {TPointF{20, 20}, TPointF{0, 0}, TPointF{399, 299}}) EXPECT_EQ(root->HitTest(p, &msg), d);
  // Founder mode takes the pointer also from a message without a screen.
  EXPECT_TRUE(d->HitTest(TPointF{-250, -150}, nullptr));

  d->Name = "renamed meanwhile";
  d->LeaveFounder();
  EXPECT_EQ(d->Name, "poly");
  EXPECT_EQ(d->PaintZ, -1.0);  // none, not the 5 it had
  EXPECT_EQ(d->BoundsMode, 0);
  EXPECT_FALSE(d->Founder);
  EXPECT_EQ(root->HitTest(TPointF{20, 20}, &msg), other);
  EXPECT_FALSE(d->HitTest(TPointF{-250, -150}, &msg));
}

TEST(QldDrafter, HitReachOfTagsAndConnectorsFollowsTheZoom) {
  // Tag radius 4 and connector width 3 are screen pixels: in item units the
  // reach is 4 / zoom and 3 / zoom.
  auto root = MakeRoot(1000, 1000, 0);
  TCanvasScreen screen(root.get(), 100, 100);
  auto* d = AddBox<TNetDrafter>(root, 0, 0, 1000, 1000);
  TTag* a = d->AddTag(TPointF{100, 100});
  TTag* b = d->AddTag(TPointF{500, 100});
  d->Join(a, b);
  TPointingMsg msg;
  msg.Screen = &screen;
  for (const double zoom : {0.25, 0.5, 1.0, 2.0, 8.0}) {
    SCOPED_TRACE(zoom);
    screen.SetZoom(zoom);
    const double tag = 4 / zoom, line = 3 / zoom, e = 0.01 / zoom;
    // the tag: straight left of it (beyond the connector's end)
    EXPECT_TRUE(d->HitTest(TPointF{100 - tag + e, 100}, &msg));
    EXPECT_FALSE(d->HitTest(TPointF{100 - tag - e, 100}, &msg));
    // the connector: beside its middle
    EXPECT_TRUE(d->HitTest(TPointF{300, 100 + line - e}, &msg));
    EXPECT_FALSE(d->HitTest(TPointF{300, 100 + line + e}, &msg));
    d->HitConnectors = false;
    EXPECT_FALSE(d->HitTest(TPointF{300, 100 + line - e}, &msg));
    EXPECT_TRUE(d->HitTest(TPointF{100 - tag + e, 100}, &msg));
    d->HitTags = false;
    EXPECT_FALSE(d->HitTest(TPointF{100 - tag + e, 100}, &msg));
    d->HitTags = d->HitConnectors = true;
  }
  // No screen, no zoom: nothing is hit.
  EXPECT_FALSE(d->HitTest(TPointF{100, 100}, nullptr));
  TPointingMsg loose;
  EXPECT_FALSE(d->HitTest(TPointF{100, 100}, &loose));
  // Through the screen's hit test, the acceptance handler is the drafter's.
  screen.SetZoom(1);
  EXPECT_EQ(root->HitTest(TPointF{300, 102}, &msg), d);
  EXPECT_EQ(root->HitTest(TPointF{300, 110}, &msg), root.get());
}

TEST(QldDrafter, ScreenPassDrawsTheNetAtTheScreensScale) {
  // A drafter in a scene is drawn by the screen pass only, at the zoom.
  auto root = MakeRoot(200, 200, RGB(0, 0, 0));
  TCanvasScreen screen(root.get(), 400, 400);
  screen.SetZoom(2);
  auto* d = AddBox<TNetDrafter>(root, 50, 60, 40, 40);
  d->AddTag(TPointF{10, 5}, 7);
  EXPECT_TRUE(d->ScreenPass);
  EXPECT_TRUE(d->GrabsPointer);
  EXPECT_FALSE(d->CoversRect(TRect{0, 0, 1, 1}));
  screen.Paint(TRect{0, 0, 399, 399});
  EXPECT_GE(d->Draws, 1);
  // (50 + 10, 60 + 5) x 2 = (120, 130): the centre of the Id 7 look.
  EXPECT_EQ(screen.At(120, 130), RGB(210, 210, 210));
  EXPECT_EQ(screen.At(118, 128), kDark);
  EXPECT_EQ(screen.At(123, 130), RGB(0, 0, 0));
  EXPECT_EQ(d->Context().Target, nullptr);
}

TEST(QldDrafter, LeavingPutsTheDefaultCursorBack) {
  TFakeCursors cursors;
  auto root = MakeRoot(200, 200, 0);
  TCanvasScreen screen(root.get(), 200, 200);
  auto* d = AddBox<TNetDrafter>(root, 0, 0, 200, 200);
  d->AddTag(TPointF{50, 50});
  TQuelda* other = AddBox(root, 150, 150, 40, 40);
  other->OnAcceptPointing = &TQuelda::AcceptAlways;
  other->SetZOrder(1);
  TPointingMsg msg;
  msg.Screen = &screen;
  Send(screen, msg, Move(50, 50));
  EXPECT_EQ(screen.HoverItem, d);
  Cursors::Set(Cursors::crHandPoint);
  cursors.Sets.clear();
  Send(screen, msg, Move(160, 160));
  EXPECT_EQ(screen.HoverItem, other);
  EXPECT_EQ(cursors.Sets, (std::vector<Cursors::TCursor>{Cursors::crDefault}));
  EXPECT_EQ(cursors.Now, Cursors::crDefault);
}
