/*
 * Pins the exact integer results of the colour helpers: clamping, blending, gradients, random
 * jitter, compositing with alpha and HSV conversion. Expected values depend on how each helper
 * rounds. Jitter also depends on the random generator's seed, which is shared state, so its test
 * resets the seed before the calls whose draws matter.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "foundation/Color.h"
#include "foundation/Low.h"
#include "foundation/QueldeLow.h"

using namespace Color;

TEST(Color, PackingAndClamping) {
  EXPECT_EQ(RGBClamped(-5, 128, 300), RGB(0, 128, 255));
  const TColor c = RGBFromFloat(1.0, 0.999, -0.2);
  EXPECT_EQ(RedOf(c), 255);
  EXPECT_EQ(GreenOf(c), 255);
  EXPECT_EQ(BlueOf(c), 0);
  EXPECT_EQ(RedOf(RGBFromFloat(0.5, 0, 0)), 128);
  EXPECT_EQ(QueldeLow::FloatToByte(std::nan("")), 0);
  EXPECT_EQ(QueldeLow::FloatToByte(1e300), 255);
  // Red and blue trade places and the top byte is cleared, so 0xAA does not survive.
  EXPECT_EQ(QueldeLow::SwapRB(0xAA112233u), 0x00332211u);
}

TEST(Color, BlendAndGradient) {
  EXPECT_EQ(BlendByte(0, 255, 128), 128);
  EXPECT_EQ(BlendByte(10, 20, 999), 20);
  EXPECT_EQ(BlendByte(10, 20, -5), 10);
  EXPECT_EQ(BlendColor(RGB(0, 100, 200), RGB(255, 0, 100), 51), RGB(51, 80, 180));
  // The last argument counts the steps including both ends, so the divisor is one less: step 1 of
  // 3 gives 0 + 100 * 1 / 2 = 50.
  EXPECT_EQ(GradientByte(0, 100, 1, 3), 50);
  EXPECT_EQ(GradientByte(100, 0, 1, 4), 67);  // 100 + (-100*1) div 3, toward zero
  EXPECT_EQ(GradientByte(40, 200, 0, 1), 40);  // no division by zero
  EXPECT_EQ(GradientByte(40, 200, 3, 0), 40);
  EXPECT_EQ(GradientColor(RGB(0, 0, 0), RGB(30, 60, 90), 2, 4), RGB(20, 40, 60));
}

TEST(Color, JitterDrawsRedGreenBlueInOrder) {
  EXPECT_EQ(JitterColor(RGB(10, 20, 30), 0), RGB(10, 20, 30));
  Low::ResetRandomForTests(0);
  // Draws from seed 0: 1*2^-32, 134775814*2^-32 (0.0314), 3698175007*2^-32
  // (0.8610); each channel is 100 * (r + 0.5), rounded.
  const TColor c = JitterColor(RGB(100, 100, 100), 0.5);
  EXPECT_EQ(RedOf(c), 50);
  EXPECT_EQ(GreenOf(c), 53);
  EXPECT_EQ(BlueOf(c), 136);
  // The seed equals the third draw, which shows that exactly three numbers were taken, one per
  // channel.
  EXPECT_EQ(Low::RandSeed(), 3698175007u);
  // Amounts past 1 can push a channel below 0 or past 255: clamped.
  Low::ResetRandomForTests(0);
  EXPECT_EQ(JitterColor(RGB(200, 200, 200), 3), RGB(0, 0, 255));  // 200 * (6r - 2)
}

TEST(Color, ColorOverARGB) {
  const uint32_t below = ARGB(255, 0, 0, 0);
  const uint32_t above = ARGB(255, 200, 100, 50);
  EXPECT_EQ(ColorOverARGB(below, above, 0), below);
  EXPECT_EQ(ColorOverARGB(below, above, 1), above);
  EXPECT_EQ(ColorOverARGB(below, ARGB(0, 1, 2, 3), 1), below);
  // Half-transparent white over opaque black: a = 128, k = 127.
  const uint32_t mixed = ColorOverARGB(below, ARGB(128, 255, 255, 255), 1);
  EXPECT_EQ(AlphaOf(mixed), 255);
  EXPECT_EQ(RedOf(mixed), 128 * 255 / 255);
  // Over a transparent pixel the colour is the upper one.
  const uint32_t onClear = ColorOverARGB(ARGB(0, 9, 9, 9), ARGB(100, 200, 0, 0), 1);
  EXPECT_EQ(onClear, ARGB(100, 200, 0, 0));
  // Opacity past 1 is clamped, not wrapped.
  EXPECT_EQ(ColorOverARGB(below, above, 3.0), above);
}

TEST(Color, HSV) {
  uint8_t r = 7, g = 7, b = 7;
  HSVToRGB(0, 255, 255, r, g, b);
  EXPECT_EQ(r, 255);
  // The low channels are 255 - 255 * 255 / 256 = 255 - 254 = 1, so full saturation does not reach
  // 0.
  EXPECT_EQ(g, 1);
  EXPECT_EQ(b, 1);
  HSVToRGB(512, 255, 255, r, g, b);
  EXPECT_EQ(r, 1);
  EXPECT_EQ(g, 255);
  EXPECT_EQ(b, 1);
  HSVToRGB(0, 0, 77, r, g, b);
  EXPECT_EQ(r, 77);
  EXPECT_EQ(b, 77);
  r = g = b = 9;
  // Hues run from 0 to 1535, six sectors of 256; at 1536 the outputs keep their earlier values.
  HSVToRGB(1536, 255, 255, r, g, b);
  EXPECT_EQ(r, 9);
  EXPECT_EQ(g, 9);
  HSVToRGB(1280 + 128, 255, 200, r, g, b);  // sector 5: (V, p, down)
  EXPECT_EQ(r, 200);
  EXPECT_EQ(g, 200 - 200 * 255 / 256);
  EXPECT_EQ(b, 200 - (200 * 255 / 256) * 128 / 256);
}
