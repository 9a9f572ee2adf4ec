#pragma once
// Small helpers shared by the pixel-map tests: new maps, recognisable
// contents and whole-map comparisons.

#include <cstring>
#include <memory>
#include <vector>

#include "foundation/pixelmap.h"

namespace PixelMapTest {

template <class T>
std::unique_ptr<T> NewMap(int32_t W, int32_t H) {
  auto m = std::make_unique<T>();
  m->SetSize(W, H);
  return m;
}

// Byte i of the map := (Seed + i*37) & 255, so every block is recognisable.
inline void Pattern(TPixelMap& M, int Seed = 3) {
  for (int64_t i = 0; i < M.Size(); ++i) M.Bits()[i] = static_cast<uint8_t>(Seed + i * 37);
}

// The tests' reproducible random numbers: the next of the sequence from
// Seed (24 bits).
inline uint32_t Next(uint32_t& Seed) {
  Seed = Seed * 1664525u + 1013904223u;
  return Seed >> 8;
}

inline bool SameBytes(const TPixelMap& A, const TPixelMap& B) {
  return A.Size() == B.Size() && std::memcmp(A.Bits(), B.Bits(), static_cast<size_t>(A.Size())) == 0;
}

// The pixel's bytes as an integer (little-endian), for short comparisons.
inline uint32_t PixelOf(const TPixelMap& M, int32_t X, int32_t Y) {
  uint32_t v = 0;
  std::memcpy(&v, M.PixelAddr(X, Y), M.BytesPerPixel());
  return v;
}

// Row Y of a grey map.
inline std::vector<int> RowOf(const TPixelMapGray& M, int32_t Y = 0) {
  std::vector<int> v;
  for (int32_t x = 0; x < M.Width(); ++x) v.push_back(M.PixelAddr(x, Y)[0]);
  return v;
}

} // namespace PixelMapTest
