/*
 * Keeps a painting's undo, redo, chunk and placement steps as changes to a scene's item tree,
 * whose pre-order is the order of the stack. No index of the top is stored: TopCel walks back from
 * the end of the tree to the last visible leaf, so hiding or deleting a leaf moves the top by
 * itself and each routine looks it up anew after a change. Undo and Redo work through the Undone
 * flag together with visibility, and CleanupRedo later deletes what is still flagged.
 * PrepareChunks rewrites commands, and GetChunks, through CollectChunk, then cuts the stack
 * wherever a command still reads "Chunk".
 */
#include "board/SondalLibLeaves.h"

#include <typeinfo>
#include <utility>

#include "foundation/Low.h"

namespace {

// The last item of Item's subtree in pre-order.
TQuelda* LastInTree(TQuelda* Item) {
  while (Item->LastChild()) Item = Item->LastChild();
  return Item;
}

// The item before Item in pre-order.
TQuelda* PrevInTree(TQuelda* Item) {
  // With a root A whose children are B (holding C) and D, the item before D is C, the deepest last
  // item under B, and the item before B is A itself.
  if (TQuelda* p = Item->PrevSibling()) return LastInTree(p);
  return Item->Parent();
}

// An Id shorter than three characters compares unequal without raising. The test heeds case, so
// "Cel1" is no leaf, although FindCel may still answer it.
bool HasLeafId(const TQuelda& Item) { return Item.Id.compare(0, 3, "cel") == 0; }

// The cel of the scene whose Id is Id, the exact spelling first, else the
// first that equals it ignoring case; nil for an empty Id. Leaves keep their
// Id in the field, so no Id is copied on the way.
TQldSondalCel* FindCel(TQuelda& Scene, std::string_view Id) {
  if (Id.empty()) return nullptr;
  TQldSondalCel* folded = nullptr;
  for (TQuelda* q = Scene.NextInTree(&Scene); q; q = Scene.NextInTree(q)) {
    if (q->Id.size() != Id.size()) continue;
    const bool exact = q->Id == Id;
    // Once a match ignoring case is held, later ones count only when exact. Looking for "cel2"
    // among "Cel2", "CEL2" and "cel2" answers the third, and without the third the first.
    if (!exact && (folded || !Low::SameText(q->Id, Id))) continue;
    auto* cel = dynamic_cast<TQldSondalCel*>(q);
    if (!cel) continue;
    if (exact) return cel;
    folded = cel;
  }
  return folded;
}

void InvalidateLabel(TQldSondalCel* Leaf) {
  if (Leaf && !Leaf->LabelText.empty()) Leaf->Invalidate();
}

// Unflagged, shown and invalidated.
void Restore(TQldSondalCel& Leaf) {
  Leaf.Undone = false;
  Leaf.SetVisible(true);
  Leaf.Invalidate();
}

} // namespace

