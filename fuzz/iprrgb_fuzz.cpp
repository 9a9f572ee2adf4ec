// The IPR+RGB reader on any pair of files. The input is the header's length
// (one byte), the header's text, then the RGB file's bytes. Whatever they
// hold, the picture has the size the reader reports, and a read that says it
// is whole had every row.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "foundation/StpRgb.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size == 0) return 0;
  const size_t headerBytes = std::min<size_t>(Data[0], Size - 1);
  const std::string_view header(reinterpret_cast<const char*>(Data) + 1, headerBytes);
  const std::string_view rgb(reinterpret_cast<const char*>(Data) + 1 + headerBytes, Size - 1 - headerBytes);
  TStpRgb pair;
  const bool whole = pair.LoadFromData(header, rgb);
  if (!pair.Bitmap || pair.Bitmap->Width() != pair.Width || pair.Bitmap->Height() != pair.Height) std::abort();
  if (whole && (pair.Width <= 0 || rgb.size() < static_cast<size_t>(pair.Bitmap->Size()))) std::abort();
  // Loading again into the same bitmap, as the reader reuses it.
  pair.LoadFromData(rgb.substr(0, std::min<size_t>(rgb.size(), 16)), header);
  if (pair.Bitmap->Width() != pair.Width) std::abort();
  return 0;
}
