// The tool pads in an outer scene: pads shown on a screen and joined by real
// links, clicked through the outer screen at the places their layouts give.
// The pad base: activation by a press and by a connection, the title's
// background, Ids, the buttons it adds and the rebuilding of its scene.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/SondalLibBoard.h"
#include "board/SondalLibPads.h"
#include "foundation/Color.h"
#include "foundation/QldIoLog.h"
#include "foundation/QldIoPictures.h"
#include "items/QldMeshDraft.h"
#include "tests/board/PadKit.h"
#include "tests/support/TestEnv.h"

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

TEST_F(SondalPads, TheUnitRegistersItsTwentyTwoKindsInOrder) {
  std::vector<std::string> kinds;
  for (const TQueldaClass* c : TQuelda::RegisteredClasses()) kinds.emplace_back(c->Kind());
  const auto first = std::find(kinds.begin(), kinds.end(), "QldCColor");
  ASSERT_NE(first, kinds.end());
  EXPECT_EQ(std::vector<std::string>(first, kinds.end()),
            (std::vector<std::string>{"QldCColor",      "QldColChip",     "QldBtn",        "QldSondal",
                                      "QldSondalPad",   "QldPalPad",      "QldCutterPad",  "QldMediumChip",
                                      "QldSndlCel",     "QldComposer",    "QldChunkerPad", "TQldSndlImg",
                                      "QldPenFace",     "QldPolyFace",    "QldStrokePad",  "QldDorvanePad",
                                      "QldNibPencil",   "QldNibSplotter", "QldNibBrush1",  "QldNibDryPoint",
                                      "QldNibBlotBr",   "QldNibFinger"}));
  // Made by their words, in any case.
  TQueldaPtr root = TQuelda::New();
  ASSERT_TRUE(root->ParseTreeText("Quelde name(root)\n{\n  qldpalpad size(5,5)\n  QLDCHUNKERPAD size(5,5)\n"
                                  "  qldcomposer size(5,5)\n  qldmediumchip size(10,10)\n  QldSondalPad size(9,9)\n}\n"));
  std::vector<std::string> made;
  for (TQuelda* q = root->FirstChild(); q; q = q->NextSibling()) made.emplace_back(q->ClassKind());
  EXPECT_EQ(made, (std::vector<std::string>{"QldPalPad", "QldChunkerPad", "QldComposer", "QldMediumChip",
                                            "QldSondalPad"}));
  EXPECT_EQ(root->FirstChild()->GetWidth(), 200);
}

} // namespace

// ---- The palette ------------------------------------------------------------------------------------

