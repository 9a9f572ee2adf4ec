#include <gtest/gtest.h>

#include <cstring>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "foundation/Low.h"
#include "foundation/pixelmap.h"
#include "items/Quelda.h"
#include "items/QldVirtualImgPictures.h"
#include "tests/items/ScreenKit.h"
#include "tests/items/VirtualImgKit.h"

namespace {

// A scene with plain items, opaque and translucent, nested, and a pattern
// item that makes every source position visible.
struct Scene {
  TQueldaPtr root = MakeRoot(2000, 1500, 0xF0F0F0);
  Scene() {
    for (int i = 0; i < 60; ++i) {
      TQuelda* q = root->NewChild<TQuelda>("");
      q->SetPosF(37 + (i % 10) * 191, 23 + (i / 10) * 233);
      q->SetSize(150 + i, 120 + 2 * i);
      q->SetColor(static_cast<TColor>(0x101010 * (i % 15) + 0x0A0B0C * (i % 7)));
      if (i % 3 == 0) q->SetOpacity(0.35f + 0.01f * i);
      if (i % 4 == 0) {
        TQuelda* c = q->NewChild<TQuelda>("");
        c->SetPosF(11, 13);
        c->SetSize(40, 30);
        c->SetColor(0x00FFFF);
      }
    }
    auto* p = root->NewChild<TPatternItem>("");
    p->SetPosF(700, 400);
    p->SetSize(600, 500);
    auto* over = p->NewChild<TQuelda>("");
    over->SetPosF(50, 50);
    over->SetSize(90, 70);
    over->SetColor(0x2040FF);
    over->SetOpacity(0.6f);
  }
};

} // namespace

TEST(OnScreen, NewScreenAndSizes) {
  TOnScreen s;
  EXPECT_EQ(s.Zoom, 1.0);
  EXPECT_EQ(s.BackColor, 0xFFFFFFu);
  EXPECT_EQ(s.FitMode, 1);
  EXPECT_EQ(s.DirtyRect, TOnScreen::EmptyDirty);
  s.SetSize(130, 64);
  EXPECT_EQ(s.TileCols, 3);
  EXPECT_EQ(s.TileRows, 1);
  EXPECT_TRUE(s.TileDirty(2, 0));
  EXPECT_FALSE(s.TileDirty(3, 0));
  EXPECT_EQ(s.DirtyRect, (TRectF{0, 0, 130, 64}));
  EXPECT_EQ(s.GetClientRect(), (TRect{0, 0, 129, 63}));
  s.SetSize(-5, 1 << 30);
  EXPECT_EQ(s.Width, 0);
  EXPECT_EQ(s.Height, TOnScreen::MaxSide);
  s.Zoom = 2;
  EXPECT_EQ(s.Margin(), 1.75);
  s.Zoom = 0.5;
  EXPECT_EQ(s.Margin(), 4.0);
  // Update without a root paints nothing and leaves the state alone.
  TCanvasScreen c;
  c.SetSize(10, 10);
  c.Update();
  EXPECT_TRUE(c.Presented.empty());
}

TEST(OnScreen, ZoomFitsByMode) {
  auto root = MakeRoot(200, 100, 0);
  TOnScreen s;
  std::vector<double> heard;
  s.OnZoom = [&](double z) { heard.push_back(z); };
  s.SetRoot(root.get());  // fit mode 1: the screen takes the root's size
  EXPECT_EQ(s.Width, 200);
  EXPECT_EQ(root->Screen, &s);
  s.SetZoom(1.5);
  EXPECT_EQ(s.Width, 300);
  EXPECT_EQ(s.Height, 150);
  for (double bad : {0.0, -1.0, double(NAN), double(INFINITY)}) s.SetZoom(bad);
  EXPECT_EQ(s.Zoom, 1.5);
  EXPECT_EQ(heard, (std::vector<double>{1.5}));
  s.SetFitMode(2);  // the root takes the screen's size over the zoom
  s.SetSize(90, 60);
  s.SetZoom(3);
  EXPECT_EQ(root->W, 30);
  EXPECT_EQ(root->H, 20);
  s.SetFitMode(3);  // fit mode 3 does not re-fit on SetZoom
  s.SetZoom(10);
  EXPECT_EQ(s.Zoom, 10);
  EXPECT_EQ(s.Width, 90);
  root->FitScreen();
  EXPECT_EQ(s.Width, 300);
}

