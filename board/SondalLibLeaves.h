#pragma once
// Leaves, chunks, undo and redo (unit SondalLib). A painting on the drawing
// board is a stack of leaves (TQldSondalCel) in the board's scene, painted
// in tree order. These routines work on that scene, given by its root; the
// board's methods of the same names call them on its own scene.
//
// A leaf is an item of the scene (its root excluded) that is a
// TQldSondalCel whose Id begins with "cel". The top leaf is the last
// visible leaf in pre-order. A seed and the sprout grown from it (board/
// SondalLibDevelop.h) count as one step. A chunk cel is a leaf whose
// command is "Chunk"; the chunk cels divide the stack into the chunks that
// replay and breeding move between boards.
//
// Undo never deletes: an undone leaf is hidden and flagged Undone, and stays
// in its place until CleanupRedo (or a save) deletes the undone leaves. New
// leaves go right above the top leaf, so below undone leaves that lie
// higher. No leaf is lost by these operations except by DeleteTopLeaf and
// CleanupRedo, which delete what they say.

#include <cstdint>
#include <string>
#include <vector>

#include "board/SondalLibCel.h"
#include "items/QueldaTree.h"

namespace SondalLib {

// A run of the stack: the leaves after the previous chunk cel up to and
// including the next one (named by that chunk cel), or up to the end.
// Leaves and board are weak: a chunk kept across events reads nil for
// whatever was freed meanwhile.
struct TChunk {
  std::string Name;
  std::vector<TQueldaRef> Cels;
  TQueldaRef Board;
  bool Complete = false;
};
using TChunks = std::vector<TChunk>;

// Item as a leaf, or nil.
TQldSondalCel* AsLeaf(TQuelda* Item);
bool IsChunkCel(const TQldSondalCel& Leaf);

// The top leaf of the scene, or nil.
TQldSondalCel* TopCel(TQuelda& Scene);
// Links Leaf (free-standing) right after the top leaf, or, when no leaf is
// visible, right after the item named startingmark; a top leaf with a label
// (a chunk cel) is invalidated, as the new leaf covers it. Raises
// EAssertionFailed without either place (Leaf is freed).
TQldSondalCel* PlaceLeaf(TQuelda& Scene, TQueldaPtrOf<TQldSondalCel> Leaf);

// The top leaf hidden and flagged Undone, with its seed when it is a sprout.
void Undo(TQuelda& Scene);
// The lowest undone step that stands for itself comes back: a sprout (its
// seed unflagged, still hidden), a found leaf, a "Constant" seed or a chunk
// cel. Other undone seeds wait for their sprout.
void Redo(TQuelda& Scene);
// The top leaf deleted, with its seed when it is a sprout.
void DeleteTopLeaf(TQuelda& Scene);
// Every undone cel among the siblings of org (the children of the floating
// mat) deleted; nothing without org.
void CleanupRedo(TQuelda& Scene);
// The top leaf's alpha from its brightness, the old alpha kept as a factor:
// White makes white transparent (255 - min), else black (max). Nothing
// without a top leaf or on a chunk cel. The leaf is modified.
void AutoAlpha(TQuelda& Scene, bool White);

// A chunk cel named Name above the top leaf (or right after startingmark on
// a stack without a visible leaf); a chunk cel on top or right above is
// replaced by it. Nil without org. Raises EAssertionFailed, before anything
// changes, for a name the board file could not keep.
TQldSondalCel* InsertChunkCel(TQuelda& Scene, const std::string& Name);
// A chunk cel named Name after the last sibling of org; nil without org.
TQldSondalCel* AppendChunkCel(TQuelda& Scene, const std::string& Name);
// Tidies the stack before it is split: sprouts take their seeds' commands,
// seeds of sharp "A" diffusion become "nop" with "Constant" sprouts, of two
// adjacent chunk cels only the later counts, old "tail" chunk cels stop
// counting, a stack ending in a leaf gets a chunk cel "tail", and
// HideSproutedSeeds.
void PrepareChunks(TQuelda& Scene);
// Every visible seed whose sprout exists is hidden.
void HideSproutedSeeds(TQuelda& Scene);
// The chunk that starts at Items[Index] (Items: the scene's items in
// pre-order, its root first); Index moves past it, or becomes -1 at the
// end of the list. Returns Index.
int32_t CollectChunk(const TQlds& Items, TQuelda* Board, int32_t& Index, TChunk& Chunk);
// Every chunk of the stack that holds a leaf, in stack order; undone and
// hidden leaves belong to their chunks like the others.
TChunks GetChunks(TQuelda& Scene, TQuelda* Board);

} // namespace SondalLib
