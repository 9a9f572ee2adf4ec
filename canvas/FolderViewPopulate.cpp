// TFolderView2: opening a folder. The scene comes from the folder's layout
// file, or from a scan of the folder laid out on a grid; item files of the
// folder become the items they name.
//
// The grid: cell (c, r) has its top-left corner at (c x CellWidth +
// GridOriginX, r x CellHeight + GridOriginY), the integer product formed
// first; a new picture takes a BoxWidth x BoxHeight box there. The cursor
// snakes: right along even rows from column 0, left along odd rows from
// column GridColumns, so odd rows sit one cell to the right.
//
// Arrangements hold Busy while they run. One that lets other code run
// between its files (events, progress reports) looks afterwards whether the
// folder, the scene or the arrangement count changed, and ends if so: a
// SetFolder in between ends it and opens its own folder in full.

#include <cmath>
#include <filesystem>
#include <sys/stat.h>

#include "canvas/FolderKinds.h"
#include "canvas/FolderView2.h"
#include "canvas/FolderView2LayoutRead.h"
#include "foundation/FList.h"
#include "foundation/Low.h"
#include "foundation/QldIoFiles.h"
#include "foundation/QldIoLog.h"
#include "foundation/QueldeText.h"
#include "foundation/SafePath.h"
#include "items/QldVirtualImgControl.h"
#include "items/QldVirtualImgPack.h"
#include "items/QueldaLoadBudget.h"
#include "items/QueldaRegistry.h"
#include "items/QueldaRelations.h"
#include "items/QueldaScript.h"

using namespace FolderKinds;

namespace {

bool IsRegistered(const TQueldaClass& Class) { return &Class != &TQueldaClass::Of<TNullClass>(); }

} // namespace

// ---- The arrangement stamp -----------------------------------------------------------

TFolderView2::TArrangeStamp TFolderView2::ArrangeStamp() const {
  return TArrangeStamp{Folder, TQueldaRef(FloatingMat()), FArrangeEpoch};
}

bool TFolderView2::StillArranging(const TArrangeStamp& Stamp) const {
  TQuelda* mat = Stamp.Mat.Get();
  return mat && mat == FloatingMat() && Stamp.Epoch == FArrangeEpoch && Stamp.Folder == Folder;
}

std::string TFolderView2::InFolder(const std::string& Name) const {
  std::string path = Folder;
  if (path.empty() || path.back() != '/') path += '/';
  return path + Name;
}

// ---- Opening --------------------------------------------------------------------------------------

void TFolderView2::SetFolder(const std::string& NewFolder) {
  std::error_code ec;
  if (NewFolder == Folder || NewFolder.empty() || !std::filesystem::is_directory(NewFolder, ec)) return;
  if (Busy) {
    // Called from the events of an arrangement: that one ends (it sees the
    // count change) and this folder opens in full.
    ++FArrangeEpoch;
    Busy = false;
  }
  // A layout read under way for the folder left goes with it.
  FLayoutRead.reset();
  FQueueScenePictures = false;
  LayoutFileName = DefaultLayoutFileName;
  FFittedZoom = 0;
  Folder = NewFolder;
  StopAdding = false;
  CaptureOn = false;
  ClearLeaves();
  ArrangedAnew = false;
  // The layout and the item files that come with the folder spend one
  // budget of what they may make.
  const TLoadScope load("the folder " + Folder);
  // A progress report may close the canvas: nothing more is done then.
  const TWeakRef<TFolderView2> self(this);
  // The opened scene paints once, at the next update after the opening.
  const TUpdateHold held(*Screen);
  if (LayoutMode == 0) {
    ArrangeFolder();
  } else if (LayoutMode == 1) {
    const std::string layout = InFolder(LayoutFileName);
    NoteLayoutStamp(layout);  // also that there is none, so one made meanwhile is kept
    std::unique_ptr<TLayoutRead> read = std::filesystem::exists(layout, ec) ? StartLayoutRead(layout) : nullptr;
    if (read) {
      // The scene at once, empty and placed; its items in steps, the first
      // now (a usual layout is all read in it) and the rest on the ticks.
      PrepareFloatingMat(read->MatScripts);
      read->Stamp = ArrangeStamp();
      read->Budget = load.Budget();
      FLayoutRead = std::move(read);
      StepLayoutRead(LayoutStepLines, false);
    } else {
      ArrangeFolder();
      ArrangedAnew = true;
    }
  }
  if (!self) return;
  AttachRootPainter();
  if (ScenePainter()) SetMagnetsActive(false);
  TickCount = 1000000;
}

