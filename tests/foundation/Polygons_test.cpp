#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "foundation/Low.h"
#include "foundation/polygons.h"

namespace {

struct Px {
  int32_t X, Y;
  float C;
  friend bool operator==(const Px&, const Px&) = default;
};

// Collects what a fill reports.
struct Recorder {
  std::vector<Px> Pixels;
  void Attach(TPoly& P) {
    P.OnPixel = [this](const TPoint& Pt, float C) { Pixels.push_back({Pt.X, Pt.Y, C}); };
  }
  float At(int32_t X, int32_t Y) const {
    for (const Px& p : Pixels)
      if (p.X == X && p.Y == Y) return p.C;
    return -1;
  }
};

void AddAll(TPoly& P, std::initializer_list<TPointF> Pts) {
  for (const TPointF& p : Pts) P.AddPoint(float(p.X), float(p.Y));
}

// The fill worked out the plain way: per-row lists, every edge stepped row by
// row from its start, one row of accumulators per pixel row.
bool ReferenceFill(const TArrayOfPointF& Loop, const TRect& Clip, std::vector<Px>& Out) {
  const size_t n = Loop.size();
  if (n < 3) return false;
  std::vector<long> xs(n), ys(n);
  for (size_t i = 0; i < n; ++i) {
    xs[i] = long(std::nearbyint(16 * Loop[i].X)) + 7;
    ys[i] = long(std::nearbyint(16 * Loop[i].Y)) + 7;
  }
  const long top = 16L * Clip.Top, bottom = 16L * Clip.Bottom - 1;
  const long left = 16L * Clip.Left, right = 16L * Clip.Right - 1;
  const long minY = std::clamp(*std::min_element(ys.begin(), ys.end()), top, bottom);
  const long maxY = std::clamp(*std::max_element(ys.begin(), ys.end()), top, bottom);
  if (!(minY < maxY)) return false;
  std::vector<std::vector<long>> rows(size_t(maxY - minY + 1));
  auto record = [&](long x, long y) {
    if (y >= top && y <= bottom) rows[size_t(y - minY)].push_back(std::clamp(x, left, right));
  };
  size_t k = n - 1;
  while (ys[k] == ys[0]) --k;
  int prevDir = ys[0] > ys[k] ? 1 : -1;
  for (size_t e = 1; e <= n; ++e) {
    const size_t a = e - 1, b = e % n;
    if (ys[a] == ys[b]) continue;
    const int dir = ys[b] > ys[a] ? 1 : -1;
    if (dir != prevDir) record(xs[a], ys[a]);
    prevDir = dir;
    const long dx = std::labs(xs[b] - xs[a]), dy = std::labs(ys[b] - ys[a]);
    const long sx = xs[b] >= xs[a] ? 1 : -1;
    long err = (dx % dy) / 2, x = xs[a];
    for (long y = ys[a]; y != ys[b]; y += dir) {
      record(x, y);
      err += dx;
      while (err > dy) {
        x += sx;
        err -= dy;
      }
    }
  }
  for (auto& r : rows) {
    std::sort(r.begin(), r.end());
    if (r.size() % 2) ADD_FAILURE() << "odd row";
  }
  bool filled = false;
  for (long py = long(std::floor(minY / 16.0)); py <= long(std::floor(maxY / 16.0)); ++py) {
    const long y0 = std::max(minY, py * 16), y1 = std::min(maxY, py * 16 + 15);
    long cMin = std::numeric_limits<long>::max(), cMax = std::numeric_limits<long>::min();
    for (long y = y0; y <= y1; ++y) {
      const auto& r = rows[size_t(y - minY)];
      if (r.empty()) continue;
      if (r.front() < 0) return filled;
      cMin = std::min(cMin, long(std::floor(r.front() / 16.0)));
      cMax = std::max(cMax, long(std::floor((r.back() + 15) / 16.0)) + 1);
    }
    if (cMin > cMax) continue;
    std::vector<long> acc(size_t(cMax - cMin + 2), 0);
    for (long y = y0; y <= y1; ++y) {
      const auto& r = rows[size_t(y - minY)];
      for (size_t i = 0; i < r.size(); i += 2) {
        for (int side = 0; side < 2; ++side) {
          const long x = r[i + side], f = x % 16, c = x / 16 - cMin, sign = side ? -1 : 1;
          acc[size_t(c)] += sign * (15 - f);
          acc[size_t(c + 1)] += sign * f;
        }
      }
    }
    filled = true;
    long s = 0;
    for (long c = cMin; c <= cMax; ++c) {
      s += acc[size_t(c - cMin)];
      Out.push_back({int32_t(c), int32_t(py), float((s * 273) >> 8) / 255.0f});
    }
  }
  return true;
}

} // namespace

