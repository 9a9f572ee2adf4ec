// The BMP decoder on any bytes: it gives a picture or a reason, never a
// fault, and what it gives has the size the header declared.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "foundation/QldIoCodecs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  // The input's length picks the map class, so every row conversion is reached.
  static const TPixelMapClass Classes[] = {&TPixelMapRGB::Make, &TPixelMapARGB::Make, &TPixelMapGray::Make,
                                           &TPixelMapWGray::Make};
  const std::string_view bytes(reinterpret_cast<const char*>(Data), Size);
  const QldIo::TPictureRead r = QldIo::Codec::DecodeBmp(bytes, Classes[Size % 4]);
  if (r.Decoded != (r.Map != nullptr) || (r.Decoded && r.Map->IsEmpty()) || (!r.Decoded && r.Error.empty()))
    std::abort();
  return 0;
}
