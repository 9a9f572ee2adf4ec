// The polygon face on a real board (a JPEG opened into its board folder, in
// an outer scene) with a stand-in painting pad connected into the board that
// answers a leaf script: polygons drawn by presses, moves and releases
// injected into the board's off-screen; the cut developed into a leaf and
// saved into the board folder; the gestures that leave no leaf (no script,
// a develop step that cannot run, a polygon without area, no pad).

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "board/SondalLibBoard.h"
#include "board/SondalLibPolyFace.h"
#include "foundation/Color.h"
#include "foundation/QldIoPictures.h"
#include "tests/board/BoardKit.h"
#include "tests/support/PlatformFakes.h"
#include "tests/support/TestEnv.h"

namespace fs = std::filesystem;

namespace {

// A painting pad that cuts with the polygon face and gives the leaf script
// the test sets.
class TCutPadStandIn : public TQldSondalControl {
public:
  using TQldSondalControl::TQldSondalControl;
  std::string GetFaceName() override { return "polyface"; }
  std::string BuildLeafScript() override {
    ++Asked;
    return Script;
  }
  std::string Script;
  int Asked = 0;
};

constexpr const char* kColorLeaf =
    "facecol(200,40,10);FaceOpacity(0.8);Synth(G);Diffusion(0.89);RndColor(0);DiffuseMode(S+A);SproutCmd(Color);";

class SondalPolyFace : public ::testing::Test {
protected:
  void SetUp() override {
    BoardTest::RegisterKinds();
    TPixelMapRGB m;
    m.SetSize(200, 150);
    for (int32_t y = 0; y < 150; ++y)
      for (int32_t x = 0; x < 200; ++x) m.SetPixelRGB(x, y, Color::RGB(uint8_t(x), uint8_t(y), 90));
    ASSERT_TRUE(QldIo::SavePixelMap(m, Dir / "rose.jpg"));
    Outer = TQuelda::New();
    Board = Outer->NewChild<TQldSondal>("");
    ASSERT_TRUE(Board->Open(Dir / "rose.jpg"));
    Pad = Outer->NewChild<TCutPadStandIn>("");
    Pad->Atrb.SetValue("exgroup", "SondalNib");
    Pad->Script = kColorLeaf;
    Link.Connect(Pad->Node.get(), Board->Node.get());
    ASSERT_TRUE(Pad->IsActive());
    Face = dynamic_cast<TQldPolyFace*>(Board->SceneItem("polyface"));
    ASSERT_NE(Face, nullptr);
  }
  void TearDown() override {
    Link.Disconnect();
    Outer.reset();
    TQuelda::ResetRegistry();
  }
  // One pointer event at (X, Y) of the picture (the board's margin added).
  void Inject(double X, double Y, uint8_t Kind) {
    const bool secondary = Kind >= 3 || (Kind == 1 && Secondary);
    const bool primary = !secondary && Kind <= 1;
    Board->OffScreen->InjectPointing(TPointF{X + Board->Margin, Y + Board->Margin}, Kind, secondary && Kind != 4,
                                     primary, 0, -1, Kind == 0 || Kind == 3);
  }
  // Press at the first point, moves, release at the last; Secondary picks
  // the button.
  void Gesture(const std::vector<TPointF>& P) {
    Inject(P.front().X, P.front().Y, Secondary ? 3 : 0);
    for (size_t i = 1; i + 1 < P.size(); ++i) Inject(P[i].X, P[i].Y, 1);
    Inject(P.back().X, P.back().Y, Secondary ? 4 : 2);
  }
  // About the square from (L, T) to (R, B), drawn as a hand would in steps
  // of 5: from 10 right of its corner around, and back up the left side
  // across the first stroke, which closes the loop.
  static std::vector<TPointF> Square(double L, double T, double R, double B) {
    std::vector<TPointF> p;
    for (double x = L + 10; x < R; x += 5) p.push_back({x, T});
    for (double y = T; y < B; y += 5) p.push_back({R, y});
    for (double x = R; x > L; x -= 5) p.push_back({x, B});
    for (int i = 0; i <= 10; ++i) p.push_back({L + 2.0 * i, B - (B - T + 10) * i / 10.0});
    return p;
  }
  std::vector<TQldSondalCel*> Leaves() {
    std::vector<TQldSondalCel*> v;
    Board->Scene()->ForEachInTree([&](TQuelda* q) {
      if (auto* c = SondalLib::AsLeaf(q)) v.push_back(c);
    });
    return v;
  }
  // The alpha of Leaf at the picture's pixel (X, Y); -1 off the leaf.
  static int Alpha(TQldSondalCel& Leaf, int32_t X, int32_t Y) {
    const TPixelMapARGB* m = Leaf.GetPixelMap();
    const int32_t x = X - Leaf.GetLeft(), y = Y - Leaf.GetTop();
    if (!m || x < 0 || y < 0 || x >= m->Width() || y >= m->Height()) return -1;
    return m->GetPixelAlpha(x, y);
  }

