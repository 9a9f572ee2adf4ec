// The back paper and the base mesh of real boards: pictures made by the
// project's savers, each in a folder of its own with a "BaseMesh.msh"
// template written by the project's mesh writer (one of other divisions,
// one without a grid), opened as boards of one outer scene; papers made,
// saved and read back; the mesh edited on the board item, fitted, imported
// and mixed; org remade from another board through the two meshes and kept
// across a save and a reopen, whatever kind of picture the board shows.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <utility>
#include <string>
#include <vector>

#include "board/SondalLib.h"
#include "board/SondalLibBoard.h"
#include "board/SondalLibPaper.h"
#include "foundation/Color.h"
#include "foundation/Low.h"
#include "foundation/QldIoFiles.h"
#include "foundation/QldIoLog.h"
#include "foundation/QldIoPictures.h"
#include "items/QldMeshDraft.h"
#include "items/SimpleQueldeImg.h"
#include "tests/board/BoardKit.h"
#include "tests/support/PlatformFakes.h"
#include "tests/support/TestEnv.h"

namespace {

namespace fs = std::filesystem;

constexpr int32_t kW = 60;
constexpr int32_t kH = 40;

// A smooth picture whose every pixel tells where it lies.
TColor Gradient(int32_t X, int32_t Y) {
  return Color::RGB(static_cast<uint8_t>(40 + 3 * X), static_cast<uint8_t>(30 + 4 * Y), 120);
}

enum class TKind { Jpeg, Png, Flat, Dark, Light };

// A picture W x H written by the project's savers: the gradient, or one
// flat colour left of the middle and another right of it.
void MakePicture(const std::string& Path, TKind Kind, int32_t W = kW, int32_t H = kH) {
  TPixelMapRGB m;
  m.SetSize(W, H);
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x)
      m.SetPixelRGB(x, y,
                    Kind == TKind::Dark    ? Color::RGB(40, 40, 40)
                    : Kind == TKind::Light ? Color::RGB(200, 200, 200)
                    : Kind == TKind::Flat  ? (x < W / 2 ? Color::RGB(40, 40, 40) : Color::RGB(200, 200, 200))
                                           : Gradient(x, y));
  if (Kind == TKind::Png)
    ASSERT_TRUE(QldIo::SavePng(m, Path, 0xFFFFFF));
  else
    ASSERT_TRUE(QldIo::SavePixelMap(m, Path));
}

// A mesh file of XDiv by YDiv cells laid evenly over Box, by the mesh writer.
void MakeMesh(const std::string& Path, int32_t XDiv, int32_t YDiv, const TRectF& Box) {
  auto mesh = TQuelda::New<TQldMeshDraft>();
  mesh->FoundMesh(XDiv, YDiv);
  mesh->PlaceGrid(Box);
  mesh->SaveMeshFile(Path);
}

std::string Log() {
  const std::string f = QldIo::LogFileName();
  return fs::exists(f) ? TestEnv::ReadFile(f) : std::string();
}

int32_t Channel(TColor C, int32_t I) { return static_cast<int32_t>((C >> (8 * I)) & 0xFF); }

// The largest channel difference between two colours.
int32_t Diff(TColor A, TColor B) {
  int32_t d = 0;
  for (int32_t i = 0; i < 3; ++i) d = std::max(d, std::abs(Channel(A, i) - Channel(B, i)));
  return d;
}

// The largest channel difference of two maps over W x H.
int32_t MapDiff(const TPixelMapRGB& A, const TPixelMapRGB& B, int32_t W, int32_t H, int32_t Border = 0) {
  int32_t d = 0;
  for (int32_t y = Border; y < H - Border; ++y)
    for (int32_t x = Border; x < W - Border; ++x) d = std::max(d, Diff(A.GetPixelRGB(x, y), B.GetPixelRGB(x, y)));
  return d;
}

class SondalPaper : public ::testing::Test {
protected:
  void SetUp() override {
    BoardTest::RegisterKinds();
    Outer = TQuelda::New();
  }
  void TearDown() override {
    Outer.reset();
    TQuelda::ResetRegistry();
  }

