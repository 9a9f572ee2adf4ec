// Turning a PNG file by quarter turns without losing what it holds.
//
// The picture is decoded to its own samples (palette indices, bit depth and
// 16-bit samples as they are), turned, and coded again; only the header
// (IHDR, whose sides change places) and the picture data (IDAT) are new. The
// file's other chunks (text, colour profile, gamma, transparency, palette,
// time, unknown ancillary chunks) are copied byte for byte in their places
// before and after the picture data, and so is whatever follows the end
// chunk; only the pixel aspect (pHYs) exchanges its sides with a quarter
// turn, and an Exif chunk's orientation is set to 1, each with its checksum
// made again.
//
// Refused, the file left alone: an animated PNG (its frames would not
// turn with it), a file whose chunks do not lie whole in it, whose picture
// data is split by other chunks or that has no end chunk, and one that does
// not decode.

#include <cstring>
#include <string>
#include <vector>

#include <zlib.h>

#include "foundation/QldIoCodecs.h"

namespace QldIo::Codec {

namespace {

constexpr std::string_view Signature("\x89PNG\r\n\x1a\n", 8);

struct TChunk {
  size_t At = 0;      // of its length field
  uint32_t Size = 0;  // of its data
  std::string_view Type;
  size_t End() const { return At + 12 + Size; }
};

uint32_t Be32(const uint8_t* P) { return uint32_t{P[0]} << 24 | uint32_t{P[1]} << 16 | uint32_t{P[2]} << 8 | P[3]; }

void PutBe32(std::string& S, uint32_t V) {
  for (int i = 3; i >= 0; --i) S.push_back(static_cast<char>(V >> (8 * i)));
}

// The chunks of a PNG up to and with its end chunk; false when the bytes are
// no PNG whose chunks all lie whole in them, or there is no end chunk.
bool SplitChunks(std::string_view Bytes, std::vector<TChunk>& Chunks) {
  Chunks.clear();
  if (Bytes.substr(0, Signature.size()) != Signature) return false;
  const auto* b = reinterpret_cast<const uint8_t*>(Bytes.data());
  size_t p = Signature.size();
  while (Bytes.size() - p >= 12) {
    TChunk c;
    c.At = p;
    c.Size = Be32(b + p);
    c.Type = Bytes.substr(p + 4, 4);
    if (c.Size > Bytes.size() - p - 12) return false;
    Chunks.push_back(c);
    if (c.Type == "IEND") return true;
    p = c.End();
  }
  return false;
}

// A chunk of Type with Data, its checksum made.
void AppendChunk(std::string& Out, std::string_view Type, std::string_view Data) {
  PutBe32(Out, static_cast<uint32_t>(Data.size()));
  const size_t typeAt = Out.size();
  Out.append(Type);
  Out.append(Data);
  const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(Out.data() + typeAt), static_cast<uInt>(4 + Data.size()));
  PutBe32(Out, static_cast<uint32_t>(crc));
}

// Chunk C of Bytes into Out as it stands, or as a quarter turn or the Exif
// orientation asks.
void CopyChunk(std::string& Out, std::string_view Bytes, const TChunk& C, bool Quarter) {
  const std::string_view data = Bytes.substr(C.At + 8, C.Size);
  if (C.Type == "pHYs" && Quarter && C.Size == 9) {
    std::string turned(data.substr(4, 4));
    turned.append(data.substr(0, 4)).append(data.substr(8));
    if (turned != data) {
      AppendChunk(Out, C.Type, turned);
      return;
    }
  }
  if (C.Type == "eXIf") {
    std::string exif(data);
    if (ResetExifOrientation(reinterpret_cast<uint8_t*>(exif.data()), exif.size())) {
      AppendChunk(Out, C.Type, exif);
      return;
    }
  }
  Out.append(Bytes.substr(C.At, C.End() - C.At));
}

// To: From turned. Pixels of PixelBytes bytes each.
void TurnSamples(const TPngSamples& From, TPngSamples& To, int32_t Turn) {
  To = TPngSamples{};
  To.Depth = From.Depth;
  To.ColorType = From.ColorType;
  To.Interlaced = From.Interlaced;
  To.PixelBytes = From.PixelBytes;
  To.Palette = From.Palette;
  To.Width = Turn == 2 ? From.Width : From.Height;
  To.Height = Turn == 2 ? From.Height : From.Width;
  To.Data.resize(From.Data.size());
  const size_t px = static_cast<size_t>(From.PixelBytes);
  const int32_t w = To.Width, h = To.Height;
  constexpr int32_t Tile = 64;  // both pictures walked within the cache
  for (int32_t ty = 0; ty < h; ty += Tile)
    for (int32_t tx = 0; tx < w; tx += Tile)
      for (int32_t y = ty; y < std::min(ty + Tile, h); ++y)
        for (int32_t x = tx; x < std::min(tx + Tile, w); ++x) {
          // Clockwise: (x, y) takes (y, MaxX - x); half a turn (MaxX - x,
          // MaxY - y); counter-clockwise (MaxY - y, x).
          const int32_t sx = Turn == 1 ? y : Turn == 2 ? w - 1 - x : h - 1 - y;
          const int32_t sy = Turn == 1 ? w - 1 - x : Turn == 2 ? h - 1 - y : x;
          std::memcpy(To.Data.data() + (static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * px,
                      From.Data.data() +
                          (static_cast<size_t>(sy) * static_cast<size_t>(From.Width) + static_cast<size_t>(sx)) * px,
                      px);
        }
}

} // namespace

TTurnResult TurnPng(std::string_view Bytes, int32_t Turn, std::string& Out) {
  TTurnResult result;
  Out.clear();
  if (Turn < 1 || Turn > 3) {
    result.Error = "no such turn";
    return result;
  }
  std::vector<TChunk> chunks;
  if (!SplitChunks(Bytes, chunks) || chunks.front().Type != "IHDR") {
    result.Error = "PNG: damaged chunks";
    return result;
  }
  size_t firstData = 0, lastData = 0;
  for (size_t i = 0; i < chunks.size(); ++i) {
    if (chunks[i].Type == "acTL") {
      result.Error = "PNG: an animated picture";
      return result;
    }
    if (chunks[i].Type != "IDAT") continue;
    if (firstData == 0) firstData = i;
    else if (lastData != i - 1) {
      result.Error = "PNG: the picture data is split";
      return result;
    }
    lastData = i;
  }
  if (firstData == 0) {
    result.Error = "PNG: no picture data";
    return result;
  }
  TPngSamples samples, turned;
  if (!DecodePngSamples(Bytes, samples, result.Error)) return result;
  TurnSamples(samples, turned, Turn);
  samples = TPngSamples{};
  std::string coded;
  try {
    EncodePngSamples(turned, coded);
  } catch (const std::exception& e) {
    result.Error = e.what();
    return result;
  }
  std::vector<TChunk> made;
  if (!SplitChunks(coded, made)) {
    result.Error = "PNG: the coder made no file";
    return result;
  }

  const bool quarter = Turn != 2;
  Out.reserve(Bytes.size() + 64);
  Out.append(Signature);
  for (const TChunk& c : made)
    if (c.Type == "IHDR") Out.append(std::string_view(coded).substr(c.At, c.End() - c.At));
  for (size_t i = 1; i < firstData; ++i) CopyChunk(Out, Bytes, chunks[i], quarter);
  for (const TChunk& c : made)
    if (c.Type == "IDAT") Out.append(std::string_view(coded).substr(c.At, c.End() - c.At));
  for (size_t i = lastData + 1; i < chunks.size(); ++i) CopyChunk(Out, Bytes, chunks[i], quarter);
  Out.append(Bytes.substr(chunks.back().End()));
  result.Turned = true;
  result.Lossless = true;
  return result;
}

} // namespace QldIo::Codec
