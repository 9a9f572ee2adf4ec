// Turning a JPEG file by quarter turns without losing what it holds.
//
// Where the picture's size allows it (its edges along the turn fall on
// whole blocks of colour, MCUs), libjpeg-turbo's lossless transform moves
// the coded blocks themselves: no pixel changes, and turning four times
// gives the same coefficients back. Where it does not, the lossless
// transform would either trim the edge or leave a strip of unturned blocks,
// so the picture is decoded to its planes (luminance and the colour planes
// at their own, often halved, resolutions), each plane turned, and coded
// again with the file's own quantisation tables (transposed with a quarter
// turn, as the frequencies are) and sampling (its sides exchanged), which
// keeps its size, its quality and its colour resolution without a pass
// through RGB.
//
// The transform codes its blocks with the standard Huffman tables; when
// that makes the file larger than the photo was (its tables made for its
// own data, as editors and many cameras write them), the blocks are coded
// once more with tables made for them, which changes no coefficient.
//
// Either way every marker before the picture data (Exif, the colour
// profile, XMP, comments, Adobe's and JFIF's) is kept byte for byte, and
// then the Exif orientation is set to 1.
//
// The work is bounded by the data: the header is read first, with the
// limits every decode keeps (pixels, pixels a byte of data can describe,
// scans, libjpeg's memory), and the lossless transform is asked only for a
// picture whose coefficients stay within the decoder's memory limit.

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <turbojpeg.h>

#include "foundation/QldIoCodecs.h"
#include "foundation/QldIoJpegLib.h"

namespace QldIo::Codec {

using namespace JpegLib;

// ---- Exif orientation ----------------------------------------------------------------------

bool ResetExifOrientation(uint8_t* Tiff, size_t Size) {
  if (Size < 8) return false;
  const bool little = Tiff[0] == 'I' && Tiff[1] == 'I';
  if (!little && !(Tiff[0] == 'M' && Tiff[1] == 'M')) return false;
  auto u16 = [&](size_t At) -> uint32_t {
    return little ? uint32_t{Tiff[At]} | uint32_t{Tiff[At + 1]} << 8 : uint32_t{Tiff[At]} << 8 | Tiff[At + 1];
  };
  auto u32 = [&](size_t At) -> uint32_t {
    return little ? u16(At) | u16(At + 2) << 16 : u16(At) << 16 | u16(At + 2);
  };
  if (u16(2) != 42) return false;
  const uint32_t ifd = u32(4);
  if (ifd > Size - 2) return false;
  const uint32_t count = u16(ifd);
  constexpr uint32_t OrientationTag = 0x0112, ShortType = 3;
  for (uint32_t i = 0; i < count; ++i) {
    const size_t entry = size_t{ifd} + 2 + size_t{i} * 12;
    if (entry + 12 > Size) return false;
    if (u16(entry) != OrientationTag) continue;
    if (u16(entry + 2) != ShortType || u32(entry + 4) != 1 || u16(entry + 8) == 1) return false;
    Tiff[entry + 8] = little ? 1 : 0;
    Tiff[entry + 9] = little ? 0 : 1;
    return true;
  }
  return false;
}

namespace {

// The Exif orientation of every Exif marker (APP1 "Exif\0\0") before the
// picture data of a JPEG set to 1.
void ResetJpegOrientation(std::string& Jpeg) {
  auto* b = reinterpret_cast<uint8_t*>(Jpeg.data());
  const size_t n = Jpeg.size();
  constexpr uint8_t Soi = 0xD8, Sos = 0xDA, Eoi = 0xD9, App1 = 0xE1;
  if (n < 4 || b[0] != 0xFF || b[1] != Soi) return;
  size_t p = 2;
  while (p + 4 <= n && b[p] == 0xFF) {
    const uint8_t marker = b[p + 1];
    if (marker == 0xFF) {  // fill byte
      ++p;
      continue;
    }
    if (marker == Sos || marker == Eoi) return;
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // markers without a length
      p += 2;
      continue;
    }
    const size_t length = size_t{b[p + 2]} << 8 | b[p + 3];
    if (length < 2 || p + 2 + length > n) return;
    constexpr char ExifId[6] = {'E', 'x', 'i', 'f', 0, 0};
    if (marker == App1 && length - 2 >= sizeof ExifId && std::memcmp(b + p + 4, ExifId, sizeof ExifId) == 0)
      ResetExifOrientation(b + p + 4 + sizeof ExifId, length - 2 - sizeof ExifId);
    p += 2 + length;
  }
}

// ---- What the header says --------------------------------------------------------------------

struct THeader {
  int32_t Width = 0, Height = 0;
  int32_t Components = 0;
  int32_t MaxH = 1, MaxV = 1;  // the largest sampling factors
  bool Progressive = false;
  // Every component's sampling divides the largest: libjpeg upsamples no
  // other, so no decode reads a picture without it.
  bool WholeSampling = true;
  int64_t CoefficientBytes = 0;  // of every block of every plane
};

struct TJpegReader {
  jpeg_decompress_struct Info{};
  TJpegErrors Errors;
  TJpegProgress Progress;
  TJpegInput Source;
  bool Created = false;
  std::string Error;

