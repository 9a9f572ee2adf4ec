// The painting pads in an outer scene: the cutter, stroke and Dorvane pads
// shown on a screen, joined to a real board (a JPEG opened into its board
// folder) and to a palette by real links, and clicked through the outer
// screen at the places their layouts give. Layouts as tables of captions and
// places; leaf scripts and nib lines as tables of down buttons, with and
// without a palette; the history and paper handlers on the board; the
// confirmation answered both ways; cuts and strokes end to end; the faces
// each pad shows; rebuilding by SetSize.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "board/SondalLibBoard.h"
#include "board/SondalLibChips.h"
#include "board/SondalLibPaintPads.h"
#include "board/SondalLibPolyFace.h"
#include "foundation/Color.h"
#include "foundation/QldIoPictures.h"
#include "items/QldMeshDraft.h"
#include "tests/board/PadKit.h"
#include "tests/support/TestEnv.h"

namespace {

using PadTest::TOuterScene;

// A button of a layout: its name, caption and place in the pad's scene.
struct TPlace {
  // The buttons of a radio group share one Name, and some buttons have an empty one, so a button
  // is looked up by Name and Caption together.
  const char* Name;
  const char* Caption;
  // In the coordinates of the pad's own scene, not of the outer screen. ClickAt aims at the
  // middle: the cutter's UNDO at (100, 4), 40 by 30, is clicked at (120, 19).
  int32_t X, Y, W, H;
};

// Scene is built by its member initialiser, before SetUp runs, so a test can place pads at once.
// The board is opened on the first call of Board(); a test that needs pads alone does without it.
// Links are made by the tests themselves, since several check what a pad does before it is linked.
class SondalPaintPads : public ::testing::Test {
protected:
  // Writes the picture that Board() later opens. A fatal failure in here makes gtest skip the test
  // body, so a test doesn't run without its picture.
  void SetUp() override {
    BoardTest::RegisterKinds();
    TPixelMapRGB m;
    m.SetSize(300, 200);
    // Red runs to 149 and green to 199, so both fit a byte without wrapping. Around (150, 100),
    // where the paper test reads a pixel, the picture is about (75, 100, 200), clearly apart from
    // the white, black and orange papers it is compared with.
    for (int32_t y = 0; y < 200; ++y)
      for (int32_t x = 0; x < 300; ++x) m.SetPixelRGB(x, y, Color::RGB(uint8_t(x / 2), uint8_t(y), 200));
    ASSERT_TRUE(QldIo::SavePixelMap(m, Dir / "rose.jpg"));
  }
  // The scene goes first, while the kinds of its items are still registered. Left to the fixture's
  // destructor, which runs after TearDown, it would outlive the registry's contents.
  void TearDown() override {
    Scene.reset();
    TQuelda::ResetRegistry();
  }
  // Opens the board once and hands the same one out afterwards, so tests and helpers such as Cut
  // and Stack may call it freely. FBoard points into the tree of the current Scene; a test that
  // replaces Scene must not have called Board() before.
  TQldSondal* Board() {
    if (!FBoard) {
      FBoard = Scene->Root->NewChild<TQldSondal>("");
      EXPECT_TRUE(FBoard->Open(Dir / "rose.jpg"));
      // The board takes the outer screen from (0, 0) to (200, 150). Tests that use it put their
      // pads at x = 220 and beyond, so a click on a pad can't land on the board.
      FBoard->SetVScreen(0, 0, 200, 150);
    }
    return FBoard;
  }
  // The button of Pad's scene named Name with the caption Caption.
  static TQldBtn* Button(TQldSondalPad* Pad, std::string_view Name, std::string_view Caption) {
    return SondalLib::FindButton(Pad->Scene(), Name, Caption);
  }
  // A click at (X, Y) of Pad's scene through the outer screen, and the
  // pointer moved on without a button, which ends the click's capture.
  void Click(TQldSondalPad* Pad, double X, double Y) {
    Scene->Click(Pad, X, Y);
    const TPoint at = TOuterScene::ToScreen(Pad, X, Y);
    Send(Scene->Screen, Scene->Msg, Move(at.X, at.Y));
  }
  // A click at the middle of the button P of Pad.
  void ClickAt(TQldSondalPad* Pad, const TPlace& P) { Click(Pad, P.X + P.W / 2.0, P.Y + P.H / 2.0); }
  // Takes the place from the button itself, where ClickAt takes it from a table, so tests that use
  // this don't depend on the layout's numbers. The button must exist: the result of the lookup is
  // used unchecked.
  void ClickButton(TQldSondalPad* Pad, std::string_view Name, std::string_view Caption) {
    TQldBtn* b = Button(Pad, Name, Caption);
    const TPointF at = b->AbsPosF();
    Click(Pad, at.X + b->GetWidth() / 2.0, at.Y + b->GetHeight() / 2.0);
  }
  // Every place of Layout: the button is there at that size, and a click
  // there reaches it (a radio button goes down, its group's others up).
  void CheckLayout(TQldSondalPad* Pad, const std::vector<TPlace>& Layout) {
    for (const TPlace& p : Layout) {
      SCOPED_TRACE(std::string(p.Name) + " " + p.Caption);
      TQldBtn* b = Button(Pad, p.Name, p.Caption);
      EXPECT_EQ(b->AbsPosF(), (TPointF{double(p.X), double(p.Y)}));
      EXPECT_EQ(b->GetWidth(), p.W);
      EXPECT_EQ(b->GetHeight(), p.H);
      // Buttons that are not radio buttons are measured but not clicked, so commands such as UNDO
      // or DELETE A TOP LEAF are not set off while a layout is checked.
      if (b->Toggle != TQldBtn::RadioButton) continue;
      // Clicks by the table's numbers and not by b, so a button covered at its middle by another
      // one fails here. The Dorvane's AIR row is hit at (100, 77), clear of its chips, which start
      // at x = 131.
      ClickAt(Pad, p);
      EXPECT_TRUE(b->Down);
      // A group is the siblings that share b's Name. Groups of other names keep their own down
      // button and are left out of the check.
      for (TQuelda* q = b->FirstSibling(); q; q = q->NextSibling())
        if (auto* o = dynamic_cast<TQldBtn*>(q); o && o != b && o->Name == b->Name) {
          EXPECT_FALSE(o->Down) << o->Caption;
        }
    }
  }
  // A polygon about the square from (L, T) to (R, B) of the picture, drawn
  // on the board's screen as a hand would, across its first stroke at the
  // end.
  void Cut(double L, double T, double R, double B) {
    TQldSondal* board = Board();
    // The points are given in the picture's coordinates, while OffScreen counts from the board's
    // outer edge; Margin is the shift between the two.
    const double m = board->Margin;
    // Kind 0 starts the drawing, 1 carries it on and 2 ends it. The flag Kind <= 1 stays true up
    // to the last point, and the final argument is true for the first point alone.
    auto send = [&](double X, double Y, uint8_t Kind) {
      board->OffScreen->InjectPointing(TPointF{X + m, Y + m}, Kind, false, Kind <= 1, 0, -1, Kind == 0);
    };
    // The path runs along the top, down the right side, back along the bottom and up a slanted
    // left side. For Cut(20, 20, 80, 70) it starts at (30, 20) and its last side goes from (20,
    // 70) to (40, 10), crossing the top stroke near x = 36.7. The crossing lies right of the
    // starting point only if the square is more than 10 high; a flatter one would not close.
    std::vector<TPointF> p;
    for (double x = L + 10; x < R; x += 5) p.push_back({x, T});
    for (double y = T; y < B; y += 5) p.push_back({R, y});
    for (double x = R; x > L; x -= 5) p.push_back({x, B});
    for (int i = 0; i <= 10; ++i) p.push_back({L + 2.0 * i, B - (B - T + 10) * i / 10.0});
    send(p.front().X, p.front().Y, 0);
    // The first and last points are sent apart, with Kinds 0 and 2, so the loop covers just those
    // between them.
    for (size_t i = 1; i + 1 < p.size(); ++i) send(p[i].X, p[i].Y, 1);
    send(p.back().X, p.back().Y, 2);
  }
  // The leaves of the board in stack order: Id, and "-" when hidden.
  std::string Stack() {
    // Gives one string such as "cel00001- cel00002", so a single comparison covers the leaves'
    // number, order and visibility. It is empty for a board without leaves.
    std::string s;
    Board()->Scene()->ForEachInTree([&](TQuelda* q) {
      if (TQldSondalCel* c = SondalLib::AsLeaf(q)) s += (s.empty() ? "" : " ") + c->GetId() + (c->IsVisible() ? "" : "-");
    });
    return s;
  }

