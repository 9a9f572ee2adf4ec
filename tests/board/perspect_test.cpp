// The quadrilateral filler (spans worked by hand for convex, concave,
// self-crossing, one-row and clipped outlines; far corners), the homography
// solver on exact cases, the sampling of a destination pixel through the
// hooks and ClampCoord.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "board/perspect.h"

namespace {

// Records every hook: the corners, the span of each plotted row (pixels
// must come left to right without gaps) and the RowDone calls.
class TRecorder : public TFillSq {
public:
  std::vector<std::pair<int32_t, int32_t>> Corners;
  std::map<int32_t, std::pair<int32_t, int32_t>> Spans;  // row -> first, last pixel
  std::vector<std::array<int32_t, 4>> Rows;              // RowDone arguments
  std::vector<std::string> Order;                        // "corner" / "plot" / "row", in call order
  int64_t Pixels = 0;

  void Plot(int32_t X, int32_t Y) override {
    auto it = Spans.find(Y);
    if (it == Spans.end()) {
      Spans[Y] = {X, X};
    } else {
      EXPECT_EQ(X, it->second.second + 1) << "row " << Y;
      it->second.second = X;
    }
    ++Pixels;
    if (Order.empty() || Order.back() != "plot") Order.push_back("plot");
  }
  void RowDone(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2) override {
    Rows.push_back({X1, Y1, X2, Y2});
    Order.push_back("row");
  }
  void Corner(int32_t X, int32_t Y) override {
    Corners.emplace_back(X, Y);
    Order.push_back("corner");
  }
};

using TSpans = std::map<int32_t, std::pair<int32_t, int32_t>>;

struct TFillCase {
  const char* Name;
  std::array<int32_t, 8> Corners;
  std::array<int32_t, 4> Clip;  // left, top, right, bottom
  TSpans Want;
  bool RowHookCalls;  // RowDone once per plotted row
};

TSpans Rows(int32_t From, std::vector<std::pair<int32_t, int32_t>> Spans) {
  TSpans s;
  for (auto& p : Spans) s[From++] = p;
  return s;
}

const std::array<int32_t, 4> kDefaultClip = {0, 0, 10000, 10000};

} // namespace

