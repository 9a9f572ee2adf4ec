// TFolderView2: the picture operations that read the scene: the export
// order, key values, search, branches, frame colours, selection and
// captions, the counts and lists. The shared helpers of canvas/PictureOps.h
// come first.

#include "canvas/PictureOps.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "canvas/FolderKinds.h"
#include "canvas/FolderView2.h"
#include "canvas/PictureSorts.h"
#include "foundation/Low.h"
#include "foundation/QldIoFiles.h"
#include "foundation/QueldeScript.h"
#include "foundation/QueldeText.h"
#include "items/QldLink.h"
#include "items/QldVirtualImg.h"
#include "items/QldVirtualImgPack.h"

using namespace FolderKinds;

namespace PictureOps {

// ---- File times ------------------------------------------------------------------------

namespace {

// The local time of Seconds in the TZ last read (tzset); false when the
// calendar cannot hold it (or its year has more than four digits).
bool LocalTime(int64_t Seconds, std::tm& Tm) {
  const auto t = static_cast<std::time_t>(Seconds);
  // The round trip catches a platform whose time_t is narrower than 64 bits: a value that does not
  // fit comes back changed and is refused instead of being shown as another date.
  if (static_cast<int64_t>(t) != Seconds) return false;
  if (!::localtime_r(&t, &Tm)) return false;
  // tm_year counts from 1900, so these bounds admit the years 0 to 9999, which keeps the year at
  // four digits in the texts built from Tm.
  return Tm.tm_year >= -1900 && Tm.tm_year <= 9999 - 1900;
}

// XmlTime in the TZ last read.
std::string XmlTimeInZone(int64_t Seconds) {
  std::tm tm{};
  if (!LocalTime(Seconds, tm)) return std::string();
  char buf[48];
  int n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.000", tm.tm_year + 1900, tm.tm_mon + 1,
                        tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  const long offset = tm.tm_gmtoff;
  if (offset == 0) {
    buf[n++] = 'Z';
  } else {
    // The sign is written separately, so both divisions work on a positive number: an offset of
    // -12600 seconds gives 12600 / 3600 = 3 and 1800 / 60 = 30, hence "-03:30".
    const long a = offset < 0 ? -offset : offset;
    n += std::snprintf(buf + n, sizeof buf - static_cast<size_t>(n), "%c%02ld:%02ld", offset < 0 ? '-' : '+',
                       a / 3600, a % 3600 / 60);
  }
  return std::string(buf, static_cast<size_t>(n));
}

} // namespace

// The TZ of the moment is read anew for every single time.
std::string XmlTime(int64_t Seconds) {
  ::tzset();
  return XmlTimeInZone(Seconds);
}

std::string PlainTime(int64_t Seconds) {
  ::tzset();
  std::tm tm{};
  if (!LocalTime(Seconds, tm)) return std::string();
  char buf[32];
  const int n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                              tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return std::string(buf, static_cast<size_t>(n));
}

bool FileTime(const std::string& FileName, int64_t& Seconds) {
  struct stat st {};
  // On failure Seconds keeps the value it came in with, so callers must look at the result first.
  if (FileName.empty() || ::stat(FileName.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  Seconds = static_cast<int64_t>(st.st_mtim.tv_sec);
  return true;
}

std::string FileXmlTime(const std::string& FileName) {
  int64_t t = 0;
  return FileTime(FileName, t) ? XmlTime(t) : std::string();
}

std::string FilePlainTime(const std::string& FileName) {
  int64_t t = 0;
  return FileTime(FileName, t) ? PlainTime(t) : std::string();
}

// localtime_r is not required to read TZ itself, so it is read here once for all the XmlTimeInZone
// calls that Xml makes.
TFileTimes::TFileTimes() { ::tzset(); }

TFileTimes::~TFileTimes() {
  if (FFolder >= 0) ::close(FFolder);
}

// Splits the name at its last slash and looks the bare name up in the kept folder descriptor. A
// name without a slash, or ending in one, takes the plain stat path and leaves the kept folder
// alone.
const std::string& TFileTimes::Xml(const std::string& FileName) {
  const size_t slash = FileName.rfind('/');
  struct stat st {};
  bool found = false;
  if (slash != std::string::npos && slash + 1 < FileName.size()) {
    // The slash stays part of the folder, so for "/a.jpg" the folder is "/" and not an empty name.
    const std::string_view folder(FileName.data(), slash + 1);
    // The folder name is remembered even when open fails. FFolder is then -1, and further files of
    // that folder are answered as not found without another attempt until a different folder comes
    // along.
    if (folder != FFolderName) {
      if (FFolder >= 0) ::close(FFolder);
      FFolderName.assign(folder);
      FFolder = ::open(FFolderName.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    // With flags 0 fstatat follows symbolic links, as stat does in the other branch and in
    // FileTime.
    found = FFolder >= 0 && ::fstatat(FFolder, FileName.c_str() + slash + 1, &st, 0) == 0;
  } else {
    found = !FileName.empty() && ::stat(FileName.c_str(), &st) == 0;
  }
  if (!found || S_ISDIR(st.st_mode)) {
    FText.clear();
    // FText was just emptied, so the kept second must be forgotten too. Otherwise the next file
    // with that same second would be given the empty text.
    FHaveLast = false;
    return FText;
  }
  const auto seconds = static_cast<int64_t>(st.st_mtim.tv_sec);
  if (!FHaveLast || seconds != FLastSeconds) {
    FText = XmlTimeInZone(seconds);
    FLastSeconds = seconds;
    FHaveLast = true;
  }
  return FText;
}

// ---- Walks along link sources ----------------------------------------------------------

TSourceWalks::TSlot& TSourceWalks::SlotOf(const TQuelda* Item) {
  // The table is kept at most half full, so probing always meets an empty slot and ends. It starts
  // at 64 slots and doubles when a call finds 32 in use. Growing moves the slots, so a reference
  // returned earlier must not be used after another call.
  if (2 * (FUsed + 1) > FSlots.size()) {
    std::vector<TSlot> old(std::max<size_t>(64, FSlots.size() * 2));
    old.swap(FSlots);
    // Counting restarts because putting the old entries back through SlotOf counts them again. The
    // doubled table has room for all of them, so these nested calls do not grow it.
    FUsed = 0;
    for (const TSlot& s : old)
      if (s.Item) SlotOf(s.Item).Steps = s.Steps;
  }
  // The size is 64 doubled some number of times, hence a power of two, and the mask does the work
  // of a modulo.
  const size_t mask = FSlots.size() - 1;
  // The low address bits vary little between heap objects, so they are dropped. The product is
  // then shifted to take the index from its better mixed higher bits.
  size_t i = static_cast<size_t>((reinterpret_cast<uintptr_t>(Item) >> 4) * 0x9E3779B97F4A7C15u >> 20) & mask;
  while (FSlots[i].Item && FSlots[i].Item != Item) i = (i + 1) & mask;
  if (!FSlots[i].Item) {
    FSlots[i].Item = Item;
    ++FUsed;
  }
  return FSlots[i];
}

// Works in two passes: forward along the sources until the target, a kept answer, a cycle or an
// item without a source, then back over FPath to give each item its own count. For A with source B
// with source C, and no Target, C gets 0, B 1 and A 2.
int32_t TSourceWalks::Steps(const TQuelda* Item) {
  FPath.clear();
  int32_t steps = TooLong;
  for (const TQuelda* q = Item;;) {
    // Tested before the table, so Target itself takes no slot. Without a Target, FTarget is null
    // and a null Item gives 0 here.
    if (q == FTarget) {
      steps = 0;
      break;
    }
    TSlot& slot = SlotOf(q);
    if (slot.Steps != kUnknown) {
      steps = slot.Steps == kOnPath ? TooLong : slot.Steps;  // on this walk already: a cycle
      break;
    }
    const TQuelda* source = QldDrafter::FindLinkSource(q);
    if (!source) {
      // An item without a source is the regular end of a walk without Target, but a dead end for
      // one that looks for Target.
      steps = FTarget ? TooLong : 0;
      slot.Steps = steps;
      break;
    }
    // Marks the item as being on the current walk, so that meeting it again is recognised as a
    // cycle. The second pass replaces each mark with a real answer.
    slot.Steps = kOnPath;
    FPath.push_back(q);
    q = source;
  }
  // Every item of the walk is one step further from its end than the next.
  for (size_t i = FPath.size(); i-- > 0;) {
    // The count stops at TooLong: 2000 + 1 is exactly that value, and everything further from the
    // end keeps it. Items leading into a cycle become too long in the same way.
    steps = steps >= TooLong ? TooLong : steps + 1;
    // The slot is looked up again because the table may have grown since the item was marked.
    SlotOf(FPath[i]).Steps = steps;
  }
  return steps;
}

// Folds TooLong to 0, so a picture on a cycle has the same depth as one without a source.
int32_t Depth(TSourceWalks& Walks, const TQuelda* Item) {
  const int32_t steps = Walks.Steps(Item);
  return steps <= MaxSteps ? steps : 0;
}

bool Reaches(TSourceWalks& Walks, const TQuelda* Item) { return Walks.Steps(Item) <= MaxSteps; }

// ---- Keys -------------------------------------------------------------------------------

TKeyReader::TKeyReader(std::string_view Key) : FKey(Key) {
  const std::string key = Low::UpperCase(Key);
  // A name that matches none of the file words is a key of the description. FKey keeps the
  // caller's spelling for that look-up; only the comparison here uses upper case.
  FKind = key == "FILENAMEEXT"   ? TKind::FileNameExt
          : key == "FILENAME"    ? TKind::FileName
          : key == "FILEPATH"    ? TKind::FilePath
          : key == "FILEXMLTIME" ? TKind::FileXmlTime
          : key == "FILETIME"    ? TKind::FileTime
                                 : TKind::Keys;
}

void TKeyReader::Read(const TQuelda* Item, std::string& Value) const {
  Value.clear();
  if (!Item) return;
  switch (FKind) {
    case TKind::Keys: Value.assign(KeysValue(Item, FKey)); break;
    case TKind::FileNameExt: Value = QldIo::ExtractFileName(Item->GetFileName()); break;
    case TKind::FileName: Value = QldIo::ChangeFileExt(QldIo::ExtractFileName(Item->GetFileName()), ""); break;
    case TKind::FilePath: Value = Item->GetFileName(); break;
    case TKind::FileXmlTime: Value = FileXmlTime(Item->GetFileName()); break;
    case TKind::FileTime: Value = FilePlainTime(Item->GetFileName()); break;
  }
}

std::string_view KeysValue(const TQuelda* Item, std::string_view Key) {
  return QueldeLow::ValueOfView(Item->DescriptionSection("qldkeys"), Key);
}

// ---- Frame colours -----------------------------------------------------------------------

bool NdcColor(double Value, TColor& Color) {
  static constexpr TColor kColors[10] = {0xEEAEEE, 0xDEB887, 0xFFA500, 0xFFF68F, 0xAFEEEE,
                                         0x87CEFA, 0xC0FF3E, 0x66CDAA, 0xD3D3D3, 0xFF6A6A};
  const double index = Value / 100;
  // Written as a negated range so that NaN, which fails both comparisons, is refused before the
  // cast to an integer. Testing before truncation also refuses -50, whose -0.5 would otherwise
  // become index 0; 250 gives 2.5 and so entry 2.
  if (!(index >= 0 && index < 10)) return false;
  Color = kColors[static_cast<int32_t>(index)];
  return true;
}

} // namespace PictureOps

namespace {

// Whether Text holds Part, ASCII letters compared without regard to case.
bool ContainsText(std::string_view Text, std::string_view Part) {
  // Without this test the unsigned subtraction below would wrap round for a Part longer than Text.
  if (Part.size() > Text.size()) return false;
  for (size_t i = 0, last = Text.size() - Part.size(); i <= last; ++i)
    if (Low::SameText(Text.substr(i, Part.size()), Part)) return true;
  return false;
}

} // namespace

// ---- Export order ------------------------------------------------------------------------

void TFolderView2::GetExportOrder(TQlds& Items) {
  // One set of walks and one of file times serve the whole loop, so chains shared by several
  // pictures are followed once. Besides filling Items, the loop leaves ExportDepth and ExportTime
  // stored in each picture.
  PictureOps::TSourceWalks walks;
  PictureOps::TFileTimes times;
  std::vector<PictureSorts::TKeyed> keyed;
  for (TQuelda* q = Root.get(); q; q = Root->NextInTree(q)) {
    if (!IsPictureLike(q)) continue;
    q->ExportDepth = PictureOps::Depth(walks, q);
    q->ExportTime = times.Xml(q->GetFileName());
    // The depth in seven digits (it is at most MaxSteps) before or after
    // the time.
    char depth[8];
    // Filled from the last digit backwards, so 12 becomes "0000012". The fixed width makes text
    // order agree with numeric order.
    for (int i = 6, d = q->ExportDepth; i >= 0; --i, d /= 10) depth[i] = static_cast<char>('0' + d % 10);
    depth[7] = '\0';
    std::string key;
    key.reserve(7 + q->ExportTime.size());
    // A picture without a file time has only its depth digits as key, so with the time first
    // "0000003" comes before a key starting "2024-".
    if (ExportDepthFirst) key.append(depth, 7).append(q->ExportTime);
    else key.append(q->ExportTime).append(depth, 7);
    keyed.push_back({std::move(key), q});
  }
  PictureSorts::SortKeyed(keyed, Items);
}

int32_t TFolderView2::GetDepth(TQuelda* Item) {
  PictureOps::TSourceWalks walks;
  return PictureOps::Depth(walks, Item);
}

// ---- Keys, search and branches -----------------------------------------------------------

bool TFolderView2::KeyTextMatches(TQuelda* Item, const std::string& Text) {
  if (!Item) return false;
  const std::string_view keys = Item->DescriptionSection("qldkeys");
  // Only the keys named in KeyTable are searched; other entries in the item's section do not count
  // as matches.
  for (const TLeafTemplateItem& k : KeyTable) {
    const std::string_view value = QueldeLow::ValueOfView(keys, k.Name);
    if (!value.empty() && ContainsText(value, Text)) return true;
  }
  return false;
}

// Adds to the selection already there. The result counts every match, including pictures that were
// selected before.
int32_t TFolderView2::SelectByKeyText(const std::string& Text) {
  int32_t hits = 0;
  for (TQuelda* q = Root.get(); q; q = Root->NextInTree(q))
    if (IsPictureItem(q) && KeyTextMatches(q, Text)) {
      q->SetSelected(true);
      ++hits;
    }
  return hits;
}

bool TFolderView2::BranchReaches(TQuelda* Item, TQuelda* Target) {
  if (!Item || !Target) return false;
  PictureOps::TSourceWalks walks(Target);
  return PictureOps::Reaches(walks, Item);
}

void TFolderView2::SelectBranch(TQuelda* Target) {
  // A null Target would turn the walks into those that end at any item without a source, and
  // nearly the whole scene would be selected.
  if (!Target) return;
  PictureOps::TSourceWalks walks(Target);
  for (TQuelda* q = Root.get(); q; q = Root->NextInTree(q))
    if (IsPictureItem(q) && PictureOps::Reaches(walks, q)) q->SetSelected(true);
}

// ---- Frames, selection and captions ---------------------------------------------------------

void TFolderView2::ColorFramesByNdc() {
  for (TQuelda* q = Root.get(); q; q = Root->NextInTree(q)) {
    if (!IsPictureLike(q)) continue;
    const std::string_view value = PictureOps::KeysValue(q, "ndc1");
    TColor color = 0;
    // Pictures skipped here keep whatever frame they had. A text that is not a number is read as 0
    // and so gets the first colour, while a missing value gets none.
    if (value.empty() || !PictureOps::NdcColor(QueldeLow::StrToFloatDef(value, 0), color)) continue;
    auto* v = static_cast<TQldVirtualImg*>(q);
    v->FrameShown = true;
    v->FrameColor = color;
    v->Invalidate();
  }
}

void TFolderView2::ClearColorFrames() {
  for (TQuelda* q = Root.get(); q; q = Root->NextInTree(q))
    if (IsPictureLike(q)) {
      static_cast<TQldVirtualImg*>(q)->FrameShown = false;
      q->Invalidate();
    }
}

void TFolderView2::BringPicturesToFront() {
  // Collected first because MoveAfter changes the order that NextInTree follows. Moving them in
  // tree order keeps their order among themselves: the siblings P1, X, P2 become X, P2, P1 and
  // then X, P1, P2.
  TQlds pictures;
  for (TQuelda* q = Root.get(); q; q = Root->NextInTree(q))
    if (IsPictureLike(q)) pictures.push_back(q);
  for (TQuelda* q : pictures)
    if (TQuelda* last = q->LastSibling(); last != q) q->MoveAfter(last);
}

void TFolderView2::SelectAll(bool On) {
  for (TQuelda* q = Root.get(); q; q = Root->NextInTree(q))
    if (IsPictureItem(q)) q->SetSelected(On);
}

void TFolderView2::SetCaptionsOfSelected(bool On) {
  for (TQuelda* q = Root.get(); q; q = Root->NextInTree(q))
    if (IsPictureItem(q) && q->Selected) {
      static_cast<TQldVirtualImg*>(q)->CaptionShown = On;
      q->Invalidate();
    }
}

// ---- Counts and lists -------------------------------------------------------------------------

void TFolderView2::CountPicturesAndLinks(int32_t& Pictures, int32_t& Links) {
  Pictures = 0;
  Links = 0;
  for (TQuelda* q = Root.get(); q; q = Root->NextInTree(q)) {
    if (IsPictureItem(q)) ++Pictures;
    if (IsNamedLink(q)) ++Links;
  }
}

void TFolderView2::ListPictureFiles(PictureOps::TPictureFiles& List) {
  List.clear();
  for (TQuelda* q = Root.get(); q; q = Root->NextInTree(q))
    if (IsPictureItem(q)) List.push_back({q->GetFileName(), q});
}

void TFolderView2::GetLinkedFiles(const std::string& Id, TFvFileInfo& Info) {
  Info = TFvFileInfo{};
  const uint64_t generation = TQuelda::TreeGeneration();
  // The index is rebuilt only when the tree generation has changed, so repeated queries on an
  // unchanged scene skip the walk. An Id may belong to several pictures, whose links are then
  // reported together.
  if (!FPictureIds || FPictureIds->Generation != generation) {
    FPictureIds = std::make_unique<PictureOps::TPictureIdIndex>();
    FPictureIds->Generation = generation;
    for (TQuelda* q = Root.get(); q; q = Root->NextInTree(q))
      if (IsPictureItem(q)) FPictureIds->Items[q->GetId()].push_back(q);
  }
  const auto it = FPictureIds->Items.find(Id);
  if (it == FPictureIds->Items.end()) return;
  for (TQuelda* picture : it->second)
    for (TQuelda* l : picture->GetLinks()) {
      const auto* link = dynamic_cast<const TQldLink*>(l);
      // Both ends are dereferenced below, so links that are not connected must be passed over.
      if (!link || !link->IsConnected()) continue;
      // A link from the picture to itself is listed under LinksTo only.
      if (link->GetLinkFrom() == picture)
        Info.LinksTo.push_back(link->GetLinkTo()->GetId());
      else
        Info.LinkedFrom.push_back(link->GetLinkFrom()->GetId());
    }
}
