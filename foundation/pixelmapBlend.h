#pragma once
// Inline per-pixel blends of the four pixel-map formats, shared by
// TPixelMap::BlendPixel and the drawing primitives. A blend object captures
// the map's memory, size and one colour, so that the primitives' inner loops
// call no virtual function: each primitive picks the blend for the map's
// format once (WithBlend) and runs a loop instantiated for it.

#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

// Code between PIXELMAP_AVX2_BEGIN and PIXELMAP_AVX2_END is compiled for
// AVX2 (every function declared there, templates too), for x86-64 under g++
// and clang; it is called only where HasAvx2() holds. Only code that exists
// for that part alone goes there: anything it shares with the rest of the
// program stays outside, compiled for the plain processor.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define PIXELMAP_AVX2 1
#if defined(__clang__)
#define PIXELMAP_AVX2_BEGIN _Pragma("clang attribute push(__attribute__((target(\"avx2\"))), apply_to = function)")
#define PIXELMAP_AVX2_END _Pragma("clang attribute pop")
#else
#define PIXELMAP_AVX2_BEGIN _Pragma("GCC push_options") _Pragma("GCC target(\"avx2\")")
#define PIXELMAP_AVX2_END _Pragma("GCC pop_options")
#endif
#endif

#include "foundation/pixelmap.h"

namespace pixelmap::detail {

#if defined(PIXELMAP_AVX2)
// Whether the processor runs AVX2, asked once.
inline bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
#endif

// Round half to even of a finite value inside the int32 range.
inline int32_t RoundEven(double X) {
#if defined(__SSE2__)
  return _mm_cvtsd_si32(_mm_set_sd(X));  // default rounding mode: nearest, ties to even
#else
  return static_cast<int32_t>(std::nearbyint(X));
#endif
}

// round(65535 * Alpha) with Alpha clamped to 0..1 (NaN gives 0).
inline int32_t WeightOf(float Alpha) {
  if (!(Alpha > 0.0f)) return 0;
  if (Alpha >= 1.0f) return 65535;
  return RoundEven(65535.0 * static_cast<double>(Alpha));
}

// round(255 * Opacity) as a byte, Opacity clamped to 0..1 (NaN gives 0).
inline uint32_t OpacityByte(float Opacity) {
  if (!(Opacity > 0.0f)) return 0;
  if (Opacity >= 1.0f) return 255;
  return static_cast<uint32_t>(RoundEven(255.0 * static_cast<double>(Opacity)));
}

// X div 65535 for any 32-bit X, by multiplication (checked for every X):
// (X * kDiv65535) shr 47.
inline constexpr uint64_t kDiv65535 = 0x80008001;
inline uint32_t Div65535(uint32_t X) { return static_cast<uint32_t>((X * kDiv65535) >> 47); }

// Exact N div D for 0 < D <= 510 and N <= 255 * 510 (the painting blend's
// colour mix): N * ceil(2^32 / D) shr 32. The error term N * (ceil(2^32/D)*D
// - 2^32) stays below N * D <= 2^27, far under 2^32, so no quotient is off.
struct TReciprocals {
  uint64_t Of[511]{};
  constexpr TReciprocals() {
    for (uint64_t d = 1; d < 511; ++d) Of[d] = ((uint64_t{1} << 32) + d - 1) / d;
  }
};
inline constexpr TReciprocals kReciprocals{};
inline uint32_t DivSmall(uint32_t N, uint32_t D) { return static_cast<uint32_t>((N * kReciprocals.Of[D]) >> 32); }

// The pixel memory of a map, with an unsigned bounds test.
struct TPlane {
  uint8_t* Bits = nullptr;
  size_t RowBytes = 0;
  uint32_t Width = 0;
  uint32_t Height = 0;