TEST(OnScreen, PaintsAtZoomOneTwoAndHalf) {
  auto root = MakeRoot(64, 48, 0xFFFFFF);
  // Black columns at even world x between 10 and 19, rows 10..19.
  for (int x = 10; x < 20; x += 2) AddBox(root, x, 10, 1, 10);
  TCanvasScreen s;
  s.SetRoot(root.get());
  struct Case {
    double zoom;
    int32_t x, y;
    TColor want;
  };
  const Case cases[] = {
      {1, 10, 10, 0x000000}, {1, 11, 10, 0xFFFFFF}, {1, 9, 15, 0xFFFFFF}, {1, 18, 19, 0x000000},
      {2, 20, 20, 0x000000}, {2, 21, 21, 0x000000}, {2, 22, 20, 0xFFFFFF}, {2, 39, 39, 0xFFFFFF},
      {2, 37, 39, 0x000000}, {0.5, 5, 5, 0x7F7F7F}, {0.5, 9, 9, 0x7F7F7F}, {0.5, 10, 5, 0xFFFFFF},
      {0.5, 4, 5, 0xFFFFFF},
  };
  for (const Case& c : cases) {
    s.SetSize(static_cast<int32_t>(64 * c.zoom), static_cast<int32_t>(48 * c.zoom));
    s.Zoom = c.zoom;
    s.Presented.clear();
    s.Redraw();
    ASSERT_EQ(s.Presented.size(), 1u);
    EXPECT_EQ(s.At(c.x, c.y), c.want) << "zoom " << c.zoom << " at " << c.x << ", " << c.y;
  }
}

TEST(OnScreen, ReducedViewsMatchThePlainWholeBufferPaint) {
  Scene scene;
  TCanvasScreen s(scene.root.get(), 72, 54);
  TQuelda* target = scene.root->FirstChild();
  struct Case {
    double zoom;
    bool draft;
    bool smallBands;  // sampled passes of a few rows each
  };
  const Case cases[] = {{0.9, false, false},  {0.5, false, true},  {0.3, false, false}, {0.25, false, true},
                        {0.1, false, false},  {0.05, false, true}, {0.036, false, false}, {0.036, true, true},
                        {0.3, true, false},   {1, false, false},   {2.5, false, false},  {1, true, false},
                        {0.77, true, true}};
  for (const Case& c : cases) {
    for (double frac : {0.0, 0.375}) {
      s.Zoom = c.zoom;
      s.SetDraftMode(c.draft);
      s.SampleBandPixels = c.smallBands ? 500 : int64_t{1} << 20;
      // A view target at a fractional place shifts the sampling.
      s.SetViewTarget(frac != 0 ? target : nullptr);
      target->X = 37 + frac;
      const TRect area{3, 5, 70, 50};
      s.Paint(area);
      auto want = PlainPaint(s, scene.root.get(), area);
      TPixelMapRGB got;
      got.SetBoundsRect(area);
      got.CopyRect(area.Left, area.Top, 0, 0, got.Width(), got.Height(), s.Canvas);
      EXPECT_TRUE(SamePixels(got, *want)) << "zoom " << c.zoom << (c.draft ? " draft" : "") << " frac " << frac;
    }
  }
}

// A screen keeps its painting buffers from one paint to the next, through
// sizes up and down, zooms, and roots that cover the whole screen or part
// of it: every paint shows what a new screen shows.
TEST(OnScreen, KeptBuffersPaintAsANewScreen) {
  Scene scene;
  auto small = MakeRoot(70, 50, 0x336699);
  AddBox(small, 5, 5, 20, 10, 0xCC0000)->SetOpacity(0.5f);
  AddBox<TPatternItem>(small, 30, 20, 30, 25);
  TQuelda* target = scene.root->FirstChild();
  TCanvasScreen s;
  struct Case {
    bool small;
    int32_t w, h;
    double zoom, x;  // x: the first item's place, a view target's fraction
  };
  const Case cases[] = {{false, 90, 70, 1, 37},   {false, 60, 95, 1, 37.5},  {true, 90, 70, 1, 37},
                        {false, 120, 40, 1, 120.4}, {false, 90, 70, 2.5, 37}, {true, 50, 50, 1, 37.5},
                        {false, 90, 70, 0.25, 37},  {true, 130, 80, 2, 37},  {false, 130, 80, 1, 37.25},
                        {true, 40, 30, 1, 37},      {false, 40, 30, 1, 37}};
  for (const Case& c : cases) {
    TQuelda* root = c.small ? small.get() : scene.root.get();
    target->X = c.x;
    TCanvasScreen fresh(root, c.w, c.h);
    for (TCanvasScreen* screen : {&s, &fresh}) {
      if (screen->Root != root) screen->SetRoot(root);
      screen->SetSize(c.w, c.h);
      screen->Zoom = c.zoom;
      screen->SetViewTarget(c.small ? nullptr : target);
      screen->Canvas.SetColor(0xFF00FF);
      screen->Canvas.Clear();
      screen->Redraw();
      screen->SetViewTarget(nullptr);
    }
    EXPECT_TRUE(SamePixels(s.Canvas, fresh.Canvas))
        << (c.small ? "small root, " : "") << c.w << " x " << c.h << " at zoom " << c.zoom << ", x " << c.x;
    fresh.SetRoot(nullptr);
  }
  s.SetRoot(nullptr);
}

