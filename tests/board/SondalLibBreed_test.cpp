// Breeding and replay: the crossing of two chunk lists, the replay decision
// table and the paper decorations as tables; leaves replayed between boards
// opened from real JPEGs in one outer scene, each with a base mesh written
// by the project's mesh writer; the ".hit" mask cache on disk (times set
// with utimensat, damaged files, leaves moved or repainted between runs).

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "board/SondalLibBoard.h"
#include "board/SondalLibBreed.h"
#include "foundation/Low.h"
#include "foundation/QldIoFiles.h"
#include "foundation/QldIoLog.h"
#include "foundation/QldIoPictures.h"
#include "items/QldMeshDraft.h"
#include "items/QueldaScript.h"
#include "tests/board/BoardKit.h"
#include "tests/support/PlatformFakes.h"
#include "tests/support/TestEnv.h"

namespace {

namespace fs = std::filesystem;
using SondalLib::TChunks;
using SondalLib::TReplay;

// A seed from which Random(N) first draws Draws, in order.
uint32_t SeedDrawing(int32_t N, const std::vector<int32_t>& Draws) {
  for (uint32_t s = 0; s < 1000000; ++s) {
    Low::ResetRandomForTests(s);
    bool match = true;
    for (int32_t d : Draws)
      if (Low::Random(N) != d) {
        match = false;
        break;
      }
    if (match) return s;
  }
  ADD_FAILURE() << "no seed draws that";
  return 0;
}

// How many draws the generator made since it stood at Seed.
int32_t DrawsSince(uint32_t Seed) {
  const uint32_t now = Low::RandSeed();
  for (int32_t n = 0; n < 64; ++n, Seed = Seed * 134775813u + 1u)
    if (Seed == now) return n;
  return -1;
}

std::string Log() {
  const std::string f = QldIo::LogFileName();
  return fs::exists(f) ? TestEnv::ReadFile(f) : std::string();
}

void SetMTime(const std::string& Path, time_t Seconds) {
  const timespec times[2] = {{Seconds, 0}, {Seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, Path.c_str(), times, 0), 0) << Path;
}

time_t MTime(const std::string& Path) {
  struct stat st {};
  return ::stat(Path.c_str(), &st) == 0 ? st.st_mtim.tv_sec : -1;
}

// ---- Crossing ----------------------------------------------------------------------

class Crossing : public ::testing::Test {
protected:
  void SetUp() override {
    P1 = TQuelda::New();
    P2 = TQuelda::New();
  }
  TChunks Chunks(const std::vector<std::string>& Names, TQuelda* Board) {
    TChunks c;
    for (const std::string& n : Names) {
      c.emplace_back();
      c.back().Name = n;
      c.back().Board = TQueldaRef(Board);
    }
    return c;
  }
  // "1:name" or "2:name" per chunk of R, by the parent it came from.
  std::string Show(const TChunks& R) {
    std::string s;
    for (const SondalLib::TChunk& c : R) {
      EXPECT_TRUE(c.Complete) << c.Name;
      s += (s.empty() ? "" : " ") + std::string(c.Board.Get() == P1.get() ? "1:" : "2:") + c.Name;
    }
    return s;
  }
  TQueldaPtr P1, P2;
};

TEST_F(Crossing, SharedNamesComeWholeFromOneParentAndFoundationsGoFirst) {
  struct TCase {
    std::vector<std::string> C1, C2;
    std::vector<int32_t> Draws;  // Random(2), one per shared name of C1
    const char* Result;
  } cases[] = {
      // A shared name from the first parent, or from the second; y is the
      // second's own and never taken.
      {{"x", "base foundation"}, {"x", "y"}, {0}, "1:base foundation 1:x"},
      {{"x", "base foundation"}, {"x", "y"}, {1}, "1:base foundation 2:x"},
      // Lists of equal length alternate, the second parent's first.
      {{"s", "u1", "u2"}, {"s", "s", "t"}, {1}, "2:s 1:u1 2:s 1:u2"},
      // Unnamed chunks: the first parent's stay, the second's never come.
      {{"", "a", ""}, {"", "a", "b", ""}, {1}, "1: 1: 2:a"},
      {{"", "a", ""}, {"", "a", "b", ""}, {0}, "1: 1:a 1:"},
      // Every chunk of a name moves, wherever it lies.
      {{"h", "k", "h"}, {"h"}, {1}, "2:h 1:k"},
      {{"h", "k", "h"}, {"h"}, {0}, "1:h 1:k 1:h"},
      // One draw per shared name, in the first parent's order.
      {{"p", "q", "r"}, {"r", "p", "q"}, {1, 0, 1}, "2:r 2:p 1:q"},
      // Foundations first, in their order; the rest keeps its order.
      {{"a", "foundation1", "b", "myFOUNDATION"}, {}, {}, "1:foundation1 1:myFOUNDATION 1:a 1:b"},
      {{}, {"a"}, {}, ""},
      {{}, {}, {}, ""},
  };
  for (const TCase& c : cases) {
    const uint32_t seed = c.Draws.empty() ? 7u : SeedDrawing(2, c.Draws);
    Low::ResetRandomForTests(seed);
    TChunks r;
    SondalLib::Breed(Chunks(c.C1, P1.get()), Chunks(c.C2, P2.get()), r);
    EXPECT_EQ(Show(r), c.Result) << c.Result;
    EXPECT_EQ(DrawsSince(seed), static_cast<int32_t>(c.Draws.size())) << c.Result;
  }
}

TEST_F(Crossing, TheShorterListIsSpreadEvenlyAndWhollyBelow95) {
  const uint32_t seed = SeedDrawing(2, {1});
  for (int32_t l = 1; l <= 94; ++l)
    for (int32_t k = 0; k <= l; ++k) {
      // One shared name s taken from the second parent: l chunks of the
      // first against k of the second.
      std::vector<std::string> n1, n2(static_cast<size_t>(k), "s");
      if (k > 0) n1.push_back("s");
      for (int32_t i = 0; i < l; ++i) n1.push_back("u" + std::to_string(i));
      Low::ResetRandomForTests(seed);
      TChunks r;
      SondalLib::Breed(Chunks(n1, P1.get()), Chunks(n2, P2.get()), r);
      ASSERT_EQ(r.size(), static_cast<size_t>(l + k)) << l << " " << k;
      // The longer list's chunks keep their order; the other's never meet.
      const TQuelda* longer = k == l ? P2.get() : P1.get();
      int32_t run = 0;
      for (const SondalLib::TChunk& c : r) {
        run = c.Board.Get() == longer ? 0 : run + 1;
        ASSERT_LE(run, 1) << l << " " << k;
      }
    }
  // Long lists: every shared name whole from one side; the longer list
  // whole, the shorter one (spread by a 32-bit sum) losing at most its last
  // chunk.
  std::vector<std::string> n1, n2;
  for (int32_t i = 0; i < 3000; ++i) n1.push_back("n" + std::to_string(i % 1000));
  for (int32_t i = 0; i < 1500; ++i) n2.push_back("n" + std::to_string(i));
  Low::ResetRandomForTests(11);
  TChunks r;
  SondalLib::Breed(Chunks(n1, P1.get()), Chunks(n2, P2.get()), r);
  std::map<std::string, std::pair<int32_t, int32_t>> from;
  for (const SondalLib::TChunk& c : r) (c.Board.Get() == P1.get() ? from[c.Name].first : from[c.Name].second)++;
  int32_t lost = 0;
  for (const auto& [name, counts] : from) {
    ASSERT_TRUE(counts.first == 0 || counts.second == 0) << name;
    if (counts.first > 0) {
      EXPECT_EQ(counts.first, 3) << name;
    }
  }
  for (int32_t i = 0; i < 1000; ++i)
    if (from["n" + std::to_string(i)] == std::pair<int32_t, int32_t>{0, 0}) ++lost;
  EXPECT_LE(lost, 1);
  EXPECT_GT(r.size(), 2000u);
}

// ---- Decisions ----------------------------------------------------------------------

TEST(ReplayDecision, ByCommandAndState) {
  using R = TReplay;
  struct TCase {
    const char* Command;
    R Seed, Sprout, Other;
  } cases[] = {
      {"Color", R::Fine, R::Skip, R::Fine},
      {"Frottage", R::Skip, R::ConstantFine, R::Fine},
      {"FrottageBP", R::Skip, R::ConstantFine, R::Fine},
      {"DefocusA", R::Skip, R::ConstantFine, R::Fine},
      {"BlotFltrA", R::Skip, R::ConstantFine, R::Fine},
      {"OrmConvexA", R::Skip, R::ConstantFine, R::Fine},
      {"NibStroke", R::Skip, R::ConstantFine, R::Fine},
      {"Constant", R::Skip, R::ConstantFine, R::Fine},
      {"DefocusR", R::Coarse, R::Skip, R::Skip},
      {"BlotFltrR", R::Coarse, R::Skip, R::Skip},
      {"OrmConvexR", R::Coarse, R::Skip, R::Skip},
      {"BlotColor", R::Coarse, R::Skip, R::Skip},
      {"Chunk", R::Chunk, R::Chunk, R::Chunk},
      {"nop", R::Skip, R::Skip, R::Skip},
      {"", R::Skip, R::Skip, R::Skip},
      {"color", R::Skip, R::Skip, R::Skip},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(SondalLib::ReplayKind(c.Command, "Seed", "S"), c.Seed) << c.Command;
    EXPECT_EQ(SondalLib::ReplayKind(c.Command, "Sprout", "S"), c.Sprout) << c.Command;
    for (const char* state : {"Found", "Script", ""})
      EXPECT_EQ(SondalLib::ReplayKind(c.Command, state, "S"), c.Other) << c.Command << " " << state;
  }
  // A Color seed of diffuse mode "A" travels coarse, of other modes fine.
  EXPECT_EQ(SondalLib::ReplayKind("Color", "Seed", "A"), R::Coarse);
  EXPECT_EQ(SondalLib::ReplayKind("Color", "Seed", "S+A"), R::Fine);
  EXPECT_EQ(SondalLib::ReplayKind("Color", "Found", "A"), R::Fine);
}

TEST(PaperDecoration, DrawsInOrderByChunk) {
  using K = SondalLib::TPaperDecoration::TKind;
  struct TCase {
    int32_t Index;
    size_t Leaves;
    int32_t N, First;  // the first draw, Random(N)
    K Kind;
    int32_t Relief;
    int32_t Draws;  // in all
  } cases[] = {
      {0, 1, 12, 1, K::Wipe, 0, 4},    {0, 1, 12, 5, K::Wipe, 0, 4},   {0, 1, 12, 10, K::Wipe, 0, 1},
      {0, 9, 12, 11, K::Wipe, 0, 1},   {1, 1, 5, 2, K::Relief, 1, 1},  {2, 1, 5, 3, K::Relief, 2, 1},
      {2, 0, 5, 4, K::Relief, 3, 1},   {3, 4, 16, 0, K::Relief, 1, 1}, {7, 4, 16, 3, K::Relief, 2, 1},
      {3, 5, 16, 4, K::Relief, 3, 1},  {3, 4, 16, 5, K::Fill, 0, 5},   {9, 40, 16, 15, K::Fill, 0, 5},
      {3, 3, 16, 0, K::None, 0, 0},    {-1, 9, 16, 0, K::None, 0, 0},
  };
  for (const TCase& c : cases) {
    const uint32_t seed = SeedDrawing(c.N, {c.First});
    Low::ResetRandomForTests(seed);
    const SondalLib::TPaperDecoration d = SondalLib::ChoosePaperDecoration(c.Index, c.Leaves);
    EXPECT_EQ(d.Kind, c.Kind) << c.Index << " " << c.First;
    EXPECT_EQ(d.ReliefKind, c.Relief) << c.Index << " " << c.First;
    EXPECT_EQ(DrawsSince(seed), c.Draws) << c.Index << " " << c.First;
    // The colours: what the draws after the first give.
    Low::ResetRandomForTests(seed);
    if (c.Draws > 0) Low::Random(c.N);
    if (c.Kind == K::Wipe && c.First <= 2) {
      const uint32_t r = 230 + Low::Random(25), g = 230 + Low::Random(25), b = 230 + Low::Random(25);
      EXPECT_EQ(d.Color, r | g << 8 | b << 16);
    } else if ((c.Kind == K::Wipe && c.First <= 9) || c.Kind == K::Fill) {
      const uint32_t r = Low::Random(256), g = Low::Random(256), b = Low::Random(256);
      EXPECT_EQ(d.Color, r | g << 8 | b << 16);
      if (c.Kind == K::Fill) {
        EXPECT_EQ(d.Opacity, Low::Random() * 0.6);
      }
    } else if (c.Kind == K::Wipe) {
      EXPECT_EQ(d.Color, c.First == 10 ? 0xFFFFFFu : 0u);
    }
  }
}

// ---- The mask files -------------------------------------------------------------------

TEST(MaskFiles, OnlyAWholeMaskOfThisLeafNotOlderThanItsMeshIsRead) {
  TestEnv::TempDir dir;
  EXPECT_EQ(SondalLib::HitFileName("/b/rose.sndl/cel00003.png", "/b/rose.sndl/BaseMesh.msh"),
            "/b/rose.sndl/cel00003BaseMesh.hit");
  EXPECT_EQ(SondalLib::HitFileName("/b/cel1.png", ""), "");
  EXPECT_EQ(SondalLib::HitFileName("", "/b/m.msh"), "");

  const std::string mesh = dir / "BaseMesh.msh", hit = dir / "cel00001BaseMesh.hit";
  TestEnv::WriteFile(mesh, "mesh");
  TPixelMapARGB leaf;
  leaf.SetSize(6, 5);
  leaf.SetColorARGB(0xFF102030);
  leaf.Clear();
  const SondalLib::TLeafStamp stamp = SondalLib::StampOf(3, 4, leaf);
  // A grid of 2 x 1 cells: 4 lines of 8.
  const TsText mask{"11000000", "01100000", "00000000", "00000011"};
  SondalLib::WriteMask(hit, mask, stamp);
  const std::string whole = TestEnv::ReadFile(hit);
  EXPECT_EQ(whole.substr(0, 10), "11000000\r\n");

  TPixelMapARGB repainted;
  repainted.SetSize(6, 5);
  repainted.SetColorARGB(0xFF102031);
  repainted.Clear();
  struct TCase {
    const char* What;
    std::string Bytes;  // of the .hit; empty: as written
    SondalLib::TLeafStamp Stamp;
    int32_t CellsX, CellsY;
    time_t Hit, Mesh;  // times
    bool Read;
  } cases[] = {
      {"whole", "", stamp, 2, 1, 2000, 1000, true},
      {"as old as the mesh", "", stamp, 2, 1, 1000, 1000, true},
      {"older than the mesh", "", stamp, 2, 1, 999, 1000, false},
      {"another grid", "", stamp, 1, 1, 2000, 1000, false},
      {"the leaf moved", "", SondalLib::StampOf(4, 4, leaf), 2, 1, 2000, 1000, false},
      {"the leaf repainted", "", SondalLib::StampOf(3, 4, repainted), 2, 1, 2000, 1000, false},
      {"no record", "11000000\r\n01100000\r\n00000000\r\n00000011\r\n", stamp, 2, 1, 2000, 1000, false},
      {"cut", whole.substr(0, whole.size() / 2), stamp, 2, 1, 2000, 1000, false},
      {"a short line", "11000000\r\n0110000\r\n00000000\r\n00000011\r\n" + whole.substr(40), stamp, 2, 1, 2000,
       1000, false},
      {"not 0 or 1", "11000000\r\n01100x00\r\n00000000\r\n00000011\r\n" + whole.substr(40), stamp, 2, 1, 2000,
       1000, false},
      {"too large for a mask", whole + std::string(100000, '1'), stamp, 2, 1, 2000, 1000, false},
  };
  for (const TCase& c : cases) {
    TestEnv::WriteFile(hit, c.Bytes.empty() ? whole : c.Bytes);
    SetMTime(hit, c.Hit);
    SetMTime(mesh, c.Mesh);
    TsText read{"stale"};
    EXPECT_EQ(SondalLib::ReadMask(hit, mesh, c.CellsX, c.CellsY, c.Stamp, read), c.Read) << c.What;
    EXPECT_EQ(read, c.Read ? mask : TsText{}) << c.What;
  }
  TsText read;
  EXPECT_FALSE(SondalLib::ReadMask(dir / "none.hit", mesh, 2, 1, stamp, read));
}

// ---- Replays between real boards ----------------------------------------------------------

TColor Pattern(int32_t X, int32_t Y) {
  return static_cast<TColor>((X * 5) & 255) | static_cast<TColor>((Y * 7) & 255) << 8 |
         static_cast<TColor>((X + Y) & 255) << 16;
}

class Replay : public ::testing::Test {
protected:
  void SetUp() override {
    BoardTest::RegisterKinds();
    Low::ResetRandomForTests(0);
    Outer = TQuelda::New();
  }
  void TearDown() override {
    Outer.reset();
    TQuelda::ResetRegistry();
  }

