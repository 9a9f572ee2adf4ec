// The virtual-image base: its statements and their order, the org box and
// view box rules (commit and zoom keep the picture where it was on screen,
// an empty view box is repaired), group boxes, moves, placing beside, the
// saved view, the tint filter and the registration of the kinds.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/Low.h"
#include "items/QldVirtualImg.h"
#include "items/QldVirtualImgControl.h"
#include "items/QldVirtualImgPictures.h"
#include "items/QldVirtualImgView.h"
#include "tests/items/VirtualImgKit.h"

namespace {

using VirtualTest::kBack;

// The keywords of our own statements in a script, in order.
std::vector<std::string> OwnKeywords(const std::string& Script) {
  static const std::vector<std::string> own = {"vscreen", "orgbox",   "caption",   "capstr",     "anchored",
                                               "SmoothEnlarging", "control", "dsmovable", "dsfloating", "groupbox"};
  std::vector<std::string> statements, out;
  Quelda::SplitStatements(Script, statements);
  for (const std::string& s : statements) {
    const std::string k(Quelda::StatementKeyword(s));
    for (const std::string& o : own)
      if (Low::SameText(k, o)) out.push_back(o);
  }
  return out;
}

// A picture item showing a pattern map, on a white root and a screen.
struct TPatternScene {
  TQueldaPtr root = MakeRoot(2000, 2000, kBack);
  TCanvasScreen screen{root.get(), 300, 200};
  TQldVImg* img = nullptr;
  explicit TPatternScene(double Zoom = 1) {
    screen.SetZoom(Zoom);
    img = root->NewChild<TQldVImg>("");
    img->TakeMap(VirtualTest::PatternMap(40, 30));
    img->SetPosF(50, 40);
    img->SetOrgBoxXYWH(10, 5, 80, 60);
    img->SetVisible(true);
    img->FitContent();
  }
  std::unique_ptr<TPixelMapRGB> Paint() {
    screen.Paint(screen.GetClientRect());
    return TPixelMap::CreateCopy(screen.Canvas);
  }
};

} // namespace

TEST(QldVirtualImg, ANewItemWritesTheAlwaysStatementsOnly) {
  auto v = TQuelda::New<TQldVirtualImg>();
  EXPECT_EQ(OwnKeywords(v->GetScript()),
            (std::vector<std::string>{"orgbox", "caption", "anchored", "dsmovable", "dsfloating"}));
  EXPECT_NE(v->GetScript().find("orgbox(0,0,0,0,1);caption(1);anchored(0);dsmovable(1);dsfloating(0);"),
            std::string::npos)
      << v->GetScript();
}

TEST(QldVirtualImg, EveryStatementReadsBackInTheOrderWritten) {
  auto v = TQuelda::New<TQldVirtualImg>();
  v->SetVisible(true);
  v->SetOrgBox(TRectF{1.5, -2.25, 300.125, 200});
  v->Caption = "見出し, with a comma";
  v->CaptionShown = false;
  v->Anchored = true;
  v->SmoothEnlarging = true;
  v->ControlName = "group one";
  v->DsMovable = false;
  v->DsFloating = true;
  v->GroupBox = TRectF{10, 20, 30.5, 40};
  const std::string script = v->GetScript();
  EXPECT_EQ(OwnKeywords(script),
            (std::vector<std::string>{"orgbox", "caption", "capstr", "anchored", "SmoothEnlarging", "control",
                                      "dsmovable", "dsfloating", "groupbox"}));

  auto w = TQuelda::New<TQldVirtualImg>();
  w->SetScript(script);
  EXPECT_EQ(w->OrgBox, v->OrgBox);
  EXPECT_EQ(w->Caption, v->Caption);
  EXPECT_FALSE(w->CaptionShown);
  EXPECT_TRUE(w->Anchored);
  EXPECT_TRUE(w->SmoothEnlarging);
  EXPECT_EQ(w->ControlName, "group one");
  EXPECT_FALSE(w->DsMovable);
  EXPECT_TRUE(w->DsFloating);
  EXPECT_EQ(w->GroupBox, v->GroupBox);
  EXPECT_TRUE(w->IsVisible());  // "orgbox" shows the item
  EXPECT_EQ(w->GetScript(), script);
}

TEST(QldVirtualImg, AHiddenItemComesBackHidden) {
  auto v = TQuelda::New<TQldVirtualImg>();
  v->SetScript("orgbox(0,0,10,10,1);");
  v->SetVisible(false);
  auto w = TQuelda::New<TQldVirtualImg>();
  w->SetScript(v->GetScript());
  EXPECT_FALSE(w->IsVisible());
  EXPECT_EQ(w->GetScript(), v->GetScript());
}