TEST(OnScreen, BandsKeepMemoryBoundedAtAnyZoom) {
  // A world of 40 000 x 30 000 units seen whole on 400 x 300 pixels: a
  // single world buffer would hold 1.2 G pixels, over the map size limit.
  auto root = MakeRoot(40000, 30000, 0xFFFFFF);
  TQuelda* left = root->NewChild<TQuelda>("");
  left->SetSize(20000, 30000);
  left->SetColor(0x0000FF);
  AddBox(root, 30000, 15000, 400, 400, 0x00FF00);  // a dot
  TCanvasScreen s(root.get(), 400, 300);
  s.Zoom = 0.01;
  s.BandPixels = 400 * 64;  // several presented bands
  s.Presented.clear();
  s.Redraw();
  EXPECT_GE(s.Presented.size(), 4u);
  EXPECT_EQ(s.At(10, 10), 0x0000FFu);
  EXPECT_EQ(s.At(390, 10), 0xFFFFFFu);
  EXPECT_EQ(s.At(302, 152), 0x00FF00u);
  // Draft mode takes one sample per pixel the same way.
  s.SetDraftMode(true);
  s.Redraw();
  EXPECT_EQ(s.At(302, 152), 0x00FF00u);
  s.SetDraftMode(false);
  // Zooms far below any sensible floor still paint without trouble.
  // One of the four samples of pixel (0, 0) is on the root, the others
  // beyond it in the back colour.
  s.Zoom = 1e-7;
  s.Redraw();
  EXPECT_EQ(s.At(0, 0), 0xBFBFFFu);
}

// A pile of opaque items larger than what is shown (a file of many
// screen-sized pictures), at the world's origin and one unit off it: at
// every zoom only the highest is painted, though the world pass paints a
// margin around what the screen reads, and off the origin none covers all
// that is shown.
TEST(OnScreen, OfAPileOfOpaqueItemsOnlyTheHighestIsPainted) {
  for (const double at : {0.0, 1.0}) {
    auto root = MakeRoot(400, 300, 0xF0F0F0);
    std::vector<TCountingItem*> below;
    for (int i = 0; i < 5; ++i) below.push_back(AddBox<TCountingItem>(root, at, at, 400, 300, 0x101010u * (i + 1)));
    auto* top = AddBox<TCountingItem>(root, at, at, 400, 300, 0x2040FF);
    TCanvasScreen s(root.get(), 80, 60);
    struct Case {
      double zoom;
      bool draft;
    };
    for (const Case& c : {Case{1, false}, Case{2, false}, Case{3, true}, Case{0.5, false}, Case{0.3, true}}) {
      SCOPED_TRACE(testing::Message() << "at " << at << ", zoom " << c.zoom);
      s.Zoom = c.zoom;
      s.SetDraftMode(c.draft);
      for (TCountingItem* q : below) q->Draws = 0;
      top->Draws = 0;
      s.Redraw();
      for (TCountingItem* q : below) EXPECT_EQ(q->Draws, 0);
      EXPECT_GT(top->Draws, 0);
      // Off the origin the root shows in the corner pixel.
      if (at == 0)
        EXPECT_EQ(s.At(0, 0), 0x2040FFu);
      else
        EXPECT_NE(s.At(0, 0), 0x2040FFu);
      EXPECT_EQ(s.At(79, 59), 0x2040FFu);
    }
  }
}

TEST(OnScreen, NothingPreparedShowsTheBackColour) {
  auto root = MakeRoot(100, 100, 0x0000FF);
  root->PrepareTarget = false;
  TCanvasScreen s(root.get(), 100, 100);
  for (double z : {1.0, 2.0, 0.5}) {
    s.Zoom = z;
    s.BackColor = 0x00FF00;
    s.Redraw();
    EXPECT_EQ(s.At(50, 50), 0x00FF00u) << z;
  }
}