// Each case worked by hand from the edge rules: an edge that continues
// into another edge running the same way stops one row short; the span of a
// row runs from the first to the last active edge in Top order, widened by
// 0.3 each side and rounded (halves to even).
TEST(FillSq, SpansOfOutlines) {
  const std::vector<TFillCase> cases = {
      {"rectangle", {0, 0, 10, 0, 10, 5, 0, 5}, kDefaultClip, Rows(0, {{0, 10}, {0, 10}, {0, 10}, {0, 10}, {0, 10}, {0, 10}}), true},
      // A single top vertex: both edges start at its X, so row 0 is that
      // one pixel.
      {"diamond",
       {5, 0, 10, 5, 5, 10, 0, 5},
       kDefaultClip,
       Rows(0, {{5, 5}, {4, 6}, {3, 7}, {2, 8}, {1, 9}, {0, 10}, {1, 9}, {2, 8}, {3, 7}, {4, 6}, {5, 5}}),
       true},
      // An arrowhead with its notch at (4, 5). The lower edges step by
      // 0.8 as a float (a hair above 0.8), so on rows 1 and 9 XA - 0.3 is
      // just above 0.5 and rounds to 1.
      {"arrowhead",
       {0, 0, 10, 5, 0, 10, 4, 5},
       kDefaultClip,
       Rows(0, {{0, 0}, {1, 2}, {1, 4}, {2, 6}, {3, 8}, {4, 10}, {3, 8}, {2, 6}, {1, 4}, {1, 2}, {0, 0}}),
       true},
      // A dart (concave, four edges active at once from the top row): only
      // the first and the last edge in Top order count, so the top row is
      // one pixel and the shape follows the left flank.
      {"dart",
       {0, 0, 5, 8, 10, 0, 5, 10},
       kDefaultClip,
       Rows(0, {{0, 0}, {0, 1}, {1, 2}, {1, 2}, {2, 3}, {2, 3}, {3, 4}, {3, 5}, {4, 5}, {4, 6}, {5, 5}}),
       true},
      // A bow tie: edges 0 and 3 bound every row, giving a right triangle.
      {"bow tie",
       {0, 0, 10, 10, 10, 0, 0, 10},
       kDefaultClip,
       Rows(0, {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}, {0, 6}, {0, 7}, {0, 8}, {0, 9}, {0, 10}}),
       true},
      // One row: from the least to the greatest corner X, even outside the
      // clip, and no RowDone.
      {"one row", {3, 7, 9, 7, -4, 7, 5, 7}, {0, 8, 5, 9}, Rows(7, {{-4, 9}}), false},
      // Rows outside the clip advance the edges all the same: rows 3 to 7
      // are those of the unclipped diamond, cut to columns 2..8.
      {"clipped diamond",
       {5, 0, 10, 5, 5, 10, 0, 5},
       {2, 3, 8, 7},
       Rows(3, {{2, 8}, {2, 8}, {2, 8}, {2, 8}, {2, 8}}),
       true},
      {"clipped rectangle", {-5, -5, 20, -5, 20, 3, -5, 3}, {0, 1, 4, 2}, Rows(1, {{0, 4}, {0, 4}}), true},
      {"outside the clip", {0, 0, 10, 0, 10, 5, 0, 5}, {20, 20, 30, 30}, {}, false},
  };
  for (const TFillCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TRecorder r;
    r.SetClip(c.Clip[0], c.Clip[1], c.Clip[2], c.Clip[3]);
    const auto& p = c.Corners;
    r.FillQuad(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]);
    EXPECT_EQ(r.Spans, c.Want);
    EXPECT_EQ(r.Corners, (std::vector<std::pair<int32_t, int32_t>>{{p[0], p[1]}, {p[2], p[3]}, {p[4], p[5]}, {p[6], p[7]}}));
    ASSERT_GE(r.Order.size(), 4u);
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(r.Order[i], "corner");
    if (c.RowHookCalls) {
      ASSERT_EQ(r.Rows.size(), c.Want.size());
      for (const auto& row : r.Rows) {
        ASSERT_TRUE(c.Want.count(row[1]));
        EXPECT_EQ(row, (std::array<int32_t, 4>{c.Want.at(row[1]).first, row[1], c.Want.at(row[1]).second, row[1]}));
      }
    } else {
      EXPECT_TRUE(r.Rows.empty());
    }
  }
}

// Clipping never moves a span: on the rows inside the clip, the clipped
// spans are the unclipped ones cut to the clip's columns, however the
// outline lies across the clip's edges.
TEST(FillSq, ClippedSpansAreCutUnclippedSpans) {
  uint32_t seed = 12345;
  auto next = [&seed](int32_t N) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int32_t>((seed >> 8) % static_cast<uint32_t>(N));
  };
  for (int k = 0; k < 200; ++k) {
    std::array<int32_t, 8> p{};
    for (auto& v : p) v = next(120) - 30;
    const int32_t l = next(60), t = next(60), r = l + next(40), b = t + next(40);
    TRecorder full, cut;
    full.SetClip(-1000, -1000, 1000, 1000);
    cut.SetClip(l, t, r, b);
    full.FillQuad(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]);
    cut.FillQuad(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]);
    if (full.Spans.size() == 1 && full.Rows.empty()) continue;  // one row: not clipped at all
    TSpans want;
    for (const auto& [y, s] : full.Spans) {
      if (y < t || y > b) continue;
      const int32_t a = std::max(s.first, l), z = std::min(s.second, r);
      if (a <= z) want[y] = {a, z};
    }
    EXPECT_EQ(cut.Spans, want) << "case " << k;
    for (const auto& row : cut.Rows) {
      EXPECT_GE(row[1], t);
      EXPECT_LE(row[1], b);
    }
  }
}