  // Declared first and so destroyed last: the folder is still there while the scene and its board
  // go away.
  TestEnv::TempDir Dir;
  // Takes the place of the real message boxes: the questions asked are collected in Confirms, and
  // Answers holds the replies a test sets beforehand.
  TFakeDialogs Dialogs;
  std::unique_ptr<TOuterScene> Scene = std::make_unique<TOuterScene>();

private:
  // Not owned here; the board is a child of Scene's root. Null until Board() is first called.
  TQldSondal* FBoard = nullptr;
};

// The keywords of a script's statements, in order.
std::string Keywords(const std::string& Script) {
  // "Synth(0);SproutCmd(Color);" gives "Synth SproutCmd". Tests compare this to see which
  // statements a script has and in what order, and leave the values to a leaf that reads the
  // script.
  std::string s;
  size_t from = 0;
  while (from < Script.size()) {
    // A statement without arguments has its next '(' in a later statement or none at all (npos,
    // the largest value). The min below then picks the ';', so the word still ends in the right
    // place.
    const size_t open = Script.find('(', from), end = Script.find(';', from);
    // Text after the last ';' is dropped, so an unfinished statement doesn't show up as a keyword.
    if (end == std::string::npos) break;
    s += (s.empty() ? "" : " ") + Script.substr(from, std::min(open, end) - from);
    from = end + 1;
  }
  return s;
}

// CheckLayout goes down the rows in order, so the last row of each radio group is left down at the
// end. The double backslash in the mesh captions is one backslash in the string, and a lookup has
// to spell it the same way.
const std::vector<TPlace> kCutterLayout = {
    {"", "UNDO", 100, 4, 40, 30},
    {"", "REDO", 144, 4, 40, 30},
    {"synth", "gouache", 4, 50, 80, 20},
    {"synth", "water", 4, 72, 80, 20},
    {"synth", "mix", 4, 94, 80, 20},
    {"synth", "light", 4, 116, 80, 20},
    {"Air", "SOLID", 90, 50, 80, 20},
    {"Air", "AIR", 90, 72, 80, 20},
    {"Air", "A+S", 90, 94, 80, 20},
    {"diffusion", "D1", 90, 116, 20, 20},
    {"diffusion", "D2", 110, 116, 20, 20},
    {"diffusion", "D3", 130, 116, 20, 20},
    {"diffusion", "D4", 150, 116, 20, 20},
    {"diffusion", "D5", 170, 116, 20, 20},
    {"pigment", "COLOR", 4, 160, 90, 20},
    {"pigment", "Frottage A", 4, 182, 90, 20},
    {"pigment", "Frottage B", 4, 204, 90, 20},
    {"pigment", "Defocus A", 4, 226, 90, 20},
    {"pigment", "Defocus R", 98, 226, 90, 20},
    {"pigment", "BLOT", 4, 248, 90, 20},
    {"pigment", "BlotFltr A", 4, 270, 90, 20},
    {"pigment", "BlotFltr R", 98, 270, 90, 20},
    {"pigment", "OrmConvex A", 4, 292, 90, 20},
    {"pigment", "OrmConvex R", 98, 292, 90, 20},
    {"rndcolor", "R0", 100, 160, 19, 20},
    {"rndcolor", "R1", 120, 160, 19, 20},
    {"rndcolor", "R2", 140, 160, 19, 20},
    {"rndcolor", "R3", 160, 160, 19, 20},
    {"backpaperon", "BackPaper ON", 4, 350, 100, 18},
    {"backpaperhalf", "HALF", 108, 350, 40, 18},
    {"backpaperoff", "HIDE", 152, 350, 40, 18},
    {"wipebackpaperw", "WHT", 4, 370, 32, 18},
    {"wipebackpaperb", "BLK", 40, 370, 32, 18},
    {"wipebackpaperc", "COL", 76, 370, 32, 18},
    {"backpaperorm1", "ORM1", 116, 370, 36, 18},
    {"backpaperorm2", "ORM2", 156, 370, 36, 18},
    {"view2backpaper", "V2B", 4, 390, 32, 18},
    {"", "DELETE A TOP LEAF", 4, 450, 180, 20},
    {"", "CLEANUP REDO BUFFER", 4, 472, 180, 20},
    {"", "AUTO ALP W", 4, 494, 180, 20},
    {"", "AUTO ALP B", 4, 516, 180, 20},
    {"editmesh", "EDIT\\MESH", 4, 560, 60, 30},
    {"endeditmesh", "END\\EDIT", 68, 560, 60, 30},
    {"togglemesh", "SHOW/\\HIDE", 132, 560, 60, 30},
};

// The ends of a row are enough to fix its spacing. S1 at 4 and S2 at 26 give a step of 22, which
// puts S8 at 4 + 7 * 22 = 158; D5 stands at 4 + 4 * 22 = 92.
const std::vector<TPlace> kStrokeLayout = {
    {"", "UNDO", 104, 4, 40, 30},           {"", "REDO", 148, 4, 40, 30},
    {"synth", "gouache", 4, 50, 80, 20},    {"synth", "light", 4, 116, 80, 20},
    {"rndcolor", "R0", 88, 50, 19, 20},     {"rndcolor", "R3", 148, 50, 19, 20},
    {"PenSize", "S1", 4, 160, 20, 20},      {"PenSize", "S2", 26, 160, 20, 20},
    {"PenSize", "S8", 158, 160, 20, 20},    {"PenType", "Pencil", 4, 200, 80, 20},
    {"PenType", "Brush1", 4, 222, 80, 20},  {"PenType", "Splotter", 4, 244, 80, 20},
    {"PenType", "BlotBr", 4, 266, 80, 20},  {"PenSize2", "D1", 4, 300, 20, 20},
    {"PenSize2", "D5", 92, 300, 20, 20},
};

// The size and diffusion chips lie on the tool rows, 13 below the row's top and 13 apart: AIR at y
// = 66 has chips at y = 79, from x = 131 for "1" to 131 + 4 * 13 = 183 for "5". The rows of eight
// begin at x = 92, so that "8" comes to 183 as well. Changing a row's place therefore moves its
// chips too.
const std::vector<TPlace> kDorvaneLayout = {
    {"RANDOMCOL", "", 35, 4, 80, 16},        {"RNDCOL", "0", 35, 5, 19, 14},
    {"RNDCOL", "3", 95, 5, 19, 14},          {"ToolType", "LEAF", 4, 34, 192, 22},
    {"ToolType", "AIR", 4, 66, 192, 22},     {"ToolType", "AIR-LEAF", 4, 98, 192, 22},
    {"ToolType", "COTTON", 4, 130, 192, 22}, {"ToolType", "PENCIL", 4, 170, 192, 22},
    {"ToolType", "BRUSH", 4, 202, 192, 22},  {"ToolType", "BLOT", 4, 234, 192, 22},
    {"ToolType", "SPLOTTER", 4, 266, 192, 22}, {"ToolType", "FINGER", 4, 298, 192, 22},
    {"ToolType", "SLIDER", 4, 338, 192, 22}, {"AIRDF", "1", 131, 79, 12, 12},
    {"AIRDF", "5", 183, 79, 12, 12},         {"COTTONDF", "2", 144, 143, 12, 12},
    {"PENSIZE", "1", 92, 183, 12, 12},       {"FINGERSIZE", "8", 183, 311, 12, 12},
    {"UNDO", "UNDO", 16, 380, 40, 40},       {"REDO", "REDO", 60, 380, 40, 40},
    {"BACKPAPER", "PAPER", 4, 436, 192, 12}, {"BACKPAPERTYPE", "WHT", 72, 436, 30, 17},
    {"BACKPAPERTYPE", "BLK", 103, 436, 30, 17}, {"BACKPAPERTYPE", "COL", 134, 436, 30, 17},
    {"BACKPAPERTYPE", "BG", 165, 436, 30, 17},
};

} // namespace