  // A board of the outer scene opened on Folder/Name (made first, with a
  // template mesh of XDiv x YDiv cells over the picture unless XDiv is 0).
  TQldSondal* OpenBoard(const std::string& Folder, const std::string& Name, TKind Kind, int32_t XDiv = 4,
                        int32_t YDiv = 4, bool Underlay = true) {
    fs::create_directories(Dir / Folder);
    const std::string pic = Dir / (Folder + "/" + Name);
    if (!fs::exists(pic)) MakePicture(pic, Kind);
    if (XDiv > 0 && !fs::exists(Dir / (Folder + "/BaseMesh.msh")))
      MakeMesh(Dir / (Folder + "/BaseMesh.msh"), XDiv, YDiv, TRectF{0, 0, kW, kH});
    auto* board = Outer->NewChild<TQldSondal>("");
    board->OrgUnderlay = Underlay;
    EXPECT_TRUE(board->Open(pic));
    return board;
  }
  // The Names (or Ids) of the floating mat's children, in order; the
  // polygon face, which the pads' unit makes, left out.
  static std::string Order(TQldSondal& Board) {
    std::string s;
    for (TQuelda* q = Board.SceneItem("floatingmat")->FirstChild(); q; q = q->NextSibling())
      if (q->Name != "polyface") s += (s.empty() ? "" : " ") + (q->Name.empty() ? q->Id : q->Name);
    return s;
  }
  static TPointF Tag(TQldMeshDraft& M, int32_t I, int32_t J) { return M.Grid[size_t(I)][size_t(J)]->Pos; }
  static TQldSondalCel* Paint(TQldSondal& Board, uint32_t ARGB, int32_t X, int32_t Y, int32_t Size) {
    TQldSondalCel* leaf = Board.PlaceLeaf(TQuelda::New<TQldSondalCel>());
    leaf->MakeFound();
    leaf->SetPosF(X, Y);
    leaf->SetSize(Size, Size);
    leaf->GetPixelMap()->SetColorARGB(ARGB);
    leaf->GetPixelMap()->Clear();
    return leaf;
  }

  TestEnv::TempDir Dir;
  TFakeDialogs Dialogs;
  TQueldaPtr Outer;
};

// ---- Back paper --------------------------------------------------------------------------------

TEST_F(SondalPaper, PaperOperationsSetPixelsOpacityAndTheFileSaved) {
  TQldSondal* board = OpenBoard("a", "rose.jpg", TKind::Jpeg);
  const std::string paperFile = Dir / "a/rose.sndl/backpaper.jpg";
  board->FillBackPaper(0x0000FF, 1.0f);
  EXPECT_EQ(board->BackPaper(), nullptr) << "filling needs a paper";

  TPixelMapRGB small, large;
  small.SetSize(kW - 1, kH);
  large.SetSize(kW + 5, kH + 5);
  large.SetColor(Color::RGB(10, 20, 30));
  large.Clear();
  large.SetPixelRGB(kW - 1, kH - 1, Color::RGB(250, 0, 0));
  struct TStep {
    const char* What;
    std::function<void(TQldSondal&)> Do;
    float Opacity;
    TColor Corner;  // the paper's pixel (kW - 1, kH - 1)
  } steps[] = {
      {"hidden first: a white paper at 0", [](TQldSondal& B) { B.SetBackPaperOpacity(0); }, 0.0f, 0xFFFFFF},
      {"wiped", [](TQldSondal& B) { B.WipeBackPaper(Color::RGB(0, 100, 200)); }, 1.0f, Color::RGB(0, 100, 200)},
      {"half opacity", [](TQldSondal& B) { B.SetBackPaperOpacity(0.5f); }, 0.5f, Color::RGB(0, 100, 200)},
      {"filled with black at a half", [](TQldSondal& B) { B.FillBackPaper(0, 0.5f); }, 1.0f, Color::RGB(0, 50, 100)},
      {"from a smaller map: nothing", [&](TQldSondal& B) { B.SetBackPaperFrom(small); }, 1.0f,
       Color::RGB(0, 50, 100)},
      {"from a larger map: its top-left block", [&](TQldSondal& B) { B.SetBackPaperFrom(large); }, 1.0f,
       Color::RGB(250, 0, 0)},
  };
  for (const TStep& s : steps) {
    s.Do(*board);
    TQldImg* paper = board->BackPaper();
    ASSERT_TRUE(paper && paper->Map) << s.What;
    EXPECT_FLOAT_EQ(paper->GetOpacity(), s.Opacity) << s.What;
    EXPECT_LE(Diff(paper->Map->GetPixelRGB(kW - 1, kH - 1), s.Corner), 1) << s.What;
    EXPECT_EQ(paper->Map->Width(), kW) << s.What;
    EXPECT_TRUE(paper->Modified) << s.What;
    EXPECT_EQ(paper->GetFileName(), paperFile) << s.What;
    EXPECT_EQ(Order(*board), "org backpaper penface startingmark") << s.What;
  }

  // Kept in the board folder by the save, and read back by the reopen.
  board->SaveBoard();
  auto saved = QldIo::LoadPixelMapAs<TPixelMapRGB>(paperFile);
  ASSERT_TRUE(saved);
  EXPECT_LE(Diff(saved->GetPixelRGB(10, 10), Color::RGB(10, 20, 30)), 6);
  // Written once: a later save leaves the file alone (a paper put there
  // meanwhile stays) until the paper changes again.
  EXPECT_FALSE(board->BackPaper()->Modified);
  const std::string written = TestEnv::ReadFile(paperFile);
  TestEnv::WriteFile(paperFile, "replaced");
  board->SaveBoard();
  EXPECT_EQ(TestEnv::ReadFile(paperFile), "replaced");
  TestEnv::WriteFile(paperFile, written);
  TQldSondal* again = OpenBoard("a", "rose.jpg", TKind::Jpeg);
  TQldImg* paper = again->BackPaper();
  ASSERT_TRUE(paper && paper->Map);
  EXPECT_FALSE(paper->Modified);
  EXPECT_FLOAT_EQ(paper->GetOpacity(), 1.0f);
  EXPECT_LE(Diff(paper->Map->GetPixelRGB(10, 10), Color::RGB(10, 20, 30)), 6);
  EXPECT_EQ(Order(*again), "org penface backpaper startingmark");
}