  TJpegReader() = default;
  TJpegReader(const TJpegReader&) = delete;
  TJpegReader& operator=(const TJpegReader&) = delete;
  ~TJpegReader() {
    if (Created) jpeg_destroy_decompress(&Info);
  }
};

// Starts R on Bytes (the setjmp is the caller's): libjpeg's object, its
// limits, markers saved when SaveMarkers; then the header read, and a
// picture refused that no decode would take (false, with R.Error).
bool StartReading(TJpegReader& R, std::string_view Bytes, bool SaveMarkers) {
  jpeg_create_decompress(&R.Info);
  R.Created = true;
  R.Info.mem->max_memory_to_use = MaxDecoderMemory;
  R.Progress.Pub.progress_monitor = ProgressMonitor;
  R.Info.progress = &R.Progress.Pub;
  UseInput(&R.Info, R.Source, nullptr, Bytes);
  if (SaveMarkers) {
    for (int m = 0; m < 16; ++m) jpeg_save_markers(&R.Info, JPEG_APP0 + m, 0xFFFF);
    jpeg_save_markers(&R.Info, JPEG_COM, 0xFFFF);
  }
  jpeg_read_header(&R.Info, TRUE);
  const jpeg_decompress_struct& d = R.Info;
  if (!TPixelMap::SizeAllowed(static_cast<int32_t>(d.image_width), static_cast<int32_t>(d.image_height),
                              std::max(d.num_components, 1))) {
    R.Error = "picture too large";
    return false;
  }
  if (int64_t{d.image_width} * d.image_height > MaxPixelsPerDataByte * InputLeft(&R.Info)) {
    R.Error = "more pixels than the file's data can hold";
    return false;
  }
  return true;
}

bool RunReadHeader(TJpegReader& R, std::string_view Bytes, THeader& H) {
  InstallErrors(R.Errors);
  R.Info.err = &R.Errors.Pub;
  if (setjmp(R.Errors.Jump)) {
    R.Error = R.Errors.Message;
    return false;
  }
  if (!StartReading(R, Bytes, false)) return false;
  const jpeg_decompress_struct& d = R.Info;
  H.Width = static_cast<int32_t>(d.image_width);
  H.Height = static_cast<int32_t>(d.image_height);
  H.Components = d.num_components;
  H.MaxH = d.max_h_samp_factor;
  H.MaxV = d.max_v_samp_factor;
  H.Progressive = d.progressive_mode != 0;
  for (int c = 0; c < d.num_components; ++c) {
    const jpeg_component_info& ci = d.comp_info[c];
    H.CoefficientBytes +=
        int64_t{ci.width_in_blocks} * ci.height_in_blocks * static_cast<int64_t>(sizeof(JBLOCK));
    if (d.max_h_samp_factor % ci.h_samp_factor != 0 || d.max_v_samp_factor % ci.v_samp_factor != 0)
      H.WholeSampling = false;
  }
  return true;
}

// Whether the turn moves only whole MCUs: the edge that comes to the left
// or the top must not end in a part of one.
bool PerfectTurn(const THeader& H, int32_t Turn) {
  const int32_t mcuW = H.Components == 1 ? DCTSIZE : H.MaxH * DCTSIZE;
  const int32_t mcuH = H.Components == 1 ? DCTSIZE : H.MaxV * DCTSIZE;
  const bool wholeAcross = H.Width % mcuW == 0, wholeDown = H.Height % mcuH == 0;
  return Turn == 1 ? wholeDown : Turn == 3 ? wholeAcross : wholeAcross && wholeDown;
}

// ---- The lossless transform ------------------------------------------------------------------

struct TTjHandle {
  tjhandle Handle = nullptr;
  unsigned char* Out = nullptr;
  ~TTjHandle() {
    if (Out) tjFree(Out);
    if (Handle) tjDestroy(Handle);
  }
};

// The transform writes its blocks with the standard Huffman tables, which
// code a DC value of -1024 to 1023 (its difference to the last one taking
// at most 11 bits) and an AC value of -1023 to 1023; a value past them
// (which arithmetic coding, or a Huffman table of the file's own, holds)
// would make a file no decoder reads. Such a picture is refused here, and
// is coded again from its samples instead.
int CodableByStandardTables(short* Coeffs, tjregion Array, tjregion, int, int, tjtransform*) {
  const size_t n = static_cast<size_t>(std::max(Array.w, 0)) * static_cast<size_t>(std::max(Array.h, 0));
  for (size_t i = 0; i < n; ++i) {
    const int v = Coeffs[i];
    if (v > 1023 || v < (i % DCTSIZE2 == 0 ? -1024 : -1023)) return -1;
  }
  return 0;
}

bool TurnLosslessly(std::string_view Bytes, int32_t Turn, bool Progressive, std::string& Out, std::string& Error) {
  TTjHandle t;
  t.Handle = tjInitTransform();
  if (!t.Handle) {
    Error = "cannot start the transform";
    return false;
  }
  tjtransform x{};
  x.op = Turn == 1 ? TJXOP_ROT90 : Turn == 2 ? TJXOP_ROT180 : TJXOP_ROT270;
  x.options = TJXOPT_PERFECT | (Progressive ? TJXOPT_PROGRESSIVE : 0);
  x.customFilter = CodableByStandardTables;
  unsigned long size = 0;
  // Markers are copied (no TJXOPT_COPYNONE); a warning (damaged data) ends
  // the work, and so do more scans than a decode would read.
  if (tjTransform(t.Handle, reinterpret_cast<const unsigned char*>(Bytes.data()),
                  static_cast<unsigned long>(Bytes.size()), 1, &t.Out, &size, &x,
                  TJFLAG_STOPONWARNING | TJFLAG_LIMITSCANS) != 0) {
    Error = tjGetErrorStr2(t.Handle);
    return false;
  }
  Out.assign(reinterpret_cast<const char*>(t.Out), size);
  return true;
}

// ---- Coding again ------------------------------------------------------------------------------

// One component's samples, padded to whole MCUs.
struct TPlane {
  int32_t W = 0, H = 0;             // the samples the picture has
  int32_t PaddedW = 0, PaddedH = 0;  // what libjpeg reads and writes
  std::vector<uint8_t> Px;
  uint8_t* Row(int32_t Y) { return Px.data() + static_cast<size_t>(Y) * static_cast<size_t>(PaddedW); }
};

struct TMarker {
  int Code = 0;
  std::string Data;
};

struct TTurnCoder {
  TJpegReader Reader;
  jpeg_compress_struct Writer{};
  bool WriterCreated = false;
  TJpegDest Dest;
  std::vector<TMarker> Markers;
  std::vector<TPlane> From, To;
  std::vector<int> FromH, FromV, ToH, ToV;  // sampling factors
  std::vector<std::vector<JSAMPROW>> Rows;  // a row table per component
  std::vector<JSAMPARRAY> Tables;