namespace {

// The colour item of Pad's scene whose place is (X, Y).
TQuelda* ItemAt(TQldSondalPad* Pad, std::string_view Kind, double X, double Y) {
  for (TQuelda* q = Pad->Scene()->FirstChild(); q; q = q->NextSibling())
    if (q->ClassKind() == Kind && q->GetPosF() == TPointF{X, Y}) return q;
  return nullptr;
}

// Where density button Caption ("0" to "9") of a palette lies in its scene.
TPointF DensityButtonAt(const char* Caption) {
  const int32_t n = 9 - (Caption[0] - '0');
  return TPointF{24.0 + 15 * n + 7, 175.0 + 1 + 7};
}

class SondalPalette : public SondalPads {
protected:
  TQldPalPad* Palette(int32_t X = 0, int32_t Y = 0) {
    auto* p = Scene->Pad<TQldPalPad>(X, Y, 333, 17);
    return p;
  }
  // A primary click on the chip at (X, Y) of the palette's scene.
  void ClickChip(TQldPalPad* Pad, double X, double Y) { Scene->Click(Pad, X + 4, Y + 4); }
};

TEST_F(SondalPalette, ItIs200By200WithItsChipsWhereverAsked) {
  TQldPalPad* pal = Palette();
  EXPECT_EQ(pal->GetWidth(), 200);
  EXPECT_EQ(pal->GetHeight(), 200);
  EXPECT_EQ(pal->ContentWidth(), 200);
  EXPECT_EQ(pal->ExGroup(), "PalPad");
  // 1 title, the current colour, the big chip, 24 + 14 x 24 chips, the
  // density row.
  int32_t items = 0;
  for (TQuelda* q = pal->Scene()->FirstChild(); q; q = q->NextSibling()) ++items;
  EXPECT_EQ(items, 3 + 24 + 14 * 24 + 1);

  // The grey row from black to white, and the colour grid by hue, saturation
  // and value of its rows.
  struct TChip {
    double X, Y;
    TColor Want;
  } chips[] = {
      {4, 50, Color::RGB(0, 0, 0)},
      {4 + 8 * 12, 50, Color::RGB(133, 133, 133)},  // 12 x 255 / 23 = 133.04
      {4 + 8 * 23, 50, Color::RGB(255, 255, 255)},
      {4, 58 + 8 * 9, Color::RGB(255, 0, 0)},         // hue 0, full
      {4 + 8 * 4, 58 + 8 * 9, Color::RGB(255, 255, 0)},  // hue 256: yellow
      {4 + 8 * 8, 58 + 8 * 4, Color::RGB(0, 32, 0)},     // hue 512, value 32
      {4, 58, Color::RGB(32, 24, 24)},                   // saturation 64, value 32
      {4 + 8 * 12, 58 + 8 * 13, Color::RGB(224, 255, 255)},  // hue 768, saturation 32
  };
  for (const TChip& c : chips) {
    TQuelda* chip = ItemAt(pal, "QldColChip", c.X, c.Y);
    ASSERT_NE(chip, nullptr) << c.X << "," << c.Y;
    EXPECT_EQ(chip->FaceColor, c.Want) << c.X << "," << c.Y;
    EXPECT_EQ(chip->GetWidth(), 8);
    // Clicked through the outer screen, the chip sets the current colour,
    // which the big chip and the pad's colour follow.
    ClickChip(pal, c.X, c.Y);
    EXPECT_EQ(pal->GetColor(), c.Want) << c.X << "," << c.Y;
    EXPECT_EQ(pal->GetBigChip()->FaceColor, c.Want);
  }
  // The "WATER" icon sits left of the density buttons, its corner colour
  // keyed out.
  TQuelda* icon = pal->GetDensityRow()->FindByName("btncel");
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->GetPosF(), (TPointF{-18, 2}));
  auto* cel = dynamic_cast<TQldCel*>(icon);
  ASSERT_NE(cel, nullptr);
  EXPECT_EQ(Color::AlphaOf(cel->GetPixelMap()->GetPixelARGB(0, 0)), 0);
}

TEST_F(SondalPalette, DensityButtonsSetTheDensityAndTheColourReachesItsListener) {
  TQldPalPad* pal = Palette(100, 50);
  IPalettePad* asPalette = pal;
  std::vector<std::pair<TColor, float>> heard;
  asPalette->SetOnColorChange([&](TQuelda* Pad) {
    EXPECT_EQ(Pad, pal);
    const auto* p = dynamic_cast<IPalettePad*>(Pad);
    heard.emplace_back(p->GetColor(), p->GetDensity());
  });
  ClickChip(pal, 4 + 8 * 23, 50);
  struct TCase {
    const char* Button;
    double Density;
  } cases[] = {{"3", 0.7}, {"9", 0.1}, {"0", 1.0}, {"5", 0.5}};
  for (const TCase& c : cases) {
    const TPointF at = DensityButtonAt(c.Button);
    Scene->Click(pal, at.X, at.Y);
    EXPECT_DOUBLE_EQ(pal->CurrentColorItem()->Density, c.Density) << c.Button;
    ASSERT_NE(pal->DownDensityButton(), nullptr);
    EXPECT_EQ(pal->DownDensityButton()->Caption, c.Button);
  }
  ASSERT_EQ(heard.size(), 5u);
  EXPECT_EQ(heard[0], (std::pair<TColor, float>{0xFFFFFF, 1.0f}));
  EXPECT_EQ(heard.back(), (std::pair<TColor, float>{0xFFFFFF, 0.5f}));
  // A secondary press on a chip moves the colour 5 % toward it.
  Scene->PressAt(pal, 4 + 4, 50 + 4, true, false);
  EXPECT_EQ(pal->GetColor(), Color::RGBFromFloat(0.95, 0.95, 0.95));
}

