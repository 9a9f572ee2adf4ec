// Scaled drawing between pixel maps: nearest neighbour, bilinear and N x N
// box average, each with opacity, and DrawRect, which clips a source area
// against both maps and picks the primitive.
//
// Every primitive first turns its sample positions into tables of source
// offsets (one entry per destination column or per sample), so the pixel
// loops below walk raw rows with no per-pixel division or call. Offsets are
// full-width integers: any scale, however small, samples the right pixels.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "foundation/RowPool.h"
#include "foundation/pixelmap.h"
#include "foundation/pixelmapBlend.h"

using namespace pixelmap::detail;

namespace {

bool AllFinite(std::initializer_list<double> Values) {
  for (double v : Values)
    if (!std::isfinite(v)) return false;
  return true;
}

// floor(V) limited to 0..Max.
int32_t SampleIndex(double V, int32_t Max) {
  const double f = std::floor(V);
  if (!(f > 0)) return 0;
  if (f >= Max) return Max;
  return static_cast<int32_t>(f);
}

// The part [I0, I1) of the span D .. D+Count-1 that lies in 0 .. Size-1, as
// indexes counted from D.
bool ClipSpan(int32_t D, int32_t Count, int32_t Size, int32_t& I0, int32_t& I1) {
  I0 = static_cast<int32_t>(std::max<int64_t>(0, -int64_t{D}));
  I1 = static_cast<int32_t>(std::min<int64_t>(Count, int64_t{Size} - D));
  return I0 < I1;
}

// (d*(255-a) + s*a + 128) shr 8, the opacity blend of the scaled draws.
inline uint8_t Mix(uint32_t D, uint32_t S, uint32_t A, uint32_t IA) {
  return static_cast<uint8_t>((D * IA + S * A + 128) >> 8);
}

// ---- Nearest neighbour -------------------------------------------------------------------

template <unsigned Bpp>
void NearestRows(TPixelMap& Dst, int32_t X, int32_t Y, const TPixelMap& Src, const std::vector<size_t>& Cols,
                 const std::vector<int32_t>& Rows, uint32_t A) {
  const uint32_t ia = 255 - A;
  const size_t n = Cols.size();
  for (size_t j = 0; j < Rows.size(); ++j) {
    const uint8_t* s = Src.ScanLine(Rows[j]);
    uint8_t* d = Dst.PixelAddr(X, Y + static_cast<int32_t>(j));
    if (A >= 255) {
      for (size_t i = 0; i < n; ++i, d += Bpp) std::memcpy(d, s + Cols[i], Bpp);
    } else {
      for (size_t i = 0; i < n; ++i, d += Bpp) {
        const uint8_t* p = s + Cols[i];
        for (unsigned c = 0; c < Bpp; ++c) d[c] = Mix(d[c], p[c], A, ia);
      }
    }
  }
}

// Source positions floor(i/Scale + S) for i in [I0, I1). Strict: a position
// past Max raises Message (the first sample is known to be inside); else
// positions are limited to 0..Max.
std::vector<int32_t> NearestAxis(int32_t I0, int32_t I1, double Scale, double S, int32_t Max, bool Strict,
                                 const char* Message) {
  std::vector<int32_t> v(static_cast<size_t>(I1 - I0));
  for (int32_t i = I0; i < I1; ++i) {
    const double p = i / Scale + S;
    if (Strict && i > 0 && std::floor(p) > Max) throw EAssertionFailed(Message);
    v[static_cast<size_t>(i - I0)] = SampleIndex(p, Max);
  }
  return v;
}

void DrawNearest(TPixelMap& Dst, int32_t DX, int32_t DY, double SX, double SY, int32_t W, int32_t H, double Scale,
                 const TPixelMap& Src, float Opacity, bool Strict) {
  if (Dst.BytesPerPixel() != Src.BytesPerPixel() || Dst.IsEmpty() || Src.IsEmpty()) return;
  int32_t i0, i1, j0, j1;
  if (!ClipSpan(DX, W, Dst.Width(), i0, i1) || !ClipSpan(DY, H, Dst.Height(), j0, j1)) return;
  const std::vector<int32_t> xs = NearestAxis(i0, i1, Scale, SX, Src.MaxX(), Strict, "error SkipX");
  const std::vector<int32_t> rows = NearestAxis(j0, j1, Scale, SY, Src.MaxY(), Strict, "error SkipY");
  const unsigned bpp = Src.BytesPerPixel();
  std::vector<size_t> cols(xs.size());
  for (size_t i = 0; i < xs.size(); ++i) cols[i] = static_cast<size_t>(xs[i]) * bpp;
  const uint32_t a = OpacityByte(Opacity);
  const int32_t x = DX + i0, y = DY + j0;
  switch (bpp) {
    case 1: NearestRows<1>(Dst, x, y, Src, cols, rows, a); break;
    case 2: NearestRows<2>(Dst, x, y, Src, cols, rows, a); break;
    case 3: NearestRows<3>(Dst, x, y, Src, cols, rows, a); break;
    case 4: NearestRows<4>(Dst, x, y, Src, cols, rows, a); break;
    default: break;
  }
}

// ---- Bilinear ---------------------------------------------------------------------------------

// Per destination column (or row): the two source neighbours and the 7-bit
// weight of the second.
struct TBilinearAxis {
  std::vector<size_t> First, Second;
  std::vector<uint32_t> Weight;
};

TBilinearAxis BilinearAxis(int32_t I0, int32_t I1, double Scale, double S, int32_t Max, size_t Unit) {
  TBilinearAxis a;
  const size_t n = static_cast<size_t>(I1 - I0);
  a.First.resize(n);
  a.Second.resize(n);
  a.Weight.resize(n);
  for (int32_t i = I0; i < I1; ++i) {
    const double f = i / Scale + S;
    const double fl = std::floor(f);
    const size_t k = static_cast<size_t>(i - I0);
    const int32_t xi = SampleIndex(f, Max);
    a.First[k] = static_cast<size_t>(xi) * Unit;
    a.Second[k] = static_cast<size_t>(std::min(xi + 1, Max)) * Unit;
    a.Weight[k] = static_cast<uint32_t>(RoundEven((f - fl) * 128));
  }
  return a;
}

template <unsigned Bpp>
void BilinearRows(TPixelMap& Dst, int32_t X, int32_t Y, const TPixelMap& Src, const TBilinearAxis& Cx,
                  const TBilinearAxis& Ry, bool Write, uint32_t A) {
  const uint32_t ia = 255 - A;
  const size_t n = Cx.First.size();
  for (size_t j = 0; j < Ry.First.size(); ++j) {
    const uint8_t* s0 = Src.Bits() + Ry.First[j];
    const uint8_t* s1 = Src.Bits() + Ry.Second[j];
    const uint32_t wy = Ry.Weight[j], vy = 128 - wy;
    uint8_t* d = Dst.PixelAddr(X, Y + static_cast<int32_t>(j));
    for (size_t i = 0; i < n; ++i, d += Bpp) {
      const uint32_t wx = Cx.Weight[i], vx = 128 - wx;
      const uint32_t w00 = vy * vx, w10 = vy * wx, w01 = wy * vx, w11 = wy * wx;
      const uint8_t *p00 = s0 + Cx.First[i], *p10 = s0 + Cx.Second[i];
      const uint8_t *p01 = s1 + Cx.First[i], *p11 = s1 + Cx.Second[i];
      for (unsigned c = 0; c < Bpp; ++c) {
        const uint32_t v = (w00 * p00[c] + w10 * p10[c] + w01 * p01[c] + w11 * p11[c]) >> 14;
        d[c] = Write ? static_cast<uint8_t>(v) : Mix(d[c], v, A, ia);
      }
    }
  }
}

// ---- Box average ------------------------------------------------------------------------------
//
// Rows before columns: for each destination row, the N source rows of its
// samples are first summed byte by byte into one row of 16-bit sums, a loop
// over contiguous source bytes; each destination pixel then adds up the sums
// at its N sample columns. Integer sums do not depend on their order, so the
// averages are those of the N*N samples taken one by one. The destination
// rows are split over RowPool's threads: each band writes only its own rows
// and reads only the source, so the bits are the same as on one thread.

// The N sample positions of every destination column (or row) in [I0, I1):
// sample k sits at floor(k/(N*Scale) + S), limited to 0..Max, times Unit.
std::vector<size_t> BoxAxis(int32_t I0, int32_t I1, int32_t N, double Scale, double S, int32_t Max, size_t Unit) {
  std::vector<size_t> v(static_cast<size_t>(I1 - I0) * static_cast<size_t>(N));
  const double step = N * Scale;
  size_t at = 0;
  for (int64_t k = int64_t{I0} * N, end = int64_t{I1} * N; k < end; ++k)
    v[at++] = static_cast<size_t>(SampleIndex(static_cast<double>(k) / step + S, Max)) * Unit;
  return v;
}

// A stretch of a source row that the samples use: Length bytes from byte
// From of the row, summed into the row of sums from place Sum on.
struct TBoxRun {
  size_t From = 0;
  uint32_t Sum = 0;
  uint32_t Length = 0;
};

// The plan shared by the three box kernels; every band only reads it.
struct TBoxJob {
  TPixelMap* Dst = nullptr;
  const TPixelMap* Src = nullptr;
  int32_t X = 0, Y = 0;       // first destination pixel drawn
  std::vector<uint32_t> Cols; // N places in the row of sums per destination column
  std::vector<size_t> Rows;   // N row offsets per destination row
  std::vector<TBoxRun> Runs;  // the stretches of a source row that are summed
  uint32_t SumBytes = 0;      // length of the row of sums
  uint32_t A = 0;             // opacity byte
};

// Samples closer than this many bytes share one run: summing a few unused
// bytes costs less than starting a run.
constexpr size_t kRunGap = 64;

// Gathers the sampled columns (byte offsets in a row, Unit bytes each) into
// runs and gives each sample its place in the row of sums.
void PlanRuns(const std::vector<size_t>& Offsets, unsigned Unit, TBoxJob& J) {
  std::vector<size_t> starts(Offsets);
  if (!std::is_sorted(starts.begin(), starts.end())) std::sort(starts.begin(), starts.end());
  starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
  uint32_t sum = 0;
  for (size_t i = 0; i < starts.size();) {
    size_t end = starts[i] + Unit, j = i + 1;
    for (; j < starts.size() && starts[j] <= end + kRunGap; ++j) end = starts[j] + Unit;
    const auto length = static_cast<uint32_t>(end - starts[i]);
    J.Runs.push_back({starts[i], sum, length});
    sum += length;
    i = j;
  }
  J.SumBytes = sum;
  J.Cols.resize(Offsets.size());
  for (size_t k = 0; k < Offsets.size(); ++k) {
    const auto run = std::upper_bound(J.Runs.begin(), J.Runs.end(), Offsets[k],
                                      [](size_t V, const TBoxRun& R) { return V < R.From; }) - 1;
    J.Cols[k] = run->Sum + static_cast<uint32_t>(Offsets[k] - run->From);
  }
}

// Sums[x] := the sum of byte x of the N rows, for x in [0, Length).
template <unsigned N>
inline void SumRun(const uint8_t* const* Rows, uint16_t* __restrict Sums, size_t Length) {
  const uint8_t* __restrict r[N];
  for (unsigned t = 0; t < N; ++t) r[t] = Rows[t];
  size_t x = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  for (; x + 16 <= Length; x += 16) {
    __m128i lo = zero, hi = zero;
    for (unsigned t = 0; t < N; ++t) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r[t] + x));
      lo = _mm_add_epi16(lo, _mm_unpacklo_epi8(v, zero));
      hi = _mm_add_epi16(hi, _mm_unpackhi_epi8(v, zero));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(Sums + x), lo);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(Sums + x + 8), hi);
  }