TEST_F(SondalPaintPads, LayoutsPutEveryButtonInItsPlaceWhateverSizeIsAsked) {
  // The sizes asked for are deliberately unlike the real ones; the loop below expects each pad's
  // own fixed size. Pads are 200 wide and placed 220 apart, so a click meant for one can't reach
  // its neighbour.
  auto* cutter = Scene->Pad<TQldCutterPad>(0, 0, 50, 50);
  auto* stroke = Scene->Pad<TQldStrokePad>(220, 0, 1000, 10);
  auto* dorvane = Scene->Pad<TQldDorvanePad>(440, 0, 7, 7);
  struct TSize {
    TQldSondalPad* Pad;
    int32_t W, H;
    const char* Title;
  } sizes[] = {{cutter, 200, 600, "Leaf"}, {stroke, 200, 400, "Stroke"}, {dorvane, 200, 800, nullptr}};
  for (const TSize& s : sizes) {
    EXPECT_EQ(s.Pad->GetWidth(), s.W);
    EXPECT_EQ(s.Pad->GetHeight(), s.H);
    EXPECT_EQ(s.Pad->ExGroup(), "SondalNib");
  }
  // A trace lasts to the end of the scope, so a failure in a later layout lists the earlier names
  // as well; the one added last is the pad being checked.
  SCOPED_TRACE("cutter");
  CheckLayout(cutter, kCutterLayout);
  SCOPED_TRACE("stroke");
  CheckLayout(stroke, kStrokeLayout);
  SCOPED_TRACE("dorvane");
  CheckLayout(dorvane, kDorvaneLayout);
  // Which button starts down in each group.
  Scene = std::make_unique<TOuterScene>();
  // The layout checks have pressed the radio buttons, so the starting state can only be seen on
  // new pads in a new scene. The old pointers went with the old scene and must be set again before
  // use.
  cutter = Scene->Pad<TQldCutterPad>(0, 0);
  stroke = Scene->Pad<TQldStrokePad>(220, 0);
  dorvane = Scene->Pad<TQldDorvanePad>(440, 0);
  // Later tests build on these defaults. The Dorvane's "AIRLEAFDF" 2, for instance, is the 0.85
  // expected when AIR-LEAF is chosen without touching its chips.
  struct TDown {
    TQldSondalPad* Pad;
    const char* Name;
    const char* Caption;
  } downs[] = {{cutter, "synth", "gouache"}, {cutter, "Air", "SOLID"},     {cutter, "diffusion", "D3"},
               {cutter, "pigment", "COLOR"}, {cutter, "rndcolor", "R0"},   {stroke, "synth", "gouache"},
               {stroke, "rndcolor", "R0"},   {stroke, "PenSize", "S1"},    {stroke, "PenType", "Pencil"},
               {stroke, "PenSize2", "D3"},   {dorvane, "RNDCOL", "0"},     {dorvane, "ToolType", "LEAF"},
               {dorvane, "AIRDF", "3"},      {dorvane, "AIRLEAFDF", "2"},  {dorvane, "COTTONDF", "2"},
               {dorvane, "PENSIZE", "1"},    {dorvane, "BRSHSIZE", "3"},   {dorvane, "BLOTSIZE", "5"},
               {dorvane, "SPLTSIZE", "1"},   {dorvane, "FINGERSIZE", "4"}};
  for (const TDown& d : downs)
    EXPECT_EQ(SondalLib::FindDownButton(d.Pad->Scene(), d.Name)->Caption, d.Caption) << d.Name;
  // The Dorvane's holders take no click; its BG paper button is hidden; the
  // icons sit in their buttons.
  EXPECT_FALSE(Button(dorvane, "RANDOMCOL", "")->Enabled);
  EXPECT_FALSE(Button(dorvane, "BACKPAPER", "PAPER")->Enabled);
  EXPECT_FALSE(Button(dorvane, "BACKPAPERTYPE", "BG")->IsVisible());
  for (const char* holder : {"RANDOMCOL", "UNDO", "REDO"}) {
    // The captions of UNDO and REDO equal their names, while RANDOMCOL has an empty caption. The
    // comparison goes through std::string to compare the text and not the pointers.
    TQldBtn* b = SondalLib::FindButton(dorvane->Scene(), holder, holder == std::string("RANDOMCOL") ? "" : holder);
    EXPECT_NE(b->FindByName("btncel"), nullptr) << holder;
  }
  EXPECT_NE(Button(dorvane, "ToolType", "SLIDER")->FindByName("btncel"), nullptr);
  EXPECT_NE(Button(dorvane, "BACKPAPERTYPE", "WHT")->FindByName("img"), nullptr);
  EXPECT_NE(Button(dorvane, "BACKPAPERTYPE", "BLK")->FindByName("img"), nullptr);
  // The mesh buttons' colours.
  EXPECT_EQ(Button(cutter, "editmesh", "EDIT\\MESH")->Color, Color::RGB(90, 90, 90));
  EXPECT_EQ(Button(cutter, "editmesh", "EDIT\\MESH")->FaceColor, Color::RGB(80, 200, 80));
}

