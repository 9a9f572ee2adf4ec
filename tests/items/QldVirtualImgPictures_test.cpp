// Pictures and cels held in memory as virtual images: loading, owning or
// borrowing their maps, fitting and drawing them, the cel's mappings, its
// invalidation and its hit test.

#include <gtest/gtest.h>

#include <string>

#include "foundation/Color.h"
#include "items/QldVirtualImgPictures.h"
#include "tests/items/VirtualImgKit.h"
#include "tests/support/TestEnv.h"

namespace {

using VirtualTest::kBack;

class QldVPicturesTest : public ::testing::Test {
protected:
  void SetUp() override {
    Root->SetFolder(Dir.Str());
    Screen.SetRoot(Root.get());
    Screen.SetSize(400, 300);
  }
  TestEnv::TempDir Dir;
  TQueldaPtr Root = MakeRoot(2000, 2000, kBack);
  TCanvasScreen Screen;
};

} // namespace

TEST_F(QldVPicturesTest, APictureLoadsItsFileAndShowsItFittedIntoTheOrgBox) {
  const std::unique_ptr<TPixelMapRGB> pattern = VirtualTest::PatternMap(40, 30);
  ASSERT_TRUE(QldIo::SavePixelMap(*pattern, Dir / "p.bmp"));
  auto* img = Root->NewChild<TQldVImg>("orgbox(0,0,160,200,1);file(p.bmp);");
  ASSERT_NE(img->Map(), nullptr);
  EXPECT_TRUE(img->OwnsMap());
  EXPECT_EQ(img->GetFileName(), Dir / "p.bmp");
  // 40 x 30 in 160 x 200: as wide as the org box, at its top.
  EXPECT_EQ(img->GetViewBox(), (TRectF{0, 0, 160, 120}));
  img->SetPosF(10, 20);
  Screen.Paint(Screen.GetClientRect());
  // Four screen pixels a map pixel.
  EXPECT_EQ(Screen.At(10 + 4 * 7 + 1, 20 + 4 * 3 + 2), TPatternItem::PatternAt(7, 3));
  EXPECT_EQ(Screen.At(10 + 4 * 39 + 3, 20 + 4 * 29 + 3), TPatternItem::PatternAt(39, 29));
  EXPECT_EQ(Screen.At(100, 150), kBack);  // below the picture, in the org box

  // A file that gives no map changes nothing.
  img->LoadFromFile(Dir / "missing.bmp");
  EXPECT_EQ(img->GetFileName(), Dir / "p.bmp");
  ASSERT_NE(img->Map(), nullptr);

  // A borrowed map is shown, and stays its owner's.
  TPixelMapRGB mine;
  mine.SetSize(10, 10);
  img->LendMap(&mine);
  EXPECT_EQ(img->Map(), &mine);
  EXPECT_FALSE(img->OwnsMap());
  img->FitContent();
  EXPECT_EQ(img->GetViewBox(), (TRectF{0, 0, 160, 160}));
}

TEST_F(QldVPicturesTest, ACelIsMadeOrReadWithAlpha) {
  auto* cel = Root->NewChild<TQldVCel>("");
  EXPECT_EQ(cel->Color, 0u);
  EXPECT_EQ(cel->Cel(), nullptr);
  cel->SetColor(0x123456);
  cel->SetSize(30, 20);
  ASSERT_NE(cel->Cel(), nullptr);
  EXPECT_TRUE(cel->IsVisible());
  EXPECT_EQ(cel->Cel()->GetPixelARGB(29, 19), 0x00123456u);

  VirtualTest::AlphaPicture(Dir / "a.png", 16, 8, 0x0000FF, [](int32_t X, int32_t) { return X * 16; });
  VirtualTest::SolidPicture(Dir / "plain.png", 16, 8, 0x0000FF);
  cel->LoadFromFile(Dir / "plain.png");  // no alpha: nothing
  EXPECT_EQ(cel->Cel()->Width(), 30);
  cel->LoadFromFile(Dir / "a.png");
  EXPECT_EQ(cel->Cel()->Width(), 16);
  EXPECT_EQ(cel->Cel()->GetPixelAlpha(3, 2), 48);
  EXPECT_EQ(cel->GetFileName(), Dir / "a.png");
  EXPECT_TRUE(cel->OwnsCel());
}