TEST(QldVirtualImg, StatementsReadByTheirRules) {
  struct TCase {
    const char* Script;
    std::function<bool(TQldVirtualImg&)> Check;
  };
  const std::vector<TCase> cases = {
      {"dsmovable(0);", [](TQldVirtualImg& v) { return !v.DsMovable; }},
      {"dsmovable(2);", [](TQldVirtualImg& v) { return !v.DsMovable; }},
      {"dsmovable(yes);", [](TQldVirtualImg& v) { return v.DsMovable; }},  // not a number: 1
      {"dsfloating(x);", [](TQldVirtualImg& v) { return v.DsFloating; }},
      {"caption(0.5);", [](TQldVirtualImg& v) { return !v.CaptionShown; }},
      {"caption(2);", [](TQldVirtualImg& v) { return v.CaptionShown; }},
      {"anchored(1);", [](TQldVirtualImg& v) { return v.Anchored; }},
      {"capstr(\"a b\");", [](TQldVirtualImg& v) { return v.Caption == "a b"; }},
      {"vscreen(10,20,30,40);",
       [](TQldVirtualImg& v) { return v.OrgBox == TRectF{10, 20, 40, 60} && v.IsVisible(); }},
      // "orgbox" takes five values; the fifth is ignored.
      {"orgbox(1,2,3,4,7);", [](TQldVirtualImg& v) { return v.OrgBox == TRectF{1, 2, 3, 4} && v.IsVisible(); }},
      {"orgbox(1,2,3,4);", [](TQldVirtualImg& v) { return v.OrgBox == TRectF{} && !v.IsVisible(); }},
      // A statement of outside text that is no number costs only itself.
      {"orgbox(1,x,3,4,1);capstr(\"kept\");",
       [](TQldVirtualImg& v) { return v.OrgBox == TRectF{} && v.Caption == "kept"; }},
      {"orgbox(1,1e999,3,4,1);", [](TQldVirtualImg& v) { return v.OrgBox == TRectF{}; }},
  };
  for (const TCase& c : cases) {
    auto v = TQuelda::New<TQldVirtualImg>();
    {
      Quelda::TScriptFaults faults("test");
      v->SetScript(c.Script);
    }
    EXPECT_TRUE(c.Check(*v)) << c.Script;
    // "vscreen" is read, never written; "groupbox" only while floating.
    EXPECT_EQ(v->GetScript().find("vscreen"), std::string::npos);
    EXPECT_EQ(v->GetScript().find("groupbox") != std::string::npos, v->DsFloating) << c.Script;
  }
}

TEST(QldVirtualImg, AnEmptyViewBoxIsRepairedFromTheOrgBox) {
  TQueldaPtr root = MakeRoot(500, 500, kBack);
  auto* v = root->NewChild<TQldVirtualImg>("orgbox(0,0,100,50,1);");
  v->SetPosF(100, 100);
  v->SetViewBox(TRectF{5, 5, 5, 9});
  EXPECT_EQ(v->GetLocalBoundsF(), (TRectF{0, 0, 100, 50}));
  EXPECT_EQ(v->GetViewBox(), (TRectF{0, 0, 100, 50}));
  // The hit test sees the repaired bounds (the test build checks its index
  // against the tree).
  EXPECT_EQ(root->HitTest(TPointF{190, 140}, nullptr), v);
  EXPECT_EQ(root->HitTest(TPointF{190, 160}, nullptr), root.get());
}

TEST(QldVirtualImg, CommitAfterZoomKeepsThePictureWhereItWasOnScreen) {
  struct TCase {
    double Zoom;
    double Factor;
    TPointF Pivot;
  };
  for (const TCase& c : {TCase{1, 1.5, {30, 20}}, TCase{1, 0.5, {50, 35}}, TCase{2, 2.0, {10, 5}},
                         TCase{0.5, 1.25, {90, 65}}}) {
    SCOPED_TRACE(c.Factor);
    TPatternScene s(c.Zoom);
    s.img->BeginZoom(s.img->GetViewBox(), c.Pivot);
    s.img->ZoomAbout(c.Factor);
    const TRectF onScreen = s.img->BoundsInF(s.root.get());
    const std::unique_ptr<TPixelMapRGB> before = s.Paint();
    s.img->CommitOffset();
    EXPECT_EQ(s.img->OrgBox.Left, 0);
    EXPECT_EQ(s.img->OrgBox.Top, 0);
    EXPECT_EQ(s.img->BoundsInF(s.root.get()), onScreen);
    EXPECT_TRUE(SamePixels(*before, *s.Paint()));

    // The gesture goes on from where it started: another step after the
    // commit lands where it would have landed without it.
    TPatternScene twin(c.Zoom);
    twin.img->BeginZoom(twin.img->GetViewBox(), c.Pivot);
    twin.img->ZoomAbout(c.Factor * 2);
    s.img->ZoomAbout(c.Factor * 2);
    const TRectF a = s.img->BoundsInF(s.root.get()), b = twin.img->BoundsInF(twin.root.get());
    EXPECT_NEAR(a.Left, b.Left, 1e-9);
    EXPECT_NEAR(a.Top, b.Top, 1e-9);
    EXPECT_NEAR(a.Right, b.Right, 1e-9);
    EXPECT_NEAR(a.Bottom, b.Bottom, 1e-9);
  }
}