TEST_F(SondalPaintPads, CutterLeafScriptsFollowTheDownButtons) {
  auto* cutter = Scene->Pad<TQldCutterPad>(0, 0);
  auto* palette = Scene->Pad<TQldPalPad>(660, 0);
  // The pad is not reset between cases, so a row lists just the buttons that change and inherits
  // the rest. The "light" row clicks no rndcolor button and still expects 0.6, left by R3 in the
  // row before. Reordering or inserting rows changes what the later ones must expect.
  struct TCase {
    std::vector<std::pair<const char*, const char*>> Clicks;
    // Once linked, the palette stays linked for the rest of the test, so the rows without a
    // palette have to come first.
    bool Palette;
    const char* Keywords;
    uint8_t Synth;
    // R0 to R3 stand for steps of 0.2. The diffusion buttons count only when air is on: D5
    // together with SOLID still gives 0, while D1 with AIR gives 0.75.
    double Diffusion, RndColor;
    const char* Mode;
    const char* Command;
  } cases[] = {
      {{}, false, "Synth Diffusion RndColor DiffuseMode SproutCmd", 0, 0, 0, "S", "Color"},
      {{{"Air", "SOLID"}, {"diffusion", "D5"}}, false, "Synth Diffusion RndColor DiffuseMode SproutCmd", 0, 0, 0, "S",
       "Color"},
      {{{"Air", "AIR"}, {"diffusion", "D1"}, {"rndcolor", "R2"}, {"pigment", "Defocus R"}},
       false,
       "Synth Diffusion RndColor DiffuseMode SproutCmd",
       0,
       0.75,
       0.4,
       "A",
       "DefocusR"},
      {{{"synth", "water"}, {"Air", "A+S"}, {"diffusion", "D2"}, {"rndcolor", "R3"}, {"pigment", "Frottage B"}},
       true,
       "facecol FaceOpacity Synth Diffusion RndColor DiffuseMode SproutCmd",
       1,
       0.85,
       0.6,
       "S+A",
       "FrottageBP"},
      {{{"synth", "light"}, {"diffusion", "D4"}, {"pigment", "OrmConvex A"}}, true,
       "facecol FaceOpacity Synth Diffusion RndColor DiffuseMode SproutCmd", 3, 0.93, 0.6, "S+A", "OrmConvexA"},
      {{{"synth", "mix"}, {"pigment", "BLOT"}, {"rndcolor", "R1"}}, true,
       "facecol FaceOpacity Synth Diffusion RndColor DiffuseMode SproutCmd", 2, 0.93, 0.2, "S+A", "BlotColor"},
  };
  TQldLink* link = nullptr;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Keywords + std::string(" ") + c.Command);
    for (const auto& [name, caption] : c.Clicks) ClickButton(cutter, name, caption);
    if (c.Palette && !link) {
      link = Scene->Link(palette, cutter);
      TQldCColor* colour = palette->CurrentColorItem();
      colour->SetRGB(1.0, 0.5, 0.0);
      colour->SetDensity(0.3);
    }
    const std::string script = cutter->BuildLeafScript();
    EXPECT_EQ(Keywords(script), c.Keywords) << script;
    TQueldaPtrOf<TQldSondalCel> leaf = TQuelda::New<TQldSondalCel>();
    // The script is fed to a real leaf, so the values are checked by what the leaf understands and
    // not by how the numbers are written.
    leaf->SetScript(script);
    EXPECT_EQ(leaf->Synth, c.Synth);
    EXPECT_DOUBLE_EQ(leaf->Diffusion, c.Diffusion);
    EXPECT_DOUBLE_EQ(leaf->RndColor, c.RndColor);
    EXPECT_EQ(leaf->DiffuseMode, c.Mode);
    EXPECT_EQ(leaf->SproutCmd, c.Command);
    if (c.Palette) {
      EXPECT_EQ(leaf->FaceColor, Color::RGBFromFloat(1.0, 0.5, 0.0));
      EXPECT_FLOAT_EQ(leaf->GetFaceOpacity(), 0.3f);
    }
  }
  // The palette's own chips and density buttons, clicked, give the colour
  // and its density.
  Click(palette, 4 + 8 * 3 + 4, 58 + 8 * 9 + 4);  // a chip of the colour grid
  // The click above lands at (32, 134), the middle of a chip 8 wide. Density button "3" stands for
  // 0.7, which is checked as the leaf's opacity below.
  ClickButton(palette, "density", "3");
  // Without this the next checks could pass on the colour set by hand in the loop, even if the
  // click on the chip had done nothing.
  ASSERT_NE(palette->GetColor(), Color::RGBFromFloat(1.0, 0.5, 0.0));
  TQueldaPtrOf<TQldSondalCel> leaf = TQuelda::New<TQldSondalCel>();
  leaf->SetScript(cutter->BuildLeafScript());
  EXPECT_EQ(leaf->FaceColor, palette->GetColor());
  EXPECT_FLOAT_EQ(leaf->GetFaceOpacity(), 0.7f);
  // An inactive palette gives nothing.
  palette->SetActive(false);
  // The link is still in place, so it is the palette's inactive state alone that keeps the colour
  // out of the script.
  EXPECT_EQ(cutter->BuildLeafScript().find("facecol"), std::string::npos);
}