// The paper made from the board's view: a copy and three reliefs, told
// apart by their tone over a flat picture (no relief moves anything there).
TEST_F(SondalPaper, MadePapersShowTheViewAndItsReliefs) {
  TQldSondal* dark = OpenBoard("d", "dark.jpg", TKind::Dark);
  TQldSondal* light = OpenBoard("l", "light.jpg", TKind::Light);
  // A zig-zag tone: up to 255 at 85, down to 0 at 170, up again.
  auto zigzag = [](int32_t V) { return V <= 85 ? V * 3 : (V <= 170 ? (170 - V) * 3 : (V - 170) * 3); };
  struct TCase {
    int32_t Kind;
    int32_t Dark, Light;  // the paper's grey from the greys 40 and 200
  } cases[] = {
      {0, 40, 200},
      {1, zigzag(40), zigzag(200)},
      {2, 40, 200},
      {3, 255 - 40, 255 - 200},
  };
  for (const TCase& c : cases)
    for (auto [board, grey] : {std::pair{dark, c.Dark}, std::pair{light, c.Light}}) {
      board->WipeBackPaper(0x0000FF);
      board->SetBackPaperOpacity(0);  // the view shows org again
      ASSERT_TRUE(board->MakeBackPaper(c.Kind)) << c.Kind;
      TQldImg* paper = board->BackPaper();
      EXPECT_FLOAT_EQ(paper->GetOpacity(), 1.0f);
      EXPECT_TRUE(paper->Modified);
      for (TPoint p : {TPoint{kW / 2, kH / 2}, TPoint{3, 4}, TPoint{kW - 5, kH - 3}})
        EXPECT_LE(Diff(paper->Map->GetPixelRGB(p.X, p.Y), Color::RGB(grey, grey, grey)), 6)
            << c.Kind << " at " << p.X << "," << p.Y;
    }
  EXPECT_FALSE(dark->MakeBackPaper(4));

  // The view with a leaf over org becomes the paper.
  Paint(*dark, 0xFF00C000, 10, 10, 8);
  dark->SetBackPaperOpacity(0);
  ASSERT_TRUE(dark->MakeBackPaper(0));
  EXPECT_LE(Diff(dark->BackPaper()->Map->GetPixelRGB(12, 12), Color::RGB(0, 0xC0, 0)), 2);
  EXPECT_LE(Diff(dark->BackPaper()->Map->GetPixelRGB(30, 30), Color::RGB(40, 40, 40)), 6);
}

// A replaced "backpaper.jpg" of another size than org: the paper keeps its
// size and is made over the part it shares with org.
TEST_F(SondalPaper, PaperOfAnotherSizeIsMadeWhereItLiesOverOrg) {
  struct TCase {
    int32_t W, H;
  } cases[] = {{kW + 30, kH + 20}, {kW / 2, kH / 3}, {kW + 10, kH / 2}};
  for (const TCase& c : cases) {
    TestEnv::TempDir dir;
    const std::string name = "flat" + std::to_string(c.W) + ".jpg";
    TQldSondal* board = OpenBoard("s", name, TKind::Flat);
    board->WipeBackPaper(0xFFFFFF);
    board->SaveBoard();
    const std::string paperFile = QldIo::ChangeFileExt(Dir / ("s/" + name), ".sndl") + "/backpaper.jpg";
    TPixelMapRGB replaced;
    replaced.SetSize(c.W, c.H);
    replaced.SetColor(Color::RGB(0, 0, 255));
    replaced.Clear();
    ASSERT_TRUE(QldIo::SavePixelMap(replaced, paperFile));
    board = OpenBoard("s", name, TKind::Flat);
    ASSERT_EQ(board->BackPaper()->Map->Width(), c.W);
    for (int32_t kind : {1, 0}) {
      board->SetBackPaperOpacity(0);
      ASSERT_TRUE(board->MakeBackPaper(kind)) << c.W << " " << kind;
    }
    TQldImg* paper = board->BackPaper();
    EXPECT_EQ(paper->Map->Width(), c.W);
    EXPECT_EQ(paper->Map->Height(), c.H);
    EXPECT_LE(Diff(paper->Map->GetPixelRGB(2, 2), Color::RGB(40, 40, 40)), 6) << "over org: the view";
    if (c.W > kW) {
      EXPECT_LE(Diff(paper->Map->GetPixelRGB(c.W - 1, 1), Color::RGB(0, 0, 255)), 12) << "beyond org: kept";
    }
    board->SaveBoard();
  }
}