TEST(OnScreen, PaintClipsToClientAndRoot) {
  auto root = MakeRoot(50, 50, 0x0000FF);
  TCanvasScreen s(root.get(), 200, 100);
  s.Presented.clear();
  s.Paint(TRect{-10, -10, 300, 5});
  ASSERT_EQ(s.Presented.size(), 1u);
  EXPECT_EQ(s.Presented[0], (TRect{0, 0, 199, 5}));
  s.Paint(TRect{300, 300, 400, 400});  // off the screen
  s.Paint(TRect{100, 60, 199, 99});    // beside the root
  EXPECT_EQ(s.Presented.size(), 1u);
  s.ClipToRoot = false;
  s.Paint(TRect{100, 60, 199, 99});
  EXPECT_EQ(s.Presented.size(), 2u);
  EXPECT_EQ(s.At(150, 80), 0xFFFFFFu);  // the root paints only its own area
}

TEST(OnScreen, UpdateRepaintsTheDirtyRectangleOrTiles) {
  auto root = MakeRoot(300, 200, 0xFFFFFF);
  TQuelda* q = AddBox(root, 100, 70, 10, 10);
  TCanvasScreen s(root.get(), 300, 200);
  s.Zoom = 2;
  s.Redraw();
  s.Presented.clear();
  q->Invalidate();
  // World (100, 70)..(110, 80) at zoom 2, tiles grown by Round(1.75) = 2.
  EXPECT_EQ(s.DirtyRect, (TRectF{200, 140, 220, 160}));
  EXPECT_TRUE(s.TileDirty(3, 2));
  EXPECT_FALSE(s.TileDirty(2, 2));
  s.Update();
  ASSERT_EQ(s.Presented.size(), 1u);
  EXPECT_EQ(s.Presented[0], (TRect{198, 138, 222, 162}));  // grown by the margin 1.75, rounded
  EXPECT_EQ(s.DirtyRect, TOnScreen::EmptyDirty);
  EXPECT_FALSE(s.TileDirty(3, 2));
  s.Update();
  EXPECT_EQ(s.Presented.size(), 1u);

  s.UpdateMode = 1;
  s.Presented.clear();
  q->InvalidateRectF(TRectF{-40, 0, -30, 1});  // world (60, 70): tiles (1, 2) and (2, 2)
  s.Update();
  ASSERT_EQ(s.Presented.size(), 2u);
  EXPECT_EQ(s.Presented[0], (TRect{64, 128, 130, 194}));
  EXPECT_EQ(s.Presented[1], (TRect{128, 128, 194, 194}));
  s.UpdateMode = 7;  // any other mode: nothing
  q->Invalidate();
  s.Update();
  EXPECT_EQ(s.Presented.size(), 2u);
}

// Small changes far apart repaint about themselves, not what lies between
// them; near ones are painted as one; past the cap, their bounds are.
TEST(OnScreen, UpdateRepaintsEachDirtyAreaMergingNearOnes) {
  auto root = MakeRoot(600, 400, 0xFFFFFF);
  TCanvasScreen s(root.get(), 600, 400);
  s.Redraw();
  const auto inside = [](const TRectF& A, const TRect& B) {
    return B.Left <= A.Left && B.Top <= A.Top && B.Right >= A.Right && B.Bottom >= A.Bottom;
  };
  const auto area = [](const TRect& R) { return int64_t{R.Right - R.Left + 1} * (R.Bottom - R.Top + 1); };
  const auto cell = [](int K) {
    const double x = 10 + (K % 6) * 100, y = 10 + (K / 6) * 130;
    return TRectF{x, y, x + 10, y + 10};
  };
  struct Case {
    const char* what;
    std::vector<TRectF> changes;
    size_t painted;   // rectangles presented
    int64_t most;     // pixels presented at most
  };
  std::vector<TRectF> many;
  for (int k = 0; k < static_cast<int>(TOnScreen::MaxDirtyAreas) + 1; ++k) many.push_back(cell(k));
  const Case cases[] = {
      {"two far apart", {TRectF{10, 10, 20, 20}, TRectF{570, 370, 580, 380}}, 2, 2 * 17 * 17},
      {"two near, one far", {TRectF{10, 10, 20, 20}, TRectF{45, 10, 55, 20}, TRectF{570, 370, 580, 380}}, 2,
       52 * 17 + 17 * 17},
      {"a chain of near ones, in any order",
       {TRectF{10, 10, 20, 20}, TRectF{220, 10, 230, 20}, TRectF{115, 10, 125, 20}, TRectF{45, 10, 55, 20},
        TRectF{80, 10, 90, 20}, TRectF{150, 10, 160, 20}, TRectF{185, 10, 195, 20}},
       1, 227 * 17},
      {"more than the cap", many, 1, 600 * 400},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    s.Presented.clear();
    for (const TRectF& r : k.changes) root->InvalidateRectF(r);
    s.Update();
    ASSERT_EQ(s.Presented.size(), k.painted);
    int64_t pixels = 0;
    for (const TRect& p : s.Presented) pixels += area(p);
    EXPECT_LE(pixels, k.most);
    for (const TRectF& r : k.changes) {
      bool covered = false;
      for (const TRect& p : s.Presented) covered = covered || inside(r, p);
      EXPECT_TRUE(covered) << r.Left << "," << r.Top;
    }
  }

  // What the areas show is what a whole repaint shows: boxes moved in two
  // corners.
  TQuelda* a = AddBox(root, 20, 20, 10, 10);
  TQuelda* b = AddBox(root, 550, 350, 10, 10);
  s.Redraw();
  for (TQuelda* q : {a, b}) {
    q->Invalidate();
    q->SetPosF(q->X + 7, q->Y - 5);
    q->Invalidate();
  }
  s.Presented.clear();
  s.Update();
  EXPECT_EQ(s.Presented.size(), 2u);
  TPixelMapRGB shown;
  shown.SetSize(s.Canvas.Width(), s.Canvas.Height());
  shown.CopyBitsFrom(s.Canvas);
  s.Redraw();
  for (int32_t y = 0; y < 400; ++y)
    ASSERT_EQ(0, std::memcmp(shown.ScanLine(y), s.Canvas.ScanLine(y), 600 * 3)) << "row " << y;
}

