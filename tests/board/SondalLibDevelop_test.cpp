// Developing leaves on a board stand-in: a virtual view whose off-screen
// shows an org picture (a pattern made by the test) under the leaves at
// zoom 1. Sprouting and trimming are checked pixel by pixel, each pigment
// command against what it reads (the face colour, the org picture, the
// board's rendering), every refusal as "nothing changed", and the slide-in
// by the frames the off-screen presents.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/SondalLibDevelop.h"
#include "board/SondalLibLeaves.h"
#include "foundation/Color.h"
#include "foundation/Low.h"
#include "foundation/QldIoPictures.h"
#include "items/SimpleQueldeImg.h"
#include "tests/board/BoardKit.h"
#include "tests/support/TestEnv.h"

namespace {

using TBoard = BoardTest::TBoardStandIn<TQldVView>;

// Casting to uint8_t wraps each channel at 256, so the pattern repeats every 256 columns or rows,
// yet within a leaf's 50 x 40 area no two pixels are alike. Pattern(150, 120) has red 150, green
// 120 and blue 450 + 120 = 570, which wraps to 58.
TColor Pattern(int32_t X, int32_t Y) {
  return Color::RGB(static_cast<uint8_t>(X), static_cast<uint8_t>(Y), static_cast<uint8_t>(X * 3 + Y));
}

// Each test starts from a fresh 400 x 300 board with org covering it and one leaf at (150, 100).
// Org and Leaf are plain pointers into the board's tree and must not be used once the board is
// gone.
class SondalDevelop : public ::testing::Test {
protected:
  void SetUp() override {
    BoardTest::RegisterKinds();
    Low::ResetRandomForTests(0);
    Board = TQuelda::New<TBoard>();
    Board->SetSize(400, 300);
    Board->SetOrgBoxXYWH(0, 0, 400, 300);
    // A cel's file name is this folder followed by its id and ".png", so the trailing slash is
    // needed.
    Board->Mat->SetFolder(Dir.Str() + "/");
    // Develop finds this picture by its name: the refusal test renames it to make it unfindable.
    Org = Board->Mat->NewChild<TQldImg>("name(org);pos(0,0)");
    Org->SetSize(400, 300);
    for (int32_t y = 0; y < 300; ++y)
      for (int32_t x = 0; x < 400; ++x) Org->Map->SetPixelRGB(x, y, Pattern(x, y));
    Board->Mat->NewChild<TQuelda>("name(startingmark);visible(0)");
    Leaf = AddLeaf(150, 100);
    // The buffer is made at zoom 1, so one unit on the mat is one buffer pixel and the tests can
    // compare colours without scaling. A failed assertion here keeps the test body from running.
    ASSERT_TRUE(Board->PrepareBuffer(1.0));
    ASSERT_EQ(Board->Buffer()->Width(), 400);
  }
  void TearDown() override {
    Board.reset();
    TQuelda::ResetRegistry();
  }
  // A leaf of 50 x 40, opaque, painted in one colour.
  TQldSondalCel* AddLeaf(double X, double Y) {
    TQldSondalCel* leaf = SondalLib::PlaceLeaf(*Board->Mat, TQuelda::New<TQldSondalCel>());
    leaf->MakeFound();
    leaf->SetPosF(X, Y);
    leaf->SetSize(50, 40);
    leaf->GetPixelMap()->SetColorARGB(Color::ARGB(255, 90, 90, 90));
    leaf->GetPixelMap()->Clear();
    // The face colour differs from the grey of the leaf's pixels, so a sprout painted with it
    // can't be mistaken for a copy of the leaf.
    leaf->FaceColor = Color::RGB(10, 200, 30);
    leaf->Diffusion = 0.9;
    leaf->DiffuseMode = "S";
    return leaf;
  }
  // Follows the id that a successful develop leaves in the seed. The cast gives null for a missing
  // item or one of another kind, so callers assert the result before using it.
  TQldSondalCel* SproutOf(TQldSondalCel* Seed) {
    return dynamic_cast<TQldSondalCel*>(Board->Mat->FindById(Seed->SproutCel));
  }
  // The cel's pixel under the point (X, Y) of the mat.
  static uint32_t At(TQldSondalCel* Cel, int32_t X, int32_t Y) {
    // Translates from mat to cel coordinates, which keeps a probe valid after trimming has moved
    // the cel: with a sprout at (148, 98), the point (150, 120) reads its pixel (2, 22).
    return Cel->GetPixelMap()->GetPixelARGB(X - Cel->GetLeft(), Y - Cel->GetTop());
  }
  // Everything a refused develop must leave as it was.
  std::string State() {
    // Listing the tree's ids in order with their visibility makes a stray sprout or a hidden leaf
    // change the string. The remaining fields are taken from the fixture's Leaf, so a test
    // comparing states has to develop that one.
    std::string s;
    for (TQuelda* q : Board->Mat->GetTreeItems()) s += q->Id + (q->IsVisible() ? "+" : "-") + " ";
    s += Leaf->CelState + "/" + Leaf->SeedCel + "/" + Leaf->SproutCel + "/" + std::to_string(Leaf->BlotPumpUp) +
         "/" + std::to_string(Leaf->BlotPumpDown);
    s += "/" + std::to_string(Leaf->GetLeft()) + "," + std::to_string(Leaf->GetTop());
    return s;
  }