// ---- Base mesh ---------------------------------------------------------------------------------

TEST_F(SondalPaper, TemplateMeshIsReadOnceAndNeverWritten) {
  TQldSondal* board = OpenBoard("a", "rose.jpg", TKind::Jpeg, 4, 3);
  const std::string templ = Dir / "a/BaseMesh.msh";
  const std::string own = Dir / "a/rose.sndl/BaseMesh.msh";
  const std::string before = TestEnv::ReadFile(templ);
  EXPECT_EQ(board->BaseMesh(), nullptr);
  board->ShowBaseMesh(0);
  EXPECT_EQ(board->BaseMesh(), nullptr) << "hiding loads nothing";

  struct TStep {
    int32_t Mode;
    bool Visible;
  } steps[] = {{1, true}, {1, true}, {0, false}, {2, true}, {2, false}};
  for (const TStep& s : steps) {
    board->ShowBaseMesh(s.Mode);
    TQldMeshDraft* mesh = board->BaseMesh();
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->IsVisible(), s.Visible) << s.Mode;
  }
  TQldMeshDraft* mesh = board->BaseMesh();
  EXPECT_EQ(mesh->XDiv, 4);
  EXPECT_EQ(mesh->YDiv, 3);
  EXPECT_EQ(mesh->GetFileName(), own);
  EXPECT_EQ(Order(*board), "org basemesh penface startingmark");

  board->AdjustMesh(0);
  EXPECT_EQ(TestEnv::ReadFile(templ), before) << "the template stays as it was";
  ASSERT_TRUE(fs::exists(own));
  auto read = TQuelda::New<TQldMeshDraft>();
  ASSERT_TRUE(read->LoadMeshFile(own));
  EXPECT_NEAR(Tag(*read, 4, 3).X, Tag(*board->BaseMesh(), 4, 3).X, 1e-9);

  // A reopened board takes its own mesh from the board file, not the template.
  board->SaveBoard();
  MakeMesh(templ, 7, 7, TRectF{0, 0, 5, 5});
  TQldSondal* again = OpenBoard("a", "rose.jpg", TKind::Jpeg);
  ASSERT_NE(again->BaseMesh(), nullptr);
  EXPECT_EQ(again->BaseMesh()->XDiv, 4);
  EXPECT_FALSE(again->BaseMesh()->IsVisible()) << "a save hides the mesh";
}

// Tags moved on the board item's copy come back to the scene's mesh at the
// same places of the picture; the save ends an edit first.
TEST_F(SondalPaper, MeshEditRoundTrip) {
  TQldSondal* board = OpenBoard("a", "rose.jpg", TKind::Jpeg);
  board->SetOrgBox(TRectF{0, 0, (kW + 200) / 2.0, (kH + 200) / 2.0});  // shown at half size
  board->BeginMeshEdit();
  TQldMeshDraft* mesh = board->BaseMesh();
  TQldMeshDraft* edit = board->EditMesh();
  ASSERT_TRUE(mesh && edit);
  EXPECT_EQ(edit->Parent(), board);
  EXPECT_TRUE(edit->GetFileName().empty());
  EXPECT_FALSE(mesh->IsVisible());
  board->BeginMeshEdit();
  EXPECT_EQ(board->EditMesh(), edit) << "one edit copy";
  int32_t copies = 0;
  for (TQuelda* q = board->FirstChild(); q; q = q->NextSibling()) copies += q->Name == "basemesh";
  EXPECT_EQ(copies, 1);
  board->ShowBaseMesh(1);
  EXPECT_FALSE(mesh->IsVisible()) << "the scene's mesh stays hidden while edited";

  // Org's (15, 20) lies at the view's ((15 + 100) / 2, (20 + 100) / 2).
  const TRectF view = board->GetViewBox();
  EXPECT_NEAR(Tag(*edit, 1, 2).X, view.Left + (15 + 100) / 2.0, 1e-9);
  EXPECT_NEAR(Tag(*edit, 1, 2).Y, view.Top + (20 + 100) / 2.0, 1e-9);
  edit->Grid[1][2]->Pos = TPointF{Tag(*edit, 1, 2).X + 5, Tag(*edit, 1, 2).Y - 3};

  board->SaveBoard();  // ends the edit
  EXPECT_EQ(board->EditMesh(), nullptr);
  TQldMeshDraft* back = board->BaseMesh();
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->GetFileName(), Dir / "a/rose.sndl/BaseMesh.msh");
  EXPECT_NEAR(Tag(*back, 1, 2).X, 25, 1e-9);
  EXPECT_NEAR(Tag(*back, 1, 2).Y, 14, 1e-9);
  EXPECT_NEAR(Tag(*back, 3, 3).X, 45, 1e-9);
  EXPECT_EQ(Order(*board), "org basemesh startingmark");
  auto read = TQuelda::New<TQldMeshDraft>();
  ASSERT_TRUE(read->LoadMeshFile(Dir / "a/rose.sndl/BaseMesh.msh"));
  EXPECT_NEAR(Tag(*read, 1, 2).X, 25, 1e-9);
}

