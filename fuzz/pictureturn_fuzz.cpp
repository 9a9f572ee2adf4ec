// Turning a JPEG or a PNG file in its own terms, on any bytes: a turned file
// that reads back at the turned size, or a reason, never a fault.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "foundation/QldIoCodecs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string_view bytes(reinterpret_cast<const char*>(Data), Size);
  const bool png = bytes.substr(0, 4) == "\x89PNG";
  const int32_t turn = static_cast<int32_t>(Size % 3) + 1;
  std::string out;
  const QldIo::Codec::TTurnResult r =
      png ? QldIo::Codec::TurnPng(bytes, turn, out) : QldIo::Codec::TurnJpeg(bytes, turn, out);
  if (r.Turned != r.Error.empty()) std::abort();
  if (!r.Turned) return 0;
  // What was turned reads back, its sides exchanged by a quarter turn.
  QldIo::TPngInfo info;
  const QldIo::TPictureRead before = png ? QldIo::Codec::DecodePng(bytes, info)
                                         : QldIo::Codec::DecodeJpeg(bytes, &TPixelMapRGB::Make, -1, {});
  const QldIo::TPictureRead after = png ? QldIo::Codec::DecodePng(out, info)
                                        : QldIo::Codec::DecodeJpeg(out, &TPixelMapRGB::Make, -1, {});
  if (!before.Decoded || !after.Decoded) std::abort();
  const bool quarter = turn != 2;
  if (after.Map->Width() != (quarter ? before.Map->Height() : before.Map->Width()) ||
      after.Map->Height() != (quarter ? before.Map->Width() : before.Map->Height()))
    std::abort();
  return 0;
}
