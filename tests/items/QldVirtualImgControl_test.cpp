// Controls and control groups: the control's description, its texts and
// frame, the group and control queries.

#include <gtest/gtest.h>

#include <string>

#include "foundation/Color.h"
#include "items/QldVirtualImgControl.h"
#include "items/QldVirtualImgPictures.h"
#include "tests/items/DrafterKit.h"
#include "tests/items/ScreenKit.h"
#include "tests/support/TestEnv.h"

namespace {

// A control of OrgW x OrgH units drawn at zoom 1 into a black map, its view
// box's top-left on pixel (5, 5).
std::unique_ptr<TPixelMapRGB> DrawControl(TQldControl& C, double OrgW, double OrgH) {
  C.SetOrgBoxXYWH(0, 0, OrgW, OrgH);
  auto map = Canvas(80, 100, 0);
  C.DrawTransformed(TPointF{5, 5}, TRectF{0, 0, 1000, 1000}, 1.0, map.get(), 0, 1.0);
  return map;
}

bool Lit(TColor C) { return Green(C) > 100; }

} // namespace

TEST(QldControl, TextsFollowTheSizeOnTheTarget) {
  struct TCase {
    int32_t W, H;
    TControlTextLayout Want;
  };
  const TCase cases[] = {
      {40, 20, {38, 18, 0, 0}},    // no hint
      {40, 60, {38, 45, 38, 13}},  // label and hint below it
      {40, 32, {38, 30, 0, 0}},
      {40, 40, {38, 30, 0, 0}},    // 31..43 rows: a label of 30
      {40, 46, {38, 31, 38, 13}},  // from 44 rows the hint comes
      {40, 45, {38, 30, 0, 0}},
      {3, 60, {0, 0, 0, 0}},       // too small for any text
      {40, 3, {0, 0, 0, 0}},
  };
  for (const TCase& c : cases) {
    const TControlTextLayout t = TQldControl::TextLayout(c.W, c.H);
    EXPECT_EQ(t.LabelW, c.Want.LabelW) << c.W << "x" << c.H;
    EXPECT_EQ(t.LabelH, c.Want.LabelH) << c.W << "x" << c.H;
    EXPECT_EQ(t.HintW, c.Want.HintW) << c.W << "x" << c.H;
    EXPECT_EQ(t.HintH, c.Want.HintH) << c.W << "x" << c.H;
  }
}

TEST(QldControl, DrawsItsLabelHintAndFrame) {
  auto c = TQuelda::New<TQldControl>();
  c->Label = "WWWW";
  c->Hint = "";
  // 40 x 60: the label over rows 6..50, the hint over rows 50..62, the frame
  // on column 44 and row 64.
  auto map = DrawControl(*c, 40, 60);
  bool ink = false;
  for (int32_t y = 6; y <= 50; ++y)
    for (int32_t x = 6; x <= 43; ++x) ink |= Green(map->GetPixelRGB(x, y)) < 60;
  EXPECT_TRUE(ink);  // black text on the white label
  EXPECT_TRUE(Lit(map->GetPixelRGB(40, 58)));   // the hint
  EXPECT_FALSE(Lit(map->GetPixelRGB(40, 63)));  // below it
  EXPECT_FALSE(Lit(map->GetPixelRGB(20, 70)));
  const TColor up = map->GetPixelRGB(44, 30);
  EXPECT_EQ(Red(up), Green(up));  // grey
  EXPECT_GT(Red(up), 0);

  c->Down = true;
  map = DrawControl(*c, 40, 60);
  const TColor down = map->GetPixelRGB(44, 30);
  EXPECT_EQ(Red(down), 0);
  EXPECT_GT(Green(down), 100);

  // 40 x 20: a label of 18 rows and no hint.
  c->Label = "";
  map = DrawControl(*c, 40, 20);
  EXPECT_TRUE(Lit(map->GetPixelRGB(20, 23)));
  EXPECT_FALSE(Lit(map->GetPixelRGB(20, 26)));
}