  TestEnv::TempDir Dir;
  TQueldaPtrOf<TBoard> Board;
  TQldImg* Org = nullptr;
  TQldSondalCel* Leaf = nullptr;
};

TEST_F(SondalDevelop, ASproutIsItsSeedWithABorderAndTheSeedGoesToItsFile) {
  Leaf->Synth = TQldSondalImageLayer::SynthW;
  Leaf->SetOpacity(0.5f);
  Leaf->SproutCmd = "BlotColor";
  Leaf->BlotPumpUp = 7;
  Leaf->BlotPumpDown = 9;
  Leaf->RndColor = 0.3;
  // A nearly transparent pixel shows that colours are copied exactly: multiplied by an alpha of
  // 17, the values 1, 2 and 3 would all round to 0 and be lost.
  Leaf->GetPixelMap()->SetPixelARGB(0, 0, Color::ARGB(17, 1, 2, 3));
  TQldSondalCel* s = Leaf->Sprout(20);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->PrevSibling(), Leaf);
  EXPECT_EQ(s->Id, "cel00002");
  EXPECT_EQ(s->GetFileName(), Dir.Str() + "/cel00002.png");
  // TRect carries position and size here. A border of 20 moves the corner from (150, 100) to (130,
  // 80) and grows 50 x 40 to 90 x 80.
  EXPECT_EQ((TRect{s->GetLeft(), s->GetTop(), s->GetWidth(), s->GetHeight()}), (TRect{130, 80, 90, 80}));
  // The seed's pixel (0, 0) lands at (20, 20), just inside the border; its left neighbour belongs
  // to the border and must be transparent.
  EXPECT_EQ(s->GetPixelMap()->GetPixelARGB(20, 20), Color::ARGB(17, 1, 2, 3));
  EXPECT_EQ(s->GetPixelMap()->GetPixelARGB(21, 20), Color::ARGB(255, 90, 90, 90));
  EXPECT_EQ(s->GetPixelMap()->GetPixelAlpha(19, 20), 0);
  EXPECT_EQ(s->Synth, TQldSondalImageLayer::SynthW);
  EXPECT_FLOAT_EQ(s->GetOpacity(), 0.5f);
  EXPECT_EQ(s->FaceColor, Leaf->FaceColor);
  EXPECT_EQ(s->SproutCmd, "BlotColor");
  EXPECT_EQ(s->Diffusion, 0.9);
  EXPECT_EQ(s->BlotPumpUp, 7);
  EXPECT_EQ(s->BlotPumpDown, 9);
  EXPECT_EQ(s->RndColor, 0.0) << "the jitter is not taken over";
  EXPECT_EQ(s->DiffuseMode, "") << "nor the diffuse mode";
  EXPECT_TRUE(s->IsVisible() && s->Modified);
  EXPECT_EQ(s->CelState, "Sprout");
  EXPECT_EQ(s->SeedCel, Leaf->Id);
  EXPECT_FALSE(Leaf->IsVisible());
  // This has to be checked before the seed's pixels are asked for below, since that brings the
  // picture back.
  EXPECT_TRUE(Leaf->IsPurged());
  EXPECT_EQ(Leaf->CelState, "Seed");
  EXPECT_EQ(Leaf->SproutCel, s->Id);
  // The seed's picture went to its file and comes back from it.
  EXPECT_EQ(Leaf->GetPixelMap()->GetPixelARGB(0, 0), Color::ARGB(17, 1, 2, 3));
}

