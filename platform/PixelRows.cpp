// Row conversions (see platform/PixelRows.h).

#include "platform/PixelRows.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QUELDA_PIXELROWS_X86 1
#endif

namespace PixelRows {

namespace {

void ExpandPlain(const uint8_t* S, uint8_t* D, size_t N) {
  for (size_t i = 0; i < N; ++i, S += 3, D += 4) {
    D[0] = S[0];
    D[1] = S[1];
    D[2] = S[2];
    D[3] = 255;
  }
}

#ifdef QUELDA_PIXELROWS_X86
// Four pixels per step from a 16-byte read, which holds five and a third of
// them: the loop stops while two more pixels follow, so no read passes the
// row.
__attribute__((target("ssse3"))) void ExpandSsse3(const uint8_t* S, uint8_t* D, size_t N) {
  const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  size_t i = 0;
  for (; i + 6 <= N; i += 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(S + 3 * i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(D + 4 * i), _mm_or_si128(_mm_shuffle_epi8(v, spread), opaque));
  }
  ExpandPlain(S + 3 * i, D + 4 * i, N - i);
}

// Eight pixels per step from a 32-byte read (ten and two thirds pixels):
// the dwords move so that each 16-byte lane holds its four pixels, then the
// same byte spread as above. The loop stops while three more pixels follow.
// The rest goes through the plain loop: this code must not fall into
// non-VEX vector code with the upper halves dirty.
__attribute__((target("avx2"))) void ExpandAvx2(const uint8_t* S, uint8_t* D, size_t N) {
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 3, 4, 5, 6);
  const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1,  //
                                          0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  const __m256i opaque = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  size_t i = 0;
  for (; i + 11 <= N; i += 8) {
    const __m256i v =
        _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(S + 3 * i)), lanes);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(D + 4 * i), _mm256_or_si256(_mm256_shuffle_epi8(v, spread), opaque));
  }
  ExpandPlain(S + 3 * i, D + 4 * i, N - i);
}

using TExpand = void (*)(const uint8_t*, uint8_t*, size_t);

TExpand PickExpand() {
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2")) return ExpandAvx2;
  if (__builtin_cpu_supports("ssse3")) return ExpandSsse3;
  return ExpandPlain;
}
#endif

} // namespace

void ExpandBgrToBgrx(const uint8_t* S, uint8_t* D, size_t N) {
#ifdef QUELDA_PIXELROWS_X86
  static const TExpand expand = PickExpand();
  expand(S, D, N);
#else
  ExpandPlain(S, D, N);
#endif
}

} // namespace PixelRows
