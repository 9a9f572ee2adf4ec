// TQuelda::HitTest: the walk over the tree, and the index that answers for
// a still scene (items/QueldaHitIndex.h).
//
// The walk: Best := the root; in pre-order from the root, into the children
// of visible items only, every visible item whose BoundsInF(root) hold the
// point, whose AcceptsPointing takes it and whose paint z is at least
// Best's becomes Best. So the answer is the item of highest paint z among
// those that qualify, the later in pre-order on ties, and the root when none
// reaches the root's own z.
//
// The index: a pointer moving over a still scene asks the same question of
// the same tree again and again. After two tests at one scene generation the
// root keeps its candidates sorted in winning order with a grid over their
// bounds; a test then looks only at the candidates of the point's cell (and
// at the few large ones), and asks AcceptsPointing from the top down until
// one takes the point. A scene that keeps changing (an animation) is walked,
// as an index would be rebuilt for every test.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "items/OnScreen.h"
#include "items/QueldaHitIndex.h"
#include "items/QueldaTree.h"

namespace {

// Pre-order successor inside Root's subtree, going into Q's children only
// when Into is set.
TQuelda* NextVisited(const TQuelda* Root, TQuelda* Q, bool Into) {
  if (Into && Q->FirstChild()) return Q->FirstChild();
  while (Q != Root && !Q->NextSibling()) Q = Q->Parent();
  return Q == Root ? nullptr : Q->NextSibling();
}

bool Holds(const TRectF& N, TPointF P) { return N.Left <= P.X && P.X <= N.Right && N.Top <= P.Y && P.Y <= N.Bottom; }

bool AnyNaN(const TRectF& R) {
  return std::isnan(R.Left) || std::isnan(R.Top) || std::isnan(R.Right) || std::isnan(R.Bottom);
}

// A handler that changes the scene while the walk asks it (a cel that loads
// its picture and takes its size) makes the walk start again, a few times at
// most; a scene that changes at every question is then walked as it goes.
constexpr int MaxWalkRestarts = 3;

#ifndef NDEBUG
[[noreturn]] void StaleIndex(const TQuelda* Item) {
  std::fprintf(stderr,
               "hit index out of date: item %s \"%s\" changed (position, size, visibility, z or bounds) without "
               "TQuelda::SceneChanged()\n",
               Item ? std::string(Item->ClassKind()).c_str() : "?", Item ? Item->Name.c_str() : "");
  std::abort();
}

bool SameCandidate(const THitCandidate& A, const THitCandidate& B) {
  return A.Item == B.Item && A.Rank == B.Rank && A.Z == B.Z && A.Bounds.Left == B.Bounds.Left &&
         A.Bounds.Top == B.Bounds.Top && A.Bounds.Right == B.Bounds.Right && A.Bounds.Bottom == B.Bounds.Bottom;
}
#endif

} // namespace

namespace QueldaHitTest {

bool CollectCandidates(TQuelda* Root, std::vector<THitCandidate>& Out) {
  Out.clear();
  const double rootZ = Root->GetPaintZ();
  uint32_t rank = 0;
  for (TQuelda* q = Root; q; ++rank) {
    const bool visible = q->IsVisible();
    if (visible && q != Root) {
      if (q->Screen) return false;
      const double z = q->GetPaintZ();
      if (z >= rootZ) {
        const TRectF b = QueldeLow::NormalizeRectF(q->BoundsInF(Root));
        if (!AnyNaN(b)) Out.push_back(THitCandidate{b, z, rank, q});
      }
    }
    q = NextVisited(Root, q, visible);
  }
  return true;
}

} // namespace QueldaHitTest

// ---- The index ---------------------------------------------------------------------------------

int32_t TQuelda::THitIndex::ColOf(double X) const {
  const double f = std::floor((X - Left) / CellW);
  if (!(f > 0)) return 0;
  return f >= Cols - 1 ? Cols - 1 : static_cast<int32_t>(f);
}

int32_t TQuelda::THitIndex::RowOf(double Y) const {
  const double f = std::floor((Y - Top) / CellH);
  if (!(f > 0)) return 0;
  return f >= Rows - 1 ? Rows - 1 : static_cast<int32_t>(f);
}