// An item that invalidates itself while it paints, as a picture that finds
// its pixels only when asked for them.
class TLateItem : public TQuelda {
public:
  using TQuelda::TQuelda;
  void DrawTo(int32_t DstX, int32_t DstY, int32_t SrcX, int32_t SrcY, int32_t AW, int32_t AH,
              TPixelMapRGB* Target) override {
    TQuelda::DrawTo(DstX, DstY, SrcX, SrcY, AW, AH, Target);
    if (!Loaded) {
      Loaded = true;
      Refresh();
    }
  }
  bool Loaded = false;
};

TEST(OnScreen, InvalidationsWhilePaintingWaitForTheNextUpdate) {
  auto root = MakeRoot(100, 100, 0xFFFFFF);
  AddBox<TLateItem>(root, 10, 10, 5, 5);
  TCanvasScreen s(root.get(), 100, 100);
  s.Presented.clear();
  s.Update();
  EXPECT_EQ(s.Presented.size(), 1u);
  EXPECT_EQ(s.DirtyRect, (TRectF{10, 10, 15, 15}));
  s.Update();
  EXPECT_EQ(s.Presented.size(), 2u);
  EXPECT_EQ(s.DirtyRect, TOnScreen::EmptyDirty);
}

TEST(OnScreen, DraftModeRepaintsTheGestureAtFullQualityWhenItEnds) {
  auto root = MakeRoot(64, 64, 0xFFFFFF);
  for (int x = 0; x < 64; x += 2) AddBox(root, x, 0, 1, 64);  // black columns
  TCanvasScreen s(root.get(), 32, 32);
  s.Zoom = 0.5;
  s.Redraw();
  EXPECT_EQ(s.At(3, 3), 0x7F7F7Fu);  // 2 x 2 average
  s.SetDraftMode(true);
  EXPECT_TRUE(QueldeLow::IsRectFEmpty(s.DraftRect));
  root->FirstChild()->Refresh();  // world (0, 0)..(1, 64)
  root->FirstChild()->NextSibling()->Invalidate();
  s.Update();
  EXPECT_EQ(s.At(0, 3), 0x000000u);  // nearest neighbour while drafting
  EXPECT_EQ(s.At(10, 3), 0x7F7F7Fu);
  EXPECT_EQ(s.DraftRect, (TRectF{0, 0, 1.5, 32}));
  s.Presented.clear();
  s.SetDraftMode(false);
  ASSERT_EQ(s.Presented.size(), 1u);
  EXPECT_EQ(s.At(0, 3), 0x7F7F7Fu);
  // In tile mode the end of a gesture repaints its tiles too.
  s.UpdateMode = 1;
  s.SetDraftMode(true);
  root->FirstChild()->Refresh();
  s.SetDraftMode(false);
  EXPECT_EQ(s.At(0, 3), 0x7F7F7Fu);
}

