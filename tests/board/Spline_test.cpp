// Blending tables and mesh splines: exact rows of the three bases at dyadic
// steps, tensor weights, a plane and node values reproduced, size checks.

#include <gtest/gtest.h>

#include <array>
#include <limits>

#include "board/Spline.h"
#include "foundation/Low.h"

namespace {

using TRow = TBlendingTable::TRow;

} // namespace

// Every weight and step here is a sum of small powers of two, so floats hold it exactly and the
// rows can be compared with EXPECT_EQ instead of a tolerance.
TEST(BlendingTable, CatmullRomRowsAtQuarterSteps) {
  const TBlendingTable t(TBlendingTable::CatmullRom, 4);
  EXPECT_EQ(t.N(), 4);
  // Four steps need five rows, since both t = 0 and t = 1 are stored: 5 rows x 4 floats x 4 bytes
  // = 80.
  EXPECT_EQ(t.Size(), 80);
  // Row i holds the weights at t = i / 4. For i = 1 the first weight is (-t^3 + 2t^2 - t) / 2 =
  // (-0.015625 + 0.125 - 0.25) / 2 = -0.0703125. The end rows pick out the second and third
  // control alone, and row 4 - i is row i reversed.
  const std::array<TRow, 5> want = {{{0, 1, 0, 0},
                                     {-0.0703125f, 0.8671875f, 0.2265625f, -0.0234375f},
                                     {-0.0625f, 0.5625f, 0.5625f, -0.0625f},
                                     {-0.0234375f, 0.2265625f, 0.8671875f, -0.0703125f},
                                     {0, 0, 1, 0}}};
  for (int32_t i = 0; i <= 4; ++i) EXPECT_EQ(t.Row(i), want[static_cast<size_t>(i)]) << "row " << i;
}

TEST(BlendingTable, BSplineAndBernsteinEnds) {
  const TBlendingTable bs(TBlendingTable::BSpline, 8);
  EXPECT_EQ(bs.Row(0), (TRow{1.0f / 6, 4.0f / 6, 1.0f / 6, 0}));
  // The last row is the first moved along by one control, which is what makes neighbouring spans
  // meet.
  EXPECT_EQ(bs.Row(8), (TRow{0, 1.0f / 6, 4.0f / 6, 1.0f / 6}));
  for (int32_t i = 0; i <= 8; ++i) {
    const TRow& r = bs.Row(i);
    // Sixths have no exact binary form, so the sum gets a tolerance.
    EXPECT_NEAR(r[0] + r[1] + r[2] + r[3], 1.0f, 1e-6f) << "row " << i;
  }
  const TBlendingTable bz(TBlendingTable::Bernstein, 4);
  EXPECT_EQ(bz.Row(0), (TRow{1, 0, 0, 0}));
  EXPECT_EQ(bz.Row(4), (TRow{0, 0, 0, 1}));
  // t = 1/2: (1, 3, 3, 1) / 8.
  EXPECT_EQ(bz.Row(2), (TRow{0.125f, 0.375f, 0.375f, 0.125f}));
}

TEST(BlendingTable, UnknownKindsWeighNothing) {
  for (uint8_t kind : {3, 7, 255}) {
    // Unlike a bad size, an unknown kind must not throw; it gives a table of zero weights.
    const TBlendingTable t(kind, 3);
    for (int32_t i = 0; i <= 3; ++i) EXPECT_EQ(t.Row(i), (TRow{0, 0, 0, 0}));
    const TBlendingTable2d t2(kind, 2, 2);
    std::array<float, 16> c{};
    // Non-zero controls make sure that a zero result comes from the weights.
    c.fill(5.0f);
    std::array<float, 9> out{};
    // Prefilling with -1 shows that Evaluate writes all 3 x 3 points rather than leaving some
    // alone.
    out.fill(-1.0f);
    t2.Evaluate(c, out.data());
    for (float v : out) EXPECT_EQ(v, 0.0f);
  }
}

