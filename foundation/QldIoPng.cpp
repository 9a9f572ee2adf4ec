// PNG through libpng: every colour type and depth read into 24-bit colour
// rows plus alpha (palette, grey and 16-bit pictures converted, transparency
// chunks turned into alpha), written as 8-bit RGB or RGBA at compression
// level 5, or at the fastest level for files made again at will.
//
// libpng reports errors by a jump (png_longjmp) back to the setjmp of the
// routine that started the work. As with JPEG, that routine keeps its state
// in an object of its caller and has no automatic objects with destructors,
// and no jump leaves a catch block.
//
// The work is bounded by the data: every chunk up to the picture data must
// fit in the file before libpng sees it (libpng allocates and clears a
// chunk's declared length before it reads it), the picture data must be
// able to unpack to the picture's size, text chunks are skipped unread, and
// other ancillary chunks are capped. Decoding touches no global
// state, so any thread may decode.
//
// A file is read a block at a time as libpng asks; its chunk headers are
// checked first, each read where it lies. A picture that is not interlaced
// fills every row of its map, which is then not cleared first.

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <png.h>
#include <zlib.h>

#include "foundation/QldIoCodecs.h"

namespace QldIo::Codec {

namespace {

// Ancillary chunks never need more (the picture data does not go through
// this limit).
constexpr png_alloc_size_t MaxChunkBytes = 8u << 20;
constexpr png_uint_32 MaxAncillaryChunks = 1000;
// The most bytes deflate unpacks from one byte (a run of one value).
constexpr uint64_t MaxInflateRatio = 1032;

void SetMessage(char (&Buffer)[256], png_const_charp Message) {
  std::snprintf(Buffer, sizeof Buffer, "%s", Message ? Message : "error");
}

struct TPngReader {
  static constexpr size_t BlockBytes = size_t{64} << 10;

  png_structp Png = nullptr;
  png_infop Info = nullptr;
  Low::TFileReader* File = nullptr;  // null: the whole file is in Bytes
  std::string_view Bytes;            // the file, or the block of it read last
  size_t Pos = 0;                    // the next byte in Bytes
  int64_t Left = 0;                  // bytes of the file not read yet
  std::unique_ptr<char[]> Block;
  std::unique_ptr<TPixelMap> Map;
  uint64_t DataBytes = 0;  // the picture data's bytes in the file (IDAT)
  char Message[256] = {};

  TPngReader() = default;
  TPngReader(const TPngReader&) = delete;
  TPngReader& operator=(const TPngReader&) = delete;
  ~TPngReader() {
    if (Png) png_destroy_read_struct(&Png, Info ? &Info : nullptr, nullptr);
  }

