#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <tuple>
#include <functional>
#include <string>
#include <vector>

#include "foundation/QldIoFiles.h"
#include "foundation/QldIoPictures.h"
#include "items/SimpleQuelde.h"
#include "tests/items/PointingKit.h"
#include "tests/items/ScreenKit.h"
#include "tests/support/PlatformFakes.h"
#include "tests/support/TestEnv.h"

namespace {

using Bgr = std::array<uint8_t, 3>;

Bgr PixelAt(const TPixelMapRGB& M, int32_t X, int32_t Y) {
  const uint8_t* p = M.PixelAddr(X, Y);
  return Bgr{p[0], p[1], p[2]};
}

// A W x H target whose every pixel is blue 200, green 100, red 0.
std::unique_ptr<TPixelMapRGB> Backdrop(int32_t W = 6, int32_t H = 4) {
  auto t = std::make_unique<TPixelMapRGB>();
  t->SetSize(W, H);
  t->SetColor(0xC86400);  // red 0, green 100, blue 200
  t->Clear();
  return t;
}

TQueldaPtr NewRoot() {
  TQueldaPtr root = TQuelda::New();
  root->SetSize(100, 100);
  return root;
}

// An ARGB map W x H of one colour.
std::unique_ptr<TPixelMapARGB> Argb(int32_t W, int32_t H, uint32_t C) {
  auto m = std::make_unique<TPixelMapARGB>();
  m->SetSize(W, H);
  m->SetColorARGB(C);
  m->Clear();
  return m;
}

} // namespace

TEST(SimpleQuelde, RegistersTheEightKindsInOrderAndTheCursors) {
  TFakeCursors cursors;
  TQuelda::ResetRegistry();
  SimpleQuelde::RegisterClasses();
  std::vector<std::string> kinds;
  for (const TQueldaClass* c : TQuelda::RegisteredClasses()) kinds.emplace_back(c->Kind());
  EXPECT_EQ(kinds, (std::vector<std::string>{"Quelde", "QldMat", "QldImg", "QldCel", "QldStencil", "Qld2", "QldAnk",
                                             "QldSlider", "QldPanel"}));
  EXPECT_EQ(&TQuelda::FindClass("qldcel"), &TQueldaClass::Of<TQldCel>());
  EXPECT_EQ(cursors.Registered, (std::vector<std::string>{"20=ZOOMING", "21=HAND2"}));

  // Each kind comes with its defaults.
  auto mat = TQuelda::FindClass("QldMat").New();
  EXPECT_EQ(mat->Color, 0xFFFFFFu);
  EXPECT_TRUE(mat->GrabsPointer);
  EXPECT_FALSE(mat->PrepareTarget);
  EXPECT_EQ(mat->FindStatement("opacity"), "opacity(1);");
  EXPECT_EQ(mat->FindStatement("inkdens"), "inkdens(1);");
  auto cel = TQuelda::New<TQldCel>();
  EXPECT_TRUE(cel->IsPurged());
  EXPECT_EQ(cel->Color, 0u);
  EXPECT_FALSE(cel->CoversRect(TRect{0, 0, 0, 0}));
  auto panel = TQuelda::New<TQldPanel>();
  EXPECT_TRUE(panel->HasPointingHandlers());
  EXPECT_TRUE(panel->FocusFat);
  EXPECT_EQ(panel->Waku, 4);
  TQuelda::ResetRegistry();
}

// The world pass starts from the highest item that covers the area, so an
// item whose pixels let the target show must not count as covering: a
// picture past its map, a stencil's mask. What lies beneath them shows.
TEST(SimpleQuelde, WhatShowsThroughAnItemIsPaintedBeneathIt) {
  struct TCase {
    const char* what;
    std::function<void(TQuelda* Root)> make;
    TRect area;
    TColor want;
  };
  auto largerThanItsMap = [](TQuelda* Root) {
    auto* q = Root->NewChild<TQldImg>("");
    q->SetColor(0x0000FF);
    q->SetSize(10, 10);
    q->SetSizeF(20, 20);
  };
  const TCase cases[] = {
      {"past a picture's map", largerThanItsMap, TRect{12, 12, 15, 15}, 0x00FF00},
      {"on a picture's map", largerThanItsMap, TRect{2, 2, 5, 5}, 0x0000FF},
      {"under a stencil", [](TQuelda* Root) { Root->NewChild<TQldStencil>("")->SetSize(20, 20); },
       TRect{2, 2, 5, 5}, 0x00FF00},
  };
  for (const TCase& c : cases) {
    TQueldaPtr root = NewRoot();
    AddBox(root, 0, 0, 100, 100, 0x00FF00);
    c.make(root.get());
    TPixelMapRGB map;
    map.SetColor(0x123456);
    root->PaintDrawList(c.area, map);
    ASSERT_FALSE(map.IsEmpty()) << c.what;
    EXPECT_EQ(map.GetPixelRGB(0, 0), c.want) << c.what;
    EXPECT_EQ(map.GetPixelRGB(3, 3), c.want) << c.what;
  }
}

