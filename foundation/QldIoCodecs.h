#pragma once
// The picture codecs behind QldIoPictures.h: decoders from the bytes of a
// file in memory into a map of any class, and encoders into the bytes of a
// file. They never open, name or write files (the callers do), so they also
// serve pictures that come from elsewhere (resources, downloads). The JPEG
// and PNG decoders also read a file the caller opened, a block at a time, so
// that a large picture costs its map and little more; a file decodes
// exactly as its bytes in memory do. The turning of JPEG and PNG files in
// their own terms lives here too.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Low.h"
#include "foundation/QldIoPictures.h"

namespace QldIo::Codec {

// ---- Rows into maps -----------------------------------------------------------------

// Pixel layouts the decoders produce rows in.
enum class TRowFormat : uint8_t {
  BGR,   // 3 bytes: blue, green, red
  BGRA,  // 4 bytes: blue, green, red, alpha
  Gray,  // 1 byte
};

// Writes one decoded row of Dst.Width() pixels into row Y of Dst, converted
// to Dst's format: RGB takes the colour; Gray (b+g+r) div 3; WGray
// (b+g+r)*257 div 3; ARGB the colour with the row's alpha, or 255.
void PutRow(TPixelMap& Dst, int32_t Y, const uint8_t* Src, TRowFormat Format);
// A new map of class Cls holding Src converted as PutRow does.
std::unique_ptr<TPixelMap> ConvertMap(TPixelMapClass Cls, const TPixelMap& Src);

// What a JPEG or BMP file takes from a map: the colour of an RGB map or of
// an ARGB map with ChannelMode 1, the bytes of a grey map, the alpha of an
// ARGB map with ChannelMode 2 (as grey), or nothing (an ARGB map with
// ChannelMode 0, a 16-bit grey map).
enum class TPlane : uint8_t { None, Colour, Grey, Alpha };
TPlane PlaneToSave(const TPixelMap& Map);

// ---- Decoders ---------------------------------------------------------------------------
// Each gives a map (Decoded true) or no map and the reason in Error. Sizes
// refused by TPixelMap::SizeAllowed are refused before allocating.

// A JPEG at the scale SizeHint picks (see ReadPixelMap), reporting to
// Progress when it is not empty. Refuses pictures whose full size is over the
// limit, also when a smaller scale is asked for (the decoder's own buffers
// follow the full size), pictures far larger than the file's data can
// describe, and files whose data ends before the last row of blocks.
TPictureRead DecodeJpeg(std::string_view Bytes, TPixelMapClass Cls, int32_t SizeHint,
                        const TJpegProgressHandler& Progress);
TPictureRead DecodeJpeg(Low::TFileReader& File, TPixelMapClass Cls, int32_t SizeHint,
                        const TJpegProgressHandler& Progress);
// A JPEG decoded at 1/Denom(W, H) of its size W x H (Denom gives 1, 2, 4
// or 8; any other answer counts as 1), FullWidth and FullHeight its own
// size. The pixel limit applies to the decoded size; libjpeg's own buffers
// stay within their memory limit (a progressive picture far over the pixel
// limit is refused by it); the other checks are DecodeJpeg's.
using TJpegDenomChooser = std::function<int32_t(int32_t W, int32_t H)>;
TPictureRead DecodeJpegReduced(Low::TFileReader& File, TPixelMapClass Cls, const TJpegDenomChooser& Denom,
                               const TJpegProgressHandler& Progress);
TPictureRead DecodeJpegReduced(std::string_view Bytes, TPixelMapClass Cls, const TJpegDenomChooser& Denom,
                               const TJpegProgressHandler& Progress);
// The decoder scale SizeHint picks for a picture whose 1/8-scale size is
// W8 x H8: 8, 4, 2 or 1 (the denominator).
int32_t JpegScaleDenom(int32_t W8, int32_t H8, int32_t SizeHint);

// A BMP (see ReadPixelMap).
TPictureRead DecodeBmp(std::string_view Bytes, TPixelMapClass Cls);

// A PNG: a TPixelMapARGB when the file has alpha, else a TPixelMapRGB; Info
// filled when it decodes.
TPictureRead DecodePng(std::string_view Bytes, TPngInfo& Info);
TPictureRead DecodePng(Low::TFileReader& File, TPngInfo& Info);

// ---- Encoders ---------------------------------------------------------------------------
// Each fills Out with a whole file and returns true, or returns false when
// the map's class (or ChannelMode) has no picture in that format. Raise
// EPictureError when the library fails.

bool EncodeJpeg(const TPixelMap& Map, std::string& Out);
bool EncodeBmp(const TPixelMap& Map, std::string& Out);
// How hard the PNG encoder works: Small, zlib level 5 with the filter
// chosen row by row (files a user keeps); Fast, zlib's fastest level with
// one filter for every row (files made again at will, the cache's levels).
// Both decode to the same pixels.
enum class TPngEffort : uint8_t { Small, Fast };
// An RGB map without alpha, or an ARGB map with alpha and, when BackColor is
// given, that background colour (bKGD).
bool EncodePng(const TPixelMap& Map, const TColor* BackColor, std::string& Out,
               TPngEffort Effort = TPngEffort::Small);

// ---- Turning a picture file ---------------------------------------------------------------
// Each turns the picture of a whole file by 90 (Turn 1), 180 (2) or 270 (3)
// degrees clockwise into the bytes of a new file, keeping everything else
// the file holds, and says how it went. The orientation that a file's Exif
// data gives (for viewers that turn the picture themselves) is set to 1,
// "as stored", so that every viewer shows the picture as it was turned.

struct TTurnResult {
  bool Turned = false;    // Out holds the turned file
  bool Lossless = false;  // every pixel kept (a JPEG turned in its blocks, a PNG)
  std::string Error;      // why not, when not Turned
};

// A JPEG whose size allows it (whole blocks of colour at its edges along the
// turn) turns in its coded blocks, losing nothing; any other is decoded and
// coded again with the file's own quantisation tables and sampling, its
// planes turned at their own resolutions, and its size kept. Markers (Exif,
// colour profile, XMP, comments) are kept byte for byte, but for the Exif
// orientation. A file that does not decode cleanly is refused.
TTurnResult TurnJpeg(std::string_view Bytes, int32_t Turn, std::string& Out);
// A PNG turned in its own samples (palette, bit depth, 16-bit and alpha as
// they are); every chunk but the header and the picture data is kept byte
// for byte, but for the pixel aspect (pHYs), whose sides change places with
// a quarter turn, and the Exif orientation. Animated and damaged files are
// refused.
TTurnResult TurnPng(std::string_view Bytes, int32_t Turn, std::string& Out);

// Sets the orientation of the first picture (IFD0) of Exif data, as TIFF
// bytes ("II" or "MM" first), to 1; true when it was another value. Data it
// cannot follow is left alone.
bool ResetExifOrientation(uint8_t* Tiff, size_t Size);

// A PNG's samples as the file holds them: each pixel PixelBytes bytes (a
// bit depth below 8 spread to a byte per pixel, 16-bit samples big-endian),
// rows Width * PixelBytes bytes apart, with the palette of a palette
// picture.
struct TPngSamples {
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t Depth = 8;       // bits per sample: 1, 2, 4, 8 or 16
  int32_t ColorType = 0;   // as in the file's header
  bool Interlaced = false;
  int32_t PixelBytes = 1;
  std::vector<uint8_t> Palette;  // red, green, blue a colour
  std::vector<uint8_t> Data;
};
// Decodes the samples of a PNG (false, and the reason in Error, when it
// cannot); the limits are DecodePng's.
bool DecodePngSamples(std::string_view Bytes, TPngSamples& Samples, std::string& Error);
// A PNG of Samples (header, palette and picture data only). Raises
// EPictureError when the library fails.
void EncodePngSamples(const TPngSamples& Samples, std::string& Out);

} // namespace QldIo::Codec
