// The pen face on a stand-in board (a view whose off-screen shows a mat with
// leaves and the face) with a stand-in pad that answers a nib line: strokes
// by injected pointing and, end to end, from the fake tablet through a paint
// box, the outer viewport and the board's view; smoothing and repeated
// points; the commit at the face's edges; reopening the top leaf with and
// without Ctrl and Reopenable, a sprout and its seed replaced by one leaf;
// strokes that paint nothing; a stroke ended by the board before a save;
// committed leaves saved as PNG with their stroke files and read back.

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <string>
#include <vector>

#include "board/SondalLibPenFace.h"
#include "foundation/Low.h"
#include "foundation/QldIoFiles.h"
#include "foundation/QldIoPictures.h"
#include "items/OnScreen.h"
#include "items/SimpleQueldePbox.h"
#include "items/WinTablet.h"
#include "tests/board/BoardKit.h"
#include "tests/items/FakeHost.h"
#include "tests/support/NoPermissionOverride.h"
#include "tests/support/TestEnv.h"

namespace fs = std::filesystem;

namespace {

constexpr uint8_t kCtrl = 4;
using PointerInput::ssCtrl;
using PointerInput::ssLeft;
using PointerInput::ssRight;

// A pad whose nib line the test sets.
class TPadStandIn : public TQldSondalControl {
public:
  using TQldSondalControl::TQldSondalControl;
  std::string MakeNibLine() override {
    ++Asked;
    return Line;
  }
  std::string Line;
  int Asked = 0;
};

// The board stand-in whose active "SondalNib" control is Pad.
class TPenBoard : public BoardTest::TBoardStandIn<TQldVView> {
public:
  using BoardTest::TBoardStandIn<TQldVView>::TBoardStandIn;
  bool FindActiveControl(std::string_view ExGroup, TQldSondalControl*& Control) override {
    Control = ExGroup == "SondalNib" ? Pad : nullptr;
    return Control != nullptr;
  }
  TQldSondalControl* Pad = nullptr;
};

std::string NibLine(std::string_view Kind, double PenSize, TColor Color = 0x3366CC, std::string_view More = "") {
  return std::string(Kind) + " linecol(" + std::to_string(Color & 0xFF) + "," + std::to_string((Color >> 8) & 0xFF) +
         "," + std::to_string((Color >> 16) & 0xFF) + ");LineOpacity(1);Synth(W);PenSize(" + std::to_string(PenSize) +
         ");PenDiffusion(3);" + std::string(More);
}

std::vector<TPointF> Points(const SondalLib::TStroke& S) {
  std::vector<TPointF> p;
  for (const auto& q : S) p.push_back(TPointF{q.X, q.Y});
  return p;
}

int64_t CountAlpha(const TPixelMapARGB& M) {
  int64_t n = 0;
  for (int32_t y = 0; y < M.Height(); ++y)
    for (int32_t x = 0; x < M.Width(); ++x) n += M.GetPixelAlpha(x, y) != 0;
  return n;
}

std::vector<uint8_t> Bytes(const TPixelMap& M) { return std::vector<uint8_t>(M.Bits(), M.Bits() + M.Size()); }

class SondalPenFace : public ::testing::Test {
protected:
  void SetUp() override {
    BoardTest::RegisterKinds();
    Low::ResetRandomForTests();
    Board = TQuelda::New<TPenBoard>();
    B = Board.get();
    B->SetSize(400, 300);
    B->Mat->SetFolder(Dir.Str());
    Pad = TQuelda::New<TPadStandIn>();
    Pad->Line = NibLine("QldNibPencil", 3);
    B->Pad = Pad.get();
    Face = B->Mat->NewChild<TQldPenFace>("name(penface);posf(0,0);ZOrder(10)");
    Face->SetSize(400, 300);
    Face->ClearFace(0);
  }
  void TearDown() override {
    Board.reset();
    Pad.reset();
    TQuelda::ResetRegistry();
  }
  void Inject(double X, double Y, uint8_t Kind, uint8_t Keys = 0, float Pressure = 1.0f) {
    const bool primary = Kind == 0 || Kind == 1;
    B->OffScreen->InjectPointing(TPointF{X, Y}, Kind, false, primary, Keys, Pressure, Kind == 0 || Kind == 3);
  }
  // Press at the first point, moves, release at the last.
  void Stroke(const std::vector<TPointF>& P, uint8_t Keys = 0, float Pressure = 1.0f) {
    Inject(P.front().X, P.front().Y, 0, Keys, Pressure);
    for (size_t i = 1; i + 1 < P.size(); ++i) Inject(P[i].X, P[i].Y, 1, Keys, Pressure);
    Inject(P.back().X, P.back().Y, 2, Keys, Pressure);
  }
  std::vector<TQldSondalCel*> Leaves() {
    std::vector<TQldSondalCel*> v;
    for (TQuelda* q = B->Mat->FirstChild(); q; q = q->NextSibling())
      if (auto* c = dynamic_cast<TQldSondalCel*>(q)) v.push_back(c);
    return v;
  }
  // A leaf of the board, opaque Color over W x H at (X, Y).
  TQldSondalCel* AddLeaf(const std::string& Id, int32_t X, int32_t Y, int32_t W, int32_t H, uint32_t ARGB) {
    auto* c = B->Mat->NewChild<TQldSondalCel>("id(\"" + Id + "\")");
    c->SetPosF(X, Y);
    c->SetSize(W, H);
    TPixelMapARGB* m = c->GetPixelMap();
    m->SetColorARGB(ARGB);
    m->Clear();
    c->SetVisible(true);
    return c;
  }

