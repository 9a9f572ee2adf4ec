#pragma once
// Dabs that the board's nibs (board/SondalLibNibs.h) and the scene painter's
// nibs (canvas/Sondal2LibNibs.h) lay the same way (unit SondalLib): the ink
// spread of the blot nibs and the smudge of the finger nibs. Each routine
// draws from the program's random generator in a fixed order, so a stroke
// paints the same pixels on every run; the callers draw their own numbers
// around them, each in its own order.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "foundation/Color.h"
#include "foundation/Low.h"
#include "foundation/pixelmap.h"

namespace SondalLib {

// The alpha an ink spread loses per step, by Round(PenSize): 1 200, 2 100,
// 3 50, 4 20, 5 8, 6 3, 7 2, 8 1; below 1 as 1, above 8 as 8.
int32_t BlotDecrement(double PenSize);

// The ink spread: ink creeps outward from a start pixel in a random two-way
// tree, weaker by a decrement at every step, and never paints over a pixel
// that holds more ink than it has left. One spread visits at most MaxVisits
// pixels, however large the nib.
//
// The walk is that of a recursion: a visit is counted; it stops when the
// count passed MaxVisits, when its level is below 1, outside the map, or
// where the map's alpha is above the level; else the pixel takes the ink's
// colour with the level as alpha, and two visits follow, one after the
// other, each one step away (Random(3) - 1 for x, then for y) with the level
// lowered by the decrement, the second only once everything the first led
// to is done. An explicit stack of painted pixels stands for the recursion,
// so the depth costs no machine stack; it holds at most MaxVisits frames and
// keeps its memory from one spread to the next.
class TInkSpread {
public:
  static constexpr int32_t MaxVisits = 2000;

  // Spreads C from the pixel (CX + OX, CY + OY) at Level (clamped to 255, a
  // byte's most) with the decrement D. Painted(x, y) is called for every
  // pixel painted, in order.
  template <class TPainted>
  void Spread(TPixelMapARGB& Target, int32_t CX, int32_t CY, int32_t OX, int32_t OY, int32_t Level, int32_t D,
              TColor C, TPainted&& Painted) {
    FVisits = 0;
    FStack.clear();
    if (Target.IsEmpty()) return;
    FStack.reserve(MaxVisits + 1);
    const uint8_t b = Color::BlueOf(C), g = Color::GreenOf(C), r = Color::RedOf(C);
    const int64_t w = Target.Width(), h = Target.Height();
    auto visit = [&](int32_t AX, int32_t AY, int32_t V) {
      ++FVisits;
      if (FVisits > MaxVisits || V < 1) return;
      const int64_t x = int64_t{CX} + AX, y = int64_t{CY} + AY;
      if (x < 0 || y < 0 || x >= w || y >= h) return;
      uint8_t* p = Target.PixelAddr(static_cast<int32_t>(x), static_cast<int32_t>(y));
      if (p[3] > V) return;
      p[0] = b;
      p[1] = g;
      p[2] = r;
      p[3] = static_cast<uint8_t>(V);
      Painted(static_cast<int32_t>(x), static_cast<int32_t>(y));
      FStack.push_back(TVisit{AX, AY, V, 0});
    };
    visit(OX, OY, std::min(Level, 255));
    while (!FStack.empty()) {
      TVisit& top = FStack.back();
      if (top.Children == 2) {
        FStack.pop_back();
        continue;
      }
      ++top.Children;
      const int32_t nx = top.OX + Low::Random(3) - 1;
      const int32_t ny = top.OY + Low::Random(3) - 1;
      visit(nx, ny, top.V - D);  // may reallocate: top is not used after this
    }
  }

  // Visits counted by the last spread (those past MaxVisits included).
  int32_t Visits() const { return FVisits; }

private:
  struct TVisit {
    int32_t OX = 0;
    int32_t OY = 0;
    int32_t V = 0;
    int32_t Children = 0;  // visits launched from here so far
  };
  int32_t FVisits = 0;
  std::vector<TVisit> FStack;
};

// The finger's buffers for a new stroke: Pick cleared to transparent black;
// a soft disc of grey 255 (radius R, soft width R / 2, strength 1) drawn
// into Mask at (HalfW, HalfH) over what it holds.
void PrepareFinger(TPixelMapARGB& Pick, TPixelMapGray& Mask, int32_t HalfW, int32_t HalfH, int32_t R);

// One smudge of the finger at (CX, CY) with radius R (nothing below 0):
// for every offset (dx, dy) of the square, rows outer, whose target pixel
// lies inside Target, one Random is drawn, and the weight is w := Random x
// Strength x m / 255, m the Mask grey at (HalfW + dx, HalfH + dy) (0 outside
// the mask). Where w > 0, with c the target pixel and k the Pick pixel at the
// same mask place:
// - PickUp: k := c, the target unchanged;
// - else colour and alpha flow both ways: a1 := Round(c.A w), the pick's
//   colour := (c a1 + k k.A) div (a1 + k.A); b1 := Round(k.A w), the
//   target's colour := (c c.A + k b1) div (c.A + b1) (each unchanged over a
//   zero sum); t := Round((c.A - k.A) w), the pick's alpha k.A + t and the
//   target's c.A - t.
// A Strength past 1 acts as 1, so no weight passes a byte. Draws is scratch
// kept by the caller between smudges.
void FingerSmudge(TPixelMapARGB& Target, TPixelMapARGB& Pick, const TPixelMapGray& Mask, int32_t HalfW,
                  int32_t HalfH, int32_t R, int32_t CX, int32_t CY, double Strength, bool PickUp,
                  std::vector<double>& Draws);

} // namespace SondalLib