  uint64_t FileSize() const { return File ? static_cast<uint64_t>(File->Size()) : Bytes.size(); }
  // The 8 bytes at Offset (a chunk's length and type); false past the end.
  bool HeaderAt(uint64_t Offset, char (&Out)[8]) const {
    if (File) return File->ReadAt(static_cast<int64_t>(Offset), Out, sizeof Out) == sizeof Out;
    if (Offset > Bytes.size() || Bytes.size() - Offset < sizeof Out) return false;
    std::memcpy(Out, Bytes.data() + Offset, sizeof Out);
    return true;
  }
  // The next block of the file into Bytes; false at its end. Never more
  // than the file held when it was opened, whose chunks were checked.
  bool Refill() {
    if (!File || Left <= 0) return false;
    const int64_t n = File->Read(Block.get(), static_cast<size_t>(std::min<int64_t>(Left, BlockBytes)));
    if (n <= 0) return false;
    Left -= n;
    Bytes = std::string_view(Block.get(), static_cast<size_t>(n));
    Pos = 0;
    return true;
  }
};

[[noreturn]] void ReadError(png_structp P, png_const_charp Message) {
  auto* r = static_cast<TPngReader*>(png_get_error_ptr(P));
  SetMessage(r->Message, Message);
  png_longjmp(P, 1);
}

void Silent(png_structp, png_const_charp) {}

uint32_t Be32(const char* P) {
  const auto* u = reinterpret_cast<const uint8_t*>(P);
  return uint32_t{u[0]} << 24 | uint32_t{u[1]} << 16 | uint32_t{u[2]} << 8 | u[3];
}

// Whether every chunk up to the end of the picture data lies inside the
// file (what follows the picture data is never read); DataBytes gets the
// length of the picture data.
bool ChunksFit(const TPngReader& R, uint64_t& DataBytes) {
  constexpr uint64_t Signature = 8, Frame = 12;  // length and type before the data, the CRC after
  const uint64_t size = R.FileSize();
  uint64_t pos = Signature;
  bool seenData = false;
  DataBytes = 0;
  char header[8];
  while (size - pos >= 8) {
    if (!R.HeaderAt(pos, header)) return false;  // the file shrank meanwhile
    const uint32_t length = Be32(header);
    const std::string_view type(header + 4, 4);
    const bool data = type == "IDAT";
    if ((seenData && !data) || type == "IEND") return true;
    if (size - pos < Frame || length > size - pos - Frame) return false;
    seenData = seenData || data;
    if (data) DataBytes += length;
    pos += Frame + length;
  }
  return true;  // a cut inside a chunk header: libpng reports it
}

void ReadData(png_structp P, png_bytep Data, size_t Length) {
  auto* r = static_cast<TPngReader*>(png_get_io_ptr(P));
  while (Length > 0) {
    if (r->Pos == r->Bytes.size() && !r->Refill()) png_error(P, "file truncated");
    const size_t part = std::min(Length, r->Bytes.size() - r->Pos);
    std::memcpy(Data, r->Bytes.data() + r->Pos, part);
    Data += part;
    Length -= part;
    r->Pos += part;
  }
}

// A sample of the file's bit depth as a byte.
uint8_t SampleToByte(uint32_t V, int Depth) {
  if (Depth == 16) return static_cast<uint8_t>(V >> 8);
  if (Depth >= 8) return static_cast<uint8_t>(V);
  const uint32_t max = (1u << Depth) - 1;
  return static_cast<uint8_t>(std::min(V, max) * 255 / max);
}

// A colour of the file (bKGD, tRNS) as a TColor.
TColor FileColor(png_structp P, png_infop I, const png_color_16& C, int ColorType, int Depth) {
  if (ColorType == PNG_COLOR_TYPE_PALETTE) {
    png_colorp palette = nullptr;
    int count = 0;
    if (png_get_PLTE(P, I, &palette, &count) && C.index < count) {
      const png_color& e = palette[C.index];
      return Color::RGB(e.red, e.green, e.blue);
    }
    return 0;
  }
  if (!(ColorType & PNG_COLOR_MASK_COLOR)) {
    const uint8_t g = SampleToByte(C.gray, Depth);
    return Color::RGB(g, g, g);
  }
  return Color::RGB(SampleToByte(C.red, Depth), SampleToByte(C.green, Depth), SampleToByte(C.blue, Depth));
}

// The samples of the picture whose header R has read, as the file holds
// them (see TPngSamples), into Samples. Called within RunRead's setjmp.
bool ReadSamples(TPngReader& R, TPngSamples& Samples) {
  png_uint_32 width = 0, height = 0;
  int depth = 0, colorType = 0, interlace = 0;
  png_get_IHDR(R.Png, R.Info, &width, &height, &depth, &colorType, &interlace, nullptr, nullptr);
  if (depth < 8) png_set_packing(R.Png);
  const int passes = png_set_interlace_handling(R.Png);
  png_read_update_info(R.Png, R.Info);
  const int pixelBytes = png_get_channels(R.Png, R.Info) * (depth == 16 ? 2 : 1);
  if (png_get_rowbytes(R.Png, R.Info) != static_cast<size_t>(width) * static_cast<size_t>(pixelBytes)) {
    SetMessage(R.Message, "unexpected row layout");
    return false;
  }
  Samples.Width = static_cast<int32_t>(width);
  Samples.Height = static_cast<int32_t>(height);
  Samples.Depth = depth;
  Samples.ColorType = colorType;
  Samples.Interlaced = interlace != PNG_INTERLACE_NONE;
  Samples.PixelBytes = pixelBytes;
  Samples.Palette.clear();
  png_colorp palette = nullptr;
  int count = 0;
  if (png_get_PLTE(R.Png, R.Info, &palette, &count))
    for (int i = 0; i < count; ++i) Samples.Palette.insert(Samples.Palette.end(), {palette[i].red, palette[i].green, palette[i].blue});
  const size_t row = static_cast<size_t>(width) * static_cast<size_t>(pixelBytes);
  Samples.Data.assign(row * height, 0);
  for (int pass = 0; pass < passes; ++pass)
    for (png_uint_32 y = 0; y < height; ++y) png_read_row(R.Png, Samples.Data.data() + row * y, nullptr);
  return true;
}

// Samples null: the picture into R.Map, converted (see DecodePng).
bool RunRead(TPngReader& R, TPngInfo& Info, TPngSamples* Samples) {
  R.Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &R, ReadError, Silent);
  if (!R.Png) {
    SetMessage(R.Message, "cannot start the reader");
    return false;
  }
  R.Info = png_create_info_struct(R.Png);
  if (!R.Info) {
    SetMessage(R.Message, "cannot start the reader");
    return false;
  }
  if (setjmp(png_jmpbuf(R.Png))) return false;
  if (R.File) {
    R.Block = std::make_unique_for_overwrite<char[]>(TPngReader::BlockBytes);
    R.Left = R.File->Size();
  }
  if (R.FileSize() > 8 && !ChunksFit(R, R.DataBytes)) {
    SetMessage(R.Message, "a chunk runs past the end of the file");
    return false;
  }