  // A board of the outer scene opened on a new JPEG (W x H) with a base
  // mesh of XDiv x YDiv cells over org, its tags moved by Skew across,
  // written to the board folder.
  TQldSondal* OpenBoard(const std::string& Name, int32_t XDiv = 4, int32_t YDiv = 3, double Skew = 0,
                        int32_t W = 120, int32_t H = 90) {
    const std::string pic = Dir / Name;
    TPixelMapRGB m;
    m.SetSize(W, H);
    for (int32_t y = 0; y < H; ++y)
      for (int32_t x = 0; x < W; ++x) m.SetPixelRGB(x, y, Pattern(x, y));
    EXPECT_TRUE(QldIo::SavePixelMap(m, pic));
    auto* b = Outer->NewChild<TQldSondal>("");
    EXPECT_TRUE(b->Open(pic));
    TQuelda* org = b->SceneItem("org");
    auto* mesh = org->Parent()->NewChild<TQldMeshDraft>("name(basemesh);");
    mesh->MoveAfter(org);
    mesh->FoundMesh(XDiv, YDiv);
    mesh->PlaceGrid(TRectF{0, 0, static_cast<double>(W), static_cast<double>(H)});
    for (auto& column : mesh->Grid)
      for (TTag* t : column) t->Pos.X += Skew * t->Pos.Y / H;
    mesh->SetFileName(b->Scene()->GetFolder() + "BaseMesh.msh");
    mesh->SaveMeshFile(mesh->GetFileName());
    return b;
  }
  static TQldMeshDraft* Mesh(TQldSondal* B) { return dynamic_cast<TQldMeshDraft*>(B->SceneItem("basemesh")); }

