#pragma once
// Free pixel operations of the drawing board, all in place on pixel maps:
// the separable blur, bilinear sampling at sixteenth-pixel precision, a
// displacement filter along the brightness gradient of a height map,
// per-channel tone tables with a three-segment zig-zag curve, and two random
// smears in which short walkers carry colour across a cel.
//
// Rectangles are clipped to the maps they touch, and tables and rates keep
// to their ranges, so no call reads or writes outside a map. The smears draw
// from the program's one random generator, in the order given below, and
// must run on the main thread; the blur splits its lines over the row pool
// and joins before it returns.

#include <array>
#include <cstdint>

#include "foundation/pixelmap.h"

namespace SondalLow {

using TToneTable = std::array<uint8_t, 256>;

// A * (1 - T) + B * T.
double Lerp(double A, double B, double T);

// Every row, then every column, through three rounds of two-way recursive
// smoothing with the coefficient A (0 <= A < 1), lines padded with Radius
// black samples on each side. Only maps of 1 or 3 bytes per pixel change.
// Bands of lines run on the row pool; the result is the same bytes on any
// number of threads.
void Blur(TPixelMap& Map, int32_t Radius, float A);

// The colour at (X, Y) mixed from the four pixels around it with weights in
// sixteenths of a pixel (channel sums div 256). False, Colour untouched,
// when the position rounds to before the map or to its last column or row.
bool SampleBilinear(const TPixelMapRGB& Map, TColor& Colour, double X, double Y);

// Every pixel (x, y) of the inclusive rectangle (Left, Top)-(Right, Bottom),
// clipped to the height map and the destination, takes the source sampled
// at (x, y) moved along the Sobel-like gradient of the height map's
// brightness by strength^2 / 50000 (against it for a negative strength);
// where the sample is refused the pixel stays. The three maps may be one.
void Displace(const TPixelMapRGB& Source, const TPixelMapRGB& HeightMap, TPixelMapRGB& Dest, int32_t Left,
              int32_t Top, int32_t Right, int32_t Bottom, int32_t Strength);

// Red, green and blue of the W x H block at (X, Y), clipped to the map,
// through their tables (which may be one and the same).
void ApplyCurves(TPixelMapRGB& Map, const TToneTable& R, const TToneTable& G, const TToneTable& B, int32_t X,
                 int32_t Y, int32_t W, int32_t H);

// Up from 0 to 255 at P1, down to 0 at P2, up to 255 at 255 (rounded, halves
// to even). Outside 0 < P1 < P2 < 255 the table is left as it is.
void MakeZigZagCurve(TToneTable& Table, int32_t P1, int32_t P2);

// The zig-zag of 85 and 170 over every channel of the whole map.
void ZigZagTone(TPixelMapRGB& Map);

// (Width - 1 + Height - 1) div 2 + 1 walkers, each drawing its direction
// (Random(8)), row (Random(Height - 1)) and column (Random(Width - 1)),
// carry colour from pixel to pixel: at each step the pixel takes D/255 of
// the carried colour, then the carried colour P/255 of the pixel as it was;
// a walker turns round on meeting an edge of the paint or the map, and
// veers at random (Random(5)) after every step.
// SmearARGB carries alpha as well unless KeepAlpha.
void SmearARGB(TPixelMapARGB& Map, bool KeepAlpha, uint8_t P, uint8_t D);
// The colour channels only; a walker ends after 100 steps off the map.
void SmearColors(TPixelMapARGB& Map, uint8_t P, uint8_t D);

} // namespace SondalLow