#endif
  for (; x < Length; ++x) {
    uint32_t s = 0;
    for (unsigned t = 0; t < N; ++t) s += r[t][x];
    Sums[x] = static_cast<uint16_t>(s);
  }
}

// The same over Pixels four-byte pixels, counting only pixels whose alpha is
// not 0: their four bytes go into Sums and their number into Counts.
template <unsigned N>
inline void SumRunOpaque(const uint8_t* const* Rows, uint16_t* __restrict Sums, uint8_t* __restrict Counts,
                         size_t Pixels) {
  const uint8_t* __restrict r[N];
  for (unsigned t = 0; t < N; ++t) r[t] = Rows[t];
  size_t x = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i alphas = _mm_set1_epi32(static_cast<int32_t>(0xFF000000u));
  const __m128i ones = _mm_set1_epi32(1);
  for (; x + 4 <= Pixels; x += 4) {
    __m128i lo = zero, hi = zero, n = zero;
    for (unsigned t = 0; t < N; ++t) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r[t] + 4 * x));
      const __m128i clear = _mm_cmpeq_epi32(_mm_and_si128(v, alphas), zero);  // pixels without alpha
      v = _mm_andnot_si128(clear, v);
      lo = _mm_add_epi16(lo, _mm_unpacklo_epi8(v, zero));
      hi = _mm_add_epi16(hi, _mm_unpackhi_epi8(v, zero));
      n = _mm_add_epi32(n, _mm_andnot_si128(clear, ones));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(Sums + 4 * x), lo);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(Sums + 4 * x + 8), hi);
    n = _mm_packus_epi16(_mm_packs_epi32(n, n), zero);  // counts of at most 8: bytes
    const int32_t four = _mm_cvtsi128_si32(n);
    std::memcpy(Counts + x, &four, 4);
  }