void TFolderView2::ReloadFolder() {
  std::error_code ec;
  if (Folder.empty() || !std::filesystem::is_directory(Folder, ec)) return;
  const std::string folder = Folder;
  Folder.clear();
  SetFolder(folder);
}

void TFolderView2::SetLayoutFileName(const std::string& Name, bool KeepScene) {
  if (Name == LayoutFileName) return;
  SaveLayout();
  if (!KeepScene && !Folder.empty()) {
    const std::string layout = InFolder(Name);
    std::error_code ec;
    if (std::filesystem::exists(layout, ec) && LoadLayoutFile(layout)) {
      PurgeDanglingLinks();
      UpdateFolderContents();
    }
  }
  LayoutFileName = Name;
}

void TFolderView2::ResetCanvas() {
  Reset();
  FloatingMat()->SetFolder(Folder);
}

void TFolderView2::ArrangeFolder() {
  if (GraphSourceUrl.empty())
    ScanFolder();
  else
    ArrangeFromGraph();
}

// ---- The scan --------------------------------------------------------------------------------------

std::vector<std::string> TFolderView2::ScanFolderFiles() const {
  TFileList list;
  list.SetDirectory(InFolder(""));
  TFileType types{TFileAttr::ftReadOnly, TFileAttr::ftArchive, TFileAttr::ftNormal};
  if (!SkipHiddenFiles) types.Include(TFileAttr::ftHidden);
  list.SetFileType(types);
  list.Masks = {"*.bmp", "*.jpg", "*.jpeg", "*.png", "*.quelde"};
  list.Update();
  return list.Items();
}