TEST_F(SondalPaintPads, NibLinesFollowTheDownButtons) {
  auto* stroke = Scene->Pad<TQldStrokePad>(0, 0);
  auto* dorvane = Scene->Pad<TQldDorvanePad>(220, 0);
  auto* palette = Scene->Pad<TQldPalPad>(660, 0);
  struct TCase {
    TQldSondalPad* Pad;
    // Clicks add up over the rows of the same pad. The stroke pad's "Brush1" row expects diffusion
    // 2 and RndColor 0.6 from the "Splotter" row before it.
    std::vector<std::pair<const char*, const char*>> Clicks;
    bool Palette;
    const char* Kind;
    const char* Name;
    // The stroke pad takes Size from PenSize and Diffusion from PenSize2. The Dorvane has one chip
    // per tool: it gives the size, with diffusion 3, except for the splotter, where the chip is
    // the diffusion and the size follows from it, 1 for chip 5 and 2 for chip 7. Clicking a chip
    // also selects its tool, which is why those rows have no ToolType click.
    double Size, Diffusion, RndColor;
    uint8_t Synth;
  } cases[] = {
      {stroke, {}, false, "QldNibPencil", "Pencil1", 1, 3, 0, 0},
      {stroke, {{"PenType", "Splotter"}, {"PenSize", "S4"}, {"PenSize2", "D2"}, {"rndcolor", "R3"}}, false,
       "QldNibSplotter", "Splotter1", 4, 2, 0.6, 0},
      {stroke, {{"PenType", "Brush1"}, {"synth", "water"}, {"PenSize", "S8"}}, true, "QldNibBrush1", "Brush1", 8, 2,
       0.6, 1},
      {stroke, {{"PenType", "BlotBr"}, {"synth", "light"}, {"rndcolor", "R1"}, {"PenSize2", "D5"}}, true,
       "QldNibBlotBr", "BlotBr1", 8, 5, 0.2, 3},
      {dorvane, {{"ToolType", "PENCIL"}}, true, "QldNibPencil", "Pencil1", 1, 3, 0, 0},
      {dorvane, {{"BRSHSIZE", "6"}, {"RNDCOL", "2"}}, true, "QldNibBrush1", "Brush1", 6, 3, 0.4, 0},
      {dorvane, {{"SPLTSIZE", "7"}}, true, "QldNibSplotter", "Splotter1", 2, 7, 0.4, 0},
      {dorvane, {{"SPLTSIZE", "5"}}, true, "QldNibSplotter", "Splotter1", 1, 5, 0.4, 0},
      {dorvane, {{"ToolType", "FINGER"}, {"RNDCOL", "3"}}, true, "QldNibFinger", "Finger1", 4, 3, 0.6, 0},
      {dorvane, {{"BLOTSIZE", "2"}}, true, "QldNibBlotBr", "BlotBr1", 2, 3, 0.6, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Pad->ClassKind()) + " " + c.Name + " " + std::to_string(c.Size));
    for (const auto& [name, caption] : c.Clicks) ClickButton(c.Pad, name, caption);
    // The link lives for one case and is deleted at the end of it, so rows with and without a
    // palette may stand in any order here.
    TQldLink* link = c.Palette ? Scene->Link(palette, c.Pad) : nullptr;
    // Set even when there is no link, so those rows also show that an unlinked palette is ignored:
    // the nib then has line colour 0 and full opacity.
    palette->CurrentColorItem()->SetRGB(0.2, 0.4, 0.6);
    palette->CurrentColorItem()->SetDensity(0.5);
    const std::string line = c.Pad->MakeNibLine();
    TQueldaPtr item = TQuelda::ParseTree(TsText{line});
    // nib points into item, which owns the parsed tree until the end of this round. A line that
    // doesn't parse to a nib stops the test here, before nib is used.
    auto* nib = dynamic_cast<TQldNib*>(item.get());
    ASSERT_NE(nib, nullptr) << line;
    EXPECT_EQ(nib->ClassKind(), c.Kind);
    EXPECT_EQ(nib->Name, c.Name);
    EXPECT_DOUBLE_EQ(nib->PenSize, c.Size);
    EXPECT_DOUBLE_EQ(nib->PenDiffusion, c.Diffusion);
    EXPECT_DOUBLE_EQ(nib->RndColor, c.RndColor);
    EXPECT_EQ(nib->Synth, c.Synth);
    EXPECT_EQ(nib->LineColor, c.Palette ? Color::RGBFromFloat(0.2, 0.4, 0.6) : 0u);
    EXPECT_FLOAT_EQ(nib->GetLineOpacity(), c.Palette ? 0.5f : 1.0f);
    if (link) TQuelda::DeleteItem(link);
  }
  // The Dorvane's leaf and slider tools give no nib; its pen tools no leaf.
  ClickButton(dorvane, "ToolType", "SLIDER");
  EXPECT_EQ(dorvane->MakeNibLine(), "");
  EXPECT_EQ(dorvane->BuildLeafScript(), "");
  ClickButton(dorvane, "ToolType", "LEAF");
  EXPECT_EQ(dorvane->MakeNibLine(), "");
  ClickButton(dorvane, "ToolType", "PENCIL");
  EXPECT_EQ(dorvane->BuildLeafScript(), "");
  EXPECT_EQ(stroke->BuildLeafScript(), "");
}

TEST_F(SondalPaintPads, DorvaneLeafScriptsAndFacesFollowTheToolType) {
  auto* dorvane = Scene->Pad<TQldDorvanePad>(0, 0);
  auto* palette = Scene->Pad<TQldPalPad>(660, 0);
  struct TCase {
    std::vector<std::pair<const char*, const char*>> Clicks;
    bool Palette;
    // The face the board should show for the tool: the polygon for the leaf tools, the pen for the
    // nib tools, and an empty name for the slider, which wants neither.
    const char* Face;
    const char* Keywords;
    // The diffusion chips mean the same as the cutter's D buttons, 0.75 for 1 and 0.85 for 2.
    // RndColor stays 0.2 after the second row, because no later row clicks RNDCOL.
    double Diffusion, RndColor;
    // COTTON writes no DiffuseMode statement, so the empty mode expected there is the one a new
    // leaf starts with.
    const char* Mode;
    const char* Command;
  } cases[] = {
      {{}, false, "polyface", "Synth Diffusion RndColor DiffuseMode SproutCmd", 0, 0, "S", "Color"},
      {{{"AIRDF", "1"}, {"RNDCOL", "1"}}, false, "polyface", "Synth Diffusion RndColor DiffuseMode SproutCmd", 0.75,
       0.2, "A", "Color"},
      {{{"ToolType", "AIR-LEAF"}}, true, "polyface",
       "facecol FaceOpacity Synth Diffusion RndColor DiffuseMode SproutCmd", 0.85, 0.2, "S+A", "Color"},
      {{{"COTTONDF", "5"}}, true, "polyface", "facecol FaceOpacity Synth Diffusion RndColor SproutCmd", 0.95, 0.2, "",
       "BlotColor"},
      {{{"ToolType", "LEAF"}}, true, "polyface", "facecol FaceOpacity Synth Diffusion RndColor DiffuseMode SproutCmd",
       0, 0.2, "S", "Color"},
      {{{"ToolType", "BRUSH"}}, true, "penface", "", 0, 0, "", ""},
      {{{"ToolType", "BLOT"}}, true, "penface", "", 0, 0, "", ""},
      {{{"ToolType", "SLIDER"}}, true, "", "", 0, 0, "", ""},
  };
  bool linked = false;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Face) + " " + c.Command + " " + c.Keywords);
    for (const auto& [name, caption] : c.Clicks) ClickButton(dorvane, name, caption);
    if (c.Palette && !linked) {
      Scene->Link(palette, dorvane);
      palette->CurrentColorItem()->SetRGB(0.0, 1.0, 0.0);
      palette->CurrentColorItem()->SetDensity(0.7);
      linked = true;
    }
    EXPECT_EQ(dorvane->GetFaceName(), c.Face);
    const std::string script = dorvane->BuildLeafScript();
    EXPECT_EQ(Keywords(script), c.Keywords) << script;
    // Tools without a leaf script have nothing to read back, so the zeros and empty strings in
    // their rows are not compared.
    if (script.empty()) continue;
    TQueldaPtrOf<TQldSondalCel> leaf = TQuelda::New<TQldSondalCel>();
    leaf->SetScript(script);
    EXPECT_EQ(leaf->Synth, 0);
    EXPECT_DOUBLE_EQ(leaf->Diffusion, c.Diffusion);
    EXPECT_DOUBLE_EQ(leaf->RndColor, c.RndColor);
    EXPECT_EQ(leaf->DiffuseMode, c.Mode);
    EXPECT_EQ(leaf->SproutCmd, c.Command);
    if (c.Palette) {
      EXPECT_EQ(leaf->FaceColor, Color::RGB(0, 255, 0));
    }
  }
}