// A board that shows no area (no view box yet, or one shrunk to nothing
// while the edit ran) cannot take the mesh's tags onto its view and back:
// the edit is refused, or dropped when it ends, and the mesh and its file
// stay as they were.
TEST_F(SondalPaper, AMeshEditNeedsAViewOfSomeArea) {
  for (const bool shrinkDuringEdit : {false, true}) {
    SCOPED_TRACE(shrinkDuringEdit);
    const std::string folder = shrinkDuringEdit ? "s" : "n";
    TQldSondal* board = OpenBoard(folder, "rose.jpg", TKind::Jpeg);
    board->ShowBaseMesh(1);
    board->AdjustMesh(0);  // the mesh in the board folder
    const std::string file = Dir / (folder + "/rose.sndl/BaseMesh.msh");
    ASSERT_TRUE(fs::exists(file));
    const std::string before = TestEnv::ReadFile(file);
    const TPointF tag = Tag(*board->BaseMesh(), 1, 2);
    if (shrinkDuringEdit) board->SetOrgBox(TRectF{0, 0, (kW + 200) / 2.0, (kH + 200) / 2.0});
    ASSERT_EQ(board->GetViewBox().Right > board->GetViewBox().Left, shrinkDuringEdit);
    board->BeginMeshEdit();
    EXPECT_EQ(board->EditMesh() != nullptr, shrinkDuringEdit);
    if (shrinkDuringEdit) board->SetOrgBox(TRectF{5, 5, 5, 5});
    board->SaveBoard();
    EXPECT_EQ(board->EditMesh(), nullptr);
    ASSERT_NE(board->BaseMesh(), nullptr);
    EXPECT_TRUE(board->BaseMesh()->Parent() != board);
    EXPECT_EQ(Tag(*board->BaseMesh(), 1, 2).X, tag.X);
    EXPECT_EQ(Tag(*board->BaseMesh(), 1, 2).Y, tag.Y);
    EXPECT_EQ(TestEnv::ReadFile(file), before);
  }
}

TEST_F(SondalPaper, AdjustMeshFitsTheScaledBoundsOntoOrg) {
  struct TCase {
    int32_t Kind;
    double FocalY;  // over the mesh's bounds 0..kH
    double Factor;
  } cases[] = {{0, 2.0 * kH / 3, 0.75}, {1, kH * 0.55, 0.65}, {7, kH * 0.66, 0.75}};
  for (const TCase& c : cases) {
    TQldSondal* board = OpenBoard("k" + std::to_string(c.Kind), "rose.jpg", TKind::Jpeg);
    board->ShowBaseMesh(1);
    board->AdjustMesh(c.Kind);
    TQldMeshDraft& m = *board->BaseMesh();
    // The bounds shrunk about the focal point land on org's bounds.
    const double left = (0 - kW / 2.0) * c.Factor + kW / 2.0, top = (0 - c.FocalY) * c.Factor + c.FocalY;
    const double ratio = kW / (kW * c.Factor);
    EXPECT_NEAR(Tag(m, 0, 0).X, (0 - left) * ratio, 1e-9) << c.Kind;
    EXPECT_NEAR(Tag(m, 0, 0).Y, (0 - top) * ratio, 1e-9) << c.Kind;
    EXPECT_NEAR(Tag(m, 4, 4).X, (kW - left) * ratio, 1e-9) << c.Kind;
    EXPECT_NEAR(Tag(m, 4, 4).Y, (kH - top) * ratio, 1e-9) << c.Kind;
  }
  // Not once the board has a leaf.
  TQldSondal* board = OpenBoard("k0", "rose.jpg", TKind::Jpeg);
  board->ShowBaseMesh(1);
  const TPointF before = Tag(*board->BaseMesh(), 0, 0);
  Paint(*board, 0xFF102030, 0, 0, 4);
  board->AdjustMesh(0);
  EXPECT_EQ(Tag(*board->BaseMesh(), 0, 0).X, before.X);
}

