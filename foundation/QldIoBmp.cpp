// BMP, our own reader and writer.
//
// Reading: the Windows and OS/2 core headers, 1, 4 and 8-bit pictures with
// their palettes (also run-length coded, RLE8 and RLE4), 16 and 32-bit
// pictures with or without bit fields (an alpha field gives alpha), 24-bit
// pictures, rows bottom-up or top-down. The header is checked against the
// size limit and the file's length before anything is allocated.
//
// Writing: 24-bit colour, or 8-bit with a grey-ramp palette (pixel value =
// grey), rows bottom-up, each padded to 4 bytes.

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <vector>

#include "foundation/QldIoCodecs.h"

namespace QldIo::Codec {

namespace {

constexpr uint32_t BI_RGB = 0, BI_RLE8 = 1, BI_RLE4 = 2, BI_BITFIELDS = 3, BI_ALPHABITFIELDS = 6;
constexpr size_t FileHeaderSize = 14;
constexpr size_t InfoHeaderSize = 40;

uint16_t U16(const uint8_t* P) { return static_cast<uint16_t>(P[0] | P[1] << 8); }
uint32_t U32(const uint8_t* P) {
  return uint32_t{P[0]} | uint32_t{P[1]} << 8 | uint32_t{P[2]} << 16 | uint32_t{P[3]} << 24;
}

void Put16(std::string& S, uint32_t V) {
  S.push_back(static_cast<char>(V & 255));
  S.push_back(static_cast<char>(V >> 8 & 255));
}
void Put32(std::string& S, uint32_t V) {
  Put16(S, V & 0xFFFF);
  Put16(S, V >> 16);
}

// One channel of a bit-field pixel: its mask, scaled to 0..255.
struct TField {
  uint32_t Mask = 0;
  int Shift = 0;
  uint64_t Max = 0;