TEST_F(SondalPalette, TheScriptKeepsColourAndDensityAndTheirButtonReadsBack) {
  TQldPalPad* pal = Palette();
  pal->CurrentColorItem()->SetRGB(0.25, 0.5, 0.75);
  const TPointF three = DensityButtonAt("3");
  Scene->Click(pal, three.X, three.Y);
  const std::string script = pal->GetScript();
  EXPECT_NE(script.find("Color(0.25,0.5,0.75);"), std::string::npos) << script;
  EXPECT_NE(script.find("Density(0.69"), std::string::npos) << script;

  // Read back as tree text: the colour, the density and the button of that
  // density, or of the nearest density below it.
  struct TCase {
    std::string Statements;
    TColor Colour;
    double Density;
    const char* Down;
  } cases[] = {
      {script, Color::RGBFromFloat(0.25, 0.5, 0.75), 0.7, "3"},
      {"size(1,1);Density(1)", 0xFFFFFF, 1.0, "0"},
      {"size(1,1);Density(0.6)", 0xFFFFFF, 0.6, "4"},
      {"size(1,1);Density(0.3)", 0xFFFFFF, 0.3, "7"},
      {"size(1,1);Density(0.75)", 0xFFFFFF, 0.75, "3"},
      // A density stepped to 0.7 by a medium chip, a little below it.
      {"size(1,1);Density(0.6999999999999998)", 0xFFFFFF, 0.6999999999999998, "3"},
      {"size(1,1);Density(0.1)", 0xFFFFFF, 0.1, "9"},
      {"size(1,1);Density(0.05)", 0xFFFFFF, 0.05, "9"},
      // Out of range or no number: clamped, or 1.
      {"size(1,1);Color(2,-1,x);Density(nan)", Color::RGB(255, 0, 255), 1.0, "0"},
      {"Color(0,0,0);size(1,1);Density(0)", 0, 0.0, "9"},
  };
  for (const TCase& c : cases) {
    TQueldaPtr root = TQuelda::New();
    ASSERT_TRUE(root->ParseTreeText("Quelde name(root)\n{\n  QldPalPad " + c.Statements + "\n}\n"));
    auto* back = dynamic_cast<TQldPalPad*>(root->FirstChild());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetColor(), c.Colour) << c.Statements;
    EXPECT_DOUBLE_EQ(back->GetDensity(), static_cast<float>(c.Density)) << c.Statements;
    ASSERT_NE(back->DownDensityButton(), nullptr) << c.Statements;
    EXPECT_EQ(back->DownDensityButton()->Caption, c.Down) << c.Statements;
    // Only one button of the row is down.
    int32_t down = 0;
    for (TQuelda* q = back->GetDensityRow()->FirstChild(); q; q = q->NextSibling())
      if (auto* b = dynamic_cast<TQldBtn*>(q)) down += b->Down;
    EXPECT_EQ(down, 1) << c.Statements;
  }
}

// ---- Medium chips -----------------------------------------------------------------------------------