  png_set_read_fn(R.Png, &R, ReadData);
  // Text is never shown: skipped unread, however long it says it is.
  static constexpr png_byte TextChunks[] = "tEXt\0zTXt\0iTXt";
  png_set_keep_unknown_chunks(R.Png, PNG_HANDLE_CHUNK_NEVER, TextChunks, 3);
  png_set_user_limits(R.Png, static_cast<png_uint_32>(TPixelMap::MaxPixels),
                      static_cast<png_uint_32>(TPixelMap::MaxPixels));
  png_set_chunk_malloc_max(R.Png, MaxChunkBytes);
  png_set_chunk_cache_max(R.Png, MaxAncillaryChunks);
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
  // Fuzz builds only: changed bytes reach the decoding past the checksums.
  png_set_crc_action(R.Png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
  png_set_option(R.Png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
  png_read_info(R.Png, R.Info);

  png_uint_32 width = 0, height = 0;
  int depth = 0, colorType = 0;
  png_get_IHDR(R.Png, R.Info, &width, &height, &depth, &colorType, nullptr, nullptr, nullptr);
  if (!TPixelMap::SizeAllowed(width, height, Samples ? 8 : 4)) {
    SetMessage(R.Message, "picture too large");
    return false;
  }
  // Deflate packs at most 1032 bytes into one: data that cannot unpack to
  // the picture's samples is refused before the picture is made.
  const uint64_t sampleBytes = uint64_t{width} * height * png_get_channels(R.Png, R.Info) * depth / 8;
  if (sampleBytes / MaxInflateRatio > R.DataBytes) {
    SetMessage(R.Message, "more pixels than the file's data can hold");
    return false;
  }
  if (Samples) return ReadSamples(R, *Samples);
  const bool hasTrns = png_get_valid(R.Png, R.Info, PNG_INFO_tRNS) != 0;
  const bool alpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0 || hasTrns;

  Info = TPngInfo{};
  Info.Width = static_cast<int32_t>(width);
  Info.Height = static_cast<int32_t>(height);
  Info.HasAlpha = alpha;
  png_color_16p color = nullptr;
  if (png_get_bKGD(R.Png, R.Info, &color) && color) {
    Info.HasValue1 = true;
    Info.Value1 = FileColor(R.Png, R.Info, *color, colorType, depth);
  }
  if (hasTrns && colorType != PNG_COLOR_TYPE_PALETTE && png_get_tRNS(R.Png, R.Info, nullptr, nullptr, &color) &&
      color) {
    Info.HasValue2 = true;
    Info.Value2 = FileColor(R.Png, R.Info, *color, colorType, depth);
  }

  if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(R.Png);
  if (colorType == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(R.Png);
  if (hasTrns) png_set_tRNS_to_alpha(R.Png);
  if (depth == 16) png_set_scale_16(R.Png);
  if (!(colorType & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(R.Png);
  png_set_bgr(R.Png);
  const int passes = png_set_interlace_handling(R.Png);
  png_read_update_info(R.Png, R.Info);
  if (png_get_rowbytes(R.Png, R.Info) != static_cast<size_t>(width) * (alpha ? 4 : 3)) {
    SetMessage(R.Message, "unexpected row layout");
    return false;
  }

  R.Map = alpha ? TPixelMapARGB::Make() : TPixelMapRGB::Make();
  // Each pass of an interlaced picture writes only its own pixels; one pass
  // writes every byte of every row, and a read that fails drops the map.
  const int32_t w = static_cast<int32_t>(width), h = static_cast<int32_t>(height);
  if (!(passes == 1 ? R.Map->TrySetSizeUncleared(w, h) : R.Map->TrySetSize(w, h))) {
    SetMessage(R.Message, "picture too large");
    return false;
  }
  // Row by row, as png_read_image does, without a table of every row. The
  // picture is complete once its rows are read; what follows the image data
  // (text, time, the end chunk) is not read.
  for (int pass = 0; pass < passes; ++pass)
    for (png_uint_32 y = 0; y < height; ++y) png_read_row(R.Png, R.Map->ScanLine(static_cast<int32_t>(y)), nullptr);
  return true;
}

struct TPngWriter {
  png_structp Png = nullptr;
  png_infop Info = nullptr;
  std::string* Out = nullptr;
  std::vector<png_bytep> Rows;
  char Message[256] = {};

  TPngWriter() = default;
  TPngWriter(const TPngWriter&) = delete;
  TPngWriter& operator=(const TPngWriter&) = delete;
  ~TPngWriter() {
    if (Png) png_destroy_write_struct(&Png, Info ? &Info : nullptr);
  }
};

[[noreturn]] void WriteError(png_structp P, png_const_charp Message) {
  auto* w = static_cast<TPngWriter*>(png_get_error_ptr(P));
  SetMessage(w->Message, Message);
  png_longjmp(P, 1);
}

void WriteData(png_structp P, png_bytep Data, size_t Length) {
  auto* w = static_cast<TPngWriter*>(png_get_io_ptr(P));
  bool failed = false;
  try {
    w->Out->append(reinterpret_cast<const char*>(Data), Length);
  } catch (...) {
    failed = true;
  }
  if (failed) png_error(P, "out of memory");
}

void FlushData(png_structp) {}

// libpng's writer and its info for W; false, with the message, when they
// cannot be made.
bool StartWriter(TPngWriter& W) {
  W.Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &W, WriteError, Silent);
  if (W.Png) W.Info = png_create_info_struct(W.Png);
  if (!W.Png || !W.Info) {
    SetMessage(W.Message, "cannot start the writer");
    return false;
  }
  return true;
}

bool RunWrite(TPngWriter& W, const TPixelMap& Map, bool Alpha, const TColor* BackColor, TPngEffort Effort) {
  if (!StartWriter(W)) return false;
  W.Rows.resize(static_cast<size_t>(Map.Height()));
  // libpng copies each row before working on it; the map is only read.
  for (int32_t y = 0; y < Map.Height(); ++y) W.Rows[static_cast<size_t>(y)] = const_cast<png_bytep>(Map.ScanLine(y));
  if (setjmp(png_jmpbuf(W.Png))) return false;

  png_set_write_fn(W.Png, &W, WriteData, FlushData);
  png_set_IHDR(W.Png, W.Info, static_cast<png_uint_32>(Map.Width()), static_cast<png_uint_32>(Map.Height()), 8,
               Alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (Effort == TPngEffort::Fast) {
    // The "up" filter alone costs one subtraction a byte and suits smooth
    // pictures; zlib's run-length strategy codes what it leaves (mostly
    // small differences and runs) without searching for matches.
    png_set_filter(W.Png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    png_set_compression_level(W.Png, 1);
    png_set_compression_strategy(W.Png, Z_RLE);
  } else {
    png_set_compression_level(W.Png, 5);
  }
  if (BackColor) {
    png_color_16 back{};
    back.red = Color::RedOf(*BackColor);
    back.green = Color::GreenOf(*BackColor);
    back.blue = Color::BlueOf(*BackColor);
    png_set_bKGD(W.Png, W.Info, &back);
  }
  png_write_info(W.Png, W.Info);
  png_set_bgr(W.Png);
  png_write_image(W.Png, W.Rows.data());
  png_write_end(W.Png, nullptr);
  return true;
}

bool RunWriteSamples(TPngWriter& W, const TPngSamples& S) {
  if (!StartWriter(W)) return false;
  const size_t row = static_cast<size_t>(S.Width) * static_cast<size_t>(S.PixelBytes);
  W.Rows.resize(static_cast<size_t>(S.Height));
  // libpng copies each row before working on it; the samples are only read.
  for (int32_t y = 0; y < S.Height; ++y)
    W.Rows[static_cast<size_t>(y)] = const_cast<png_bytep>(S.Data.data() + row * static_cast<size_t>(y));
  if (setjmp(png_jmpbuf(W.Png))) return false;

  png_set_write_fn(W.Png, &W, WriteData, FlushData);
  png_set_IHDR(W.Png, W.Info, static_cast<png_uint_32>(S.Width), static_cast<png_uint_32>(S.Height), S.Depth,
               S.ColorType, S.Interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (!S.Palette.empty()) {
    png_color palette[PNG_MAX_PALETTE_LENGTH];
    const size_t count = std::min<size_t>(S.Palette.size() / 3, PNG_MAX_PALETTE_LENGTH);
    for (size_t i = 0; i < count; ++i) palette[i] = {S.Palette[i * 3], S.Palette[i * 3 + 1], S.Palette[i * 3 + 2]};
    png_set_PLTE(W.Png, W.Info, palette, static_cast<int>(count));
  }
  png_set_compression_level(W.Png, 5);
  png_write_info(W.Png, W.Info);
  if (S.Depth < 8) png_set_packing(W.Png);
  png_write_image(W.Png, W.Rows.data());
  png_write_end(W.Png, nullptr);
  return true;
}

} // namespace

namespace {

// File null: from Bytes.
TPictureRead Decode(Low::TFileReader* File, std::string_view Bytes, TPngInfo& Info) {
  TPictureRead result;
  TPngReader r;
  r.File = File;
  r.Bytes = Bytes;
  bool ok = false;
  try {
    TPngInfo info;
    ok = RunRead(r, info, nullptr);
    if (ok) Info = info;
  } catch (const std::exception& e) {
    SetMessage(r.Message, e.what());
  }
  if (ok) {
    result.Map = std::move(r.Map);
    result.Decoded = true;
  } else {
    result.Error = std::string("PNG: ") + r.Message;
  }
  return result;
}

} // namespace

TPictureRead DecodePng(std::string_view Bytes, TPngInfo& Info) { return Decode(nullptr, Bytes, Info); }

bool DecodePngSamples(std::string_view Bytes, TPngSamples& Samples, std::string& Error) {
  TPngReader r;
  r.Bytes = Bytes;
  bool ok = false;
  try {
    TPngInfo info;
    ok = RunRead(r, info, &Samples);
  } catch (const std::exception& e) {
    SetMessage(r.Message, e.what());
  }
  if (!ok) Error = std::string("PNG: ") + r.Message;
  return ok;
}

TPictureRead DecodePng(Low::TFileReader& File, TPngInfo& Info) { return Decode(&File, {}, Info); }

bool EncodePng(const TPixelMap& Map, const TColor* BackColor, std::string& Out, TPngEffort Effort) {
  const bool alpha = Map.Format() == TPixelMap::TFormat::ARGB;
  if ((!alpha && Map.Format() != TPixelMap::TFormat::RGB) || Map.IsEmpty()) return false;
  Out.clear();
  TPngWriter w;
  w.Out = &Out;
  bool ok = false;
  try {
    ok = RunWrite(w, Map, alpha, alpha ? BackColor : nullptr, Effort);
  } catch (const std::exception& e) {
    SetMessage(w.Message, e.what());
  }
  if (!ok) throw EPictureError(std::string("PNG: ") + w.Message);
  return true;
}

void EncodePngSamples(const TPngSamples& Samples, std::string& Out) {
  Out.clear();
  TPngWriter w;
  w.Out = &Out;
  bool ok = false;
  try {
    ok = RunWriteSamples(w, Samples);
  } catch (const std::exception& e) {
    SetMessage(w.Message, e.what());
  }
  if (!ok) throw EPictureError(std::string("PNG: ") + w.Message);
}

} // namespace QldIo::Codec
