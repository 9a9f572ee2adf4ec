#pragma once
// The overlap push of the folder canvas's physics model, on plain circles:
// every picture is a circle (the centre of its group box, 0.55 times its
// diagonal), and two circles that overlap push each other apart. The push
// of a pair (i, j), j before i, goes to i and, negated, to j; the pushes are
// added up in the order of the loop over all such pairs (i ascending, then
// j ascending), which fixes every bit of the sums.
//
// OverlapPushes finds the candidate pairs through a uniform grid of cells
// over the circles' centres, then adds the pushes of the pairs that push in
// that same order, so its sums are bit for bit those of the plain loop
// (OverlapPushesAllPairs, kept as the reference), at a cost that grows with
// the number of circles and of overlapping pairs instead of all pairs.

#include <vector>

#include "foundation/QueldeGeometry.h"

namespace PhysicsOverlap {

struct TCircle {
  double X = 0;
  double Y = 0;
  double R = 0;
  bool Movable = true;  // pairs of two circles that do not move are skipped
};

// P scaled so that neither axis exceeds Limit: when |P.X| > Limit, P.Y is
// scaled by Limit / |P.X| and P.X becomes Limit with its sign; then the same
// for P.Y with the new values.
TPointF CapAxes(TPointF P, double Limit);

// The push of circle I away from circle J: none (false) when neither moves,
// when their centres lie R = I.R + J.R or more apart on an axis or in
// distance (values that are not finite never push). Else, with d their
// distance (0.001 for one centre), u = (I - J) / d and f = (R - d) / R
// limited to [0, 0.5], the push u x f x R capped per axis at 20.
bool PairPush(const TCircle& I, const TCircle& J, TPointF& P);

// Pushes[k] := the sum of the pushes circle k gets, by the loop over all
// pairs (reference).
void OverlapPushesAllPairs(const std::vector<TCircle>& Circles, std::vector<TPointF>& Pushes);
// The same sums through the grid.
void OverlapPushes(const std::vector<TCircle>& Circles, std::vector<TPointF>& Pushes);

} // namespace PhysicsOverlap