#endif
  for (; x < Pixels; ++x) {
    uint32_t b = 0, g = 0, rd = 0, a = 0, n = 0;
    for (unsigned t = 0; t < N; ++t) {
      const uint8_t* p = r[t] + 4 * x;
      const uint32_t keep = p[3] != 0 ? 0xFF : 0;
      b += p[0] & keep;
      g += p[1] & keep;
      rd += p[2] & keep;
      a += p[3];
      n += keep & 1;
    }
    uint16_t* s = Sums + 4 * x;
    s[0] = static_cast<uint16_t>(b);
    s[1] = static_cast<uint16_t>(g);
    s[2] = static_cast<uint16_t>(rd);
    s[3] = static_cast<uint16_t>(a);
    Counts[x] = static_cast<uint8_t>(n);
  }
}

// Draws the destination rows [First, Last) of the job: the row of sums of
// each row, then Row(d, sums, counts, places, w) per destination row, the w
// pixels from d on each with the N places of its columns. Opaque: four-byte
// samples, counted by alpha.
template <unsigned N, bool Opaque, class F>
void BoxRowsOf(const TBoxJob& J, int32_t First, int32_t Last, F&& Row) {
  std::vector<uint16_t> sums(J.SumBytes + 4);  // spare places for SumPlaces
  std::vector<uint8_t> counts(Opaque ? J.SumBytes / 4 : 0);
  const size_t w = J.Cols.size() / N;
  const uint8_t* rows[N];
  const size_t* summed = nullptr;  // the sample rows that the sums hold
  for (int32_t j = First; j < Last; ++j) {
    const size_t* sampled = J.Rows.data() + static_cast<size_t>(j) * N;
    if (!summed || !std::equal(sampled, sampled + N, summed)) {  // enlarging repeats rows
      for (const TBoxRun& run : J.Runs) {
        for (unsigned t = 0; t < N; ++t) rows[t] = J.Src->Bits() + sampled[t] + run.From;
        if constexpr (Opaque)
          SumRunOpaque<N>(rows, sums.data() + run.Sum, counts.data() + run.Sum / 4, run.Length / 4);
        else
          SumRun<N>(rows, sums.data() + run.Sum, run.Length);
      }
      summed = sampled;
    }
    Row(J.Dst->PixelAddr(J.X, J.Y + j), sums.data(), counts.data(), J.Cols.data(), w);
  }
}