TEST(BlendingTable, SizesAreCheckedBeforeAllocating) {
  EXPECT_THROW(TBlendingTable(1, 0), EAssertionFailed);
  EXPECT_THROW(TBlendingTable(1, -3), EAssertionFailed);
  // The row count N + 1 would overflow int32_t here.
  EXPECT_THROW(TBlendingTable(1, std::numeric_limits<int32_t>::max()), EAssertionFailed);
  EXPECT_THROW(TBlendingTable2d(1, 4, 0), EAssertionFailed);
  // Each count is fine alone, but 100001 x 100001 entries of 64 bytes are far beyond int32_t.
  EXPECT_THROW(TBlendingTable2d(1, 100000, 100000), EAssertionFailed);
  // Each set spoils one argument in turn; the last has only positive ones, but 2^20 x 2^20 cells
  // overflow a 32-bit product.
  for (auto args : std::array<std::array<int32_t, 5>, 6>{{{0, 1, 1, 4, 4},
                                                          {4, 0, 1, 4, 4},
                                                          {4, 1, -1, 4, 4},
                                                          {4, 1, 1, 0, 4},
                                                          {4, 1, 1, 4, -2},
                                                          {4, 1 << 20, 1 << 20, 4, 4}}})
    EXPECT_THROW(TMeshSpline(args[0], args[1], args[2], args[3], args[4]), EAssertionFailed)
        << args[0] << " " << args[1] << " " << args[2] << " " << args[3] << " " << args[4];
}

TEST(BlendingTable2d, TensorWeightsAndEvaluation) {
  const TBlendingTable2d t(TBlendingTable::CatmullRom, 2, 4);
  // (2 + 1) x (4 + 1) entries, each with 16 float weights, or 64 bytes.
  EXPECT_EQ(t.EntryCount(), 15);
  EXPECT_EQ(t.Size(), 15 * 64);
  // Entry (i = 1, j = 1): x at t = 1/2 (-1, 9, 9, -1)/16, y at t = 1/4.
  const auto& e = t.Entry(1 * 3 + 1);
  // Weight 4 * a + b is the x weight of column a times the y weight of row b, so the controls go
  // column by column while the entries go row by row.
  EXPECT_EQ(e[4 * 1 + 1], 0.5625f * 0.8671875f);
  EXPECT_EQ(e[4 * 0 + 3], -0.0625f * -0.0234375f);
  // Controls that depend on the column only: the row weights sum to 1, so
  // each point gives the x curve: 1, 2, 3, 4 over columns -> 2.5 at t = 1/2.
  std::array<float, 16> c{};
  for (int a = 0; a < 4; ++a)
    for (int b = 0; b < 4; ++b) c[static_cast<size_t>(4 * a + b)] = static_cast<float>(a + 1);
  std::array<float, 15> out{};
  t.Evaluate(c, out.data());
  for (int j = 0; j <= 4; ++j) {
    EXPECT_EQ(out[static_cast<size_t>(j * 3 + 0)], 2.0f);
    EXPECT_EQ(out[static_cast<size_t>(j * 3 + 1)], 2.5f);
    EXPECT_EQ(out[static_cast<size_t>(j * 3 + 2)], 3.0f);
  }
}

