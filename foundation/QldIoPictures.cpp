// Picture files: the loaders by extension with their placeholders, the savers,
// turning a file in place, text and resource pictures, and the row
// conversions the decoders share.

#include "foundation/QldIoPictures.h"

#include <cstring>
#include <filesystem>
#include <vector>

#include "foundation/QldIoCodecs.h"
#include "foundation/QldIoFiles.h"
#include "foundation/StpRgb.h"
#include "platform/Resources.h"
#include "platform/TextRaster.h"

namespace QldIo {

// Empty until set. ReadPixelMap without a handler parameter copies it at the start of a read, so a
// change made during a decode takes effect with the next read.
TJpegProgressHandler JpegProgressEvent;

namespace Codec {

// Writes row Y of Dst from packed source pixels in blue, green, red order, converting to whatever
// format Dst has. The row length comes from Dst, so Src must hold at least Dst.Width() pixels;
// nothing here checks that.
void PutRow(TPixelMap& Dst, int32_t Y, const uint8_t* Src, TRowFormat Format) {
  uint8_t* d = Dst.ScanLine(Y);
  const size_t w = static_cast<size_t>(Dst.Width());
  const size_t sp = Format == TRowFormat::BGR ? 3 : Format == TRowFormat::BGRA ? 4 : 1;
  const bool grey = Format == TRowFormat::Gray;
  // The sum blue + green + red of source pixel X (three times the grey).
  auto sum = [&](size_t X) -> unsigned {
    const uint8_t* s = Src + X * sp;
    return grey ? 3u * s[0] : unsigned{s[0]} + s[1] + s[2];
  };
  // Blue, green, red of every pixel into Dp-byte pixels, and alpha 255 when
  // they have a fourth byte.
  auto colour = [&](size_t Dp) {
    for (size_t x = 0; x < w; ++x) {
      const uint8_t* s = Src + x * sp;
      uint8_t* p = d + x * Dp;
      p[0] = s[0];
      p[1] = grey ? s[0] : s[1];
      p[2] = grey ? s[0] : s[2];
      if (Dp == 4) p[3] = 255;
    }
  };
  switch (Dst.Format()) {
    case TPixelMap::TFormat::RGB:
      if (Format == TRowFormat::BGR) std::memcpy(d, Src, w * 3);
      else colour(3);
      break;
    case TPixelMap::TFormat::Gray:
      if (grey) {
        std::memcpy(d, Src, w);
      } else {
        // The division drops the remainder: blue 10, green 20, red 31 sum to 61 and give 20.
        for (size_t x = 0; x < w; ++x) d[x] = static_cast<uint8_t>(sum(x) / 3);
      }
      break;
    case TPixelMap::TFormat::WGray:
      for (size_t x = 0; x < w; ++x) {
        // Multiplying by 257 before dividing spreads 0..255 over the full 16 bits: white is 765 *
        // 257 / 3 = 65535, and grey 128 is 384 * 257 / 3 = 32896 (0x8080). The low byte is stored
        // first.
        const unsigned g = sum(x) * 257 / 3;
        d[x * 2] = static_cast<uint8_t>(g);
        d[x * 2 + 1] = static_cast<uint8_t>(g >> 8);
      }
      break;
    case TPixelMap::TFormat::ARGB:
      // The one case that keeps the source's alpha; rows without alpha go through colour(4) and
      // become opaque.
      if (Format == TRowFormat::BGRA) std::memcpy(d, Src, w * 4);
      else colour(4);
      break;
  }
}

// ChannelMode exists in ARGB maps alone, so the format is tested before the cast. A 16-bit grey
// map falls to the default and has no plane to save.
TPlane PlaneToSave(const TPixelMap& Map) {
  switch (Map.Format()) {
    case TPixelMap::TFormat::RGB: return TPlane::Colour;
    case TPixelMap::TFormat::Gray: return TPlane::Grey;
    case TPixelMap::TFormat::ARGB:
      switch (static_cast<const TPixelMapARGB&>(Map).ChannelMode) {
        case TPixelMapARGB::ColorMode: return TPlane::Colour;
        case TPixelMapARGB::AlphaMode: return TPlane::Alpha;
        default: return TPlane::None;
      }
    default: return TPlane::None;
  }
}

// Makes a map of class Cls in the size of Src and fills it row by row through PutRow, after naming
// the row format that matches Src. Src is left unchanged.
std::unique_ptr<TPixelMap> ConvertMap(TPixelMapClass Cls, const TPixelMap& Src) {
  auto dst = Cls();
  dst->SetSize(Src.Width(), Src.Height());
  TRowFormat format = TRowFormat::BGR;
  std::vector<uint8_t> high;  // a 16-bit grey row as bytes
  switch (Src.Format()) {
    case TPixelMap::TFormat::RGB: format = TRowFormat::BGR; break;
    case TPixelMap::TFormat::ARGB: format = TRowFormat::BGRA; break;
    case TPixelMap::TFormat::Gray: format = TRowFormat::Gray; break;
    case TPixelMap::TFormat::WGray:
      format = TRowFormat::Gray;
      high.resize(static_cast<size_t>(Src.Width()));
      break;
  }
  for (int32_t y = 0; y < Src.Height(); ++y) {
    const uint8_t* row = Src.ScanLine(y);
    if (!high.empty()) {
      // PutRow has no 16-bit source format, so the high byte of each value stands for it: 0x80FF
      // becomes 0x80. A grey that PutRow widened comes back exact, since both its bytes are equal.
      for (size_t x = 0; x < high.size(); ++x) high[x] = row[x * 2 + 1];
      row = high.data();
    }
    PutRow(*dst, y, row, format);
  }
  return dst;
}

} // namespace Codec

namespace {

// Placeholders and labels are drawn in the size of the default font (8
// points on a 96 dpi screen).
constexpr int32_t DefaultFontPixels = 11;
constexpr TColor PlaceholderFill = 0xC0C0C0;  // silver
constexpr TColor TextColor = 0x000000;

// The error_code form makes a path that cannot be examined count as no file instead of throwing. A
// folder gives false too.
bool IsFile(const std::string& FileName) {
  std::error_code ec;
  return !FileName.empty() && std::filesystem::is_regular_file(FileName, ec);
}

std::string UpperExt(const std::string& FileName) { return Low::UpperCase(ExtractFileExt(FileName)); }

// Text drawn in Color through the text rasteriser, its cell's top-left at
// (X, Y).
void DrawLabel(TPixelMap& M, int32_t X, int32_t Y, const std::string& Text, int32_t PixelHeight, TColor Color) {
  // The mask is requested in the map's size with the offset already applied, so its coordinates
  // serve directly as map coordinates below.
  const TextRaster::TMask mask = TextRaster::DrawText(M.Width(), M.Height(), X, Y, Text, PixelHeight);
  M.SetColor(Color);
  // Coverage 0..255 is stretched to a 16-bit weight, 255 * 257 = 65535 being full colour. Zero
  // coverage is skipped, which leaves the background as it was.
  for (int32_t y = 0; y < mask.Height; ++y)
    for (int32_t x = 0; x < mask.Width; ++x)
      if (const uint8_t c = mask.At(x, y)) M.BlendPixel(x, y, c * 257);
}

// A W x H silver map of class Cls, with Lines of text drawn at (2, 2),
// (2, 20)...
std::unique_ptr<TPixelMap> Placeholder(TPixelMapClass Cls, int32_t W, int32_t H,
                                       std::initializer_list<std::string> Lines) {
  // Drawn in RGB whatever Cls is and converted at the end, so one drawing routine serves all
  // classes; an ARGB placeholder comes out opaque because RGB rows get alpha 255.
  TPixelMapRGB m;
  m.SetSize(W, H);
  m.SetColor(PlaceholderFill);
  m.Clear();
  int32_t y = 2;
  for (const std::string& line : Lines) {
    DrawLabel(m, 2, y, line, DefaultFontPixels, TextColor);
    y += 18;
  }
  return Codec::ConvertMap(Cls, m);
}

// Src itself when it is of class Cls, else converted.
std::unique_ptr<TPixelMap> ToClass(TPixelMapClass Cls, std::unique_ptr<TPixelMap> Src) {
  // Src must not be null. Returning it as it is saves a second map and a pass over the pixels.
  if (Src->ClassType() == Cls) return Src;
  return Codec::ConvertMap(Cls, *Src);
}

// A picture file may be larger than the usual cap on whole-file reads: up to
// the biggest map a decoder accepts, at 8 bytes a pixel (16-bit RGBA).
constexpr int64_t MaxPictureFileBytes = TPixelMap::MaxPixels * 8;

TPictureRead ReadFailure(int Errno) {
  TPictureRead r;
  r.Error = "cannot read the file: " + std::string(std::strerror(Errno));
  return r;
}

// Success shows as an empty Error. Decoded stays false either way, because nothing has been
// decoded yet, so callers must test Error.
TPictureRead ReadFileBytes(const std::string& FileName, std::string& Bytes) {
  if (int e = Low::ReadWholeFile(FileName, Bytes, MaxPictureFileBytes)) return ReadFailure(e);
  return {};
}

// JPEG and PNG files are read by the decoder as it goes.
TPictureRead DecodeJpegFile(const std::string& FileName, TPixelMapClass Cls, int32_t SizeHint,
                            const TJpegProgressHandler& Progress) {
  Low::TFileReader file(FileName, MaxPictureFileBytes);
  if (file.Error()) return ReadFailure(file.Error());
  return Codec::DecodeJpeg(file, Cls, SizeHint, Progress);
}

TPictureRead DecodePngFile(const std::string& FileName, TPngInfo& Info) {
  Low::TFileReader file(FileName, MaxPictureFileBytes);
  if (file.Error()) return ReadFailure(file.Error());
  return Codec::DecodePng(file, Info);
}

// Ext must be upper-cased and one of the four kinds ReadPixelMap lets through: whatever is not a
// pair or a JPEG is handed to the BMP decoder.
TPictureRead DecodeFile(const std::string& FileName, const std::string& Ext, TPixelMapClass Cls, int32_t SizeHint,
                        const TJpegProgressHandler& Progress) {
  if (Ext == ".IPR" || Ext == ".RGB") {
    TPictureRead r;
    TStpRgb pair;
    r.Decoded = pair.LoadFromFile(FileName);
    if (!r.Decoded) r.Error = "IPR+RGB: header or rows missing";
    // The bitmap is passed on even after a failed load, so the caller receives the rows that were
    // found, with Decoded false and Error set.
    r.Map = ToClass(Cls, std::move(pair.Bitmap));
    return r;
  }
  if (Ext == ".JPG") return DecodeJpegFile(FileName, Cls, SizeHint, Progress);
  std::string bytes;
  TPictureRead r = ReadFileBytes(FileName, bytes);
  if (!r.Error.empty()) return r;
  return Codec::DecodeBmp(bytes, Cls);
}

// The bytes of Map in the format named by FileName's extension; false when
// the extension or the map's class has none.
bool EncodeByExt(const TPixelMap& Map, const std::string& FileName, std::string& Out) {
  const std::string ext = UpperExt(FileName);
  if (ext == ".JPG") return Codec::EncodeJpeg(Map, Out);
  if (ext == ".BMP") return Codec::EncodeBmp(Map, Out);
  if (ext == ".PNG") {
    const TColor white = 0xFFFFFF;
    return Codec::EncodePng(Map, &white, Out);
  }
  return false;
}

} // namespace

// ---- Reading ---------------------------------------------------------------------------

TPictureRead ReadPixelMap(TPixelMapClass Cls, const std::string& FileName, int32_t SizeHint) {
  const TJpegProgressHandler progress = JpegProgressEvent;  // the handler may replace itself
  return ReadPixelMap(Cls, FileName, SizeHint, progress);
}

TPictureRead ReadPixelMap(TPixelMapClass Cls, const std::string& FileName, int32_t SizeHint,
                          const TJpegProgressHandler& Progress) {
  // No map and no Error: this tells "nothing to read" from a failed read, which carries an Error.
  if (!IsFile(FileName)) return {};
  const std::string ext = UpperExt(FileName);
  if (ext != ".JPG" && ext != ".BMP" && ext != ".IPR" && ext != ".RGB") return {};
  TPictureRead r;
  try {
    r = DecodeFile(FileName, ext, Cls, SizeHint, Progress);
  } catch (const std::exception& e) {
    r = TPictureRead{};
    r.Error = e.what();
  }
  // Only a read that left no map gets a substitute; an incomplete IPR+RGB pair keeps its own map.
  // Error stays set beside the placeholder, so the reason is not lost.
  if (!r.Map) {
    if (ext == ".JPG") r.Map = Placeholder(Cls, 64, 64, {"ERROR"});
    else if (ext == ".BMP") r.Map = Placeholder(Cls, 16, 16, {});
    else r.Map = Cls();
    r.Decoded = false;
  }
  return r;
}

std::unique_ptr<TPixelMap> LoadPixelMap(TPixelMapClass Cls, const std::string& FileName, int32_t SizeHint) {
  // Drops Decoded, Warnings and Error, so the caller cannot tell a placeholder from the file's
  // picture.
  return ReadPixelMap(Cls, FileName, SizeHint).Map;
}

TPictureRead ReadPngARGB(const std::string& FileName) {
  if (!IsFile(FileName)) return {};
  TPictureRead r;
  try {
    TPngInfo info;
    r = DecodePngFile(FileName, info);
  } catch (const std::exception& e) {
    r = TPictureRead{};
    r.Error = e.what();
  }
  if (r.Decoded) {
    // A good PNG without alpha is no read error: the result is reset to no map, with the reason in
    // Error, and gets no placeholder.
    if (r.Map->Format() != TPixelMap::TFormat::ARGB) {
      r = TPictureRead{};
      r.Error = "PNG: the picture has no alpha";
    }
    return r;
  }
  // Made as ARGB so that MapAs in LoadPngARGB accepts it. Decoded is still false here and Error
  // keeps its text.
  r.Map = Placeholder(&TPixelMapARGB::Make, 64, 64, {"Read Error", ExtractFileName(FileName)});
  return r;
}

std::unique_ptr<TPixelMapARGB> LoadPngARGB(const std::string& FileName) {
  return MapAs<TPixelMapARGB>(ReadPngARGB(FileName).Map);
}

std::unique_ptr<TPixelMap> LoadPng(const std::string& FileName, TPngInfo& Info) {
  if (!IsFile(FileName) || FileSizeOf(FileName) == 0) return nullptr;
  TPictureRead r = DecodePngFile(FileName, Info);
  if (!r.Decoded) throw EPictureError(FileName + ": " + r.Error);
  // Map is a member of r, not a local variable, so the return would not move it by itself.
  return std::move(r.Map);
}

// ---- Writing ---------------------------------------------------------------------------

bool SaveJpeg(const TPixelMap& Map, const std::string& FileName) {
  std::string bytes;
  // Encoding finishes in memory before the file is touched, so a map the format cannot hold leaves
  // an existing file alone. The other savers keep this order.
  if (!Codec::EncodeJpeg(Map, bytes)) return false;
  WriteStringToFile(bytes, FileName);
  return true;
}

bool SaveBmp(const TPixelMap& Map, const std::string& FileName) {
  std::string bytes;
  if (!Codec::EncodeBmp(Map, bytes)) return false;
  WriteStringToFile(bytes, FileName);
  return true;
}

bool SavePngARGB(const TPixelMapARGB& Map, const std::string& FileName) {
  std::string bytes;
  if (!Codec::EncodePng(Map, nullptr, bytes)) return false;
  WriteStringToFile(bytes, FileName);
  return true;
}

bool SavePng(const TPixelMap& Map, const std::string& FileName, TColor BackColor) {
  std::string bytes;
  if (!Codec::EncodePng(Map, &BackColor, bytes)) return false;
  WriteStringToFile(bytes, FileName);
  return true;
}

bool SavePixelMap(const TPixelMap& Map, const std::string& FileName) {
  std::string bytes;
  if (!EncodeByExt(Map, FileName, bytes)) return false;
  WriteStringToFile(bytes, FileName);
  return true;
}

bool TrySavePixelMap(const TPixelMap& Map, const std::string& FileName, int32_t MaxRetries, int32_t DelayMs,
                     bool Sync) {
  std::string bytes;
  // Encoded once, outside the retries: repeated attempts write the same bytes, and an unsupported
  // map or extension returns false without any waiting.
  if (!EncodeByExt(Map, FileName, bytes)) return false;
  WriteStringToFileRetry(bytes, FileName, MaxRetries, DelayMs, Sync);
  return true;
}

// ---- Turning a picture file --------------------------------------------------------------

bool RotateImageFile(const std::string& FileName, int32_t Turn) {
  if (Turn < 1 || Turn > 3) return false;
  const std::string ext = UpperExt(FileName);
  if (ext == ".JPG" || ext == ".PNG") {
    // Turned in the file's own terms, with all it holds besides the picture.
    if (!IsFile(FileName)) return false;
    std::string bytes, turned;
    if (ReadFileBytes(FileName, bytes).Error.size()) return false;
    const Codec::TTurnResult r =
        ext == ".JPG" ? Codec::TurnJpeg(bytes, Turn, turned) : Codec::TurnPng(bytes, Turn, turned);
    if (!r.Turned) return false;
    try {
      WriteStringToFile(turned, FileName);
      return true;
    } catch (const std::exception&) {
      return false;  // the write goes through a temporary file: the original is whole
    }
  }
  if (ext != ".BMP") return false;
  // This form copies JpegProgressEvent even for a BMP, so the main thread rule of ReadPixelMap
  // applies here. Asking for RGB is what makes the cast below valid.
  TPictureRead r = ReadPixelMap(&TPixelMapRGB::Make, FileName, -1);
  // Without this test a file that failed to decode would be overwritten with its turned 16 x 16
  // placeholder. It also covers a null map, whose Decoded is false.
  if (!r.Decoded || r.Warnings != 0) return false;
  const auto& src = static_cast<const TPixelMapRGB&>(*r.Map);
  std::unique_ptr<TPixelMapRGB> turned = Turn == 1   ? TPixelMap::CreateRotated90(src)
                                         : Turn == 2 ? TPixelMap::CreateRotated180(src)
                                                     : TPixelMap::CreateRotated270(src);
  try {
    return SavePixelMap(*turned, FileName);
  } catch (const std::exception&) {
    return false;  // the write goes through a temporary file: the original is whole
  }
}

// ---- Converters ------------------------------------------------------------------------------

std::unique_ptr<TPixelMapRGB> TextToPixelMap(int32_t W, int32_t H, const std::string& Text) {
  // The text height is H - 2, so H = 3 is the smallest that leaves a character height, of 1 pixel.
  if (H <= 2 || W <= 0) return nullptr;
  auto m = std::make_unique<TPixelMapRGB>();
  if (!m->TrySetSize(W, H)) return nullptr;
  m->SetColor(0xFFFFFF);
  m->Clear();
  DrawLabel(*m, 2, 0, Text, H - 2, TextColor);
  return m;
}

std::unique_ptr<TPixelMap> ResourceToPixelMap(TPixelMapClass Cls, const std::string& ResourceName) {
  std::string data;
  if (ResourceName.empty() || !Resources::Find(ResourceName, data)) return nullptr;
  TPictureRead r;
  try {
    // A resource name need not carry an extension, so the leading bytes decide. Data that does not
    // start as a PNG, or is shorter than 8 bytes, is tried as a BMP.
    if (data.size() >= 8 && std::memcmp(data.data(), "\x89PNG", 4) == 0) {
      TPngInfo info;
      r = Codec::DecodePng(data, info);
    } else {
      r = Codec::DecodeBmp(data, &TPixelMapRGB::Make);
    }
  } catch (const std::exception&) {
    return nullptr;
  }
  if (!r.Decoded) return nullptr;
  const TPixelMap& src = *r.Map;
  auto dst = Cls();
  dst->SetSize(src.Width(), src.Height());
  // Goes through SetColor for each pixel instead of ConvertMap, so the target class does its own
  // colour conversion. The source bytes lie blue, green, red, hence p[2] first; a PNG's alpha is
  // not carried over.
  for (int32_t y = 0; y < src.Height(); ++y)
    for (int32_t x = 0; x < src.Width(); ++x) {
      const uint8_t* p = src.PixelAddr(x, y);
      dst->SetColor(Color::RGB(p[2], p[1], p[0]));
      // The unchecked form is in range because dst was given the size of src above.
      dst->SetPixelUnchecked(x, y);
    }
  return dst;
}

} // namespace QldIo