// The blends at zero, mid and full alpha, on a backdrop of blue 200, green
// 100, red 0.
TEST(SimpleQuelde, BlendTables) {
  struct TCase {
    const char* what;
    float opacity;
    std::function<TQuelda*(TQuelda* Root)> make;
    Bgr want;  // pixel (1, 1) of the target, the item drawn at (0, 0)
  };
  auto img = [](TQuelda* Root) {
    auto* q = Root->NewChild<TQldImg>("");
    q->SetColor(0xFF3200);  // red 0, green 50, blue 255: as bytes (255, 50, 0)
    q->SetSize(4, 3);
    return q;
  };
  auto cel = [](uint32_t Argb) {
    return [Argb](TQuelda* Root) {
      auto* q = Root->NewChild<TQldCel>("");
      q->SetColor(Argb);
      q->SetSize(4, 3);
      q->GetPixelMap();
      return q;
    };
  };
  auto stencil = [](uint16_t Level) {
    return [Level](TQuelda* Root) {
      auto* q = Root->NewChild<TQldStencil>("");
      q->SetColor(0x0000FF);
      q->SetSize(4, 3);
      q->Mask->SetColorWGray(Level);
      q->Mask->Clear();
      return q;
    };
  };
  auto strip = [](bool Hovered) {
    return [Hovered](TQuelda* Root) {
      auto* q = Root->NewChild<TQld2>("");
      q->SetColor(0x0000FF);
      q->SetSize(4, 3);
      q->Hovered = Hovered;
      return q;
    };
  };
  auto panel = [](TQuelda* Root) {
    auto* q = Root->NewChild<TQldPanel>("");
    q->SetColor(0x0000FF);
    q->SetFaceColor(0x00FF00);
    q->SetSize(40, 30);
    q->Waku = 0;  // (1, 1) inside the frame band only with FocusFat
    q->FocusFat = false;
    return q;
  };
  const std::vector<TCase> cases = {
      {"picture, none", 0.0f, img, {200, 100, 0}},
      {"picture, mid", 0.5f, img, {227, 75, 0}},
      {"picture, full", 1.0f, img, {255, 50, 0}},
      {"cel alpha 200, mid", 0.5f, cel(0xC8FF3200), {221, 80, 0}},
      {"cel alpha 255, mid", 0.5f, cel(0xFFFF3200), {227, 75, 0}},
      {"cel alpha 255, full", 1.0f, cel(0xFFFF3200), {255, 50, 0}},
      {"cel alpha 0, full", 1.0f, cel(0x00FF3200), {200, 100, 0}},
      {"cel alpha 200, none", 0.0f, cel(0xC8FF3200), {200, 100, 0}},
      {"stencil full mask, full", 1.0f, stencil(65535), {0, 0, 255}},
      {"stencil half mask, mid", 0.5f, stencil(32768), {150, 75, 64}},
      {"stencil full mask, mid", 0.5f, stencil(65535), {100, 50, 128}},
      {"stencil empty mask, full", 1.0f, stencil(0), {200, 100, 0}},
      {"strip, mid", 0.5f, strip(false), {100, 50, 128}},
      {"strip, full", 1.0f, strip(false), {0, 0, 255}},
      {"strip hovered: weight 180", 1.0f, strip(true), {59, 29, 180}},
      {"strip, none", 0.0f, strip(true), {200, 100, 0}},
      {"panel, mid: face over colour", 0.5f, panel, {49, 153, 64}},
      {"panel, full", 1.0f, panel, {0, 255, 0}},
      {"panel, none", 0.0f, panel, {200, 100, 0}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    TQueldaPtr root = NewRoot();
    TQuelda* q = c.make(root.get());
    q->SetOpacity(c.opacity);
    auto t = Backdrop();
    q->DrawTo(0, 0, 0, 0, 4, 3, t.get());
    EXPECT_EQ(PixelAt(*t, 1, 1), c.want);
    EXPECT_EQ(PixelAt(*t, 5, 3), (Bgr{200, 100, 0}));  // outside the area
  }
}

TEST(SimpleQuelde, PatternsOfTheStripPanelAndCel) {
  TQueldaPtr root = NewRoot();
  // The hovered strip's checkerboard follows item coordinates.
  auto* strip = root->NewChild<TQld2>("");
  strip->SetColor(0xFFFFFF);
  strip->SetSize(30, 30);
  strip->Hovered = true;
  auto t = Backdrop(30, 30);
  t->SetColor(0);
  t->Clear();
  strip->DrawTo(0, 0, 5, 0, 25, 30, t.get());  // source starts at item x 5
  EXPECT_EQ(PixelAt(*t, 0, 0)[0], (255 * 180 + 128) / 255);  // item (5, 0): even square
  EXPECT_EQ(PixelAt(*t, 5, 0)[0], (255 * 140 + 128) / 255);  // item (10, 0): odd
  EXPECT_EQ(PixelAt(*t, 5, 10)[0], (255 * 180 + 128) / 255);  // item (10, 10): even

  // The panel's frame band: Waku pixels and the edges, in Color while not
  // hovered; the face colour inside and everywhere while hovered.
  auto* panel = root->NewChild<TQldPanel>("");
  panel->SetColor(0x0000FF);
  panel->SetFaceColor(0x00FF00);
  panel->SetSize(20, 20);
  auto p = Backdrop(20, 20);
  panel->DrawTo(0, 0, 0, 0, 20, 20, p.get());
  for (auto [x, y, frame] : std::vector<std::tuple<int, int, bool>>{{0, 10, true},
                                                                    {4, 10, true},
                                                                    {5, 10, false},
                                                                    {14, 10, false},
                                                                    {15, 10, true},
                                                                    {10, 4, true},
                                                                    {10, 5, false},
                                                                    {10, 15, true},
                                                                    {19, 19, true}})
    EXPECT_EQ(PixelAt(*p, x, y), (frame ? Bgr{0, 0, 255} : Bgr{0, 255, 0})) << x << "," << y;
  panel->Hovered = true;
  panel->DrawTo(0, 0, 0, 0, 20, 20, p.get());
  EXPECT_EQ(PixelAt(*p, 0, 10), (Bgr{0, 255, 0}));

  // A cel that roots its tree copies its colour whatever its alpha.
  auto lone = TQuelda::New<TQldCel>();
  lone->SetColor(0x10FF3200);
  lone->SetSize(4, 3);
  auto l = Backdrop();
  lone->DrawTo(0, 0, 0, 0, 4, 3, l.get());
  EXPECT_EQ(PixelAt(*l, 1, 1), (Bgr{255, 50, 0}));

  // The mat clears the whole target whatever the area asked, unless its
  // opacity is 0.
  auto* mat = root->NewChild<TQldMat>("");
  mat->SetColor(0x123456);
  auto m = Backdrop();
  mat->DrawTo(2, 2, 0, 0, 1, 1, m.get());
  EXPECT_EQ(m->GetPixelRGB(0, 0), 0x123456u);
  EXPECT_EQ(m->GetPixelRGB(5, 3), 0x123456u);
  mat->SetOpacity(0);
  auto m0 = Backdrop();
  mat->DrawTo(0, 0, 0, 0, 6, 4, m0.get());
  EXPECT_EQ(PixelAt(*m0, 0, 0), (Bgr{200, 100, 0}));
  EXPECT_EQ(mat->GetLocalBoundsF(), (TRectF{-536870911.75, -536870911.75, 536870911.75, 536870911.75}));
}

// An item larger than its map (SetSizeF after the map was made) and areas
// that reach past the target: the blends read only inside the map and
// write only inside the target; what lies past the map stays as it was.
TEST(SimpleQuelde, BlendsStayInsideMapAndTarget) {
  const std::vector<std::pair<const char*, std::function<TQuelda*(TQuelda*)>>> kinds = {
      {"picture",
       [](TQuelda* Root) {
         auto* q = Root->NewChild<TQldImg>("");
         q->SetColor(0x0000FF);
         q->SetSize(4, 4);
         return q;
       }},
      {"cel",
       [](TQuelda* Root) {
         auto* q = Root->NewChild<TQldCel>("");
         q->SetColor(0xFF0000FF);
         q->SetSize(4, 4);
         q->GetPixelMap();
         return q;
       }},
      {"stencil",
       [](TQuelda* Root) {
         auto* q = Root->NewChild<TQldStencil>("");
         q->SetColor(0x0000FF);
         q->SetSize(4, 4);
         q->Mask->SetColorWGray(65535);
         q->Mask->Clear();
         return q;
       }},
  };
  for (const auto& [what, make] : kinds) {
    SCOPED_TRACE(what);
    for (float opacity : {1.0f, 0.5f}) {
      TQueldaPtr root = NewRoot();
      TQuelda* q = make(root.get());
      q->SetSizeF(9, 9);
      q->SetOpacity(opacity);
      auto t = Backdrop(8, 8);
      q->DrawTo(0, 0, 0, 0, 9, 9, t.get());
      EXPECT_NE(PixelAt(*t, 3, 3), (Bgr{200, 100, 0}));
      EXPECT_EQ(PixelAt(*t, 4, 3), (Bgr{200, 100, 0}));
      EXPECT_EQ(PixelAt(*t, 3, 4), (Bgr{200, 100, 0}));
      EXPECT_EQ(PixelAt(*t, 7, 7), (Bgr{200, 100, 0}));
      // Areas reaching out of the target on every side.
      for (auto [dx, dy, sx, sy] : std::vector<std::array<int32_t, 4>>{
               {-3, -3, 0, 0}, {6, 6, 0, 0}, {-2, 5, 1, -1}, {0, 0, -5, -5}, {0, 0, 3, 3}, {7, 0, 0, 2}}) {
        auto u = Backdrop(8, 8);
        q->DrawTo(dx, dy, sx, sy, 9, 9, u.get());
        for (int32_t y = 0; y < 8; ++y)
          for (int32_t x = 0; x < 8; ++x) {
            const int32_t ix = x - dx + sx, iy = y - dy + sy;
            if (ix < 0 || iy < 0 || ix >= 4 || iy >= 4) {
              EXPECT_EQ(PixelAt(*u, x, y), (Bgr{200, 100, 0})) << x << "," << y;
            }
          }
      }
    }
  }
}

// Below zoom 1 the items paint only the world pixels the screen samples:
// the screen shows exactly what the plain whole-buffer paint shows.
TEST(SimpleQuelde, ReducedViewsMatchThePlainPaint) {
  TQueldaPtr root = MakeRoot(900, 700, 0x808080);
  auto* mat = root->NewChild<TQldMat>("");
  mat->SetColor(0x204060);
  mat->SetOpacity(1.0f);
  auto* img = root->NewChild<TQldImg>("");
  img->SetPosF(30, 40);
  img->SetSize(300, 200);
  for (int32_t y = 0; y < 200; ++y)
    for (int32_t x = 0; x < 300; ++x) img->Map->SetPixelRGB(x, y, TPatternItem::PatternAt(x, y));
  img->SetSizeF(340, 230);  // larger than its map
  img->SetOpacity(0.7f);
  auto* cel = root->NewChild<TQldCel>("");
  cel->SetPosF(200, 150);
  cel->SetSize(250, 250);
  TPixelMapARGB* cm = cel->GetPixelMap();
  for (int32_t y = 0; y < 250; ++y)
    for (int32_t x = 0; x < 250; ++x) cm->SetPixelARGB(x, y, TPatternItem::PatternAt(x, y) | ((x * 7 + y) & 0xFF) << 24);
  auto* stencil = root->NewChild<TQldStencil>("");
  stencil->SetPosF(500, 100);
  stencil->SetSize(200, 200);
  stencil->SetColor(0x00FF00);
  stencil->SetScript("airbrush;");
  auto* strip = root->NewChild<TQld2>("");
  strip->SetPosF(100, 400);
  strip->SetSize(400, 60);
  strip->SetColor(0xFF00FF);
  strip->Hovered = true;
  auto* panel = root->NewChild<TQldPanel>("");
  panel->SetPosF(550, 400);
  panel->SetSize(300, 250);
  panel->SetColor(0x0000FF);
  panel->SetOpacity(0.6f);
  panel->Waku = 20;
  TCanvasScreen s(root.get(), 90, 70);
  for (double zoom : {0.7, 0.3, 0.1}) {
    for (bool draft : {false, true}) {
      s.Zoom = zoom;
      s.SetDraftMode(draft);
      const TRect area{0, 0, 89, 69};
      s.Paint(area);
      auto want = PlainPaint(s, root.get(), area);
      TPixelMapRGB got;
      got.SetBoundsRect(area);
      got.CopyRect(0, 0, 0, 0, got.Width(), got.Height(), s.Canvas);
      EXPECT_TRUE(SamePixels(got, *want)) << "zoom " << zoom << (draft ? " draft" : "");
    }
  }
}

TEST(SimpleQuelde, StencilAirbrushAndStatementsWithoutAMap) {
  TQueldaPtr root = NewRoot();
  auto* st = root->NewChild<TQldStencil>("size(20,20);airbrush;");
  auto level = [&](int32_t X, int32_t Y) {
    const uint8_t* p = st->Mask->PixelAddr(X, Y);
    return p[0] | (p[1] << 8);
  };
  EXPECT_GT(level(10, 10), 50000);
  EXPECT_GT(level(10, 10), level(14, 10));
  EXPECT_GT(level(14, 10), level(17, 10));
  EXPECT_LT(level(19, 10), 3000);
  EXPECT_EQ(level(0, 0), 0);
  st->SetScript("wipe;");
  EXPECT_EQ(level(10, 10), 0);

  // Items without a map take these statements and do nothing.
  auto* bare = root->NewChild<TQldStencil>("airbrush;wipe;");
  EXPECT_EQ(bare->Mask, nullptr);
  auto* img = root->NewChild<TQldImg>("wipe;");
  EXPECT_EQ(img->Map, nullptr);
  auto* ank = root->NewChild<TQldAnk>("text(\"HI\");PenPos(1,2);");
  EXPECT_EQ(ank->Map, nullptr);
  EXPECT_EQ(ank->Text, "");
  EXPECT_EQ(ank->PenX, 1);
  auto* cel = root->NewChild<TQldCel>("wipe;");
  EXPECT_TRUE(cel->IsPurged());
  EXPECT_EQ(cel->GetPixelMap(), nullptr);
}

TEST(SimpleQuelde, MatCarriesTheScreensZoomAndColour) {
  TQueldaPtr root = NewRoot();
  TOnScreen screen;
  screen.FitMode = 0;
  screen.SetRoot(root.get());
  auto* mat = root->NewChild<TQldMat>("");
  screen.SetZoom(2.5);
  screen.BackColor = 0x00FF0000;
  const std::string script = mat->GetScript();
  EXPECT_NE(script.find("ScreenZoom(2.5);"), std::string::npos) << script;
  EXPECT_NE(script.find("ScreenColor(FF0000);"), std::string::npos) << script;

  struct TCase {
    const char* statement;
    double zoom;
    TColor back;
  };
  const std::vector<TCase> cases = {
      {"ScreenColor(0000FF);", 1, 0x0000FF},   {"ScreenColor(FF0000);", 1, 0xFF0000},
      {"ScreenColor(nonsense);", 1, 0x111111}, {"ScreenZoom(0.25);", 0.25, 0x111111},
      {"ScreenZoom(0);", 1, 0x111111},          {"ScreenZoom(-3);", 1, 0x111111},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.statement);
    screen.Zoom = 1;
    screen.BackColor = 0x111111;
    std::string st = c.statement;
    st.pop_back();
    mat->ParseStatement(st);
    EXPECT_TRUE(st.empty());
    EXPECT_EQ(screen.Zoom, c.zoom);
    EXPECT_EQ(screen.BackColor, c.back);
  }
  std::string bad = "ScreenZoom(abc)";
  EXPECT_THROW(mat->ParseStatement(bad), EConvertError);

  // Without a screen the statements are taken and change nothing.
  TQueldaPtr alone = TQuelda::New<TQldMat>();
  alone->SetScript("ScreenZoom(abc);ScreenColor(00FF00);");
  EXPECT_EQ(alone->GetScript().find("Screen"), std::string::npos);
}

