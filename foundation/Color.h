#pragma once
// Colour arithmetic on packed colours: TColor keeps red in byte 0, green in
// byte 1, blue in byte 2 and 0 in byte 3; packed ARGB adds the alpha in byte 3
// (0 transparent, 255 opaque, not premultiplied).

#include <cstdint>

using TColor = uint32_t;

namespace Color {

inline constexpr uint8_t RedOf(uint32_t C) { return static_cast<uint8_t>(C); }
inline constexpr uint8_t GreenOf(uint32_t C) { return static_cast<uint8_t>(C >> 8); }
inline constexpr uint8_t BlueOf(uint32_t C) { return static_cast<uint8_t>(C >> 16); }
inline constexpr uint8_t AlphaOf(uint32_t C) { return static_cast<uint8_t>(C >> 24); }
inline constexpr TColor RGB(uint8_t R, uint8_t G, uint8_t B) {
  return uint32_t{R} | (uint32_t{G} << 8) | (uint32_t{B} << 16);
}
inline constexpr uint32_t ARGB(uint8_t A, uint8_t R, uint8_t G, uint8_t B) { return RGB(R, G, B) | (uint32_t{A} << 24); }

// Each channel clamped to 0..255 and packed.
TColor RGBClamped(int32_t R, int32_t G, int32_t B);
// channel = trunc(256*v) clamped to 0..255.
TColor RGBFromFloat(double R, double G, double B);
// T clamped to 0..255; (A*(255-T) + B*T) div 255.
uint8_t BlendByte(uint8_t A, uint8_t B, int32_t T);
TColor BlendColor(TColor C1, TColor C2, int32_t T);
// Step I of N from A (I = 0) to B (I = N-1); N of 1 or less gives A.
uint8_t GradientByte(uint8_t A, uint8_t B, int32_t I, int32_t N);
TColor GradientColor(TColor C1, TColor C2, int32_t I, int32_t N);
// Each channel scaled by a random factor in [1-Amount, 1+Amount), drawn from
// the program's generator in the order red, green, blue.
TColor JitterColor(TColor C, double Amount);
// Above laid over Below at Opacity (0..1), both packed ARGB.
uint32_t ColorOverARGB(uint32_t Below, uint32_t Above, double Opacity);
// H 0..1535 (six sectors of 256), S and V 0..255; H past 1535 leaves R, G, B.
void HSVToRGB(int32_t H, int32_t S, int32_t V, uint8_t& R, uint8_t& G, uint8_t& B);

} // namespace Color
