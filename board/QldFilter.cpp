#include "board/QldFilter.h"

#include <algorithm>
#include <cstring>
#include <limits>

// ---- TImageLine ------------------------------------------------------------------------

void TImageLine::Attach(TPixelMap* Map, int32_t Radius) {
  if (!Map || Radius < 0) return;
  const int64_t length = int64_t{std::max(Map->Width(), Map->Height())} + 2 * int64_t{Radius};
  const int64_t size = length * Map->BytesPerPixel();
  if (size > std::numeric_limits<int32_t>::max()) return;
  FMap = Map;
  FBytesPerPixel = Map->BytesPerPixel();
  FLength = static_cast<int32_t>(length);
  FRadius = Radius;
  FSize = static_cast<int32_t>(size);
  FBuffer.assign(static_cast<size_t>(size), 0);
  FCount = 0;
  FMode = -1;
}

namespace {

// The part of [From, From + Count) inside [0, Limit): its start and length.
// Count 0 means the whole range 0..Limit-1; a negative Count gives nothing.
void ClipSpan(int32_t From, int32_t Count, int32_t Limit, int32_t& Start, int32_t& N) {
  if (Count == 0) {
    From = 0;
    Count = Limit;
  }
  const int64_t a = std::max<int64_t>(From, 0);
  const int64_t b = std::min<int64_t>(int64_t{From} + std::max(Count, 0), Limit);
  Start = static_cast<int32_t>(std::clamp<int64_t>(a, 0, Limit));
  N = b > a ? static_cast<int32_t>(b - a) : 0;
}

} // namespace

void TImageLine::LoadSpan(bool Row, int32_t At, int32_t From, int32_t Count) {
  if (!FMap || FSize == 0) return;
  std::fill(FBuffer.begin(), FBuffer.end(), uint8_t{0});
  const int32_t across = Row ? FMap->Height() : FMap->Width();
  int32_t start = 0, n = 0;
  ClipSpan(From, Count, Row ? FMap->Width() : FMap->Height(), start, n);
  if (At < 0 || At >= across) n = 0;
  n = std::min(n, FLength - 2 * FRadius);  // a map grown since Attach
  const size_t bpp = static_cast<size_t>(FBytesPerPixel);
  const uint8_t* p = n > 0 ? (Row ? FMap->PixelAddr(start, At) : FMap->PixelAddr(At, start)) : nullptr;
  const size_t step = Row ? bpp : FMap->RowBytes();
  uint8_t* to = FBuffer.data() + static_cast<size_t>(FRadius) * bpp;
  for (size_t i = 0; i < static_cast<size_t>(n); ++i) std::memcpy(to + i * bpp, p + i * step, bpp);
  FCount = n;
  FPos = Row ? start : At;
  FLine = Row ? At : start;
  FMode = Row ? 0 : 1;
}

void TImageLine::LoadRow(int32_t Y, int32_t X0, int32_t Count) { LoadSpan(true, Y, X0, Count); }

void TImageLine::LoadColumn(int32_t X, int32_t Y0, int32_t Count) { LoadSpan(false, X, Y0, Count); }

void TImageLine::StoreSpan(TPixelMap* Map, bool Row, int32_t At, int32_t Count, int32_t From) const {
  if (!Map || FSize == 0 || Count < 0 || Count > FCount) return;
  if (Map->BytesPerPixel() != FBytesPerPixel) return;
  if (Count == 0) Count = FCount;
  const int32_t across = Row ? Map->Height() : Map->Width();
  const int32_t along = Row ? Map->Width() : Map->Height();
  if (At < 0 || At >= across) return;
  const size_t bpp = static_cast<size_t>(FBytesPerPixel);
  const int64_t first = std::max<int64_t>(From, 0), last = std::min<int64_t>(int64_t{From} + Count, along);
  for (int64_t p = first; p < last; ++p) {
    const uint8_t* sample = FBuffer.data() + static_cast<size_t>(FRadius + (p - From)) * bpp;
    uint8_t* to = Row ? Map->PixelAddr(static_cast<int32_t>(p), At) : Map->PixelAddr(At, static_cast<int32_t>(p));
    std::memcpy(to, sample, bpp);
  }
}

void TImageLine::StoreRow(TPixelMap* Map, int32_t Y, int32_t Count, int32_t X0) const {
  StoreSpan(Map, true, Y, Count, X0);
}

void TImageLine::StoreColumn(TPixelMap* Map, int32_t X, int32_t Count, int32_t Y0) const {
  StoreSpan(Map, false, X, Count, Y0);
}

