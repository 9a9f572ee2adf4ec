// Pad controls joined by real links in an outer scene: exclusive groups
// over two boards, what connecting and disconnecting change, and the colour
// a painting pad takes from the active palette connected into it. Then the
// palette's current colour: its setters, its swatch, and the chips that
// set it or move it, pressed through the off-screen of a pad.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/SondalLibChips.h"
#include "board/SondalLibControl.h"
#include "foundation/Color.h"
#include "items/QldLink.h"
#include "tests/board/BoardKit.h"
#include "tests/support/PlatformFakes.h"

namespace {

using TBoard = BoardTest::TBoardStandIn<TQldSondalControl>;

// A palette: a pad that holds a current colour on its mat.
class TPaletteStandIn : public TQldSondalControl {
public:
  using TQldSondalControl::TQldSondalControl;
  void Create() override {
    TQldSondalControl::Create();
    Colour = Mat->NewChild<TQldCColor>("size(20,20)");
  }
  TQldCColor* CurrentColorItem() override { return Colour; }
  TQldCColor* Colour = nullptr;
};

class SondalControls : public ::testing::Test {
protected:
  void SetUp() override { BoardTest::RegisterKinds(); }
  void TearDown() override {
    Root.reset();
    TQuelda::ResetRegistry();
  }

  template <class T = TQldSondalControl>
  T* Control(const std::string& Name, const std::string& ExGroup) {
    auto* c = Root->NewChild<T>("name(" + Name + ")");
    if (!ExGroup.empty()) c->Atrb.SetValue("exgroup", ExGroup);
    return c;
  }
  // A link from From to To, as the scene makes it.
  TQldLink* Link(TQuelda* From, TQuelda* To) {
    auto* link = Root->NewChild<TQldLink>("");
    link->Connect(From, To);
    EXPECT_TRUE(link->IsConnected());
    return link;
  }
  static std::string States(const std::vector<TQldSondalControl*>& Controls) {
    std::string s;
    for (const TQldSondalControl* c : Controls) s += c->IsActive() ? 'A' : '-';
    return s;
  }