TEST(Polygons, SmoothPointsReflectAndDropRepeats) {
  TPoly p;
  p.AddSmoothPoint(0, 0);
  p.AddSmoothPoint(0, 0);  // fewer than two points: kept as given
  EXPECT_EQ(p.Points.size(), 2u);
  p.Clear();
  p.AddSmoothPoint(0, 0);
  p.AddSmoothPoint(10, 0);
  p.AddSmoothPoint(10, 10);
  ASSERT_EQ(p.Points.size(), 3u);
  EXPECT_EQ(p.Points[2], (TPointF{15, 5}));
  p.AddSmoothPoint(15, 5);  // the last point again
  EXPECT_EQ(p.Points.size(), 3u);

  TPoly line;
  for (int i = 0; i < 6; ++i) line.AddSmoothPoint(i * 2.5f, i * -1.5f);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(line.Points[i], (TPointF{i * 2.5, i * -1.5})) << i;

  // Computed in single precision: 0.1 is taken as the float nearest to it.
  TPoly fine;
  fine.AddSmoothPoint(0, 0);
  fine.AddSmoothPoint(0.1f, 0);
  fine.AddSmoothPoint(0.3f, 0);
  EXPECT_EQ(fine.Points[2].X, double((2.0f * 0.1f - 0.0f + 0.3f) / 2.0f));
}

TEST(Polygons, ClosedLoopSearchOrder) {
  TPoly p;
  TArrayOfPointF loop{{1, 1}};
  AddAll(p, {{0, 0}, {10, 0}, {5, 5}});
  p.GetClosedLoop(loop);
  EXPECT_TRUE(loop.empty());
  EXPECT_FALSE(p.LoopClosed);

  // Segment 0 is crossed by segments 3 and 5: the later one closes the loop.
  p.Clear();
  AddAll(p, {{0, 0}, {10, 0}, {10, 5}, {8, 5}, {8, -5}, {2, -5}, {2, 5}});
  p.GetClosedLoop(loop);
  EXPECT_EQ(loop, (TArrayOfPointF{{2, 0}, {10, 0}, {10, 5}, {8, 5}, {8, -5}, {2, -5}, {2, 0}}));
  EXPECT_TRUE(p.LoopClosed);

  // Segments 2 and 5 cross first in drawing order, but the search starts
  // from the beginning of the stroke: segment 0 with segment 7.
  p.Clear();
  EXPECT_FALSE(p.LoopClosed);
  AddAll(p, {{0, 0}, {100, 0}, {100, 20}, {60, 20}, {60, 40}, {80, 40}, {80, 10}, {20, 10}, {20, -10}});
  p.GetClosedLoop(loop);
  ASSERT_EQ(loop.size(), 9u);
  EXPECT_EQ(loop.front(), (TPointF{20, 0}));
  EXPECT_EQ(loop.back(), (TPointF{20, 0}));
  EXPECT_EQ(loop[1], (TPointF{100, 0}));

  // A figure eight: the first loop from the start of the stroke.
  p.Clear();
  AddAll(p, {{0, 0}, {10, 10}, {10, 0}, {0, 10}, {0, 20}, {10, 20}, {10, 12}, {-5, 12}});
  p.GetClosedLoop(loop);
  EXPECT_EQ(loop, (TArrayOfPointF{{5, 5}, {10, 10}, {10, 0}, {5, 5}}));
}

TEST(Polygons, LastSegmentCrossesLooksEightSegmentsBack) {
  auto make = [](int runPoints, TPointF a, TPointF b) {
    TPoly p;
    for (int i = 0; i < runPoints; ++i) p.AddPoint(float(i * 10), 0);
    p.AddPoint(float(a.X), float(a.Y));
    p.AddPoint(float(b.X), float(b.Y));
    return p;
  };
  // Ten points, the newest segment crosses segment 0 (8 back): found.
  EXPECT_TRUE(make(8, {5, 10}, {5, -10}).LastSegmentCrosses());
  // Ten points, it crosses segment 1 only (7 back): too recent.
  EXPECT_FALSE(make(8, {15, 10}, {15, -10}).LastSegmentCrosses());
  // Nine points: never.
  EXPECT_FALSE(make(7, {5, 10}, {5, -10}).LastSegmentCrosses());

  TRectF r;
  make(8, {5, 10}, {5, -10}).GetChangedBoundsF(r);
  EXPECT_EQ(r, (TRectF{0, -10, 70, 10}));
  make(8, {15, 10}, {12, -10}).GetChangedBoundsF(r);
  EXPECT_EQ(r, (TRectF{12, -10, 15, 10}));  // ordered, last two points

  TPoly few;
  few.GetChangedBoundsF(r);
  EXPECT_EQ(r, (TRectF{100000, 100000, -100000, -100000}));
  few.GetPointBoundsF(r);
  EXPECT_EQ(r, (TRectF{100000, 100000, -100000, -100000}));
  AddAll(few, {{1, 2}, {3, 4}});
  few.GetChangedBoundsF(r);
  EXPECT_EQ(r, (TRectF{3, 4, 3, 4}));
  few.GetPointBoundsF(r);
  EXPECT_EQ(r, (TRectF{1, 2, 3, 4}));
}

