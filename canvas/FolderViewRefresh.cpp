// TFolderView2: the files that appear in an open folder later, the folder's
// key table, and the side texts of new pictures, whose "linkfrom" key links
// a new picture to one already there (with the camera's animation when
// asked).
//
// Side texts: the files with a picture's path and the extension ".txt" or
// ".leaf"; their key block ("<qldkeys>" ... "</qldkeys>") is read as
// name=value lines, names without regard to case. Only "linkfrom" counts:
// "*" fires OnLinked(nil, nil) once and is taken out of the file; a
// picture's Id links that picture to the new one.

#include <cerrno>
#include <cstring>
#include <unordered_set>

#include "canvas/FolderView2.h"
#include "foundation/KeyBlock.h"
#include "foundation/Low.h"
#include "foundation/QldIoFiles.h"
#include "foundation/QldIoLog.h"
#include "foundation/QueldeText.h"
#include "foundation/SafePath.h"
#include "items/QldVirtualImgPack.h"
#include "platform/EventPump.h"

namespace {

// The text of a side text or key file; empty when it cannot be read.
std::string ReadText(const std::string& FileName) {
  std::string text;
  if (!QueldeLow::LoadTextFromFile(FileName, text)) return std::string();
  return text;
}

bool Exists(const std::string& FileName) { return QldIo::KindAt(FileName) == QldIo::TPathKind::File; }

// What names the files that have an item already, compared exactly, as the
// file system compares names (img_1.png and IMG_1.png are two files): the name of every item's own file that lies in the folder (a
// picture's Id is that name), and every other item's Id (an item file's item
// may take its Id from elsewhere). Good until the tree changes.
class TNamesWithItems {
public:
  // Expected: about how many items there are.
  TNamesWithItems(TQuelda* Root, const std::string& FolderSlash, size_t Expected) {
    FNames.reserve(Expected);
    for (TQuelda* q = Root->NextInTree(Root); q; q = Root->NextInTree(q)) {
      const auto* picture = dynamic_cast<const TQldViPack*>(q);
      if (picture && picture->Pack) {
        const std::string& file = picture->Pack->Source();
        if (InFolder(file, FolderSlash)) {
          FNames.emplace(std::string_view(file).substr(FolderSlash.size()));
          continue;
        }
      } else if (std::string file = q->GetFileName(); InFolder(file, FolderSlash)) {
        FNames.emplace(std::string_view(file).substr(FolderSlash.size()));
      }
      if (std::string id = q->GetId(); !id.empty()) FNames.insert(std::move(id));
    }
  }
  bool Has(std::string_view Name) const { return FNames.find(Name) != FNames.end(); }

private:
  static bool InFolder(const std::string& File, const std::string& FolderSlash) {
    return File.size() > FolderSlash.size() && File.compare(0, FolderSlash.size(), FolderSlash) == 0 &&
           File.find('/', FolderSlash.size()) == std::string::npos;
  }

  struct THash {
    using is_transparent = void;
    size_t operator()(std::string_view S) const noexcept { return std::hash<std::string_view>()(S); }
  };
  std::unordered_set<std::string, THash, std::equal_to<>> FNames;
};

} // namespace

// ---- Refreshing -----------------------------------------------------------------------------------

void TFolderView2::UpdateFolderContents() {
  if (Folder.empty()) return;
  // The folder's files are matched against the whole scene.
  FinishLayoutRead();
  if (!GraphSourceUrl.empty()) {
    RefreshFromGraph();
    return;
  }
  const TWeakRef<TFolderView2> self(this);
  AddNewFolderFiles();
  if (self) LoadKeyTable();
}

void TFolderView2::PrepareGridBelowContent() {
  StartGrid();
  GridColumns = 6;
  TQuelda* mat = FloatingMat();
  TRectF content;
  if (mat && mat->GetChildrenBoundsF(content)) {
    // New items go below what is there, as wide as it.
    GridColumns = Low::Trunc32((content.Right - content.Left) / CellWidth);
    GridOriginX = content.Left;
    GridOriginY = content.Bottom;
  }
}