TEST_F(SondalPalette, MediumChipsSetOrStepTheDensityOfTheirTreesColour) {
  TQldPalPad* pal = Palette();
  auto* chip = pal->Scene()->NewChild<TQldMediumChip>("size(40,20);pos(120,10);zorder(5)");
  EXPECT_EQ(chip->Toggle, TQldBtn::PushButton);
  EXPECT_EQ(chip->Color, Color::RGB(90, 90, 90));
  EXPECT_EQ(chip->CaptionPosX, 10);
  enum TPress { Primary, ShiftPrimary, Secondary };
  struct TCase {
    const char* Medium;
    double From;
    TPress Press;
    double Want;
  } cases[] = {
      {"W+", 0.5, Primary, 0.05},       {"w-", 0.5, Primary, 1.0},        {"\"S+\"", 0.5, Primary, 0.5},
      {"W-", 0.98, ShiftPrimary, 1.0},  {"W+", 0.08, ShiftPrimary, 0.05}, {"W+", 0.5, Secondary, 0.45},
      {"W-", 0.5, Secondary, 0.55},     {"S+", 0.4, Secondary, 0.4},      {"W+", 0.12, Secondary, 0.07},
  };
  TQldCColor* colour = pal->CurrentColorItem();
  for (const TCase& c : cases) {
    chip->SetScript(std::string("Medium(") + c.Medium + ")");
    colour->SetDensity(c.From);
    Scene->PressAt(pal, 130, 15, c.Press == Secondary, c.Press == ShiftPrimary);
    EXPECT_NEAR(colour->Density, c.Want, 1e-12) << c.Medium << " from " << c.From << " press " << c.Press;
  }
  // An unknown medium leaves it; the medium is not written back.
  chip->SetScript("Medium(X+)");
  EXPECT_EQ(chip->Medium, TQldMediumChip::WaterPlus);
  EXPECT_EQ(chip->GetScript().find("Medium"), std::string::npos);

  // A chip whose tree has no current colour does nothing; one whose colour
  // went looks again.
  auto* lone = Scene->Root->NewChild<TQldMediumChip>("size(40,20);pos(900,900)");
  const double before = pal->CurrentColorItem()->Density;
  Send(Scene->Screen, Scene->Msg, Press(905, 905));
  Send(Scene->Screen, Scene->Msg, Release(905, 905));
  EXPECT_EQ(pal->CurrentColorItem()->Density, before);
  EXPECT_EQ(lone->GetCurrentColorItem(), nullptr);
  pal->SetSize(200, 200);
  auto* again = pal->Scene()->NewChild<TQldMediumChip>("size(40,20);pos(120,10);zorder(5);Medium(W-)");
  pal->CurrentColorItem()->SetDensity(0.2);
  Scene->PressAt(pal, 130, 15, false, false);
  EXPECT_EQ(pal->CurrentColorItem()->Density, 1.0);
  EXPECT_EQ(again->GetCurrentColorItem(), pal->CurrentColorItem());
}

} // namespace

// ---- The chunker ------------------------------------------------------------------------------------

namespace {

std::string Log() {
  const std::string f = QldIo::LogFileName();
  return std::filesystem::exists(f) ? TestEnv::ReadFile(f) : std::string();
}

// A JPEG of W x H in a pattern.
void Picture(const std::string& Path, int32_t W = 60, int32_t H = 40, int32_t Shift = 0) {
  TPixelMapRGB m;
  m.SetSize(W, H);
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x)
      m.SetPixelRGB(x, y, Color::RGB(static_cast<uint8_t>(x * 4 + Shift), static_cast<uint8_t>(y * 6),
                                     static_cast<uint8_t>(Shift)));
  ASSERT_TRUE(QldIo::SavePixelMap(m, Path));
}

class SondalChunker : public SondalPads {
protected:
  // A chunker of the folder, made after "chunknames.txt" holds Bytes (no
  // file when Bytes is null).
  TQldChunkerPad* Chunker(const char* Bytes, size_t Size) {
    std::filesystem::remove(Dir / "chunknames.txt");
    if (Bytes) TestEnv::WriteFile(Dir / "chunknames.txt", std::string(Bytes, Size));
    Scene->Root->SetFolder(Dir.Str());
    return Scene->Pad<TQldChunkerPad>(0, 0, 10, 10);
  }
  static std::vector<TQldBtn*> Buttons(TQldSondalPad* Pad) {
    std::vector<TQldBtn*> out;
    for (TQuelda* q = Pad->Scene()->FirstChild(); q; q = q->NextSibling())
      if (auto* b = dynamic_cast<TQldBtn*>(q)) out.push_back(b);
    return out;
  }
  TestEnv::TempDir Dir;
};