TEST(OnScreen, ScrollMovesPixelsAndPaintsTheStrips) {
  auto root = MakeRoot(400, 300, 0xFFFFFF);
  TQuelda* mat = root->NewChild<TQuelda>("");  // the panned item
  mat->SetSize(400, 300);
  mat->SetColor(0xEEEEEE);
  TQuelda* mark = AddBox(mat, 50, 40, 10, 10, 0x0000FF);
  TCanvasScreen s(root.get(), 200, 150);
  s.SetViewTarget(mat);
  s.Redraw();
  ASSERT_EQ(s.At(55, 45), 0x0000FFu);

  struct Case {
    int32_t dx, dy;
    TRect src, dst;
  };
  const Case cases[] = {
      {7, 3, {0, 0, 192, 146}, {7, 3, 199, 149}},
      {-7, -3, {7, 3, 199, 149}, {0, 0, 192, 146}},
      {0, 0, {0, 0, 199, 149}, {0, 0, 199, 149}},
  };
  for (const Case& c : cases) {
    s.Scrolls.clear();
    s.Presented.clear();
    mat->SetPosF(mat->X + c.dx, mat->Y + c.dy);  // as a pan does: moved, not invalidated
    s.Scroll(c.dx, c.dy);
    ASSERT_EQ(s.Scrolls.size(), 1u);
    EXPECT_EQ(s.Scrolls[0].first, c.src);
    EXPECT_EQ(s.Scrolls[0].second, c.dst);
    ASSERT_EQ(s.Presented.size(), 2u);  // two strips, grown by the margin 2.5
    // The whole screen now shows the moved scene as a full paint would.
    TPixelMapRGB moved;
    moved.SetSize(200, 150);
    moved.CopyBitsFrom(s.Canvas);
    s.Redraw();
    EXPECT_TRUE(SamePixels(moved, s.Canvas)) << c.dx << ", " << c.dy;
  }
  // Scroll(0, 0) paints only thin bands along the top and the left edge.
  s.Presented.clear();
  s.Scroll(0, 0);
  ASSERT_EQ(s.Presented.size(), 2u);
  EXPECT_EQ(s.Presented[0], (TRect{0, 0, 199, 2}));
  EXPECT_EQ(s.Presented[1], (TRect{0, 0, 2, 149}));

  // An area invalidated but not yet painted moves along and is painted later.
  s.Redraw();
  mark->SetColor(0x00FF00);
  mark->Invalidate();
  const TRectF pending = s.DirtyRect;
  mat->SetPosF(mat->X + 20, mat->Y);
  s.Scroll(20, 0);
  EXPECT_EQ(s.DirtyRect, (TRectF{pending.Left + 20, pending.Top, pending.Right + 20, pending.Bottom}));
  s.Update();
  const TPoint at{Low::Floor32(mat->X) + 55, Low::Floor32(mat->Y) + 45};
  EXPECT_EQ(s.At(at.X, at.Y), 0x00FF00u);
}

