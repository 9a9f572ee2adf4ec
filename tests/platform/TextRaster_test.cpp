// The text rasteriser of the platform layer.

#include <gtest/gtest.h>

#include <QGuiApplication>

#include "platform/TextRaster.h"

namespace {

int Ink(const TextRaster::TMask& M, int32_t X0, int32_t Y0, int32_t X1, int32_t Y1) {
  int n = 0;
  for (int32_t y = Y0; y <= Y1; ++y)
    for (int32_t x = X0; x <= X1; ++x) n += M.At(x, y) > 128;
  return n;
}

} // namespace

TEST(TextRaster, MakesItsOwnApplicationAndDrawsWhereAsked) {
  ASSERT_TRUE(TextRaster::EnsureGuiApplication());
  EXPECT_NE(qobject_cast<QGuiApplication*>(QCoreApplication::instance()), nullptr);
  EXPECT_TRUE(TextRaster::EnsureGuiApplication());  // the same one again

  const TextRaster::TMask m = TextRaster::DrawText(200, 40, 50, 5, "HIJ", 20);
  ASSERT_EQ(m.Width, 200);
  ASSERT_EQ(m.Height, 40);
  EXPECT_EQ(Ink(m, 0, 0, 49, 39), 0);  // nothing left of X
  EXPECT_EQ(Ink(m, 0, 0, 199, 4), 0);  // nothing above Y
  EXPECT_GT(Ink(m, 50, 5, 120, 39), 40);
  // Capitals sit on the baseline, one ascent below the top of the cell: their
  // ink ends above the cell's bottom by about the descent.
  int lowest = 0;
  for (int32_t y = 0; y < 40; ++y)
    if (Ink(m, 0, y, 199, y) > 0) lowest = y;
  EXPECT_GT(lowest, 15);
  EXPECT_LT(lowest, 5 + 26);

  EXPECT_GT(Ink(TextRaster::DrawText(80, 30, 0, 0, "日本語", 20), 0, 0, 79, 29), 40);
  EXPECT_EQ(Ink(TextRaster::DrawText(80, 30, 0, 0, "", 20), 0, 0, 79, 29), 0);
  EXPECT_EQ(Ink(TextRaster::DrawText(80, 30, 0, 0, "x", 0), 0, 0, 79, 29), 0);
  EXPECT_TRUE(TextRaster::DrawText(0, 30, 0, 0, "x", 10).Coverage.empty());
  // Text beyond the mask is clipped, not written past it.
  const TextRaster::TMask clipped = TextRaster::DrawText(10, 10, -5, -8, "WWWWWWWW", 30);
  EXPECT_EQ(clipped.Coverage.size(), 100u);
}