TEST_F(SondalChunker, EachLineMakesAButtonNamedAndCaptionedThroughSetters) {
  struct TCase {
    const char* What;
    std::string Bytes;
    bool NoFile;
    std::vector<std::pair<std::string, std::string>> Want;  // name, caption
    const char* Logged;
  } cases[] = {
      {"no file", "", true, {}, nullptr},
      {"an empty file", "", false, {}, nullptr},
      {"name and caption", "intro,First part\nintro\n", false, {{"intro", "First part"}, {"intro", "intro"}}, nullptr},
      {"UTF-8 with Japanese and CR LF", "章1,第一章\r\n終わり\r\n", false,
       {{"章1", "第一章"}, {"終わり", "終わり"}}, nullptr},
      {"CP932 bytes and CR", "\x8f\xcd" "1,\x91\xe6\x88\xea\x8f\xcd\r", false, {{"章1", "第一章"}}, nullptr},
      {"quoted names with commas, blanks and semicolons",
       "\"a, b\",Caption, with comma\n x; y z , cap \n", false,
       {{"a, b", "Caption, with comma"}, {"x; y z", "cap"}}, nullptr},
      {"the line that was a script", "x);size(100000,100000\n", false, {{"x);size(100000", "100000"}}, nullptr},
      {"blank lines are passed over", "a\n\n   \nb\n", false, {{"a", "a"}, {"b", "b"}}, nullptr},
      {"names that could not be read back", "ok\nab\"c,quote\nx\x01y,control\nlast\n", false,
       {{"ok", "ok"}, {"last", "last"}}, "line 3 skipped"},
  };
  for (const TCase& c : cases) {
    TQldChunkerPad* pad = c.NoFile ? Chunker(nullptr, 0) : Chunker(c.Bytes.data(), c.Bytes.size());
    const std::vector<TQldBtn*> buttons = Buttons(pad);
    ASSERT_EQ(buttons.size(), c.Want.size()) << c.What;
    for (size_t i = 0; i < buttons.size(); ++i) {
      EXPECT_EQ(buttons[i]->Name, c.Want[i].first) << c.What;
      EXPECT_EQ(buttons[i]->Caption, c.Want[i].second) << c.What;
      EXPECT_EQ(buttons[i]->GetPosF(), (TPointF{4, 40.0 + 20 * static_cast<double>(i)})) << c.What;
      EXPECT_EQ(buttons[i]->GetWidth(), 180) << c.What;
      EXPECT_EQ(buttons[i]->GetHeight(), 18) << c.What;
    }
    EXPECT_EQ(pad->GetWidth(), 200) << c.What;
    EXPECT_EQ(pad->GetHeight(), std::max<int32_t>(100, 20 * static_cast<int32_t>(c.Want.size()) + 60)) << c.What;
    // The title and its text, then the buttons.
    ASSERT_NE(pad->Scene()->FirstChild()->NextSibling(), nullptr);
    EXPECT_EQ(pad->Scene()->FirstChild()->NextSibling()->GetWidth(), 192);
    if (c.Logged) {
      EXPECT_NE(Log().find(c.Logged), std::string::npos) << c.What;
    }
  }
}

TEST_F(SondalChunker, AtMost200ButtonsAndAClickInsertsItsChunkOnTheBoard) {
  std::string lines;
  for (int i = 0; i < 1000; ++i) lines += "chunk" + std::to_string(i) + ",Chunk " + std::to_string(i) + "\n";
  TQldChunkerPad* pad = Chunker(lines.data(), lines.size());
  const std::vector<TQldBtn*> buttons = Buttons(pad);
  ASSERT_EQ(buttons.size(), 200u);
  EXPECT_EQ(buttons.back()->Name, "chunk199");
  EXPECT_EQ(pad->GetHeight(), 20 * 200 + 60);
  EXPECT_LE(pad->GetHeight(), TQldVView::MaxSide);
  EXPECT_NE(Log().find("800 lines past the first 200 buttons skipped"), std::string::npos);

  // Unconnected, a click does nothing; connected to a board, it inserts
  // the chunk cel of its name.
  Picture(Dir / "rose.jpg");
  auto* board = Scene->Root->NewChild<TQldSondal>("");
  ASSERT_TRUE(board->Open(Dir / "rose.jpg"));
  TOuterScene::Show(board, 1000, 0);
  Scene->Click(pad, 10, 40 + 20 * 7 + 5);
  auto chunks = [&] {
    std::string s;
    board->Scene()->ForEachInTree([&](TQuelda* Q) {
      if (auto* c = dynamic_cast<TQldSondalCel*>(Q); c && !c->ChunkName.empty()) s += c->ChunkName + ";";
    });
    return s;
  };
  EXPECT_EQ(chunks(), "");
  Scene->Link(pad, board);
  Scene->Click(pad, 10, 40 + 20 * 7 + 5);
  EXPECT_EQ(chunks(), "chunk7;");
}