TEST_F(SondalDevelop, TrimmingKeepsThePictureInPlace) {
  struct TCase {
    const char* What;
    TRect Paint;  // inclusive, in the 50 x 40 leaf; empty: none
    TRect Want;   // position on the mat and size
  } cases[] = {
      {"nothing painted: the corner block", {0, 0, -1, -1}, {150, 100, 4, 4}},
      {"a block inside", {10, 10, 19, 19}, {158, 108, 14, 14}},
      {"at the right edge", {48, 0, 49, 1}, {196, 100, 4, 4}},
      {"painted all over", {0, 0, 49, 39}, {150, 100, 50, 40}},
  };
  // Trimming keeps a margin of 2 around the paint, clipped at the leaf's edges. Paint from 10 to
  // 19 keeps 8 to 21, so the leaf moves to 158 and is 14 wide; paint at 48 and 49 keeps 46 to 49,
  // so it moves to 196 and is 4 wide. With nothing painted the loops below don't run, as Right and
  // Bottom are -1.
  for (const TCase& c : cases) {
    TQldSondalCel* leaf = AddLeaf(150, 100);
    TPixelMapARGB* m = leaf->GetPixelMap();
    m->SetColorARGB(0);
    m->Clear();
    for (int32_t y = c.Paint.Top; y <= c.Paint.Bottom; ++y)
      for (int32_t x = c.Paint.Left; x <= c.Paint.Right; ++x)
        m->SetPixelARGB(x, y, Color::ARGB(200, static_cast<uint8_t>(x), static_cast<uint8_t>(y), 7));
    // Painting is done, so a flag found set afterwards comes from the trimming.
    leaf->Modified = false;
    leaf->TrimToContent();
    EXPECT_EQ((TRect{leaf->GetLeft(), leaf->GetTop(), leaf->GetWidth(), leaf->GetHeight()}), c.Want) << c.What;
    // Want.Right holds the width. Only the leaf painted all over keeps its 50, and a trim that
    // cuts nothing must not mark the picture as modified.
    EXPECT_EQ(leaf->Modified, c.Want.Right != 50) << c.What;
    if (c.Paint.Right >= 0) {
      // The last painted pixel must still lie at its old point on the mat: for the inside block
      // that is (169, 119), now pixel (11, 11) of the trimmed map.
      EXPECT_EQ(At(leaf, 150 + c.Paint.Right, 100 + c.Paint.Bottom),
                Color::ARGB(200, static_cast<uint8_t>(c.Paint.Right), static_cast<uint8_t>(c.Paint.Bottom), 7))
          << c.What;
    }
  }
}

TEST_F(SondalDevelop, CommandsThatDoNotDevelopChangeNothing) {
  // Names must match exactly: "color" is refused although "Color" develops, and "OrmConvex" needs
  // its A or R.
  for (const char* cmd : {"nop", "NibStroke", "Chunk", "color", "", "OrmConvex"}) {
    Leaf->SproutCmd = cmd;
    const std::string before = State();
    EXPECT_FALSE(Leaf->Develop(false)) << cmd;
    EXPECT_EQ(State(), before) << cmd;
    EXPECT_FALSE(SondalLib::IsDevelopCommand(cmd)) << cmd;
  }
}

// The face colour through the leaf's shape, by diffuse mode: "S" keeps the
// edge sharp, "A" feathers it both ways, "S+A" only inwards.
TEST_F(SondalDevelop, ColorFollowsTheDiffuseMode) {
  struct TCase {
    const char* Mode;
    bool FeatherOut, FeatherIn;
  } cases[] = {{"S", false, false}, {"A", true, true}, {"S+A", false, true}};
  for (const TCase& c : cases) {
    TQldSondalCel* leaf = AddLeaf(150, 100);
    leaf->SproutCmd = "Color";
    leaf->DiffuseMode = c.Mode;
    ASSERT_TRUE(leaf->Develop(false)) << c.Mode;
    TQldSondalCel* s = SproutOf(leaf);
    ASSERT_NE(s, nullptr);
    // Column 148 lies two pixels outside the leaf, whose first column is 150, so alpha there means
    // feathering outwards; an alpha below 255 at 150 means feathering inwards. Column 175 is far
    // enough from both edges to show the plain face colour.
    EXPECT_EQ(Color::AlphaOf(At(s, 148, 120)) > 0, c.FeatherOut) << c.Mode;
    EXPECT_EQ(Color::AlphaOf(At(s, 150, 120)) < 255, c.FeatherIn) << c.Mode;
    EXPECT_EQ(At(s, 175, 120) & 0xFFFFFF, Color::RGB(10, 200, 30)) << c.Mode;
    EXPECT_FALSE(leaf->IsVisible());
    if (!c.FeatherOut) {
      EXPECT_EQ((TRect{s->GetLeft(), s->GetTop(), s->GetWidth(), s->GetHeight()}), (TRect{148, 98, 54, 44}))
          << "trimmed to the leaf and a border of 2";
    }
    TQuelda::DeleteItem(s);
    TQuelda::DeleteItem(leaf);
  }
}