  // A found leaf on B, W x H at (X, Y): an opaque disc of Colour, with the
  // command and state given, written to its file.
  TQldSondalCel* Paint(TQldSondal* B, int32_t X, int32_t Y, int32_t W, int32_t H, uint32_t Colour,
                       const std::string& Command = "Color", const std::string& State = "Found") {
    TQldSondalCel* leaf = B->PlaceLeaf(TQuelda::New<TQldSondalCel>());
    leaf->MakeFound();
    leaf->SetPosF(X, Y);
    leaf->SetSize(W, H);
    TPixelMapARGB* m = leaf->GetPixelMap();
    for (int32_t y = 0; y < H; ++y)
      for (int32_t x = 0; x < W; ++x) {
        const double dx = x - W / 2.0, dy = y - H / 2.0;
        m->SetPixelARGB(x, y, dx * dx + dy * dy < W * H / 5.0 ? (Colour | 0xFF000000u) : 0u);
      }
    leaf->SproutCmd = Command;
    leaf->CelState = State;
    leaf->FaceColor = Colour & 0xFFFFFF;
    leaf->SetPurged(true);
    return leaf;
  }

  // The leaves of B that Replay added, as "Id x,y wxh" of the visible ones.
  static int32_t Painted(TQldSondalCel* Leaf) {
    int32_t n = 0;
    const TPixelMapARGB* m = Leaf ? Leaf->GetPixelMap() : nullptr;
    for (int32_t y = 0; m && y < m->Height(); ++y)
      for (int32_t x = 0; x < m->Width(); ++x) n += m->GetPixelAlpha(x, y) > 0;
    return n;
  }