  TFakeCursors Cursors;
  TQueldaPtr Root = TQuelda::New();
};

TEST_F(SondalControls, OneActiveControlOfAGroupOnEveryBoard) {
  TBoard* b1 = Control<TBoard>("board1", "");
  TBoard* b2 = Control<TBoard>("board2", "");
  TQldSondalControl* p1 = Control("pen", "SondalNib");
  TQldSondalControl* p2 = Control("cutter", "SondalNib");
  TQldSondalControl* p3 = Control("stroke", "SondalNib");
  TQldSondalControl* pal = Control("palette", "PalPad");
  TQldSondalControl* loose = Control("loose", "");
  const std::vector<TQldSondalControl*> all = {p1, p2, p3, pal, loose};

  Link(p1, b1);
  EXPECT_EQ(States(all), "A----");
  // The second of the group on the same board takes over.
  Link(p2, b1);
  EXPECT_EQ(States(all), "-A---");
  // Another group and a control without one are left alone, and the
  // latter is not made active by being connected.
  Link(pal, b1);
  Link(loose, b1);
  loose->SetActive(true);
  EXPECT_EQ(States(all), "-A-AA");
  // On the second board the third one is active beside the second.
  Link(p3, b2);
  EXPECT_EQ(States(all), "-AAAA");
  // The first, connected to both boards, deactivates the others on both.
  TQldLink* l = Link(p1, b2);
  EXPECT_EQ(States(all), "A--AA");
  // Made active by hand, a control deactivates the others of its group on
  // its own boards only: the third, on the second board, the first; the
  // second, on the first board, leaves the third alone.
  p3->SetActive(true);
  EXPECT_EQ(States(all), "--AAA");
  p2->SetActive(true);
  EXPECT_EQ(States(all), "-AAAA");
  // Disconnecting changes nothing; freeing a board neither.
  TQuelda::DeleteItem(l);
  EXPECT_EQ(States(all), "-AAAA");
  TQuelda::DeleteItem(b2);
  EXPECT_EQ(States(all), "-AAAA");
  // Made inactive, a control leaves the others as they are.
  p2->SetActive(false);
  EXPECT_EQ(States(all), "--AAA");
  EXPECT_EQ(b1->ExGroup(), "");
}

TEST_F(SondalControls, LinksBetweenPadsFollowTheSameRule) {
  // A painting pad with two palettes connected into it.
  TQldSondalControl* pad = Control("cutter", "SondalNib");
  auto* pal1 = Control<TPaletteStandIn>("pal1", "PalPad");
  auto* pal2 = Control<TPaletteStandIn>("pal2", "PalPad");
  TQldCColor* item = nullptr;
  EXPECT_FALSE(pad->GetActiveColorItem(item));
  EXPECT_EQ(item, nullptr);

  Link(pal1, pad);
  EXPECT_TRUE(pad->GetActiveColorItem(item));
  EXPECT_EQ(item, pal1->Colour);
  Link(pal2, pad);
  EXPECT_FALSE(pal1->IsActive());
  EXPECT_TRUE(pad->GetActiveColorItem(item));
  EXPECT_EQ(item, pal2->Colour);
  // No active palette: no colour.
  pal2->SetActive(false);
  EXPECT_FALSE(pad->GetActiveColorItem(item));
  EXPECT_EQ(item, nullptr);
  // A palette the pad is connected out to does not count.
  pal1->SetActive(true);
  auto* pal3 = Control<TPaletteStandIn>("pal3", "");
  pal3->SetActive(true);
  Link(pad, pal3);
  EXPECT_TRUE(pad->GetActiveColorItem(item));
  EXPECT_EQ(item, pal1->Colour);

  // The base gives the pads' answers empty.
  EXPECT_EQ(pad->GetFaceName(), "");
  EXPECT_EQ(pad->MakeNibLine(), "");
  EXPECT_EQ(pad->BuildLeafScript(), "");
  EXPECT_EQ(pad->CurrentColorItem(), nullptr);
}

// ---- The current colour and its chips ------------------------------------------------------

TEST(SondalCurrentColor, ColourFractionsAndTheirItemColour) {
  TQueldaPtr root = TQuelda::New();
  auto* c = root->NewChild<TQldCColor>("");
  EXPECT_EQ(c->Name, "CurrentColor");
  EXPECT_EQ(c->Color, Color::RGB(255, 76, 204));
  int changes = 0;
  c->SetOnChange([&](TQuelda* Sender) {
    EXPECT_EQ(Sender, c);
    ++changes;
  });
  c->SetFromColor(Color::RGB(255, 0, 0));
  EXPECT_EQ(c->R, 1.0);
  EXPECT_EQ(c->G, 0.0);
  EXPECT_EQ(c->B, 0.0);
  EXPECT_EQ(c->Color, Color::RGB(255, 0, 0));
  c->SetG(0.5);
  EXPECT_EQ(c->Color, Color::RGB(255, 128, 0));
  c->SetRGB(0, 0, 0.25);
  EXPECT_EQ(c->Color, Color::RGB(0, 0, 64));
  c->SetDensity(0.5);
  EXPECT_EQ(c->Density, 0.5);
  EXPECT_EQ(changes, 4);
}

TEST(SondalCurrentColor, TheSwatchIsTheColourOverACheckerboardInACheckeredFrame) {
  TQueldaPtr root = TQuelda::New();
  auto* c = root->NewChild<TQldCColor>("size(32,24)");
  c->SetFromColor(Color::RGB(200, 100, 0));
  auto draw = [&] {
    TPixelMapRGB t;
    t.SetSize(32, 24);
    c->DrawTo(0, 0, 0, 0, 32, 24, &t);
    std::vector<TColor> px;
    for (int32_t y = 0; y < 24; ++y)
      for (int32_t x = 0; x < 32; ++x) px.push_back(t.GetPixelRGB(x, y));
    return px;
  };
  constexpr TColor kBlack = 0, kWhite = 0xFFFFFF, kColour = Color::RGB(200, 100, 0);
  auto at = [](const std::vector<TColor>& Px, int32_t X, int32_t Y) { return Px[static_cast<size_t>(Y * 32 + X)]; };
  struct TCase {
    double Density;
    TColor EvenInside, OddInside;
  } cases[] = {
      {0.0, kBlack, kWhite},
      {1.0, kColour, kColour},
      // t = trunc(256 x 0.5) = 128: c over black and over white at 128/255.
      {0.5, Color::RGB(100, 50, 0), Color::RGB(227, 177, 127)},
  };
  for (const TCase& k : cases) {
    c->SetDensity(k.Density);
    const std::vector<TColor> px = draw();
    // The frame: square (0, 0) even and black, square (1, 0) odd and white,
    // whatever the density.
    EXPECT_EQ(at(px, 0, 0), kBlack);
    EXPECT_EQ(at(px, 3, 5), kBlack);
    EXPECT_EQ(at(px, 8, 2), kWhite);
    EXPECT_EQ(at(px, 31, 23), kWhite);  // square (3, 2): odd
    // Inside: square (0, 0) even, (1, 0) odd, (1, 1) even.
    EXPECT_EQ(at(px, 5, 5), k.EvenInside) << k.Density;
    EXPECT_EQ(at(px, 9, 5), k.OddInside) << k.Density;
    EXPECT_EQ(at(px, 9, 9), k.EvenInside) << k.Density;
    EXPECT_EQ(at(px, 27, 19), k.OddInside) << k.Density;
  }
}

// A pad whose off-screen shows a palette with a current colour and chips.
class SondalChips : public ::testing::Test {
protected:
  void SetUp() override {
    BoardTest::RegisterKinds();
    Pad = TQuelda::New<TQldSondalControl>();
    Pad->SetSize(200, 100);
    Current = Pad->Mat->NewChild<TQldCColor>("posf(150,10);size(40,40)");
    Current->SetRGB(1.0, 1.0, 1.0);
    Chip = Pad->Mat->NewChild<TQldColChip>("posf(10,10);size(20,20);facecol(0,0,255)");
  }
  void TearDown() override {
    Pad.reset();
    TQuelda::ResetRegistry();
  }
  void Click(uint8_t Kind, uint8_t Keys) {
    const bool secondary = Kind == 3;
    Pad->OffScreen->InjectPointing(TPointF{20, 20}, Kind, secondary, !secondary, Keys, -1, true);
    Pad->OffScreen->InjectPointing(TPointF{20, 20}, secondary ? 4 : 2, false, false, 0, -1, false);
  }