TEST(QldVirtualImg, ZoomStepsStartFromTheStartBoxNotFromEachOther) {
  TPatternScene s;
  s.img->BeginZoom(TRectF{0, 0, 40, 30}, TPointF{20, 15});
  for (double f : {1.1, 3.7, 0.3, 2.0}) s.img->ZoomAbout(f);
  EXPECT_EQ(s.img->OrgBox, (TRectF{-20, -15, 60, 45}));
}

TEST(QldVirtualImg, GroupBoxesAndMoves) {
  TPatternScene s;  // a 40 x 30 map in the org box (10, 5, 90, 65) at (50, 40)
  EXPECT_EQ(s.img->GetViewBox(), (TRectF{10, 5, 90, 65}));
  EXPECT_EQ(s.img->GetGroupBox(), (TRectF{60, 45, 140, 105}));
  EXPECT_EQ(s.img->OrgBox, (TRectF{0, 0, 80, 60}));
  EXPECT_EQ(s.img->GetPosF(), (TPointF{60, 45}));

  s.img->StoreGroupBox();
  s.img->SetGroupBox(TRectF{0, 0, 50, 50});
  EXPECT_EQ(s.img->GetPosF(), (TPointF{0, 0}));
  EXPECT_EQ(s.img->GetViewBox(), (TRectF{0, 0, 50, 37.5}));
  s.img->RestoreGroupBox();
  EXPECT_EQ(s.img->GetBoundsInParentF(), (TRectF{60, 45, 140, 105}));

  s.img->SetOrgBoxXYWH(5, 5, 80, 60);
  s.img->MoveBy(1.5, -2.0);  // commits first
  EXPECT_EQ(s.img->GetPosF(), (TPointF{66.5, 48}));
  EXPECT_EQ(s.img->GetViewBox(), (TRectF{0, 0, 80, 60}));
  s.img->MoveBy(int32_t{10}, int32_t{10});
  EXPECT_EQ(s.img->GetPosF(), (TPointF{76.5, 58}));

  s.img->SwapOrgBoxAxes();
  EXPECT_EQ(s.img->OrgBox, (TRectF{0, 0, 60, 80}));
}

// Restoring the group box repaints what it changed: after an update of only
// the areas it marked, the screen shows what a full paint shows, whether the
// item was elsewhere (its old place cleared, the stored one drawn) or still
// at the stored place.
TEST(QldVirtualImg, RestoringTheGroupBoxRepaintsWhereTheItemWasAndWhereItIs) {
  struct TCase {
    const char* What;
    bool Moved;
    TRectF Dirty;
  };
  for (const TCase& c : {TCase{"moved away", true, {0, 0, 140, 105}}, TCase{"not moved", false, {60, 45, 140, 105}}}) {
    SCOPED_TRACE(c.What);
    TPatternScene s;
    s.img->StoreGroupBox();  // (60, 45, 140, 105)
    if (c.Moved) s.img->SetGroupBox(TRectF{0, 0, 50, 50});
    s.Paint();
    s.screen.ResetDirty();
    s.img->RestoreGroupBox();
    EXPECT_EQ(s.screen.DirtyRect, c.Dirty);
    s.screen.Update();
    const std::unique_ptr<TPixelMapRGB> updated = TPixelMap::CreateCopy(s.screen.Canvas);
    const std::unique_ptr<TPixelMapRGB> full = s.Paint();
    ASSERT_EQ(updated->Size(), full->Size());
    EXPECT_EQ(std::memcmp(updated->Bits(), full->Bits(), static_cast<size_t>(full->Size())), 0);
  }
}

