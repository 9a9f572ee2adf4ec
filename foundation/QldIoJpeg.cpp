// JPEG through libjpeg-turbo: decoding at 1/8, 1/4, 1/2 or full scale
// straight into the map's rows, with a progress monitor, and encoding at the
// map's quality; the libjpeg glue that these and the turning of a file share
// (QldIoJpegLib.h).
//
// The work is bounded by the data: a picture larger than its data can
// describe is refused before anything is made, a file whose data ends before
// its last row of blocks fails at once (libjpeg would invent the missing
// rows), and libjpeg's own buffers (the whole picture's coefficients for a
// progressive file) are limited to MaxDecoderMemory. Decoding touches no
// global state, so any thread may decode.
//
// A file is read a block at a time as libjpeg asks, so a large picture
// costs its map and little more; the map is not cleared first, as every row
// of it is written before it is handed on.

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <jpeglib.h>
// jerror.h after jpeglib.h, which it needs.
#include <jerror.h>

#include "foundation/QldIoCodecs.h"
#include "foundation/QldIoJpegLib.h"

namespace QldIo::Codec {

namespace JpegLib {

[[noreturn]] void FailWith(j_common_ptr C, const char* Message) {
  auto* e = reinterpret_cast<TJpegErrors*>(C->err);
  std::snprintf(e->Message, sizeof e->Message, "%s", Message);
  std::longjmp(e->Jump, 1);
}

namespace {

[[noreturn]] void ErrorExit(j_common_ptr C) {
  auto* e = reinterpret_cast<TJpegErrors*>(C->err);
  if (C->err->msg_code == JERR_NO_BACKING_STORE || C->err->msg_code == JERR_OUT_OF_MEMORY)
    FailWith(C, "the picture needs more memory than a decode may take");
  C->err->format_message(C, e->Message);
  std::longjmp(e->Jump, 1);
}

// Warnings (corrupt data the decoder can step over) are counted, not
// printed. The end of the data before the last row of blocks is a failure:
// libjpeg would go on inventing grey rows, as many as the header declares.
// Data missing from the last row only (a file without its end marker) is a
// warning.
void EmitMessage(j_common_ptr C, int Level) {
  if (Level >= 0) return;
  ++C->err->num_warnings;
  if (!C->is_decompressor) return;
  const auto* d = reinterpret_cast<j_decompress_ptr>(C);
  constexpr int EndMarker = 0xD9;
  const bool dataEnded = C->err->msg_code == JWRN_JPEG_EOF ||
                         (C->err->msg_code == JWRN_HIT_MARKER && d->unread_marker == EndMarker);
  if (dataEnded && d->input_iMCU_row + 1 < d->total_iMCU_rows) FailWith(C, "file truncated");
}
void OutputMessage(j_common_ptr) {}

} // namespace

void InstallErrors(TJpegErrors& E) {
  jpeg_std_error(&E.Pub);
  E.Pub.error_exit = ErrorExit;
  E.Pub.emit_message = EmitMessage;
  E.Pub.output_message = OutputMessage;
}

void Notify(const TJpegProgressHandler& Handler, TProgressStage Stage, int Percent) noexcept {
  if (!Handler) return;
  try {
    Handler(Stage, static_cast<uint8_t>(std::clamp(Percent, 0, 100)));
  } catch (...) {
  }
}

void ProgressMonitor(j_common_ptr C) {
  auto* p = reinterpret_cast<TJpegProgress*>(C->progress);
  if (C->is_decompressor && reinterpret_cast<j_decompress_ptr>(C)->input_scan_number > MaxScans)
    FailWith(C, "too many scans");
  const long total = static_cast<long>(p->Pub.total_passes) * p->Pub.pass_limit;
  if (total <= 0 || !p->Handler || !*p->Handler) return;
  const long done = static_cast<long>(p->Pub.completed_passes) * p->Pub.pass_limit + p->Pub.pass_counter;
  const int percent = static_cast<int>(std::clamp(done * 100 / total, 0L, 100L));
  if (percent > p->LastPercent) {
    p->LastPercent = percent;
    Notify(*p->Handler, TProgressStage::Running, percent);
  }
}

// ---- The source and the destination ------------------------------------------------------

namespace {

void InitSource(j_decompress_ptr) {}
void TermSource(j_decompress_ptr) {}

boolean FillBlock(j_decompress_ptr C) {
  auto* s = reinterpret_cast<TJpegInput*>(C->src);
  const size_t want = static_cast<size_t>(std::min<int64_t>(s->Left, TJpegInput::BlockBytes));
  int64_t n = 0;
  if (s->File) {
    // The file may have changed size since it was opened: no more than was
    // there then, and never past what there is now.
    n = want > 0 ? s->File->Read(s->Block.get(), want) : 0;
    if (n < 0) FailWith(reinterpret_cast<j_common_ptr>(C), "cannot read the file");
    s->Pub.next_input_byte = s->Block.get();
  } else {
    n = static_cast<int64_t>(want);
    s->Pub.next_input_byte = reinterpret_cast<const JOCTET*>(s->Bytes.data() + (s->Bytes.size() - s->Left));
  }
  if (n == 0) {
    static const JOCTET End[2] = {0xFF, JPEG_EOI};
    if (!s->Started) ERREXIT(C, JERR_INPUT_EMPTY);
    WARNMS(C, JWRN_JPEG_EOF);
    s->Pub.next_input_byte = End;
    s->Pub.bytes_in_buffer = sizeof End;
    return TRUE;
  }
  s->Started = true;
  s->Left -= n;
  s->Pub.bytes_in_buffer = static_cast<size_t>(n);
  return TRUE;
}

void SkipData(j_decompress_ptr C, long Count) {
  if (Count <= 0) return;
  jpeg_source_mgr* s = C->src;
  while (static_cast<unsigned long>(Count) > s->bytes_in_buffer) {
    Count -= static_cast<long>(s->bytes_in_buffer);
    FillBlock(C);
  }
  s->next_input_byte += Count;
  s->bytes_in_buffer -= static_cast<size_t>(Count);
}

void InitDest(j_compress_ptr C) {
  auto* d = reinterpret_cast<TJpegDest*>(C->dest);
  d->Pub.next_output_byte = d->Block;
  d->Pub.free_in_buffer = sizeof d->Block;
}

void Flush(j_compress_ptr C, size_t Count) {
  auto* d = reinterpret_cast<TJpegDest*>(C->dest);
  bool failed = false;
  try {
    d->Out->append(reinterpret_cast<const char*>(d->Block), Count);
  } catch (...) {
    failed = true;
  }
  if (failed) FailWith(reinterpret_cast<j_common_ptr>(C), "out of memory");
}

boolean EmptyDest(j_compress_ptr C) {
  auto* d = reinterpret_cast<TJpegDest*>(C->dest);
  Flush(C, sizeof d->Block);
  d->Pub.next_output_byte = d->Block;
  d->Pub.free_in_buffer = sizeof d->Block;
  return TRUE;
}

void TermDest(j_compress_ptr C) {
  auto* d = reinterpret_cast<TJpegDest*>(C->dest);
  Flush(C, sizeof d->Block - d->Pub.free_in_buffer);
}

} // namespace

void UseInput(j_decompress_ptr C, TJpegInput& S, Low::TFileReader* File, std::string_view Bytes) {
  S.File = File;
  if (File) {
    S.Left = File->Size();
    S.Block = std::make_unique_for_overwrite<JOCTET[]>(TJpegInput::BlockBytes);
  } else {
    S.Bytes = Bytes;
    S.Left = static_cast<int64_t>(Bytes.size());
  }
  S.Pub.init_source = InitSource;
  S.Pub.fill_input_buffer = FillBlock;
  S.Pub.skip_input_data = SkipData;
  S.Pub.resync_to_restart = jpeg_resync_to_restart;
  S.Pub.term_source = TermSource;
  C->src = &S.Pub;
}

int64_t InputLeft(j_decompress_ptr C) {
  return static_cast<int64_t>(C->src->bytes_in_buffer) + reinterpret_cast<TJpegInput*>(C->src)->Left;
}

void UseOutput(j_compress_ptr C, TJpegDest& D, std::string& Out) {
  D.Out = &Out;
  D.Pub.init_destination = InitDest;
  D.Pub.empty_output_buffer = EmptyDest;
  D.Pub.term_destination = TermDest;
  C->dest = &D.Pub;
}

} // namespace JpegLib

namespace {

using namespace JpegLib;

// ---- Decoding ------------------------------------------------------------------------

struct TJpegDecoder {
  jpeg_decompress_struct Info{};
  TJpegErrors Errors;
  TJpegProgress Progress;
  TJpegInput Source;
  bool Created = false;
  std::unique_ptr<TPixelMap> Map;
  std::vector<uint8_t> Row;  // one row when it cannot go straight into the map
  std::string Error;
  int32_t FullWidth = 0;
  int32_t FullHeight = 0;