namespace {

// The K-th smallest of the finite values of V (V is reordered); false when
// there is none.
bool FiniteRank(std::vector<double>& V, double Share, double& Out) {
  V.erase(std::remove_if(V.begin(), V.end(), [](double D) { return !std::isfinite(D); }), V.end());
  if (V.empty()) return false;
  const size_t k = std::min(V.size() - 1, static_cast<size_t>(static_cast<double>(V.size() - 1) * Share));
  std::nth_element(V.begin(), V.begin() + static_cast<ptrdiff_t>(k), V.end());
  Out = V[k];
  return true;
}

// Grid cells along one side of Extent for a grid of about Cells cells whose
// other side spans Other.
int32_t SideCells(double Extent, double Other, size_t Cells) {
  if (!(Extent > 0)) return 1;
  const double ratio = Other > 0 ? Extent / Other : static_cast<double>(Cells);
  const double n = std::sqrt(static_cast<double>(Cells) * ratio);
  if (!(n >= 1)) return 1;
  return n >= 1024 ? 1024 : static_cast<int32_t>(n);
}

} // namespace

bool TQuelda::THitIndex::Build(TQuelda* Root) {
  Generation = TQuelda::SceneGeneration();
  if (!QueldaHitTest::CollectCandidates(Root, Candidates)) return false;
  if (TQuelda::SceneGeneration() != Generation) return false;
#ifndef NDEBUG
  Snapshot = Candidates;
#endif
  std::sort(Candidates.begin(), Candidates.end(), [](const THitCandidate& A, const THitCandidate& B) {
    return A.Z != B.Z ? A.Z > B.Z : A.Rank > B.Rank;
  });
  Cols = Rows = 0;
  CellStart.clear();
  CellItems.clear();
  Large.clear();
  const size_t n = Candidates.size();
  if (n < GridFrom) return true;

  // The grid spans the bulk of the candidates: edges from the 2nd to the
  // 98th percentile, so that a few far or huge items (a mat) do not spread
  // the rest over one cell.
  std::vector<double> v;
  double l = 0, t = 0, r = 0, b = 0;
  auto edge = [&](double TRectF::*Edge, double Share, double& Out) {
    v.resize(n);
    for (size_t i = 0; i < n; ++i) v[i] = Candidates[i].Bounds.*Edge;
    return FiniteRank(v, Share, Out);
  };
  if (!edge(&TRectF::Left, 0.02, l) || !edge(&TRectF::Right, 0.98, r) || !edge(&TRectF::Top, 0.02, t) ||
      !edge(&TRectF::Bottom, 0.98, b))
    l = r = t = b = 0;
  const double w = r - l, h = b - t;
  Cols = SideCells(w, h, n);
  Rows = SideCells(h, w, n);
  Left = l;
  Top = t;
  CellW = w > 0 ? w / Cols : 1.0;
  CellH = h > 0 ? h / Rows : 1.0;

  const size_t cells = static_cast<size_t>(Cols) * static_cast<size_t>(Rows);
  CellStart.assign(cells + 1, 0);
  std::vector<uint8_t> large(n, 0);
  for (size_t i = 0; i < n; ++i) {
    const TRectF& c = Candidates[i].Bounds;
    const int32_t c0 = ColOf(c.Left), c1 = ColOf(c.Right), r0 = RowOf(c.Top), r1 = RowOf(c.Bottom);
    if (int64_t{c1 - c0 + 1} * (r1 - r0 + 1) > MaxSpan) {
      large[i] = 1;
      Large.push_back(static_cast<uint32_t>(i));
      continue;
    }
    for (int32_t y = r0; y <= r1; ++y)
      for (int32_t x = c0; x <= c1; ++x) ++CellStart[static_cast<size_t>(y) * Cols + x + 1];
  }
  for (size_t k = 0; k < cells; ++k) CellStart[k + 1] += CellStart[k];
  CellItems.resize(CellStart[cells]);
  std::vector<uint32_t> fill(CellStart.begin(), CellStart.end() - 1);
  for (size_t i = 0; i < n; ++i) {
    if (large[i]) continue;
    const TRectF& c = Candidates[i].Bounds;
    const int32_t c0 = ColOf(c.Left), c1 = ColOf(c.Right), r0 = RowOf(c.Top), r1 = RowOf(c.Bottom);
    for (int32_t y = r0; y <= r1; ++y)
      for (int32_t x = c0; x <= c1; ++x) CellItems[fill[static_cast<size_t>(y) * Cols + x]++] = static_cast<uint32_t>(i);
  }
  return true;
}

