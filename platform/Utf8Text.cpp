/*
 * Checks, decodes and repairs UTF-8 by walking a text from one sequence to the next. IsValid and
 * Valid both skip ASCII runs with AsciiEnd and hand the byte where it stops to SequenceLength,
 * whose result is either a length to step over or the size of a bad part.
 */
#include "platform/Utf8Text.h"

#include <cstring>

namespace Utf8Text {

size_t AsciiEnd(std::string_view S, size_t I) {
  const size_t n = S.size();
  while (I + 8 <= n) {
    uint64_t w;
    std::memcpy(&w, S.data() + I, 8);
    if (w & 0x8080808080808080u) break;
    I += 8;
  }
  while (I < n && static_cast<unsigned char>(S[I]) < 0x80) ++I;
  return I;
}

size_t SequenceLength(std::string_view S, size_t I, size_t& Bad) {
  const auto at = [&](size_t K) { return static_cast<unsigned char>(S[I + K]); };
  const unsigned char c = at(0);
  if (c < 0x80) return 1;
  size_t need = 0;
  unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
  if (c >= 0xC2 && c <= 0xDF) {
    need = 1;
  } else if (c >= 0xE0 && c <= 0xEF) {
    need = 2;
    // E0 followed by a byte below A0 would encode a value under U+0800, which fits in two bytes.
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;  // no surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    need = 3;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;  // nothing past U+10FFFF
  } else {
    Bad = 1;
    return 0;
  }
  size_t k = 1;
  for (; k <= need; ++k) {
    if (I + k >= S.size()) break;
    const unsigned char d = at(k);
    if (k == 1 ? (d < lo || d > hi) : (d < 0x80 || d > 0xBF)) break;
  }
  if (k > need) return need + 1;
  // Here k counts the lead byte and the continuation bytes accepted: E2 82 41 gives Bad = 2, and
  // 41 is then read as a new sequence.
  Bad = k;
  return 0;
}

// Checks nothing, so Length must come from SequenceLength: E2 82 AC with Length 3 gives U+20AC.
uint32_t CodePoint(std::string_view S, size_t I, size_t Length) {
  const auto at = [&](size_t K) { return static_cast<uint32_t>(static_cast<unsigned char>(S[I + K])); };
  switch (Length) {
    case 1: return at(0);
    case 2: return ((at(0) & 0x1F) << 6) | (at(1) & 0x3F);
    case 3: return ((at(0) & 0x0F) << 12) | ((at(1) & 0x3F) << 6) | (at(2) & 0x3F);
    default: return ((at(0) & 0x07) << 18) | ((at(1) & 0x3F) << 12) | ((at(2) & 0x3F) << 6) | (at(3) & 0x3F);
  }
}

bool IsValid(std::string_view S) {
  size_t i = 0, bad = 0;
  const size_t n = S.size();
  while ((i = AsciiEnd(S, i)) < n) {
    const size_t len = SequenceLength(S, i, bad);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

std::string Valid(std::string_view S) {
  std::string out;
  out.reserve(S.size());
  size_t i = 0, bad = 0;
  while (i < S.size()) {
    const size_t ascii = AsciiEnd(S, i);
    out.append(S.substr(i, ascii - i));
    i = ascii;
    if (i >= S.size()) break;
    const size_t len = SequenceLength(S, i, bad);
    if (len > 0) {
      out.append(S.substr(i, len));
      i += len;
    } else {
      out += "\xEF\xBF\xBD";
      i += bad;
    }
  }
  return out;
}

} // namespace Utf8Text