TEST(QldControl, TheDescriptionGivesLabelHintAndSize) {
  TestEnv::TempDir dir;
  TQueldaPtr root = MakeRoot(100, 100, 0);
  root->SetFolder(dir.Str());
  struct TCase {
    const char* Text;
    const char* Label;
    const char* Hint;
    int32_t W, H;
  };
  const TCase cases[] = {
      {"<quelde>\ncaption=再生\nhint=押すと動く\nwidth=64\nheight=30\n</quelde>", "再生", "押すと動く", 64, 30},
      {"<quelde>\ncaption=x\nheight=30\n</quelde>", "x", "", 100, 30},  // no width
      {"<quelde>\nwidth=wide\nheight=\n</quelde>", "", "", 100, 100},  // not numbers
  };
  for (const TCase& c : cases) {
    TestEnv::WriteFile(dir / "play.txt", c.Text);
    auto* ctl = root->NewChild<TQldControl>("");
    ctl->LoadFromFile(dir / "play.txt");
    EXPECT_EQ(ctl->Label, c.Label);
    EXPECT_EQ(ctl->Hint, c.Hint);
    EXPECT_EQ(ctl->GetWidth(), c.W) << c.Text;
    EXPECT_EQ(ctl->GetHeight(), c.H) << c.Text;
    EXPECT_EQ(ctl->GetId(), "play.txt");
    TQuelda::DeleteItem(ctl);
  }
}

TEST(QldControl, ItsViewBoxIsItsOrgBox) {
  auto c = TQuelda::New<TQldControl>();
  c->SetViewBox(TRectF{1, 2, 30, 40});
  EXPECT_EQ(c->OrgBox, (TRectF{1, 2, 30, 40}));
  c->SetOrgBox(TRectF{0, 0, 8, 9});
  c->FitContent();
  EXPECT_EQ(c->GetViewBox(), (TRectF{0, 0, 8, 9}));
  EXPECT_EQ(c->GetLocalBoundsF(), (TRectF{0, 0, 8, 9}));
  c->CommitOffset();
  EXPECT_EQ(c->GetViewBox(), (TRectF{0, 0, 8, 9}));
  // It tints the pictures of kinds built on it.
  ASSERT_TRUE(c->OnFilter);
  TPixelMapARGB argb;
  argb.SetSize(2, 2);
  EXPECT_NE(c->OnFilter(argb), nullptr);
}

TEST(QldControl, GroupAndControlQueriesMatchNamesExactly) {
  TestEnv::TempDir dir;
  TQueldaPtr root = MakeRoot(100, 100, 0);
  root->SetFolder(dir.Str());
  TestEnv::WriteFile(dir / "Tools.txt", "<quelde>\ncaption=t\n</quelde>");
  auto* other = root->NewChild<TQldControl>("");
  other->LoadFromFile(dir / "tools.txt");  // another name, differing in case only
  auto* ctl = root->NewChild<TQldControl>("");
  ctl->LoadFromFile(dir / "Tools.txt");
  auto* a = root->NewChild<TQldVImg>("control(\"Tools.txt\");");
  auto* mid = root->NewChild<TQuelda>("");
  auto* b = mid->NewChild<TQldVCel>("control(\"Tools.txt\");");
  auto* lower = root->NewChild<TQldVImg>("control(\"tools.txt\");");
  auto* none = root->NewChild<TQldVImg>("");

  EXPECT_EQ(b->GetControlGroup(), (TQlds{a, b}));
  EXPECT_EQ(a->FindControl(), ctl);
  EXPECT_EQ(lower->GetControlGroup(), (TQlds{lower}));
  EXPECT_EQ(lower->FindControl(), other);
  EXPECT_TRUE(none->GetControlGroup().empty());
  EXPECT_EQ(none->FindControl(), nullptr);
  ctl->ControlName = "Tools.txt";  // a control may belong to its own group
  EXPECT_EQ(a->GetControlGroup(), (TQlds{ctl, a, b}));
}
