#pragma once
// The loops of the damage tests: a reader's input cut at every length, and
// with one byte replaced at every place. Each variant reaches Fn in a heap
// block of exactly its size (TestEnv::TExact), so a read past its end is
// caught by the address sanitizer; the loops stop at the first fatal
// failure.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>

#include "tests/support/ExactBytes.h"

namespace TestEnv {

// Calls Fn with Bytes cut at every length.
inline void ForEachCut(std::string_view Bytes, const std::function<void(std::string_view)>& Fn) {
  for (size_t n = 0; n <= Bytes.size(); ++n) {
    SCOPED_TRACE("cut at " + std::to_string(n));
    const TExact exact(Bytes.substr(0, n));
    Fn(exact.View());
    if (::testing::Test::HasFatalFailure()) return;
  }
}

// Calls Fn with one byte of Bytes replaced, for every place from From up
// to To (the whole text by default) and every replacement: the separators
// of the item syntax and of name=value lines, line ends, NUL, bytes that
// break UTF-8, and the byte with its top bit flipped. (A slow reader's
// places can so be split over several tests, which run side by side.)
inline void ForEachReplaced(std::string_view Bytes, const std::function<void(std::string_view)>& Fn,
                            size_t From = 0, size_t To = std::string_view::npos) {
  const std::string kinds("\";(){},=\n\0\xFF", 12);
  for (size_t i = From; i < Bytes.size() && i < To; ++i) {
    std::string damaged(Bytes);
    for (char r : kinds + static_cast<char>(Bytes[i] ^ 0x80)) {
      SCOPED_TRACE("byte " + std::to_string(i) + " := " + std::to_string(static_cast<unsigned char>(r)));
      damaged[i] = r;
      const TExact exact(damaged);
      Fn(exact.View());
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
}

} // namespace TestEnv