TEST(SimpleQuelde, ScriptRoundTrips) {
  TQueldaPtr root = NewRoot();
  // The text picture writes what redraws it.
  auto* ank = root->NewChild<TQldAnk>("size(24,10);");
  ank->SetColor(0);
  ank->SetScript("wipe;PenPos(1,2);PenCol(255,0,0);text(\"HI\");");
  const std::string script = ank->GetScript();
  const std::string tail = "wipe;PenPos(1,2);PenCol(255,0,0);text(\"HI\");";
  ASSERT_GE(script.size(), tail.size());
  EXPECT_EQ(script.substr(script.size() - tail.size()), tail);
  int red = 0;
  for (int32_t y = 0; y < 10; ++y)
    for (int32_t x = 0; x < 24; ++x) red += ank->Map->GetPixelRGB(x, y) == 0x0000FFu;
  EXPECT_GT(red, 10);
  EXPECT_EQ(ank->Map->GetPixelRGB(0, 0), 0u);  // left of the pen
  auto* copy = root->NewChild<TQldAnk>("");
  copy->SetScript(script);
  EXPECT_TRUE(SamePixels(*copy->Map, *ank->Map));
  copy->SetScript("PenCol(300,0,x);");
  EXPECT_EQ(copy->PenColor, 0xFF002Cu);  // red 300 mod 256 = 44, blue not a number: 255

  auto* panel = root->NewChild<TQldPanel>("waku(7);");
  EXPECT_EQ(panel->Waku, 7);
  auto* again = root->NewChild<TQldPanel>("");
  again->FocusFat = false;
  again->SetScript(panel->GetScript());
  EXPECT_TRUE(again->FocusFat);
  EXPECT_EQ(again->Waku, 7);
  again->SetScript("waku(x);focus(thin);");
  EXPECT_EQ(again->Waku, 1);
  EXPECT_TRUE(again->FocusFat);

  // Every kind through tree text, by kind word.
  TQuelda::ResetRegistry();
  SimpleQuelde::RegisterClasses();
  TQueldaPtr tree = TQuelda::New<TQldMat>();
  tree->NewChild<TQldImg>("size(3,2);");
  tree->NewChild<TQldCel>("size(5,5);");
  tree->NewChild<TQldStencil>("size(4,4);");
  tree->NewChild<TQld2>("size(10,2);");
  tree->NewChild<TQldAnk>("size(16,8);text(\"OK\");");
  tree->NewChild<TQldSlider>("size(4,4);");
  tree->NewChild<TQldPanel>("size(8,8);waku(2);");
  TsText lines;
  tree->GetTreeLines(lines);
  TQueldaPtr read = TQuelda::ParseTree(lines);
  ASSERT_TRUE(read);
  TsText again2;
  read->GetTreeLines(again2);
  EXPECT_EQ(again2, lines);
  EXPECT_EQ(read->ClassKind(), "QldMat");
  EXPECT_EQ(read->GetDescendant(5)->ClassKind(), "QldAnk");
  TQuelda::ResetRegistry();
}

