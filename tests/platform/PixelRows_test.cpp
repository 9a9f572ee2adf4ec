// Widening rows of blue, green, red to blue, green, red, 255: every length
// (the vector loops and their tails), exactly-sized buffers so that the
// address sanitizer sees any read past the row, and guard bytes after the
// output that must stay untouched.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/PixelRows.h"

TEST(PixelRows, EveryLengthWidensEachPixelAndTouchesNothingElse) {
  std::vector<size_t> lengths;
  for (size_t n = 0; n <= 40; ++n) lengths.push_back(n);
  for (size_t n : {63u, 64u, 65u, 1919u, 1920u, 1921u}) lengths.push_back(n);
  constexpr size_t Guard = 64;
  for (size_t n : lengths) {
    std::vector<uint8_t> src(3 * n);  // exactly the row: a read past it is reported
    for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i * 37 + n);
    std::vector<uint8_t> dst(4 * n + Guard, 0x5A);
    PixelRows::ExpandBgrToBgrx(src.data(), dst.data(), n);
    for (size_t p = 0; p < n; ++p) {
      ASSERT_EQ(dst[4 * p], src[3 * p]) << n << " " << p;
      ASSERT_EQ(dst[4 * p + 1], src[3 * p + 1]) << n << " " << p;
      ASSERT_EQ(dst[4 * p + 2], src[3 * p + 2]) << n << " " << p;
      ASSERT_EQ(dst[4 * p + 3], 255) << n << " " << p;
    }
    for (size_t i = 4 * n; i < dst.size(); ++i) ASSERT_EQ(dst[i], 0x5A) << n << " " << i;
  }
}