TEST(FillSq, RowHookAndEmptyRows) {
  TRecorder r;
  r.RowHook = false;
  r.FillQuad(0, 0, 4, 0, 4, 2, 0, 2);
  EXPECT_EQ(r.Spans.size(), 3u);
  EXPECT_TRUE(r.Rows.empty());
  // A clip narrower than the widening leaves a row without pixels, and its
  // RowDone still reports the (empty) span.
  TRecorder n;
  n.SetClip(5, 0, 3, 10);
  n.FillQuad(0, 0, 10, 0, 10, 1, 0, 1);
  EXPECT_TRUE(n.Spans.empty());
  EXPECT_EQ(n.Rows, (std::vector<std::array<int32_t, 4>>{{5, 0, 3, 0}, {5, 1, 3, 1}}));
}

// Corners from wild mesh tags are held to +-30000, so the walk is bounded;
// the hooks hear the held corners.
TEST(FillSq, FarCornersAreClamped) {
  const int32_t big = std::numeric_limits<int32_t>::max(), small = std::numeric_limits<int32_t>::min();
  TRecorder r;
  r.SetClip(0, 0, 99, 99);
  r.FillQuad(0, 0, big, 0, big, big, 0, 50);
  EXPECT_EQ(r.Corners[1], std::make_pair(30000, 0));
  EXPECT_EQ(r.Corners[2], std::make_pair(30000, 30000));
  EXPECT_EQ(r.Spans.size(), 100u);  // rows 0..99 inside the clip
  EXPECT_EQ(r.Spans.at(0), std::make_pair(0, 99));

  TRecorder line;
  line.FillQuad(small, 4, big, 4, 0, 4, 1, 4);
  EXPECT_EQ(line.Spans, Rows(4, {{-30000, 30000}}));
  EXPECT_EQ(line.Pixels, 60001);
}

TEST(ClampCoord, RoundsAndHoldsFarValues) {
  const std::vector<std::pair<float, int32_t>> cases = {
      {0.0f, 0},          {2.5f, 2},          {3.5f, 4},         {-2.5f, -2},      {-3.5f, -4},
      {1.4999f, 1},       {-0.6f, -1},        {99999.0f, 99999}, {100000.0f, 100000}, {-100000.0f, 100000},
      {-250000.0f, 100000}, {1e30f, 100000},  {std::numeric_limits<float>::infinity(), 100000},
      {-std::numeric_limits<float>::infinity(), 100000}, {std::nanf(""), 100000},
  };
  for (auto [v, want] : cases) EXPECT_EQ(perspect::ClampCoord(v), want) << v;
}

// ---- The homography ------------------------------------------------------------------

namespace {

std::array<float, 9> Solve(std::array<TPersPoint, 4> Src, std::array<TPersPoint, 4> Dst) {
  TPers p;
  p.SetQuads(Src, Dst);
  return p.H;
}

} // namespace

TEST(Pers, SolvesExactMappings) {
  TPers fresh;
  EXPECT_EQ(fresh.H, (std::array<float, 9>{}));
  EXPECT_EQ(fresh.Supersample, 2);
  const std::array<TPersPoint, 4> square = {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}};
  // Onto itself: a = e = 1, the rest 0.
  EXPECT_EQ(Solve(square, square), (std::array<float, 9>{1, 0, 0, 0, 1, 0, 0, 0, 1}));
  // Scaled 2 across and 3 down, and shifted by (5, -4).
  EXPECT_EQ(Solve({{{0, 0}, {20, 0}, {20, 30}, {0, 30}}}, square), (std::array<float, 9>{2, 0, 0, 0, 3, 0, 0, 0, 1}));
  // Shifted by (5, -4): exact but for a rounding trace in b.
  const auto shift = Solve({{{5, -4}, {15, -4}, {15, 6}, {5, 6}}}, square);
  const std::array<float, 9> want = {1, 0, 5, 0, 1, -4, 0, 0, 1};
  for (size_t k = 0; k < 9; ++k) EXPECT_NEAR(shift[k], want[k], 1e-7) << k;
  // SetMapping takes the source first.
  TPers m;
  m.SetMapping(0, 0, 20, 0, 20, 30, 0, 30, 0, 0, 10, 0, 10, 10, 0, 10);
  EXPECT_EQ(m.H, (std::array<float, 9>{2, 0, 0, 0, 3, 0, 0, 0, 1}));
}