// A mesh taken from other boards: each mode, the random mix's range, and
// the cases that change nothing (own mesh kept).
TEST_F(SondalPaper, ImportMeshByMode) {
  TQldSondal* a = OpenBoard("a", "rose.jpg", TKind::Jpeg);
  TQldSondal* b = OpenBoard("b", "lily.jpg", TKind::Jpeg);
  TQldSondal* other = OpenBoard("c", "iris.jpg", TKind::Jpeg, 5, 4);
  for (TQldSondal* s : {a, b, other}) s->ShowBaseMesh(1);
  b->BaseMesh()->TagNet->MapRect(TRectF{0, 0, kW, kH}, TRectF{20, 10, 20 + 2 * kW, 10 + 2 * kH});

  struct TCase {
    const char* What;
    std::vector<TQldSondal*> Boards;
    int32_t Mode;
    bool Replaced;
    int32_t MinP, MaxP;  // the new tags := a + (b - a) p / 100, p in MinP..MaxP
    bool Written;
  } cases[] = {
      {"a copy", {a}, 1, true, 0, 0, false},
      {"the midpoint", {a, b}, 2, true, 50, 50, true},
      {"a random mix", {a, b}, 3, true, -50, 50, true},
      {"mode 2 with one board", {a}, 2, false, 0, 0, false},
      {"mode 4", {a, b}, 4, false, 0, 0, false},
      {"other divisions", {a, other}, 2, false, 0, 0, false},
      {"other divisions, random", {other, a}, 3, false, 0, 0, false},
      {"no board", {}, 1, false, 0, 0, false},
      {"a nil board", {nullptr, b}, 2, false, 0, 0, false},
  };
  Low::ResetRandomForTests(0);
  for (const TCase& c : cases) {
    TQldSondal* child = OpenBoard("child", "child.jpg", TKind::Jpeg, 3, 3);
    child->ShowBaseMesh(1);
    fs::remove(Dir / "child/child.sndl/BaseMesh.msh");
    TQldMeshDraft* own = child->BaseMesh();
    EXPECT_EQ(child->ImportMesh(c.Boards, c.Mode, 1.0), c.Replaced) << c.What;
    TQldMeshDraft* mesh = child->BaseMesh();
    ASSERT_NE(mesh, nullptr) << c.What;
    EXPECT_EQ(fs::exists(Dir / "child/child.sndl/BaseMesh.msh"), c.Written) << c.What;
    if (!c.Replaced) {
      EXPECT_EQ(mesh, own) << c.What;
      EXPECT_EQ(mesh->XDiv, 3) << c.What;
      continue;
    }
    EXPECT_EQ(mesh->GetFileName(), Dir / "child/child.sndl/BaseMesh.msh") << c.What;
    EXPECT_EQ(Order(*child), "org basemesh penface startingmark") << c.What;
    // One p for every tag, an integer within the range.
    const TPointF a0 = Tag(*a->BaseMesh(), 4, 4), b0 = Tag(*b->BaseMesh(), 4, 4);
    const double p = (Tag(*mesh, 4, 4).X - a0.X) * 100 / (b0.X - a0.X);
    EXPECT_NEAR(p, std::nearbyint(p), 1e-6) << c.What;
    EXPECT_GE(p, c.MinP - 1e-6) << c.What;
    EXPECT_LE(p, c.MaxP + 1e-6) << c.What;
    for (int32_t i = 0; i <= 4; ++i)
      for (int32_t j = 0; j <= 4; ++j) {
        const TPointF ta = Tag(*a->BaseMesh(), i, j), tb = Tag(*b->BaseMesh(), i, j);
        EXPECT_NEAR(Tag(*mesh, i, j).X, ta.X + (tb.X - ta.X) * p / 100, 1e-9);
        EXPECT_NEAR(Tag(*mesh, i, j).Y, ta.Y + (tb.Y - ta.Y) * p / 100, 1e-9);
      }
  }
  EXPECT_NE(Log().find("other divisions"), std::string::npos);

  // Random mixes spread over their range (amount 1.1 reaches past 50).
  double lowest = 100, highest = -100;
  for (int32_t k = 0; k < 40; ++k) {
    TQldSondal* child = OpenBoard("r", "child.jpg", TKind::Jpeg);
    child->ShowBaseMesh(1);
    ASSERT_TRUE(child->ImportMesh({a, b}, 3, 1.1));
    const double p = (Tag(*child->BaseMesh(), 0, 0).X - 0) * 100 / 20;
    lowest = std::min(lowest, p);
    highest = std::max(highest, p);
  }
  EXPECT_LT(lowest, -30);
  EXPECT_GT(highest, 30);
  EXPECT_GE(lowest, -55);
  EXPECT_LE(highest, 55);

  // From itself: its own mesh is copied before it goes.
  TQldSondal* self = OpenBoard("s", "child.jpg", TKind::Jpeg, 3, 3);
  self->ShowBaseMesh(1);
  const TPointF corner = Tag(*self->BaseMesh(), 3, 3);
  ASSERT_TRUE(self->ImportMesh({self}, 1, 1.0));
  ASSERT_TRUE(self->ImportMesh({self, self}, 2, 1.0));
  EXPECT_EQ(Tag(*self->BaseMesh(), 3, 3).X, corner.X);

  // Not once the board has a leaf.
  TQldSondal* painted = OpenBoard("p", "child.jpg", TKind::Jpeg, 3, 3);
  painted->ShowBaseMesh(1);
  Paint(*painted, 0xFF102030, 0, 0, 4);
  EXPECT_FALSE(painted->ImportMesh({a}, 1, 1.0));
  EXPECT_EQ(painted->BaseMesh()->XDiv, 3);
}

