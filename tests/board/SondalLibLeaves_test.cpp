// The stack of leaves: undo, redo, deletion and cleanup as tables of stacks
// and keystrokes; auto alpha worked by hand and kept through a purge; chunk
// cels inserted and the stack split into chunks, before and after tidying.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/SondalLibLeaves.h"
#include "foundation/Color.h"
#include "foundation/Low.h"
#include "foundation/QldIoPictures.h"
#include "items/SimpleQuelde.h"
#include "items/SimpleQueldeImg.h"
#include "tests/board/BoardKit.h"
#include "tests/support/TestEnv.h"

namespace {

using namespace SondalLib;

// A board's scene: floatingmat holding org, startingmark and the leaves.
// Leaves are written as words, one per leaf, numbered from 1 in the order
// given (Ids cel00001 and on):
//   F  a found leaf          S  a seed of the next leaf (hidden)
//   P  the sprout of the leaf before it
//   K  a seed standing for itself ("Constant")
//   C  a chunk cel (named by what follows a colon: "C:a")
//   X  a sprout whose seed is itself (a file written by hand)
// then the flags: "-" hidden, "u" undone (and hidden).
class Stack {
public:
  // startingmark is made last, so the leaves appended by the other constructor follow it in the
  // tree. With no leaves, this scene is the empty stack, where a new leaf is placed right after
  // startingmark.
  Stack() {
    BoardTest::RegisterKinds();
    Root = TQuelda::New();
    Mat = Root->NewChild<TQldMat>("name(floatingmat);size(30000,30000)");
    Org = Mat->NewChild<TQldImg>("name(org);pos(0,0)");
    Org->SetSize(200, 100);
    Mat->NewChild<TQuelda>("name(startingmark);visible(0)");
  }
  // Delegating first builds the scene that the leaves hang in. Words are split at blanks, runs of
  // blanks give no empty word, and an empty string leaves the stack without leaves.
  explicit Stack(const std::string& Words) : Stack() {
    std::vector<std::string> words;
    for (size_t i = 0; i < Words.size();) {
      // find gives npos for the last word, so it is clamped to the length. In "F S" the words end
      // at 1 and 3, and i then becomes 4 and ends the loop.
      const size_t e = std::min(Words.find(' ', i), Words.size());
      if (e > i) words.push_back(Words.substr(i, e - i));
      i = e + 1;
    }
    for (size_t n = 0; n < words.size(); ++n) {
      const std::string& w = words[n];
      auto* cel = Mat->NewChild<TQldSondalCel>("");
      // n counts from 0 and Ids from 1, so n + 1 is this leaf, n + 2 the next and n the one
      // before. In "F S P" the seed cel00002 names cel00003 as its sprout, and that one names
      // cel00002 back.
      cel->SetId(Id(static_cast<int>(n + 1)));
      cel->SetSize(4, 4);
      cel->CelState = "Found";
      switch (w[0]) {
        case 'S':
          cel->CelState = "Seed";
          cel->SproutCmd = "Color";
          // The link is made by Id without looking for the leaf. A seed written last, as in "F
          // Su", therefore names a sprout that does not exist.
          cel->SproutCel = Id(static_cast<int>(n + 2));
          break;
        case 'P':
          cel->CelState = "Sprout";
          cel->SeedCel = Id(static_cast<int>(n));
          break;
        case 'K':
          cel->CelState = "Seed";
          cel->SproutCmd = "Constant";
          break;
        case 'X':
          cel->CelState = "Sprout";
          cel->SeedCel = Id(static_cast<int>(n + 1));
          break;
        case 'C': {
          const size_t colon = w.find(':');
          cel->MakeChunk(colon == std::string::npos ? "c" : w.substr(colon + 1));
          // The Id is set again after MakeChunk so that the leaf keeps the number of its word
          // whatever MakeChunk does to it.
          cel->SetId(Id(static_cast<int>(n + 1)));
          break;
        }
        default:
          break;
      }
      // Only the letters between the kind and the colon are flags, so a chunk name containing "u"
      // or "-" sets none. "C:a" gives a count of 0 and no flags; without a colon the count is huge
      // and substr stops at the word's end.
      const std::string flags = w.substr(1, w.find(':') - 1);
      if (flags.find('-') != std::string::npos || w[0] == 'S') cel->SetVisible(false);
      if (flags.find('u') != std::string::npos) {
        cel->Undone = true;
        cel->SetVisible(false);
      }
    }
  }
  ~Stack() {
    // The items are deleted while their kinds are still registered; the registry is emptied only
    // afterwards.
    Root.reset();
    TQuelda::ResetRegistry();
  }
  static std::string Id(int N) {
    // Pads to five digits, so 12 becomes "cel00012". N must have at most five digits, or the count
    // of zeros wraps round and the string constructor throws.
    std::string s = std::to_string(N);
    return "cel" + std::string(5 - s.size(), '0') + s;
  }
  // The leaves in order, each its number and "-" when hidden, "u" when
  // undone and hidden, "U" when undone but shown.
  std::string Show() const {
    std::string out;
    // Walks the whole tree below Root, not just the mat, so a leaf linked in the wrong place would
    // show up too.
    for (TQuelda* q = Root->NextInTree(Root.get()); q; q = Root->NextInTree(q)) {
      TQldSondalCel* leaf = AsLeaf(q);
      if (!leaf) continue;
      if (!out.empty()) out += ' ';
      out += std::to_string(std::stoi(leaf->Id.substr(3)));
      // Undone is tested before visibility, so a leaf that is both undone and hidden shows as "u"
      // and never as "-".
      if (leaf->Undone) out += leaf->IsVisible() ? "U" : "u";
      else if (!leaf->IsVisible()) out += "-";
    }
    return out;
  }
  // A new found leaf placed on the stack.
  TQldSondalCel* Paint() {
    // The tree owns the leaf once it is placed. Its number comes from the library, not from the
    // words: painted onto "F F F" it is 4.
    TQldSondalCel* leaf = PlaceLeaf(*Root, TQuelda::New<TQldSondalCel>());
    leaf->MakeFound();
    leaf->SetSize(4, 4);
    return leaf;
  }
  // Runs the keys from left to right. FAIL returns from this function only, so an unknown key
  // drops the remaining keys while the calling test goes on.
  void Keys(const std::string& Keys) {
    for (char k : Keys) {
      switch (k) {
        case 'U': Undo(*Root); break;
        case 'R': Redo(*Root); break;
        case 'D': DeleteTopLeaf(*Root); break;
        case 'C': CleanupRedo(*Root); break;
        case 'N': Paint(); break;
        default: FAIL() << "no key " << k;
      }
    }
  }