  TestEnv::TempDir Dir;
  TFakeDialogs Dialogs;
  TQueldaPtr Outer;
};

// Two leaves are the same picture in the same place.
void ExpectSameLeaf(TQldSondalCel* A, TQldSondalCel* B, const std::string& What) {
  ASSERT_TRUE(A && B) << What;
  EXPECT_EQ(A->GetPos().X, B->GetPos().X) << What;
  EXPECT_EQ(A->GetPos().Y, B->GetPos().Y) << What;
  TPixelMapARGB* a = A->GetPixelMap();
  TPixelMapARGB* b = B->GetPixelMap();
  ASSERT_TRUE(a && b) << What;
  ASSERT_EQ(a->Width(), b->Width()) << What;
  ASSERT_EQ(a->Height(), b->Height()) << What;
  for (int32_t y = 0; y < a->Height(); ++y)
    for (int32_t x = 0; x < a->Width(); ++x)
      ASSERT_EQ(a->GetPixelARGB(x, y), b->GetPixelARGB(x, y)) << What << " at " << x << "," << y;
}

TEST_F(Replay, ALeafWarpsOntoTheChildAndItsMaskIsCachedBesideBothPictures) {
  TQldSondal* parent = OpenBoard("parent.jpg");
  TQldSondal* child = OpenBoard("child.jpg", 4, 3, 12);
  TQldSondalCel* leaf = Paint(parent, 20, 15, 30, 24, 0x3050C0, "Constant", "Found");
  const std::string hit = parent->Scene()->GetFolder() + leaf->GetId() + "BaseMesh.hit";

  TQldSondalCel* built = child->ReplayLeaf(leaf, Mesh(parent), Mesh(child));
  ASSERT_NE(built, nullptr);
  EXPECT_GT(Painted(built), 300);
  EXPECT_EQ(built->SproutCmd, "Constant");
  EXPECT_TRUE(built->Modified);
  EXPECT_TRUE(leaf->IsPurged()) << "the parent leaf is purged after its replay";
  ASSERT_TRUE(fs::exists(hit));
  const std::string own = child->Scene()->GetFolder() + built->GetId() + "BaseMesh.hit";
  EXPECT_TRUE(fs::exists(own)) << "the mask under the new leaf's name";

  // Again from the cache: the same leaf, and the mask file untouched.
  SetMTime(hit, MTime(hit) + 100);
  const time_t before = MTime(hit);
  TQldSondalCel* cached = child->ReplayLeaf(leaf, Mesh(parent), Mesh(child));
  ExpectSameLeaf(built, cached, "cached");
  EXPECT_EQ(MTime(hit), before);
  // Read back from the child's copy: a replay from the child into a third
  // board reuses it.
  TQldSondal* third = OpenBoard("third.jpg", 4, 3, -8);
  child->PurgeCels();
  const time_t ownTime = MTime(own);
  SetMTime(own, ownTime + 100);
  EXPECT_NE(third->ReplayLeaf(built, Mesh(child), Mesh(third)), nullptr);
  EXPECT_EQ(MTime(own), ownTime + 100);
}

// The mask under the new leaf's name is recorded for the leaf as
// developed: the reader that a replay from the child uses takes it, before
// and after the leaf went to its file, and that replay leaves it alone. A
// leaf that cannot be developed (a paper frottage on a board without paper)
// is not kept and leaves no mask behind.
TEST_F(Replay, TheNewLeafsMaskFitsTheDevelopedLeafAndOnlyAKeptOneHasOne) {
  struct TCase {
    const char* Command;
    const char* State;
    bool Kept;
  } cases[] = {
      {"Color", "Found", true},        // a seed that grows a sprout
      {"Constant", "Found", true},     // the picture as it came
      {"FrottageBP", "Found", false},  // no back paper on the child
  };
  TQldSondal* parent = OpenBoard("parent.jpg");
  int32_t board = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Command);
    TQldSondal* child = OpenBoard("child" + std::to_string(++board) + ".jpg", 4, 3, 12);
    ASSERT_EQ(child->SceneItem("backpaper"), nullptr);
    TQldSondalCel* leaf = Paint(parent, 20, 15, 30, 24, 0x3050C0, c.Command, c.State);
    TQldSondalCel* built = child->ReplayLeaf(leaf, Mesh(parent), Mesh(child));
    const std::string folder = child->Scene()->GetFolder();
    if (!c.Kept) {
      EXPECT_EQ(built, nullptr);
      EXPECT_TRUE(child->HasNoCels());
      for (const auto& e : fs::directory_iterator(folder))
        EXPECT_NE(e.path().extension(), ".hit") << e.path();
      continue;
    }
    ASSERT_NE(built, nullptr);
    const std::string own = SondalLib::HitFileName(built->GetFileName(), Mesh(child)->GetFileName());
    ASSERT_TRUE(fs::exists(own));
    auto readsBack = [&] {
      TsText mask;
      const TPixelMapARGB* m = built->GetPixelMap();
      return m && SondalLib::ReadMask(own, Mesh(child)->GetFileName(), 4, 3,
                                      SondalLib::StampOf(built->GetLeft(), built->GetTop(), *m), mask);
    };
    EXPECT_TRUE(readsBack()) << "as developed";
    child->PurgeCels();
    EXPECT_TRUE(readsBack()) << "read again from its file";
    const time_t ownTime = MTime(own) + 100;
    SetMTime(own, ownTime);
    TQldSondal* third = OpenBoard("third" + std::to_string(board) + ".jpg", 4, 3, -8);
    EXPECT_NE(third->ReplayLeaf(built, Mesh(child), Mesh(third)), nullptr);
    EXPECT_EQ(MTime(own), ownTime) << "the replay from the child took the mask as it was";
  }
}