TEST_F(SondalPaper, MeshesCanWarpOnlyOnOneGrid) {
  auto mesh = [](int32_t X, int32_t Y, bool Grid) {
    auto m = TQuelda::New<TQldMeshDraft>();
    if (Grid) m->FoundMesh(X, Y);
    return m;
  };
  auto a = mesh(4, 4, true), b = mesh(4, 4, true), c = mesh(4, 5, true), none = mesh(4, 4, false);
  struct TCase {
    TQldMeshDraft* Src;
    TQldMeshDraft* Dst;
    bool Warps;
  } cases[] = {{a.get(), b.get(), true},     {a.get(), c.get(), false},    {none.get(), b.get(), false},
               {a.get(), none.get(), false}, {nullptr, b.get(), false},    {a.get(), nullptr, false},
               {a.get(), a.get(), true}};
  for (const TCase& t : cases) {
    std::string why;
    EXPECT_EQ(SondalLib::MeshesCanWarp(t.Src, t.Dst, why), t.Warps);
    EXPECT_EQ(why.empty(), t.Warps);
  }
}

// ---- Org from another board -----------------------------------------------------------------

// Through two equal meshes org becomes the source picture; through meshes
// that cannot warp org stays as it was; an org without a file gets one in
// the board folder, so that the save keeps it and a reopen shows it.
TEST_F(SondalPaper, ImportOrgIsKeptAndNeverLost) {
  TQldSondal* source = OpenBoard("src", "src.jpg", TKind::Jpeg);
  source->ShowBaseMesh(1);
  TPixelMapRGB expected;
  expected.SetSize(kW, kH);
  expected.CopyBitsFrom(*source->Org()->Map);

  struct TCase {
    const char* What;
    const char* Folder;
    const char* Name;
    TKind Kind;
    bool Underlay;
    const char* OrgFile;  // in the board folder
  } cases[] = {
      {"a JPEG shown on org", "j", "rose.jpg", TKind::Jpeg, true, "rose.jpg"},
      {"a PNG", "p", "rose.png", TKind::Png, true, "rose.org.png"},
      {"a JPEG painted on a leaf", "u", "rose.jpg", TKind::Jpeg, false, "rose.org.png"},
  };
  for (const TCase& c : cases) {
    TQldSondal* board = OpenBoard(c.Folder, c.Name, TKind(c.Kind), 4, 4, c.Underlay);
    board->ShowBaseMesh(1);
    ASSERT_TRUE(board->ImportOrg({source})) << c.What;
    const std::string folder = QldIo::ChangeFileExt(Dir / (std::string(c.Folder) + "/" + c.Name), ".sndl") + "/";
    EXPECT_EQ(board->Org()->GetFileName(), folder + c.OrgFile) << c.What;
    EXPECT_TRUE(board->Org()->Modified);
    EXPECT_LE(MapDiff(*board->Org()->Map, expected, kW, kH, 1), 12) << c.What;
    board->SaveBoard();
    ASSERT_TRUE(fs::exists(folder + c.OrgFile)) << c.What;
    EXPECT_FALSE(board->Org()->Modified) << c.What << ": written once";

    TQldSondal* again = OpenBoard(c.Folder, c.Name, TKind(c.Kind), 4, 4, c.Underlay);
    ASSERT_TRUE(again->Org() && again->Org()->Map) << c.What;
    EXPECT_LE(MapDiff(*again->Org()->Map, expected, kW, kH, 1), 16) << c.What << ": reopened";
  }
  // From itself, through its own mesh: org stays the picture it was.
  TQldSondal* self = OpenBoard("self", "self.jpg", TKind::Jpeg);
  self->ShowBaseMesh(1);
  TPixelMapRGB own;
  own.SetSize(kW, kH);
  own.CopyBitsFrom(*self->Org()->Map);
  ASSERT_TRUE(self->ImportOrg({self}));
  EXPECT_LE(MapDiff(*self->Org()->Map, own, kW, kH, 1), 12);

  // The name is free of other board files.
  TQldSondal* taken = OpenBoard("t", "rose.png", TKind::Png);
  TestEnv::WriteFile(Dir / "t/rose.sndl/rose.org.png", "someone's");
  taken->ShowBaseMesh(1);
  ASSERT_TRUE(taken->ImportOrg({source}));
  EXPECT_EQ(taken->Org()->GetFileName(), Dir / "t/rose.sndl/rose.org2.png");
  EXPECT_EQ(TestEnv::ReadFile(Dir / "t/rose.sndl/rose.org.png"), "someone's");
}