// The same with Pixel(d, sums, counts, places) per destination pixel.
template <unsigned N, unsigned DstBpp, bool Opaque, class F>
void BoxRows(const TBoxJob& J, int32_t First, int32_t Last, F&& Pixel) {
  BoxRowsOf<N, Opaque>(J, First, Last,
                       [&](uint8_t* D, const uint16_t* S, const uint8_t* Counts, const uint32_t* Cx, size_t W) {
                         for (size_t i = 0; i < W; ++i, Cx += N, D += DstBpp) Pixel(D, S, Counts, Cx);
                       });
}

// Acc[c] := the sum of the row sums at the N places Cx of one pixel, byte c
// of Bpp. The row of sums has four spare places at its end, so a pixel of
// three bytes is read as four. Totals stay under 64 * 255: 16 bits suffice.
template <unsigned N, unsigned Bpp>
inline void SumPlaces(const uint16_t* S, const uint32_t* Cx, uint32_t (&Acc)[Bpp]) {
#if defined(__SSE2__)
  if constexpr (Bpp >= 3) {
    __m128i acc = _mm_setzero_si128();
    for (unsigned u = 0; u < N; ++u)
      acc = _mm_add_epi16(acc, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(S + Cx[u])));
    if constexpr (Bpp == 4) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(Acc), _mm_unpacklo_epi16(acc, _mm_setzero_si128()));
    } else {
      Acc[0] = static_cast<uint32_t>(_mm_extract_epi16(acc, 0));
      Acc[1] = static_cast<uint32_t>(_mm_extract_epi16(acc, 1));
      Acc[2] = static_cast<uint32_t>(_mm_extract_epi16(acc, 2));
    }
    return;
  }
#endif
  for (unsigned c = 0; c < Bpp; ++c) Acc[c] = 0;
  for (unsigned u = 0; u < N; ++u)
    for (unsigned c = 0; c < Bpp; ++c) Acc[c] += S[Cx[u] + c];
}

#if defined(__SSE2__)
// x div N^2 for every sum x of N^2 bytes (x <= 255 N^2, N 2..8) as
// (x * Magic) shr (16 + Shift), so that eight sums divide at once in 16-bit
// lanes; checked for every such x below.
struct TBoxDivisor {
  uint16_t Magic;
  int Shift;
};
inline constexpr TBoxDivisor kBoxDivisors[9] = {{0, 0},    {0, 0},    {16384, 0}, {7282, 0}, {4096, 0},
                                                {5243, 1}, {3641, 1}, {2675, 1},  {1024, 0}};
constexpr bool BoxDivisorsHold() {
  for (uint32_t n = 2; n <= 8; ++n)
    for (uint32_t x = 0; x <= 255 * n * n; ++x)
      if ((((x * kBoxDivisors[n].Magic) >> 16) >> kBoxDivisors[n].Shift) != x / (n * n)) return false;
  return true;
}
static_assert(BoxDivisorsHold());

// One destination row of three-byte pixels written whole (no blend): each
// pixel's N sums of its places added in 16-bit lanes, two pixels at a time,
// divided through kBoxDivisors and packed to bytes. A pixel is stored as
// four bytes, its fourth written over by the next pixel; the last as three.
template <unsigned N>
void BoxRowRGB(uint8_t* D, const uint16_t* S, const uint32_t* Cx, size_t W) {
  const __m128i magic = _mm_set1_epi16(static_cast<int16_t>(kBoxDivisors[N].Magic));
  const auto sums = [&](const uint32_t* C) {
    __m128i acc = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(S + C[0]));
    for (unsigned u = 1; u < N; ++u)
      acc = _mm_add_epi16(acc, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(S + C[u])));
    return acc;
  };
  const auto means = [&](__m128i Acc) {
    if constexpr (N == 1) return _mm_packus_epi16(Acc, Acc);
    else return _mm_packus_epi16(_mm_srli_epi16(_mm_mulhi_epu16(Acc, magic), kBoxDivisors[N].Shift), Acc);
  };
  size_t i = 0;
  for (; i + 2 < W; i += 2, Cx += 2 * N, D += 6) {
    const __m128i m = means(_mm_unpacklo_epi64(sums(Cx), sums(Cx + N)));
    const int32_t first = _mm_cvtsi128_si32(m), second = _mm_cvtsi128_si32(_mm_srli_si128(m, 4));
    std::memcpy(D, &first, 4);
    std::memcpy(D + 3, &second, 4);
  }
  for (; i < W; ++i, Cx += N, D += 3) {
    const int32_t v = _mm_cvtsi128_si32(means(sums(Cx)));
    std::memcpy(D, &v, i + 1 < W ? 4 : 3);
  }
}
#endif

