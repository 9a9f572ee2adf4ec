// The size of a picture from the header of its file, without decoding it.
//
// The file is read in small pieces at the places its structure points to,
// never as a whole: a JPEG's marker segments are walked up to its frame
// header, a PNG's chunks up to its image data (to learn whether a
// transparency chunk gives it alpha). The walks are capped in steps, so a
// hostile file costs at most a few hundred small reads whatever it declares.

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "foundation/QldIoFiles.h"
#include "foundation/QldIoPictures.h"
#include "foundation/StpRgb.h"

namespace QldIo {

namespace {

// Marker segments a JPEG may put before its frame header (APPn, tables,
// comments); real files have a dozen or so.
constexpr int MaxJpegSegments = 1000;
// Chunks a PNG may put before its image data; the decoder accepts as many.
constexpr int MaxPngChunks = 1000;

uint32_t Be16(const uint8_t* P) { return uint32_t{P[0]} << 8 | P[1]; }
uint32_t Be32(const uint8_t* P) { return uint32_t{P[0]} << 24 | uint32_t{P[1]} << 16 | uint32_t{P[2]} << 8 | P[3]; }
uint32_t Le16(const uint8_t* P) { return uint32_t{P[1]} << 8 | P[0]; }
uint32_t Le32(const uint8_t* P) { return uint32_t{P[3]} << 24 | uint32_t{P[2]} << 16 | uint32_t{P[1]} << 8 | P[0]; }

bool IsJpegFrameMarker(uint8_t M) {
  return M >= 0xC0 && M <= 0xCF && M != 0xC4 && M != 0xC8 && M != 0xCC;
}

// Reduced: the size is that of a picture the reader may decode at 1/8.
bool SizeFound(int64_t W, int64_t H, bool HasAlpha, TPictureSize& Size, bool Reduced = false) {
  if (W <= 0 || H <= 0) return false;
  if (!TPixelMap::SizeAllowed(Reduced ? (W + 7) / 8 : W, Reduced ? (H + 7) / 8 : H, 4)) return false;
  Size.Width = static_cast<int32_t>(W);
  Size.Height = static_cast<int32_t>(H);
  Size.HasAlpha = HasAlpha;
  return true;
}

bool JpegSize(const TPictureBytesReader& Read, TPictureSize& Size, bool Reduced) {
  uint8_t b[16];
  if (!Read(0, b, 2) || b[0] != 0xFF || b[1] != 0xD8) return false;
  uint64_t pos = 2;
  for (int i = 0; i < MaxJpegSegments; ++i) {
    if (!Read(pos, b, 2) || b[0] != 0xFF) return false;
    uint8_t marker = b[1];
    // Fill bytes: any number of 0xFF before a marker.
    int fill = 0;
    while (marker == 0xFF) {
      if (++fill > 64 || !Read(++pos, b, 2)) return false;
      marker = b[1];
    }
    pos += 2;
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) continue;  // no length
    if (marker == 0xD9 || marker == 0xDA) return false;  // end, or scan data before any frame
    if (!Read(pos, b, 2)) return false;
    const uint32_t length = Be16(b);
    if (length < 2) return false;
    if (IsJpegFrameMarker(marker)) {
      if (length < 8 || !Read(pos + 2, b, 5)) return false;
      return SizeFound(Be16(b + 3), Be16(b + 1), false, Size, Reduced);
    }
    pos += length;
  }
  return false;
}

bool PngSize(const TPictureBytesReader& Read, TPictureSize& Size) {
  static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  uint8_t b[33];
  if (!Read(0, b, 33) || std::memcmp(b, signature, 8) != 0 || std::memcmp(b + 12, "IHDR", 4) != 0) return false;
  if (Be32(b + 8) != 13) return false;
  const uint32_t w = Be32(b + 16), h = Be32(b + 20);
  const uint8_t colorType = b[25];
  bool alpha = (colorType & 4) != 0;
  // A transparency chunk before the image data gives the picture alpha too.
  uint64_t pos = 33;
  for (int i = 0; !alpha && i < MaxPngChunks; ++i) {
    if (!Read(pos, b, 8)) break;
    const uint32_t length = Be32(b);
    if (length > 0x7FFFFFFFu) break;
    if (std::memcmp(b + 4, "IDAT", 4) == 0 || std::memcmp(b + 4, "IEND", 4) == 0) break;
    if (std::memcmp(b + 4, "tRNS", 4) == 0) alpha = true;
    pos += 12 + uint64_t{length};
  }
  return SizeFound(w, h, alpha, Size);
}

bool BmpSize(const TPictureBytesReader& Read, TPictureSize& Size) {
  uint8_t b[26];
  if (!Read(0, b, 26) || b[0] != 'B' || b[1] != 'M') return false;
  const uint32_t headerSize = Le32(b + 14);
  if (headerSize == 12) return SizeFound(Le16(b + 18), Le16(b + 20), false, Size);
  if (headerSize < 40) return false;
  const auto w = static_cast<int32_t>(Le32(b + 18));
  int64_t h = static_cast<int32_t>(Le32(b + 22));
  if (h < 0) h = -h;  // rows stored top-down
  return SizeFound(w, h, false, Size);
}

} // namespace

bool ReadPictureSizeFrom(const std::string& Ext, const TPictureBytesReader& Read, TPictureSize& Size,
                         bool JpegReduced) {
  Size = TPictureSize{};
  const std::string ext = Low::UpperCase(Ext);
  if (ext == ".JPG") return JpegSize(Read, Size, JpegReduced);
  if (ext == ".PNG") return PngSize(Read, Size);
  if (ext == ".BMP") return BmpSize(Read, Size);
  return false;
}

bool ReadPictureSize(const std::string& FileName, TPictureSize& Size, bool JpegReduced) {
  Size = TPictureSize{};
  const std::string ext = Low::UpperCase(ExtractFileExt(FileName));
  if (ext == ".IPR" || ext == ".RGB") {
    int32_t w = 0, h = 0;
    return TStpRgb::ReadSize(FileName, w, h) && SizeFound(w, h, false, Size);
  }
  if (ext != ".JPG" && ext != ".PNG" && ext != ".BMP") return false;
  const int fd = ::open(FileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const TPictureBytesReader read = [fd](uint64_t Offset, uint8_t* Out, size_t Count) {
    if (Offset > static_cast<uint64_t>(INT64_MAX)) return false;
    size_t got = 0;
    while (got < Count) {
      const ssize_t r = ::pread(fd, Out + got, Count - got, static_cast<off_t>(Offset + got));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) return false;
      got += static_cast<size_t>(r);
    }
    return true;
  };
  const bool ok = ReadPictureSizeFrom(ext, read, Size, JpegReduced);
  ::close(fd);
  return ok;
}

} // namespace QldIo