bool TFolderView2::LeadsOutOfFolder(const std::string& Name) const {
  // A link that leads out of the folder is refused as the layout reader
  // refuses one. Within a scan the folder's links are listed once for all
  // its names (SafePath::TFolderCache).
  const std::string folder = InFolder("");
  bool link = false;
  if (SafePath::TFolderCache* cache = SafePath::TFolderCache::Active()) {
    link = cache->Lookup(folder, Name) == SafePath::TFolderCache::TEntry::Link;
  } else {
    struct stat st {};
    link = ::lstat((folder + Name).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
  }
  if (!link || SafePath::LiesInside(Folder, folder + Name)) return false;
  QldIo::LogLine("a link out of the folder left out: " + folder + Name);
  return true;
}

void TFolderView2::ScanFolder() {
  if (Busy) return;
  TBusyHold hold(*this);
  // The scene paints once, at the next update after the scan.
  const TUpdateHold held(*Screen);
  ResetCanvas();
  StartGrid();
  const SafePath::TFolderCache links;
  std::vector<std::string> names = ScanFolderFiles();
  std::erase_if(names, [this](const std::string& Name) { return LeadsOutOfFolder(Name); });
  const int32_t n = static_cast<int32_t>(names.size());
  if (n > 0) FitGridToScreen(n);
  const TArrangeStamp stamp = ArrangeStamp();
  const TWeakRef<TFolderView2> self(this);
  for (int32_t i = 0; i < n; ++i) {
    const std::string path = InFolder(names[static_cast<size_t>(i)]);
    if (Quelda::IsItemFileName(path))
      LoadItemFile(path);
    else
      AddPictureItem(path);
    if (OnProgress) {
      OnProgress(i + 1, n);
      if (!self || !StillArranging(stamp)) return;
    }
  }
}

// ---- The grid ----------------------------------------------------------------------------------------

void TFolderView2::FitGridToScreen(int32_t N) {
  const int32_t w = Screen->GetWidth(), h = Screen->GetHeight();
  if (N <= 0 || w <= 0 || h <= 0 || CellWidth <= 0 || CellHeight <= 0) return;
  const double cell = std::sqrt(double(w) * h * (double(CellWidth) / CellHeight) / N);
  GridColumns = std::max(1, Low::Round32(w / cell));
  Screen->SetZoom(double(w) / GridColumns / CellWidth);
  // The grid starts at the screen's left edge, so its width fits exactly.
  if (TQuelda* mat = FloatingMat()) mat->MoveToF(0.0, 0.0);
  FFittedZoom = Screen->Zoom;
  Root->Refresh();
}

void TFolderView2::Resized() {
  TQuelda* mat = FloatingMat();
  const int32_t w = Screen->GetWidth();
  if (!(FFittedZoom > 0) || !mat || w <= 0 || GridColumns <= 0 || CellWidth <= 0) return;
  if (Screen->Zoom != FFittedZoom || mat->X != 0.0 || mat->Y != 0.0) {
    FFittedZoom = 0;  // the user's view since: kept
    return;
  }
  Screen->SetZoom(double(w) / GridColumns / CellWidth);
  FFittedZoom = Screen->Zoom;
  Root->Refresh();
}

void TFolderView2::StartGrid() {
  GridColumn = 0;
  GridRow = 0;
  GridStep = 1;
  GridOriginX = 10.0;
  GridOriginY = 10.0;
}

void TFolderView2::AdvanceGrid() {
  GridColumn += GridStep;
  if (GridColumn >= GridColumns) {
    GridRow += 1;
    GridStep = -1;
  } else if (GridColumn <= 0) {
    GridRow += 1;
    GridStep = 1;
  }
}

TPointF TFolderView2::GridCell() const {
  return TPointF{static_cast<double>(int64_t{GridColumn} * CellWidth) + GridOriginX,
                 static_cast<double>(int64_t{GridRow} * CellHeight) + GridOriginY};
}

// ---- Items ----------------------------------------------------------------------------------------------

TQuelda* TFolderView2::AddPictureItem(const std::string& Path) {
  TQuelda* mat = FloatingMat();
  if (StopAdding || !mat) return nullptr;
  auto* picture = mat->NewChild<TQldViPack>("name(imgfile);opq(1)");
  // The first frame never waits for the cache: placeholders until the
  // levels come.
  picture->Deferred = true;
  picture->LoadFromFile(Path);
  const TPointF cell = GridCell();
  picture->SetVScreen(cell.X, cell.Y, BoxWidth, BoxHeight);
  TQuelda* result = picture;
  if (Low::SameText(picture->GetDescriptionValue("quelde", "class"), "QldUI")) result = MakeUiIcon(picture);
  AdvanceGrid();
  return result;
}

TQuelda* TFolderView2::MakeUiIcon(TQuelda* Item) {
  auto* picture = dynamic_cast<TQldViPack*>(Item);
  TQuelda* mat = FloatingMat();
  const TQueldaClass& cls = TQuelda::FindClass(UiIconKind);
  const std::string id = picture ? picture->GetId() : std::string();
  if (!picture || !mat || !IsRegistered(cls) || id.empty()) return Item;
  TQuelda* icon = mat->NewChild(cls, "name(imgfile);file(\"" + id + "\");");
  if (auto* view = dynamic_cast<TQldVirtualImg*>(icon))
    view->AssignView(*picture);
  else
    icon->SetPosF(picture->X, picture->Y);
  icon->LoadDescriptionBeside();
  TQuelda::DeleteItem(picture);
  PurgeDanglingLinks();
  Root->Refresh();
  return icon;
}

TQuelda* TFolderView2::AddClassItem(const TQueldaClass& Class, const std::string& Script, int32_t W, int32_t H) {
  TQuelda* mat = FloatingMat();
  if (!mat || !IsRegistered(Class)) return nullptr;
  TQuelda* item = mat->NewChild(Class, Script);
  if (auto* view = dynamic_cast<TQldVirtualImg*>(item)) {
    const TPointF cell = GridCell();
    if (W == 0 || H == 0)
      view->SetVScreen(cell.X, cell.Y, BoxWidth, BoxHeight);
    else
      view->SetVScreen(cell.X, cell.Y, W, H);
  }
  AdvanceGrid();
  return item;
}

TQuelda* TFolderView2::LoadItemFile(const std::string& Path) {
  const Quelda::TItemFile file = Quelda::ReadItemFile(Path);
  const std::string& kind = file.Class;
  if (kind.empty()) return nullptr;
  const TQueldaClass& cls = TQuelda::FindClass(kind);
  if (!IsRegistered(cls)) return nullptr;
  // The default script is the user's text: a statement that fails is
  // logged and the rest still applies.
  Quelda::TScriptFaults faults("the item file " + Path);
  const TLoadScope load("the item file " + Path);
  TQuelda* item = AddClassItem(cls, file.DefaultParam, 0, 0);
  if (!item) return nullptr;
  // A view without a name of its own (a drawing board, a pad) takes the
  // name of embedded views, under which the canvas's commands (link,
  // slide, zoom) take it as they take pictures.
  if (item->Name.empty() && IsVView(item)) {
    item->Name = "VView";
    QueldaRelations::Changed();
  }
  item->SetFileName(Path);
  // An item whose Id does not come from its file takes the item file's
  // name, so the folder's refresh finds it there and adds no second one.
  if (item->GetId().empty()) item->SetId(QldIo::ExtractFileName(Path));
  item->LoadDescription();
  if (auto* control = dynamic_cast<TQldControl*>(item)) {
    // The control takes the next cell at its own size; the grid stays, so
    // the next file's item shares that cell.
    const TPointF cell = GridCell();
    control->SetVScreen(cell.X, cell.Y, control->GetWidth(), control->GetHeight());
  }
  return item;
}
