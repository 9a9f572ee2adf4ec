/*
 * Checks which pixels the 8-pixel-wide font plots for a given text, without a screen. Draw gathers
 * the coordinates reported through OnPixel, and GlyphPixels works out the same kind of list from
 * seven row bytes. The drawing tests compare the two as ordered vectors, so plotting order matters
 * as much as position.
 */
#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "foundation/ANK88qld.h"

namespace {

using Pixels = std::vector<std::pair<int, int>>;

Pixels Draw(std::string_view text, int x = 0, int y = 0) {
  Pixels out;
  TAnk88 font;
  font.OnPixel = [&](int32_t px, int32_t py) { out.emplace_back(px, py); };
  font.TextOut(text, x, y);
  return out;
}

Pixels GlyphPixels(const uint8_t rows[7], int x, int y) {
  Pixels out;
  // Bit 7 is the leftmost pixel: row byte 0x18 gives columns 3 and 4. Rows run downwards and
  // columns rightwards, the order TextOut must follow to compare equal.
  for (int r = 0; r < 7; ++r)
    for (int c = 0; c < 8; ++c)
      if (rows[r] & (0x80 >> c)) out.emplace_back(x + c, y + r);
  return out;
}

} // namespace

TEST(Ank88, GivenGlyphsAreExact) {
  const uint8_t a[7] = {0x18, 0x24, 0x42, 0x42, 0x7E, 0x42, 0x42};
  const uint8_t zero[7] = {0x3C, 0x42, 0x46, 0x5A, 0x62, 0x42, 0x3C};
  EXPECT_EQ(Draw("A", 3, 4), GlyphPixels(a, 3, 4));
  EXPECT_EQ(Draw("0"), GlyphPixels(zero, 0, 0));
  EXPECT_TRUE(Draw(" ").empty());
  EXPECT_TRUE(Draw("`").empty());
}

TEST(Ank88, LowerCaseIsCapitalsAndCellsAreEightApart) {
  Pixels ab = Draw("ab", 10, 0);
  Pixels expected = GlyphPixels(TAnk88::Glyph('A'), 10, 0);
  Pixels b = GlyphPixels(TAnk88::Glyph('B'), 18, 0);
  expected.insert(expected.end(), b.begin(), b.end());
  EXPECT_EQ(ab, expected);
}

TEST(Ank88, EveryGlyphIsDistinctAndInsideItsCell) {
  std::set<std::vector<uint8_t>> seen;
  for (int c = 33; c <= 95; ++c) {
    const uint8_t* rows = TAnk88::Glyph(static_cast<char>(c));
    ASSERT_NE(rows, nullptr) << c;
    std::vector<uint8_t> v(rows, rows + 7);
    EXPECT_NE(v, std::vector<uint8_t>(7, 0)) << "code " << c << " is blank";
    EXPECT_TRUE(seen.insert(v).second) << "code " << c << " repeats another glyph";
  }
  EXPECT_NE(TAnk88::Glyph('\\'), nullptr);  // the yen sign
}

TEST(Ank88, OutsideTheFontDrawsNothingButAdvances) {
  EXPECT_TRUE(Draw("{|}~\x7f\t").empty());
  // A non-ASCII character takes one cell.
  Pixels p = Draw("日A");
  // The character is three bytes in UTF-8 but advances one cell, so A lands at x = 8, not 24.
  EXPECT_EQ(p, GlyphPixels(TAnk88::Glyph('A'), 8, 0));
  TAnk88 silent;  // no handler: nothing happens
  silent.TextOut("ABC", 0, 0);
  silent.DrawChar('A', 0, 0);
}