TQuelda* TQuelda::THitIndex::Find(TQuelda* Root, TPointF P, TPointingMsg* Msg, bool& Changed) const {
  Changed = false;
  if (std::isnan(P.X) || std::isnan(P.Y)) return Root;  // inside no bounds
  // Candidate I: the answer, nil to go on, or Root with Changed set.
  auto ask = [&](uint32_t I) -> TQuelda* {
    const THitCandidate& c = Candidates[I];
    if (!Holds(c.Bounds, P)) return nullptr;
    const bool took = c.Item->AcceptsPointing(c.Item->MapPointF(P, Root), Msg);
    if (TQuelda::SceneGeneration() != Generation) {
      Changed = true;
      return Root;
    }
    return took ? c.Item : nullptr;
  };
  if (Cols == 0) {
    for (uint32_t i = 0; i < Candidates.size(); ++i)
      if (TQuelda* q = ask(i)) return q;
    return Root;
  }
  // The point's cell and the large candidates, merged in winning order.
  const size_t cell = static_cast<size_t>(RowOf(P.Y)) * Cols + ColOf(P.X);
  const uint32_t* a = CellItems.data() + CellStart[cell];
  const uint32_t* aEnd = CellItems.data() + CellStart[cell + 1];
  const uint32_t* b = Large.data();
  const uint32_t* bEnd = b + Large.size();
  while (a != aEnd || b != bEnd) {
    const uint32_t i = (b == bEnd || (a != aEnd && *a < *b)) ? *a++ : *b++;
    if (TQuelda* q = ask(i)) return q;
  }
  return Root;
}

// ---- The hit test ------------------------------------------------------------------------------

TQuelda* TQuelda::WalkHitTest(TPointF PtF, TPointingMsg* Msg) {
  for (int attempt = 0;; ++attempt) {
    const uint64_t generation = FSceneGeneration;
    TQuelda* best = this;
    double bestZ = GetPaintZ();
    bool restart = false;
    for (TQuelda* q = this; q;) {
      const bool visible = q->IsVisible();
      if (visible && QueldeLow::PointInRectF(PtF, q->BoundsInF(this))) {
        const bool took = q->AcceptsPointing(q->MapPointF(PtF, this), Msg);
        if (attempt < MaxWalkRestarts && FSceneGeneration != generation) {
          restart = true;
          break;
        }
        if (took) {
          const double z = q->GetPaintZ();
          if (z >= bestZ) {
            best = q;
            bestZ = z;
          }
        }
      }
      q = NextVisited(this, q, visible);
    }
    if (!restart) return best;
  }
}

TQuelda* TQuelda::HitTest(TPointF PtF, TPointingMsg* Msg) {
  HitPointF = PtF;
  HitMsg = Msg;
  HitItem = this;
  TQuelda* best = this;
  // An invisible root hides its whole tree: the walk tests nothing.
  if (IsVisible()) {
    // The index is taken out while it is asked, so that a handler that runs
    // a hit test of its own meanwhile never pulls it away.
    THeadState& head = HeadState();
    std::unique_ptr<THitIndex> index = std::move(head.HitIndex);
    if (index && index->Generation != FSceneGeneration) index.reset();
    if (!index && head.HitWalkGeneration == FSceneGeneration) {
      index = std::make_unique<THitIndex>();
      if (!index->Build(this)) index.reset();
    }
    bool changed = true;
    if (index) {
#ifndef NDEBUG
      std::vector<THitCandidate> live;
      if (!QueldaHitTest::CollectCandidates(this, live)) StaleIndex(this);
      if (index->Generation == FSceneGeneration) {
        const size_t n = std::max(live.size(), index->Snapshot.size());
        for (size_t i = 0; i < n; ++i)
          if (i >= live.size() || i >= index->Snapshot.size() || !SameCandidate(live[i], index->Snapshot[i]))
            StaleIndex(i < live.size() ? live[i].Item : index->Snapshot[i].Item);
      }
#endif
      best = index->Find(this, PtF, Msg, changed);
    }
    if (changed) {
      best = WalkHitTest(PtF, Msg);
      head.HitWalkGeneration = FSceneGeneration;
    }
    if (index && !head.HitIndex && index->Generation == FSceneGeneration) head.HitIndex = std::move(index);
  }
  HitItem = best;
  HitMsg = nullptr;
  return best;
}