  TestEnv::TempDir Dir;
  TQueldaPtrOf<TPenBoard> Board;
  TPenBoard* B = nullptr;  // the board, also once an outer scene holds it
  TQueldaPtrOf<TPadStandIn> Pad;
  TQldPenFace* Face = nullptr;
};

} // namespace

TEST_F(SondalPenFace, AClickCommitsALeafOfOneDabWithItsStrokeAndNib) {
  Stroke({{100, 80}, {100, 80}});
  const auto leaves = Leaves();
  ASSERT_EQ(leaves.size(), 1u);
  TQldSondalCel& leaf = *leaves[0];
  EXPECT_EQ(leaf.GetId(), "cel00001");
  EXPECT_EQ(leaf.GetFileName(), B->Mat->GetFolder() + "cel00001.png");
  EXPECT_TRUE(leaf.Modified);
  EXPECT_EQ(leaf.SproutCmd, "NibStroke");
  EXPECT_EQ(leaf.CelState, "Sprout");
  EXPECT_FALSE(leaf.Reopenable);
  EXPECT_EQ(leaf.Synth, TQldSondalImageLayer::SynthW);
  EXPECT_EQ(leaf.LineColor, 0x3366CCu);
  ASSERT_EQ(leaf.Strokes.size(), 1u);
  EXPECT_EQ(Points(leaf.Strokes[0]), (std::vector<TPointF>{{100, 80}, {100, 80}}));
  // One soft dab of radius 3 around the point, grown by 2.
  EXPECT_EQ(leaf.GetBoundsRectF(), (TRectF{95, 75, 106, 86}));
  EXPECT_GT(leaf.GetPixelMap()->GetPixelAlpha(5, 5), 200);
  auto* nib = dynamic_cast<TQldNibPencil*>(leaf.LastChild());
  ASSERT_NE(nib, nullptr) << "the nib goes with the leaf";
  EXPECT_EQ(nib->GetTargetItem(), nullptr);
  EXPECT_EQ(nib->Target, nullptr);
  TsText lines;
  leaf.GetTreeLines(lines);
  ASSERT_EQ(lines.size(), 4u) << "the leaf, a block and its nib";
  EXPECT_EQ(lines[2].find("  QldNibPencil "), 0u) << lines[2];
  // The face is idle and transparent again.
  EXPECT_EQ(Face->Nib, nullptr);
  EXPECT_TRUE(Face->Strokes.empty());
  EXPECT_TRUE(Face->Points.empty());
  EXPECT_EQ(CountAlpha(*Face->GetPixelMap()), 0);
  EXPECT_EQ(Pad->Asked, 1);
}