TEST(QldVirtualImg, PlaceBesideLaysTheItemDiagonallyByTwoDraws) {
  for (uint32_t seed : {0u, 1u, 2u, 3u, 4u, 5u}) {
    TPatternScene s;
    auto* other = s.root->NewChild<TQldVImg>("");
    other->TakeMap(VirtualTest::PatternMap(40, 30));
    other->SetPosF(300, 200);
    other->SetOrgBoxXYWH(20, 10, 80, 60);
    other->FitContent();
    const TRectF them = other->BoundsInF(s.root.get());

    Low::ResetRandomForTests(seed);
    const int32_t first = Low::Random(2), second = Low::Random(2);
    Low::ResetRandomForTests(seed);
    s.img->PlaceBeside(*other);
    // The first draw decides up or down, the second left or right.
    const double dy = first == 0 ? -60 : 60, dx = second == 0 ? -80 : 80;
    const TRectF want{them.Left + dx, them.Top + dy, them.Right + dx, them.Bottom + dy};
    EXPECT_EQ(s.img->BoundsInF(s.root.get()), want)
        << seed;
    EXPECT_EQ(other->BoundsInF(s.root.get()), them);
    EXPECT_EQ(s.img->OrgBox.Left, 0);
    EXPECT_EQ(other->OrgBox.Left, 0);
  }
  Low::ResetRandomForTests(0);
}

TEST(QldVirtualImg, AssignViewAndTheSavedView) {
  TPatternScene s;
  auto* copy = s.root->NewChild<TQldVImg>("");
  s.img->SetPosF(10.7, -3.2);
  copy->AssignView(*s.img);
  EXPECT_EQ(copy->GetPosF(), (TPointF{10, -4}));
  EXPECT_EQ(copy->OrgBox, s.img->OrgBox);
  EXPECT_TRUE(copy->IsVisible());

  copy->PopView();  // nothing saved: nothing happens
  EXPECT_EQ(copy->GetPosF(), (TPointF{10, -4}));
  copy->SetSizeF(12, 34);
  copy->PushView();
  copy->SetPosF(500, 500);
  copy->SetSizeF(1, 1);
  copy->SetOrgBoxXYWH(0, 0, 7, 7);
  copy->PopView();
  EXPECT_EQ(copy->GetPosF(), (TPointF{10, -4}));
  EXPECT_EQ(copy->GetBoundsRectF(), (TRectF{10, -4, 22, 30}));
  EXPECT_EQ(copy->OrgBox, s.img->OrgBox);
  copy->SetOrgBoxXYWH(0, 0, 7, 7);
  copy->PopView();  // the save stays
  EXPECT_EQ(copy->OrgBox, s.img->OrgBox);
}

TEST(QldVirtualImg, TintFilterGivesANewRecolouredCopyOfAnArgbMapOnly) {
  auto v = TQuelda::New<TQldVirtualImg>();
  v->SetColor(0x0000FF);
  v->SetFaceColor(0x00FF00);
  v->SetLineColor(0xFF0000);
  TPixelMapRGB rgb;
  rgb.SetSize(4, 4);
  EXPECT_EQ(v->TintFilter(rgb), nullptr);

  TPixelMapARGB tpl;
  tpl.SetSize(3, 1);
  tpl.SetPixelARGB(0, 0, 0xFF0000F0);  // red excess: the first colour
  tpl.SetPixelARGB(1, 0, 0xFF00F000);  // green excess: the second colour
  tpl.SetPixelARGB(2, 0, 0x80808080);  // grey: shading only
  const std::unique_ptr<TPixelMapARGB> original = TPixelMap::CreateCopy(tpl);
  for (bool down : {false, true}) {
    v->Down = down;
    std::unique_ptr<TPixelMap> out = v->TintFilter(tpl);
    ASSERT_NE(out, nullptr);
    EXPECT_NE(out.get(), static_cast<TPixelMap*>(&tpl));
    auto expected = TPixelMap::CreateCopy(tpl);
    expected->RecolorTemplate(0x0000FF, down ? 0xFF0000 : 0x00FF00, false);
    EXPECT_TRUE(CashTest::SameMaps(*out, *expected)) << down;
    EXPECT_TRUE(CashTest::SameMaps(tpl, *original));  // the map given stays as it was
  }
}

TEST(QldVirtualImg, TheFiveKindsRegisterInOrder) {
  TQuelda::ResetRegistry();
  QldVirtualImg::RegisterClasses();
  std::vector<std::string> kinds;
  for (const TQueldaClass* c : TQuelda::RegisteredClasses()) kinds.emplace_back(c->Kind());
  EXPECT_EQ(kinds, (std::vector<std::string>{"Quelde", "QldVView", "QldVImg", "QldVCel", "QldViPack", "QldControl"}));
  EXPECT_TRUE(TQuelda::FindClass("qldvipack").IsClassOf(TQuelda::FindClass("QldViPack").New().get()));
  TQuelda::ResetRegistry();
}