TEST_F(SondalPaintPads, ACutterCutsDevelopedLeavesAndItsButtonsUndoRedoAndCleanUp) {
  TQldSondal* board = Board();
  auto* cutter = Scene->Pad<TQldCutterPad>(220, 0);
  // Without a board every button does nothing.
  ClickButton(cutter, "", "UNDO");
  ClickButton(cutter, "", "CLEANUP REDO BUFFER");
  // CLEANUP REDO BUFFER asks for confirmation once a board is linked. An empty list shows that the
  // unlinked pad stopped before asking.
  EXPECT_TRUE(Dialogs.Confirms.empty());
  Scene->Link(cutter, board);
  ASSERT_TRUE(cutter->IsActive());

  Cut(20, 20, 80, 70);
  EXPECT_TRUE(board->SceneItem("polyface")->IsVisible());
  // A cut adds two leaves, a hidden one and above it the visible, developed one. Ids count on, so
  // the next cut gives cel00003 and cel00004.
  EXPECT_EQ(Stack(), "cel00001- cel00002");
  ClickButton(cutter, "pigment", "BLOT");
  ClickButton(cutter, "Air", "AIR");
  Cut(120, 40, 200, 120);
  EXPECT_EQ(Stack(), "cel00001- cel00002 cel00003- cel00004");
  EXPECT_EQ(SondalLib::AsLeaf(board->Scene()->FindById("cel00004"))->SproutCmd, "BlotColor");
  // Frottage of the back paper on a board without one: nothing stays.
  ClickButton(cutter, "pigment", "Frottage B");
  Cut(150, 100, 220, 160);
  // The picture and the cut are good, but the command needs a back paper; neither of the two
  // leaves a cut normally adds may remain.
  EXPECT_EQ(Stack(), "cel00001- cel00002 cel00003- cel00004");

  ClickButton(cutter, "", "UNDO");
  EXPECT_EQ(Stack(), "cel00001- cel00002 cel00003- cel00004-");
  // This second UNDO takes cel00002 and the REDO after it must bring back that same leaf, the last
  // one undone. The expected stack is therefore the one from before, with cel00004 still hidden.
  ClickButton(cutter, "", "UNDO");
  ClickButton(cutter, "", "REDO");
  EXPECT_EQ(Stack(), "cel00001- cel00002 cel00003- cel00004-");
  // Declining the confirmation keeps every undone leaf; Yes clears them.
  Dialogs.Answers = {false};
  ClickButton(cutter, "", "CLEANUP REDO BUFFER");
  ASSERT_EQ(Dialogs.Confirms, (std::vector<std::string>{"REDOのための記憶を消しますか?"}));
  EXPECT_EQ(Stack(), "cel00001- cel00002 cel00003- cel00004-");
  Dialogs.Answers = {true};
  ClickButton(cutter, "", "CLEANUP REDO BUFFER");
  EXPECT_EQ(Dialogs.Confirms.size(), 2u);
  // Both leaves of the undone cut are gone. cel00001 is hidden as well but stays, as it belongs to
  // the cut that still stands.
  EXPECT_EQ(Stack(), "cel00001- cel00002");
  ClickButton(cutter, "", "REDO");
  EXPECT_EQ(Stack(), "cel00001- cel00002");

  // AUTO ALP W makes the top leaf's white transparent; B its black.
  TQldSondalCel* top = board->TopCel();
  ASSERT_NE(top, nullptr);
  TPixelMapARGB* m = top->GetPixelMap();
  // One opaque white and one opaque black pixel side by side, so each button can be seen to clear
  // its own colour; for W the other pixel is also checked to stay opaque.
  m->SetPixelARGB(5, 5, 0xFFFFFFFFu);
  m->SetPixelARGB(6, 5, 0xFF000000u);
  ClickButton(cutter, "", "AUTO ALP W");
  EXPECT_EQ(m->GetPixelAlpha(5, 5), 0);
  EXPECT_EQ(m->GetPixelAlpha(6, 5), 255);
  // Written again so that the second button starts from a known black, whatever the first one did
  // to this pixel.
  m->SetPixelARGB(6, 5, 0xFF000000u);
  ClickButton(cutter, "", "AUTO ALP B");
  EXPECT_EQ(m->GetPixelAlpha(6, 5), 0);

  // The board saved: the developed leaves are in its folder.
  board->SaveBoard();
  // Opening rose.jpg gives the board the folder rose.sndl beside it. Each check covers one half of
  // a saved leaf: its picture, named by its Id, and its entry in the board's own file.
  EXPECT_TRUE(std::filesystem::exists(Dir / "rose.sndl/cel00002.png"));
  EXPECT_NE(TestEnv::ReadFile(Dir / "rose.sndl/rose.qld").find("cel00002"), std::string::npos);

  ClickButton(cutter, "", "DELETE A TOP LEAF");
  // Deleting the top leaf takes its hidden partner cel00001 along, so the board ends up empty.
  EXPECT_EQ(Stack(), "");
}

