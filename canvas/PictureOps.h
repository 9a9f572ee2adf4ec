#pragma once
// What the picture operations of the folder canvas share: the file times in
// their two written forms, the walks along link sources (depth and
// branches) with every answer kept for the rest of one operation, the
// reading of a picture's keys (TFolderView2::GetKeyValue's), the frame
// colours of the classification key "ndc1", and the index of picture items
// by their exact Id. The operations themselves are members of TFolderView2
// (canvas/FolderView2.h), in canvas/PictureOps.cpp (order, keys, search,
// branches, frames, selection, counts and lists), canvas/PictureSorts.cpp
// (sorts and chain scripts) and canvas/PictureFiles.cpp (file operations).
//
// Kinds of item: a picture item is a TQldViPack named "imgfile"; a
// picture-like item is a virtual image named "imgfile" or "VView", or any
// control (canvas/FolderKinds.h).

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "foundation/Color.h"
#include "items/QueldaTree.h"

namespace PictureOps {

// ---- File times ------------------------------------------------------------------------
// Times are the file's last modification, in the local time of the TZ in
// force at the call.

// "yyyy-mm-ddThh:nn:ss.000" and the offset from UTC: "+hh:mm" east of it,
// "-hh:mm" west, "Z" at zero. Empty for a time the calendar cannot hold.
std::string XmlTime(int64_t Seconds);
// "yyyy-mm-dd hh:nn:ss"; empty likewise.
std::string PlainTime(int64_t Seconds);
// The modification time of a file (links followed); false when there is no
// file there (nothing, or a folder).
bool FileTime(const std::string& FileName, int64_t& Seconds);
// The two forms of a file's time; empty when there is no such file.
std::string FileXmlTime(const std::string& FileName);
std::string FilePlainTime(const std::string& FileName);

// FileXmlTime of many files in a row, as the export order asks it of every
// picture: the TZ read once, at the start; the folder of the last file
// kept open, so that each file costs a look-up of its name alone; the text
// of the last time kept (files copied together share their second).
class TFileTimes {
public:
  TFileTimes();
  ~TFileTimes();
  TFileTimes(const TFileTimes&) = delete;
  TFileTimes& operator=(const TFileTimes&) = delete;
  // FileXmlTime(FileName), valid until the next call.
  const std::string& Xml(const std::string& FileName);

private:
  int FFolder = -1;  // open on FFolderName, or -1
  std::string FFolderName;
  bool FHaveLast = false;
  int64_t FLastSeconds = 0;
  std::string FText;
};

// ---- Walks along link sources ----------------------------------------------------------
// The link source of an item is QldDrafter::FindLinkSource. A walk counts
// the steps from an item along sources until it ends; a walk of more than
// MaxSteps steps, or one that never ends (a cycle), counts as too long.

inline constexpr int32_t MaxSteps = 2000;

// The steps of walks from many items, each item's answer kept, so that a
// whole scene costs one visit per item whatever its chains. Without a
// Target a walk ends at an item without a source; with one, it ends only
// at Target (an item without a source then ends it as too long).
class TSourceWalks {
public:
  explicit TSourceWalks(const TQuelda* Target = nullptr) : FTarget(Target) {}
  // Steps from Item to the end, or TooLong.
  int32_t Steps(const TQuelda* Item);
  static constexpr int32_t TooLong = MaxSteps + 1;

private:
  static constexpr int32_t kOnPath = -1;
  static constexpr int32_t kUnknown = -2;
  // The kept answers: an open-addressed table of items (a walk of a large
  // scene touches every item once, so no allocation per item).
  struct TSlot {
    const TQuelda* Item = nullptr;
    int32_t Steps = kUnknown;
  };
  // The slot of Item, made when missing.
  TSlot& SlotOf(const TQuelda* Item);
  const TQuelda* FTarget = nullptr;
  std::vector<TSlot> FSlots;
  size_t FUsed = 0;
  std::vector<const TQuelda*> FPath;
};

// A key as GetKeyValue reads it: "FILENAMEEXT", "FILENAME", "FILEPATH",
// "FILEXMLTIME" and "FILETIME" (in any case) from the item's file, every
// other key from the section "qldkeys" of its description. Made once for
// an operation over many items.
class TKeyReader {
public:
  explicit TKeyReader(std::string_view Key);
  // Item's value of the key; empty when it has none.
  void Read(const TQuelda* Item, std::string& Value) const;
  // The value is the description's.
  bool FromKeys() const { return FKind == TKind::Keys; }

private:
  enum class TKind : uint8_t { Keys, FileNameExt, FileName, FilePath, FileXmlTime, FileTime };
  TKind FKind = TKind::Keys;
  std::string FKey;
};

// Item's value of Key in the section "qldkeys" of its description (names in
// any case), as a view into it; empty when absent.
std::string_view KeysValue(const TQuelda* Item, std::string_view Key);

// The depth of Item: the steps to an item without a source, 0 for a walk
// that is too long.
int32_t Depth(TSourceWalks& Walks, const TQuelda* Item);
// Whether the walk from Item meets Target (Item itself counts) within
// MaxSteps steps; Walks must have been made with that Target.
bool Reaches(TSourceWalks& Walks, const TQuelda* Item);

// ---- Frame colours -----------------------------------------------------------------------

// The frame colour of an "ndc1" value (index Trunc(Value / 100) into a table
// of ten); false for a value with no colour there: negative, 1000 and
// more, or not finite.
bool NdcColor(double Value, TColor& Color);

// ---- Lists ----------------------------------------------------------------------------------

// A picture's file with its item, as the web pages list them.
struct TPictureFile {
  std::string FileName;
  TQuelda* Item = nullptr;
};
using TPictureFiles = std::vector<TPictureFile>;

// Picture items by their exact Id (case kept), good for the tree generation
// it was built in.
struct TPictureIdIndex {
  uint64_t Generation = 0;
  std::unordered_map<std::string, TQlds> Items;
};

} // namespace PictureOps
