// The random smears of SondalLow.

#include "board/SondalLow.h"

#include <cstring>

namespace SondalLow {

namespace {

// Directions by number, clockwise from the upper left: (dx, dy).
constexpr int32_t kStep[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}};

// Colours only: the walker carries and lays down blue, green and red, never
// alpha, and ends after 100 steps off the map. Otherwise alpha travels as
// well unless KeepAlpha.
template <bool ColoursOnly>
void Smear(TPixelMapARGB& Map, bool KeepAlpha, uint32_t P, uint32_t D) {
  if (Map.IsEmpty()) return;
  const int32_t w = Map.Width(), h = Map.Height();
  const int32_t steps = (w - 1) + (h - 1);
  const int32_t walkers = steps / 2 + 1;
  const bool alphaToo = !ColoursOnly && !KeepAlpha;
  for (int32_t n = 0; n < walkers; ++n) {
    int32_t dir = Low::Random(8);
    int32_t y = Low::Random(h - 1);
    int32_t x = Low::Random(w - 1);
    uint8_t carried[4];
    std::memcpy(carried, Map.PixelAddr(x, y), 4);
    int32_t offMap = 0;
    for (int32_t s = 0; s < steps; ++s) {
      if (ColoursOnly && offMap >= 100) break;
      uint8_t alpha = 0;  // the pixel's alpha after the deposit; 0 off the map
      if (x >= 0 && y >= 0 && x < w && y < h) {
        uint8_t* px = Map.PixelAddr(x, y);
        uint8_t old[4];
        std::memcpy(old, px, 4);
        for (int c = 0; c < 3; ++c) {
          px[c] = static_cast<uint8_t>((old[c] * (255 - D) + D * carried[c] + 128) / 255);
          carried[c] = static_cast<uint8_t>((carried[c] * (255 - P) + P * old[c] + 128) / 255);
        }
        alpha = old[3];
        if (alphaToo) {
          alpha = static_cast<uint8_t>((old[3] * (255 - D) + D * carried[3]) / 255);
          px[3] = alpha;
          carried[3] = static_cast<uint8_t>((carried[3] * (255 - P) + P * alpha) / 255);
        }
        offMap = 0;
      }
      // At the edge of the paint or of the map the walker turns round once,
      // then goes on while it stays off.
      if (alpha == 0) {
        if (offMap == 0) dir = (dir + 4) % 8;
        ++offMap;
      }
      const int32_t r = Low::Random(5);
      if (r == 0) dir = (dir + 7) % 8;
      if (r == 4) dir = (dir + 1) % 8;
      x += kStep[dir][0];
      y += kStep[dir][1];
    }
  }
}

} // namespace

void SmearARGB(TPixelMapARGB& Map, bool KeepAlpha, uint8_t P, uint8_t D) { Smear<false>(Map, KeepAlpha, P, D); }

void SmearColors(TPixelMapARGB& Map, uint8_t P, uint8_t D) { Smear<true>(Map, true, P, D); }

} // namespace SondalLow