TEST_F(SondalDevelop, PicturesUnderTheLeafAreRubbedOrRead) {
  struct TCase {
    const char* Cmd;
    bool FromBoard;
  } cases[] = {{"Frottage", false}, {"DefocusA", true}, {"DefocusR", true}, {"OrmConvexA", true}};
  // Only org lies under the leaves.
  Leaf->SetVisible(false);
  Leaf->Refresh();
  for (const TCase& c : cases) {
    TQldSondalCel* leaf = AddLeaf(150, 100);
    leaf->SproutCmd = c.Cmd;
    // The counter runs on through the test, so only its growth during this develop counts.
    // Frottage must read org itself without a snapshot of the board.
    const int32_t snapshots = Board->Snapshots;
    ASSERT_TRUE(leaf->Develop(false)) << c.Cmd;
    EXPECT_EQ(Board->Snapshots - snapshots, c.FromBoard ? 1 : 0) << c.Cmd;
    TQldSondalCel* s = SproutOf(leaf);
    ASSERT_NE(s, nullptr) << c.Cmd;
    EXPECT_TRUE(s->IsVisible());
    if (std::string(c.Cmd) == "OrmConvexA") {
      // A relief of the picture: not the picture itself, yet from it.
      int32_t differ = 0;
      // A relief may match the pattern at some points, so one differing pixel in the row is
      // enough.
      for (int32_t x = 150; x < 200; ++x) differ += (At(s, x, 120) & 0xFFFFFF) != Pattern(x, 120);
      EXPECT_GT(differ, 0);
    } else {
      // The leaf's first and last columns are probed too, where an offset or a blend with the
      // surroundings would show. Alpha is masked out.
      for (int32_t x : {150, 170, 199})
        EXPECT_EQ(At(s, x, 120) & 0xFFFFFF, Pattern(x, 120)) << c.Cmd << " at " << x;
    }
    // A sprout left here would cover org at the same place and be read by the next command that
    // takes the board's rendering.
    TQuelda::DeleteItem(s);
    TQuelda::DeleteItem(leaf);
  }
}

TEST_F(SondalDevelop, BlotsSetTheirPumpsAndSmear) {
  struct TCase {
    const char* Cmd;
    int32_t Up, Down;
    // False means that the alpha goes unchecked, not that it has to change.
    bool AlphaKept;
  } cases[] = {{"BlotColor", 150, 150, false}, {"BlotFltrA", 20, 150, true}, {"BlotFltrR", 20, 150, true}};
  for (const TCase& c : cases) {
    TQldSondalCel* leaf = AddLeaf(150, 100);
    leaf->SproutCmd = c.Cmd;
    ASSERT_TRUE(leaf->Develop(false)) << c.Cmd;
    TQldSondalCel* s = SproutOf(leaf);
    ASSERT_NE(s, nullptr);
    // The pumps are set on the seed as well as on its sprout, which is why State() includes them
    // for refused steps.
    EXPECT_EQ(leaf->BlotPumpUp, c.Up);
    EXPECT_EQ(leaf->BlotPumpDown, c.Down);
    EXPECT_EQ(s->BlotPumpUp, c.Up);
    EXPECT_EQ(s->BlotPumpDown, c.Down);
    if (c.AlphaKept) {
      // Smearing may move colours but not the shape: columns 150 to 199 stay opaque, while 148 and
      // 201, the outermost columns of the border, stay empty.
      for (int32_t x : {148, 150, 175, 199, 201})
        EXPECT_EQ(Color::AlphaOf(At(s, x, 120)), x >= 150 && x < 200 ? 255 : 0) << c.Cmd << " at " << x;
    }
    TQuelda::DeleteItem(s);
    TQuelda::DeleteItem(leaf);
  }
}