// A picture item on real files made by the project's savers.
TEST(SimpleQuelde, PictureFiles) {
  TestEnv::TempDir dir;
  TPixelMapRGB pic;
  pic.SetSize(7, 5);
  pic.SetColor(0x3366CC);
  pic.Clear();
  pic.SetPixelRGB(2, 3, 0x00FF00);
  ASSERT_TRUE(QldIo::SaveBmp(pic, dir / "p.bmp"));

  TQueldaPtr root = NewRoot();
  auto* img = root->NewChild<TQldImg>("");
  img->LoadFromFile(dir / "p.bmp");
  ASSERT_NE(img->Map, nullptr);
  EXPECT_EQ(img->GetWidth(), 7);
  EXPECT_EQ(img->GetHeight(), 5);
  EXPECT_TRUE(img->IsVisible());
  EXPECT_EQ(img->GetFileName(), dir / "p.bmp");
  EXPECT_EQ(img->Map->GetPixelRGB(2, 3), 0x00FF00u);

  img->LoadFromFile(dir / "missing.bmp");  // nothing changes
  EXPECT_EQ(img->GetFileName(), dir / "p.bmp");
  EXPECT_EQ(img->GetWidth(), 7);

  img->SaveToFile(dir / "out.gif");  // not a kind it writes
  EXPECT_FALSE(std::filesystem::exists(dir / "out.gif"));
  // A PNG keeps every pixel and reads back whole.
  img->SaveToFile(dir / "out.png");
  auto* png = root->NewChild<TQldImg>("");
  png->LoadFromFile(dir / "out.png");
  ASSERT_NE(png->Map, nullptr);
  EXPECT_TRUE(SamePixels(*png->Map, *img->Map));
  EXPECT_EQ(png->GetFileName(), dir / "out.png");
  TestEnv::WriteFile(dir / "cut.png", TestEnv::ReadFile(dir / "out.png").substr(0, 40));
  png->LoadFromFile(dir / "cut.png");  // a PNG that does not read changes nothing
  EXPECT_EQ(png->GetFileName(), dir / "out.png");
  EXPECT_EQ(png->GetWidth(), 7);
  img->Flush(dir / "flushed.bmp");  // not modified
  EXPECT_FALSE(std::filesystem::exists(dir / "flushed.bmp"));
  img->Modified = true;
  img->Flush(dir / "flushed.bmp");
  auto back = QldIo::LoadPixelMapAs<TPixelMapRGB>(dir / "flushed.bmp");
  ASSERT_NE(back, nullptr);
  EXPECT_TRUE(SamePixels(*back, *img->Map));
  // Written once: the next save leaves the file alone until a change.
  EXPECT_FALSE(img->Modified);
  const std::string flushed = TestEnv::ReadFile(dir / "flushed.bmp");
  img->Map->SetPixelRGB(0, 0, 0xFF0000);
  img->Flush(dir / "flushed.bmp");
  EXPECT_EQ(TestEnv::ReadFile(dir / "flushed.bmp"), flushed);
  // A flush that writes no file keeps the pixels to be written.
  struct TMiss {
    const char* Name;
    bool Raises;
  } misses[] = {{"flushed.gif", false}, {"no/such/folder/flushed.bmp", true}};
  for (const TMiss& m : misses) {
    img->Modified = true;
    bool raised = false;
    try {
      img->Flush(dir / m.Name);
    } catch (const std::exception&) {
      raised = true;
    }
    EXPECT_EQ(raised, m.Raises) << m.Name;
    EXPECT_TRUE(img->Modified) << m.Name;
    EXPECT_FALSE(std::filesystem::exists(dir / m.Name)) << m.Name;
  }
  img->SaveToFile(dir / "out.JPG");
  EXPECT_TRUE(std::filesystem::exists(dir / "out.JPG"));
  // The kind is the extension's, whatever its letter case, and every file
  // written reads back at the map's size.
  const struct {
    const char* Name;
    bool Writes;
  } kinds[] = {{"case.jpg", true},   {"case.Bmp", true},  {"case.pNg", true},
               {"case.jpeg", false}, {"case.tif", false}, {"case", false}};
  for (const auto& [name, writes] : kinds) {
    const std::string file = dir / name;
    img->SaveToFile(file);
    ASSERT_EQ(std::filesystem::exists(file), writes) << name;
    if (!writes) continue;
    auto* read = root->NewChild<TQldImg>("");
    read->LoadFromFile(file);
    ASSERT_NE(read->Map, nullptr) << name;
    EXPECT_EQ(read->GetFileName(), file) << name;
    EXPECT_EQ(read->Map->Width(), img->Map->Width()) << name;
    EXPECT_EQ(read->Map->Height(), img->Map->Height()) << name;
  }

  // Sized after its file was read, a picture holds a blank map of that size
  // beside the file name; its script says so and reads back as it stands,
  // until a change is written to the file, which then holds the map.
  root->SetFolder(dir.Str());
  const std::string bmp = TestEnv::ReadFile(dir / "p.bmp");
  auto* sized = root->NewChild<TQldImg>("file(p.bmp);size(3,2);");
  ASSERT_NE(sized->Map, nullptr);
  EXPECT_EQ(sized->Map->GetPixelRGB(2, 1), 0xFFFFFFu);
  const std::string sizedScript = sized->GetScript();
  EXPECT_NE(sizedScript.find("file(\"p.bmp\");size(3,2);"), std::string::npos) << sizedScript;
  auto* sizedCopy = root->NewChild<TQldImg>(sizedScript);
  EXPECT_EQ(sizedCopy->GetWidth(), 3);
  EXPECT_EQ(sizedCopy->GetScript(), sizedScript);
  EXPECT_EQ(TestEnv::ReadFile(dir / "p.bmp"), bmp) << "the file is left alone";
  // Named after that, a file that does not load leaves the blank map, which
  // either order reads back as: the script stays as it is written.
  auto* renamed = root->NewChild<TQldImg>("file(p.bmp);size(3,2);file(none.bmp);");
  EXPECT_EQ(root->NewChild<TQldImg>(renamed->GetScript())->GetScript(), renamed->GetScript());
  sizedCopy->Modified = true;
  const std::string written = sizedCopy->GetScript();
  EXPECT_NE(written.find("size(3,2);posf"), std::string::npos) << written;
  EXPECT_EQ(root->NewChild<TQldImg>(written)->GetWidth(), 3);
  root->SetFolder("");

  img->LoadFromResource("XMARK");
  EXPECT_EQ(img->GetWidth(), 11);
  EXPECT_EQ(img->GetFileName(), "XMARK");
  img->RenderText(60, 20, "abc");
  EXPECT_EQ(img->GetWidth(), 60);
  img->RenderText(60, 2, "too low");
  EXPECT_EQ(img->GetHeight(), 20);
}