  explicit TField(uint32_t M = 0) : Mask(M) {
    if (!M) return;
    Shift = std::countr_zero(M);
    Max = (uint64_t{M} >> Shift);
  }
  uint8_t Of(uint32_t V) const {
    if (!Mask) return 0;
    const uint64_t x = (V & Mask) >> Shift;
    if (Max == 255) return static_cast<uint8_t>(x);
    return static_cast<uint8_t>((x * 255 + Max / 2) / Max);
  }
};

struct TBmpHeader {
  int32_t Width = 0;
  int32_t Height = 0;
  bool TopDown = false;
  int BitCount = 0;
  uint32_t Compression = BI_RGB;
  size_t PaletteAt = 0;      // offset of the palette
  size_t PaletteEntry = 4;   // bytes per palette entry (3 in core headers)
  uint32_t PaletteCount = 0;
  size_t DataAt = 0;         // offset of the pixel data
  TField Red, Green, Blue, Alpha;
};

// Reads and checks the headers; false with Error when the file is not a BMP
// this reader takes.
bool ParseHeader(std::string_view B, TBmpHeader& H, std::string& Error) {
  const auto* p = reinterpret_cast<const uint8_t*>(B.data());
  if (B.size() < FileHeaderSize + 12 || p[0] != 'B' || p[1] != 'M') {
    Error = "not a BMP file";
    return false;
  }
  const uint32_t offBits = U32(p + 10);
  const uint32_t headerSize = U32(p + 14);
  if (headerSize < 12 || headerSize > B.size() - FileHeaderSize) {
    Error = "broken header";
    return false;
  }
  const uint8_t* h = p + FileHeaderSize;
  int64_t height = 0;
  uint32_t colorsUsed = 0;
  size_t masksAfterHeader = 0;
  uint32_t masks[4] = {0, 0, 0, 0};
  if (headerSize == 12) {  // OS/2 core header
    H.Width = U16(h + 4);
    height = U16(h + 6);
    H.BitCount = U16(h + 10);
    H.PaletteEntry = 3;
  } else if (headerSize >= InfoHeaderSize) {
    H.Width = static_cast<int32_t>(U32(h + 4));
    height = static_cast<int32_t>(U32(h + 8));
    H.BitCount = U16(h + 14);
    H.Compression = U32(h + 16);
    colorsUsed = U32(h + 32);
    if (H.Compression == BI_BITFIELDS || H.Compression == BI_ALPHABITFIELDS) {
      const size_t count = H.Compression == BI_ALPHABITFIELDS ? 4 : 3;
      if (headerSize >= 52 && headerSize != 64) {  // masks inside the header (V2 and later)
        // Only the masks the header holds: a header shorter than 56 bytes has
        // no alpha mask, whatever the compression says.
        for (size_t i = 0; i < 4 && 40 + 4 * (i + 1) <= headerSize; ++i) masks[i] = U32(h + 40 + 4 * i);
      } else {  // masks after a 40-byte header
        masksAfterHeader = 4 * count;
        if (B.size() < FileHeaderSize + headerSize + masksAfterHeader) {
          Error = "broken header";
          return false;
        }
        for (size_t i = 0; i < count; ++i) masks[i] = U32(h + headerSize + 4 * i);
      }
    }
  } else {
    Error = "unsupported header";
    return false;
  }

  if (height < 0) {
    H.TopDown = true;
    height = -height;
  }
  if (H.Width <= 0 || height <= 0 || height > INT32_MAX) {
    Error = "no picture in the file";
    return false;
  }
  H.Height = static_cast<int32_t>(height);
  if (!TPixelMap::SizeAllowed(H.Width, H.Height, 4)) {
    Error = "picture too large";
    return false;
  }

  const int bpp = H.BitCount;
  const uint32_t c = H.Compression;
  const bool ok = (c == BI_RGB && (bpp == 1 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32)) ||
                  (c == BI_RLE8 && bpp == 8 && !H.TopDown) || (c == BI_RLE4 && bpp == 4 && !H.TopDown) ||
                  ((c == BI_BITFIELDS || c == BI_ALPHABITFIELDS) && (bpp == 16 || bpp == 32));
  if (!ok) {
    Error = "unsupported depth or compression";
    return false;
  }
  if (c == BI_RGB && bpp == 16) {
    masks[0] = 0x7C00;
    masks[1] = 0x03E0;
    masks[2] = 0x001F;
  } else if (c == BI_RGB && bpp == 32) {
    masks[0] = 0xFF0000;
    masks[1] = 0xFF00;
    masks[2] = 0xFF;
  }
  if (c == BI_RGB) masks[3] = 0;  // alpha only where the file says it has bit fields
  H.Red = TField(masks[0]);
  H.Green = TField(masks[1]);
  H.Blue = TField(masks[2]);
  H.Alpha = TField(masks[3]);

  H.PaletteAt = FileHeaderSize + headerSize + masksAfterHeader;
  if (bpp <= 8) {
    const uint32_t full = 1u << bpp;
    H.PaletteCount = colorsUsed == 0 || colorsUsed > full ? full : colorsUsed;
  }
  H.DataAt = offBits != 0 ? offBits : H.PaletteAt + H.PaletteEntry * H.PaletteCount;
  if (H.DataAt >= B.size()) {
    Error = "file truncated";
    return false;
  }
  return true;
}

// The palette as BGR triples; entries the file lacks stay black.
std::array<uint8_t, 256 * 3> ReadPalette(std::string_view B, const TBmpHeader& H) {
  std::array<uint8_t, 256 * 3> pal{};
  const size_t end = std::min(B.size(), H.DataAt > H.PaletteAt ? H.DataAt : B.size());
  for (uint32_t i = 0; i < H.PaletteCount; ++i) {
    const size_t at = H.PaletteAt + i * H.PaletteEntry;
    if (at + 3 > end) break;
    std::memcpy(&pal[i * 3], B.data() + at, 3);
  }
  return pal;
}

// Whether a run-length stream of Bytes bytes can fill the picture: each run
// of two bytes fills at most 255 pixels, so a few hundred bytes cannot fill a
// hundred million pixels (the stream may skip pixels, which a small picture
// is allowed to do at any length).
bool RleCanFill(const TBmpHeader& H, size_t Bytes) {
  constexpr int64_t AnyStream = int64_t{1} << 20;  // pixels any stream may declare
  constexpr int64_t PixelsPerByte = 128;           // 255 pixels for each two bytes, rounded up
  const int64_t pixels = int64_t{H.Width} * H.Height;
  return pixels <= AnyStream || pixels / PixelsPerByte <= static_cast<int64_t>(Bytes);
}

// Expands run-length coded data into one index byte per pixel, rows
// bottom-up as stored. False when the data ends before the end marker.
bool ExpandRle(std::string_view B, const TBmpHeader& H, std::vector<uint8_t>& Index) {
  const auto* d = reinterpret_cast<const uint8_t*>(B.data());
  const size_t size = B.size();
  const bool four = H.Compression == BI_RLE4;
  const int64_t w = H.Width, h = H.Height;
  int64_t x = 0, y = 0;
  size_t pos = H.DataAt;
  auto put = [&](uint8_t V) {
    if (x < w && y < h) Index[static_cast<size_t>(y * w + x)] = V;
    ++x;
  };
  while (pos + 2 <= size) {
    const uint8_t n = d[pos], c = d[pos + 1];
    pos += 2;
    if (n > 0) {  // a run of n pixels
      for (int i = 0; i < n; ++i) put(four ? static_cast<uint8_t>(i % 2 ? c & 15 : c >> 4) : c);
      continue;
    }
    if (c == 0) {  // end of line
      x = 0;
      ++y;
    } else if (c == 1) {  // end of picture
      return true;
    } else if (c == 2) {  // move
      if (pos + 2 > size) return false;
      x += d[pos];
      y += d[pos + 1];
      pos += 2;
    } else {  // c literal pixels, padded to an even byte count
      const size_t bytes = four ? (c + 1u) / 2 : c;
      if (pos + bytes > size) return false;
      for (int i = 0; i < c; ++i) put(four ? static_cast<uint8_t>(i % 2 ? d[pos + i / 2] & 15 : d[pos + i / 2] >> 4)
                                           : d[pos + i]);
      pos += bytes + (bytes & 1);
    }
    if (y >= h) return true;
  }
  return false;
}

} // namespace

TPictureRead DecodeBmp(std::string_view Bytes, TPixelMapClass Cls) {
  TPictureRead result;
  TBmpHeader h;
  if (!ParseHeader(Bytes, h, result.Error)) {
    result.Error = "BMP: " + result.Error;
    return result;
  }
  const size_t stride = (static_cast<size_t>(h.Width) * h.BitCount + 31) / 32 * 4;
  const bool rle = h.Compression == BI_RLE8 || h.Compression == BI_RLE4;
  if (!rle && (h.DataAt > Bytes.size() || (Bytes.size() - h.DataAt) / stride < static_cast<size_t>(h.Height))) {
    result.Error = "BMP: file truncated";
    return result;
  }

  if (rle && !RleCanFill(h, Bytes.size() - h.DataAt)) {
    result.Error = "BMP: more pixels than the file can fill";
    return result;
  }

  auto map = Cls();
  if (!map->TrySetSize(h.Width, h.Height)) {
    result.Error = "BMP: picture too large";
    return result;
  }
  const auto palette = ReadPalette(Bytes, h);
  std::vector<uint8_t> index;
  if (rle) {
    index.assign(static_cast<size_t>(h.Width) * h.Height, 0);
    if (!ExpandRle(Bytes, h, index)) {
      result.Error = "BMP: file truncated";
      return result;
    }
  }

  const bool alpha = h.Alpha.Mask != 0;
  const TRowFormat rowFormat = alpha ? TRowFormat::BGRA : TRowFormat::BGR;
  const size_t px = alpha ? 4 : 3;
  std::vector<uint8_t> row(static_cast<size_t>(h.Width) * px);
  const auto* data = reinterpret_cast<const uint8_t*>(Bytes.data()) + h.DataAt;
  const size_t w = static_cast<size_t>(h.Width);
  for (int32_t fileRow = 0; fileRow < h.Height; ++fileRow) {
    const int32_t y = h.TopDown ? fileRow : h.Height - 1 - fileRow;
    uint8_t* out = row.data();
    if (rle || h.BitCount <= 8) {
      const uint8_t* src = rle ? index.data() + static_cast<size_t>(fileRow) * w : data + fileRow * stride;
      for (size_t x = 0; x < w; ++x) {
        unsigned i;
        if (rle || h.BitCount == 8) i = src[x];
        else if (h.BitCount == 4) i = x % 2 ? src[x / 2] & 15 : src[x / 2] >> 4;
        else i = src[x / 8] >> (7 - x % 8) & 1;
        if (i >= h.PaletteCount) i = 0;  // beyond the palette: its first colour
        std::memcpy(out + x * 3, &palette[i * 3], 3);
      }
    } else if (h.BitCount == 24) {
      std::memcpy(out, data + fileRow * stride, w * 3);
    } else {
      const uint8_t* src = data + fileRow * stride;
      for (size_t x = 0; x < w; ++x) {
        const uint32_t v = h.BitCount == 16 ? U16(src + x * 2) : U32(src + x * 4);
        uint8_t* d = out + x * px;
        d[0] = h.Blue.Of(v);
        d[1] = h.Green.Of(v);
        d[2] = h.Red.Of(v);
        if (alpha) d[3] = h.Alpha.Of(v);
      }
    }
    PutRow(*map, y, out, rowFormat);
  }
  result.Map = std::move(map);
  result.Decoded = true;
  return result;
}

bool EncodeBmp(const TPixelMap& Map, std::string& Out) {
  // 24-bit colour from the first three bytes of each pixel, or 8-bit grey
  // from the byte at greyAt.
  const TPlane plane = PlaneToSave(Map);
  if (plane == TPlane::None) return false;
  const bool grey = plane != TPlane::Colour;
  const size_t greyAt = plane == TPlane::Alpha ? 3 : 0;
  if (Map.IsEmpty()) return false;
  const size_t w = static_cast<size_t>(Map.Width());
  const size_t bpp = Map.BytesPerPixel();
  const size_t stride = ((grey ? w : w * 3) + 3) / 4 * 4;
  const size_t paletteBytes = grey ? 256 * 4 : 0;
  const size_t dataAt = FileHeaderSize + InfoHeaderSize + paletteBytes;
  const size_t imageBytes = stride * static_cast<size_t>(Map.Height());

  Out.clear();
  Out.reserve(dataAt + imageBytes);
  Out += "BM";
  Put32(Out, static_cast<uint32_t>(dataAt + imageBytes));
  Put32(Out, 0);
  Put32(Out, static_cast<uint32_t>(dataAt));
  Put32(Out, InfoHeaderSize);
  Put32(Out, static_cast<uint32_t>(Map.Width()));
  Put32(Out, static_cast<uint32_t>(Map.Height()));  // positive: rows bottom-up
  Put16(Out, 1);
  Put16(Out, grey ? 8 : 24);
  Put32(Out, BI_RGB);
  Put32(Out, static_cast<uint32_t>(imageBytes));
  Put32(Out, 3780);  // 96 dots per inch
  Put32(Out, 3780);
  Put32(Out, grey ? 256 : 0);
  Put32(Out, 0);
  if (grey)
    for (uint32_t i = 0; i < 256; ++i) Put32(Out, i | i << 8 | i << 16);

  Out.resize(dataAt + imageBytes, '\0');
  for (int32_t y = Map.Height() - 1, fileRow = 0; y >= 0; --y, ++fileRow) {
    const uint8_t* src = Map.ScanLine(y);
    auto* dst = reinterpret_cast<uint8_t*>(Out.data()) + dataAt + static_cast<size_t>(fileRow) * stride;
    if (grey) {
      for (size_t x = 0; x < w; ++x) dst[x] = src[x * bpp + greyAt];
    } else if (bpp == 3) {
      std::memcpy(dst, src, w * 3);
    } else {
      for (size_t x = 0; x < w; ++x) std::memcpy(dst + x * 3, src + x * bpp, 3);
    }
  }
  return true;
}

} // namespace QldIo::Codec
