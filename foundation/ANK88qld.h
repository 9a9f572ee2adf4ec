#pragma once
// A tiny 8x7 bitmap font for labels drawn at screen resolution: tag markers,
// text drafters and pad captions. Each set pixel goes to OnPixel, so the
// caller decides how and where to paint it.

#include <cstdint>
#include <functional>
#include <string_view>

class TAnk88 {
public:
  static constexpr int32_t CellWidth = 8;
  static constexpr int32_t CellHeight = 7;

  // Called for every set pixel, rows top to bottom, columns left to right.
  std::function<void(int32_t X, int32_t Y)> OnPixel;

  // Draws C (upper-cased) with its top-left corner at (X, Y); characters
  // outside 32..96 after upper-casing draw nothing.
  void DrawChar(char C, int32_t X, int32_t Y) const;
  // Draws the characters of S (UTF-8) 8 pixels apart; a character outside
  // the font draws nothing and still takes its cell.
  void TextOut(std::string_view S, int32_t X, int32_t Y) const;
  // The cells TextOut takes for S: one per character.
  static int64_t CellCount(std::string_view S);

  // The 7 row bytes of a character (bit 7 leftmost), or nullptr when the font
  // has no glyph for it.
  static const uint8_t* Glyph(char C);
};
