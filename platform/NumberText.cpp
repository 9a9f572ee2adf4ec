/*
 * Peels blanks, sign and base prefix off the view in that order, then reads the rest as an
 * unsigned magnitude and applies the sign last, range-checked.
 */
#include "platform/NumberText.h"

#include <charconv>

namespace NumberText {

bool TryParseInt64(std::string_view S, int64_t& Value) {
  while (!S.empty() && (S.front() == ' ' || S.front() == '\t')) S.remove_prefix(1);
  while (!S.empty() && (S.back() == ' ' || S.back() == '\t')) S.remove_suffix(1);
  bool negative = false;
  if (!S.empty() && (S.front() == '+' || S.front() == '-')) {
    negative = S.front() == '-';
    S.remove_prefix(1);
  }
  int base = 10;
  // A bare "0x" stays decimal and fails below, where parsing stops at the "x".
  if (!S.empty() && S.front() == '$') {
    base = 16;
    S.remove_prefix(1);
  } else if (S.size() > 2 && S[0] == '0' && (S[1] == 'x' || S[1] == 'X')) {
    base = 16;
    S.remove_prefix(2);
  }
  // from_chars takes no sign for an unsigned type: a second sign fails.
  if (S.empty()) return false;
  uint64_t magnitude = 0;
  const auto [ptr, ec] = std::from_chars(S.data(), S.data() + S.size(), magnitude, base);
  // Stopping early also fails, so "12a" is not read as 12.
  if (ec != std::errc() || ptr != S.data() + S.size()) return false;
  if (negative) {
    // 2^63 itself passes: the unsigned negation wraps to INT64_MIN without signed overflow.
    if (magnitude > uint64_t{1} << 63) return false;
    Value = static_cast<int64_t>(0 - magnitude);
  } else {
    if (magnitude > static_cast<uint64_t>(INT64_MAX)) return false;
    Value = static_cast<int64_t>(magnitude);
  }
  return true;
}

} // namespace NumberText
