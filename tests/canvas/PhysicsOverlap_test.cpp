// The overlap search through the grid against the plain loop over all
// pairs: the same sums to the bit on random scenes of many kinds, and the
// cap of a push.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "canvas/PhysicsOverlap.h"

using namespace PhysicsOverlap;

namespace {

struct TSceneKind {
  const char* what;
  int count;
  double spread;           // centres within [0, spread) on each axis
  double rMin, rMax;       // radii
  double hugeShare;        // share of circles ten times larger
  double unmovableShare;   // share of circles that do not move
  int spots;               // > 0: centres only on this many spots
  bool oddValues;          // some NaN, infinite and negative values
  double strayShare;       // share of circles thrown a thousand spreads away
};

std::vector<TCircle> RandomCircles(const TSceneKind& K, uint32_t Seed) {
  std::mt19937 gen(Seed);
  std::uniform_real_distribution<double> unit(0, 1);
  std::vector<TPointF> spots;
  for (int s = 0; s < K.spots; ++s) spots.push_back(TPointF{unit(gen) * K.spread, unit(gen) * K.spread});
  std::vector<TCircle> out;
  for (int k = 0; k < K.count; ++k) {
    TCircle c;
    if (spots.empty()) {
      c.X = unit(gen) * K.spread;
      c.Y = unit(gen) * K.spread;
    } else {
      const TPointF& s = spots[static_cast<size_t>(k) % spots.size()];
      c.X = s.X;
      c.Y = s.Y;
    }
    c.R = K.rMin + unit(gen) * (K.rMax - K.rMin);
    if (unit(gen) < K.hugeShare) c.R *= 10;
    c.Movable = unit(gen) >= K.unmovableShare;
    if (unit(gen) < K.strayShare) {
      c.X += 1000 * K.spread * (unit(gen) - 0.5);
      c.Y += 1000 * K.spread * (unit(gen) - 0.5);
    }
    out.push_back(c);
  }
  if (K.oddValues) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    out[1].X = nan;
    out[2].Y = inf;
    out[3].R = inf;
    out[4].R = -5;
    out[5].X = -inf;
    out[6].R = nan;
    out[7] = TCircle{1e300, 1e300, 1e300, true};
  }
  return out;
}

} // namespace

TEST(PhysicsOverlap, TheGridGivesTheSumsOfTheLoopOverAllPairsToTheBit) {
  for (const TSceneKind& k : {
           TSceneKind{"thumbnails on a crowded field", 2000, 4000, 40, 70, 0, 0.05, 0, false, 0},
           TSceneKind{"a few very large pictures among small ones", 800, 3000, 10, 60, 0.02, 0, 0, false, 0},
           TSceneKind{"many on a few spots (equal centres)", 300, 150, 30, 50, 0, 0.1, 7, false, 0},
           TSceneKind{"sparse over a wide field", 500, 1e7, 40, 60, 0, 0, 0, false, 0},
           TSceneKind{"half of them fixed", 600, 2000, 40, 70, 0, 0.5, 0, false, 0},
           TSceneKind{"values that are not finite or are negative", 400, 1500, 40, 70, 0.01, 0.05, 0, true, 0},
           TSceneKind{"two circles", 2, 50, 40, 40, 0, 0, 0, false, 0},
           TSceneKind{"a dense crowd with a few strays far away", 1500, 1500, 40, 70, 0, 0.05, 0, false, 0.01},
           TSceneKind{"radii from tiny to twice the mean", 1000, 2500, 0.5, 110, 0, 0, 0, false, 0},
       }) {
    for (uint32_t seed : {1u, 2u, 3u}) {
      SCOPED_TRACE(std::string(k.what) + ", seed " + std::to_string(seed));
      const std::vector<TCircle> circles = RandomCircles(k, seed);
      std::vector<TPointF> fast, plain;
      OverlapPushes(circles, fast);
      OverlapPushesAllPairs(circles, plain);
      ASSERT_EQ(fast.size(), plain.size());
      EXPECT_EQ(std::memcmp(fast.data(), plain.data(), fast.size() * sizeof(TPointF)), 0);
      size_t pushed = 0;
      for (const TPointF& p : plain) pushed += p.X != 0 || p.Y != 0;
      if (k.spread < 1e6) {
        EXPECT_GT(pushed, 0u) << "the scene should hold overlaps";
      }
      for (size_t i = 0; i < fast.size(); ++i) {
        EXPECT_TRUE(std::isfinite(fast[i].X) && std::isfinite(fast[i].Y)) << i;
        if (!(std::isfinite(fast[i].X) && std::isfinite(fast[i].Y))) break;
      }
    }
  }
}

TEST(PhysicsOverlap, APushIsCappedPerAxisKeepingItsDirection) {
  struct Case {
    const char* what;
    TPointF in;
    TPointF out;
  };
  for (const Case& k : {Case{"within the cap", {10, -5}, {10, -5}}, Case{"x beyond", {40, 10}, {20, 5}},
                        Case{"x beyond, negative", {-40, 10}, {-20, 5}}, Case{"y beyond", {10, -40}, {5, -20}},
                        // x capped first (y to 30), then y on the values left
                        Case{"both beyond", {60, 90}, {40.0 / 3, 20}}}) {
    SCOPED_TRACE(k.what);
    const TPointF got = CapAxes(k.in, 20);
    EXPECT_NEAR(got.X, k.out.X, 1e-12);
    EXPECT_NEAR(got.Y, k.out.Y, 1e-12);
  }
}
