#pragma once
// Picture files put together by the tests themselves: BMPs of any header,
// depth and compression built byte by byte, and a shell step for the
// outside tools (ImageMagick's convert, cjpeg) that make the kinds our
// savers do not write.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

// Runs a shell command; a failure fails the test.
inline void Shell(const std::string& Cmd) {
  const int rc = std::system((Cmd + " 2>&1").c_str());
  ASSERT_EQ(rc, 0) << Cmd;
}

// A BMP put together by hand: Info header (40 bytes), optional masks after
// it, palette, then Data as given (rows already in file order and padding).
inline std::string HandBmp(int32_t W, int32_t H, int Bpp, uint32_t Compression, const std::vector<uint32_t>& Masks,
                           const std::vector<uint32_t>& Palette, const std::string& Data) {
  std::string s;
  auto put32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
  };
  auto put16 = [&](uint32_t v) {
    s.push_back(static_cast<char>(v));
    s.push_back(static_cast<char>(v >> 8));
  };
  const uint32_t dataAt = 14 + 40 + 4 * uint32_t(Masks.size() + Palette.size());
  s += "BM";
  put32(dataAt + uint32_t(Data.size()));
  put32(0);
  put32(dataAt);
  put32(40);
  put32(static_cast<uint32_t>(W));
  put32(static_cast<uint32_t>(H));
  put16(1);
  put16(static_cast<uint32_t>(Bpp));
  put32(Compression);
  put32(uint32_t(Data.size()));
  put32(0);
  put32(0);
  put32(uint32_t(Palette.size()));
  put32(0);
  for (uint32_t m : Masks) put32(m);
  for (uint32_t p : Palette) put32(p);
  return s + Data;
}