// A cel's life on real PNG files: read on first use, purged after a save,
// read back; a save that writes nothing or fails keeps the pixels.
TEST(SimpleQuelde, CelLifeCycle) {
  TestEnv::TempDir dir;
  auto source = Argb(6, 4, 0x80112233);
  source->SetPixelARGB(1, 2, 0xFF00FF00);
  ASSERT_TRUE(QldIo::SavePngARGB(*source, dir / "c.png"));

  TQueldaPtr root = NewRoot();
  auto* cel = root->NewChild<TQldCel>("");
  cel->LoadFromFile(dir / "c.png");
  EXPECT_TRUE(cel->IsPurged());
  EXPECT_TRUE(cel->IsVisible());
  EXPECT_EQ(cel->GetWidth(), 0);
  TPixelMapARGB* m = cel->GetPixelMap();
  ASSERT_NE(m, nullptr);
  EXPECT_FALSE(cel->IsPurged());
  EXPECT_EQ(cel->GetWidth(), 6);  // the file's size
  EXPECT_EQ(cel->GetHeight(), 4);
  EXPECT_EQ(m->GetPixelARGB(1, 2), 0xFF00FF00u);

  // Changed, purged: saved first, then freed; read again from the file.
  m->SetPixelARGB(3, 3, 0xFFABCDEF);
  cel->Modified = true;
  cel->SetPurged(true);
  EXPECT_TRUE(cel->IsPurged());
  EXPECT_FALSE(cel->Modified);
  cel->SetPurged(false);
  ASSERT_FALSE(cel->IsPurged());
  EXPECT_EQ(cel->GetPixelMap()->GetPixelARGB(3, 3), 0xFFABCDEFu);

  // A name that is not a PNG writes nothing: the pixels and the flag stay.
  cel->GetPixelMap()->SetPixelARGB(0, 0, 0xFF010203);
  cel->Modified = true;
  cel->SetFileName(dir / "c.jpg");
  cel->SetPurged(true);
  EXPECT_FALSE(cel->IsPurged());
  EXPECT_TRUE(cel->Modified);
  cel->Flush(dir / "c.jpg");
  EXPECT_TRUE(cel->Modified);
  EXPECT_FALSE(std::filesystem::exists(dir / "c.jpg"));

  // A write that fails raises, and keeps them too.
  cel->SetFileName(dir / "no-such-folder/c.png");
  EXPECT_ANY_THROW(cel->SetPurged(true));
  EXPECT_FALSE(cel->IsPurged());
  EXPECT_TRUE(cel->Modified);
  EXPECT_EQ(cel->GetPixelMap()->GetPixelARGB(0, 0), 0xFF010203u);

  // Flush writes when modified, and only then clears the flag.
  cel->Flush(dir / "f.png");
  EXPECT_FALSE(cel->Modified);
  auto flushed = QldIo::LoadPngARGB(dir / "f.png");
  ASSERT_NE(flushed, nullptr);
  EXPECT_EQ(flushed->GetPixelARGB(0, 0), 0xFF010203u);

  // Without a file name a purge keeps the map.
  cel->SetFileName("");
  cel->SetPurged(true);
  EXPECT_FALSE(cel->IsPurged());

  // A file that is not there, not a picture with alpha, or damaged gives a
  // blank map of the item's size (none without a size).
  TPixelMapRGB opaque;
  opaque.SetSize(3, 3);
  ASSERT_TRUE(QldIo::SavePng(opaque, dir / "rgb.png", 0xFFFFFF));
  const std::string damaged = "\x89PNG\r\n\x1a\n and then nothing that reads";
  TestEnv::WriteFile(dir / "bad.png", damaged);
  for (const char* name : {"gone.png", "rgb.png", "bad.png"}) {
    SCOPED_TRACE(name);
    auto* blank = root->NewChild<TQldCel>("");
    blank->LoadFromFile(dir / name);
    EXPECT_EQ(blank->GetPixelMap(), nullptr);
    EXPECT_TRUE(blank->IsPurged());
    blank->SetSize(10, 10);
    TPixelMapARGB* b = blank->GetPixelMap();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->Width(), 10);
    EXPECT_EQ(b->GetPixelARGB(5, 5), 0u);
    EXPECT_TRUE(b->GetContentRect().Right < b->GetContentRect().Left);
  }
  EXPECT_EQ(TestEnv::ReadFile(dir / "bad.png"), damaged);  // never written over

  // SetSize with a map makes a blank one of the new size; without, the map
  // waits for its first use. "wipe" clears with the colour as ARGB.
  auto* sized = root->NewChild<TQldCel>("size(4,4);");
  EXPECT_TRUE(sized->IsPurged());
  sized->SetColor(0x40FF0000);
  sized->SetScript("wipe;");
  EXPECT_EQ(sized->GetPixelMap()->GetPixelARGB(3, 3), 0x40FF0000u);
  sized->SetSize(8, 2);
  EXPECT_FALSE(sized->IsPurged());
  EXPECT_EQ(sized->GetPixelMap()->Width(), 8);
}