TEST(Polygons, OutlineIsClippedThenMapped) {
  TPoly p;
  std::vector<std::pair<TPointF, TPointF>> segs;
  AddAll(p, {{1, 1}, {5, 1}, {5, 4}});
  p.DrawOutline(false);  // no OnLine: nothing happens
  p.OnLine = [&](const TPointF& a, const TPointF& b) { segs.emplace_back(a, b); };
  p.DrawOutline(false);
  ASSERT_EQ(segs.size(), 3u);
  EXPECT_EQ(segs[0], std::make_pair(TPointF{5, 4}, TPointF{1, 1}));
  EXPECT_EQ(segs[1], std::make_pair(TPointF{1, 1}, TPointF{5, 1}));
  segs.clear();
  p.DrawOutline(true);
  EXPECT_EQ(segs.size(), 2u);

  // Clipping happens in stroke coordinates against the rectangle grown by
  // 0.5; the ends are then mapped.
  segs.clear();
  p.OnMap = [](const TPointF& P, TPointF& Q) { Q = TPointF{P.X * 2, P.Y * 2 + 1}; };
  p.SetClipRect(TRectF{0, 0, 10, 10});
  EXPECT_EQ(p.ClipRect, (TRectF{-0.5, -0.5, 10.5, 10.5}));
  EXPECT_EQ(p.PixelClip, (TRect{0, 1, 20, 21}));
  p.OutputLine(TPointF{-10, 5}, TPointF{5, 5});
  p.OutputLine(TPointF{-10, 5}, TPointF{-5, 5});  // wholly outside
  ASSERT_EQ(segs.size(), 1u);
  EXPECT_EQ(segs[0], std::make_pair(TPointF{-1, 11}, TPointF{10, 11}));
}

TEST(Polygons, FillSquareCoverage) {
  TPoly p;
  Recorder rec;
  rec.Attach(p);
  AddAll(p, {{2, 2}, {6, 2}, {6, 6}, {2, 6}, {2, 2}});
  EXPECT_FALSE(p.Fill());  // no clip set yet
  EXPECT_TRUE(rec.Pixels.empty());

  p.SetClipRect(TRectF{0, 0, 100, 100});
  ASSERT_TRUE(p.Fill());
  ASSERT_EQ(rec.Pixels.size(), 5u * 7u);
  // Rows 2..6, columns 2..8, left to right.
  for (int32_t y = 2, i = 0; y <= 6; ++y)
    for (int32_t x = 2; x <= 8; ++x, ++i) {
      EXPECT_EQ(rec.Pixels[i].X, x);
      EXPECT_EQ(rec.Pixels[i].Y, y);
    }
  for (int32_t y = 3; y <= 5; ++y) {
    EXPECT_FLOAT_EQ(rec.At(2, y), 8.0f / 15.0f);
    for (int32_t x = 3; x <= 5; ++x) EXPECT_EQ(rec.At(x, y), 1.0f);
    EXPECT_FLOAT_EQ(rec.At(6, y), 7.0f / 15.0f);
    EXPECT_EQ(rec.At(7, y), 0.0f);
    EXPECT_EQ(rec.At(8, y), 0.0f);
  }
  // Rows 2 and 6 hold 8 and 7 covered sub-rows.
  EXPECT_EQ(rec.At(4, 2), float((8 * 15 * 273) >> 8) / 255.0f);
  EXPECT_EQ(rec.At(4, 6), float((7 * 15 * 273) >> 8) / 255.0f);
  EXPECT_EQ(rec.At(2, 2), float((8 * 8 * 273) >> 8) / 255.0f);

  // Through a view transform: twice the size.
  Recorder big;
  p.OnMap = [](const TPointF& P, TPointF& Q) { Q = TPointF{P.X * 2, P.Y * 2}; };
  big.Attach(p);
  ASSERT_TRUE(p.Fill());
  EXPECT_EQ(big.At(5, 5), 1.0f);
  EXPECT_EQ(big.At(11, 11), 1.0f);
  EXPECT_EQ(big.At(13, 8), 0.0f);
}

