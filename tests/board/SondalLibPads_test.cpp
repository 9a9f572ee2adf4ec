// The tool pads in an outer scene: pads shown on a screen and joined by real
// links, clicked through the outer screen at the places their layouts give.
// The pad base: activation by a press and by a connection, the title's
// background, Ids, the buttons it adds and the rebuilding of its scene.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/SondalLibPads.h"
#include "foundation/Color.h"
#include "tests/board/PadKit.h"

namespace {

using PadTest::TOuterScene;

class SondalPads : public ::testing::Test {
protected:
  void SetUp() override { BoardTest::RegisterKinds(); }
  void TearDown() override {
    Scene.reset();
    TQuelda::ResetRegistry();
  }
  std::unique_ptr<TOuterScene> Scene = std::make_unique<TOuterScene>();
};

// A pad of the nib group, as the painting pads are.
TQldSondalPad* NibPad(TOuterScene& S, int32_t X, int32_t Y) {
  auto* p = S.Pad<TQldSondalPad>(X, Y, 120, 80);
  p->Atrb.SetValue("exgroup", "SondalNib");
  return p;
}

TEST_F(SondalPads, APressOrAConnectionActivatesAPadAndItsTitleShowsIt) {
  TOuterScene& s = *Scene;
  auto* board = s.Root->NewChild<BoardTest::TBoardStandIn<TQldSondalControl>>("");
  TQldSondalPad* a = NibPad(s, 0, 0);
  TQldSondalPad* b = NibPad(s, 200, 0);
  auto title = [](TQldSondalPad* P, int32_t X) { return P->GetTitle()->Map->GetPixelRGB(X, 40); };
  const TColor grey = Color::RGB(160, 160, 160);

  // Inactive: grey everywhere.
  ASSERT_NE(a->GetTitle(), nullptr);
  EXPECT_EQ(a->GetTitle()->GetWidth(), 120);
  EXPECT_EQ(a->GetTitle()->GetHeight(), 80);
  EXPECT_EQ(title(a, 0), grey);
  EXPECT_EQ(title(a, 119), grey);

  // Connected to the board, a pad becomes active; the second one takes over.
  s.Link(a, board);
  EXPECT_TRUE(a->IsActive());
  s.Link(b, board);
  EXPECT_FALSE(a->IsActive());
  EXPECT_TRUE(b->IsActive());
  // Active: white at the left, grey at the right, graded between.
  struct TCol {
    int32_t X;
    TColor Want;
  } cols[] = {{0, 0xFFFFFF}, {119, grey}, {60, Color::GradientColor(0xFFFFFF, grey, 60, 120)}};
  for (const TCol& c : cols) EXPECT_EQ(title(b, c.X), c.Want) << c.X;
  EXPECT_EQ(title(a, 0), grey);

  // A press anywhere on the first pad, through the outer screen, takes it
  // back; the title shows it on the screen too.
  s.Click(a, 100, 70);
  EXPECT_TRUE(a->IsActive());
  EXPECT_FALSE(b->IsActive());
  EXPECT_EQ(title(a, 0), 0xFFFFFFu);
  EXPECT_EQ(title(b, 0), grey);
  s.Screen.Paint(s.Screen.GetClientRect());
  EXPECT_EQ(s.Screen.At(1, 40), 0xFFFFFFu);
  EXPECT_EQ(s.Screen.At(201, 40), grey);
}

TEST_F(SondalPads, PadsTakeUniqueIdsOnceAndAFileNameWins) {
  TOuterScene& s = *Scene;
  // Another item of the tree already holds the first Id.
  s.Root->NewChild<TQuelda>("")->SetId("pad00000");
  auto* a = s.Pad<TQldSondalPad>(0, 0, 50, 50);
  auto* b = s.Pad<TQldSondalPad>(100, 0, 50, 50);
  EXPECT_EQ(a->GetId(), "pad00001");
  EXPECT_EQ(b->GetId(), "pad00002");
  // Rebuilding keeps the Id; so does an Id read from a script.
  a->SetSize(60, 60);
  EXPECT_EQ(a->GetId(), "pad00001");
  auto* c = s.Root->NewChild<TQldSondalPad>("id(\"mine\");size(40,40)");
  EXPECT_EQ(c->GetId(), "mine");
  EXPECT_EQ(s.Root->FindById("pad00002"), b);
  // The Id goes into the pad's script and the links to it read back.
  EXPECT_NE(b->GetScript().find("id(\"pad00002\")"), std::string::npos);
  // A pad loaded from a file is known by that file.
  s.Root->SetFolder("/pads/");
  b->SetFileName("/pads/chunker.quelde");
  EXPECT_EQ(b->GetId(), "chunker.quelde");
}

TEST_F(SondalPads, ButtonsAndRowsSitWhereTheyAreAskedAndAnswerClicks) {
  TOuterScene& s = *Scene;
  auto* pad = s.Pad<TQldSondalPad>(300, 100, 200, 120);
  std::vector<std::string> clicks;
  auto log = [&](TQldBtn* Sender, void*) { clicks.push_back(Sender->Name + ":" + Sender->Caption); };
  TQldBtn* push = pad->AddButton("go", "GO", 10, 10, 60, 20, TQldBtn::PushButton, false, log);
  TQldBtn* holder = pad->AddButton("holder", "", 20, 50, 150, 16, TQldBtn::PushButton, false, nullptr);
  holder->SetEnabled(false);
  pad->AddButtonRow(holder, "level", "a;b;c", "b", 0, 1, 14, 14, 15, 0, TQldBtn::RadioButton, log, 2, 2,
                    Color::RGB(0x90, 0x90, 0x90));
  // A name that would be a script is only a name.
  TQldBtn* odd = pad->AddButton("x);size(100000,100000", "odd", 10, 80, 40, 20, TQldBtn::ToggleButton, true, log);
  EXPECT_EQ(odd->Name, "x);size(100000,100000");
  EXPECT_EQ(odd->GetWidth(), 40);
  EXPECT_TRUE(odd->Down);
  EXPECT_EQ(odd->Toggle, TQldBtn::ToggleButton);

  // The row: children of the holder, stepped, down where the caption is
  // the current one, with the caption place and face colour asked.
  std::vector<TQldBtn*> row;
  for (TQuelda* q = holder->FirstChild(); q; q = q->NextSibling()) row.push_back(dynamic_cast<TQldBtn*>(q));
  ASSERT_EQ(row.size(), 3u);
  const char* captions[] = {"a", "b", "c"};
  for (size_t i = 0; i < 3; ++i) {
    ASSERT_NE(row[i], nullptr);
    EXPECT_EQ(row[i]->Caption, captions[i]);
    EXPECT_EQ(row[i]->GetPosF(), (TPointF{15.0 * i, 1}));
    EXPECT_EQ(row[i]->GetWidth(), 14);
    EXPECT_EQ(row[i]->Down, i == 1);
    EXPECT_EQ(row[i]->CaptionPosX, 2);
    EXPECT_EQ(row[i]->FaceColor, Color::RGB(0x90, 0x90, 0x90));
  }

  // Clicks at the buttons' places in the pad, through the outer screen.
  s.Click(pad, 15, 15);
  s.Click(pad, 20 + 30 + 5, 50 + 1 + 5);
  s.Click(pad, 120, 35);  // the title only
  EXPECT_EQ(clicks, (std::vector<std::string>{"go:GO", "level:c"}));
  EXPECT_FALSE(push->Down);
  EXPECT_EQ(std::string() + (row[0]->Down ? 'D' : 'u') + (row[1]->Down ? 'D' : 'u') + (row[2]->Down ? 'D' : 'u'),
            "uuD");

  // Resizing rebuilds the pad: its buttons are gone, its title fits.
  const TQueldaRef old(push);
  pad->SetSize(80, 40);
  EXPECT_FALSE(old);
  EXPECT_EQ(pad->Scene()->FirstChild(), pad->GetTitle());
  EXPECT_EQ(pad->Scene()->FirstChild()->NextSibling(), nullptr);
  EXPECT_EQ(pad->GetTitle()->GetWidth(), 80);
  EXPECT_EQ(pad->GetTitle()->GetHeight(), 40);
  // A size past what a view shows gives a title of the view's largest side,
  // not gigabytes.
  pad->SetSize(100000, 100000);
  EXPECT_EQ(pad->GetTitle()->GetWidth(), TQldVView::MaxSide);
}

TEST_F(SondalPads, TheBaseKindIsRegisteredInItsPlace) {
  std::vector<std::string> kinds;
  for (const TQueldaClass* c : TQuelda::RegisteredClasses()) kinds.emplace_back(c->Kind());
  auto at = [&](const std::string& K) { return std::find(kinds.begin(), kinds.end(), K) - kinds.begin(); };
  EXPECT_EQ(at("QldSondalPad"), at("QldSondal") + 1);
  EXPECT_EQ(TQuelda::FindClass("qldsondalpad").Kind(), "QldSondalPad");
}

} // namespace