// Equal formats: each byte averaged over all N*N samples.
template <unsigned Bpp, unsigned N>
void BoxSame(const TBoxJob& J, int32_t First, int32_t Last) {
  const uint32_t a = J.A, ia = 255 - a;
#if defined(__SSE2__)
  if constexpr (Bpp == 3) {
    if (a > 254) {
      BoxRowsOf<N, false>(J, First, Last, [](uint8_t* D, const uint16_t* S, const uint8_t*, const uint32_t* Cx,
                                             size_t W) { BoxRowRGB<N>(D, S, Cx, W); });
      return;
    }
  }
#endif
  BoxRows<N, Bpp, false>(J, First, Last, [a, ia](uint8_t* D, const uint16_t* S, const uint8_t*, const uint32_t* Cx) {
    uint32_t acc[Bpp] = {};
    SumPlaces<N, Bpp>(S, Cx, acc);
    if (a > 254)
      for (unsigned c = 0; c < Bpp; ++c) D[c] = static_cast<uint8_t>(acc[c] / (N * N));
    else
      for (unsigned c = 0; c < Bpp; ++c) D[c] = Mix(D[c], acc[c] / (N * N), a, ia);
  });
}

#if defined(__SSE2__)
// ceil(2^31 / D) for D in 1..64: (S * R) shr 31 is S div D exactly for every
// S below 2^16, as S * (R*D - 2^31) < 2^16 * 64 stays under 2^31.
struct THalfReciprocals {
  uint32_t Of[65]{};
  constexpr THalfReciprocals() {
    for (uint64_t d = 1; d < 65; ++d) Of[d] = static_cast<uint32_t>(((uint64_t{1} << 31) + d - 1) / d);
  }
};
inline constexpr THalfReciprocals kHalfReciprocals{};
#endif

// The number of samples with alpha at the N places of one pixel.
template <unsigned N>
inline uint32_t OpaqueCount(const uint8_t* Counts, const uint32_t* Cx) {
  uint32_t count = 0;
  for (unsigned u = 0; u < N; ++u) count += Counts[Cx[u] / 4];
  return count;
}

#if defined(__SSE2__)
// The four means (blue, green, red, alpha) of Count samples with alpha, as
// 32-bit lanes: the sums at the N places, each div Count.
template <unsigned N>
inline __m128i MeanLanes(const uint16_t* S, const uint32_t* Cx, uint32_t Count) {
  const __m128i zero = _mm_setzero_si128();
  __m128i sums = zero;
  for (unsigned u = 0; u < N; ++u)
    sums = _mm_add_epi16(sums, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(S + Cx[u])));
  sums = _mm_unpacklo_epi16(sums, zero);
  const __m128i r = _mm_set1_epi32(static_cast<int32_t>(kHalfReciprocals.Of[Count]));
  const __m128i even = _mm_srli_epi64(_mm_mul_epu32(sums, r), 31);
  const __m128i odd = _mm_srli_epi64(_mm_mul_epu32(_mm_srli_epi64(sums, 32), r), 31);
  return _mm_or_si128(even, _mm_slli_epi64(odd, 32));
}
#endif

// The means of the samples with alpha (blue, green, red, alpha: the sums of
// their bytes div their count); false when no sample has alpha.
template <unsigned N>
inline bool OpaqueMeans(const uint16_t* S, const uint8_t* Counts, const uint32_t* Cx, uint32_t (&Mean)[4]) {
  const uint32_t count = OpaqueCount<N>(Counts, Cx);
  if (count == 0) return false;
#if defined(__SSE2__)
  _mm_storeu_si128(reinterpret_cast<__m128i*>(Mean), MeanLanes<N>(S, Cx, count));
#else
  uint32_t sums[4];
  SumPlaces<N, 4>(S, Cx, sums);
  for (unsigned c = 0; c < 4; ++c) Mean[c] = DivSmall(sums[c], count);
#endif
  return true;
}

// The same means written as the four bytes of the pixel D; false (and D left)
// when no sample has alpha.
template <unsigned N>
inline bool WriteOpaqueMeans(const uint16_t* S, const uint8_t* Counts, const uint32_t* Cx, uint8_t* D) {
#if defined(__SSE2__)
  const uint32_t count = OpaqueCount<N>(Counts, Cx);
  if (count == 0) return false;
  __m128i m = MeanLanes<N>(S, Cx, count);
  m = _mm_packus_epi16(_mm_packs_epi32(m, m), m);  // means of bytes: no saturation
  const int32_t bytes = _mm_cvtsi128_si32(m);
  std::memcpy(D, &bytes, 4);
#else
  uint32_t mean[4];
  if (!OpaqueMeans<N>(S, Counts, Cx, mean)) return false;
  for (unsigned c = 0; c < 4; ++c) D[c] = static_cast<uint8_t>(mean[c]);
#endif
  return true;
}