TEST_F(QldVPicturesTest, CelMappingsInvalidationAndHitTest) {
  auto* cel = Root->NewChild<TQldVCel>("");
  cel->SetSize(20, 10);
  // Alpha 255 on the right half, 0 on the left.
  for (int32_t y = 0; y < 10; ++y)
    for (int32_t x = 10; x < 20; ++x) cel->Cel()->SetPixelARGB(x, y, 0xFF00FF00);
  cel->SetPosF(100, 100);
  cel->SetOrgBoxXYWH(10, 10, 80, 80);
  cel->FitContent();
  EXPECT_EQ(cel->GetViewBox(), (TRectF{10, 10, 90, 50}));  // four units a cel pixel
  EXPECT_EQ(cel->ItemToCel(TPointF{50, 30}), (TPointF{10, 5}));
  EXPECT_EQ(cel->CelToItem(TPointF{10, 5}), (TPointF{50, 30}));

  struct TCase {
    TPointF At;
    bool Hit;
  };
  const TCase cases[] = {
      {{20, 20}, false},   // the transparent half
      {{60, 20}, true},    // the opaque half
      {{87.9, 20}, true},   // the last column
      {{89.9, 20}, false}, // rounds onto the right edge: reads 0
      {{60, 49.9}, false}, // rounds onto the bottom edge
  };
  for (const TCase& c : cases) EXPECT_EQ(cel->CelHitTest(c.At, nullptr), c.Hit) << c.At.X << "," << c.At.Y;
  cel->OnAcceptPointing = &TQldVCel::AcceptByCel;
  EXPECT_EQ(Root->HitTest(TPointF{120, 120}, nullptr), Root.get());
  EXPECT_EQ(Root->HitTest(TPointF{160, 120}, nullptr), cel);
  auto* empty = Root->NewChild<TQldVCel>("");
  EXPECT_TRUE(empty->CelHitTest(TPointF{1, 1}, nullptr));  // no cel: a hit

  // Cel pixels (2, 1)..(3, 2) are item (18, 14)..(26, 22), screen (118, 114)..(126, 122).
  Screen.Paint(Screen.GetClientRect());
  Screen.ResetDirty();
  cel->InvalidateCelRect(TRect{2, 1, 3, 2});
  EXPECT_EQ(Screen.DirtyRect, (TRectF{118, 114, 126, 122}));
  Screen.ResetDirty();
  cel->InvalidateCelPoint(TPoint{19, 9});
  EXPECT_EQ(Screen.DirtyRect, (TRectF{186, 146, 190, 150}));
}

TEST_F(QldVPicturesTest, ACelIsDimmedWhileSelectedAndFramedWhileCurrent) {
  auto* cel = Root->NewChild<TQldVCel>("");
  cel->SetColor(0xFF000000u | Color::RGB(0, 0, 200));  // opaque blue
  cel->SetSize(20, 20);
  cel->SetPosF(50, 50);
  cel->SetOrgBoxXYWH(0, 0, 80, 80);
  Screen.Paint(Screen.GetClientRect());
  const TColor plain = Screen.At(90, 90);
  EXPECT_TRUE(VirtualTest::Near(plain, Color::RGB(0, 0, 200), 1));
  cel->SetSelected(true);
  Screen.Paint(Screen.GetClientRect());
  EXPECT_TRUE(VirtualTest::Near(Screen.At(90, 90), VirtualTest::Blend(kBack, plain, 0.7f), 2));
  Root->SetCurrentItem(cel);
  Screen.Paint(Screen.GetClientRect());
  const TColor frame = Screen.At(90, 51);
  EXPECT_GT(Color::GreenOf(frame), 200);
  EXPECT_LT(Color::RedOf(frame), 60);
}