  // Root owns the tree. Mat and Org are plain pointers into it and must not be used once a test
  // has deleted their item.
  TQueldaPtr Root;
  TQuelda* Mat = nullptr;
  TQldImg* Org = nullptr;
};

// Worked for "F F F" with "UUNR": two undos flag 3 and then 2, the new leaf 4 goes right above 1,
// and redo brings back the lowest undone leaf, 2. That leaves "1 4 2 3u".
TEST(SondalLeaves, HistoryAsTablesOfStacks) {
  struct TCase {
    const char* What;
    const char* Stack;
    const char* Keys;
    const char* Want;
  } cases[] = {
      {"nothing to undo", "", "URDC", ""},
      {"undo hides and flags the top", "F F", "U", "1 2u"},
      {"a hidden leaf is not the top", "F F-", "U", "1u 2-"},
      {"new leaves go below undone ones; redo the lower first", "F F F", "UUNR", "1 4 2 3u"},
      {"redo twice brings both back in order", "F F F", "UURR", "1 2 3"},
      {"nothing undone: redo does nothing", "F F", "R", "1 2"},
      {"a sprout undoes with its seed", "F S P", "U", "1 2u 3u"},
      {"the sprout comes back, its seed stays hidden", "F S P", "UR", "1 2- 3"},
      {"an undone seed alone never comes back", "F Su", "R", "1 2u"},
      {"a constant seed stands for itself", "F Ku", "R", "1 2"},
      {"an undone chunk cel comes back", "F Cu", "R", "1 2"},
      {"delete takes the sprout's seed too", "F S P", "D", "1"},
      {"delete after undo takes the next visible leaf", "F F", "UD", "2u"},
      {"a sprout that names itself is deleted once", "F X", "D", "1"},
      {"cleanup deletes exactly the undone leaves", "F Fu F Fu", "C", "1 3"},
      {"cleanup after undoing a sprout takes both", "F S P F", "UUC", "1"},
      {"redo after cleanup has nothing left", "F F", "UCR", "1"},
  };
  for (const TCase& c : cases) {
    Stack s(c.Stack);
    s.Keys(c.Keys);
    EXPECT_EQ(s.Show(), c.Want) << c.What;
  }
}

TEST(SondalLeaves, PlacingALeafNeedsATopLeafOrTheStartingMark) {
  Stack s("F F-");
  TQldSondalCel* leaf = s.Paint();
  EXPECT_EQ(leaf->PrevSibling()->Id, Stack::Id(1)) << "right above the top leaf, below the hidden one";
  EXPECT_EQ(TopCel(*s.Root), leaf);

  Stack empty("");
  TQldSondalCel* first = empty.Paint();
  EXPECT_EQ(first->PrevSibling()->Name, "startingmark");

  Stack bare("");
  TQuelda::DeleteItem(bare.Root->FindByName("startingmark"));
  EXPECT_THROW(PlaceLeaf(*bare.Root, TQuelda::New<TQldSondalCel>()), EAssertionFailed);
  // Mat is still the only child of the root, and org the only child of Mat, so the refused leaf
  // was linked in neither place.
  EXPECT_EQ(bare.Mat->SiblingCount(), 1);
  EXPECT_EQ(bare.Mat->FirstChild()->NextSibling(), nullptr) << "the leaf was not linked";
}

// The wanted alpha is the old alpha times a strength over 255, rounded down. With White the
// strength is 255 less the lowest channel, otherwise the highest channel: for 200, 30, 90 that is
// 225 or 200. For grey 128 at alpha 128, 128 x 127 / 255 = 63.75 gives 63.
TEST(SondalLeaves, AutoAlphaFromBrightnessKeepsTheOldAlphaAsAFactor) {
  struct TCase {
    uint32_t Pixel;  // ARGB
    bool White;
    uint8_t Want;
  } cases[] = {
      {Color::ARGB(255, 255, 255, 255), true, 0},   {Color::ARGB(255, 255, 255, 255), false, 255},
      {Color::ARGB(255, 0, 0, 0), true, 255},       {Color::ARGB(255, 0, 0, 0), false, 0},
      {Color::ARGB(128, 128, 128, 128), true, 63},  {Color::ARGB(128, 128, 128, 128), false, 64},
      {Color::ARGB(255, 200, 30, 90), true, 225},   {Color::ARGB(255, 200, 30, 90), false, 200},
  };
  for (const TCase& c : cases) {
    Stack s("F");
    auto* leaf = AsLeaf(s.Root->FindById(Stack::Id(1)));
    leaf->GetPixelMap()->SetPixelARGB(0, 0, c.Pixel);
    AutoAlpha(*s.Root, c.White);
    EXPECT_EQ(leaf->GetPixelMap()->GetPixelAlpha(0, 0), c.Want) << std::hex << c.Pixel << " white " << c.White;
  }

  Stack chunk("F C:a");
  auto* label = AsLeaf(chunk.Root->FindById(Stack::Id(2)));
  const uint8_t before = label->GetPixelMap()->GetPixelAlpha(0, 0);
  AutoAlpha(*chunk.Root, false);
  EXPECT_EQ(label->GetPixelMap()->GetPixelAlpha(0, 0), before) << "a chunk cel keeps its label";
}

TEST(SondalLeaves, AutoAlphaReachesTheLeafFileAtThePurge) {
  TestEnv::TempDir dir;
  Stack s("");
  s.Root->SetFolder(dir.Str() + "/");
  TPixelMapARGB white;
  white.SetSize(8, 8);
  white.SetColorARGB(Color::ARGB(255, 255, 255, 255));
  white.Clear();
  ASSERT_TRUE(QldIo::SavePngARGB(white, dir / "cel00001.png"));
  // The Id matches the file's name, which ties the leaf to the picture saved above. That file
  // holds alpha 255 throughout, so a 0 read back can only have been written by the purge.
  auto* leaf = s.Mat->NewChild<TQldSondalCel>("id(\"cel00001\")");
  leaf->LoadFromFile(dir / "cel00001.png");
  leaf->CelState = "Found";
  AutoAlpha(*s.Root, true);
  leaf->SetPurged(true);
  QldIo::TPictureRead read = QldIo::ReadPngARGB(dir / "cel00001.png");
  ASSERT_TRUE(read.Decoded);
  auto map = QldIo::MapAs<TPixelMapARGB>(std::move(read.Map));
  ASSERT_TRUE(map);
  EXPECT_EQ(map->GetPixelAlpha(3, 3), 0) << "the new alpha was written";
}

// The leaves' numbers, a chunk cel as "number(name)".
std::string ShowChunks(const TChunks& Chunks) {
  // Each chunk is written as its name, ":" when complete or "?" when not, and its leaves' numbers,
  // with " | " between chunks. A chunk without a name starts with the bare mark, as in ": 1 2".
  std::string out;
  for (const TChunk& c : Chunks) {
    if (!out.empty()) out += " | ";
    out += c.Name + (c.Complete ? ":" : "?");
    for (const TQueldaRef& r : c.Cels) out += " " + std::to_string(std::stoi(r->Id.substr(3)));
  }
  return out;
}

TEST(SondalLeaves, ChunksBeforeAndAfterTidying) {
  struct TCase {
    const char* What;
    const char* Stack;
    bool Prepare;
    const char* Want;
  } cases[] = {
      {"no leaf, no chunk", "", false, ""},
      {"no leaf, nothing appended", "", true, ""},
      {"an open end is a chunk of its own", "F F", false, ": 1 2"},
      {"a stack ending in a leaf gets a tail", "F F", true, "tail: 1 2 3"},
      {"chunk cels close their chunks", "F C:a F C:b", false, "a: 1 2 | b: 3 4"},
      {"the tail follows the last chunk cel", "F C:a F", true, "a: 1 2 | tail: 3 4"},
      {"an older tail no longer splits", "F C:tail F", true, "tail: 1 2 3 4"},
      {"of two adjacent chunk cels the later counts", "F C:a C:b F", true, "b: 1 2 3 | tail: 4 5"},
      {"undone and hidden leaves belong to their chunks", "Fu F- C:a", false, "a: 1 2 3"},
      {"a stack ending in a chunk cel gets no tail", "F C:a", true, "a: 1 2"},
  };
  for (const TCase& c : cases) {
    Stack s(c.Stack);
    // PrepareChunks may add the closing tail cel, which then counts as a leaf: "F C:a F" gains
    // number 4. In "F C:tail F" the older tail, 2, stays in the list but no longer ends a chunk.
    if (c.Prepare) PrepareChunks(*s.Root);
    const TChunks chunks = GetChunks(*s.Root, s.Mat);
    EXPECT_EQ(ShowChunks(chunks), c.Want) << c.What;
    for (const TChunk& k : chunks) EXPECT_EQ(k.Board.Get(), s.Mat);
  }
}

TEST(SondalLeaves, TidyingPassesCommandsToSproutsAndHidesSeeds) {
  struct TCase {
    double Diffusion;
    const char* Mode;
    const char* SeedCmd;
    const char* SproutCmd;
  } cases[] = {
      {0.0, "S", "Color", "Color"},
      {0.5, "A", "Color", "Color"},
      {0.0, "A", "nop", "Constant"},
      {0.0, "S+A", "nop", "Constant"},
  };
  for (const TCase& c : cases) {
    Stack s("F S P");
    auto* seed = AsLeaf(s.Root->FindById(Stack::Id(2)));
    auto* sprout = AsLeaf(s.Root->FindById(Stack::Id(3)));
    seed->Diffusion = c.Diffusion;
    seed->DiffuseMode = c.Mode;
    // The stack's words make a seed hidden, so it is shown first; otherwise the visibility check
    // below would pass even if tidying did nothing.
    seed->SetVisible(true);
    PrepareChunks(*s.Root);
    // The sprout takes over the seed's "Color" unless the mode contains "A" while Diffusion is 0.
    // In that case the seed is left with "nop" and the sprout gets "Constant".
    EXPECT_EQ(seed->SproutCmd, c.SeedCmd) << c.Diffusion << c.Mode;
    EXPECT_EQ(sprout->SproutCmd, c.SproutCmd) << c.Diffusion << c.Mode;
    EXPECT_FALSE(seed->IsVisible()) << "a seed whose sprout exists is hidden";
  }
}

TEST(SondalLeaves, ChunkCelsReplaceTheOneOnTopAndNeverPileUp) {
  struct TCase {
    const char* What;
    const char* Stack;
    const char* Want;
  } cases[] = {
      {"above the top leaf", "F F", "1 2 3"},
      {"a chunk cel on top is replaced (its number is free again)", "F C:a", "1 2"},
      {"a chunk cel right above goes", "F Cu", "1 3"},
      {"below undone leaves", "F Fu", "1 3 2u"},
      {"an empty stack takes it after the startingmark", "", "1"},
  };
  for (const TCase& c : cases) {
    Stack s(c.Stack);
    TQldSondalCel* cel = InsertChunkCel(*s.Root, "new");
    ASSERT_NE(cel, nullptr) << c.What;
    EXPECT_EQ(s.Show(), c.Want) << c.What;
    int chunkCels = 0;
    // Counts over the whole tree, hidden and undone cels included, so an old chunk cel left out of
    // sight would still be found.
    for (TQuelda* q : s.Root->GetTreeItems())
      if (TQldSondalCel* leaf = AsLeaf(q); leaf && IsChunkCel(*leaf)) {
        ++chunkCels;
        EXPECT_EQ(leaf, cel) << c.What;
      }
    EXPECT_EQ(chunkCels, 1) << c.What;
  }
  Stack first("");
  EXPECT_EQ(InsertChunkCel(*first.Root, "a")->PrevSibling()->Name, "startingmark");

  Stack refused("F C:a");
  EXPECT_THROW(InsertChunkCel(*refused.Root, "say \"hi\""), EAssertionFailed);
  EXPECT_EQ(refused.Show(), "1 2") << "a refused name changes nothing";

  Stack noOrg("F");
  // Without org both calls answer null instead of throwing, and the leaf already there is
  // untouched.
  TQuelda::DeleteItem(noOrg.Org);
  EXPECT_EQ(InsertChunkCel(*noOrg.Root, "a"), nullptr);
  EXPECT_EQ(AppendChunkCel(*noOrg.Root, "a"), nullptr);
  EXPECT_EQ(noOrg.Show(), "1");

  Stack unplaceable("F- C:a");
  // Under the chunk cel there is only a hidden leaf, and startingmark is gone, so nothing is left
  // to place the new cel above. The call must throw before the old cel is deleted.
  TQuelda::DeleteItem(unplaceable.Root->FindByName("startingmark"));
  EXPECT_THROW(InsertChunkCel(*unplaceable.Root, "b"), EAssertionFailed);
  EXPECT_EQ(unplaceable.Show(), "1- 2") << "the old chunk cel stays when the new one has no place";
}

} // namespace