// ---- The composer -----------------------------------------------------------------------------------

class SondalComposer : public SondalPads {
protected:
  void TearDown() override {
    Scene.reset();
    SondalPads::TearDown();
  }
  // A board opened on a picture of its own folder; with a template mesh of
  // 4 x 4 cells over the picture, shrunk by Inset, when Inset >= 0.
  TQldSondal* Board(const std::string& Name, double Inset, int32_t Shift) {
    const std::string folder = Dir / Name;
    std::filesystem::create_directories(folder);
    Picture(folder + "/" + Name + ".jpg", 60, 40, Shift);
    if (Inset >= 0) {
      auto mesh = TQuelda::New<TQldMeshDraft>();
      mesh->FoundMesh(4, 4);
      mesh->PlaceGrid(TRectF{Inset, Inset, 60 - Inset, 40 - Inset});
      mesh->SaveMeshFile(folder + "/BaseMesh.msh");
    }
    auto* b = Scene->Root->NewChild<TQldSondal>("");
    EXPECT_TRUE(b->Open(folder + "/" + Name + ".jpg"));
    b->ShowBaseMesh(1);
    TOuterScene::Show(b, 1000, 300 * Boards++);
    return b;
  }
  static std::string MeshText(TQldSondal* B) {
    if (!B->BaseMesh()) return "none";
    TsText lines;
    B->BaseMesh()->MeshDataToText(lines);
    return QueldeLow::JoinLines(lines);
  }
  static TColor OrgAt(TQldSondal* B, int32_t X, int32_t Y) { return B->Org()->Map->GetPixelRGB(X, Y); }
  // Where the button Name lies in the composer's scene.
  static TPointF ButtonAt(TQldComposerPad* Pad, const std::string& Name) {
    TQuelda* b = Pad->Scene()->FindByName(Name);
    EXPECT_NE(b, nullptr) << Name;
    return b ? TPointF{b->GetPosF().X + 20, b->GetPosF().Y + 9} : TPointF{0, 0};
  }

  TestEnv::TempDir Dir;
  int32_t Boards = 0;
};

TEST_F(SondalComposer, NineButtonsInAColumn) {
  auto* pad = Scene->Pad<TQldComposerPad>(0, 0, 5, 5);
  EXPECT_EQ(pad->GetWidth(), 200);
  EXPECT_EQ(pad->GetHeight(), 240);
  EXPECT_EQ(pad->ExGroup(), "Composer");
  struct TRow {
    const char* Name;
    const char* Caption;
    double Y;
  } rows[] = {{"importmesh", "IMPORT A MESH", 40},        {"mixmesh", "MIX MESHES", 60},
              {"rndmixmesh", "RANDOM MIX MESHES", 80},    {"adjustmesh", "ADJUST MESH", 100},
              {"importorg", "IMPORT BASE IMAGE", 124},    {"importcomp", "IMPORT CURRENT IMAGE", 144},
              {"monogenesis", "monogenesis", 164},        {"gamogenesis", "gamogenesis", 184},
              {"fullauto", "FULLY AUTO", 204}};
  for (const TRow& r : rows) {
    auto* b = dynamic_cast<TQldBtn*>(pad->Scene()->FindByName(r.Name));
    ASSERT_NE(b, nullptr) << r.Name;
    EXPECT_EQ(b->Caption, r.Caption);
    EXPECT_EQ(b->GetPosF(), (TPointF{4, r.Y})) << r.Name;
    EXPECT_EQ(b->GetWidth(), 192);
    EXPECT_EQ(b->GetHeight(), 18);
  }
}