  explicit TPlane(TPixelMap& M)
      : Bits(M.Bits()), RowBytes(M.RowBytes()), Width(static_cast<uint32_t>(M.IsEmpty() ? 0 : M.Width())),
        Height(static_cast<uint32_t>(M.IsEmpty() ? 0 : M.Height())) {}
  // Address of pixel (X, Y) of Stride bytes, or nullptr outside the map.
  uint8_t* At(int32_t X, int32_t Y, unsigned Stride) const {
    if (static_cast<uint32_t>(X) >= Width || static_cast<uint32_t>(Y) >= Height) return nullptr;
    return Bits + static_cast<size_t>(Y) * RowBytes + static_cast<size_t>(X) * Stride;
  }
};

// Channels bytes starting at byte Offset of pixels Stride bytes wide, each
// := (old*(65535-W) + colour*W) div 65535 (the colour itself at W = 65535).
// RGB, Gray, the colour of ARGB (ChannelMode 1) and its alpha (mode 2).
template <unsigned Stride, unsigned Channels, unsigned Offset>
struct TByteBlend {
  TPlane P;
  uint8_t C[Channels]{};
  TByteBlend(TPixelMap& M, const TPixelBytes& Color) : P(M) {
    for (unsigned c = 0; c < Channels; ++c) C[c] = Color[Offset + c];
  }
  void operator()(int32_t X, int32_t Y, uint32_t W) const {
    uint8_t* p = P.At(X, Y, Stride);
    if (!p) return;
    p += Offset;
    if (W >= 65535) {
      for (unsigned c = 0; c < Channels; ++c) p[c] = C[c];
      return;
    }
    const uint32_t iw = 65535 - W;
#pragma GCC unroll 4
    for (unsigned c = 0; c < Channels; ++c) p[c] = static_cast<uint8_t>(Div65535(p[c] * iw + C[c] * W));
  }
};

// 16-bit grey, little-endian.
struct TWGrayBlend {
  TPlane P;
  uint32_t C = 0;
  TWGrayBlend(TPixelMap& M, const TPixelBytes& Color) : P(M), C(Color[0] | (Color[1] << 8)) {}
  void operator()(int32_t X, int32_t Y, uint32_t W) const {
    uint8_t* p = P.At(X, Y, 2);
    if (!p) return;
    uint32_t v = C;
    if (W < 65535) {
      const uint32_t old = p[0] | (p[1] << 8);
      v = Div65535(old * (65535 - W) + C * W);  // at most 65535 * 65535: fits 32 bits
    }
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
  }
};

// ARGB painting (ChannelMode 0): added alpha Aa = W*A div 65535 over the old
// alpha Ao; new alpha min(Ao+Aa, 255); colours weighted by Ao and Aa over
// their uncapped sum.
struct TARGBPaintBlend {
  TPlane P;
  uint8_t B = 0, G = 0, R = 0, A = 0;
  TARGBPaintBlend(TPixelMap& M, const TPixelBytes& Color)
      : P(M), B(Color[0]), G(Color[1]), R(Color[2]), A(Color[3]) {}
  void operator()(int32_t X, int32_t Y, uint32_t W) const {
    uint8_t* p = P.At(X, Y, 4);
    if (!p) return;
    const uint32_t aa = Div65535(W * A);
    const uint32_t ao = p[3];
    const uint32_t sum = ao + aa;
    if (sum == 0) return;
    if (ao == 0) {
      p[0] = B;
      p[1] = G;
      p[2] = R;
    } else if (aa != 0) {
      p[0] = static_cast<uint8_t>(DivSmall(p[0] * ao + B * aa, sum));
      p[1] = static_cast<uint8_t>(DivSmall(p[1] * ao + G * aa, sum));
      p[2] = static_cast<uint8_t>(DivSmall(p[2] * ao + R * aa, sum));
    }
    p[3] = static_cast<uint8_t>(sum > 255 ? 255 : sum);
  }
};

// An ARGB map in an unknown channel mode: nothing is painted.
struct TNoBlend {
  TNoBlend(TPixelMap&, const TPixelBytes&) {}
  void operator()(int32_t, int32_t, uint32_t) const {}
};

using TRGBBlend = TByteBlend<3, 3, 0>;
using TGrayBlend = TByteBlend<1, 1, 0>;
using TARGBColorBlend = TByteBlend<4, 3, 0>;
using TARGBAlphaBlend = TByteBlend<4, 1, 3>;

// Calls F with the blend of M's format (and ARGB channel mode) for Color.
template <class F>
void WithBlend(TPixelMap& M, const TPixelBytes& Color, F&& Fn) {
  switch (M.Format()) {
    case TPixelMap::TFormat::RGB: Fn(TRGBBlend(M, Color)); break;
    case TPixelMap::TFormat::Gray: Fn(TGrayBlend(M, Color)); break;
    case TPixelMap::TFormat::WGray: Fn(TWGrayBlend(M, Color)); break;
    case TPixelMap::TFormat::ARGB:
      switch (static_cast<TPixelMapARGB&>(M).ChannelMode) {
        case TPixelMapARGB::PaintMode: Fn(TARGBPaintBlend(M, Color)); break;
        case TPixelMapARGB::ColorMode: Fn(TARGBColorBlend(M, Color)); break;
        case TPixelMapARGB::AlphaMode: Fn(TARGBAlphaBlend(M, Color)); break;
        default: Fn(TNoBlend(M, Color)); break;
      }
      break;
  }
}

// Clips a W x H block taken at (SX, SY) of a SrcW x SrcH map and put at
// (DX, DY) of a DstW x DstH map: a negative source corner counts as 0 (the
// destination does not move), a negative destination corner cuts the block's
// left or top part away, and the block is cut to both maps. False when
// nothing remains.
bool ClipBlock(int32_t& SX, int32_t& SY, int32_t& DX, int32_t& DY, int32_t& W, int32_t& H, int32_t SrcW,
               int32_t SrcH, int32_t DstW, int32_t DstH);

inline uint32_t ClampWeight(int32_t W) {
  return W <= 0 ? 0u : (W >= 65535 ? 65535u : static_cast<uint32_t>(W));
}

} // namespace pixelmap::detail