  TestEnv::TempDir Dir;
  TFakeDialogs Dialogs;
  TQueldaPtr Outer;
  TQldSondal* Board = nullptr;
  TCutPadStandIn* Pad = nullptr;
  TQldPolyFace* Face = nullptr;
  TConnector Link;
  bool Secondary = false;
};

} // namespace

TEST_F(SondalPolyFace, ACutBecomesADevelopedLeafThatTheBoardSaves) {
  const std::vector<TPointF> square = Square(40, 30, 120, 100);
  Inject(square[0].X, square[0].Y, 0);
  EXPECT_TRUE(Face->IsVisible()) << "the pad's face is shown by the press";
  EXPECT_EQ(Face->LeafScript, kColorLeaf);
  EXPECT_EQ(Pad->Asked, 1);
  // The polygon takes the leaf's colours.
  EXPECT_EQ(Face->FaceColor, Color::RGB(200, 40, 10));
  EXPECT_EQ(Face->LineColor, Color::RGB(200, 40, 10));
  EXPECT_FLOAT_EQ(Face->GetFaceOpacity(), 0.8f);
  EXPECT_FLOAT_EQ(Face->GetLineOpacity(), 0.9f);
  EXPECT_FLOAT_EQ(Face->GetOpacity(), 0.6f);
  for (size_t i = 1; i + 1 < square.size(); ++i) Inject(square[i].X, square[i].Y, 1);
  // Points are smoothed against the last two, as the polygon stores them.
  EXPECT_EQ(Face->Poly.Points.size(), square.size() - 1);
  Board->OffScreen->Update();
  Inject(square.back().X, square.back().Y, 2);
  EXPECT_TRUE(Face->Poly.Points.empty());

  const std::vector<TQldSondalCel*> leaves = Leaves();
  ASSERT_EQ(leaves.size(), 2u) << "the cut leaf and the sprout it grew";
  TQldSondalCel& seed = *leaves[0];
  TQldSondalCel& sprout = *leaves[1];
  EXPECT_EQ(seed.GetId(), "cel00001");
  EXPECT_FALSE(seed.IsVisible());
  EXPECT_EQ(seed.SproutCel, sprout.GetId());
  EXPECT_EQ(sprout.CelState, "Sprout");
  EXPECT_TRUE(sprout.IsVisible());
  EXPECT_EQ(sprout.SproutCmd, "Color");
  EXPECT_EQ(seed.DiffuseMode, "S+A");
  EXPECT_DOUBLE_EQ(sprout.Diffusion, 0.89);
  // The cut: the polygon, evenly.
  EXPECT_GT(Alpha(seed, 80, 65), 100);
  EXPECT_EQ(Alpha(seed, 45, 95), Alpha(seed, 80, 65));
  EXPECT_LE(Alpha(seed, 80, 110), 0);
  // The sprout's colour fills the square, feathered, and stays inside it.
  const TPixelMapARGB* m = sprout.GetPixelMap();
  ASSERT_NE(m, nullptr);
  EXPECT_GT(Alpha(sprout, 80, 65), 40);
  EXPECT_EQ(m->GetPixelARGB(80 - sprout.GetLeft(), 65 - sprout.GetTop()) & 0xFFFFFFu, Color::RGB(200, 40, 10));
  for (TPoint off : {TPoint{20, 65}, TPoint{150, 65}, TPoint{80, 10}, TPoint{80, 130}})
    EXPECT_LE(Alpha(sprout, off.X, off.Y), 0) << off.X << "," << off.Y;

  // A save writes both leaves into the board folder; they come back.
  Board->SaveBoard();
  const fs::path folder = Dir / "rose.sndl";
  EXPECT_TRUE(fs::exists(folder / "cel00001.png"));
  EXPECT_TRUE(fs::exists(folder / (sprout.GetId() + ".png")));
  const std::string text = TestEnv::ReadFile(folder / "rose.qld");
  EXPECT_NE(text.find("SproutCmd(Color)"), std::string::npos) << text;
  TQldSondal* again = Outer->NewChild<TQldSondal>("");
  ASSERT_TRUE(again->Open(Dir / "rose.jpg"));
  TQldSondalCel* back = SondalLib::AsLeaf(again->Scene()->FindById(sprout.GetId()));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->CelState, "Sprout");
}

