// The picture-size probe on any bytes, as a JPEG, PNG or BMP header: it
// answers a size within the limits or refuses, never faults, and reads only
// inside the bytes it is given.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/QldIoPictures.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  static const char* const Exts[] = {".jpg", ".png", ".bmp"};
  const QldIo::TPictureBytesReader read = [&](uint64_t Offset, uint8_t* Out, size_t Count) {
    if (Offset > Size || Count > Size - Offset) return false;
    std::memcpy(Out, Data + Offset, Count);
    return true;
  };
  QldIo::TPictureSize s;
  const bool ok = QldIo::ReadPictureSizeFrom(Exts[Size % 3], read, s);
  if (ok != (s.Width > 0) || (ok && !TPixelMap::SizeAllowed(s.Width, s.Height, 4))) std::abort();
  return 0;
}
