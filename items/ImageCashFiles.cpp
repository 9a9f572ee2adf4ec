// Level files of the picture cache: reading, downscaling, writing, layout,
// info text and the level choice. Nothing here touches shared state.

#include "items/ImageCashFiles.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "foundation/Low.h"
#include "foundation/QldIoCodecs.h"
#include "foundation/QldIoFiles.h"
#include "foundation/QueldeText.h"

// A null step table in the view becomes an empty one. Otherwise the table is copied, so this
// object no longer depends on the vector the view pointed at.
TCashPlaces::TCashPlaces(const TCashPlacesView& V)
    : Steps(V.Steps ? *V.Steps : std::vector<TCashStepMold>()), StepCount(V.StepCount),
      UseSystemFolder(V.UseSystemFolder), SystemFolder(V.SystemFolder), SubFolder(V.SubFolder),
      InfoName(V.InfoName) {}

// The view carries a pointer to this object's own Steps, so it must not be used after this object
// is destroyed.
TCashPlacesView TCashPlaces::View() const {
  return TCashPlacesView{&Steps, StepCount, UseSystemFolder, SystemFolder, SubFolder, InfoName};
}

namespace ImageCash {

namespace {

// The result keeps its dot and is in upper case, so "a.jpg" and "a.JPG" both compare equal to
// ".JPG". A name ending in ".jpeg" matches none of the kinds tested here.
std::string UpperExt(const std::string& FileName) { return Low::UpperCase(QldIo::ExtractFileExt(FileName)); }

// A decoded map, or null with the reason. Level files must decode cleanly.
// A JPEG at the scale Denom picks when it is given; Full: the picture's
// own size.
std::unique_ptr<TPixelMap> Decode(const std::string& FileName, TPixelMapClass Cls, bool Clean,
                                  const QldIo::TJpegProgressHandler& Progress, std::string& Error,
                                  const QldIo::Codec::TJpegDenomChooser* Denom = nullptr,
                                  TPictureLoad* Full = nullptr) {
  // JPEG and PNG files are read by the decoder as it goes.
  Low::TFileReader file(FileName, Low::MaxWholeFileBytes);
  if (file.Error()) {
    Error = FileName + ": " + std::generic_category().message(file.Error());
    return nullptr;
  }
  const std::string ext = UpperExt(FileName);
  QldIo::TPictureRead r;
  try {
    if (ext == ".PNG") {
      QldIo::TPngInfo info;
      r = QldIo::Codec::DecodePng(file, info);
    } else if (ext == ".JPG") {
      // With a chooser, the decoder passes it the picture's size and gets the reduction back.
      // Level files and plain reads come without one and take the other call.
      r = Denom ? QldIo::Codec::DecodeJpegReduced(file, Cls, *Denom, Progress)
                : QldIo::Codec::DecodeJpeg(file, Cls, -1, Progress);
    } else if (ext == ".BMP") {
      std::string bytes;
      // After a failed read r.Map is still null, so the common check below rejects the picture and
      // reports this message.
      if (const int e = file.ReadRest(bytes)) r.Error = std::generic_category().message(e);
      else r = QldIo::Codec::DecodeBmp(bytes, Cls);
    } else {
      r.Error = "not a picture the cache reads";
    }
  } catch (const std::exception& e) {
    // Starting over with an empty result drops whatever the decoder had filled in before it threw.
    // The check below then sees no map and returns the exception's text as the reason.
    r = QldIo::TPictureRead{};
    r.Error = e.what();
  }
  // Warnings alone reject a picture only when Clean is set: ReadLevel sets it, while the source
  // readers accept a picture that decoded with warnings. Such a rejection may have no error text,
  // hence the fallback wording.
  if (!r.Decoded || !r.Map || r.Map->IsEmpty() || (Clean && r.Warnings != 0)) {
    Error = FileName + ": " + (r.Error.empty() ? std::string("damaged picture") : r.Error);
    return nullptr;
  }
  // After a reduced decode the map is smaller than the picture, so the size the decoder reports
  // comes first. The map's own size serves when none is given.
  if (Full) {
    Full->Width = r.FullWidth > 0 ? r.FullWidth : r.Map->Width();
    Full->Height = r.FullHeight > 0 ? r.FullHeight : r.Map->Height();
  }
  return std::move(r.Map);
}

// Whole decimal numbers only, as written.
template <class T>
bool ParseNumber(std::string_view S, T& Value) {
  if (S.empty()) return false;
  const char* end = S.data() + S.size();
  const auto r = std::from_chars(S.data(), end, Value);
  // The whole text must be consumed: "12" passes, while "12x", "+12" and " 12" fail, as does a
  // number too large for T. Value may already be changed when "12x" fails, so callers should parse
  // into a scratch object, as ParseInfo does.
  return r.ec == std::errc() && r.ptr == end;
}

} // namespace

// ---- Files -------------------------------------------------------------------------

int64_t FileAge(const std::string& FileName) {
  struct stat st {};
  // -1 stands for an empty name, a failed stat and anything that is not a regular file, such as a
  // folder. Otherwise the result is the modification time in whole seconds, the unit ReadInfoFile
  // compares in.
  if (FileName.empty() || ::stat(FileName.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return static_cast<int64_t>(st.st_mtim.tv_sec);
}

// Judges by the name alone; the content is first looked at when Decode runs.
bool IsPictureKind(const std::string& FileName) {
  const std::string ext = UpperExt(FileName);
  return ext == ".PNG" || ext == ".BMP" || ext == ".JPG";
}

// ---- Paths --------------------------------------------------------------------------

namespace {

// True when Path is already in its lexically normal form and climbs nowhere:
// not empty, no empty, "." or ".." part, no slash at its end (a leading
// slash is allowed). Most picture paths are, and they need no fs::path.
bool IsPlainPath(std::string_view Path) {
  // Refusing a trailing slash here means the loop never has to deal with an empty last part.
  if (Path.empty() || Path.back() == '/') return false;
  size_t start = Path[0] == '/' ? 1 : 0;
  // For "/a/b" (size 4) start is 1, then 3, then 5, which ends the loop after the parts "a" and
  // "b". For "//a" the part at 1 is empty, so the path is not plain.
  while (start <= Path.size()) {
    size_t end = Path.find('/', start);
    if (end == std::string_view::npos) end = Path.size();
    const std::string_view part = Path.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

// Path in its lexical normal form; false when a part of it climbs ("..").
bool NormalTail(const std::string& Path, std::string& Tail) {
  namespace fs = std::filesystem;
  if (IsPlainPath(Path)) {
    Tail = Path;
    return true;
  }
  // Normalising first lets harmless climbs cancel out: "a/../b" becomes "b" and passes, while
  // "../b" keeps its ".." and is refused. Tail is overwritten even when the answer is false.
  Tail = fs::path(Path).lexically_normal().string();
  for (const fs::path& part : fs::path(Tail))
    if (part == "..") return false;
  return true;
}

} // namespace

// Splits a cache location into Base, which ends in a slash, and Tail, the picture's path below a
// level folder. Only the system form can be refused, and Base and Tail are then left as they were.
bool CacheRoot(const TCashPlacesView& Places, const std::string& Source, std::string& Base, std::string& Tail) {
  const size_t slash = Source.find_last_of('/');
  std::string local = slash == std::string::npos ? std::string() : Source.substr(0, slash + 1);
  local += Places.SubFolder;
  local += '/';
  struct stat st {};
  // The folder beside the picture is used whenever the system folder is off. With the system
  // folder on, it still wins if it already exists as a directory.
  if (!Places.UseSystemFolder || (::stat(local.c_str(), &st) == 0 && S_ISDIR(st.st_mode))) {
    Base = std::move(local);
    // Beside the picture the folder already tells where it belongs, so the bare file name is
    // enough.
    Tail = Source.substr(slash == std::string::npos ? 0 : slash + 1);
    return true;
  }
  // The system form: the picture's path below the system folder, "local/"
  // for an absolute path, "network/" for a "//host/share" path.
  const bool network = Source.size() > 2 && Source.compare(0, 2, "//") == 0 && Source[2] != '/';
  std::string tail;
  bool ok = false;
  if (network) {
    // "//host/share/a.jpg" loses its two slashes and ends up as "network/host/share/a.jpg".
    ok = NormalTail(Source.substr(2), tail);
    tail.insert(0, "network/");
  } else if (!Source.empty() && Source[0] == '/') {
    ok = NormalTail(Source, tail);
    // No slash is added because the normalised path starts with one: "/home/a.jpg" becomes
    // "local/home/a.jpg".
    tail.insert(0, "local");
  } else {
    // A relative path gets no prefix and lies directly below the system folder.
    ok = NormalTail(Source, tail);
  }
  if (!ok) return false;
  Base = Places.SystemFolder;
  // LevelFile puts no separator between Base and the level name, so the slash has to be here.
  if (Base.empty() || Base.back() != '/') Base += '/';
  Tail = std::move(tail);
  return true;
}

std::string RefusedLine(const std::string& Source) { return "cache: refused the path " + Source; }

// The picture's own extension stays in the name: "a.jpg" with Ext "png" gives "a.jpg.png", so
// "a.jpg" and "a.bmp" in one folder do not share a level file. Ext comes without its dot.
std::string LevelFile(const std::string& Base, std::string_view Level, const std::string& Tail, std::string_view Ext) {
  std::string r;
  r.reserve(Base.size() + Level.size() + Tail.size() + Ext.size() + 2);
  r.append(Base).append(Level).append(1, '/').append(Tail).append(1, '.').append(Ext);
  return r;
}

// Places.Steps must not be null here. Both name lists get the length of the step table, with an
// empty string where a step has no folder, so one index serves the table and both lists.
TCashLayout LayoutFor(const TCashPlacesView& Places, const std::string& Source, bool& Refused) {
  const std::vector<TCashStepMold>& steps = *Places.Steps;
  TCashLayout l;
  l.Molds = steps;
  l.StepCount = Places.StepCount;
  l.Source = Source;
  l.FileNames.resize(steps.size());
  l.AlphaFileNames.resize(steps.size());
  std::string base, tail;
  Refused = !CacheRoot(Places, Source, base, tail);
  // A refused path still yields the full table, but with empty file names, which ReadLevel and
  // WriteLevel turn away before touching the disk.
  if (Refused) return l;
  l.InfoFile = LevelFile(base, Places.InfoName, tail, "txt");
  for (size_t i = 0; i < steps.size(); ++i) {
    const TCashStepMold& m = steps[i];
    if (!m.Folder.empty()) l.FileNames[i] = LevelFile(base, m.Folder, tail, m.Ext);
    if (!m.AlphaFolder.empty()) l.AlphaFileNames[i] = LevelFile(base, m.AlphaFolder, tail, m.Ext);
  }
  return l;
}

// ---- Pictures and levels ---------------------------------------------------------------

TPictureLoad ReadPicture(const std::string& FileName, const QldIo::TJpegProgressHandler& Progress) {
  TPictureLoad r;
  if (!IsPictureKind(FileName)) {
    r.Error = FileName + ": not a picture the cache reads";
    return r;
  }
  r.Map = Decode(FileName, &TPixelMapRGB::Make, false, Progress, r.Error, nullptr, &r);
  return r;
}

// Picks how far a JPEG may be shrunk while decoding (1, 2, 4 or 8) so that the largest level to be
// made still needs no enlarging. 1 is the answer whenever a reduction can't be justified.
int32_t LevelDecodeDenom(const std::vector<TCashStepMold>& Molds, int32_t StepCount, int64_t W, int64_t H) {
  if (W <= 0 || H <= 0 || W > INT32_MAX || H > INT32_MAX) return 1;
  // The levels made are those below the disabled one under the source.
  const int32_t count = LevelCount(Molds, StepCount, W, H);
  int32_t largest = -1;
  // With count levels, the source is at count - 1 and the disabled one at count - 2, so the search
  // starts at count - 3. The second bound keeps the index inside a short table; an empty table
  // gives -1 and skips the loop.
  for (int32_t i = std::min<int32_t>(count - 3, static_cast<int32_t>(Molds.size()) - 1); i >= 0 && largest < 0; --i)
    if (Molds[static_cast<size_t>(i)].Enabled) largest = i;
  if (largest < 0) return 1;
  const TFitFrame& frame = Molds[static_cast<size_t>(largest)].Frame;
  // A picture of w x h makes the level without enlarging it.
  auto holds = [&frame](int64_t w, int64_t h) {
    const TRectF r = FitPictureRect(static_cast<int32_t>(w), static_cast<int32_t>(h), frame);
    return static_cast<double>(w) >= std::ceil(r.Right - r.Left) && static_cast<double>(h) >= std::ceil(r.Bottom - r.Top);
  };
  // If even the full picture would be enlarged to fill the frame, no detail can be spared.
  if (!holds(W, H)) return 1;
  const TRectF full = FitPictureRect(static_cast<int32_t>(W), static_cast<int32_t>(H), frame);
  // The strongest reduction is tried first. For a 4000 x 3000 picture whose level is 800 x 600, 8
  // gives 500 x 375, too small, and 4 gives 1000 x 750, which is enough.
  for (const int32_t d : {8, 4, 2}) {
    const int64_t w = (W + d - 1) / d, h = (H + d - 1) / d;
    // The reduced size is tested against the full picture's fit and against its own, because
    // rounding up can shift the proportions slightly: 1001 pixels at 8 become 126, not 125.125.
    if (static_cast<double>(w) >= std::ceil(full.Right - full.Left) &&
        static_cast<double>(h) >= std::ceil(full.Bottom - full.Top) && holds(w, h))
      return d;
  }
  return 1;
}

// A JPEG too large to hold at full size is still accepted when its eighth-scale form fits, since
// ReadPictureForLevels can decode it reduced. JPEG stores each side in 16 bits, hence the 65535.
bool SizeKept(const std::string& FileName, int64_t W, int64_t H) {
  if (W <= 0 || H <= 0) return false;
  if (TPixelMap::SizeAllowed(W, H, 4)) return true;
  return UpperExt(FileName) == ".JPG" && W <= 65535 && H <= 65535 && TPixelMap::SizeAllowed((W + 7) / 8, (H + 7) / 8, 4);
}

TPictureLoad ReadPictureForLevels(const std::string& FileName, const std::vector<TCashStepMold>& Molds,
                                  int32_t StepCount, const QldIo::TJpegProgressHandler& Progress) {
  // Only JPEG has a reduced decode here; other kinds are read at full size or refused by
  // ReadPicture.
  if (UpperExt(FileName) != ".JPG") return ReadPicture(FileName, Progress);
  TPictureLoad r;
  const QldIo::Codec::TJpegDenomChooser denom = [&Molds, StepCount](int32_t W, int32_t H) {
    return LevelDecodeDenom(Molds, StepCount, W, H);
  };
  r.Map = Decode(FileName, &TPixelMapRGB::Make, false, Progress, r.Error, &denom, &r);
  return r;
}

// Estimates the pixel bytes ReadPictureForLevels will need, using the same denominator choice. A
// 4000 x 3000 JPEG decoded at 4 counts as 1000 * 750 * 3 = 2,250,000 bytes; a four-byte PNG of
// that size counts as 48,000,000.
int64_t LevelDecodeBytes(const std::string& FileName, const std::vector<TCashStepMold>& Molds, int32_t StepCount,
                         int64_t W, int64_t H, int32_t BytesPerPixel) {
  if (W <= 0 || H <= 0) return 0;
  if (UpperExt(FileName) != ".JPG") return W * H * std::max(BytesPerPixel, 3);
  const int64_t d = LevelDecodeDenom(Molds, StepCount, W, H);
  return ((W + d - 1) / d) * ((H + d - 1) / d) * 3;
}

// Null covers a disabled level, a missing name and a file that fails to decode cleanly; the reason
// text is dropped.
std::unique_ptr<TPixelMap> ReadLevel(const TCashLevelInfo& Level) {
  if (!Level.Enabled || Level.FileName.empty()) return nullptr;
  std::string error;
  std::unique_ptr<TPixelMap> map;
  if (Level.SplitAlpha) {
    if (Level.AlphaFileName.empty()) return nullptr;
    auto colour = QldIo::MapAs<TPixelMapRGB>(Decode(Level.FileName, &TPixelMapRGB::Make, true, {}, error));
    auto alpha = QldIo::MapAs<TPixelMapGray>(Decode(Level.AlphaFileName, &TPixelMapGray::Make, true, {}, error));
    // Colour and alpha come from two separate files, so their sizes must agree before they can be
    // joined pixel by pixel.
    if (!colour || !alpha || colour->Width() != alpha->Width() || colour->Height() != alpha->Height()) return nullptr;
    auto argb = std::make_unique<TPixelMapARGB>();
    argb->SetSize(colour->Width(), colour->Height());
    argb->ColorFromRGB(*colour);
    argb->AlphaFromGray(*alpha);
    map = std::move(argb);
  } else {
    map = Decode(Level.FileName, &TPixelMapRGB::Make, true, {}, error);
  }
  // The quality comes from the level's settings, not from the decoded file.
  if (map) map->JpegQuality = Level.Quality;
  return map;
}

std::unique_ptr<TPixelMap> ResampleLevel(const TPixelMap& Src, const TFitFrame& Frame, int32_t Quality) {
  if (Src.IsEmpty()) return nullptr;
  const TRectF whole{0, 0, static_cast<double>(Src.Width()), static_cast<double>(Src.Height())};
  TRectF r = whole;
  QueldeLow::FitRect(whole, Frame, true, r);
  // A level is never larger than what it is made from.
  if (static_cast<double>(Src.Width()) * Src.Height() < QueldeLow::RectFArea(r)) r = whole;
  // Rounding the width before dividing makes the scale aim at a whole number of pixels: a fitted
  // width of 333.4 from 1000 gives 0.333. The height follows from the same scale, which keeps the
  // proportions.
  const double scale = static_cast<double>(Low::Round(r.Right - r.Left)) / Src.Width();
  // Written as a negation so that NaN is refused too, along with a width that rounded to 0.
  if (!(scale > 1e-12)) return nullptr;
  int32_t w = 0, h = 0;
  TPixelMap::MapDrawRects(Src, w, h, 0, 0, Src.Width(), Src.Height(), 0, 0, scale);
  if (w <= 0 || h <= 0) return nullptr;
  // The new map has the source's own class, so an ARGB source gives an ARGB level.
  std::unique_ptr<TPixelMap> m = Src.ClassType()();
  if (m->Format() == TPixelMap::TFormat::RGB) {
    // White (cleared once, not twice); ARGB stays transparent.
    if (!m->TrySetSizeUncleared(w, h)) m->SetSize(w, h);  // raises as a cleared map would
    m->FillBytes(255);
  } else {
    m->SetSize(w, h);
  }
  // Source rectangle, offsets and scale must stay the same as in the MapDrawRects call above,
  // which set the map's size.
  m->DrawRect(Src, 0, 0, Src.Width(), Src.Height(), 0, 0, scale, 1.0f, 0);
  m->JpegQuality = Quality;
  return m;
}

// CannotHold means that this map and file kind don't go together or the encoder declined; Error is
// then left alone. Failed means an exception was caught, and Error holds its text.
TWriteResult WriteLevel(TPixelMap& Map, const TCashLevelInfo& Level, std::string& Error) {
  if (Level.FileName.empty() || Map.IsEmpty()) return TWriteResult::CannotHold;
  const std::string ext = UpperExt(Level.FileName);
  try {
    if (ext == ".PNG" &&
        (Map.Format() == TPixelMap::TFormat::RGB || Map.Format() == TPixelMap::TFormat::ARGB)) {
      // Levels are made again at will: the fast encoder (an RGB level is
      // written over white, as SavePixelMap writes it).
      const TColor white = 0xFFFFFF;
      std::string bytes;
      if (!QldIo::Codec::EncodePng(Map, Map.Format() == TPixelMap::TFormat::RGB ? &white : nullptr, bytes,
                                   QldIo::Codec::TPngEffort::Fast))
        return TWriteResult::CannotHold;
      // The folder is made only after encoding has succeeded, so a declined picture leaves no
      // empty folder behind.
      QldIo::ForceFileFolder(Level.FileName);
      QldIo::WriteStringToFile(bytes, Level.FileName);
      return TWriteResult::Written;
    }
    if (Map.Format() == TPixelMap::TFormat::RGB) {
      if (ext != ".JPG" && ext != ".BMP") return TWriteResult::CannotHold;
      QldIo::ForceFileFolder(Level.FileName);
      return QldIo::SavePixelMap(Map, Level.FileName) ? TWriteResult::Written : TWriteResult::CannotHold;
    }
    // Other formats stop here, which is what makes the cast on the next step valid.
    if (Map.Format() != TPixelMap::TFormat::ARGB) return TWriteResult::CannotHold;
    auto& argb = static_cast<TPixelMapARGB&>(Map);
    // In a JPG or BMP level the alpha goes to a second file, so an ARGB map needs both the split
    // flag and a second name.
    if ((ext != ".JPG" && ext != ".BMP") || !Level.SplitAlpha || Level.AlphaFileName.empty())
      return TWriteResult::CannotHold;
    QldIo::ForceFileFolder(Level.FileName);
    QldIo::ForceFileFolder(Level.AlphaFileName);
    const uint8_t mode = argb.ChannelMode;
    // The two saves below switch the caller's map between colour and alpha. The destructor
    // restores the old mode on every way out, including when a save throws.
    struct TPutBack {
      TPixelMapARGB& M;
      uint8_t Mode;
      ~TPutBack() { M.ChannelMode = Mode; }
    } putBack{argb, mode};
    argb.ChannelMode = TPixelMapARGB::ColorMode;
    const bool colour = QldIo::SavePixelMap(argb, Level.FileName);
    argb.ChannelMode = TPixelMapARGB::AlphaMode;
    // The alpha file is not attempted after a failed colour file, and Written requires both,
    // because ReadLevel needs the pair.
    const bool alpha = colour && QldIo::SavePixelMap(argb, Level.AlphaFileName);
    return alpha ? TWriteResult::Written : TWriteResult::CannotHold;
  } catch (const std::exception& e) {
    Error = e.what();
    return TWriteResult::Failed;
  }
}

// ---- Layout -------------------------------------------------------------------------------

int32_t LevelsBelow(const std::vector<TCashStepMold>& Molds, int32_t StepCount, int64_t W, int64_t H) {
  const int64_t pixels = W * H;
  const int32_t rows = std::min<int32_t>(StepCount, static_cast<int32_t>(Molds.size()));
  // Searches from the end for the last step whose area is strictly below the picture's. With areas
  // 10000, 40000 and 160000, a 300 x 200 picture (60000) stops at index 1 and gives 2. Steps with
  // area -1 are passed over.
  for (int32_t i = rows - 1; i >= 0; --i) {
    const int32_t area = Molds[static_cast<size_t>(i)].MaxArea;
    if (area != -1 && area < pixels) return i + 1;
  }
  return 0;
}

int32_t LevelCount(const std::vector<TCashStepMold>& Molds, int32_t StepCount, int64_t W, int64_t H) {
  // Two more places are for the disabled level and the source, so 2 below makes 4. The minimum of
  // 3 leaves even a tiny picture one level under those two.
  return std::max(LevelsBelow(Molds, StepCount, W, H) + 2, 3);
}

// Layout is taken by value because its names are moved out into the levels; a caller that is done
// with its layout can move it in.
std::vector<TCashLevelInfo> LayLevels(TCashLayout Layout, int32_t Count, int32_t BytesPerPixel) {
  // LevelCount is not limited by the table's length, so a short table can give a count that would
  // index past it.
  if (Count < 0 || static_cast<size_t>(Count) > Layout.Molds.size() ||
      Layout.FileNames.size() < static_cast<size_t>(Count) || Layout.AlphaFileNames.size() < static_cast<size_t>(Count))
    throw EAssertionFailed("Assertion failure: level count past the table");
  std::vector<TCashLevelInfo> levels(static_cast<size_t>(Count));
  for (size_t i = 0; i < levels.size(); ++i) {
    const TCashStepMold& mold = Layout.Molds[i];
    TCashLevelInfo& l = levels[i];
    l.Frame = mold.Frame;
    l.Quality = mold.Quality;
    l.Area = mold.MaxArea;
    l.Enabled = mold.Enabled;
    l.FileName = std::move(Layout.FileNames[i]);
    l.AlphaFileName = std::move(Layout.AlphaFileNames[i]);
    // Only a four-byte picture stored as JPG or BMP is split into two files; a PNG level keeps its
    // alpha in the same file.
    l.SplitAlpha = BytesPerPixel == 4 && (Low::SameText(mold.Ext, "JPG") || Low::SameText(mold.Ext, "BMP"));
  }
  return levels;
}

void MarkSourceLevel(std::vector<TCashLevelInfo>& Levels, const std::string& Source, int64_t W, int64_t H) {
  if (Levels.empty()) return;
  // The last entry stops being a cache file and stands for the picture itself. A leftover
  // AlphaFileName does no harm, as ReadLevel looks at it only when SplitAlpha is set.
  TCashLevelInfo& s = Levels.back();
  s.FileName = Source;
  s.Enabled = true;
  s.IsSource = true;
  s.SplitAlpha = false;
  // A 50000 x 50000 picture has 2,500,000,000 pixels, more than an int32_t holds, so the area is
  // capped at 2,147,483,647.
  s.Area = static_cast<int32_t>(std::min<int64_t>(W * H, INT32_MAX));
  // LevelDecodeDenom counts on this entry being off when it starts its search at count - 3.
  if (Levels.size() >= 2) Levels[Levels.size() - 2].Enabled = false;
}

// ---- Info files ------------------------------------------------------------------------------

std::string InfoText(const TCashInfo& Info) {
  // ParseInfo looks these keys up by exact spelling, so a renamed key or changed header value must
  // be changed there as well, and files already written will then no longer be accepted.
  std::string s;
  s += "System=Quelda\r\n";
  s += "version=1.0\r\n";
  s += "datatype=imagecash\r\n";
  s += "xl=" + std::to_string(Info.Width) + "\r\n";
  s += "yl=" + std::to_string(Info.Height) + "\r\n";
  s += "BytesPerPixels=" + std::to_string(Info.BytesPerPixel) + "\r\n";
  s += "timestamp=" + std::to_string(Info.Timestamp) + "\r\n";
  s += "CashSteps=" + std::to_string(Info.Steps) + "\r\n";
  s += "source=" + Info.Source + "\r\n";
  return s;
}

bool ParseInfo(std::string_view Text, TCashInfo& Info) {
  // The lines are views into Text, so nothing found through them may outlive it; Source is
  // therefore copied into a string at the end.
  const std::vector<std::string_view> lines = QueldeLow::SplitLineViews(Text);
  // The value of the first line named Name (exactly); false when none.
  auto value = [&](std::string_view Name, std::string_view& V) {
    for (const std::string_view line : lines) {
      // Only the first "=" divides the line, so "source=a=b.jpg" gives "a=b.jpg". Lines without
      // one are skipped, and the order of the keys is free.
      const size_t eq = line.find('=');
      if (eq != std::string_view::npos && line.substr(0, eq) == Name) {
        V = line.substr(eq + 1);
        return true;
      }
    }
    return false;
  };
  std::string_view v;
  if (!value("System", v) || v != "Quelda" || !value("version", v) || v != "1.0" || !value("datatype", v) ||
      v != "imagecash")
    return false;
  // Parsing goes into a local object, so Info keeps its old content when a field is missing or
  // malformed.
  TCashInfo r;
  if (!value("xl", v) || !ParseNumber(v, r.Width) || !value("yl", v) || !ParseNumber(v, r.Height) ||
      !value("BytesPerPixels", v) || !ParseNumber(v, r.BytesPerPixel) || !value("timestamp", v) ||
      !ParseNumber(v, r.Timestamp) || !value("CashSteps", v) || !ParseNumber(v, r.Steps) || !value("source", v) ||
      v.empty())
    return false;
  r.Source = std::string(v);
  Info = std::move(r);
  return true;
}

// Accepts an info file only if it still describes this picture and this step table; otherwise Info
// is left unchanged.
bool ReadInfoFile(const std::string& InfoFile, const std::string& Source, const std::vector<TCashStepMold>& Molds,
                  int32_t StepCount, int64_t Age, TCashInfo& Info) {
  // An info file is a few short lines.
  constexpr int64_t MaxInfoBytes = 64 * 1024;
  if (InfoFile.empty()) return false;
  std::string text;
  if (Low::ReadWholeFile(InfoFile, text, MaxInfoBytes) != 0) return false;
  TCashInfo r;
  if (!ParseInfo(text, r)) return false;
  // This comes before LevelCount because it rules out sizes of zero or less and limits W * H to
  // what the level count can work with.
  if (!SizeKept(Source, r.Width, r.Height)) return false;
  if (r.BytesPerPixel != 3 && r.BytesPerPixel != 4) return false;
  // The count is worked out again from the present steps, so a changed table that gives another
  // number makes the old info file invalid.
  if (r.Steps != LevelCount(Molds, StepCount, r.Width, r.Height)) return false;
  // LayLevels would throw for such a count.
  if (static_cast<size_t>(r.Steps) > Molds.size()) return false;
  // Only the bare file name is compared, so the writer must store it without a folder.
  if (r.Source != QldIo::ExtractFileName(Source)) return false;
  // Both times are at most a few hundred years from 1970: no overflow.
  if (r.Timestamp < -(int64_t{1} << 40) || r.Timestamp > (int64_t{1} << 40) || std::llabs(r.Timestamp - Age) >= 5)
    return false;
  Info = std::move(r);
  return true;
}

// ---- Choosing a level ----------------------------------------------------------------------

TRectF FitPictureRect(int32_t W, int32_t H, const TFitFrame& Frame) {
  const TRectF whole{0, 0, static_cast<double>(W), static_cast<double>(H)};
  TRectF r = whole;
  // A picture with a zero side skips the fit and returns its own rectangle. The fit is the one
  // ResampleLevel uses, but without its cap on enlargement, so LevelDecodeDenom can tell when a
  // size would be enlarged.
  if (W != 0 && H != 0) QueldeLow::FitRect(whole, Frame, true, r);
  return r;
}

} // namespace ImageCash