TEST_F(Replay, APictureLeftUnderTheNewLeafsNameIsNotTaken) {
  TQldSondal* parent = OpenBoard("parent.jpg");
  TQldSondal* child = OpenBoard("child.jpg", 4, 3, 12);
  TQldSondal* clean = OpenBoard("clean.jpg", 4, 3, 12);
  TQldSondalCel* leaf = Paint(parent, 20, 15, 30, 24, 0x3050C0, "Constant", "Found");
  // The child's first leaf would be cel00001: an opaque picture of another
  // size lies there already, as a deleted leaf leaves it, with its mask.
  TPixelMapARGB old;
  old.SetSize(100, 80);
  old.SetColorARGB(0xFF0000FF);
  old.Clear();
  const std::string folder = child->Scene()->GetFolder();
  ASSERT_TRUE(QldIo::SavePngARGB(old, folder + "cel00001.png"));
  TestEnv::WriteFile(folder + "cel00001BaseMesh.hit", "an old mask");
  const std::string oldBytes = TestEnv::ReadFile(folder + "cel00001.png");
  TQldSondalCel* n = child->ReplayLeaf(leaf, Mesh(parent), Mesh(child));
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->GetId(), "cel00002") << "the name on disk is passed over";
  ExpectSameLeaf(n, clean->ReplayLeaf(leaf, Mesh(parent), Mesh(clean)), "beside an old picture");
  child->SaveBoard();
  EXPECT_EQ(TestEnv::ReadFile(folder + "cel00001.png"), oldBytes);
  EXPECT_EQ(TestEnv::ReadFile(folder + "cel00001BaseMesh.hit"), "an old mask");
}

