// The PNG decoder on any bytes: a picture or a reason, never a fault, and a
// picture of the size the info reports.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "foundation/QldIoCodecs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string_view bytes(reinterpret_cast<const char*>(Data), Size);
  QldIo::TPngInfo info;
  const QldIo::TPictureRead r = QldIo::Codec::DecodePng(bytes, info);
  if (r.Decoded != (r.Map != nullptr) || (!r.Decoded && r.Error.empty())) std::abort();
  if (r.Decoded && (r.Map->Width() != info.Width || r.Map->Height() != info.Height || r.Map->IsEmpty())) std::abort();
  return 0;
}