void TFolderView2::AddNewFolderFiles() {
  if (Busy) return;
  FinishLayoutRead();
  TBusyHold hold(*this);
  const std::vector<std::string> names = ScanFolderFiles();
  if (!FloatingMat()) return;
  PrepareGridBelowContent();
  const TWeakRef<TFolderView2> self(this);
  const TArrangeStamp stamp = ArrangeStamp();
  const std::string folderSlash = InFolder("");
  auto known = std::make_unique<TNamesWithItems>(Root.get(), folderSlash, names.size());
  uint64_t knownGeneration = TQuelda::TreeGeneration();
  const int32_t n = static_cast<int32_t>(names.size());
  for (int32_t i = 0; i < n; ++i) {
    const std::string& name = names[static_cast<size_t>(i)];
    // What ran between two files may have given files items of its own.
    if (knownGeneration != TQuelda::TreeGeneration())
      known = std::make_unique<TNamesWithItems>(Root.get(), folderSlash, names.size());
    if (known->Has(name) || LeadsOutOfFolder(name)) continue;
    const std::string path = InFolder(name);
    bool picture = false;
    {
      // The new item paints once, when events run or the side texts' links
      // are shown.
      const TUpdateHold held(*Screen);
      if (Low::SameText(QldIo::ExtractFileExt(name), ".quelde"))
        LoadItemFile(path);
      else
        picture = AddPictureItem(path) != nullptr;
    }
    if (picture) {
      for (const char* ext : {".txt", ".leaf"}) {
        const std::string side = QldIo::ChangeFileExt(path, ext);
        if (Exists(side)) ApplySideText(path, side);
      }
    }
    knownGeneration = TQuelda::TreeGeneration();
    EventPump::ProcessPending();
    // The events may have closed the canvas, opened another scene, or
    // asked to stop adding (the window closing, another folder chosen).
    if (!self || !StillArranging(stamp) || StopAdding) return;
    if (OnProgress) {
      OnProgress(i + 1, n);
      if (!self || !StillArranging(stamp)) return;
    }
  }
}

// ---- The key table -------------------------------------------------------------------------------

TLeafTemplate ParseLeafTemplate(std::string_view BlockText) {
  // Each name takes the value of its first line; the lines stay in order,
  // duplicates too.
  std::unordered_map<std::string, std::string, Low::TFoldedHash, Low::TSameText> values;
  TLeafTemplate table;
  for (const std::string& line : QueldeLow::SplitLines(BlockText)) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos || eq == 0) continue;
    std::string name = line.substr(0, eq);
    const std::string& value = values.try_emplace(name, line.substr(eq + 1)).first->second;
    table.push_back({std::move(name), value});
  }
  return table;
}

std::string TFolderView2::KeyFilePath() const {
  std::string file;
  if (Folder.empty() || KeyFileName.empty() || !SafePath::ResolveInside(Folder, KeyFileName, file, "key file"))
    return std::string();
  return file;
}

void TFolderView2::LoadKeyTable() {
  const std::string file = KeyFilePath();
  if (file.empty() || !Exists(file)) return;
  std::string text;
  if (!QueldeLow::LoadTextFromFile(file, text)) {
    QldIo::LogLine("key file not read, the key table stays: " + file);
    return;
  }
  KeyTable = ParseLeafTemplate(QueldeLow::TextBetweenMarkers(text, KeyBlock::OpenMarker, KeyBlock::CloseMarker));
}

// ---- Side texts ------------------------------------------------------------------------------------

void TFolderView2::ApplySideText(const std::string& PicturePath, const std::string& SideFile) {
  const std::string block =
      QueldeLow::TextBetweenMarkers(ReadText(SideFile), KeyBlock::OpenMarker, KeyBlock::CloseMarker);
  const std::string from = QueldeLow::ValueOf(block, "linkfrom");
  if (from.empty()) return;
  if (from == "*") {
    if (OnLinked) OnLinked(nullptr, nullptr);
    RemoveLinkFromKey(SideFile);
    return;
  }
  AnimatedLinking = AnimateNewLinks;
  const std::string to = QldIo::ExtractFileName(PicturePath);
  if (!FindLinkByIds(from, to)) LinkByIds(from, to);
}