// ARGB over RGB: the mean colour weighed by the mean alpha times the opacity;
// a pixel without painted samples is left.
template <unsigned N>
void BoxARGBOverRGB(const TBoxJob& J, int32_t First, int32_t Last) {
  const uint32_t a = J.A;
  BoxRows<N, 3, true>(J, First, Last, [a](uint8_t* D, const uint16_t* S, const uint8_t* Counts, const uint32_t* Cx) {
    uint32_t mean[4];
    if (!OpaqueMeans<N>(S, Counts, Cx, mean) || mean[3] == 0) return;
    const uint32_t k = (mean[3] * a + 128) / 255, ik = 255 - k;
    for (unsigned c = 0; c < 3; ++c) D[c] = Mix(D[c], mean[c], k, ik);
  });
}

// ARGB over ARGB: the four means, written or blended; a pixel without
// painted samples becomes transparent black.
template <unsigned N>
void BoxARGBOverARGB(const TBoxJob& J, int32_t First, int32_t Last) {
  const uint32_t a = J.A, ia = 255 - a;
  BoxRows<N, 4, true>(J, First, Last, [a, ia](uint8_t* D, const uint16_t* S, const uint8_t* Counts,
                                               const uint32_t* Cx) {
    uint32_t mean[4];
    if (a > 254 ? !WriteOpaqueMeans<N>(S, Counts, Cx, D) : !OpaqueMeans<N>(S, Counts, Cx, mean)) {
      std::memset(D, 0, 4);
      return;
    }
    if (a <= 254)
      for (unsigned c = 0; c < 4; ++c) D[c] = Mix(D[c], mean[c], a, ia);
  });
}

enum class TBoxKind { Same, ARGBOverRGB, ARGBOverARGB };

template <unsigned N>
void BoxBand(TBoxKind Kind, const TBoxJob& J, int32_t First, int32_t Last) {
  switch (Kind) {
    case TBoxKind::ARGBOverRGB: BoxARGBOverRGB<N>(J, First, Last); return;
    case TBoxKind::ARGBOverARGB: BoxARGBOverARGB<N>(J, First, Last); return;
    case TBoxKind::Same: break;
  }
  switch (J.Src->BytesPerPixel()) {
    case 1: BoxSame<1, N>(J, First, Last); break;
    case 2: BoxSame<2, N>(J, First, Last); break;
    case 3: BoxSame<3, N>(J, First, Last); break;
    case 4: BoxSame<4, N>(J, First, Last); break;
    default: break;
  }
}

// Draws the destination rows [First, Last) of an N x N box job.
void BoxBand(TBoxKind Kind, int32_t N, const TBoxJob& J, int32_t First, int32_t Last) {
  switch (N) {
    case 1: BoxBand<1>(Kind, J, First, Last); break;
    case 2: BoxBand<2>(Kind, J, First, Last); break;
    case 3: BoxBand<3>(Kind, J, First, Last); break;
    case 4: BoxBand<4>(Kind, J, First, Last); break;
    case 5: BoxBand<5>(Kind, J, First, Last); break;
    case 6: BoxBand<6>(Kind, J, First, Last); break;
    case 7: BoxBand<7>(Kind, J, First, Last); break;
    default: BoxBand<8>(Kind, J, First, Last); break;
  }
}

// Builds the sample tables of a box draw and runs the kernel over the rows,
// split over RowPool's threads. The block is clipped to the destination;
// samples are limited to the source. A map drawn onto itself is drawn from a
// copy, so every pixel averages the picture as it was before the call.
void DrawBox(TBoxKind Kind, TPixelMap& Dst, int32_t DX, int32_t DY, double SX, double SY, int32_t W, int32_t H,
             double Scale, const TPixelMap& Src, int32_t N, float Opacity) {
  if (N < 1 || Dst.IsEmpty() || Src.IsEmpty() || !AllFinite({SX, SY, Scale})) return;
  N = std::min(N, 8);
  int32_t i0, i1, j0, j1;
  if (!ClipSpan(DX, W, Dst.Width(), i0, i1) || !ClipSpan(DY, H, Dst.Height(), j0, j1)) return;
  std::unique_ptr<TPixelMap> before;
  if (&Dst == &Src) before = TPixelMap::CreateCopy(Src);
  TBoxJob job;
  job.Dst = &Dst;
  job.Src = before ? before.get() : &Src;
  job.X = DX + i0;
  job.Y = DY + j0;
  PlanRuns(BoxAxis(i0, i1, N, Scale, SX, Src.MaxX(), Src.BytesPerPixel()), Src.BytesPerPixel(), job);
  job.Rows = BoxAxis(j0, j1, N, Scale, SY, Src.MaxY(), Src.RowBytes());
  job.A = OpacityByte(Opacity);
  const int32_t rows = j1 - j0;
  auto band = [&](int32_t First, int32_t Last) { BoxBand(Kind, N, job, First, Last); };
  const int64_t rowCost = int64_t{N} * job.SumBytes + int64_t{i1 - i0} * Dst.BytesPerPixel();
  RowPool::Run(rows, rowCost, band);
}

