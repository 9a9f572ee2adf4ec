// The JPEG decoder on any bytes, at full size, at a thumbnail's scale and
// reduced by the picture's size: a picture or a reason, never a fault.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "foundation/QldIoCodecs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  // The input's length picks the map class and the scale, so every row
  // conversion and decoder scale is reached.
  static const TPixelMapClass Classes[] = {&TPixelMapRGB::Make, &TPixelMapARGB::Make, &TPixelMapGray::Make,
                                           &TPixelMapWGray::Make};
  static const int32_t Hints[] = {-1, 16, 64, 0};
  const std::string_view bytes(reinterpret_cast<const char*>(Data), Size);
  int progressCalls = 0;
  const QldIo::TJpegProgressHandler progress = [&](QldIo::TProgressStage, uint8_t) { ++progressCalls; };
  const QldIo::TPictureRead r = QldIo::Codec::DecodeJpeg(bytes, Classes[Size % 4], Hints[Size / 4 % 4], progress);
  if (r.Decoded != (r.Map != nullptr) || (r.Decoded && r.Map->IsEmpty()) || (!r.Decoded && r.Error.empty()) ||
      progressCalls < 2)
    std::abort();
  // Reduced by the picture's own size, as the picture cache decodes: the
  // map is never larger than the picture.
  const QldIo::Codec::TJpegDenomChooser denom = [Size](int32_t W, int32_t H) {
    return static_cast<int32_t>((Size + static_cast<size_t>(W) + static_cast<size_t>(H)) % 10);
  };
  const QldIo::TPictureRead reduced = QldIo::Codec::DecodeJpegReduced(bytes, Classes[Size % 4], denom, {});
  if (reduced.Decoded != (reduced.Map != nullptr) || (!reduced.Decoded && reduced.Error.empty()) ||
      (reduced.Decoded &&
       (reduced.Map->Width() > reduced.FullWidth || reduced.Map->Height() > reduced.FullHeight)))
    std::abort();
  return 0;
}
