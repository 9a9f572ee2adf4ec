#pragma once
// The level files of the picture cache and what is done with them: reading a
// picture or a level file, making a level by downscaling, writing a level,
// laying out the levels of a picture, the info file's text, and the choice
// of a level for a request.
//
// These routines touch no pack, no bank and no global state, so the waiting
// request (on the main thread) and the worker threads run the very same
// code, and their results are the same bytes.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/QldIoPictures.h"
#include "foundation/QueldeGeometry.h"
#include "foundation/pixelmap.h"

// One row of the bank's level table.
struct TCashStepMold {
  TFitFrame Frame;
  std::string Ext;          // without the dot; also the file format
  int32_t Quality = 75;     // JPEG quality of the level
  std::string Folder;       // the level folder's name
  std::string AlphaFolder;  // the folder of the level's grey alpha files
  int32_t MaxArea = -1;     // the level's pixel count; -1: a row that is no level
  bool Enabled = true;
};

// A level apart from its pixels: what a level takes from its row of the
// table. Workers get copies of these.
struct TCashLevelInfo {
  TFitFrame Frame;
  bool Enabled = false;
  bool IsSource = false;     // the level that is the picture file itself
  bool SplitAlpha = false;   // an ARGB level kept as a colour file and a grey alpha file
  int32_t Area = 0;          // the row's MaxArea until a map was made or read, then the map's pixel count
  int32_t Quality = 75;
  std::string FileName;      // the level file; for the source level, the picture
  std::string AlphaFileName;
};

// What a pack needs to lay out the levels of its picture: the level table
// and, for each row, the level's file names as the bank derives them (empty
// for a blank row or a refused path).
struct TCashLayout {
  std::vector<TCashStepMold> Molds;
  int32_t StepCount = 6;
  std::string Source;
  std::vector<std::string> FileNames;
  std::vector<std::string> AlphaFileNames;
  std::string InfoFile;  // the picture's info file (empty for a refused path)
};

// Where a bank keeps the files of its levels: the settings that name them
// (see TCashBank), viewed where they lie.
struct TCashPlacesView {
  const std::vector<TCashStepMold>* Steps = nullptr;  // the level table
  int32_t StepCount = 6;
  bool UseSystemFolder = true;
  std::string_view SystemFolder;
  std::string_view SubFolder;
  std::string_view InfoName;
};

// The same settings copied, for a worker.
struct TCashPlaces {
  TCashPlaces() = default;
  explicit TCashPlaces(const TCashPlacesView& View);
  std::vector<TCashStepMold> Steps;
  int32_t StepCount = 6;
  bool UseSystemFolder = true;
  std::string SystemFolder;
  std::string SubFolder;
  std::string InfoName;
  TCashPlacesView View() const;
};

// The content of an info file.
struct TCashInfo {
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t BytesPerPixel = 0;
  int64_t Timestamp = -1;
  int32_t Steps = 0;
  std::string Source;  // the picture's file name without its folder
};