TEST(Pers, MapsTheFourCornersOfAPerspectiveQuad) {
  const std::array<TPersPoint, 4> src = {{{12, 7}, {180, 30}, {150, 140}, {20, 100}}};
  const std::array<TPersPoint, 4> dst = {{{0, 0}, {100, 0}, {100, 80}, {0, 80}}};
  const auto h = Solve(src, dst);
  EXPECT_EQ(h[8], 1.0f);
  for (size_t k = 0; k < 4; ++k) {
    const double x = dst[k].X, y = dst[k].Y;
    const double w = h[6] * x + h[7] * y + h[8];
    EXPECT_NEAR((h[0] * x + h[1] * y + h[2]) / w, src[k].X, 1e-3) << k;
    EXPECT_NEAR((h[3] * x + h[4] * y + h[5]) / w, src[k].Y, 1e-3) << k;
  }
}

namespace {

// A TPers over a made-up source whose pixel (x, y) is x in byte 0, y in
// byte 1, and alpha 255 unless the point is in the Transparent set; every
// write is recorded.
class TProbe : public TPers {
public:
  int32_t W = 64, H2 = 64;
  std::vector<std::pair<int32_t, int32_t>> Reads;
  std::map<std::pair<int32_t, int32_t>, uint32_t> Writes;
  bool (*Transparent)(int32_t, int32_t) = nullptr;

  uint32_t ReadSource(int32_t X, int32_t Y) override {
    Reads.emplace_back(X, Y);
    if (X < 0 || Y < 0 || X >= W || Y >= H2) return 0;
    const uint32_t a = Transparent && Transparent(X, Y) ? 0u : 255u;
    return uint32_t(X) | uint32_t(Y) << 8 | a << 24;
  }
  void WritePixel(int32_t X, int32_t Y, uint32_t P) override { Writes[{X, Y}] = P; }
};

} // namespace

TEST(Pers, SamplesFromTheTopLeftCorner) {
  TProbe p;
  p.SetMapping(0, 0, 30, 0, 30, 30, 0, 30, 0, 0, 10, 0, 10, 10, 0, 10);  // source = 3 x destination
  p.Supersample = 1;
  p.PlotPixel(4, 7, false);
  EXPECT_EQ(p.Reads, (std::vector<std::pair<int32_t, int32_t>>{{12, 21}}));
  EXPECT_EQ(p.Writes.at({4, 7}), 12u | 21u << 8 | 255u << 24);
  // Three by three samples at offsets 0, 1/3, 2/3: source pixels 12..14
  // by 21..23, row by row; their mean is the middle one.
  p.Reads.clear();
  p.Supersample = 3;
  p.PlotPixel(4, 7, false);
  EXPECT_EQ(p.Reads, (std::vector<std::pair<int32_t, int32_t>>{
                         {12, 21}, {13, 21}, {14, 21}, {12, 22}, {13, 22}, {14, 22}, {12, 23}, {13, 23}, {14, 23}}));
  EXPECT_EQ(p.Writes.at({4, 7}), 13u | 22u << 8 | 255u << 24);
  // Identity at n = 3: offsets 1/3 round back, 2/3 round up: X, X, X + 1.
  p.Reads.clear();
  p.SetMapping(0, 0, 10, 0, 10, 10, 0, 10, 0, 0, 10, 0, 10, 10, 0, 10);
  p.PlotPixel(5, 2, false);
  EXPECT_EQ(p.Reads, (std::vector<std::pair<int32_t, int32_t>>{
                         {5, 2}, {5, 2}, {6, 2}, {5, 2}, {5, 2}, {6, 2}, {5, 3}, {5, 3}, {6, 3}}));
  // Means truncate: x (5+5+6)*3/9 = 5, y (2*6 + 3*3)/9 = 21/9 = 2.
  EXPECT_EQ(p.Writes.at({5, 2}), 5u | 2u << 8 | 255u << 24);
}

