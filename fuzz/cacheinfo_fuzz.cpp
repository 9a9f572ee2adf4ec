// The picture cache's info-file reader on any bytes: it accepts or refuses,
// never faults, and what it accepts is written back as text it reads the
// same way.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "items/ImageCashFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  TCashInfo info;
  if (!ImageCash::ParseInfo(std::string_view(reinterpret_cast<const char*>(Data), Size), info)) return 0;
  // Names with line breaks cannot go back into a line; the cache never writes one.
  if (info.Source.find_first_of("\r\n") != std::string::npos) return 0;
  TCashInfo back;
  if (!ImageCash::ParseInfo(ImageCash::InfoText(info), back) || back.Width != info.Width ||
      back.Height != info.Height || back.BytesPerPixel != info.BytesPerPixel || back.Timestamp != info.Timestamp ||
      back.Steps != info.Steps || back.Source != info.Source)
    std::abort();
  return 0;
}
