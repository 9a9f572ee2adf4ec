#pragma once
// UTF-8 well-formedness, shared by the text decoding of the foundation and by
// the XML layer, which sit on either side of the platform layer: what a
// sequence is, whether a text is well formed, and a well-formed copy.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace Utf8Text {

// The UTF-8 sequence at S[I] (I < S.size()): its length when it is well
// formed (1 to 4; no overlong forms, surrogates or code points past
// U+10FFFF); else 0, with Bad the length of its maximal ill-formed part (at
// least 1, the longest start of a well-formed sequence found there).
size_t SequenceLength(std::string_view S, size_t I, size_t& Bad);
// The index of the first byte at or after I that is not ASCII (S.size()
// when there is none), read eight bytes at a time.
size_t AsciiEnd(std::string_view S, size_t I);
// The code point of the well-formed sequence of Length bytes at S[I].
uint32_t CodePoint(std::string_view S, size_t I, size_t Length);

bool IsValid(std::string_view S);
// S with every maximal ill-formed part replaced by U+FFFD; well-formed text
// comes back unchanged.
std::string Valid(std::string_view S);

} // namespace Utf8Text
