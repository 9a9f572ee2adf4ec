// Picture items of the picture cache, through a real cache on pictures our
// savers wrote: fitting, drawing with dimming and outlines, the filter, the
// hit test (alpha, edges, broken and missing pictures), the deferred draw
// and the cache's tick, rebuilding and pictures made from cels.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "foundation/Color.h"
#include "items/QldVirtualImgPack.h"
#include "items/QldVirtualImgPictures.h"
#include "tests/items/DrafterKit.h"
#include "tests/items/VirtualImgKit.h"

namespace {

using VirtualTest::kBack;
using VirtualTest::Near;

constexpr TColor kRed = Color::RGB(200, 40, 40);

class QldViPackTest : public VirtualTest::SceneFixture {
protected:
  // A 64 x 64 PNG whose left half is transparent, the right half opaque.
  void HalfPicture(const std::string& Name) {
    VirtualTest::AlphaPicture(P(Name), 64, 64, kRed, [](int32_t X, int32_t) { return X < 32 ? 0 : 255; });
  }
  bool Hit(TQldViPack* Item, TPointF Local) { return Item->PackHit(Local, &Msg); }
  // Pixels of the canvas inside the inclusive rectangle that are not the
  // background.
  int32_t Painted(int32_t L, int32_t T, int32_t R, int32_t B) const {
    int32_t n = 0;
    for (int32_t y = T; y <= B; ++y)
      for (int32_t x = L; x <= R; ++x) n += Screen.At(x, y) != kBack;
    return n;
  }
};

} // namespace

TEST_F(QldViPackTest, TheOrgBoxTakesThePicturesAspectAndLoadedFitsTheViewBox) {
  VirtualTest::SolidPicture(P("square.png"), 100, 100, kRed);
  TQldViPack* p = AddPicture("square.png");
  // Its size is known from the header: the org box is the picture.
  EXPECT_EQ(p->OrgBox, (TRectF{0, 0, 100, 100}));
  EXPECT_TRUE(p->IsVisible());
  p->SetScript("orgbox(0,0,200,100,1);");
  EXPECT_EQ(p->GetViewBox(), (TRectF{0, 0, 100, 100}));
  EXPECT_EQ(p->GetLocalBoundsF(), (TRectF{0, 0, 100, 100}));
  EXPECT_EQ(p->GetId(), "square.png");
  EXPECT_EQ(p->GetFileName(), P("square.png"));

  // The tree text names the file relative to the folder and reads back.
  TsText lines;
  p->GetTreeLines(lines);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("file(\"square.png\")"), std::string::npos) << lines[0];
  TQldViPack* q = AddPicture("");
  q->SetScript(lines[0].substr(lines[0].find(' ') + 1));
  EXPECT_EQ(q->GetFileName(), P("square.png"));
  EXPECT_EQ(q->GetViewBox(), p->GetViewBox());
}