TEST(Pers, TransparentSamplesAreLeftOut) {
  TProbe p;
  p.Transparent = [](int32_t X, int32_t Y) { return !(X % 2 == 0 && Y % 2 == 0); };
  p.SetMapping(0, 0, 20, 0, 20, 20, 0, 20, 0, 0, 10, 0, 10, 10, 0, 10);  // source = 2 x destination
  p.Supersample = 2;
  // One opaque sample (even, even) among four: its colour and alpha whole.
  p.PlotPixel(3, 4, true);
  EXPECT_EQ(p.Writes.at({3, 4}), 6u | 8u << 8 | 255u << 24);
  // Without skipping, the transparent ones count: x (6+7+6+7)/4 = 6, y
  // (8+8+9+9)/4 = 8, alpha 255/4 = 63.
  p.PlotPixel(3, 4, false);
  EXPECT_EQ(p.Writes.at({3, 4}), 6u | 8u << 8 | 63u << 24);
  // All transparent: nothing written.
  p.Transparent = [](int32_t, int32_t) { return true; };
  p.Writes.clear();
  p.PlotPixel(3, 4, true);
  EXPECT_TRUE(p.Writes.empty());
}

TEST(Pers, NothingWithoutAMappingOrSamples) {
  TProbe p;  // all coefficients 0: w is 0 everywhere
  p.Supersample = 3;
  p.PlotPixel(1, 1, false);
  EXPECT_TRUE(p.Reads.empty());
  EXPECT_TRUE(p.Writes.empty());
  p.SetMapping(0, 0, 10, 0, 10, 10, 0, 10, 0, 0, 10, 0, 10, 10, 0, 10);
  p.Supersample = 0;
  p.PlotPixel(1, 1, false);
  EXPECT_TRUE(p.Writes.empty());
  // The base hooks: every sample reads $FFFFFFFF and is seen.
  TPers base;
  base.SetMapping(0, 0, 10, 0, 10, 10, 0, 10, 0, 0, 10, 0, 10, 10, 0, 10);
  base.FillQuad(0, 0, 3, 0, 3, 3, 0, 3);
  EXPECT_TRUE(base.SourceSeen);
}

// A wild corner (a tag dragged or read far away) overflows the products of
// the system and leaves NaN coefficients: every sample is then read far off
// the map, never at a real pixel such as (0, 0).
TEST(Pers, NaNMappingReadsNoRealPixel) {
  TProbe p;
  p.SetMapping(0, 0, 3e20f, 0, 10, 10, 0, 10, 0, 0, 3e20f, 0, 10, 10, 0, 10);
  for (size_t k = 0; k < 8; ++k) EXPECT_TRUE(std::isnan(p.H[k])) << k;
  for (int32_t n : {1, 2}) {
    p.Supersample = n;
    for (int32_t y = 0; y < 3; ++y)
      for (int32_t x = 0; x < 3; ++x) p.PlotPixel(x, y, false);
  }
  EXPECT_EQ(p.Reads.size(), 9u + 36u);
  for (auto [x, y] : p.Reads) EXPECT_EQ(std::make_pair(x, y), std::make_pair(100000, 100000));
}