// ---- DrawRect's clipping --------------------------------------------------------------------

struct TDrawPlan {
  int32_t X0 = 0, Y0 = 0, W = 0, H = 0;
  double SX = 0, SY = 0;
};

// Clips the source area against Src and, when Dst is given, the drawn area
// against Dst; false when nothing remains.
bool PlanDraw(const TPixelMap& Src, const TPixelMap* Dst, double SX, double SY, double SW, double SH, double DX,
              double DY, double Scale, TDrawPlan& P) {
  if (!AllFinite({SX, SY, SW, SH, DX, DY, Scale})) return false;
  if (std::fabs(Scale) <= 1e-12) throw EAssertionFailed("Assertion failure");
  if (!(Src.Width() > SX) || !(Src.Height() > SY)) return false;
  // The source area inside the source.
  if (SX < 0) {
    DX -= SX * Scale;
    SW += SX;
    SX = 0;
  }
  if (SY < 0) {
    DY -= SY * Scale;
    SH += SY;
    SY = 0;
  }
  if (SX + SW > Src.Width()) SW = Src.Width() - SX;
  if (SY + SH > Src.Height()) SH = Src.Height() - SY;
  double dw = SW * Scale, dh = SH * Scale;
  if (!(dw > 0) || !(dh > 0)) return false;
  // The drawn area inside the destination.
  if (DX < 0) {
    SX -= DX / Scale;
    dw += DX;
    DX = 0;
  }
  if (DY < 0) {
    SY -= DY / Scale;
    dh += DY;
    DY = 0;
  }
  if (Dst) {
    if (Dst->Width() < DX || Dst->Height() < DY) return false;
    if (DX + dw > Dst->Width()) dw = Dst->Width() - DX;
    if (DY + dh > Dst->Height()) dh = Dst->Height() - DY;
  }
  if (SX < 0 || SY < 0 || !(dw > 0) || !(dh > 0)) return false;
  if (DX >= INT32_MAX || DY >= INT32_MAX) return false;
  // Whole pixels; the source start moves with the rounding.
  const int64_t x0 = static_cast<int64_t>(std::ceil(DX)), y0 = static_cast<int64_t>(std::ceil(DY));
  const int64_t w = Low::Floor(static_cast<long double>(DX + dw)) - x0;
  const int64_t h = Low::Floor(static_cast<long double>(DY + dh)) - y0;
  SX += (x0 - DX) / Scale;
  SY += (y0 - DY) / Scale;
  if (SX < 0 || SY < 0 || w <= 0 || h <= 0) return false;
  P.X0 = static_cast<int32_t>(x0);
  P.Y0 = static_cast<int32_t>(y0);
  P.W = static_cast<int32_t>(std::min<int64_t>(w, INT32_MAX));
  P.H = static_cast<int32_t>(std::min<int64_t>(h, INT32_MAX));
  P.SX = SX;
  P.SY = SY;
  return true;
}

} // namespace

// ---- TPixelMap ---------------------------------------------------------------------------------

void TPixelMap::DrawScaled(int32_t DX, int32_t DY, double SX, double SY, int32_t W, int32_t H, double Scale,
                           const TPixelMap& Src, float Opacity) {
  if (!AllFinite({SX, SY, Scale})) return;
  const bool ok = DX >= 0 && DY >= 0 && DX < Width() && DY < Height() && int64_t{DX} + W <= Width() &&
                  int64_t{DY} + H <= Height() && SX >= 0 && SY >= 0 && SX < Src.Width() && SY < Src.Height();
  if (!ok) throw EAssertionFailed("error");
  DrawNearest(*this, DX, DY, SX, SY, W, H, Scale, Src, Opacity, true);
}

void TPixelMap::DrawScaledBilinear(int32_t DX, int32_t DY, double SX, double SY, int32_t W, int32_t H,
                                   double Scale, const TPixelMap& Src, float Opacity) {
  if (W < 1 || H < 1 || Src.BytesPerPixel() != BytesPerPixel() || IsEmpty() || Src.IsEmpty() ||
      !AllFinite({SX, SY, Scale}))
    return;
  int32_t i0, i1, j0, j1;
  if (!ClipSpan(DX, W, Width(), i0, i1) || !ClipSpan(DY, H, Height(), j0, j1)) return;
  const TBilinearAxis cx = BilinearAxis(i0, i1, Scale, SX, Src.MaxX(), Src.BytesPerPixel());
  const TBilinearAxis ry = BilinearAxis(j0, j1, Scale, SY, Src.MaxY(), Src.RowBytes());
  const bool write = Opacity == 1.0f;
  const uint32_t a = OpacityByte(Opacity);
  const int32_t x = DX + i0, y = DY + j0;
  switch (BytesPerPixel()) {
    case 1: BilinearRows<1>(*this, x, y, Src, cx, ry, write, a); break;
    case 2: BilinearRows<2>(*this, x, y, Src, cx, ry, write, a); break;
    case 3: BilinearRows<3>(*this, x, y, Src, cx, ry, write, a); break;
    case 4: BilinearRows<4>(*this, x, y, Src, cx, ry, write, a); break;
    default: break;
  }
}