TEST(OnScreen, ZoomToViewAndZoomAt) {
  auto root = MakeRoot(1000, 1000, 0xFFFFFF);
  TQuelda* mat = root->NewChild<TQuelda>("");
  mat->SetSize(400, 200);
  TQuelda* far = AddBox(mat, -100, 0, 100, 100);
  TCanvasScreen s(root.get(), 250, 100);
  s.SetViewTarget(mat);
  // Tree bounds (-100, 0, 400, 200): 500 x 200 on 250 x 100.
  s.ZoomToView(0);
  EXPECT_EQ(s.Zoom, 0.5);
  EXPECT_EQ(mat->GetPosF(), (TPointF{100, 0}));
  s.ZoomToView(1);
  EXPECT_EQ(s.Zoom, 0.5);
  s.ZoomToView(2);
  EXPECT_DOUBLE_EQ(s.Zoom, 0.4);
  EXPECT_DOUBLE_EQ(mat->X, (250 / 0.4 - 500) / 2 + 100);

  // Pivot stays on its screen pixel.
  s.FitSubMode = 0;
  const TPointF pivot{30, 40};
  const TPointF before{(mat->X + pivot.X) * s.Zoom, (mat->Y + pivot.Y) * s.Zoom};
  EXPECT_TRUE(s.ZoomAt(pivot, 3));
  EXPECT_EQ(s.Zoom, 3);
  EXPECT_NEAR((mat->X + pivot.X) * 3, before.X, 1e-9);
  EXPECT_NEAR((mat->Y + pivot.Y) * 3, before.Y, 1e-9);
  const TPointF kept = mat->GetPosF();
  EXPECT_FALSE(s.ZoomAt(pivot, 3));  // the same zoom: nothing moves
  EXPECT_EQ(mat->GetPosF(), kept);
  // Below the floor (min(250/400, 100/200) = 0.5) the zoom becomes the floor.
  EXPECT_TRUE(s.ZoomAt(pivot, 0.01));
  EXPECT_EQ(s.Zoom, 0.5);
  s.FitSubMode = 1;
  EXPECT_TRUE(s.ZoomAt(pivot, 0.01));
  EXPECT_EQ(s.Zoom, 0.625);
  s.FitSubMode = 2;  // t = min(500/400, 200/200) = 1
  EXPECT_TRUE(s.ZoomAt(pivot, 0.01));
  EXPECT_EQ(s.Zoom, 0.5);
  EXPECT_FALSE(s.ZoomAt(pivot, NAN));
  EXPECT_EQ(s.Zoom, 0.5);

  // ClampView raises a zoom below the floor; in fit mode 3 it fits first.
  s.FitSubMode = 0;
  s.Zoom = 0.1;
  s.ClampView();
  EXPECT_EQ(s.Zoom, 0.5);
  s.FitMode = 3;
  s.SetFitSubMode(2);
  EXPECT_DOUBLE_EQ(s.Zoom, 0.5);  // fitted at 0.4, then raised to the floor

  // Zero or negative sizes change nothing.
  struct Case {
    int32_t sw, sh;
    double mw, mh;
  };
  for (const Case& c : {Case{0, 100, 400, 200}, Case{250, -1, 400, 200}, Case{250, 100, 0, 200}}) {
    s.FitMode = 0;
    s.SetSize(c.sw, c.sh);
    mat->SetSizeF(c.mw, c.mh);
    far->SetVisible(false);
    mat->SetPosF(7, 7);
    s.Zoom = 0.3;
    s.ZoomToView(0);
    EXPECT_EQ(s.Zoom, 0.3);
    EXPECT_EQ(mat->GetPosF(), (TPointF{7, 7}));
    EXPECT_TRUE(s.ZoomAt(TPointF{0, 0}, 0.2));  // no floor to raise it
    EXPECT_EQ(s.Zoom, 0.2);
  }
  // Without a view target ZoomToView fits the root.
  s.SetViewTarget(nullptr);
  s.SetSize(500, 250);
  s.ZoomToView(0);
  EXPECT_EQ(s.Zoom, 0.25);
  EXPECT_FALSE(s.ZoomAt(TPointF{}, 2));
  EXPECT_EQ(s.GetViewRectF(), (TRectF{0, 0, 2000, 1000}));
}

TEST(OnScreen, RootAndViewTargetReferencesAreCleared) {
  {
    // A screen without a root goes quietly.
    TOnScreen lone;
  }
  auto root = MakeRoot(10, 10, 0);
  TQuelda* mat = root->NewChild<TQuelda>("");
  {
    TOnScreen s;
    s.SetRoot(root.get());
    s.SetViewTarget(mat);
    EXPECT_EQ(mat->ViewTargetOf, &s);
  }
  EXPECT_EQ(root->Screen, nullptr);
  EXPECT_EQ(mat->ViewTargetOf, nullptr);

  TOnScreen a, b;
  a.SetRoot(root.get());
  a.SetViewTarget(mat);
  b.SetRoot(root.get());  // an item roots one screen at a time
  EXPECT_EQ(a.Root, nullptr);
  EXPECT_EQ(root->Screen, &b);
  b.SetViewTarget(mat);
  EXPECT_EQ(a.ViewTarget(), nullptr);
  TQuelda::DeleteItem(mat);
  EXPECT_EQ(b.ViewTarget(), nullptr);
  root.reset();
  EXPECT_EQ(b.Root, nullptr);
  // AttachScreen hands the item to the screen.
  auto other = MakeRoot(5, 5, 0);
  other->AttachScreen(&a);
  EXPECT_EQ(a.Root, other.get());
  other->AttachScreen(nullptr);
  EXPECT_EQ(a.Root, nullptr);
  EXPECT_EQ(other->Screen, nullptr);
}