TEST(SimpleQuelde, AlphaHitAndCropToContent) {
  TQueldaPtr root = NewRoot();
  auto* first = root->NewChild<TQldCel>("name(first);");
  auto* cel = root->NewChild<TQldCel>("name(cel);");
  auto* last = root->NewChild<TQldCel>("name(last);");
  cel->SetPosF(100.7, 50.2);
  cel->SetSize(20, 12);
  TPixelMapARGB* m = cel->GetPixelMap();
  m->SetPixelARGB(5, 6, 0x03FF0000);
  m->SetPixelARGB(14, 9, 0x02FF0000);
  m->SetPixelARGB(19, 11, 0xFF00FF00);

  struct THit {
    double x, y;
    bool hit;
  };
  for (const THit& h : std::vector<THit>{{5.5, 6.9, true},
                                           {14.2, 9.1, false},
                                           {19, 11, true},
                                           {19.99, 11.99, true},
                                           {20, 11, false},
                                           {19, 12, false},
                                           {-0.5, 3, false}})
    EXPECT_EQ(TQldCel::AlphaHit(cel, TPointF{h.x, h.y}, nullptr), h.hit) << h.x << "," << h.y;
  EXPECT_FALSE(TQldCel::AlphaHit(root.get(), TPointF{1, 1}, nullptr));

  m->SetPixelARGB(19, 11, 0);
  TQldCel* crop = cel->CropToContent();
  ASSERT_NE(crop, nullptr);
  EXPECT_EQ(crop->GetWidth(), 10);
  EXPECT_EQ(crop->GetHeight(), 4);
  EXPECT_EQ(crop->GetPosF(), (TPointF{105, 56}));
  EXPECT_EQ(crop->GetPixelMap()->GetPixelARGB(0, 0), 0x03FF0000u);
  EXPECT_EQ(crop->GetPixelMap()->GetPixelARGB(9, 3), 0x02FF0000u);
  EXPECT_EQ(first->NextSibling(), crop);
  EXPECT_EQ(crop->NextSibling(), cel);
  EXPECT_EQ(cel->NextSibling(), last);
  EXPECT_TRUE(crop->AcceptsPointing(TPointF{0, 0}, nullptr));
  EXPECT_FALSE(crop->AcceptsPointing(TPointF{1, 0}, nullptr));
  EXPECT_LT(m->GetContentRect().Right, m->GetContentRect().Left);  // cleared: no content

  EXPECT_EQ(cel->CropToContent(), nullptr);  // nothing left
  auto alone = TQuelda::New<TQldCel>();
  alone->SetSize(4, 4);
  alone->GetPixelMap()->SetPixelARGB(1, 1, 0xFF000000);
  EXPECT_EQ(alone->CropToContent(), nullptr);  // no parent to own the crop
}