TEST_F(Replay, TheMaskIsBuiltAgainForALeafMovedOrRepaintedOrAStaleOrDamagedFile) {
  TQldSondal* parent = OpenBoard("parent.jpg");
  TQldSondal* child = OpenBoard("child.jpg", 4, 3, 12);
  TQldSondalCel* leaf = Paint(parent, 10, 10, 24, 20, 0xC03050, "Constant", "Found");
  const std::string hit = parent->Scene()->GetFolder() + leaf->GetId() + "BaseMesh.hit";
  const std::string meshFile = Mesh(parent)->GetFileName();
  ASSERT_NE(child->ReplayLeaf(leaf, Mesh(parent), Mesh(child)), nullptr);
  const std::string built = TestEnv::ReadFile(hit);

  struct TCase {
    const char* What;
    std::function<void()> Change;
    bool Rebuilt;
  } cases[] = {
      {"nothing changed", [] {}, false},
      {"the leaf moved", [&] { leaf->SetPosF(70, 50); }, true},
      {"the leaf moved back", [&] { leaf->SetPosF(10, 10); }, true},
      {"the leaf repainted",
       [&] {
         leaf->GetPixelMap()->SetPixelARGB(12, 10, 0xFF00FF00);
         leaf->Modified = true;
       },
       true},
      {"older than the mesh", [&] { SetMTime(hit, MTime(meshFile) - 10); }, true},
      {"cut", [&] { TestEnv::WriteFile(hit, built.substr(0, built.size() / 3)); }, true},
      {"no record", [&] { TestEnv::WriteFile(hit, built.substr(0, built.rfind("leaf="))); }, true},
      {"a line of another length", [&] { TestEnv::WriteFile(hit, "1" + built); }, true},
  };
  for (const TCase& c : cases) {
    // The reference: the leaf as it is now, replayed without a cache.
    c.Change();
    const std::string kept = TestEnv::ReadFile(hit);
    const time_t stamp = MTime(meshFile) + 50;
    if (std::string(c.What) != "older than the mesh") SetMTime(hit, stamp);
    TQldSondalCel* again = child->ReplayLeaf(leaf, Mesh(parent), Mesh(child));
    const bool rewritten = MTime(hit) != stamp || TestEnv::ReadFile(hit) != kept;
    EXPECT_EQ(rewritten, c.Rebuilt) << c.What;
    fs::remove(hit);
    TQldSondalCel* fresh = child->ReplayLeaf(leaf, Mesh(parent), Mesh(child));
    ExpectSameLeaf(fresh, again, c.What);
  }
}

TEST_F(Replay, TheDecisionTableOnRealLeaves) {
  TQldSondal* parent = OpenBoard("parent.jpg");
  TQldSondal* child = OpenBoard("child.jpg");
  TQldSondalCel* seed = Paint(parent, 10, 10, 20, 20, 0x404040, "Frottage", "Seed");
  TQldSondalCel* sprout = Paint(parent, 30, 10, 20, 20, 0x808080, "DefocusA", "Sprout");
  TQldSondalCel* chunk = parent->AppendChunkCel("hair");
  TQldSondalCel* nop = Paint(parent, 10, 40, 20, 20, 0x202020, "nop", "Found");

  EXPECT_EQ(child->ReplayLeaf(seed, Mesh(parent), Mesh(child)), nullptr);
  EXPECT_EQ(child->ReplayLeaf(nop, Mesh(parent), Mesh(child)), nullptr);
  EXPECT_TRUE(child->HasNoCels()) << "skipped leaves add nothing";
  EXPECT_EQ(seed->SproutCmd, "Frottage");

  TQldSondalCel* travelled = child->ReplayLeaf(sprout, Mesh(parent), Mesh(child));
  ASSERT_NE(travelled, nullptr);
  EXPECT_EQ(sprout->SproutCmd, "Constant") << "the finished picture travels";
  EXPECT_EQ(travelled->SproutCmd, "Constant");
  EXPECT_EQ(travelled->CelState, "Sprout");

  TQldSondalCel* label = child->ReplayLeaf(chunk, Mesh(parent), Mesh(child));
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->SproutCmd, "Chunk");
  EXPECT_EQ(label->ChunkName, "hair");
  EXPECT_EQ(label->PrevSibling(), travelled) << "a chunk cel goes on top";
}

TEST_F(Replay, MeshesThatCannotWarpAddNoLeaf) {
  TQldSondal* parent = OpenBoard("parent.jpg", 4, 3);
  TQldSondal* other = OpenBoard("other.jpg", 5, 3);
  TQldSondal* bare = OpenBoard("bare.jpg");
  TQldSondalCel* leaf = Paint(parent, 10, 10, 20, 20, 0x3050C0);
  // A mesh without a grid.
  TQueldaPtrOf<TQldMeshDraft> damaged = TQuelda::New<TQldMeshDraft>();
  for (TQldSondal* child : {other, bare}) {
    TQldMeshDraft* own = child == other ? Mesh(other) : damaged.get();
    EXPECT_EQ(child->ReplayLeaf(leaf, Mesh(parent), own), nullptr);
    EXPECT_TRUE(child->HasNoCels());
  }
  EXPECT_EQ(other->ReplayLeaf(leaf, nullptr, Mesh(other)), nullptr);
  EXPECT_NE(Log().find("not replayed"), std::string::npos);
  EXPECT_FALSE(fs::exists(parent->Scene()->GetFolder() + leaf->GetId() + "BaseMesh.hit"));
}

} // namespace