TEST(OnScreen, CreateRootPaintsItAtOnce) {
  TCanvasScreen s;
  s.SetSize(20, 20);
  TQueldaPtr root = s.CreateRoot(TQueldaClass::Of<TQuelda>(), "size(20,20);col(0,0,255);opq(1);");
  EXPECT_EQ(s.Root, root.get());
  ASSERT_EQ(s.Presented.size(), 1u);
  EXPECT_EQ(s.At(5, 5), 0xFF0000u);
  s.Presented.clear();
  s.SetBackColor(0x123456);  // updates what is dirty only
  EXPECT_TRUE(s.Presented.empty());
}

TEST(OnScreen, RenderToPixelMapShowsOnlyScreenPassItems) {
  auto root = MakeRoot(100, 100, 0x0000FF);
  auto* v = AddBox<TScreenPassItem>(root, 10, 10, 10, 10, 0x00FF00);
  TOnScreen s;
  EXPECT_EQ(s.RenderToPixelMap(TRectF{0, 0, 50, 50}, TRect{0, 0, 99, 99}, 2), nullptr);
  s.SetRoot(root.get());
  s.BackColor = 0x777777;
  auto map = s.RenderToPixelMap(TRectF{0, 0, 50, 50}, TRect{5, 5, 104, 104}, 2);
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->OriginX, 5);
  EXPECT_EQ(map->Width(), 100);
  EXPECT_EQ(map->GetPixelRGB(0, 0), 0x777777u);
  EXPECT_EQ(map->GetPixelRGB(20, 20), 0x00FF00u);
  EXPECT_EQ(v->Draft, 2);
}

// A pixel's content must not depend on the rectangle it is repainted in:
// a repaint of any part of the screen shows exactly what a paint of the
// whole screen shows there, for the world-scale pass (a pattern item and
// plain boxes) and for the screen pass (a picture), at zooms whose
// reciprocals are not exact binary fractions, with the view target at whole
// and fractional places.
TEST(OnScreen, APartialRepaintEqualsTheSameAreaOfAFullPaint) {
  auto root = MakeRoot(3000, 2000, 0xF0F0F0);
  TQuelda* mat = AddBox(root, 0, 0, 3000, 2000, 0xE8E8E8);
  auto* pattern = AddBox<TPatternItem>(mat, 13, 7, 260, 190);
  AddBox(pattern, 20, 30, 17, 11, 0x2040FF)->SetOpacity(0.6f);
  for (int i = 0; i < 12; ++i) AddBox(mat, 300 + 23 * i, 11 + 17 * i, 9 + i, 5 + 2 * i, 0x101010u * (i + 1));
  auto* picture = mat->NewChild<TQldVImg>("orgbox(0,0,120,90,1);");
  picture->TakeMap(VirtualTest::PatternMap(40, 30));
  picture->SetPosF(131.3, 97.6);
  picture->SetVisible(true);
  picture->FitContent();

  TCanvasScreen s(root.get(), 331, 257);
  s.SetViewTarget(mat);
  struct Case {
    double zoom;
    double x, y;  // the view target's place
    bool draft;
  };
  const Case cases[] = {{1.5, 0, 0, false},      {3, 0, 0, false},      {1.5, -7.37, -3.81, false},
                        {3, -11.62, -5.14, false}, {1.5, -2.5, -4.5, true}, {3, 0, 0, true},
                        {0.6, -3.3, -1.7, false}, {0.3, 0, 0, false},    {1, -0.5, -0.25, false}};
  for (const Case& c : cases) {
    s.Zoom = c.zoom;
    mat->X = c.x;
    mat->Y = c.y;
    s.SetDraftMode(c.draft);
    s.Redraw();
    TPixelMapRGB full;
    full.SetSize(s.Canvas.Width(), s.Canvas.Height());
    full.CopyBitsFrom(s.Canvas);
    for (int32_t left = 0; left < 9; ++left)
      for (int32_t top : {0, 1, 2, 5, 8}) {
        const TRect r{left * 7 + 1, top * 11 + 3, left * 7 + 1 + 29 + left, top * 11 + 3 + 23 + top};
        s.Canvas.SetColor(0xFF00FF);
        s.Canvas.Clear();
        s.Paint(r);
        TPixelMapRGB got, want;
        got.SetBoundsRect(r);
        want.SetBoundsRect(r);
        got.CopyRect(r.Left, r.Top, 0, 0, got.Width(), got.Height(), s.Canvas);
        want.CopyRect(r.Left, r.Top, 0, 0, want.Width(), want.Height(), full);
        ASSERT_TRUE(SamePixels(got, want)) << "zoom " << c.zoom << " at (" << c.x << ", " << c.y << ")"
                                           << (c.draft ? " draft" : "") << ", rectangle " << r.Left << ", "
                                           << r.Top;
      }
  }
}
