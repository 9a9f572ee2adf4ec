#pragma once
// Picture files of the QldIo unit: reading JPEG, BMP, PNG and the raw IPR+RGB
// pair into pixel maps, writing JPEG, BMP and PNG, turning a picture file in
// place, and two small converters (a line of text, a resource of the
// program) that make pixel maps.
//
// Reading: the kind of a file is decided by its upper-cased extension only
// (".JPG", ".BMP", ".PNG", ".IPR", ".RGB"); nothing looks at the contents.
// A file that cannot be decoded gives a silver placeholder picture instead,
// so that a caller that only shows pictures always has something to show.
// The Read... forms say, besides the map, whether it holds the file's
// picture or a placeholder: a caller that keeps what it read (the picture
// cache, rotation) must look at Decoded and never keep a placeholder.
//
// Outside files reach every decoder here: a picture whose declared size is
// refused by TPixelMap::SizeAllowed is refused before anything is allocated,
// the work and memory a read spends are bounded by the file's data (a file
// that cannot hold the picture it declares fails before the picture is
// made), and library errors come back through our own error handling.
//
// Threads: the readers may run on worker threads (the picture cache decodes
// there) through the forms that take their own JPEG progress handler, once
// the program's application object exists (placeholders draw text). What
// stays on the main thread is marked below: JpegProgressEvent and the forms
// that read it, and ResourceToPixelMap (the resource table).
//
// Writing: every file is written through a temporary file in the same folder
// renamed over the old one, so a failed write never leaves half a picture.
// Write failures raise EFileError (QldIoFiles.h).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "foundation/Color.h"
#include "foundation/Low.h"
#include "foundation/pixelmap.h"

// A picture file that the reader could not decode (raised by LoadPng, whose
// callers handle read failures themselves).
class EPictureError : public EInOutError {
public:
  using EInOutError::EInOutError;
};