TEST(Polygons, FillNeedsAClosedLoop) {
  TPoly p;
  Recorder rec;
  rec.Attach(p);
  p.SetClipRect(TRectF{0, 0, 50, 50});
  AddAll(p, {{2, 2}, {20, 2}});
  EXPECT_FALSE(p.Fill());
  AddAll(p, {{20, 20}, {10, 30}});  // never crosses itself
  EXPECT_FALSE(p.Fill());
  // A loop flat to within a sub-pixel row fills nothing.
  p.Clear();
  AddAll(p, {{0, 2}, {20, 2.01}, {20, 1.99}, {10, 2.02}, {10, 1.98}});
  EXPECT_FALSE(p.Fill());
  EXPECT_TRUE(rec.Pixels.empty());
  // With no OnPixel the fill still runs and reports success.
  p.OnPixel = nullptr;
  p.Clear();
  AddAll(p, {{2, 2}, {6, 2}, {6, 6}, {2, 6}, {2, 2}});
  EXPECT_TRUE(p.Fill());
}

TEST(Polygons, FillIsEvenOdd) {
  // A five-pointed star drawn in one stroke: its centre is wound twice.
  TPoly p;
  Recorder rec;
  rec.Attach(p);
  p.SetClipRect(TRectF{0, 0, 200, 200});
  const double cx = 100, cy = 100, r = 90;
  TPointF v[5];
  for (int i = 0; i < 5; ++i) {
    const double a = -M_PI / 2 + i * 4 * M_PI / 5;
    v[i] = TPointF{cx + r * std::cos(a), cy + r * std::sin(a)};
    p.AddPoint(float(v[i].X), float(v[i].Y));
  }
  // The last stroke runs just past the top point and crosses the first edge.
  p.AddPoint(float(v[0].X + 0.02 * (v[1].X - v[0].X) + 0.02 * (v[0].X - v[4].X)),
             float(v[0].Y + 0.02 * (v[1].Y - v[0].Y) + 0.02 * (v[0].Y - v[4].Y)));
  ASSERT_TRUE(p.Fill());
  EXPECT_EQ(rec.At(100, 100), 0.0f);  // centre: even
  EXPECT_EQ(rec.At(100, 25), 1.0f);   // upper point: odd
  EXPECT_EQ(rec.At(40, 82), 1.0f);    // left arm
}

TEST(Polygons, FillCoverageAddsUpToTheArea) {
  TPoly p;
  double sum = 0;
  p.OnPixel = [&](const TPoint&, float c) { sum += c; };
  p.SetClipRect(TRectF{0, 0, 300, 300});
  AddAll(p, {{10.3, 20.7}, {250.1, 40.2}, {120.6, 280.9}, {10.3, 20.7}});
  ASSERT_TRUE(p.Fill());
  const double area = 0.5 * std::fabs((250.1 - 10.3) * (280.9 - 20.7) - (120.6 - 10.3) * (40.2 - 20.7));
  EXPECT_NEAR(sum, area, area * 0.01);
}

TEST(Polygons, FillIsClippedToThePixelClip) {
  TPoly p;
  Recorder rec;
  rec.Attach(p);
  AddAll(p, {{-5, -5}, {20, -5}, {20, 20}, {-5, 20}, {-5, -5}});
  p.SetClipRect(TRectF{0, 0, 10, 10});
  ASSERT_TRUE(p.Fill());
  for (const Px& px : rec.Pixels) {
    EXPECT_GE(px.Y, 0);
    EXPECT_LE(px.Y, 9);
    EXPECT_GE(px.X, 0);
    EXPECT_LE(px.X, 11);
    if (px.X > 9) {
      EXPECT_EQ(px.C, 0.0f);
    }
  }
  EXPECT_EQ(rec.At(0, 0), 1.0f);
  EXPECT_EQ(rec.At(9, 9), 1.0f);
}

TEST(Polygons, FillStopsAtANegativeColumn) {
  TPoly p;
  Recorder rec;
  rec.Attach(p);
  p.SetClipRect(TRectF{-10, 0, 20, 20});
  // Left of column 0 from the first row on: nothing at all.
  AddAll(p, {{-4, 2}, {6, 2}, {6, 8}, {-4, 8}, {-4, 2}});
  EXPECT_FALSE(p.Fill());
  EXPECT_TRUE(rec.Pixels.empty());
  // The left edge leaves column 0 part way down: the rows above stay.
  p.Clear();
  AddAll(p, {{3, 1}, {8, 1}, {8, 9}, {-4, 9}, {3, 1}});
  EXPECT_TRUE(p.Fill());
  ASSERT_FALSE(rec.Pixels.empty());
  int32_t lastRow = 0;
  for (const Px& px : rec.Pixels) lastRow = std::max(lastRow, px.Y);
  EXPECT_GE(lastRow, 2);
  EXPECT_LT(lastRow, 8);
}