TEST(SimpleQuelde, CelOverAnArgbTarget) {
  struct TCase {
    uint32_t source;
    float opacity;
    uint32_t target;
    uint32_t want;
  };
  const std::vector<TCase> cases = {
      {0xFF0000FF, 0.5f, 0x64C80000, 0xB1370000 | 0x0000B8},  // w 128 over alpha 100
      {0xFF0000FF, 1.0f, 0x64C80000, 0xFF0000FF},              // w 255: the colour, opaque
      {0x000000FF, 1.0f, 0x64C80000, 0x64C80000},              // w 0: unchanged
      {0xFF0000FF, 0.5f, 0x00000000, 0x800000FF},              // over nothing
      {0xFF0000FF, 0.0f, 0x64C80000, 0x64C80000},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.source << " at " << c.opacity << " over " << c.target);
    TQueldaPtr root = NewRoot();
    auto* cel = root->NewChild<TQldCel>("");
    cel->SetColor(c.source);
    cel->SetSize(2, 2);
    cel->SetOpacity(c.opacity);
    auto t = Argb(3, 3, c.target);
    cel->DrawToARGB(1, 1, 0, 0, 4, 4, t.get());
    EXPECT_EQ(t->GetPixelARGB(1, 1), c.want);
    EXPECT_EQ(t->GetPixelARGB(0, 0), c.target);
  }
}