// A fit that would give the same box is skipped, so every change that
// alters the box must still bring a new fit.
TEST_F(QldViPackTest, TheViewBoxIsFittedAnewAfterEveryChangeThatAltersIt) {
  VirtualTest::SolidPicture(P("wide.png"), 200, 100, kRed);
  TQldViPack* p = AddPicture("wide.png");
  p->SetOrgBox(TRectF{0, 0, 100, 100});
  p->FitContent();
  ASSERT_EQ(p->GetViewBox(), (TRectF{0, 0, 100, 50}));
  struct Case {
    const char* what;
    std::function<void()> change;
    TRectF want;
  };
  const Case cases[] = {
      {"the view box set elsewhere", [&] { p->SetViewBox(TRectF{5, 5, 20, 20}); }, TRectF{0, 0, 100, 50}},
      {"a new org box", [&] { p->SetOrgBox(TRectF{0, 0, 40, 80}); }, TRectF{0, 0, 40, 20}},
      {"the same org box again", [&] { p->SetOrgBox(TRectF{0, 0, 40, 80}); }, TRectF{0, 0, 40, 20}},
      {"another picture",
       [&] {
         VirtualTest::SolidPicture(P("tall.png"), 50, 100, kRed);
         p->LoadFromFile(P("tall.png"));
       },
       TRectF{0, 0, 40, 80}},
      {"a move", [&] { p->MoveBy(7.0, 3.0); }, TRectF{0, 0, 40, 80}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    k.change();
    p->FitContent();
    EXPECT_EQ(p->GetViewBox(), k.want);
  }
}

TEST_F(QldViPackTest, AFileNameAScriptCannotHoldCostsOnlyItsOwnStatements) {
  VirtualTest::SolidPicture(P("say \"hi\".png"), 40, 30, kRed);
  TQldViPack* p = AddPicture("");
  p->LoadFromFile(P("say \"hi\".png"));
  p->ControlName = "group \"g\"";
  p->Caption = "a \"caption\"";
  EXPECT_EQ(p->GetId(), "");
  EXPECT_EQ(AddPicture("")->GetId(), "");  // no file, no Id
  // The rest of the script is written and reads back.
  const std::string script = p->GetScript();
  EXPECT_EQ(script.find("say"), std::string::npos);
  EXPECT_EQ(script.find("group"), std::string::npos);
  TQldViPack* q = AddPicture("");
  q->SetScript(script);
  EXPECT_EQ(q->OrgBox, p->OrgBox);
}

TEST_F(QldViPackTest, APlainDrawShowsThePictureDimmedWhileSelectedWithItsOutlines) {
  VirtualTest::SolidPicture(P("red.png"), 120, 90, kRed);
  TQldViPack* p = AddPicture("red.png", "orgbox(0,0,120,90,1);");
  p->SetPosF(20, 30);
  PaintAll();
  // The plain draw waits for its level: made now, no tick needed.
  EXPECT_TRUE(HasLevelFiles("red.png"));
  EXPECT_TRUE(Near(Screen.At(80, 75), kRed, 2));
  EXPECT_EQ(Screen.At(10, 10), kBack);
  EXPECT_EQ(Screen.At(141, 75), kBack);
  const TColor inside = Screen.At(100, 40);

  p->SetSelected(true);
  PaintAll();
  const TColor dimmed = Screen.At(100, 40);  // off the diagonals and the frame
  EXPECT_TRUE(Near(dimmed, VirtualTest::Blend(kBack, inside, 0.7f), 2)) << std::hex << dimmed;
  // The faint red X crosses the middle, which is redder than the rest.
  const TColor middle = Screen.At(80, 75);
  EXPECT_GT(Color::RedOf(middle) - Color::GreenOf(middle), Color::RedOf(dimmed) - Color::GreenOf(dimmed));

  p->SetSelected(false);
  p->FrameShown = true;
  p->FrameColor = Color::RGB(0, 0, 255);
  Root->SetCurrentItem(p);  // the green frame first, then the frame colour over it
  PaintAll();
  int32_t blue = 0;
  for (int32_t x = 20; x < 140; ++x) blue += Color::BlueOf(Screen.At(x, 31)) > 150;
  EXPECT_GT(blue, 100);
}

TEST_F(QldViPackTest, AFilterDrawsANewMapAndNeverTouchesTheCachesLevel) {
  HalfPicture("half.png");
  TQldViPack* p = AddPicture("half.png", "orgbox(0,0,64,64,1);");
  p->SetPosF(10, 10);
  PaintAll();
  const TColor plain = Screen.At(60, 40);
  // The level the cache holds for this draw, as it stands.
  const TPixelMap* level = nullptr;
  for (const auto& s : p->Pack->Steps())
    if (s->Map()) level = s->Map();
  ASSERT_NE(level, nullptr);
  const std::unique_ptr<TPixelMap> before = TPixelMap::CreateCopy(static_cast<const TPixelMapARGB&>(*level));

  p->SetColor(Color::RGB(0, 0, 255));
  p->OnFilter = [p](const TPixelMap& M) { return p->TintFilter(M); };
  for (int i = 0; i < 2; ++i) {
    PaintAll();
    EXPECT_FALSE(Near(Screen.At(60, 40), plain, 20)) << std::hex << Screen.At(60, 40);
    EXPECT_TRUE(CashTest::SameMaps(*level, *before));
  }
  // A filter that gives nothing leaves the content drawn as it is.
  p->OnFilter = [](const TPixelMap&) { return std::unique_ptr<TPixelMap>(); };
  PaintAll();
  EXPECT_EQ(Screen.At(60, 40), plain);
}

TEST_F(QldViPackTest, HitTestReadsTheAlphaOfTheLevel) {
  HalfPicture("half.png");
  VirtualTest::SolidPicture(P("solid.bmp"), 64, 64, kRed);
  TestEnv::WriteFile(P("broken.png"), std::string("\x89PNG\r\n\x1a\n not a picture at all", 30));
  TQldViPack* half = AddPicture("half.png", "orgbox(0,0,64,64,1);");
  TQldViPack* solid = AddPicture("solid.bmp", "orgbox(0,0,64,64,1);");
  TQldViPack* broken = AddPicture("broken.png", "orgbox(0,0,64,64,1);");
  TQldViPack* missing = AddPicture("", "orgbox(0,0,64,64,1);");
  missing->Pack->SetSource(P("gone.png"));
  struct TCase {
    TQldViPack* Item;
    TPointF At;
    bool Hit;
  };
  const TCase cases[] = {
      {half, {10, 32}, false},    // transparent half
      {half, {50, 32}, true},     // opaque half
      {half, {62.9, 32}, true},   // the last column
      {half, {63.9, 32}, false},  // rounds onto the right edge: reads 0
      {half, {50, 63.9}, false},  // rounds onto the bottom edge
      {solid, {1, 1}, true},      // an RGB level is a hit everywhere
      {broken, {1, 1}, true},     // the placeholder is RGB
      {missing, {1, 1}, true},    // no level at all
  };
  for (const TCase& c : cases)
    EXPECT_EQ(Hit(c.Item, c.At), c.Hit) << c.Item->GetFileName() << " " << c.At.X << "," << c.At.Y;

  // Through the screen: the hit index asks the picture.
  half->SetPosF(100, 100);
  EXPECT_EQ(Root->HitTest(TPointF{110, 132}, &Msg), Root.get());
  EXPECT_EQ(Root->HitTest(TPointF{150, 132}, &Msg), half);

  // Without an org box everything hits.
  half->SetOrgBox(TRectF{0, 0, 0, 10});
  EXPECT_TRUE(Hit(half, TPointF{0, 5}));
}

TEST_F(QldViPackTest, BrokenAndMissingPicturesDrawThePlaceholderOrTheirOutlinesOnly) {
  TestEnv::WriteFile(P("broken.png"), std::string("\x89PNG\r\n\x1a\n broken", 16));
  TQldViPack* broken = AddPicture("broken.png", "orgbox(0,0,100,80,1);");
  broken->SetPosF(10, 10);
  TQldViPack* missing = AddPicture("", "orgbox(0,0,100,80,1);");
  missing->Pack->SetSource(P("gone.png"));
  missing->SetPosF(200, 10);
  missing->SetSelected(true);
  PaintAll();
  // The placeholder at its own size in the middle; the view box stays the
  // org box.
  EXPECT_NE(Screen.At(60, 50), kBack);
  EXPECT_EQ(Screen.At(15, 15), kBack);
  EXPECT_EQ(broken->GetViewBox(), (TRectF{0, 0, 100, 80}));
  // A missing picture: only the outlines of its selection.
  EXPECT_GT(Painted(200, 10, 299, 89), 0);
  EXPECT_EQ(Screen.At(260, 20), kBack);
  EXPECT_EQ(missing->GetViewBox(), (TRectF{0, 0, 100, 80}));
}

TEST_F(QldViPackTest, TheDeferredDrawShowsWhatIsThereAndTheTickBringsTheRest) {
  VirtualTest::SolidPicture(P("red.png"), 400, 300, kRed);
  TQldViPack* p = AddPicture("", "");
  p->Deferred = true;
  p->SetPosF(20, 30);
  p->SetScript("orgbox(0,0,120,90,1);file(red.png);");
  // Geometry does not wait for pixels: the size came from the header.
  EXPECT_EQ(p->GetViewBox(), (TRectF{0, 0, 120, 90}));
  PaintAll();
  EXPECT_FALSE(HasLevelFiles("red.png"));
  EXPECT_TRUE(Bank.Busy());
  EXPECT_FALSE(Near(Screen.At(30, 40), kRed, 10));  // not yet the picture
  EXPECT_EQ(p->GetViewBox(), (TRectF{0, 0, 120, 90}));

  Screen.ResetDirty();
  CashTest::Settle(Bank);
  // The tick marked the picture dirty; the screen's update shows it.
  EXPECT_FALSE(QueldeLow::IsRectFEmpty(Screen.DirtyRect));
  Screen.Update();
  EXPECT_TRUE(Near(Screen.At(30, 40), kRed, 2));
  EXPECT_TRUE(HasLevelFiles("red.png"));

  // Closer in, the level that fits is not in memory: the draw shows the
  // smaller one meanwhile and asks for the picture itself.
  Screen.SetZoom(3);
  PaintAll();
  EXPECT_TRUE(Near(Screen.At(90, 120), kRed, 2));
  EXPECT_TRUE(Bank.Busy());
  CashTest::Settle(Bank);
  bool whole = false;
  for (const auto& s : p->Pack->Steps()) whole |= s->Map() && s->Map()->Width() == 400;
  EXPECT_TRUE(whole);
}

TEST_F(QldViPackTest, WaitingPicturesComeInReadingOrderAndWhatScrolledAwayLast) {
  Bank.SetWorkerCount(1);
  // A mat as the view target, pictures on a grid of 100 (3 columns, 6 rows)
  // added bottom row first, so that the paint reaches the lower rows first.
  TQuelda* mat = AddBox(Root, 0, 0, 4000, 3000);
  Screen.SetViewTarget(mat);
  std::vector<int> order;
  for (int row = 5; row >= 0; --row)
    for (int col = 0; col < 3; ++col) {
      const int i = row * 3 + col;
      const std::string name = "g" + std::to_string(i) + ".png";
      VirtualTest::SolidPicture(P(name), 40, 30, kRed);
      auto* p = mat->NewChild<TQldViPack>("");
      p->UseBank(Bank);
      p->Deferred = true;
      p->SetPosF(col * 100 + 10, row * 100 + 10);
      p->SetScript("orgbox(0,0,80,60,1);file(" + name + ");");
      p->Pack->OnChange = [p, &order, i] {
        order.push_back(i);
        p->Invalidate();
      };
    }
  PaintAll();  // rows 0 to 2 are shown and asked for
  // Scrolled down by two rows before the workers began: rows 2 to 4 are
  // shown and asked for.
  mat->SetPosF(0, -200);
  PaintAll();
  CashTest::Settle(Bank);
  EXPECT_EQ(order, (std::vector<int>{6, 7, 8, 9, 10, 11, 12, 13, 14, 3, 4, 5, 0, 1, 2}));
}

TEST_F(QldViPackTest, ADeferredHitTestNeverReadsOrMakesLevels) {
  HalfPicture("half.png");
  // Not yet on a screen, so that nothing draws it.
  TQueldaPtrOf<TQldViPack> alone = TQuelda::New<TQldViPack>();
  alone->UseBank(Bank);
  alone->SetFolder(Dir.Str());
  alone->Deferred = true;
  alone->SetScript("file(half.png);orgbox(0,0,64,64,1);");
  // Nothing in memory: every point hits, and nothing was asked for.
  EXPECT_TRUE(Hit(alone.get(), TPointF{10, 32}));
  EXPECT_FALSE(Bank.Busy());
  EXPECT_FALSE(HasLevelFiles("half.png"));
  TQldViPack* p = Root->AddChild(std::move(alone));
  PaintAll();
  CashTest::Settle(Bank);
  EXPECT_FALSE(Hit(p, TPointF{10, 32}));
  EXPECT_TRUE(Hit(p, TPointF{50, 32}));

  // The canvas turns the mode on for a whole tree.
  TQldViPack* other = AddPicture("", "");
  TQldViPack::SetDeferredInTree(Root.get(), false);
  EXPECT_FALSE(p->Deferred);
  TQldViPack::SetDeferredInTree(Root.get(), true);
  EXPECT_TRUE(p->Deferred && other->Deferred);
}

TEST_F(QldViPackTest, RebuildCacheDeletesTheLevelsAndOpensThePictureAgain) {
  VirtualTest::SolidPicture(P("red.png"), 120, 90, kRed);
  // Drawn by hand, off any screen, at a zoom that wants a thumbnail.
  TQueldaPtrOf<TQldViPack> p = TQuelda::New<TQldViPack>();
  p->UseBank(Bank);
  p->SetFolder(Dir.Str());
  p->SetScript("file(red.png);");
  auto draw = [&p] {
    auto canvas = Canvas(60, 60, kBack);
    p->DrawTransformed(TPointF{0, 0}, TRectF{0, 0, 1000, 1000}, 0.25, canvas.get(), 0, 1.0);
    return canvas->GetPixelRGB(15, 11);
  };
  EXPECT_TRUE(Near(draw(), kRed, 2));
  ASSERT_TRUE(HasLevelFiles("red.png"));
  TCashPack* old = p->Pack.get();
  p->RebuildCache();
  EXPECT_FALSE(HasLevelFiles("red.png"));
  EXPECT_NE(p->Pack.get(), old);
  EXPECT_EQ(p->Pack->Bank(), &Bank);
  EXPECT_EQ(p->GetFileName(), P("red.png"));
  EXPECT_TRUE(Near(draw(), kRed, 2));
}

TEST_F(QldViPackTest, APictureMadeFromACel) {
  auto* cel = Root->NewChild<TQldVCel>("");
  cel->SetSize(30, 20);
  cel->Cel()->SetPixelARGB(3, 4, 0xFF112233);
  cel->Cel()->SetPixelARGB(29, 19, 0x80445566);
  cel->SetFileName(P("painted.png"));
  cel->SetOrgBoxXYWH(5, 5, 60, 40);
  cel->SetPosF(7, 8);
  TQldViPack* p = AddPicture("");
  p->SetFromPixelMap(*cel);
  EXPECT_EQ(p->GetFileName(), P("painted.png"));
  EXPECT_EQ(p->Pack->Width(), 30);
  EXPECT_EQ(p->OrgBox, cel->OrgBox);
  EXPECT_EQ(p->GetPosF(), cel->GetPosF());
  EXPECT_TRUE(p->IsVisible());
  const TPixelMap* source = p->Pack->GetOriginalMap();
  ASSERT_NE(source, nullptr);
  EXPECT_TRUE(CashTest::SameMaps(*source, *cel->Cel()));
}
