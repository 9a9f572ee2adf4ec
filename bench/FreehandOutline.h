#pragma once
// A hand-drawn closed outline around the centre of a 1920 x 1080 screen,
// shared by the polygon benchmarks: a wobbly ellipse (or a star of Spikes
// spikes) with a little jitter, whose last segment runs through the middle
// of its first, so that the stroke closes.

#include <cmath>
#include <random>

#include "foundation/polygons.h"

namespace Bench {

inline void FreehandOutline(TPoly& P, int Points, int Spikes) {
  std::mt19937 gen(7);
  std::uniform_real_distribution<double> jitter(-1.5, 1.5);
  for (int i = 0; i < Points - 1; ++i) {
    const double a = 2 * M_PI * i / (Points - 1);
    double r = 1.0 + 0.06 * std::sin(5 * a) + 0.03 * std::sin(13 * a + 1);
    if (Spikes) r = 0.55 + 0.45 * std::fabs(std::sin(Spikes * a / 2));
    P.AddPoint(float(960 + 900 * r * std::cos(a) + jitter(gen)), float(540 + 500 * r * std::sin(a) + jitter(gen)));
  }
  const TPointF m{(P.Points[0].X + P.Points[1].X) / 2, (P.Points[0].Y + P.Points[1].Y) / 2};
  const TPointF e = P.Points.back();
  P.AddPoint(float(2 * m.X - e.X), float(2 * m.Y - e.Y));
}

} // namespace Bench