// The widgets driven through a screen: the strip follows the pointer up and
// down, the slider drags its parent and shows it while hovered.
TEST(SimpleQuelde, WidgetsUnderThePointer) {
  TQueldaPtr root = NewRoot();
  root->SetSize(300, 300);
  TOnScreen screen;
  screen.FitMode = 0;
  screen.SetRoot(root.get());
  TMouseMsg msg;
  msg.Screen = &screen;
  auto* strip = root->NewChild<TQld2>("");
  strip->SetPosF(10, 10);
  strip->SetSize(40, 10);
  Send(screen, msg, Move(20, 15));
  EXPECT_TRUE(strip->Hovered);
  Send(screen, msg, Press(20, 15));
  Send(screen, msg, Drag(60, 27));
  EXPECT_EQ(strip->GetPos(), (TPoint{10, 22}));
  Send(screen, msg, Drag(0, 40));
  EXPECT_EQ(strip->GetPos(), (TPoint{10, 35}));
  Send(screen, msg, Release(0, 40));

  auto* box = root->NewChild<TQuelda>("");
  box->SetPosF(100, 100);
  box->SetSize(100, 100);
  auto* slider = box->NewChild<TQldSlider>("");
  slider->SetPosF(5, 5);
  slider->SetSize(10, 10);
  Send(screen, msg, Move(110, 110));
  EXPECT_EQ(screen.HoverItem, slider);
  EXPECT_FLOAT_EQ(box->GetOpacity(), 0.9f);
  EXPECT_FALSE(slider->Hovered);
  Send(screen, msg, Press(110, 110));
  Send(screen, msg, Drag(130, 90));
  EXPECT_EQ(box->GetPos(), (TPoint{120, 80}));
  Send(screen, msg, Release(130, 90));
  Send(screen, msg, Move(290, 290));
  EXPECT_FLOAT_EQ(box->GetOpacity(), 0.1f);

  auto* panel = root->NewChild<TQldPanel>("");
  panel->SetPosF(200, 10);
  panel->SetSize(50, 50);
  Send(screen, msg, Move(210, 20));
  EXPECT_EQ(screen.HoverItem, panel);
  EXPECT_TRUE(panel->Hovered);
}