// Every way a develop step can be refused leaves the painting as it was: the
// leaf shown where it was, no sprout, no pump changed.
TEST_F(SondalDevelop, ARefusedDevelopLeavesThePaintingAsItWas) {
  struct TCase {
    const char* Cmd;
    const char* Why;
  } cases[] = {
      {"Frottage", "off org"},      {"DefocusA", "off org"},     {"BlotFltrA", "off org"},
      {"OrmConvexR", "off org"},    {"FrottageBP", "no source"}, {"DefocusR", "no org"},
      {"BlotFltrR", "no org"},      {"OrmConvexA", "no org"},    {"Frottage", "no org"},
  };
  for (const TCase& c : cases) {
    const std::string why = c.Why;
    // Org ends at (400, 300), so nothing of it lies under a leaf at (1000, 1000). The "no source"
    // case needs no preparation: its command is refused even with the leaf over org.
    if (why == "off org") Leaf->SetPosF(1000, 1000);
    if (why == "no org") Org->Name = "elsewhere";
    Leaf->SproutCmd = c.Cmd;
    // Taken after the case is set up, so that a difference can only come from Develop.
    const std::string before = State();
    EXPECT_FALSE(Leaf->Develop(false)) << c.Cmd << " " << c.Why;
    EXPECT_EQ(State(), before) << c.Cmd << " " << c.Why;
    EXPECT_TRUE(Leaf->IsVisible());
    // Both are restored whatever the case changed, so each round starts from the same painting.
    Leaf->SetPosF(150, 100);
    Org->Name = "org";
  }
  // A leaf of a tree that no board shows.
  TQueldaPtr loose = TQuelda::New();
  // The leaf lies well inside this org, which leaves the missing board as the reason for refusal.
  loose->NewChild<TQldImg>("name(org);pos(0,0)")->SetSize(100, 100);
  auto* leaf = loose->NewChild<TQldSondalCel>("id(\"cel00001\");posf(10,10)");
  leaf->SetSize(10, 10);
  for (const char* cmd : {"DefocusA", "BlotFltrA", "OrmConvexA"}) {
    leaf->SproutCmd = cmd;
    EXPECT_FALSE(leaf->Develop(false)) << cmd;
    // A sprout is placed right after its seed, so having no next sibling means none was made.
    EXPECT_EQ(leaf->NextSibling(), nullptr) << cmd;
    EXPECT_TRUE(leaf->IsVisible()) << cmd;
  }
}

TEST_F(SondalDevelop, TheSlideInShowsElevenFramesEndingInPlace) {
  int32_t presents = 0;
  auto present = Board->OffScreen->OnPresent;
  Board->OffScreen->OnPresent = [&](const TRect& R) {
    ++presents;
    present(R);
  };
  Board->OffScreen->Update();
  for (bool animate : {false, true}) {
    TQldSondalCel* leaf = AddLeaf(150, 100);
    leaf->SproutCmd = "Color";
    // Reset after the leaf is added, so that only frames shown by Develop are counted.
    presents = 0;
    ASSERT_TRUE(leaf->Develop(animate));
    EXPECT_EQ(presents, animate ? 11 : 0);
    TQldSondalCel* s = SproutOf(leaf);
    // With or without the slide, the sprout ends at the leaf's corner less the trimming margin of
    // 2.
    EXPECT_EQ((TPoint{s->GetLeft(), s->GetTop()}), (TPoint{148, 98})) << animate;
    TQuelda::DeleteItem(s);
    TQuelda::DeleteItem(leaf);
  }
}

TEST_F(SondalDevelop, AConstantLeafIsTrimmedAndItsFileFollows) {
  TPixelMapARGB m;
  m.SetSize(60, 60);
  m.SetColorARGB(0);
  m.Clear();
  m.SetPixelARGB(30, 30, Color::ARGB(255, 1, 2, 3));
  ASSERT_TRUE(QldIo::SavePngARGB(m, Dir / "cel00009.png"));
  // The id matches the stem of the file, so the leaf's own file is the one written above.
  auto* leaf = Board->Mat->NewChild<TQldSondalCel>("id(\"cel00009\");posf(10,10)");
  leaf->LoadFromFile(Dir / "cel00009.png");
  // Hidden first, so that the visibility checked below must come from Develop, which here works on
  // the leaf itself.
  leaf->SetVisible(false);
  leaf->SproutCmd = "Constant";
  ASSERT_TRUE(leaf->Develop(false));
  EXPECT_TRUE(leaf->IsVisible());
  // The single pixel (30, 30) with a margin of 2 keeps 28 to 32, which is 5 x 5, and the leaf
  // moves from 10 to 10 + 28 = 38.
  EXPECT_EQ((TRect{leaf->GetLeft(), leaf->GetTop(), leaf->GetWidth(), leaf->GetHeight()}), (TRect{38, 38, 5, 5}));
  // Purging writes the changed picture to its file, so it must come before the file is read.
  leaf->SetPurged(true);
  QldIo::TPictureRead read = QldIo::ReadPngARGB(Dir / "cel00009.png");
  ASSERT_TRUE(read.Decoded);
  EXPECT_EQ(read.Map->Width(), 5) << "the trimmed picture reached the file";
  // The painted pixel is still at 10 + 30 = 40 on the mat, now as pixel (2, 2) of the reloaded
  // picture.
  EXPECT_EQ(At(leaf, 40, 40), Color::ARGB(255, 1, 2, 3));
}

} // namespace