TEST_F(SondalPaper, MeshesThatCannotWarpLeaveOrgAlone) {
  TQldSondal* source = OpenBoard("src", "src.jpg", TKind::Jpeg, 5, 4);
  source->ShowBaseMesh(1);
  TQldSondal* gridless = OpenBoard("g", "g.jpg", TKind::Jpeg, 0);
  auto* bare = gridless->Org()->Parent()->AddChild(TQuelda::New<TQldMeshDraft>());
  bare->Name = "basemesh";
  // A damaged template (divisions out of range) reads as the default grid
  // of 10 x 10 cells, and stays as it was.
  fs::create_directories(Dir / "dmg");
  MakeMesh(Dir / "dmg/BaseMesh.msh", 4, 4, TRectF{0, 0, kW, kH});
  std::string damaged = TestEnv::ReadFile(Dir / "dmg/BaseMesh.msh");
  damaged.replace(damaged.find("xdiv=4"), 6, "xdiv=0");
  TestEnv::WriteFile(Dir / "dmg/BaseMesh.msh", damaged);
  TQldSondal* broken = OpenBoard("dmg", "d.jpg", TKind::Jpeg);
  broken->ShowBaseMesh(1);
  ASSERT_NE(broken->BaseMesh(), nullptr);
  EXPECT_EQ(broken->BaseMesh()->XDiv, 10);
  struct TCase {
    const char* What;
    std::vector<TQldSondal*> Boards;
  } cases[] = {{"other divisions", {source}}, {"no grid", {gridless}}, {"a damaged mesh", {broken}},
               {"no board", {}},                {"nil", {nullptr}}};
  for (const TCase& c : cases) {
    TQldSondal* board = OpenBoard("b", "rose.png", TKind::Png);
    board->ShowBaseMesh(1);
    TPixelMapRGB before;
    before.SetSize(kW, kH);
    before.CopyBitsFrom(*board->Org()->Map);
    EXPECT_FALSE(board->ImportOrg(c.Boards)) << c.What;
    EXPECT_FALSE(board->ImportComposite(c.Boards)) << c.What;
    EXPECT_EQ(MapDiff(*board->Org()->Map, before, kW, kH), 0) << c.What;
    EXPECT_FALSE(board->Org()->Modified) << c.What;
    EXPECT_TRUE(board->Org()->GetFileName().empty()) << c.What;
  }
  EXPECT_EQ(TestEnv::ReadFile(Dir / "dmg/BaseMesh.msh"), damaged);
  EXPECT_NE(Log().find("org not imported: the meshes have other divisions"), std::string::npos);
  EXPECT_NE(Log().find("org not imported: the source mesh has no grid"), std::string::npos);
}

// The composite brings the source board's leaves and paper along.
TEST_F(SondalPaper, ImportCompositeTakesTheSourceView) {
  TQldSondal* source = OpenBoard("src", "src.jpg", TKind::Jpeg);
  source->ShowBaseMesh(1);
  source->ShowBaseMesh(0);
  Paint(*source, 0xFF00FF00, 10, 10, 12);
  TQldSondal* board = OpenBoard("b", "rose.jpg", TKind::Jpeg);
  board->ShowBaseMesh(1);
  ASSERT_TRUE(board->ImportComposite({source}));
  EXPECT_LE(Diff(board->Org()->Map->GetPixelRGB(15, 15), 0x00FF00), 8) << "the leaf";
  EXPECT_LE(Diff(board->Org()->Map->GetPixelRGB(40, 30), Gradient(40, 30)), 12) << "org";
}

} // namespace