namespace {

// ---- Runs --------------------------------------------------------------------------------

class Run : public Replay {
protected:
  // The leaves of B's stack after startingmark: "S" seed, "P" sprout, "F"
  // found, "[name]" a chunk cel; hidden leaves in lower case.
  static std::string Stack(TQldSondal* B) {
    std::string s;
    for (TQuelda* q = B->SceneItem("startingmark"); q; q = q->NextSibling()) {
      TQldSondalCel* leaf = SondalLib::AsLeaf(q);
      if (!leaf) continue;
      std::string w = SondalLib::IsChunkCel(*leaf) ? "[" + leaf->ChunkName + "]"
                      : leaf->CelState == "Seed"   ? "S"
                      : leaf->CelState == "Sprout" ? "P"
                                                   : "F";
      if (!leaf->IsVisible()) w = Low::LowerCase(w);
      s += (s.empty() ? "" : " ") + w;
    }
    return s;
  }
  // A parent with the leaves a1 and a2, a chunk cel A and the leaf b1.
  TQldSondal* Parent(const std::string& Name) {
    TQldSondal* p = OpenBoard(Name);
    Paint(p, 10, 10, 20, 16, 0x3050C0);
    Paint(p, 40, 20, 24, 18, 0x30C050);
    p->InsertChunkCel("A");
    Paint(p, 60, 40, 18, 22, 0xC05030);
    return p;
  }
  static std::string Steps(TQldSondal* Child, int32_t Most = 100) {
    std::string s;
    for (int32_t i = 0; i < Most && Child->AutoRunning; ++i) {
      EXPECT_TRUE(Child->Step());
      s += Stack(Child) + " | ";
    }
    return s;
  }
};

TEST_F(Run, MonogenesisReplaysOneLeafPerStepAndDecoratesThePaperAfterEachChunk) {
  TQldSondal* parent = Parent("parent.jpg");
  TQldSondal* child = OpenBoard("child.jpg", 4, 3, 10);
  child->Monogenesis({parent});
  ASSERT_TRUE(child->AutoRunning);
  for (TQuelda* q : {static_cast<TQuelda*>(child), child->Scene()}) {
    EXPECT_EQ(q->Atrb.GetValue("parent1"), parent->GetId());
    EXPECT_EQ(q->Atrb.GetValue("parent2"), "non");
  }
  EXPECT_EQ(Stack(parent), "F F [A] F [tail]") << "the parent's chunks closed by tail";

  EXPECT_TRUE(child->Step());
  EXPECT_EQ(Stack(child), "s P");
  EXPECT_EQ(child->SceneItem("backpaper"), nullptr);
  EXPECT_TRUE(child->Step());
  EXPECT_TRUE(child->Step());
  EXPECT_EQ(Stack(child), "s P s P [A]");
  // The first chunk done: the mesh shown, the paper wiped; then b1.
  child->BaseMesh()->SetVisible(false);
  EXPECT_TRUE(child->Step());
  EXPECT_EQ(Stack(child), "s P s P [A] s P");
  ASSERT_NE(child->BackPaper(), nullptr);
  EXPECT_EQ(child->BackPaper()->GetOpacity(), 1.0f);
  EXPECT_TRUE(child->BaseMesh()->IsVisible());
  EXPECT_TRUE(child->Step());
  EXPECT_EQ(Stack(child), "s P s P [A] s P [tail]");
  EXPECT_TRUE(child->AutoRunning);
  // The second chunk done and the run over: the mesh hidden.
  EXPECT_TRUE(child->Step());
  EXPECT_FALSE(child->AutoRunning);
  EXPECT_FALSE(child->BaseMesh()->IsVisible());
  EXPECT_EQ(Stack(child), "s P s P [A] s P [tail]");
  EXPECT_TRUE(child->Step()) << "an ended run steps no more";
  EXPECT_EQ(Stack(child), "s P s P [A] s P [tail]");

  // The same parent again, into a board of the same mesh: every mask comes
  // from the cache, untouched, and the leaves are the same.
  std::vector<std::string> hits;
  for (const auto& e : fs::directory_iterator(parent->Scene()->GetFolder()))
    if (e.path().extension() == ".hit") {
      hits.push_back(e.path().string());
      SetMTime(hits.back(), MTime(Mesh(parent)->GetFileName()) + 100);
    }
  EXPECT_EQ(hits.size(), 3u);
  TQldSondal* again = OpenBoard("again.jpg", 4, 3, 10);
  again->Monogenesis({parent});
  Steps(again);
  EXPECT_EQ(Stack(again), Stack(child));
  for (const std::string& h : hits) EXPECT_EQ(MTime(h), MTime(Mesh(parent)->GetFileName()) + 100) << h;
}

TEST_F(Run, StartsNeedBoardsAndTheChildsOrgAndMesh) {
  TQldSondal* p1 = Parent("p1.jpg");
  TQldSondal* p2 = Parent("p2.jpg");
  TQldSondal* child = OpenBoard("child.jpg");
  child->Monogenesis({});
  child->Gamogenesis({p1});
  child->RandomBreed({p1});
  EXPECT_FALSE(child->AutoRunning);
  EXPECT_EQ(child->Atrb.GetValue("parent1"), "");
  TQuelda::DeleteItem(child->BaseMesh());
  child->Monogenesis({p1});
  child->Gamogenesis({p1, p2});
  EXPECT_FALSE(child->AutoRunning);

  TQldSondal* other = OpenBoard("other.jpg");
  other->Gamogenesis({p1, p2});
  ASSERT_TRUE(other->AutoRunning);
  EXPECT_EQ(other->Scene()->Atrb.GetValue("parent1"), p1->GetId());
  EXPECT_EQ(other->Scene()->Atrb.GetValue("parent2"), p2->GetId());
  EXPECT_EQ(other->Chunks.size(), 2u) << "A and tail, each from one parent";
  Steps(other);
  EXPECT_EQ(Stack(other), "s P s P [A] s P [tail]");
}

TEST_F(Run, TheRunStopsOnAnEmptyStackOrALeafOrParentThatIsGone) {
  TQldSondal* child = OpenBoard("child.jpg");
  child->SetChunks({});
  child->AutoRunning = true;
  try {
    child->Step();
    ADD_FAILURE() << "no exception";
  } catch (const EQuelde& e) {
    EXPECT_STREQ(e.what(), "null chunkstack");
  }
  EXPECT_FALSE(child->AutoRunning);

  struct TCase {
    const char* What;
    std::function<void(TQldSondal* Parent)> Free;
  } cases[] = {
      {"its top leaf deleted", [](TQldSondal* P) { P->DeleteTopLeaf(); }},
      {"an undone leaf saved away",
       [](TQldSondal* P) {
         P->Undo();
         P->SaveBoard();
       }},
      {"the parent removed", [](TQldSondal* P) { TQuelda::DeleteItem(P); }},
  };
  int32_t n = 0;
  for (const TCase& c : cases) {
    TQldSondal* parent = Parent("parent" + std::to_string(n) + ".jpg");
    TQldSondal* run = OpenBoard("run" + std::to_string(n++) + ".jpg");
    run->Monogenesis({parent});
    run->Step();
    // The tail chunk cel goes first, then b1 (the top leaf below it).
    if (std::string(c.What) != "the parent removed") parent->DeleteTopLeaf();
    c.Free(parent);
    std::string error;
    for (int32_t i = 0; i < 10 && run->AutoRunning && error.empty(); ++i) try {
        run->Step();
      } catch (const EQuelde& e) {
        error = e.what();
      }
    EXPECT_EQ(error, "nil chunk") << c.What;
    EXPECT_FALSE(run->AutoRunning) << c.What;
  }
}

TEST_F(Run, ParentsAreInBatchModeForTheRunOnly) {
  TQldSondal* p1 = Parent("p1.jpg");
  TQldSondal* p2 = Parent("p2.jpg");
  TQldSondal* p3 = Parent("p3.jpg");
  TQldSondal* child = OpenBoard("child.jpg");
  child->RandomBreed({p1, p2});
  ASSERT_TRUE(child->AutoRunning);
  EXPECT_TRUE(p1->BatchMode && p2->BatchMode);
  // A new run lets the old parents go and holds its own.
  child->RandomBreed({p1, p3});
  EXPECT_TRUE(p1->BatchMode && p3->BatchMode);
  EXPECT_FALSE(p2->BatchMode);
  Steps(child);
  EXPECT_FALSE(child->AutoRunning);
  EXPECT_FALSE(p1->BatchMode || p3->BatchMode) << "the last step";

  // A parent already in batch mode stays so; one held by two runs leaves
  // batch mode with the last of them.
  p2->SetBatchMode(true);
  TQldSondal* second = OpenBoard("second.jpg");
  child = OpenBoard("child2.jpg");
  child->RandomBreed({p1, p2});
  second->RandomBreed({p1, p3});
  Steps(child);
  EXPECT_TRUE(p1->BatchMode) << "the second run still holds it";
  EXPECT_TRUE(p2->BatchMode);
  TQuelda::DeleteItem(second);
  EXPECT_FALSE(p1->BatchMode || p3->BatchMode) << "the child freed";
  EXPECT_TRUE(p2->BatchMode);
  p2->SetBatchMode(false);

  // An exception ends the run and lets the parents go.
  child = OpenBoard("child3.jpg");
  child->RandomBreed({p1, p3});
  child->Step();
  p1->DeleteTopLeaf();
  p1->DeleteTopLeaf();
  p3->DeleteTopLeaf();
  p3->DeleteTopLeaf();
  EXPECT_THROW(Steps(child), EQuelde);
  EXPECT_FALSE(p1->BatchMode || p3->BatchMode) << "an exception";

  // A run that does not start holds nothing.
  TQldSondal* empty = OpenBoard("empty.jpg");
  child = OpenBoard("child4.jpg");
  child->RandomBreed({p1, empty});
  EXPECT_FALSE(child->AutoRunning);
  EXPECT_FALSE(p1->BatchMode || empty->BatchMode);

  // What the user paints on a parent after a run is saved, and opens again.
  TQldSondalCel* late = Paint(p1, 5, 5, 12, 12, 0x101010);
  const std::string id = late->GetId();
  p1->SaveBoard();
  auto reopened = TQuelda::New<TQldSondal>();
  ASSERT_TRUE(reopened->Open(p1->GetFileName()));
  EXPECT_NE(reopened->Scene()->FindById(id), nullptr);
}

} // namespace