TEST_F(SondalPaintPads, PadsSwitchTheBoardsFacesAndPaintWithTheirNibs) {
  TQldSondal* board = Board();
  auto* stroke = Scene->Pad<TQldStrokePad>(220, 0);
  auto* dorvane = Scene->Pad<TQldDorvanePad>(440, 0);
  Scene->Link(stroke, board);
  Scene->Link(dorvane, board);
  // Both pads are linked to the same board, and the one linked last is the active one. The test
  // then presses the pads in turn to move that role between them.
  ASSERT_TRUE(dorvane->IsActive());
  TQuelda* pen = board->SceneItem("penface");
  TQuelda* poly = board->SceneItem("polyface");
  const double m = board->Margin;
  // A level stroke of three points, press, move and release, at x = 30, 60 and 90 of the picture.
  // Y sets its height, so that two strokes in the test don't lie on each other.
  auto stroke3 = [&](double Y) {
    board->OffScreen->InjectPointing(TPointF{m + 30, m + Y}, 0, false, true, 0, 1.0f, true);
    board->OffScreen->InjectPointing(TPointF{m + 60, m + Y}, 1, false, true, 0, 1.0f, false);
    board->OffScreen->InjectPointing(TPointF{m + 90, m + Y}, 2, false, false, 0, 1.0f, false);
  };

  // The Dorvane's pencil paints a leaf with a pencil nib.
  ClickButton(dorvane, "ToolType", "PENCIL");
  stroke3(50);
  EXPECT_TRUE(pen->IsVisible());
  EXPECT_FALSE(poly->IsVisible());
  ASSERT_NE(board->TopCel(), nullptr);
  // The stroke becomes a leaf of its own, and the nib that drew it is kept inside under the name
  // the pad gave it. Finding that name tells which pad's tool was used.
  EXPECT_EQ(board->TopCel()->SproutCmd, "NibStroke");
  EXPECT_NE(board->TopCel()->FindByName("Pencil1"), nullptr);

  // The stroke pad, pressed, takes over: its splotter paints; the polygon
  // face stays idle.
  ClickButton(stroke, "PenType", "Splotter");
  ASSERT_TRUE(stroke->IsActive());
  ASSERT_FALSE(dorvane->IsActive());
  stroke3(100);
  EXPECT_TRUE(pen->IsVisible());
  EXPECT_FALSE(poly->IsVisible());
  EXPECT_NE(board->TopCel()->FindByName("Splotter1"), nullptr);
  // With a pen tool active the polygon face must hold no leaf script; otherwise a later cut could
  // still use one left over from another tool.
  EXPECT_EQ(static_cast<TQldPolyFace*>(poly)->GetLeafScript(), "");

  // The Dorvane's slider shows neither face: a press reaches the top leaf,
  // which Ctrl makes more opaque.
  ClickButton(dorvane, "ToolType", "SLIDER");
  ASSERT_TRUE(dorvane->IsActive());
  TQldSondalCel* top = board->TopCel();
  // Half opacity leaves room to rise; one press is then expected to bring it to 0.55.
  top->SetOpacity(0.5f);
  // This place is already in OffScreen's coordinates, so Margin is not added as it is for the
  // strokes.
  const TPointF at = top->AbsPosF();
  board->OffScreen->InjectPointing(TPointF{at.X + top->GetWidth() / 2.0, at.Y + top->GetHeight() / 2.0}, 0, false,
                                   true, 4, -1, true);
  EXPECT_FALSE(pen->IsVisible());
  EXPECT_FALSE(poly->IsVisible());
  EXPECT_FLOAT_EQ(top->GetOpacity(), 0.55f);
  // Ends the press, so the clicks that follow don't meet a board that still holds the pointer.
  board->OffScreen->InjectPointing(TPointF{at.X, at.Y}, 2, false, false, 0, -1, false);

  // Its UNDO and REDO act on the board.
  ClickButton(dorvane, "UNDO", "UNDO");
  // The undone leaf is hidden and not deleted, so top stays a good pointer through the undo and
  // redo of both pads.
  EXPECT_FALSE(top->IsVisible());
  ClickButton(dorvane, "REDO", "REDO");
  EXPECT_TRUE(top->IsVisible());
  ClickButton(stroke, "", "UNDO");
  EXPECT_FALSE(top->IsVisible());
  ClickButton(stroke, "", "REDO");
  EXPECT_TRUE(top->IsVisible());
}

TEST_F(SondalPaintPads, RebuildingTakesTheSceneAgain) {
  auto* cutter = Scene->Pad<TQldCutterPad>(0, 0);
  auto* stroke = Scene->Pad<TQldStrokePad>(220, 0);
  auto* dorvane = Scene->Pad<TQldDorvanePad>(440, 0);
  // Each pad is moved off its default tool, so the checks at the end can tell a rebuilt scene from
  // one that was left as it was.
  ClickButton(cutter, "pigment", "BLOT");
  ClickButton(stroke, "PenType", "BlotBr");
  ClickButton(dorvane, "ToolType", "COTTON");
  // A reference that turns false when its item is deleted. It proves that the old buttons are
  // really gone, which a plain pointer couldn't show.
  const TQueldaRef oldRadio(cutter->Radio(0));
  ASSERT_TRUE(oldRadio);
  // A braced list in a range-for needs one common type, hence the casts to the base class.
  for (TQldSondalPad* p : {static_cast<TQldSondalPad*>(cutter), static_cast<TQldSondalPad*>(stroke),
                           static_cast<TQldSondalPad*>(dorvane)})
    p->SetSize(10, 10);
  EXPECT_FALSE(oldRadio);
  // The pad keeps pointers to its radio buttons, and a rebuild has to set them all anew. One left
  // out would show up here as null.
  for (int32_t i = 0; i < TQldCutterPad::RadioCount; ++i) EXPECT_NE(cutter->Radio(i), nullptr) << i;
  // The fresh layouts' defaults count again.
  EXPECT_NE(cutter->BuildLeafScript().find("SproutCmd(Color)"), std::string::npos);
  EXPECT_EQ(TQuelda::ParseTree(TsText{stroke->MakeNibLine()})->ClassKind(), "QldNibPencil");
  EXPECT_EQ(dorvane->GetFaceName(), "polyface");
  EXPECT_EQ(Keywords(dorvane->BuildLeafScript()), "Synth Diffusion RndColor DiffuseMode SproutCmd");
}

TEST_F(SondalPaintPads, TheKindsAreRegisteredInTheirPlaces) {
  std::vector<std::string> kinds;
  for (const TQueldaClass* c : TQuelda::RegisteredClasses()) kinds.emplace_back(c->Kind());
  // The position of a kind in the order of registration. A name not found gives kinds.size(), so
  // the lookups by name at the end are what prove that those kinds exist.
  auto at = [&](const std::string& K) { return std::find(kinds.begin(), kinds.end(), K) - kinds.begin(); };
  EXPECT_EQ(at("QldPolyFace"), at("QldPenFace") + 1);
  EXPECT_EQ(at("QldStrokePad"), at("QldPolyFace") + 1);
  EXPECT_EQ(at("QldDorvanePad"), at("QldStrokePad") + 1);
  EXPECT_LT(at("QldCutterPad"), at("QldSndlCel"));
  EXPECT_GT(at("QldCutterPad"), at("QldSondalPad"));
  // Mixed spellings, since kinds are found regardless of case. A failed lookup gives the null
  // class and not an error, so the result is compared with that.
  for (const char* k : {"qldcutterpad", "QLDSTROKEPAD", "QldDorvanePad", "qldpolyface"})
    EXPECT_NE(TQuelda::FindClass(k).Kind(), TNullClass::StaticKind()) << k;
}