void TImageLine::StoreLast() const {
  if (FMode == 0) StoreRow(FMap, FLine, 0, FPos);
  if (FMode == 1) StoreColumn(FMap, FPos, 0, FLine);
}

// ---- TGaussian2 -------------------------------------------------------------------------

void TGaussian2::Attach(TPixelMap* Map, int32_t Radius) {
  TImageLine::Attach(Map, Radius);
  if (FMap == Map && FLength != 0) FSums.assign(static_cast<size_t>(FLength) * FBytesPerPixel, 0.0L);
}

void TGaussian2::Apply(long double A) {
  if (FCount == 0 || FBytesPerPixel > 3 || FSize == 0) return;
  const size_t n = static_cast<size_t>(FCount) + 2 * static_cast<size_t>(FRadius);
  QldFilter::SmoothLines(FBuffer.data(), n, FBytesPerPixel, A, FSums.data());
}

// ---- The smoothing -------------------------------------------------------------------------

namespace {

// Round (half to even) of the two-way sum, div 2, held to 0..255. Adding and
// taking away 1.5 * 2^63 leaves a long double rounded to a whole number in
// the current (nearest-even) mode, as Round does, for |T| < 2^62; larger
// values, infinities and NaN still land on the right side of the clamp
// (NaN gives 0).
inline uint8_t HalfByte(long double T) {
  constexpr long double magic = 0x1.8p63L;
  const long double r = (T + magic) - magic;
  if (r >= 511.0L) return 255;
  if (r > 0.0L) return static_cast<uint8_t>(static_cast<int32_t>(static_cast<double>(r)) >> 1);
  return 0;
}

// Three rounds over K interleaved lines. BX[v] is b * v: the recursion is
// s := b * x[i] + a * s, and the products b * v are the same whether taken
// from the table or worked out in place.
template <int K>
void SmoothRounds(uint8_t* X, size_t N, long double A, const long double* BX, long double* Sums) {
  for (int round = 0; round < 3; ++round) {
    long double s[K];
    for (int c = 0; c < K; ++c) s[c] = X[c];
    for (size_t i = 0; i < N; ++i) {
      const uint8_t* x = X + i * K;
      long double* sum = Sums + i * K;
      for (int c = 0; c < K; ++c) {
        s[c] = BX[x[c]] + A * s[c];
        sum[c] = s[c];
      }
    }
    for (int c = 0; c < K; ++c) s[c] = X[(N - 1) * K + c];
    for (size_t i = N; i-- > 0;) {
      uint8_t* x = X + i * K;
      const long double* sum = Sums + i * K;
      for (int c = 0; c < K; ++c) {
        s[c] = BX[x[c]] + A * s[c];
        x[c] = HalfByte(sum[c] + s[c]);
      }
    }
  }
}

// The same for any number of lines, one line after the other.
void SmoothRoundsAny(uint8_t* X, size_t N, size_t K, long double A, const long double* BX, long double* Sums) {
  for (int round = 0; round < 3; ++round)
    for (size_t c = 0; c < K; ++c) {
      long double s = X[c];
      for (size_t i = 0; i < N; ++i) {
        s = BX[X[i * K + c]] + A * s;
        Sums[i * K + c] = s;
      }
      s = X[(N - 1) * K + c];
      for (size_t i = N; i-- > 0;) {
        s = BX[X[i * K + c]] + A * s;
        X[i * K + c] = HalfByte(Sums[i * K + c] + s);
      }
    }
}

} // namespace

namespace QldFilter {

void SmoothLines(uint8_t* X, size_t N, int32_t Chains, long double A, long double* Sums) {
  if (N == 0 || Chains < 1) return;
  const long double b = 1 - A;
  long double bx[256];
  for (int v = 0; v < 256; ++v) bx[v] = b * v;
  switch (Chains) {
    case 1: SmoothRounds<1>(X, N, A, bx, Sums); break;
    case 2: SmoothRounds<2>(X, N, A, bx, Sums); break;
    case 3: SmoothRounds<3>(X, N, A, bx, Sums); break;
    case 4: SmoothRounds<4>(X, N, A, bx, Sums); break;
    case 6: SmoothRounds<6>(X, N, A, bx, Sums); break;
    case 8: SmoothRounds<8>(X, N, A, bx, Sums); break;
    default: SmoothRoundsAny(X, N, static_cast<size_t>(Chains), A, bx, Sums); break;
  }
}

} // namespace QldFilter