// Node values on a plane p x + q y + r: the ring lies on the plane, and so
// does every dense sample (exactly here: every weight and value is dyadic).
TEST(MeshSpline, ReproducesAPlane) {
  const int32_t cx = 5, cy = 3;
  TMeshSpline s(2, cx, cy, 4, 4);
  // Cells share their border samples: 5 x 4 + 1 = 21 across and 3 x 4 + 1 = 13 down.
  EXPECT_EQ(s.DenseW(), 21);
  EXPECT_EQ(s.DenseH(), 13);
  auto plane0 = [](double X, double Y) { return 3.5 * X - 2.25 * Y + 10; };
  auto plane1 = [](double X, double Y) { return -1.0 * X + 0.5 * Y - 4; };
  // Only the nodes are set; the ring around them is left to ComputeDense.
  for (int32_t y = 0; y <= cy; ++y)
    for (int32_t x = 0; x <= cx; ++x) {
      s.SetControl(0, x, y, static_cast<float>(plane0(x, y)));
      s.SetControl(1, x, y, static_cast<float>(plane1(x, y)));
    }
  s.ComputeDense();
  // Indices -1 and cells + 1 are the ring. Plane 0 has 10 and 13.5 at nodes (0, 0) and (1, 0), so
  // ring point (-1, 0) must continue the line to 6.5.
  for (int32_t y = -1; y <= cy + 1; ++y)
    for (int32_t x = -1; x <= cx + 1; ++x) {
      EXPECT_EQ(s.GetControl(0, x, y), static_cast<float>(plane0(x, y))) << x << "," << y;
      EXPECT_EQ(s.GetControl(1, x, y), static_cast<float>(plane1(x, y))) << x << "," << y;
    }
  for (int32_t y = 0; y < s.DenseH(); ++y)
    for (int32_t x = 0; x < s.DenseW(); ++x) {
      EXPECT_EQ(s.GetDense(0, x, y), static_cast<float>(plane0(x / 4.0, y / 4.0))) << x << "," << y;
      EXPECT_EQ(s.GetDense(1, x, y), static_cast<float>(plane1(x / 4.0, y / 4.0))) << x << "," << y;
    }
}

// Catmull-Rom passes through the nodes: with one cell the corners of the
// 5 x 5 dense grid are the four node values, and with many cells every node.
TEST(MeshSpline, PassesThroughTheNodes) {
  TMeshSpline one(1, 1, 1, 4, 4);
  one.SetControl(0, 0, 0, 1.0f);
  one.SetControl(0, 1, 0, 5.0f);
  one.SetControl(0, 0, 1, 2.0f);
  one.SetControl(0, 1, 1, 11.0f);
  one.ComputeDense();
  EXPECT_EQ(one.DenseW(), 5);
  EXPECT_EQ(one.DenseH(), 5);
  EXPECT_EQ(one.GetDense(0, 0, 0), 1.0f);
  EXPECT_EQ(one.GetDense(0, 4, 0), 5.0f);
  EXPECT_EQ(one.GetDense(0, 0, 4), 2.0f);
  EXPECT_EQ(one.GetDense(0, 4, 4), 11.0f);

  TMeshSpline many(1, 4, 3, 4, 4);
  for (int32_t y = 0; y <= 3; ++y)
    for (int32_t x = 0; x <= 4; ++x) many.SetControl(0, x, y, static_cast<float>((x * 7 + y * 13) % 10));
  many.ComputeDense();
  for (int32_t y = 0; y <= 3; ++y)
    for (int32_t x = 0; x <= 4; ++x)
      EXPECT_EQ(many.GetDense(0, 4 * x, 4 * y), static_cast<float>((x * 7 + y * 13) % 10)) << x << "," << y;
}

TEST(MeshSpline, OutOfRangeControlsAndSamples) {
  TMeshSpline s(2, 2, 2, 2, 2);
  s.SetControl(0, 3, 3, 9.0f);  // the last ring point
  EXPECT_EQ(s.GetControl(0, 3, 3), 9.0f);
  // Valid controls run from -1 to 3 on both axes and channels from 0 to 1; each triple of channel,
  // x and y breaks one of these limits by one.
  for (auto p : std::array<std::array<int32_t, 3>, 5>{{{0, 4, 0}, {0, -2, 0}, {0, 0, 4}, {2, 0, 0}, {-1, 0, 0}}}) {
    s.SetControl(p[0], p[1], p[2], 7.0f);
    EXPECT_EQ(s.GetControl(p[0], p[1], p[2]), 0.0f);
    // The dense grid is 5 x 5, so samples (1, 0) and (3, 4) of channel 0 lie on it; they read 0
    // because ComputeDense has not run.
    EXPECT_EQ(s.GetDense(p[0], p[1] + 3, p[2]), 0.0f);
  }
  // Nothing else was written.
  for (int32_t ch = 0; ch < 2; ++ch)
    for (int32_t y = -1; y <= 3; ++y)
      for (int32_t x = -1; x <= 3; ++x)
        EXPECT_EQ(s.GetControl(ch, x, y), ch == 0 && x == 3 && y == 3 ? 9.0f : 0.0f);
}