  TTurnCoder() = default;
  // One error handler for the reader and the writer, which T.Reader's
  // setjmp serves.
  void InstallErrors() {
    JpegLib::InstallErrors(Reader.Errors);
    Reader.Info.err = &Reader.Errors.Pub;
    Writer.err = &Reader.Errors.Pub;
  }
  TTurnCoder(const TTurnCoder&) = delete;
  TTurnCoder& operator=(const TTurnCoder&) = delete;
  ~TTurnCoder() {
    if (WriterCreated) jpeg_destroy_compress(&Writer);
  }
};

// The markers the reader saved, kept before it lets them go.
void KeepMarkers(TTurnCoder& T) {
  for (jpeg_saved_marker_ptr m = T.Reader.Info.marker_list; m; m = m->next)
    T.Markers.push_back({m->marker, std::string(reinterpret_cast<const char*>(m->data), m->data_length)});
}

// The kept markers, as they were, after the writer's start (which writes
// no JFIF or Adobe marker of its own).
void WriteMarkers(TTurnCoder& T) {
  for (const TMarker& m : T.Markers)
    jpeg_write_marker(&T.Writer, m.Code, reinterpret_cast<const JOCTET*>(m.Data.data()),
                      static_cast<unsigned>(m.Data.size()));
}

int32_t DivUp(int32_t A, int32_t B) { return (A + B - 1) / B; }

// Sizes the planes of a picture of Width x Height samples whose components
// have the sampling factors Hs, Vs; false when they would be too large.
bool SizePlanes(std::vector<TPlane>& Planes, int32_t Width, int32_t Height, const std::vector<int>& Hs,
                const std::vector<int>& Vs) {
  const int32_t maxH = *std::max_element(Hs.begin(), Hs.end()), maxV = *std::max_element(Vs.begin(), Vs.end());
  const int32_t across = DivUp(Width, maxH * DCTSIZE), down = DivUp(Height, maxV * DCTSIZE);
  Planes.resize(Hs.size());
  for (size_t c = 0; c < Hs.size(); ++c) {
    TPlane& p = Planes[c];
    p.W = DivUp(Width * Hs[c], maxH);
    p.H = DivUp(Height * Vs[c], maxV);
    p.PaddedW = across * Hs[c] * DCTSIZE;
    p.PaddedH = down * Vs[c] * DCTSIZE;
    if (!TPixelMap::SizeAllowed(p.PaddedW, p.PaddedH, 1)) return false;
    p.Px.resize(static_cast<size_t>(p.PaddedW) * static_cast<size_t>(p.PaddedH));
  }
  return true;
}

// Points the row tables at MCU row Mcu of the planes.
JSAMPIMAGE RowsOf(TTurnCoder& T, std::vector<TPlane>& Planes, const std::vector<int>& Vs, int32_t Mcu) {
  for (size_t c = 0; c < Planes.size(); ++c) {
    const int32_t rows = Vs[c] * DCTSIZE;
    T.Rows[c].resize(static_cast<size_t>(rows));
    for (int32_t i = 0; i < rows; ++i) T.Rows[c][static_cast<size_t>(i)] = Planes[c].Row(Mcu * rows + i);
    T.Tables[c] = T.Rows[c].data();
  }
  return T.Tables.data();
}

// A fraction Num / Den of a sample.
struct TShift {
  int32_t Num = 0, Den = 1;
};

// How far the samples of a reduced plane lie off their places once its
// axis runs the other way. The axis has Length pixels and Samples samples,
// at Factor of MaxFactor: counted from the end, the samples fall on their
// places only when they end exactly with the pixels, else each lies
// Samples - Length * Factor / MaxFactor of a sample too far.
TShift ReversedShift(int32_t Length, int32_t Samples, int Factor, int MaxFactor) {
  return {Samples * MaxFactor - Length * Factor, MaxFactor};
}

// Moves the first W samples of each of the first H rows of P by Shift along
// the rows (Across) or down the columns: each sample takes its share of the
// next.
void ShiftPlane(TPlane& P, int32_t W, int32_t H, TShift Shift, bool Across) {
  if (Shift.Num <= 0) return;
  const int32_t keep = Shift.Den - Shift.Num, half = Shift.Den / 2;
  if (Across) {
    for (int32_t y = 0; y < H; ++y) {
      uint8_t* r = P.Row(y);
      for (int32_t x = 0; x < W; ++x)
        r[x] = static_cast<uint8_t>((r[x] * keep + r[std::min(x + 1, W - 1)] * Shift.Num + half) / Shift.Den);
    }
  } else {
    for (int32_t y = 0; y < H; ++y) {
      uint8_t* r = P.Row(y);
      const uint8_t* next = P.Row(std::min(y + 1, H - 1));
      for (int32_t x = 0; x < W; ++x)
        r[x] = static_cast<uint8_t>((r[x] * keep + next[x] * Shift.Num + half) / Shift.Den);
    }
  }
}

// To's samples from From turned; the padding repeats the last sample of
// each row and the last row. In tiles, so that both planes are walked
// within the cache. ShiftX and ShiftY then move the samples along the new
// rows and columns onto their places (see ReversedShift).
void TurnPlane(TPlane& From, TPlane& To, int32_t Turn, TShift ShiftX, TShift ShiftY) {
  constexpr int32_t Tile = 64;
  const int32_t w = To.W, h = To.H;
  for (int32_t ty = 0; ty < h; ty += Tile)
    for (int32_t tx = 0; tx < w; tx += Tile)
      for (int32_t y = ty; y < std::min(ty + Tile, h); ++y) {
        uint8_t* d = To.Row(y);
        for (int32_t x = tx; x < std::min(tx + Tile, w); ++x) {
          // Clockwise: (x, y) takes (y, MaxX - x); half a turn (MaxX - x,
          // MaxY - y); counter-clockwise (MaxY - y, x).
          const int32_t sx = Turn == 1 ? y : Turn == 2 ? w - 1 - x : h - 1 - y;
          const int32_t sy = Turn == 1 ? w - 1 - x : Turn == 2 ? h - 1 - y : x;
          d[x] = From.Row(sy)[sx];
        }
      }
  ShiftPlane(To, w, h, ShiftX, true);
  ShiftPlane(To, w, h, ShiftY, false);
  for (int32_t y = 0; y < h; ++y) std::fill(To.Row(y) + w, To.Row(y) + To.PaddedW, To.Row(y)[w - 1]);
  for (int32_t y = h; y < To.PaddedH; ++y) std::memcpy(To.Row(y), To.Row(h - 1), static_cast<size_t>(To.PaddedW));
}

bool RunReencode(TTurnCoder& T, std::string_view Bytes, int32_t Turn, std::string& Out) {
  TJpegReader& r = T.Reader;
  T.InstallErrors();
  if (setjmp(r.Errors.Jump)) {
    r.Error = r.Errors.Message;
    return false;
  }
  if (!StartReading(r, Bytes, true)) return false;
  jpeg_decompress_struct& d = r.Info;
  const int n = d.num_components;
  T.Rows.resize(static_cast<size_t>(n));
  T.Tables.resize(static_cast<size_t>(n));
  d.raw_data_out = TRUE;
  d.dct_method = JDCT_ISLOW;
  jpeg_start_decompress(&d);
  // The table each component names must be there to code it again: libjpeg
  // checks only those of the components a scan holds, and a frame may name
  // one that no scan holds with any number. The encoder divides by every
  // step: a step of 0, which a decoder takes as it comes, cannot be coded
  // again either.
  for (int c = 0; c < n; ++c) {
    const int t = d.comp_info[c].quant_tbl_no;
    const JQUANT_TBL* q = t >= 0 && t < NUM_QUANT_TBLS ? d.quant_tbl_ptrs[t] : nullptr;
    if (!q) {
      r.Error = "a component without a quantisation table";
      return false;
    }
    if (std::find(q->quantval, q->quantval + DCTSIZE2, 0) != q->quantval + DCTSIZE2) {
      r.Error = "a quantisation step of 0";
      return false;
    }
  }

  // The planes as the file holds them, and turned.
  std::vector<int>&fromH = T.FromH, &fromV = T.FromV, &toH = T.ToH, &toV = T.ToV;
  fromH.assign(static_cast<size_t>(n), 1);
  fromV.assign(static_cast<size_t>(n), 1);
  for (int c = 0; c < n; ++c) {
    fromH[static_cast<size_t>(c)] = d.comp_info[c].h_samp_factor;
    fromV[static_cast<size_t>(c)] = d.comp_info[c].v_samp_factor;
  }
  const bool quarter = Turn != 2;
  toH = quarter ? fromV : fromH;
  toV = quarter ? fromH : fromV;
  const int32_t w = static_cast<int32_t>(d.image_width), h = static_cast<int32_t>(d.image_height);
  const int32_t toW = quarter ? h : w, toHgt = quarter ? w : h;
  if (!SizePlanes(T.From, w, h, fromH, fromV) || !SizePlanes(T.To, toW, toHgt, toH, toV)) {
    r.Error = "picture too large";
    return false;
  }
  const auto mcuRows = static_cast<int32_t>(d.total_iMCU_rows);
  for (int32_t m = 0; m < mcuRows && d.output_scanline < d.output_height; ++m)
    jpeg_read_raw_data(&d, RowsOf(T, T.From, fromV, m), static_cast<JDIMENSION>(d.max_v_samp_factor * DCTSIZE));
  if (d.output_scanline < d.output_height) {
    r.Error = "the picture data ended early";
    return false;
  }
  if (r.Errors.Pub.num_warnings != 0) {
    r.Error = "damaged picture data";
    return false;
  }
  KeepMarkers(T);
  // The axes that run the other way: the new rows are the old columns
  // upwards (a right turn), or the new columns the old rows backwards (a
  // left turn), or both reversed (half a turn).
  for (size_t c = 0; c < T.From.size(); ++c) {
    const TPlane& f = T.From[c];
    const TShift acrossOld = ReversedShift(w, f.W, fromH[c], d.max_h_samp_factor);
    const TShift downOld = ReversedShift(h, f.H, fromV[c], d.max_v_samp_factor);
    const TShift none;
    TurnPlane(T.From[c], T.To[c], Turn, Turn == 1 ? downOld : Turn == 2 ? acrossOld : none,
              Turn == 3 ? acrossOld : Turn == 2 ? downOld : none);
  }

  // The same kind of file again.
  jpeg_compress_struct& e = T.Writer;
  jpeg_create_compress(&e);
  T.WriterCreated = true;
  UseOutput(&e, T.Dest, Out);
  e.image_width = static_cast<JDIMENSION>(toW);
  e.image_height = static_cast<JDIMENSION>(toHgt);
  e.input_components = n;
  e.in_color_space = d.jpeg_color_space;
  jpeg_set_defaults(&e);
  jpeg_set_colorspace(&e, d.jpeg_color_space);
  e.raw_data_in = TRUE;
  e.dct_method = JDCT_ISLOW;
  for (int c = 0; c < n; ++c) {
    e.comp_info[c].component_id = d.comp_info[c].component_id;
    e.comp_info[c].h_samp_factor = toH[static_cast<size_t>(c)];
    e.comp_info[c].v_samp_factor = toV[static_cast<size_t>(c)];
    e.comp_info[c].quant_tbl_no = d.comp_info[c].quant_tbl_no;
  }
  for (int t = 0; t < NUM_QUANT_TBLS; ++t) {
    const JQUANT_TBL* from = d.quant_tbl_ptrs[t];
    if (!from) continue;
    if (!e.quant_tbl_ptrs[t]) e.quant_tbl_ptrs[t] = jpeg_alloc_quant_table(reinterpret_cast<j_common_ptr>(&e));
    JQUANT_TBL* to = e.quant_tbl_ptrs[t];
    for (int i = 0; i < DCTSIZE2; ++i) {
      // Index i is row (vertical frequency) i / 8, column i % 8: a quarter
      // turn exchanges them.
      const int j = quarter ? (i % DCTSIZE) * DCTSIZE + i / DCTSIZE : i;
      to->quantval[i] = from->quantval[j];
    }
    to->sent_table = FALSE;
  }
  e.arith_code = d.arith_code;
  e.optimize_coding = d.arith_code ? FALSE : TRUE;
  e.restart_interval = d.restart_interval;
  if (d.progressive_mode) jpeg_simple_progression(&e);
  // The file's own JFIF and Adobe markers are written as they were.
  e.write_JFIF_header = FALSE;
  e.write_Adobe_marker = FALSE;
  jpeg_start_compress(&e, TRUE);
  WriteMarkers(T);
  const int32_t toMaxV = *std::max_element(toV.begin(), toV.end());
  const int32_t toMcuRows = DivUp(toHgt, toMaxV * DCTSIZE);
  for (int32_t m = 0; m < toMcuRows; ++m)
    jpeg_write_raw_data(&e, RowsOf(T, T.To, toV, m), static_cast<JDIMENSION>(toMaxV * DCTSIZE));
  jpeg_finish_compress(&e);
  // The rest of the file is read as a decode reads it: a file whose end no
  // decode would take (a marker libjpeg does not know after the picture
  // data, damage there) is refused like one damaged within.
  jpeg_finish_decompress(&d);
  if (r.Errors.Pub.num_warnings != 0) {
    r.Error = "damaged picture data";
    return false;
  }
  return true;
}

// The coefficients of Bytes written again with Huffman tables made for
// them, and every marker: what the lossless transform writes with the
// standard tables, as small again as a photo whose tables were its own.
bool RunRecodeHuffman(TTurnCoder& T, std::string_view Bytes, std::string& Out) {
  TJpegReader& r = T.Reader;
  T.InstallErrors();
  if (setjmp(r.Errors.Jump)) {
    r.Error = r.Errors.Message;
    return false;
  }
  if (!StartReading(r, Bytes, true)) return false;
  jvirt_barray_ptr* coefficients = jpeg_read_coefficients(&r.Info);
  if (r.Errors.Pub.num_warnings != 0) {
    r.Error = "damaged picture data";
    return false;
  }
  KeepMarkers(T);
  jpeg_compress_struct& e = T.Writer;
  jpeg_create_compress(&e);
  T.WriterCreated = true;
  UseOutput(&e, T.Dest, Out);
  jpeg_copy_critical_parameters(&r.Info, &e);
  e.optimize_coding = TRUE;
  if (r.Info.progressive_mode) jpeg_simple_progression(&e);
  e.write_JFIF_header = FALSE;
  e.write_Adobe_marker = FALSE;
  jpeg_write_coefficients(&e, coefficients);
  WriteMarkers(T);
  jpeg_finish_compress(&e);
  jpeg_finish_decompress(&r.Info);
  return true;
}

// Out, turned without loss from a photo of Size bytes, made smaller when
// the transform's standard tables made it larger than the photo.
void KeepSize(std::string& Out, size_t Size) {
  if (Out.size() <= Size) return;
  std::string smaller;
  TTurnCoder t;
  bool ok = false;
  try {
    ok = RunRecodeHuffman(t, Out, smaller);
  } catch (const std::exception&) {
  }
  if (ok && smaller.size() < Out.size()) Out.swap(smaller);
}

} // namespace