TEST_F(SondalPolyFace, GesturesThatLeaveNoLeaf) {
  struct TCase {
    const char* What;
    std::string Script;
    std::vector<TPointF> Points;
    bool Connected;
    bool Secondary;
    size_t Leaves;
  } cases[] = {
      {"a Color cut", kColorLeaf, Square(20, 20, 60, 60), true, false, 2},
      {"a Color cut by the secondary button", kColorLeaf, Square(20, 20, 60, 60), true, true, 2},
      {"no leaf script (a stroke pad)", "", Square(20, 20, 60, 60), true, false, 0},
      {"a rubbing of the back paper on a board without one",
       "Synth(G);Diffusion(0.89);DiffuseMode(S);SproutCmd(FrottageBP);", Square(20, 20, 60, 60), true, false, 0},
      {"a command that does not develop", "Synth(G);SproutCmd(nop);", Square(20, 20, 60, 60), true, false, 0},
      {"a press and a release at one point", kColorLeaf, {{30, 30}, {30, 30}}, true, false, 0},
      {"a line without area", kColorLeaf, {{30, 30}, {40, 30}, {50, 30}, {60, 30}}, true, false, 0},
      {"no pad connected", kColorLeaf, Square(20, 20, 60, 60), false, false, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    for (TQldSondalCel* leaf : Leaves()) TQuelda::DeleteItem(leaf);
    Pad->Script = c.Script;
    if (!c.Connected) Link.Disconnect();
    Secondary = c.Secondary;
    Gesture(c.Points);
    EXPECT_EQ(Leaves().size(), c.Leaves);
    EXPECT_TRUE(Face->Poly.Points.empty());
    if (c.Script.empty() || !c.Connected) {
      EXPECT_TRUE(Face->LeafScript.empty());
    }
  }
  // Moves without a button held add nothing.
  Link.Connect(Pad->Node.get(), Board->Node.get());
  Pad->Script = kColorLeaf;
  Secondary = false;
  Inject(30, 30, 0);
  Board->OffScreen->InjectPointing(TPointF{140, 140}, 1, false, false, 0, -1, false);
  EXPECT_EQ(Face->Poly.Points.size(), 1u);
}

TEST(SondalPolyFaceAlone, AFaceWithoutABoardHasNoLeafScriptAndIgnoresThePointer) {
  BoardTest::RegisterKinds();
  TQueldaPtr root = TQuelda::New();
  TQuelda* item = root->NewChild(TQuelda::FindClass("QldPolyFace"), "name(polyface);polygon;polyline;");
  auto* face = dynamic_cast<TQldPolyFace*>(item);
  ASSERT_NE(face, nullptr);
  face->SetSize(100, 100);
  EXPECT_EQ(face->GetLeafScript(), "");
  TPointingMsg msg;
  msg.Kind = 0;
  msg.PrimaryDown = true;
  ASSERT_TRUE(face->OnPointing);
  face->OnPointing(face, TPoint{10, 10}, TPointF{10, 10}, &msg);
  msg.Kind = 2;
  face->OnPointing(face, TPoint{50, 50}, TPointF{50, 50}, &msg);
  EXPECT_TRUE(face->Poly.Points.empty());
  EXPECT_EQ(root->DescendantCount(), 2) << "the root and the face";
  TQuelda::ResetRegistry();
}