TEST_F(SondalPenFace, StrokePointsAreSmoothedButRawForTheLastAndForRawNibs) {
  struct Case {
    const char* What;
    const char* Nib;
    std::vector<TPointF> Pointer;  // press, moves, release
    std::vector<TPointF> Stored;
  } cases[] = {
      {"the third point smoothed, the release raw", "QldNibPencil", {{0, 0}, {10, 0}, {20, 10}, {20, 10}},
       {{0, 0}, {10, 0}, {20, 5}, {20, 10}}},
      {"the brush takes raw points", "QldNibBrush1", {{0, 0}, {10, 0}, {20, 10}, {20, 10}},
       {{0, 0}, {10, 0}, {20, 10}}},
      {"a repeated move is neither recorded nor painted", "QldNibSplotter",
       {{10, 10}, {20, 10}, {30, 10}, {30, 10}, {30, 10}, {60, 20}},
       {{10, 10}, {20, 10}, {30, 10}, {60, 20}}},
      {"the last point raw", "QldNibDryPoint", {{10, 10}, {20, 10}, {30, 10}, {40, 12}}, {{10, 10}, {20, 10}, {30, 10}, {40, 12}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    Pad->Line = NibLine(c.Nib, 3);
    Face->Strokes.clear();
    Inject(c.Pointer.front().X, c.Pointer.front().Y, 0);
    for (size_t i = 1; i + 1 < c.Pointer.size(); ++i) Inject(c.Pointer[i].X, c.Pointer[i].Y, 1);
    const std::vector<TPointF> before = Points(Face->Points);
    Inject(c.Pointer.back().X, c.Pointer.back().Y, 2);
    ASSERT_FALSE(Leaves().empty());
    ASSERT_EQ(Leaves().back()->Strokes.size(), 1u);
    EXPECT_EQ(Points(Leaves().back()->Strokes[0]), c.Stored);
    EXPECT_LE(before.size(), c.Stored.size());
  }
  // A move without a button held adds nothing.
  Pad->Line = NibLine("QldNibPencil", 3);
  Inject(50, 50, 0);
  B->OffScreen->InjectPointing(TPointF{80, 50}, 1, false, false, 0, 1.0f, false);
  EXPECT_EQ(Face->Points.size(), 1u);
  Inject(50, 50, 2);
}

TEST_F(SondalPenFace, TheCommitTakesThePaintGrownBy2AndClippedAtTheFacesEdges) {
  Face->SetPosF(30, 20);
  struct Case {
    const char* What;
    TPointF At;  // face pixels
    bool AtLeft, AtTop, AtRight, AtBottom;
  } cases[] = {
      {"inside", {100, 100}, false, false, false, false},
      {"top-left corner", {0, 0}, true, true, false, false},
      {"bottom-right corner", {399, 299}, false, false, true, true},
      {"at the right edge", {398, 150}, false, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    const size_t before = Leaves().size();
    Inject(c.At.X + 30, c.At.Y + 20, 0);
    TRect content = Face->GetPixelMap()->GetContentRect();
    Inject(c.At.X + 30, c.At.Y + 20, 2);
    ASSERT_EQ(Leaves().size(), before + 1);
    TQldSondalCel& leaf = *Leaves().back();
    const TRect want{std::max(content.Left - 2, 0), std::max(content.Top - 2, 0), std::min(content.Right + 2, 399),
                     std::min(content.Bottom + 2, 299)};
    EXPECT_EQ(leaf.GetBoundsRectF(),
              (TRectF{30.0 + want.Left, 20.0 + want.Top, 31.0 + want.Right, 21.0 + want.Bottom}));
    EXPECT_EQ(want.Left == 0, c.AtLeft);
    EXPECT_EQ(want.Top == 0, c.AtTop);
    EXPECT_EQ(want.Right == 399, c.AtRight);
    EXPECT_EQ(want.Bottom == 299, c.AtBottom);
    // The leaf is hit where the paint is, and only there.
    const TPointF edge{std::min(c.At.X, 399.0) - want.Left, c.At.Y - want.Top};
    EXPECT_TRUE(TQldCel::AlphaHit(&leaf, edge, nullptr));
    EXPECT_FALSE(TQldCel::AlphaHit(&leaf, TPointF{0, 0}, nullptr) && !c.AtLeft);
  }
}

TEST_F(SondalPenFace, AStrokeThatPaintsNothingIsNotCommittedAndItsStrokeWaits) {
  Stroke({{50, 50}, {80, 60}, {120, 60}}, 0, 0.0f);  // a pencil without pressure
  EXPECT_TRUE(Leaves().empty());
  EXPECT_EQ(Face->Nib, nullptr);
  ASSERT_EQ(Face->Strokes.size(), 1u);
  Stroke({{50, 150}, {80, 160}});
  ASSERT_EQ(Leaves().size(), 1u);
  EXPECT_EQ(Leaves()[0]->Strokes.size(), 2u) << "the waiting stroke goes to the next leaf";
  EXPECT_TRUE(Face->Strokes.empty());

  // No pad line, or a line of another kind: the press does nothing.
  for (const char* line : {"", "QldMat name(x);", "QldSndlCel id(\"x\");"}) {
    SCOPED_TRACE(line);
    Pad->Line = line;
    Stroke({{50, 50}, {80, 60}, {120, 60}});
    EXPECT_EQ(Face->Nib, nullptr);
    EXPECT_TRUE(Face->Strokes.empty());
    EXPECT_TRUE(Face->Points.empty());
    EXPECT_EQ(Leaves().size(), 1u);
  }
  B->Pad = nullptr;
  Stroke({{50, 50}, {80, 60}});
  EXPECT_EQ(Leaves().size(), 1u);
}

TEST_F(SondalPenFace, CtrlReopensOnlyALeafCommittedWithCtrl) {
  struct Case {
    const char* What;
    bool CtrlFirst, CtrlSecond;
    size_t Leaves, Strokes;
  } cases[] = {
      {"committed with Ctrl, reopened with Ctrl", true, true, 1, 2},
      {"committed without Ctrl", false, true, 2, 1},
      {"reopenable, but no Ctrl now", true, false, 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    for (TQldSondalCel* l : Leaves()) TQuelda::DeleteItem(l);
    Stroke({{40, 40}, {80, 40}}, c.CtrlFirst ? kCtrl : 0);
    ASSERT_EQ(Leaves().size(), 1u);
    EXPECT_EQ(Leaves()[0]->Reopenable, c.CtrlFirst);
    Leaves()[0]->SetOpacity(0.5f);
    Stroke({{40, 100}, {80, 100}}, c.CtrlSecond ? kCtrl : 0);
    ASSERT_EQ(Leaves().size(), c.Leaves);
    TQldSondalCel& last = *Leaves().back();
    EXPECT_EQ(last.Strokes.size(), c.Strokes);
    // The new leaf holds the first stroke's paint only when it reopened it.
    const TPointF first{60 - last.X, 40 - last.Y};
    const TPixelMapARGB& m = *last.GetPixelMap();
    const bool holdsFirst = m.InBounds(Low::Floor32(first.X), Low::Floor32(first.Y)) &&
                            m.GetPixelAlpha(Low::Floor32(first.X), Low::Floor32(first.Y)) > 0;
    EXPECT_EQ(holdsFirst, c.Leaves == 1);
    EXPECT_EQ(last.Reopenable, c.CtrlSecond);
    EXPECT_EQ(last.GetId(), c.Leaves == 1 ? "cel00001" : "cel00002");
  }
}

TEST_F(SondalPenFace, TheFingerReplacesASproutAndItsSeedByOneLeaf) {
  TQldSondalCel* seed = AddLeaf("cel00001", 0, 0, 200, 200, 0xFF0000FFu);
  seed->SetVisible(false);
  TQldSondalCel* sprout = AddLeaf("cel00002", 50, 50, 100, 100, 0xFFFF0000u);
  // Paint on the left half only, so the finger has coverage to carry.
  sprout->GetPixelMap()->SetColorARGB(0);
  sprout->GetPixelMap()->FillRect(50, 0, 50, 100);
  sprout->CelState = "Sprout";
  sprout->SeedCel = "CEL00001";  // Ids match without regard to case
  sprout->Strokes = {{{1, 2, 0.5f}}};
  sprout->SetOpacity(0.75f);
  TQldSondalCel* other = AddLeaf("cel00003", 300, 200, 10, 10, 0xFF00FF00u);
  other->SetVisible(false);  // not the top leaf
  const SondalLib::TStroke kept = sprout->Strokes[0];
  Pad->Line = NibLine("QldNibFinger", 1);
  Stroke({{60, 60}, {100, 100}, {140, 140}});
  const auto leaves = Leaves();
  ASSERT_EQ(leaves.size(), 2u);
  EXPECT_EQ(leaves[0], other);
  TQldSondalCel& leaf = *leaves[1];
  EXPECT_EQ(leaf.GetId(), "cel00004");
  EXPECT_FLOAT_EQ(leaf.GetOpacity(), 0.75f) << "the face took the sprout's opacity";
  ASSERT_EQ(leaf.Strokes.size(), 2u);
  EXPECT_EQ(leaf.Strokes[0], kept);
  // The sprout's paint, smudged along the stroke, is the new leaf's.
  const TRectF b = leaf.GetBoundsRectF();
  EXPECT_EQ(b.Left, 48);
  EXPECT_EQ(b.Top, 48);
  EXPECT_LE(b.Right, 152);
  EXPECT_LE(b.Bottom, 152);
  const TPixelMapARGB& m = *leaf.GetPixelMap();
  EXPECT_EQ(m.GetPixelARGB(55 - 48, 145 - 48), 0xFFFF0000u) << "far from the stroke, as it was";
  EXPECT_GT(m.GetPixelAlpha(Low::Floor32(120 - b.Left), Low::Floor32(120 - b.Top)), 0) << "carried into the bare half";
  int64_t moved = 0;
  for (int32_t y = 0; y < m.Height(); ++y)
    for (int32_t x = 0; x < m.Width(); ++x) moved += m.GetPixelAlpha(x, y) != 0 && m.GetPixelAlpha(x, y) != 255;
  EXPECT_GT(moved, 0) << "the finger moved coverage";

  // A Ctrl stroke of another nib on a leaf that is not reopenable starts on
  // the empty face.
  Pad->Line = NibLine("QldNibPencil", 3);
  Stroke({{200, 200}, {220, 200}}, kCtrl);
  ASSERT_EQ(Leaves().size(), 3u);
  EXPECT_EQ(Leaves()[1], &leaf);
  EXPECT_EQ(Leaves()[2]->Strokes.size(), 1u);
}

TEST_F(SondalPenFace, TheBoardEndsAStrokeBeforeItSavesSoNoLeafIsLost) {
  // A reopenable leaf taken back into the face by a Ctrl press: until the
  // release its paint lives only in the face.
  Stroke({{40, 40}, {90, 40}}, kCtrl);
  ASSERT_EQ(Leaves().size(), 1u);
  Inject(40, 120, 0, kCtrl);
  Inject(90, 120, 1, kCtrl);
  EXPECT_TRUE(Leaves().empty());
  Face->EndStroke();
  ASSERT_EQ(Leaves().size(), 1u);
  TQldSondalCel& leaf = *Leaves()[0];
  EXPECT_EQ(leaf.Strokes.size(), 2u);
  EXPECT_TRUE(leaf.Reopenable) << "as its release with Ctrl would";
  EXPECT_GT(leaf.GetPixelMap()->GetPixelAlpha(Low::Floor32(60 - leaf.X), Low::Floor32(40 - leaf.Y)), 0);
  EXPECT_GT(leaf.GetPixelMap()->GetPixelAlpha(Low::Floor32(60 - leaf.X), Low::Floor32(120 - leaf.Y)), 0);
  EXPECT_EQ(Face->Nib, nullptr);
  EXPECT_EQ(Points(leaf.Strokes[1]).back(), (TPointF{90, 120})) << "released at the last point recorded";
  // The rest of the gesture does nothing; between strokes EndStroke neither.
  Inject(140, 120, 1, kCtrl);
  Inject(140, 120, 2, kCtrl);
  Face->EndStroke();
  EXPECT_EQ(Leaves().size(), 1u);
  EXPECT_EQ(Leaves()[0]->Strokes.size(), 2u);
  // The board file holds the leaf and its nib.
  TsText lines;
  B->Mat->GetTreeLines(lines);
  std::string text;
  for (const auto& l : lines) text += l + "\n";
  EXPECT_NE(text.find("cel00001"), std::string::npos) << text;
  EXPECT_NE(text.find("QldNibPencil"), std::string::npos) << text;
}

TEST_F(SondalPenFace, ACommittedLeafSavesItsPictureAndStrokeFileAndReadsBack) {
  Stroke({{100, 100}, {140, 110}, {180, 100}});
  ASSERT_EQ(Leaves().size(), 1u);
  TQldSondalCel& leaf = *Leaves()[0];
  TPixelMapARGB painted;
  painted.SetSize(leaf.GetPixelMap()->Width(), leaf.GetPixelMap()->Height());
  painted.CopyBitsFrom(*leaf.GetPixelMap());
  leaf.Flush(leaf.GetFileName());
  EXPECT_FALSE(leaf.Modified);
  const std::unique_ptr<TPixelMapARGB> back = QldIo::LoadPngARGB(Dir / "cel00001.png");
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(Bytes(*back), Bytes(painted));
  std::string want = "System=Quelda\r\nversion=1.0\r\ndrafter=Stroke\r\nLevel=Raw\r\nstrokes\r\n";
  for (const auto& p : leaf.Strokes[0]) {
    SondalLib::AppendFixed(want, p.X, 8, 4);
    want += ',';
    SondalLib::AppendFixed(want, p.Y, 8, 4);
    want += ',';
    SondalLib::AppendFixed(want, p.P, 6, 5);
    want += "\r\n";
  }
  want += "..\r\n";
  EXPECT_EQ(TestEnv::ReadFile(Dir / "cel00001.strk"), want);
  EXPECT_NE(want.find("140.0000,110.0000,1.00000\r\n"), std::string::npos);

  // A leaf purged before any save writes its stroke file with its picture.
  Stroke({{50, 200}, {90, 210}});
  ASSERT_EQ(Leaves().size(), 2u);
  Leaves()[1]->SetPurged(true);
  EXPECT_TRUE(Leaves()[1]->IsPurged());
  EXPECT_TRUE(fs::exists(Dir / "cel00002.png"));
  EXPECT_NE(TestEnv::ReadFile(Dir / "cel00002.strk").find("90.0000,210.0000,1.00000\r\n..\r\n"), std::string::npos);

  // A failing stroke-file write raises from inside the leaf's save and
  // leaves the old file whole.
  ASSERT_EQ(chmod(Dir.Str().c_str(), 0555), 0);
  {
    TestEnv::TNoPermissionOverride asUser;
    leaf.Strokes.push_back({{1, 2, 0.5f}});
    EXPECT_THROW(leaf.SaveToFile(Dir / "cel00001.png"), EInOutError);
    leaf.Strokes.pop_back();
  }
  chmod(Dir.Str().c_str(), 0755);
  EXPECT_EQ(TestEnv::ReadFile(Dir / "cel00001.strk"), want);

  // A leaf without strokes writes no stroke file.
  leaf.Strokes.clear();
  leaf.SaveToFile(Dir / "cel00009.png");
  EXPECT_TRUE(fs::exists(Dir / "cel00009.png"));
  EXPECT_FALSE(fs::exists(Dir / "cel00009.strk"));
}

TEST_F(SondalPenFace, StrokesFromTheTabletReachTheFaceWithPressureButtonsAndCtrl) {
  TFakeTablet tablet;
  auto* host = new TFakeBoxHost(600, 400, &tablet);
  host->OriginX = 1000;
  host->OriginY = 500;
  TPaintBoxEx box{std::unique_ptr<IPaintBoxHost>(host)};
  // The outer scene shows the board's view at (20, 30); the view forwards
  // the pointer into its off-screen.
  TQueldaPtr outer = TQuelda::New();
  outer->SetSize(600, 400);
  outer->SetVisible(true);
  TPenBoard* board = outer->AddChild(std::move(Board));
  board->SetPosF(20, 30);
  board->SetOrgBoxXYWH(0, 0, 400, 300);
  board->ForwardPointing = true;
  board->SetVisible(true);
  TPbox screen(&box);
  screen.FitMode = 0;
  screen.SetRoot(outer.get());
  screen.Resync();
  ASSERT_TRUE(screen.Tablet->Available);

  // Box pixels of a face point; the packets carry desktop pixels.
  auto put = [&](double X, double Y, double Raw) { tablet.Put(1000 + 20 + X, 500 + 30 + Y, Raw, 0, 1023); };
  Pad->Line = NibLine("QldNibBrush1", 3);
  const double raw[] = {256, 512, 768, 1023};
  put(100, 80, raw[0]);
  box.MouseDown(TMouseButton::Left, ssLeft, 120, 110);
  put(140, 90, raw[1]);
  box.MouseMove(ssLeft, 160, 120);
  put(180, 100, raw[2]);
  box.MouseMove(ssLeft, 200, 130);
  put(220, 90, raw[3]);
  box.MouseUp(TMouseButton::Left, 0, 240, 120);
  ASSERT_EQ(Leaves().size(), 1u);
  TQldSondalCel& leaf = *Leaves()[0];
  ASSERT_EQ(leaf.Strokes.size(), 1u);
  const SondalLib::TStroke& s = leaf.Strokes[0];
  EXPECT_EQ(Points(s), (std::vector<TPointF>{{100, 80}, {140, 90}, {180, 100}, {220, 90}}));
  for (size_t i = 0; i < 4; ++i)
    EXPECT_FLOAT_EQ(s[i].P, static_cast<float>(WinTablet::NormalPressure(raw[i], 0, 1023))) << i;
  EXPECT_FALSE(leaf.Reopenable);
  // The brush grew with the pressure: wider at the heavy end.
  const TPixelMapARGB& m = *leaf.GetPixelMap();
  auto across = [&](double X) {
    int n = 0;
    for (int32_t y = 0; y < m.Height(); ++y) n += m.GetPixelAlpha(Low::Floor32(X - leaf.X), y) > 0;
    return n;
  };
  EXPECT_GT(across(215), across(105));

  // The secondary button with Ctrl held: a stroke committed as reopenable,
  // with the mouse's pressure where no packet came.
  box.MouseDown(TMouseButton::Right, ssRight | ssCtrl, 120 + 0, 250);
  box.MouseMove(ssRight | ssCtrl, 200, 250);
  box.MouseUp(TMouseButton::Right, ssCtrl, 260, 250);
  ASSERT_EQ(Leaves().size(), 2u);
  EXPECT_TRUE(Leaves()[1]->Reopenable);
  ASSERT_EQ(Leaves()[1]->Strokes.size(), 1u);
  EXPECT_EQ(Points(Leaves()[1]->Strokes[0]).front(), (TPointF{100, 220}));
  for (const auto& p : Leaves()[1]->Strokes[0]) EXPECT_EQ(p.P, 1.0f);
}