  TJpegDecoder() = default;
  TJpegDecoder(const TJpegDecoder&) = delete;
  TJpegDecoder& operator=(const TJpegDecoder&) = delete;
  ~TJpegDecoder() {
    if (Created) jpeg_destroy_decompress(&Info);
  }
};

// CMYK rows (Adobe's inverted form when the file has the Adobe marker) into
// BGR rows, in place.
void CmykToBgr(uint8_t* Row, size_t Width, bool Inverted) {
  for (size_t i = 0; i < Width; ++i) {
    const uint8_t* s = Row + i * 4;
    unsigned c = s[0], m = s[1], y = s[2], k = s[3];
    if (!Inverted) {
      c = 255 - c;
      m = 255 - m;
      y = 255 - y;
      k = 255 - k;
    }
    uint8_t* d = Row + i * 3;
    const uint8_t r = static_cast<uint8_t>(c * k / 255), g = static_cast<uint8_t>(m * k / 255),
                  b = static_cast<uint8_t>(y * k / 255);
    d[0] = b;
    d[1] = g;
    d[2] = r;
  }
}

// Bytes when D.Source has no file. Denom, when given, picks the scale
// instead of SizeHint.
bool RunDecode(TJpegDecoder& D, std::string_view Bytes, TPixelMapClass Cls, int32_t SizeHint,
               const TJpegDenomChooser* Denom) {
  InstallErrors(D.Errors);
  D.Info.err = &D.Errors.Pub;
  if (setjmp(D.Errors.Jump)) {
    D.Error = D.Errors.Message;
    return false;
  }
  jpeg_create_decompress(&D.Info);
  D.Created = true;
  D.Info.mem->max_memory_to_use = MaxDecoderMemory;
  D.Progress.Pub.progress_monitor = ProgressMonitor;
  D.Info.progress = &D.Progress.Pub;
  UseInput(&D.Info, D.Source, D.Source.File, Bytes);
  jpeg_read_header(&D.Info, TRUE);
  // JPEG sizes are 16-bit: the product and a denominator of 8 fit easily.
  int32_t denom = 1;
  if (Denom && *Denom) {
    denom = (*Denom)(static_cast<int32_t>(D.Info.image_width), static_cast<int32_t>(D.Info.image_height));
    if (denom != 2 && denom != 4 && denom != 8) denom = 1;
  }
  if (!TPixelMap::SizeAllowed((D.Info.image_width + denom - 1) / denom, (D.Info.image_height + denom - 1) / denom, 3)) {
    D.Error = "picture too large";
    return false;
  }
  D.FullWidth = static_cast<int32_t>(D.Info.image_width);
  D.FullHeight = static_cast<int32_t>(D.Info.image_height);
  // What follows the headers: the first scan's data and the rest of the file.
  const int64_t dataLeft = InputLeft(&D.Info);
  if (int64_t{D.Info.image_width} * D.Info.image_height > MaxPixelsPerDataByte * dataLeft) {
    D.Error = "more pixels than the file's data can hold";
    return false;
  }

  D.Map = Cls();
  const TPixelMap::TFormat format = D.Map->Format();
  const bool cmyk = D.Info.jpeg_color_space == JCS_CMYK || D.Info.jpeg_color_space == JCS_YCCK;
  const bool direct = !cmyk && (format == TPixelMap::TFormat::RGB || format == TPixelMap::TFormat::ARGB);
  D.Info.out_color_space = cmyk ? JCS_CMYK : format == TPixelMap::TFormat::ARGB ? JCS_EXT_BGRA : JCS_EXT_BGR;
  if (Denom) {
    D.Info.scale_num = 1;
    D.Info.scale_denom = static_cast<unsigned>(denom);
  } else if (SizeHint != -1) {
    D.Info.scale_num = 1;
    D.Info.scale_denom = 8;
    jpeg_calc_output_dimensions(&D.Info);
    D.Info.scale_denom =
        JpegScaleDenom(static_cast<int32_t>(D.Info.output_width), static_cast<int32_t>(D.Info.output_height), SizeHint);
  }
  jpeg_calc_output_dimensions(&D.Info);
  // A progressive file is read whole here, within libjpeg's memory limit,
  // before the map is made.
  jpeg_start_decompress(&D.Info);
  // Every row below is written, by libjpeg or by PutRow; a decode that
  // fails drops the map.
  if (!D.Map->TrySetSizeUncleared(static_cast<int32_t>(D.Info.output_width),
                                  static_cast<int32_t>(D.Info.output_height))) {
    D.Error = "picture too large";
    return false;
  }
  if (!direct) D.Row.resize(static_cast<size_t>(D.Info.output_width) * D.Info.output_components);

  while (D.Info.output_scanline < D.Info.output_height) {
    const auto y = static_cast<int32_t>(D.Info.output_scanline);
    if (direct) {
      JSAMPROW rows[16];
      const int32_t n = std::min<int32_t>(16, static_cast<int32_t>(D.Info.output_height) - y);
      for (int32_t i = 0; i < n; ++i) rows[i] = D.Map->ScanLine(y + i);
      jpeg_read_scanlines(&D.Info, rows, static_cast<JDIMENSION>(n));
    } else {
      JSAMPROW row = D.Row.data();
      if (jpeg_read_scanlines(&D.Info, &row, 1) != 1) continue;
      if (cmyk) {
        CmykToBgr(D.Row.data(), D.Info.output_width, D.Info.saw_Adobe_marker);
        PutRow(*D.Map, y, D.Row.data(), TRowFormat::BGR);
      } else {
        PutRow(*D.Map, y, D.Row.data(), TRowFormat::BGR);
      }
    }
  }
  jpeg_finish_decompress(&D.Info);
  return true;
}

// ---- Encoding ------------------------------------------------------------------------

struct TJpegEncoder {
  jpeg_compress_struct Info{};
  TJpegErrors Errors;
  TJpegDest Dest;
  bool Created = false;
  std::vector<uint8_t> Row;
  std::string Error;

