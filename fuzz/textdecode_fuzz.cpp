// Decoding a text file's bytes: whatever they are, the text is valid UTF-8;
// bytes that are valid UTF-8 come back unchanged (a byte-order mark
// dropped); replacing bad sequences leaves valid text alone and is done
// after one pass.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "foundation/Low.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string_view bytes(reinterpret_cast<const char*>(Data), Size);
  const std::string text = Low::TextFromFileBytes(bytes);
  if (!Low::IsValidUtf8(text)) std::abort();
  std::string_view body = bytes;
  if (body.substr(0, 3) == "\xEF\xBB\xBF") body.remove_prefix(3);
  if (Low::IsValidUtf8(body) && text != body) std::abort();

  const std::string valid = Low::ValidUtf8(bytes);
  if (!Low::IsValidUtf8(valid) || Low::ValidUtf8(valid) != valid) std::abort();
  if (Low::IsValidUtf8(bytes) != (valid == bytes)) std::abort();
  return 0;
}
