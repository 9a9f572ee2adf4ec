#pragma once
// The index behind TQuelda::HitTest (items/QueldaHitTest.cpp): a still
// scene's hit candidates in the order in which they win, with a grid over
// their bounds, so that a point is tested against the few items whose
// bounds can hold it instead of the whole tree.
//
// A candidate is an item that the hit-test walk reaches (every item from
// the root down to it visible), whose paint z is a number not below the
// root's (others can never win over the root), and whose bounds are
// numbers. Winning order: paint z descending, then later pre-order first;
// the first candidate in that order whose bounds hold the point and whose
// AcceptsPointing takes it is the answer, which is exactly the item the walk
// ends with. The index holds raw item pointers and is valid only for the
// scene generation it was built at: any change that could move a pointer
// target (and every removal) counts a new generation first.

#include <cstdint>
#include <vector>

#include "foundation/QueldeGeometry.h"
#include "items/QueldaTree.h"

struct THitCandidate {
  TRectF Bounds;        // BoundsInF(root), normalised
  double Z = 0;         // GetPaintZ
  uint32_t Rank = 0;    // pre-order position in the walk
  TQuelda* Item = nullptr;
};

struct TQuelda::THitIndex {
  // Cells an item may span before it goes to the list of large items.
  static constexpr int64_t MaxSpan = 64;
  // Below this many candidates the list is scanned as it is.
  static constexpr size_t GridFrom = 24;

  uint64_t Generation = 0;
  std::vector<THitCandidate> Candidates;  // in winning order

  // The grid: Cols x Rows cells of CellW x CellH from (Left, Top); a point
  // or an edge outside falls into the nearest border cell, which keeps the
  // cell of every point inside a candidate's cell range.
  double Left = 0, Top = 0, CellW = 1, CellH = 1;
  int32_t Cols = 0, Rows = 0;
  std::vector<uint32_t> CellStart;  // Cols x Rows + 1 offsets into CellItems
  std::vector<uint32_t> CellItems;  // candidate numbers, ascending per cell
  std::vector<uint32_t> Large;      // candidates spanning more than MaxSpan cells, ascending
#ifndef NDEBUG
  // The candidates in pre-order, for the test build's check of every
  // indexed answer against the live tree.
  std::vector<THitCandidate> Snapshot;
#endif

  // The candidates of Root's tree; false when the tree cannot be indexed (an
  // item below the root roots a screen, whose visibility handler may answer
  // differently at any time).
  bool Build(TQuelda* Root);
  // The item the walk would answer for PtF (Root's coordinates); Root when
  // no candidate takes the point. Changed is set (and Root answered) when a
  // handler changed the scene while the candidates were asked, so that the
  // caller can ask again from the live tree.
  TQuelda* Find(TQuelda* Root, TPointF PtF, TPointingMsg* Msg, bool& Changed) const;

  int32_t ColOf(double X) const;
  int32_t RowOf(double Y) const;
};

namespace QueldaHitTest {

// The candidates of Root's tree in pre-order (Rank ascending), unsorted;
// false when the tree cannot be indexed (see THitIndex::Build).
bool CollectCandidates(TQuelda* Root, std::vector<THitCandidate>& Out);

} // namespace QueldaHitTest