TTurnResult TurnJpeg(std::string_view Bytes, int32_t Turn, std::string& Out) {
  TTurnResult result;
  if (Turn < 1 || Turn > 3) {
    result.Error = "no such turn";
    return result;
  }
  THeader header;
  {
    TJpegReader r;
    if (!RunReadHeader(r, Bytes, header)) {
      result.Error = "JPEG: " + r.Error;
      return result;
    }
  }
  // What no decode reads is not turned either: written again, it would
  // read no better.
  if (!header.WholeSampling) {
    result.Error = "JPEG: a colour plane sampled at a fraction of another's rate";
    return result;
  }
  Out.clear();
  std::string error;
  if (PerfectTurn(header, Turn) && header.CoefficientBytes <= MaxDecoderMemory &&
      TurnLosslessly(Bytes, Turn, header.Progressive, Out, error)) {
    result.Lossless = true;
    KeepSize(Out, Bytes.size());
  } else {
    Out.clear();
    TTurnCoder t;
    bool ok = false;
    try {
      ok = RunReencode(t, Bytes, Turn, Out);
    } catch (const std::exception& e) {
      t.Reader.Error = e.what();
    }
    if (!ok) {
      Out.clear();
      result.Error = "JPEG: " + t.Reader.Error;
      return result;
    }
  }
  ResetJpegOrientation(Out);
  result.Turned = true;
  return result;
}

} // namespace QldIo::Codec