namespace SondalLib {

// Nil is taken, so callers may pass a missing sibling or the result of a walk without a test of
// their own.
TQldSondalCel* AsLeaf(TQuelda* Item) {
  if (!Item || !HasLeafId(*Item)) return nullptr;
  // The walks of the history meet leaves by the thousand: the exact class
  // is told by its type alone, subclasses by the full cast.
  if (typeid(*Item) == typeid(TQldSondalCel)) return static_cast<TQldSondalCel*>(Item);
  return dynamic_cast<TQldSondalCel*>(Item);
}

bool IsChunkCel(const TQldSondalCel& Leaf) { return Leaf.SproutCmd == "Chunk"; }

// The last visible leaf at or before From in pre-order, the scene's root
// not counted.
static TQldSondalCel* TopCelFrom(TQuelda& Scene, TQuelda* From) {
  // Stopping at Scene keeps the walk from climbing out through the root's parent. A nil From ends
  // it at once.
  for (TQuelda* q = From; q && q != &Scene; q = PrevInTree(q))
    if (TQldSondalCel* leaf = AsLeaf(q); leaf && leaf->IsVisible()) return leaf;
  return nullptr;
}

TQldSondalCel* TopCel(TQuelda& Scene) { return TopCelFrom(Scene, LastInTree(&Scene)); }

TQldSondalCel* PlaceLeaf(TQuelda& Scene, TQueldaPtrOf<TQldSondalCel> Leaf) {
  if (!Leaf) return nullptr;
  TQldSondalCel* top = TopCel(Scene);
  TQuelda* after = top;
  if (!after) after = Scene.FindByName("startingmark");
  // Tested while Leaf still owns the item, so the raise frees it; ownership passes to the tree
  // only in the InsertAfter below.
  if (!after || !after->Parent())
    throw EAssertionFailed("SondalLib: PlaceLeaf: the stack has neither a visible leaf nor a startingmark");
  TQldSondalCel* leaf = Leaf.get();
  after->Parent()->InsertAfter(Leaf.release(), after);
  InvalidateLabel(top);
  return leaf;
}

void Undo(TQuelda& Scene) {
  TQldSondalCel* top = TopCel(Scene);
  if (!top) return;
  // Invalidated while the leaf is still visible; Restore does it the other way round, after
  // showing the leaf.
  top->Invalidate();
  if (top->CelState == "Sprout")
    if (TQldSondalCel* seed = FindCel(Scene, top->SeedCel)) {
      seed->Undone = true;
      seed->SetVisible(false);
    }
  top->Undone = true;
  top->SetVisible(false);
  // The top is looked up again, since the leaf just hidden has uncovered another one.
  InvalidateLabel(TopCel(Scene));
}

void Redo(TQuelda& Scene) {
  InvalidateLabel(TopCel(Scene));
  // The walk goes upwards because Undo takes leaves from the top down. With leaves 1, 2, 3 and two
  // undos, 3 is hidden first and then 2, so the lowest flagged leaf, 2, is the one undone last.
  for (TQuelda* q = Scene.NextInTree(&Scene); q; q = Scene.NextInTree(q)) {
    TQldSondalCel* leaf = AsLeaf(q);
    if (!leaf || !leaf->Undone) continue;
    const std::string& state = leaf->CelState;
    if (state == "Sprout") {
      // The seed must lose its flag with its sprout, or CleanupRedo would delete it from under a
      // restored step.
      if (TQldSondalCel* seed = FindCel(Scene, leaf->SeedCel); seed && seed != leaf) seed->Undone = false;
      Restore(*leaf);
      return;
    }
    if ((state == "Seed" && leaf->SproutCmd == "Constant") || state == "Found" ||
        (state == "Script" && IsChunkCel(*leaf))) {
      Restore(*leaf);
      return;
    }
  }
}

void DeleteTopLeaf(TQuelda& Scene) {
  TQldSondalCel* top = TopCel(Scene);
  if (!top) return;
  top->Invalidate();
  const TQueldaRef topRef(top);
  if (top->CelState == "Sprout") {
    // A seed of a file written by hand may be the leaf itself, or hold it:
    // the leaf is deleted once, and only while it is still there.
    TQldSondalCel* seed = FindCel(Scene, top->SeedCel);
    if (seed && seed != top) {
      seed->Invalidate();
      TQuelda::DeleteItem(seed);
    }
  }
  if (TQuelda* t = topRef.Get()) TQuelda::DeleteItem(t);
  InvalidateLabel(TopCel(Scene));
}

void CleanupRedo(TQuelda& Scene) {
  TQuelda* org = Scene.FindByName("org");
  if (!org) return;
  for (TQuelda* q = org->FirstSibling(); q;) {
    // Taken before the deletion, as q may be freed by it.
    TQuelda* next = q->NextSibling();
    // Class and flag decide here, not the Id, and only this one row of siblings is looked at.
    if (auto* cel = dynamic_cast<TQldSondalCel*>(q); cel && cel->Undone) TQuelda::DeleteItem(cel);
    q = next;
  }
}

void AutoAlpha(TQuelda& Scene, bool White) {
  TQldSondalCel* top = TopCel(Scene);
  if (!top || !top->LabelText.empty()) return;
  TPixelMapARGB* map = top->GetPixelMap();
  if (!map) return;
  map->AlphaFromBrightness(White, true);
  // A change of the picture like any other: the next purge or save writes it.
  top->Modified = true;
  top->Invalidate();
}

TQldSondalCel* InsertChunkCel(TQuelda& Scene, const std::string& Name) {
  if (!Scene.FindByName("org")) return nullptr;
  if (!ChunkNameReadsBack(Name))
    throw EAssertionFailed("SondalLib: InsertChunkCel: the chunk name cannot be kept in the board file");
  TQldSondalCel* top = TopCel(Scene);
  const bool replace = top && IsChunkCel(*top);
  // Where the new chunk cel goes is known before the old one goes.
  TQuelda* place = replace ? TopCelFrom(Scene, PrevInTree(top)) : top;
  if (!place) place = Scene.FindByName("startingmark");
  if (!place || !place->Parent())
    throw EAssertionFailed("SondalLib: InsertChunkCel: the stack has neither a visible leaf nor a startingmark");
  if (replace) {
    top->Invalidate();
    TQuelda::DeleteItem(top);
  }
  TQldSondalCel* cel = PlaceLeaf(Scene, TQuelda::New<TQldSondalCel>());
  cel->MakeChunk(Name);
  // The new cel is the last visible leaf, so a chunk cel right after it is a hidden one, such as
  // one undone before. Left there, it would close a chunk holding nothing but itself.
  if (auto* next = AsLeaf(cel->NextSibling()); next && IsChunkCel(*next)) {
    next->Invalidate();
    TQuelda::DeleteItem(next);
  }
  cel->Refresh();
  return cel;
}

TQldSondalCel* AppendChunkCel(TQuelda& Scene, const std::string& Name) {
  TQuelda* org = Scene.FindByName("org");
  if (!org) return nullptr;
  if (!ChunkNameReadsBack(Name))
    throw EAssertionFailed("SondalLib: AppendChunkCel: the chunk name cannot be kept in the board file");
  TQueldaPtrOf<TQldSondalCel> owned = TQuelda::New<TQldSondalCel>();
  TQldSondalCel* cel = owned.get();
  // The end of the row, not the top leaf, is the place here: the cel lands behind hidden and
  // undone leaves too.
  TQuelda* last = org->LastSibling();
  last->Parent()->InsertAfter(owned.release(), last);
  cel->MakeChunk(Name);
  cel->Refresh();
  return cel;
}

void PrepareChunks(TQuelda& Scene) {
  // This pass must come before the next one. A seed of sharp "A" diffusion first hands its command
  // to the sprout, then becomes "nop" while the sprout becomes "Constant"; in the other order the
  // sprout would end up with "nop".
  for (TQuelda* q : Scene.GetTreeItems()) {
    TQldSondalCel* seed = AsLeaf(q);
    if (!seed || seed->CelState != "Seed" || seed->SproutCel.empty()) continue;
    if (TQldSondalCel* sprout = FindCel(Scene, seed->SproutCel)) sprout->SproutCmd = seed->SproutCmd;
  }
  for (TQuelda* q : Scene.GetTreeItems()) {
    TQldSondalCel* seed = AsLeaf(q);
    if (!seed || seed->CelState != "Seed" || seed->SproutCel.empty() || seed->Diffusion != 0 ||
        seed->DiffuseMode.find('A') == std::string::npos)
      continue;
    seed->SproutCmd = "nop";
    if (TQldSondalCel* sprout = FindCel(Scene, seed->SproutCel)) sprout->SproutCmd = "Constant";
  }
  {
    const TQlds items = Scene.GetTreeItems();
    // Starts at 2 so that the first pair is items 1 and 2, past the root. In a run of three chunk
    // cels the first and then the second become "nop", and the third alone still cuts. An item of
    // another kind between two chunk cels keeps both.
    for (size_t i = 2; i < items.size(); ++i) {
      TQldSondalCel* cel = AsLeaf(items[i]);
      TQldSondalCel* before = AsLeaf(items[i - 1]);
      if (cel && before && IsChunkCel(*cel) && IsChunkCel(*before)) before->SproutCmd = "nop";
    }
  }
  {
    const TQlds items = Scene.GetTreeItems();
    for (size_t i = 1; i < items.size(); ++i)
      if (TQldSondalCel* cel = AsLeaf(items[i]); cel && IsChunkCel(*cel) && cel->ChunkName == "tail")
        cel->SproutCmd = "nop";
  }
  {
    // Comes after the old tails were silenced. A "tail" at the very end has just become "nop", so
    // it counts as an ordinary last leaf and gets a fresh tail behind it.
    TQldSondalCel* last = AsLeaf(LastInTree(&Scene));
    if (last && !IsChunkCel(*last)) AppendChunkCel(Scene, "tail");
  }
  HideSproutedSeeds(Scene);
}

void HideSproutedSeeds(TQuelda& Scene) {
  for (TQuelda* q : Scene.GetTreeItems()) {
    TQldSondalCel* seed = AsLeaf(q);
    // FindCel walks the whole tree, so it is asked last. A seed whose sprout cannot be found stays
    // visible.
    if (seed && seed->IsVisible() && seed->CelState == "Seed" && !seed->SproutCel.empty() &&
        FindCel(Scene, seed->SproutCel))
      seed->SetVisible(false);
  }
}

int32_t CollectChunk(const TQlds& Items, TQuelda* Board, int32_t& Index, TChunk& Chunk) {
  Chunk = TChunk{};
  const auto n = static_cast<int64_t>(Items.size());
  // A negative Index reads as the end of the list: the chunk comes back empty and Index stays -1.
  int64_t i = Index < 0 ? n : Index;
  bool closed = false;
  for (; i < n; ++i) {
    TQldSondalCel* leaf = AsLeaf(Items[static_cast<size_t>(i)]);
    if (!leaf) continue;
    Chunk.Cels.emplace_back(leaf);
    if (IsChunkCel(*leaf)) {
      Chunk.Name = leaf->ChunkName;
      Chunk.Complete = true;
      closed = true;
      ++i;
      break;
    }
  }
  if (closed) {
    // With items root, a, b, chunk cel K, c, a call from 0 collects a, b and K and leaves Index at
    // 4; the next collects c alone and answers -1.
    Index = static_cast<int32_t>(i);
  } else {
    Chunk.Complete = !Chunk.Cels.empty();
    Index = -1;
  }
  Chunk.Board = TQueldaRef(Board);
  return Index;
}

TChunks GetChunks(TQuelda& Scene, TQuelda* Board) {
  TChunks chunks;
  const TQlds items = Scene.GetTreeItems();
  int32_t index = 0;
  while (index != -1) {
    TChunk chunk;
    CollectChunk(items, Board, index, chunk);
    // When a chunk cel is the last item, Index first lands on the list's size, and one more call
    // yields an empty chunk, which is dropped here.
    if (!chunk.Cels.empty()) chunks.push_back(std::move(chunk));
  }
  return chunks;
}

} // namespace SondalLib