void TFolderView2::RemoveLinkFromKey(const std::string& SideFile) {
  std::string bytes;
  if (const int e = Low::ReadWholeFile(SideFile, bytes)) {
    QldIo::LogLine("side text not read, its linkfrom line stays: " + SideFile + ": " + std::strerror(e));
    return;
  }
  // The bytes are worked on as they are: CP932 never uses CR, LF or "="
  // inside a character, so the other lines, their ends and their encoding
  // stay as they were.
  const std::string_view text(bytes);
  size_t start = text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
  while (start < text.size()) {
    size_t end = start;
    while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
    const std::string_view line = text.substr(start, end - start);
    if (end < text.size() && text[end] == '\r') ++end;
    if (end < text.size() && text[end] == '\n') ++end;
    const size_t eq = line.find('=');
    if (eq != std::string_view::npos && Low::SameText(line.substr(0, eq), "linkfrom")) {
      const std::string rest = std::string(text.substr(0, start)).append(text.substr(end));
      if (const int e = Low::SafeWriteFile(SideFile, rest))
        QldIo::LogLine("side text not rewritten, its linkfrom line stays: " + SideFile + ": " + std::strerror(e));
      return;
    }
    start = end;
  }
}

// ---- Links by Id ------------------------------------------------------------------------------------

bool TFolderView2::LinkByIds(const std::string& FromId, const std::string& ToId) {
  // Both through the index of the scene's Ids, which making a link keeps
  // good: a script of link lines looks up every line's ends in turn.
  const TQueldaRef from(Root->FindByIdIndexed(FromId));
  const TQueldaRef to(Root->FindByIdIndexed(ToId));
  if (!from || !to || !LinkPictures(from.Get(), to.Get())) return false;
  // The flight is queued before the owner hears of the link: what it does
  // then may already take the camera elsewhere.
  if (AnimatedLinking) FLinkFlights.push_back(TLinkFlight{from, to});
  if (OnLinked) OnLinked(from.Get(), to.Get());
  return true;
}

bool TFolderView2::StepLinkFlight() {
  const TWeakRef<TFolderView2> self(this);
  while (self && !FLinkFlights.empty()) {
    TLinkFlight& f = FLinkFlights.front();
    switch (f.Stage) {
      case TLinkFlight::AimFrom:
        f.Stage = TLinkFlight::ToFrom;
        if (f.From) {
          Ease = 0.1;
          ZoomToNeighbourhood(f.From.Get());
        }
        [[fallthrough]];
      case TLinkFlight::ToFrom:
        if (FlightStep(f, f.From)) return true;
        if (!self) return false;
        f.Stage = TLinkFlight::Settle;
        f.Rounds = 0;
        [[fallthrough]];
      case TLinkFlight::Settle:
        if (f.From && f.To && f.Rounds < LinkSettleSteps) {
          ++f.Rounds;
          PhysicsStep(true);
          return true;
        }
        f.Stage = TLinkFlight::AimTo;
        [[fallthrough]];
      case TLinkFlight::AimTo:
        f.Stage = TLinkFlight::ToTo;
        f.Rounds = 0;
        if (!f.To) break;
        ZoomToNeighbourhood(f.To.Get());
        Ease = 0.1;
        [[fallthrough]];
      case TLinkFlight::ToTo:
        if (FlightStep(f, f.To)) return true;
        if (!self) return false;
        break;
    }
    // This flight is over: the next one's turn.
    FLinkFlights.pop_front();
  }
  return false;
}

bool TFolderView2::FlightStep(TLinkFlight& Flight, const TQueldaRef& Item) {
  if (!Item || !CameraMoving) return false;
  if (++Flight.Rounds > MaxCameraRounds) {
    // A target the camera never reaches must not hold the queue.
    CameraMoving = false;
    return false;
  }
  if (Flight.Rounds == 5) {
    const TWeakRef<TFolderView2> self(this);
    ShowItemInfo(Item.Get());
    // What shows the information may have closed the view or taken the item.
    if (!self || !Item) return false;
  }
  MoveCamera();
  return true;
}
