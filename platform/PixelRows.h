#pragma once
// Row conversions between the pixel layouts the program keeps (three bytes a
// pixel: blue, green, red) and the one windows show (Qt's RGB32: blue,
// green, red, 255). Shared by the paint box window, which converts its frame
// straight onto the window's backing store, and by frames kept in four
// bytes. Free of Qt; picks the widest vector unit the processor has once.

#include <cstddef>
#include <cstdint>

namespace PixelRows {

// N pixels of blue, green, red bytes at S to blue, green, red, 255 at D.
// Reads exactly 3 * N bytes and writes exactly 4 * N; S and D must not
// overlap.
void ExpandBgrToBgrx(const uint8_t* S, uint8_t* D, size_t N);

} // namespace PixelRows