namespace QldIo {

// ---- Progress of the JPEG decoder -------------------------------------------------

enum class TProgressStage : uint8_t { Starting, Running, Ending };
// Stage and the share of the decoding done, 0..100. Running comes whenever
// the share grows; Starting and Ending frame each decode (also a failed one).
// The handler must not raise; an exception from it is swallowed.
using TJpegProgressHandler = std::function<void(TProgressStage Stage, uint8_t PercentDone)>;
// The handler LoadPixelMap hands to the JPEG decoder; empty at start (the
// main window sets it). Main thread only: worker threads pass a handler of
// their own to ReadPixelMap.
extern TJpegProgressHandler JpegProgressEvent;

// ---- Reading --------------------------------------------------------------------------

// The outcome of a picture read.
struct TPictureRead {
  // The picture, a placeholder, or null (no file, or not a kind read here).
  std::unique_ptr<TPixelMap> Map;
  // True when Map holds the file's own picture (not a placeholder).
  bool Decoded = false;
  // Damaged places the decoder stepped over in a Decoded picture (corrupt or
  // missing JPEG data, shown grey): the picture is whole in size but parts of
  // it may be wrong. 0 for a clean read.
  int32_t Warnings = 0;
  // Why the picture could not be read, when it could not.
  std::string Error;
  // The picture's own size, when it was decoded at a reduced scale (else
  // the map's size).
  int32_t FullWidth = 0;
  int32_t FullHeight = 0;
};

// Reads a picture file into a new map of class Cls.
//  - An empty name, a missing file (or a folder) or an extension other than
//    ".JPG", ".BMP", ".IPR" and ".RGB" (".PNG" included) gives no map.
//  - ".JPG" with SizeHint -1 is decoded at full size; otherwise at the
//    smallest decoder scale (1/8, 1/4, 1/2, 1/1) whose shorter side reaches
//    SizeHint. Progress goes to JpegProgressEvent. A JPEG that cannot be
//    decoded gives a 64 x 64 silver ($C0C0C0) placeholder marked "ERROR";
//    so does one whose data ends before its last rows (they are not
//    invented).
//  - ".BMP": 1, 4, 8 (also run-length coded), 16, 24 and 32-bit pictures,
//    with their palettes and bit fields, bottom-up or top-down. A BMP that
//    cannot be read gives a 16 x 16 silver placeholder.
//  - ".IPR" or ".RGB": the IPR+RGB pair (TStpRgb); a missing or unreadable
//    header gives an empty map, rows the RGB file lacks stay black (and the
//    read does not count as Decoded), unless they pass
//    TStpRgb::MaxMissingBytes, which gives an empty map too.
// The picture is converted to the map's format: grey maps get
// (blue+green+red) div 3 (so a grey picture keeps its grey), 16-bit grey maps
// (blue+green+red)*257 div 3, ARGB maps the colour with alpha 255 (or a 16
// or 32-bit BMP's own alpha, when its bit fields include one).
// Reads JpegProgressEvent: main thread only.
TPictureRead ReadPixelMap(TPixelMapClass Cls, const std::string& FileName, int32_t SizeHint = -1);
// The same with the JPEG decoder reporting to Progress (empty: to nobody)
// instead of JpegProgressEvent; touches no global state, so worker threads
// read pictures through this form.
TPictureRead ReadPixelMap(TPixelMapClass Cls, const std::string& FileName, int32_t SizeHint,
                          const TJpegProgressHandler& Progress);
// ReadPixelMap's map alone (a placeholder for a file that fails to decode).
// Main thread only, as the ReadPixelMap that reads JpegProgressEvent.
std::unique_ptr<TPixelMap> LoadPixelMap(TPixelMapClass Cls, const std::string& FileName, int32_t SizeHint = -1);

// The map of a read as class T (T::Make having been passed as Cls); null when
// there is none or it is of another class.
template <class T>
std::unique_ptr<T> MapAs(std::unique_ptr<TPixelMap> Map) {
  if (!dynamic_cast<T*>(Map.get())) return nullptr;
  return std::unique_ptr<T>(static_cast<T*>(Map.release()));
}
// LoadPixelMap into class T: LoadPixelMapAs<TPixelMapRGB>(Name).
template <class T>
std::unique_ptr<T> LoadPixelMapAs(const std::string& FileName, int32_t SizeHint = -1) {
  return MapAs<T>(LoadPixelMap(&T::Make, FileName, SizeHint));
}

// What LoadPng reports about the file read.
struct TPngInfo {
  int32_t Width = 0;
  int32_t Height = 0;
  uint8_t Format = 6;        // always 6: the picture came as 24-bit colour rows
  bool HasAlpha = false;     // the file has alpha (an alpha channel or transparency chunk)
  bool HasValue1 = false;    // the file names a background colour (bKGD) ...
  uint32_t Value1 = 0xFFFFFFFF;  // ... as a TColor
  bool HasValue2 = false;    // the file names one transparent colour (tRNS of a grey or colour picture) ...
  uint32_t Value2 = 0xFFFFFFFF;  // ... as a TColor
};

// A PNG file as a TPixelMapARGB. No map for an empty name, a missing file or
// a file without alpha. A file that cannot be read gives a 64 x 64 silver,
// opaque placeholder marked "Read Error" and the file name.
TPictureRead ReadPngARGB(const std::string& FileName);
std::unique_ptr<TPixelMapARGB> LoadPngARGB(const std::string& FileName);
// A PNG file as a TPixelMapARGB (file with alpha) or TPixelMapRGB (without).
// No map for an empty name, a missing file or a file of length 0 (the reader
// is not called). Raises EPictureError when the file cannot be read.
// Palette, grey and 16-bit pictures are converted; transparency chunks become
// alpha.
std::unique_ptr<TPixelMap> LoadPng(const std::string& FileName, TPngInfo& Info);

// ---- The size alone -----------------------------------------------------------------

// The size of a picture as its file's header gives it.
struct TPictureSize {
  int32_t Width = 0;
  int32_t Height = 0;
  // A PNG whose colour type has alpha or that has a transparency chunk: the
  // readers give it as a TPixelMapARGB. False for the other kinds.
  bool HasAlpha = false;
};
// Reads Count bytes at Offset of a file into Out; false when they are not
// all there.
using TPictureBytesReader = std::function<bool(uint64_t Offset, uint8_t* Out, size_t Count)>;

// The size of a ".JPG", ".PNG", ".BMP", ".IPR" or ".RGB" picture from its
// header alone, without decoding: a few small reads, however large or
// hostile the file. False (Size all 0) when the header cannot be read, the
// kind is not one of these, or the size is not positive or is refused by
// TPixelMap::SizeAllowed. The decoders may still fail on a file whose header
// reads well. Safe to call from any thread. JpegReduced: a JPEG's size
// passes when an eighth of it would (for readers that decode it reduced,
// Codec::DecodeJpegReduced).
bool ReadPictureSize(const std::string& FileName, TPictureSize& Size, bool JpegReduced = false);
// The same for a ".JPG", ".PNG" or ".BMP" picture (Ext, any letter case)
// whose bytes Read gives.
bool ReadPictureSizeFrom(const std::string& Ext, const TPictureBytesReader& Read, TPictureSize& Size,
                         bool JpegReduced = false);

// ---- Writing --------------------------------------------------------------------------
// Each returns whether a file was written; maps of classes a format cannot
// hold write nothing and raise nothing.

// A JPEG at the map's JpegQuality (clamped to 1..100): an RGB map in colour;
// a grey map as a greyscale JPEG; an ARGB map with ChannelMode 1 its colour,
// with ChannelMode 2 its alpha as grey, with ChannelMode 0 nothing.
bool SaveJpeg(const TPixelMap& Map, const std::string& FileName);
// A BMP: an RGB map as 24 bits; a grey map as 8 bits with a grey-ramp palette
// (pixel values are the grey bytes); an ARGB map with ChannelMode 1 its
// colour as 24 bits, with ChannelMode 2 its alpha as 8-bit grey, with
// ChannelMode 0 nothing.
bool SaveBmp(const TPixelMap& Map, const std::string& FileName);
// A PNG with alpha (colour and alpha whatever the ChannelMode), compression
// level 5.
bool SavePngARGB(const TPixelMapARGB& Map, const std::string& FileName);
// A PNG of an RGB map (no alpha) or an ARGB map (with alpha and BackColor as
// the file's background colour), compression level 5. False, and nothing
// written, for maps of other classes.
bool SavePng(const TPixelMap& Map, const std::string& FileName, TColor BackColor);
// By the upper-cased extension: ".JPG" SaveJpeg, ".BMP" SaveBmp, ".PNG"
// SavePng with BackColor $FFFFFF; any other extension writes nothing.
bool SavePixelMap(const TPixelMap& Map, const std::string& FileName);
// SavePixelMap whose write is tried again while it fails for a reason that
// may pass (a busy or locked file), DelayMs apart, up to MaxRetries more
// times; then, or at once for a permanent failure, the last error is raised.
// Callers pass 100 and 500. Sync as Low::SafeWriteFile's (web output, which
// can be made again, does not wait for the disk).
bool TrySavePixelMap(const TPixelMap& Map, const std::string& FileName, int32_t MaxRetries, int32_t DelayMs,
                     bool Sync = true);

// ---- Turning a picture file ----------------------------------------------------------

// Turns a ".JPG", ".PNG" or ".BMP" file by 90 (Turn 1), 180 (2) or 270 (3)
// degrees clockwise and writes it back under its name, through a temporary
// file renamed over the original. A JPEG or PNG keeps all it holds besides
// the picture (Exif, colour profile, XMP, text), with its Exif orientation
// set to 1, and its picture as well as it can (see Codec::TurnJpeg and
// Codec::TurnPng: a JPEG whose size allows it turns without a pixel
// changed, any other at its own quality and size). The file is left
// untouched, and the result is false, for any other Turn or extension, a
// picture that does not decode cleanly (placeholder or Warnings), or a
// failed write.
bool RotateImageFile(const std::string& FileName, int32_t Turn);

// ---- Converters --------------------------------------------------------------------------

// A new W x H RGB map, white, with Text (UTF-8) drawn in black at (2, 0) in a
// plain font whose character height is H-2 pixels. No map when H <= 2 or
// W <= 0, or when the size is refused.
std::unique_ptr<TPixelMapRGB> TextToPixelMap(int32_t W, int32_t H, const std::string& Text);

// A new map of class Cls from the picture resource of that name (a BMP or
// PNG compiled in or added, see platform/Resources.h): every pixel set from the
// resource pixel's TColor through the class's SetColor (a grey map gets the
// channel mean). No map for an empty name, an unknown resource or one that
// does not decode. Main thread only (the resource table is not guarded).
std::unique_ptr<TPixelMap> ResourceToPixelMap(TPixelMapClass Cls, const std::string& ResourceName);

} // namespace QldIo