TEST(Polygons, FillMatchesPlainRowByRowFill) {
  std::mt19937 gen(12345);
  std::uniform_real_distribution<double> coord(-30, 70);
  const TRect clips[] = {{0, 0, 40, 40}, {5, 3, 25, 33}, {-8, -8, 30, 30}, {0, 0, 64, 64}};
  int compared = 0;
  for (int trial = 0; trial < 160; ++trial) {
    TPoly p;
    const int m = 3 + trial % 12;
    for (int i = 0; i < m; ++i) {
      // Half the strokes on whole and half pixels, to meet vertex rules often.
      double x = coord(gen), y = coord(gen);
      if (trial % 2) {
        x = std::round(x * 2) / 2;
        y = std::round(y * 2) / 2;
      }
      p.AddPoint(float(x), float(y));
    }
    // End through the middle of the first segment so that a loop closes.
    const TPointF mid{(p.Points[0].X + p.Points[1].X) / 2, (p.Points[0].Y + p.Points[1].Y) / 2};
    const TPointF end = p.Points.back();
    p.AddPoint(float(2 * mid.X - end.X), float(2 * mid.Y - end.Y));
    const TRect& clip = clips[trial % 4];
    p.SetClipRect(TRectF{double(clip.Left), double(clip.Top), double(clip.Right), double(clip.Bottom)});
    TArrayOfPointF loop;
    p.GetClosedLoop(loop);
    std::vector<Px> expected;
    const bool want = ReferenceFill(loop, clip, expected);
    Recorder rec;
    rec.Attach(p);
    EXPECT_EQ(p.Fill(), want) << trial;
    ASSERT_EQ(rec.Pixels, expected) << trial;
    compared += int(!expected.empty());
    // The row form reports the same pixels, one row per call.
    std::vector<Px> spans;
    int32_t lastY = std::numeric_limits<int32_t>::min();
    p.OnSpan = [&](int32_t Y, int32_t X, int32_t Count, const uint8_t* C) {
      EXPECT_GT(Y, lastY);
      lastY = Y;
      for (int32_t i = 0; i < Count; ++i) spans.push_back({X + i, Y, float(C[i]) / 255.0f});
    };
    EXPECT_EQ(p.Fill(), want) << trial;
    ASSERT_EQ(spans, expected) << trial;
  }
  EXPECT_GT(compared, 60);
}

TEST(Polygons, FillSurvivesExtremeCoordinates) {
  // Vertices far outside any map, or not numbers at all, must neither crash
  // nor overflow; the visible part still fills.
  TPoly p;
  Recorder rec;
  rec.Attach(p);
  p.SetClipRect(TRectF{0, 0, 50, 50});
  AddAll(p, {{0, -1e7}, {40, 40}, {0, 40}, {20, -1e7}});
  ASSERT_TRUE(p.Fill());
  EXPECT_EQ(rec.At(20, 35), 1.0f);
  EXPECT_EQ(rec.At(1, 0), 1.0f);

  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const TPointF odd[][4] = {{{-inf, 5}, {inf, 10}, {20, 40}, {-inf, 5}},
                            {{nan, 5}, {30, nan}, {20, 40}, {nan, 5}},
                            {{1e30, -1e30}, {-1e30, 1e30}, {1e30, 1e30}, {-1e30, -1e30}}};
  for (const auto& pts : odd) {
    p.Clear();
    for (const TPointF& q : pts) p.AddPoint(float(q.X), float(q.Y));
    p.AddPoint(float(pts[0].X), float(pts[0].Y));
    rec.Pixels.clear();
    p.Fill();
    for (const Px& px : rec.Pixels) EXPECT_TRUE(px.C >= 0 && px.C <= 1);
  }
  // A huge pixel clip does not overflow the sub-pixel rows.
  p.OnMap = nullptr;
  p.SetClipRect(TRectF{-3e9, -3e9, 3e9, 3e9});
  p.Clear();
  AddAll(p, {{2, 2}, {6, 2}, {6, 6}, {2, 6}, {2, 2}});
  rec.Pixels.clear();
  EXPECT_TRUE(p.Fill());
  EXPECT_EQ(rec.At(4, 4), 1.0f);
}
