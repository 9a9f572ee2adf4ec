/*
 * Mixes, steps, jitters and composites packed colours, mostly in truncating integer arithmetic.
 * The blend and gradient functions for whole colours split both inputs into channels, run the
 * matching byte function on each and pack the results. JitterColor alone depends on state beyond
 * its arguments, since it advances the random generator.
 */
#include "foundation/Color.h"

#include "foundation/Low.h"

namespace Color {

namespace {
inline uint8_t ClampByte(int32_t v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }
inline uint8_t ByteFromFloat(double v) { return ClampByte(Low::Trunc32(256.0 * v)); }
} // namespace

TColor RGBClamped(int32_t R, int32_t G, int32_t B) { return RGB(ClampByte(R), ClampByte(G), ClampByte(B)); }

TColor RGBFromFloat(double R, double G, double B) {
  return RGB(ByteFromFloat(R), ByteFromFloat(G), ByteFromFloat(B));
}

uint8_t BlendByte(uint8_t A, uint8_t B, int32_t T) {
  const int32_t t = T < 0 ? 0 : (T > 255 ? 255 : T);
  return static_cast<uint8_t>((A * (255 - t) + B * t) / 255);
}

TColor BlendColor(TColor C1, TColor C2, int32_t T) {
  return RGB(BlendByte(RedOf(C1), RedOf(C2), T), BlendByte(GreenOf(C1), GreenOf(C2), T),
             BlendByte(BlueOf(C1), BlueOf(C2), T));
}

uint8_t GradientByte(uint8_t A, uint8_t B, int32_t I, int32_t N) {
  if (N <= 1) return A;
  const int64_t step = (int64_t{B} - int64_t{A}) * I / (N - 1);
  return static_cast<uint8_t>(int64_t{A} + step);
}

TColor GradientColor(TColor C1, TColor C2, int32_t I, int32_t N) {
  return RGB(GradientByte(RedOf(C1), RedOf(C2), I, N), GradientByte(GreenOf(C1), GreenOf(C2), I, N),
             GradientByte(BlueOf(C1), BlueOf(C2), I, N));
}

TColor JitterColor(TColor C, double Amount) {
  if (Amount == 0) return C;
  auto jitter = [Amount](uint8_t channel) {
    const double r = Low::Random();
    return ClampByte(Low::Round32(channel * (r * Amount * 2 + 1 - Amount)));
  };
  // Separate statements fix the draw order; as arguments of RGB the calls could run in any order.
  const uint8_t r = jitter(RedOf(C));
  const uint8_t g = jitter(GreenOf(C));
  const uint8_t b = jitter(BlueOf(C));
  return RGB(r, g, b);
}

uint32_t ColorOverARGB(uint32_t Below, uint32_t Above, double Opacity) {
  const int32_t o = ClampByte(Low::Round32(255.0 * Opacity));
  if (o == 0) return Below;
  const int32_t a = AlphaOf(Above) * o / 255;
  if (a == 0) return Below;
  if (a == 255) return Above;
  const int32_t k = (255 - a) * AlphaOf(Below) / 255;
  // At least 1, because a is not 0 here, so mix can divide by it; at most 255, so it fits the
  // alpha byte.
  const int32_t sum = a + k;
  auto mix = [&](uint8_t below, uint8_t above) { return static_cast<uint8_t>((below * k + above * a) / sum); };
  return ARGB(static_cast<uint8_t>(sum), mix(RedOf(Below), RedOf(Above)), mix(GreenOf(Below), GreenOf(Above)),
              mix(BlueOf(Below), BlueOf(Above)));
}

void HSVToRGB(int32_t H, int32_t S, int32_t V, uint8_t& R, uint8_t& G, uint8_t& B) {
  if (S == 0) {
    R = G = B = static_cast<uint8_t>(V);
    return;
  }
  if (H < 0) return;
  const int32_t sector = H / 256;
  const int32_t f = H % 256;
  const int32_t q = V * S / 256;
  const int32_t p = V - q;
  const int32_t t = q * f / 256;
  // With H = 128 and S = V = 255, q is 254, p is 1, t is 127 and up is 128, so sector 0 gives
  // (255, 128, 1).
  const int32_t up = p + t;
  const int32_t down = V - t;
  auto set = [&](int32_t r, int32_t g, int32_t b) {
    R = static_cast<uint8_t>(r);
    G = static_cast<uint8_t>(g);
    B = static_cast<uint8_t>(b);
  };
  switch (sector) {
    case 0: set(V, up, p); break;
    case 1: set(down, V, p); break;
    case 2: set(p, V, up); break;
    case 3: set(p, down, V); break;
    case 4: set(up, p, V); break;
    case 5: set(V, p, down); break;
    default: break;
  }
}

} // namespace Color