namespace ImageCash {

// ---- Paths -----------------------------------------------------------------------

// Where the levels of Source lie: Base + level name + "/" + Tail + "." +
// extension (see TCashBank for the two forms). False when the system form
// is refused: a relative path that climbs out with "..".
bool CacheRoot(const TCashPlacesView& Places, const std::string& Source, std::string& Base, std::string& Tail);
// The daily log's line for a refused Source.
std::string RefusedLine(const std::string& Source);
// Base + Level + "/" + Tail + "." + Ext, built in one allocation.
std::string LevelFile(const std::string& Base, std::string_view Level, const std::string& Tail, std::string_view Ext);
// The table, the level file names and the info file of the picture Source;
// with Refused, only the table (no file names).
TCashLayout LayoutFor(const TCashPlacesView& Places, const std::string& Source, bool& Refused);

// ---- Files -----------------------------------------------------------------------

// The file's modification time in seconds since 1970; -1 when it is not a
// regular file.
int64_t FileAge(const std::string& FileName);
// True for the kinds the cache reads: ".PNG", ".BMP" and ".JPG", any case.
bool IsPictureKind(const std::string& FileName);

// ---- Pictures and levels ------------------------------------------------------------

struct TPictureLoad {
  std::unique_ptr<TPixelMap> Map;  // null when the picture could not be read
  std::string Error;
  // The picture's own size (Map may be smaller: ReadPictureForLevels).
  int32_t Width = 0;
  int32_t Height = 0;
};
// The picture as the cache keeps it: a PNG as an ARGB map when it has
// alpha, else RGB; a BMP or JPEG as an RGB map at full size. A file that
// does not decode gives no map (never a placeholder), with the reason.
// Progress goes to the JPEG decoder (empty on worker threads).
TPictureLoad ReadPicture(const std::string& FileName, const QldIo::TJpegProgressHandler& Progress);

// The scale (1, 2, 4 or 8) at which a W x H JPEG is decoded for its levels:
// the largest reduced scale at which the picture still holds, without
// enlarging, the largest level made of it (1/4 for 4000 x 3000 and the
// 800 x 800 level); 1 when none does.
int32_t LevelDecodeDenom(const std::vector<TCashStepMold>& Molds, int32_t StepCount, int64_t W, int64_t H);
// Whether the cache keeps a W x H picture of this file's kind: a size a map
// may hold, or for a JPEG, one whose eighth a map may hold.
bool SizeKept(const std::string& FileName, int64_t W, int64_t H);
// ReadPicture as the levels need it: a JPEG at LevelDecodeDenom of its size,
// so a JPEG over the pixel limit still decodes when a reduced scale brings
// it within; other kinds at full size.
TPictureLoad ReadPictureForLevels(const std::string& FileName, const std::vector<TCashStepMold>& Molds,
                                  int32_t StepCount, const QldIo::TJpegProgressHandler& Progress);
// The bytes ReadPictureForLevels holds for a W x H picture of this file's
// kind with BytesPerPixel (RGB for a JPEG).
int64_t LevelDecodeBytes(const std::string& FileName, const std::vector<TCashStepMold>& Molds, int32_t StepCount,
                         int64_t W, int64_t H, int32_t BytesPerPixel);

// The map of a level file (with SplitAlpha, its colour file and its alpha
// file joined), its JpegQuality set to the level's Quality; null when the
// level is disabled, a file is missing or does not decode cleanly, or the
// two files of a split level differ in size.
std::unique_ptr<TPixelMap> ReadLevel(const TCashLevelInfo& Level);

// A level made from Src for a level of this Frame: Src fitted into the frame
// (never larger than Src), scaled by the rounded fitted width over Src's
// width, smoothly; the map is of Src's format, RGB on white or ARGB on
// transparent, with JpegQuality = Quality.
std::unique_ptr<TPixelMap> ResampleLevel(const TPixelMap& Src, const TFitFrame& Frame, int32_t Quality);

enum class TWriteResult : uint8_t {
  Written,
  CannotHold,  // the level's format cannot hold this map (nothing written)
  Failed,      // a write failed; Error says why
};
// Writes Map to the level's files by the level's extension: an RGB map as
// ".JPG", ".BMP" or ".PNG" (over white); an ARGB map as a PNG with alpha, or
// with SplitAlpha as a ".JPG" or ".BMP" colour file and a grey alpha file.
// Folders are made when missing; every file goes through a temporary file
// renamed into place. Map's ChannelMode is put back as it was.
TWriteResult WriteLevel(TPixelMap& Map, const TCashLevelInfo& Level, std::string& Error);

// ---- Layout -------------------------------------------------------------------------

// 1 + the highest row index below StepCount whose MaxArea is not -1 and is
// less than W x H; 0 when there is none.
int32_t LevelsBelow(const std::vector<TCashStepMold>& Molds, int32_t StepCount, int64_t W, int64_t H);
// The number of levels of a W x H picture: the larger of LevelsBelow + 2
// and 3.
int32_t LevelCount(const std::vector<TCashStepMold>& Molds, int32_t StepCount, int64_t W, int64_t H);
// Count levels, level i from row i (enabled as the row is, area the row's
// MaxArea, SplitAlpha for a 4-byte picture in a ".JPG" or ".BMP" row).
// Raises EAssertionFailed when Count is past the table. The file names are
// moved out of Layout.
std::vector<TCashLevelInfo> LayLevels(TCashLayout Layout, int32_t Count, int32_t BytesPerPixel);
// Makes the last of Levels the source level (the picture file, W x H) and
// disables the one below it.
void MarkSourceLevel(std::vector<TCashLevelInfo>& Levels, const std::string& Source, int64_t W, int64_t H);

// ---- Info files ------------------------------------------------------------------------

// The info file's lines, each ending in CR LF: "System=Quelda",
// "version=1.0", "datatype=imagecash", "xl=", "yl=", "BytesPerPixels=",
// "timestamp=", "CashSteps=" with their numbers, then "source=" and the
// picture's file name.
std::string InfoText(const TCashInfo& Info);
// Reads an info file's text. False when a line is missing or wrong: the
// three first lines exactly as written, every number a whole decimal
// number in range, a source name present.
bool ParseInfo(std::string_view Text, TCashInfo& Info);
// Reads the info file InfoFile of the picture Source, whose file time is
// Age, as the levels of Molds (StepCount rows) lay it out: true when it is
// well formed, gives a size within limits, 3 or 4 bytes per pixel, the level
// count this size gives, this picture's name, and a time less than 5
// seconds from Age.
bool ReadInfoFile(const std::string& InfoFile, const std::string& Source, const std::vector<TCashStepMold>& Molds,
                  int32_t StepCount, int64_t Age, TCashInfo& Info);

// ---- Choosing a level --------------------------------------------------------------------

// Where a W x H picture goes in Frame (FitRect placed in the frame); the
// unfitted rectangle when W or H is 0 or the frame is empty.
TRectF FitPictureRect(int32_t W, int32_t H, const TFitFrame& Frame);
// The pixel count a picture placed at Rect covers on a target of Scale.
inline double NeededArea(const TRectF& Rect, double Scale) {
  return ((Rect.Right - Rect.Left) * Scale) * ((Rect.Bottom - Rect.Top) * Scale);
}
// Up: the lowest enabled level whose Area is above Need, else the last.
// Down: the highest enabled level whose Area is below Need, else 0.
// Level(i) gives level i (a TCashLevelInfo) of Count.
template <class TGet>
void ChooseLevels(int32_t Count, double Need, const TGet& Level, int32_t& Up, int32_t& Down) {
  Up = Count - 1;
  for (int32_t i = 0; i < Count; ++i) {
    const TCashLevelInfo& l = Level(i);
    if (l.Enabled && l.Area > Need) {
      Up = i;
      break;
    }
  }
  Down = 0;
  for (int32_t i = Count - 1; i >= 0; --i) {
    const TCashLevelInfo& l = Level(i);
    if (l.Enabled && l.Area < Need) {
      Down = i;
      break;
    }
  }
}

} // namespace ImageCash