  TJpegEncoder() = default;
  TJpegEncoder(const TJpegEncoder&) = delete;
  TJpegEncoder& operator=(const TJpegEncoder&) = delete;
  ~TJpegEncoder() {
    if (Created) jpeg_destroy_compress(&Info);
  }
};

// How a map goes into the encoder: its own rows, or its alpha bytes as grey.
enum class TJpegSource { Rows, Alpha };

bool RunEncode(TJpegEncoder& E, const TPixelMap& Map, J_COLOR_SPACE Space, int Components, TJpegSource Source,
               std::string& Out) {
  InstallErrors(E.Errors);
  E.Info.err = &E.Errors.Pub;
  if (setjmp(E.Errors.Jump)) {
    E.Error = E.Errors.Message;
    return false;
  }
  jpeg_create_compress(&E.Info);
  E.Created = true;
  UseOutput(&E.Info, E.Dest, Out);
  E.Info.image_width = static_cast<JDIMENSION>(Map.Width());
  E.Info.image_height = static_cast<JDIMENSION>(Map.Height());
  E.Info.input_components = Components;
  E.Info.in_color_space = Space;
  jpeg_set_defaults(&E.Info);
  jpeg_set_quality(&E.Info, std::clamp(Map.JpegQuality, 1, 100), TRUE);
  if (Source == TJpegSource::Alpha) E.Row.resize(static_cast<size_t>(Map.Width()));
  jpeg_start_compress(&E.Info, TRUE);
  while (E.Info.next_scanline < E.Info.image_height) {
    const auto y = static_cast<int32_t>(E.Info.next_scanline);
    JSAMPROW row;
    if (Source == TJpegSource::Alpha) {
      const uint8_t* s = Map.ScanLine(y);
      for (int32_t x = 0; x < Map.Width(); ++x) E.Row[static_cast<size_t>(x)] = s[x * 4 + 3];
      row = E.Row.data();
    } else {
      // libjpeg only reads the rows it is given.
      row = const_cast<JSAMPROW>(Map.ScanLine(y));
    }
    jpeg_write_scanlines(&E.Info, &row, 1);
  }
  jpeg_finish_compress(&E.Info);
  return true;
}

} // namespace

int32_t JpegScaleDenom(int32_t W8, int32_t H8, int32_t SizeHint) {
  if (SizeHint == -1) return 1;
  if (SizeHint == 0) return 8;  // any picture reaches a hint of 0
  const double r = static_cast<double>(std::min(W8, H8)) / SizeHint;
  if (r >= 1) return 8;
  if (r >= 0.5) return 4;
  if (r >= 0.25) return 2;
  return 1;
}

namespace {

// File null: from Bytes.
TPictureRead Decode(Low::TFileReader* File, std::string_view Bytes, TPixelMapClass Cls, int32_t SizeHint,
                    const TJpegProgressHandler& Progress, const TJpegDenomChooser* Denom = nullptr) {
  TPictureRead result;
  TJpegDecoder d;
  d.Source.File = File;
  d.Progress.Handler = &Progress;
  Notify(Progress, TProgressStage::Starting, 0);
  bool ok = false;
  try {
    ok = RunDecode(d, Bytes, Cls, SizeHint, Denom);
  } catch (const std::exception& e) {
    d.Error = e.what();
  }
  Notify(Progress, TProgressStage::Ending, ok ? 100 : std::max(d.Progress.LastPercent, 0));
  if (ok) {
    result.Map = std::move(d.Map);
    result.Decoded = true;
    result.Warnings = static_cast<int32_t>(std::min<long>(d.Errors.Pub.num_warnings, INT32_MAX));
    result.FullWidth = d.FullWidth;
    result.FullHeight = d.FullHeight;
  } else {
    result.Error = "JPEG: " + d.Error;
  }
  return result;
}

} // namespace

TPictureRead DecodeJpeg(std::string_view Bytes, TPixelMapClass Cls, int32_t SizeHint,
                        const TJpegProgressHandler& Progress) {
  return Decode(nullptr, Bytes, Cls, SizeHint, Progress);
}

TPictureRead DecodeJpeg(Low::TFileReader& File, TPixelMapClass Cls, int32_t SizeHint,
                        const TJpegProgressHandler& Progress) {
  return Decode(&File, {}, Cls, SizeHint, Progress);
}

TPictureRead DecodeJpegReduced(Low::TFileReader& File, TPixelMapClass Cls, const TJpegDenomChooser& Denom,
                               const TJpegProgressHandler& Progress) {
  return Decode(&File, {}, Cls, -1, Progress, &Denom);
}

TPictureRead DecodeJpegReduced(std::string_view Bytes, TPixelMapClass Cls, const TJpegDenomChooser& Denom,
                               const TJpegProgressHandler& Progress) {
  return Decode(nullptr, Bytes, Cls, -1, Progress, &Denom);
}

bool EncodeJpeg(const TPixelMap& Map, std::string& Out) {
  J_COLOR_SPACE space = JCS_GRAYSCALE;
  int components = 1;
  TJpegSource source = TJpegSource::Rows;
  switch (PlaneToSave(Map)) {
    case TPlane::Colour:
      components = Map.BytesPerPixel();  // BGR, or BGR and alpha from an ARGB map
      space = components == 3 ? JCS_EXT_BGR : JCS_EXT_BGRX;
      break;
    case TPlane::Grey:
      break;
    case TPlane::Alpha:
      source = TJpegSource::Alpha;
      break;
    case TPlane::None:
      return false;
  }
  if (Map.IsEmpty()) return false;
  Out.clear();
  TJpegEncoder e;
  bool ok = false;
  try {
    ok = RunEncode(e, Map, space, components, source, Out);
  } catch (const std::exception& ex) {
    e.Error = ex.what();
  }
  if (!ok) throw EPictureError("JPEG: " + e.Error);
  return true;
}

} // namespace QldIo::Codec