TEST_F(SondalPaintPads, PaperButtonsWorkTheBackPaperAndTheBaseMesh) {
  // A template mesh beside the picture.
  {
    // Saved next to rose.jpg before the board is opened. The draft itself ends with this block, so
    // the mesh shown later has to come from the file.
    auto mesh = TQuelda::New<TQldMeshDraft>();
    mesh->FoundMesh(4, 3);
    mesh->PlaceGrid(TRectF{0, 0, 300, 200});
    mesh->SaveMeshFile(Dir / "BaseMesh.msh");
  }
  TQldSondal* board = Board();
  auto* cutter = Scene->Pad<TQldCutterPad>(220, 0);
  auto* dorvane = Scene->Pad<TQldDorvanePad>(440, 0);
  auto* palette = Scene->Pad<TQldPalPad>(660, 0);
  // Without a board nothing happens.
  ClickButton(cutter, "wipebackpaperw", "WHT");
  ClickButton(dorvane, "BACKPAPERTYPE", "WHT");
  EXPECT_EQ(board->BackPaper(), nullptr);
  Scene->Link(cutter, board);
  Scene->Link(dorvane, board);

  // Read from the opened board and not worked out from SetUp's formula, because JPEG changes the
  // values slightly.
  const TColor org = board->Org()->Map->GetPixelRGB(150, 100);
  // 0x123456 here and -1 in opacity stand for "no paper". No row expects either value, so a
  // missing paper fails the comparison without a null pointer being used.
  auto paper = [&] { return board->BackPaper() ? board->BackPaper()->Map->GetPixelRGB(150, 100) : 0x123456u; };
  auto opacity = [&] { return board->BackPaper() ? board->BackPaper()->GetOpacity() : -1.0f; };
  // Each row starts from the paper the row before left. HALF makes the first paper, white at 0.5.
  // HIDE sets the opacity to 0 but keeps the black, and COL without a palette changes neither. COL
  // with one gives (255, 128, 0), the 128 being 0.5 * 255 rounded up.
  struct TCase {
    TQldSondalPad* Pad;
    const char* Name;
    const char* Caption;
    bool Palette;
    float Opacity;
    TColor Paper;
  } cases[] = {
      {cutter, "backpaperhalf", "HALF", false, 0.5f, 0xFFFFFF},
      {cutter, "wipebackpaperb", "BLK", false, 1.0f, 0x000000},
      {cutter, "backpaperoff", "HIDE", false, 0.0f, 0x000000},
      {cutter, "wipebackpaperc", "COL", false, 0.0f, 0x000000},
      {cutter, "wipebackpaperc", "COL", true, 1.0f, Color::RGB(255, 128, 0)},
      {cutter, "wipebackpaperw", "WHT", true, 1.0f, 0xFFFFFF},
      {cutter, "backpaperon", "BackPaper ON", true, 1.0f, 0xFFFFFF},
      {dorvane, "BACKPAPERTYPE", "BLK", false, 1.0f, 0x000000},
      {dorvane, "BACKPAPERTYPE", "WHT", false, 1.0f, 0xFFFFFF},
      {dorvane, "BACKPAPERTYPE", "COL", false, 1.0f, 0xFFFFFF},
      {dorvane, "BACKPAPERTYPE", "COL", true, 1.0f, Color::RGB(255, 128, 0)},
  };
  TQldLink* links[2] = {nullptr, nullptr};
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Name) + " " + c.Caption + (c.Palette ? " with a palette" : ""));
    // The comparison gives 0 for the cutter and 1 for the Dorvane, so each pad has its own slot.
    // It is taken by reference so that making or deleting a link updates the slot, and a deleted
    // link is set to null so it isn't deleted twice.
    TQldLink*& link = links[c.Pad == dorvane];
    if (c.Palette && !link) link = Scene->Link(palette, c.Pad);
    if (!c.Palette && link) {
      TQuelda::DeleteItem(link);
      link = nullptr;
    }
    palette->CurrentColorItem()->SetRGB(1.0, 0.5, 0.0);
    // An inactive palette gives no colour even when linked, so it is made active before each
    // click.
    palette->SetActive(true);
    ClickButton(c.Pad, c.Name, c.Caption);
    EXPECT_FLOAT_EQ(opacity(), c.Opacity);
    EXPECT_EQ(paper(), c.Paper);
  }
  // The view made into the paper: with the paper hidden, org; at opacity 1.
  ClickButton(cutter, "backpaperoff", "HIDE");
  // The paper was orange and hidden just before, so a pixel equal to org can only come from the
  // view.
  ClickButton(cutter, "view2backpaper", "V2B");
  EXPECT_FLOAT_EQ(opacity(), 1.0f);
  EXPECT_EQ(paper(), org);
  // The reliefs change the paper and show it.
  for (const char* kind : {"ORM1", "ORM2"}) {
    // Each relief starts from a white, hidden paper. The full opacity and the changed pixel
    // checked below are then both the work of the relief button, not left over from the round
    // before.
    ClickButton(cutter, "wipebackpaperw", "WHT");
    ClickButton(cutter, "backpaperoff", "HIDE");
    // kind[3] is the digit of "ORM1" or "ORM2", which completes the button's name to
    // "backpaperorm1" or "backpaperorm2".
    ClickButton(cutter, std::string("backpaperorm") + kind[3], kind);
    EXPECT_FLOAT_EQ(opacity(), 1.0f) << kind;
    EXPECT_NE(paper(), 0xFFFFFFu) << kind;
  }

  // The mesh: shown from the template, hidden, edited on the board and
  // back.
  EXPECT_EQ(board->BaseMesh(), nullptr);
  // The board has no mesh until this first press, which makes it from the template file. The
  // second press hides it but keeps it, so BaseMesh() is still there to be asked.
  ClickButton(cutter, "togglemesh", "SHOW/\\HIDE");
  ASSERT_NE(board->BaseMesh(), nullptr);
  EXPECT_TRUE(board->BaseMesh()->IsVisible());
  ClickButton(cutter, "togglemesh", "SHOW/\\HIDE");
  EXPECT_FALSE(board->BaseMesh()->IsVisible());
  ClickButton(cutter, "editmesh", "EDIT\\MESH");
  // EditMesh() is set only between the two edit buttons, so it tells whether the board is in mesh
  // editing.
  EXPECT_NE(board->EditMesh(), nullptr);
  ClickButton(cutter, "endeditmesh", "END\\EDIT");
  EXPECT_EQ(board->EditMesh(), nullptr);
}