  TFakeCursors Cursors;
  TQueldaPtrOf<TQldSondalControl> Pad;
  TQldCColor* Current = nullptr;
  TQldColChip* Chip = nullptr;
};

TEST_F(SondalChips, APressTakesTheChipsColourAndAShiftPressMovesTowardIt) {
  struct TCase {
    uint8_t Kind, Keys;
    double R, G, B;
  } cases[] = {
      {0, 1, 0.95, 0.95, 1.0},         // Shift: 5 % toward (0, 0, 1)
      {3, 0, 0.9025, 0.9025, 1.0},     // the secondary button likewise
      {3, 1 | 4, 0.857375, 0.857375, 1.0},
      {0, 0, 0.0, 0.0, 1.0},           // a plain press takes the colour
  };
  Current->SetDensity(0.4);
  for (const TCase& c : cases) {
    Click(c.Kind, c.Keys);
    EXPECT_DOUBLE_EQ(Current->R, c.R) << int(c.Kind) << "/" << int(c.Keys);
    EXPECT_DOUBLE_EQ(Current->G, c.G);
    EXPECT_DOUBLE_EQ(Current->B, c.B);
    EXPECT_EQ(Current->Density, 0.4);
  }
  EXPECT_EQ(Chip->GetCurrent(), Current);
}

TEST_F(SondalChips, AChipLooksAgainOnceItsColourIsGoneAndDoesNothingWithoutOne) {
  Click(0, 0);
  EXPECT_EQ(Current->Color, Color::RGB(0, 0, 255));
  // The palette is rebuilt: the chip finds the new current colour.
  TQuelda::DeleteItem(Current);
  EXPECT_EQ(Chip->Current.Get(), nullptr);
  Chip->SetFaceColor(Color::RGB(0, 255, 0));
  Click(0, 0);
  auto* renewed = Pad->Mat->NewChild<TQldCColor>("posf(150,10);size(40,40)");
  Click(0, 0);
  EXPECT_EQ(renewed->Color, Color::RGB(0, 255, 0));
  EXPECT_EQ(Chip->GetCurrent(), renewed);
  // An item of that name that is no current colour is not taken.
  TQuelda::DeleteItem(renewed);
  Pad->Mat->NewChild<TQuelda>("name(CurrentColor)");
  Click(0, 0);
  EXPECT_EQ(Chip->GetCurrent(), nullptr);
}

} // namespace

namespace {

TEST(SondalLibUnit, TheKindsAreRegisteredInTheUnitsOrderAndMadeByTheirWords) {
  BoardTest::RegisterKinds();
  std::vector<std::string> ours;
  for (const TQueldaClass* c : TQuelda::RegisteredClasses()) {
    const std::string kind(c->Kind());
    if (kind == "QldCColor" || kind == "QldColChip" || kind == "QldBtn" || kind == "QldSndlCel" ||
        kind == "TQldSndlImg")
      ours.push_back(kind);
  }
  EXPECT_EQ(ours, (std::vector<std::string>{"QldCColor", "QldColChip", "QldBtn", "QldSndlCel", "TQldSndlImg"}));
  TQueldaPtr root = TQuelda::New();
  root->ParseTreeLines({"Quelde name(root)", "{", "  qldbtn name(b);size(30,12);caption(\"GO\")",
                        "  QldCColor size(8,8)", "  QldColChip facecol(1,2,3)", "  tqldsndlimg Synth(L)",
                        "  QldSndlCel SproutCmd(Color)", "}"});
  EXPECT_NE(dynamic_cast<TQldBtn*>(root->FindByName("b")), nullptr);
  EXPECT_NE(dynamic_cast<TQldCColor*>(root->FindByName("CurrentColor")), nullptr);
  int layers = 0;
  root->ForEachInTree([&](TQuelda* q) { layers += dynamic_cast<TQldSondalImageLayer*>(q) != nullptr; });
  EXPECT_EQ(layers, 2);
  TQuelda::ResetRegistry();
}

} // namespace