void TPixelMap::DrawScaledSmooth(int32_t DX, int32_t DY, double SX, double SY, int32_t W, int32_t H, double Scale,
                                 const TPixelMap& Src, int32_t N, float Opacity) {
  if (Src.BytesPerPixel() != BytesPerPixel()) return;
  DrawBox(TBoxKind::Same, *this, DX, DY, SX, SY, W, H, Scale, Src, N, Opacity);
}

void TPixelMapRGB::DrawScaledSmooth(int32_t DX, int32_t DY, double SX, double SY, int32_t W, int32_t H,
                                    double Scale, const TPixelMap& Src, int32_t N, float Opacity) {
  if (Src.Format() == TFormat::RGB)
    TPixelMap::DrawScaledSmooth(DX, DY, SX, SY, W, H, Scale, Src, N, Opacity);
  else if (Src.Format() == TFormat::ARGB)
    DrawScaledSmoothARGB(DX, DY, SX, SY, W, H, Scale, static_cast<const TPixelMapARGB&>(Src), N, Opacity);
}

void TPixelMapRGB::DrawScaledSmoothARGB(int32_t DX, int32_t DY, double SX, double SY, int32_t W, int32_t H,
                                        double Scale, const TPixelMapARGB& Src, int32_t N, float Opacity) {
  DrawBox(TBoxKind::ARGBOverRGB, *this, DX, DY, SX, SY, W, H, Scale, Src, N, Opacity);
}

void TPixelMapARGB::DrawScaledSmooth(int32_t DX, int32_t DY, double SX, double SY, int32_t W, int32_t H,
                                     double Scale, const TPixelMap& Src, int32_t N, float Opacity) {
  if (Src.Format() != TFormat::ARGB) return;
  DrawBox(TBoxKind::ARGBOverARGB, *this, DX, DY, SX, SY, W, H, Scale, Src, N, Opacity);
}

void TPixelMap::MapDrawRects(const TPixelMap& Src, int32_t& W, int32_t& H, double SX, double SY, double SW,
                             double SH, double DX, double DY, double Scale) {
  TDrawPlan p;
  if (PlanDraw(Src, nullptr, SX, SY, SW, SH, DX, DY, Scale, p)) {
    W = p.W;
    H = p.H;
  } else {
    W = 0;
    H = 0;
  }
}

void TPixelMap::DrawRect(const TPixelMap& Src, double SX, double SY, double SW, double SH, double DX, double DY,
                         double Scale, float Opacity, int32_t Quality) {
  TDrawPlan p;
  if (!PlanDraw(Src, this, SX, SY, SW, SH, DX, DY, Scale, p)) return;
  const long double scale = Scale;  // 0.2 and 0.3 are compared in extended precision
  const bool plain = Scale == 1.0 && Opacity == 1.0f;
  auto box = [&](int32_t N) { DrawScaledSmooth(p.X0, p.Y0, p.SX, p.SY, p.W, p.H, Scale, Src, N, Opacity); };
  auto nearest = [&] { DrawNearest(*this, p.X0, p.Y0, p.SX, p.SY, p.W, p.H, Scale, Src, Opacity, false); };
  auto enlarge = [&](bool Otherwise) {
    if (Src.SmoothEnlarge)
      DrawScaledBilinear(p.X0, p.Y0, p.SX, p.SY, p.W, p.H, Scale, Src, Opacity);
    else if (Otherwise)
      box(2);
    else
      nearest();
  };
  auto copy = [&] {
    CopyRect(Low::Round32(p.SX), Low::Round32(p.SY), p.X0, p.Y0, p.W, p.H, Src);
  };
  const TFormat to = Format(), from = Src.Format();
  if (to == TFormat::RGB && from == TFormat::RGB) {
    if (plain)
      copy();
    else if (Quality < 0)
      Scale >= 2 ? enlarge(false) : nearest();
    else if (Scale >= 4)
      enlarge(false);
    else if (Scale >= 2)
      enlarge(true);
    else
      box(Scale >= 0.5 ? 2 : 3);
  } else if (to == TFormat::RGB && from == TFormat::ARGB) {
    box(Quality < 0 || Scale >= 4 ? 1 : Scale >= 0.5 ? 2 : scale >= 0.2L ? 3 : 4);
  } else if (to == TFormat::ARGB && from == TFormat::ARGB) {
    if (plain)
      copy();
    else if (Quality < 0)
      box(1);
    else
      box(Scale >= 4 ? 2 : Scale >= 0.5 ? 3 : scale >= 0.3L ? 4 : Scale >= 0.25 ? 5 : scale >= 0.2L ? 6 : 8);
  }
}