TEST_F(SondalComposer, ItsButtonsActOnTheTargetFromNoneOneOrTwoSources) {
  TQldSondal* target = Board("target", 10, 0);
  TQldSondal* a = Board("a", 0, 100);
  TQldSondal* b = Board("b", 5, 200);
  auto* pad = Scene->Pad<TQldComposerPad>(0, 0);
  auto click = [&](const std::string& Name) {
    const TPointF at = ButtonAt(pad, Name);
    Scene->Click(pad, at.X, at.Y);
  };
  const std::string own = MeshText(target), meshA = MeshText(a);
  ASSERT_NE(own, "none");
  ASSERT_NE(own, meshA);
  const TColor orgAt = OrgAt(target, 30, 20);

  // Not connected to a target: nothing.
  Scene->Link(a, pad);
  click("importmesh");
  EXPECT_EQ(MeshText(target), own);

  // No source: only adjustmesh acts.
  TQldLink* fromA = nullptr;
  for (TQuelda* q = Scene->Root->FirstChild(); q; q = q->NextSibling())
    if (auto* l = dynamic_cast<TQldLink*>(q)) fromA = l;
  TQuelda::DeleteItem(fromA);
  Scene->Link(pad, target);
  for (const char* name : {"importmesh", "mixmesh", "rndmixmesh", "importorg", "importcomp"}) {
    click(name);
    EXPECT_EQ(MeshText(target), own) << name;
    EXPECT_EQ(OrgAt(target, 30, 20), orgAt) << name;
  }
  click("adjustmesh");
  const std::string adjusted = MeshText(target);
  EXPECT_NE(adjusted, own);

  // One source: its mesh copied; mixing needs two.
  Scene->Link(a, pad);
  click("mixmesh");
  EXPECT_EQ(MeshText(target), adjusted);
  click("importmesh");
  EXPECT_EQ(MeshText(target), meshA);
  // Its picture warped onto the target.
  click("importorg");
  EXPECT_NE(OrgAt(target, 30, 20), orgAt);

  // Breeding with one source: monogenesis ends a mesh edit and starts a
  // run from it; the other two need a second source.
  auto parents = [&] { return target->Atrb.GetValue("parent1") + "+" + target->Atrb.GetValue("parent2"); };
  target->BeginMeshEdit();
  for (const char* name : {"gamogenesis", "fullauto"}) {
    click(name);
    EXPECT_EQ(parents(), "+") << name;
    EXPECT_NE(target->EditMesh(), nullptr) << name;
  }
  click("monogenesis");
  EXPECT_EQ(target->EditMesh(), nullptr);
  EXPECT_EQ(parents(), a->GetId() + "+non");

  // Two sources: the meshes mixed halfway, and both parents bred.
  Scene->Link(b, pad);
  click("mixmesh");
  const std::string mixed = MeshText(target);
  EXPECT_NE(mixed, meshA);
  EXPECT_NE(mixed, MeshText(b));
  target->BeginMeshEdit();
  click("gamogenesis");
  EXPECT_EQ(target->EditMesh(), nullptr);
  // The boards come in connector order, the connector made last first.
  EXPECT_EQ(parents(), b->GetId() + "+" + a->GetId());
  // Fully automatic: the target's mesh mixed again at random, then bred
  // from the same two.
  const std::string bred = MeshText(target);
  target->Atrb.SetValue("parent1", "");
  target->BeginMeshEdit();
  click("fullauto");
  EXPECT_EQ(target->EditMesh(), nullptr);
  EXPECT_EQ(parents(), b->GetId() + "+" + a->GetId());
  EXPECT_NE(MeshText(target), bred);
}

} // namespace
