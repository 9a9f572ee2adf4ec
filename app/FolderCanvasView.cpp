/*
 * Puts one TFolderView2 behind the window's canvas interface, handing most calls straight to it.
 * Operations on the complete set of items go through Scene(), which first finishes a layout read
 * under way; the others act on what is in place so far. Painting and picture loading form a cycle:
 * Tick() collects what the shared picture cache has finished, a screen update paints and so asks
 * for more, and PostWork() then passes those requests to the workers. PendingPictures() and
 * FirstFramePending() tell a caller whether that cycle still has something to deliver for the
 * present view.
 */
#include "app/FolderCanvasView.h"

#include "app/WebCanvas.h"

#include <algorithm>

#include "canvas/FolderKinds.h"
#include "canvas/FolderView2.h"
#include "foundation/pixelmap.h"
#include "foundation/QldIoFiles.h"
#include "items/ImageCash.h"
#include "items/QldVirtualImgPack.h"
#include "platform/PaintBoxWidget.h"
#include "platform/PopupMenu.h"

namespace {

// The comparisons are strict, so rectangles that only share an edge do not overlap: with A
// spanning 0 to 10 and B spanning 10 to 20, B.Left < A.Right is 10 < 10, which is false.
bool Overlap(const TRectF& A, const TRectF& B) {
  return A.Left < B.Right && B.Left < A.Right && A.Top < B.Bottom && B.Top < A.Bottom;
}

} // namespace

// The canvas is made first because the navigation takes a reference to it.
TFolderCanvasView::TFolderCanvasView(const TCanvasPlace& Place) {
  FCanvas = std::make_unique<TFolderView2>(
      PaintBoxWidget::MakeControlHost(Place.Host), Place.GroupMenu,
      [this](TQuelda* Item) {
        // FCallbacks is read at the moment of the click, not when the canvas is made, so the
        // handler may be set later by SetCallbacks(); a click before that is dropped.
        if (FCallbacks.OnItemClick) FCallbacks.OnItemClick(Item);
      },
      Place.LinkMenu, Place.AnchorMenu, Place.PictureMenu);
  FNavigation = std::make_unique<TCanvasNavigation>(*FCanvas);
}

// The web canvas and the navigation were both built on a reference to the canvas, so they go
// before it. FCallbacks is still alive while the canvas goes, so its handlers have something valid
// to read. The destructor has to be defined here, since the header only forward-declares the
// canvas types that the unique_ptrs delete.
TFolderCanvasView::~TFolderCanvasView() {
  FWebCanvas.reset();
  FNavigation.reset();
  FCanvas.reset();
}

// The object is made on the first call and stays owned here, so the caller must not delete it.
// Scene() runs on each call, not just the first, so asking for the web canvas always finishes a
// layout read.
IWebCanvas* TFolderCanvasView::WebCanvas() {
  TFolderView2& scene = Scene();
  if (!FWebCanvas) FWebCanvas = std::make_unique<TFolderWebCanvas>(scene);
  return FWebCanvas.get();
}

// The handlers given to the canvas look into FCallbacks when they fire, so a later call replaces
// the whole set at once, and a member left empty simply silences its event.
void TFolderCanvasView::SetCallbacks(TCanvasCallbacks Callbacks) {
  FCallbacks = std::move(Callbacks);
  FCanvas->OnMessage = [this](const std::string& Command, const std::string& Caption, const std::string& Value) {
    if (FCallbacks.OnConsoleMessage) FCallbacks.OnConsoleMessage(Command, Caption, Value);
  };
  FCanvas->OnLinked = [this](TQuelda* From, TQuelda* To) {
    if (FCallbacks.OnLinksMade) FCallbacks.OnLinksMade(From, To);
  };
}

void TFolderCanvasView::SetDefaultCommands(const std::string& LeftButton, const std::string& RightButton) {
  FCanvas->DefaultLeftCommand = LeftButton;
  FCanvas->DefaultRightCommand = RightButton;
}

void TFolderCanvasView::SetHostView(IFolderCanvas* Other) {
  auto* other = dynamic_cast<TFolderCanvasView*>(Other);
  FCanvas->SetHostView(other ? other->FCanvas.get() : nullptr);
}

// Only the low eight bits reach the canvas: 256 would arrive as 0 and -1 as 255, so callers must
// keep modes within 0 to 255.
void TFolderCanvasView::SetLayoutMode(int32_t Mode) { FCanvas->SetLayoutMode(static_cast<uint8_t>(Mode)); }

// Each option overwrites the canvas's value, so the caller must fill in the full set: a
// GraphSourceUrl left empty here replaces one set earlier through SetGraphSourceUrl().
void TFolderCanvasView::SetFolderOptions(const TCanvasFolderOptions& Options) {
  FCanvas->SkipHiddenFiles = Options.SkipHiddenFiles;
  FCanvas->FolderType = Options.FolderType;
  FCanvas->FolderTitle = Options.FolderTitle;
  FCanvas->FolderId = Options.FolderId;
  FCanvas->FolderDescription = Options.FolderDescription;
  FCanvas->KeyFileName = Options.KeyFileName;
  FCanvas->ExportDepthFirst = Options.ExportDepthFirst;
  FCanvas->GraphSourceUrl = Options.GraphSourceUrl;
}

// Returns the same object as FCanvas; only the call before it differs. Const methods cannot use it
// and ask LayoutReading() instead, as PendingPictures() does.
TFolderView2& TFolderCanvasView::Scene() {
  FCanvas->FinishLayoutRead();
  return *FCanvas;
}

void TFolderCanvasView::SetFolder(const std::string& Folder) { FCanvas->SetFolder(Folder); }
void TFolderCanvasView::SetRaiseOnPress(bool Value) { FCanvas->SlideVImgOp->RaiseOnPress = Value; }
void TFolderCanvasView::PurgeMissingFiles() {
  FCanvas->PurgeMissingFiles();
}
void TFolderCanvasView::PurgeDanglingLinks() { FCanvas->PurgeDanglingLinks(); }
void TFolderCanvasView::AttachRootPainter() { FCanvas->AttachRootPainter(); }
void TFolderCanvasView::ResetPainter() { FCanvas->ResetPainter(); }
void TFolderCanvasView::RemoveSystemObjects() { FCanvas->RemoveSystemObjects(); }
void TFolderCanvasView::SaveLayout() { FCanvas->SaveLayout(); }
void TFolderCanvasView::WriteLayoutFile(const std::string& FileName) { FCanvas->WriteLayoutFile(FileName); }
// The read is finished first so that the layout pushed holds all the items, not just those placed
// so far.
void TFolderCanvasView::PushLayout() { Scene().PushLayout(); }
// The items of a layout still being read have no view kept to take back.
void TFolderCanvasView::PopLayout() { FCanvas->PopLayout(); }
void TFolderCanvasView::ResetCanvas() { FCanvas->ResetCanvas(); }
void TFolderCanvasView::UpdateFolderContents() { FCanvas->UpdateFolderContents(); }

// GrowWait belongs to the caller and is passed by reference, so the same variable should be handed
// in from one step to the next.
bool TFolderCanvasView::GrowStep(int32_t& GrowWait) { return Scene().GrowStep(GrowWait); }

void TFolderCanvasView::LinkLeaves() { Scene().LinkLeaves(); }

void TFolderCanvasView::ClearLeaves() { FCanvas->ClearLeaves(); }

void TFolderCanvasView::PruneToLeaves() { Scene().PruneToLeaves(); }

// While the mat is hidden, its pictures count as not waiting, both in PendingPictures() and in
// PicturesWaitInView().
void TFolderCanvasView::SetRootVisible(bool Value) {
  if (TQuelda* mat = FCanvas->FloatingMat()) mat->SetVisible(Value);
  FCanvas->RefreshScene();
}

void TFolderCanvasView::Tick() {
  FCanvas->Tick();
  // A set, so that several packs with the same source give one entry.
  std::set<std::string> failed;
  for (TCashPack* pack : ImageCash::Bank().Tick())
    if (pack->Failed()) failed.insert(pack->Source());
  if (!failed.empty()) ReportFailures(failed);
}

void TFolderCanvasView::ReportFailures(const std::set<std::string>& Sources) {
  // Returning here leaves FReported untouched, so a source that could not be announced now is not
  // taken as already named.
  if (!FCallbacks.OnConsoleMessage || FCanvas->Folder.empty()) return;
  // The closing slash keeps the prefix test from matching a sibling folder: "/a/pic" becomes
  // "/a/pic/", which "/a/pics/x.png" does not start with. A file in a subfolder, such as
  // "/a/pic/sub/x.png", does match.
  const std::string folder = FCanvas->Folder + (FCanvas->Folder.back() == '/' ? "" : "/");
  // The cache is shared, so sources from elsewhere can turn up here. The prefix is tested before
  // the insert, so those are skipped without being recorded. FReported is not emptied on a change
  // of folder: a picture stays named for the life of this object.
  for (const std::string& source : Sources) {
    // Only pictures of this folder, and each once.
    if (source.compare(0, folder.size(), folder) != 0 || !FReported.insert(source).second) continue;
    FCallbacks.OnConsoleMessage("", "", "画像を読み込めません: " + QldIo::ExtractFileName(source));
  }
}

// Holds are counted, so they nest: after two calls with true, one with false leaves the count at 1
// and the second brings it to 0. A surplus false stays at 0 rather than going negative, which
// would cancel the next hold.
void TFolderCanvasView::HoldUpdates(bool On) {
  int32_t& holds = FCanvas->Screen->UpdateHolds;
  holds = On ? holds + 1 : std::max(0, holds - 1);
}

void TFolderCanvasView::ZoomToAll() { FCanvas->ZoomToAll(); }
void TFolderCanvasView::AutoZoomToAll() { FCanvas->AutoZoomToAll(); }
void TFolderCanvasView::CameraStep() { FCanvas->CameraStep(); }
void TFolderCanvasView::PhysicsStep(bool UnTangle) { FCanvas->PhysicsStep(UnTangle); }
void TFolderCanvasView::PainterTick() { FCanvas->PainterTick(); }
void TFolderCanvasView::UpdateScreen() {
  // The tick that put a read layout in place has spent its time: the whole
  // scene paints on the next pass.
  if (!FCanvas->LayoutPlacedOnThisTick()) FCanvas->Screen->Update();
  // What the paint asked for goes to the cache's workers now.
  ImageCash::Bank().PostWork();
}
void TFolderCanvasView::UpdateScreenIfComplete() {
  // The cheap tests come first, because PicturesWaitInView() may walk the whole scene. Returning
  // here keeps the dirty area for a later update and posts no work to the cache.
  if (QueldeLow::IsRectFEmpty(FCanvas->Screen->DirtyRect) || FCanvas->LayoutReading() ||
      FCanvas->LayoutPlacedOnThisTick() || PicturesWaitInView())
    return;
  FCanvas->Screen->Update();
  ImageCash::Bank().PostWork();
}
void TFolderCanvasView::CaptureMovieFrame() { FCanvas->CaptureMovieFrame(); }

void TFolderCanvasView::PlaceLinkedBeside(TQuelda* From, TQuelda* To) {
  // This test is what makes the unchecked static_casts below valid, so it must stay ahead of them.
  if (!FolderKinds::IsPictureItem(From) || !FolderKinds::IsPictureItem(To)) return;
  // The whole scene repaints, the links of To where they were and where
  // they go among it: marking each of them too would cost the number of
  // its links for every link made (a script of link lines between one pair
  // would cost the square of its length).
  static_cast<TQldVirtualImg*>(To)->PlaceBeside(*static_cast<TQldVirtualImg*>(From));
  FCanvas->RefreshScene();
}

std::string TFolderCanvasView::GraphSourceUrl() const { return FCanvas->GraphSourceUrl; }
void TFolderCanvasView::SetGraphSourceUrl(const std::string& Value) { FCanvas->GraphSourceUrl = Value; }
std::string TFolderCanvasView::FolderTitle() const { return FCanvas->FolderTitle; }
void TFolderCanvasView::SetAnimateNewLinks(bool Value) { FCanvas->AnimateNewLinks = Value; }
void TFolderCanvasView::SetForceLinkAnimation(bool Value) { FCanvas->ForceLinkAnimation = Value; }
void TFolderCanvasView::SetEase(double Value) { FCanvas->Ease = Value; }
bool TFolderCanvasView::CameraMoving() const { return FCanvas->CameraMoving; }
void TFolderCanvasView::SetCameraMoving(bool Value) { FCanvas->CameraMoving = Value; }
int32_t TFolderCanvasView::TickCount() const { return FCanvas->TickCount; }
void TFolderCanvasView::SetArrangedAnew(bool Value) { FCanvas->ArrangedAnew = Value; }
void TFolderCanvasView::SetStopAdding(bool Value) { FCanvas->StopAdding = Value; }
int32_t TFolderCanvasView::CalmSweeps() const { return FCanvas->CalmSweeps; }

// Walks the whole tree under the mat on each call, without the kept list that PicturesWaitInView()
// uses. A result of 0 means that no picture in view awaits pixels, nothing is left to paint and no
// layout is being read.
int32_t TFolderCanvasView::PendingPictures() const {
  int32_t n = 0;
  TQuelda* mat = FCanvas->FloatingMat();
  if (mat && mat->IsVisible()) {
    // The items' bounds are taken relative to the mat so that they can be compared with this
    // rectangle.
    const TRectF view = FCanvas->Screen->GetViewRectF();
    for (TQuelda* q = mat->FirstChild(); q; q = mat->NextInTree(q)) {
      const auto* picture = dynamic_cast<const TQldViPack*>(q);
      if (picture && picture->IsVisible() && picture->AwaitsPixels() && Overlap(q->BoundsInF(mat), view)) ++n;
    }
  }
  // The extra one is counted only when no picture waits: three waiting pictures on a dirty screen
  // give 3, none on a dirty screen gives 1.
  const TRectF dirty = FCanvas->Screen->DirtyRect;
  // A layout still being read has pictures to come.
  if (n == 0 && (dirty.Left <= dirty.Right || FCanvas->LayoutReading())) n = 1;
  return n;
}

void TFolderCanvasView::ReloadFolder() { FCanvas->ReloadFolder(); }
void TFolderCanvasView::SetMagnetsActive(bool On) { Scene().SetMagnetsActive(On); }
void TFolderCanvasView::SetLinkForcesActive(bool On) { Scene().SetLinkForcesActive(On); }

std::string TFolderCanvasView::BuildVindleGraphXml() {
  std::string text;
  Scene().BuildVindleGraphXml(text);
  return text;
}

std::string TFolderCanvasView::BuildLinkListText() {
  std::string text;
  Scene().BuildLinkListText(text);
  return text;
}

// This and the three methods below act on all items, so the read is finished first; otherwise
// items placed afterwards would escape the change.
void TFolderCanvasView::RemoveAllLinks() { Scene().RemoveAllLinks(); }
void TFolderCanvasView::ShowAllPictures() { Scene().ShowAllPictures(); }
void TFolderCanvasView::HideUnlinkedPictures() { Scene().HideUnlinkedPictures(); }
void TFolderCanvasView::BringPicturesToFront() { Scene().BringPicturesToFront(); }

std::string TFolderCanvasView::BuildKeyChainScript(const std::string& Key) {
  std::string script;
  Scene().BuildKeyChainScript(Key, script);
  return script;
}

std::string TFolderCanvasView::BuildEqualKeyChainScript(const std::string& Key1, const std::string& Key2) {
  std::string script;
  Scene().BuildEqualKeyChainScript(Key1, Key2, script);
  return script;
}

void TFolderCanvasView::ClearColorFrames() { Scene().ClearColorFrames(); }
void TFolderCanvasView::ColorFramesByNdc() { Scene().ColorFramesByNdc(); }
int32_t TFolderCanvasView::SelectByKeyText(const std::string& Text) { return Scene().SelectByKeyText(Text); }

bool TFolderCanvasView::LinkByIds(const std::string& FromId, const std::string& ToId) {
  return Scene().LinkByIds(FromId, ToId);
}

// Finishing the read first lets an id be found wherever it stands in the layout. Without a mat the
// answer is null, the same as for an unknown id.
TQuelda* TFolderCanvasView::FindById(const std::string& Id) {
  TQuelda* mat = Scene().FloatingMat();
  return mat ? mat->FindById(Id) : nullptr;
}

bool TFolderCanvasView::IsPictureItem(const TQuelda* Item) const { return FolderKinds::IsPictureItem(Item); }
// Unlike ZoomToAll(), this finishes a layout read before aiming, so the view takes in the complete
// scene, and it passes on the canvas's result.
bool TFolderCanvasView::AimAtScene() { return Scene().ZoomToAll(); }
void TFolderCanvasView::ZoomToItem(TQuelda* Item) { FCanvas->ZoomToItem(Item); }

// Marks the scene and paints it at once, even on the tick that placed a layout. It does not post
// the cache's work, so pictures this paint asks for wait for the next PostWork(), such as the one
// in UpdateScreen().
void TFolderCanvasView::RefreshScreen() {
  FCanvas->RefreshScene();
  FCanvas->Screen->Update();
}

int32_t TFolderCanvasView::BoxWidth() const { return FCanvas->BoxWidth; }
int32_t TFolderCanvasView::BoxHeight() const { return FCanvas->BoxHeight; }

void TFolderCanvasView::SetBoxSize(int32_t Width, int32_t Height) {
  FCanvas->BoxWidth = Width;
  FCanvas->BoxHeight = Height;
}

void TFolderCanvasView::SetCellSize(int32_t Width, int32_t Height) {
  FCanvas->CellWidth = Width;
  FCanvas->CellHeight = Height;
}

bool TFolderCanvasView::LinkForcesOn() const { return FCanvas->LinkForcesOn; }
void TFolderCanvasView::SetLinkForcesOn(bool Value) { FCanvas->LinkForcesOn = Value; }
bool TFolderCanvasView::CircleAttraction() const { return FCanvas->CircleAttraction; }
void TFolderCanvasView::SetCircleAttraction(bool Value) { FCanvas->CircleAttraction = Value; }
bool TFolderCanvasView::OverlapOn() const { return FCanvas->OverlapOn; }
void TFolderCanvasView::SetOverlapOn(bool Value) { FCanvas->OverlapOn = Value; }
int32_t TFolderCanvasView::SpringMode() const { return FCanvas->SpringMode; }
void TFolderCanvasView::SetSpringMode(int32_t Value) { FCanvas->SpringMode = Value; }
double TFolderCanvasView::Ease() const { return FCanvas->Ease; }
// Asks the two cheap questions first, so the scene is searched only when no layout is being read
// and nothing is dirty.
bool TFolderCanvasView::FirstFramePending() {
  if (FCanvas->LayoutReading()) return true;
  if (!QueldeLow::IsRectFEmpty(FCanvas->Screen->DirtyRect)) return true;
  return PicturesWaitInView();
}

// Answers from the list kept by the last walk where it can, and otherwise walks the scene and
// rebuilds that list.
bool TFolderCanvasView::PicturesWaitInView() {
  TQuelda* mat = FCanvas->FloatingMat();
  if (!mat || !mat->IsVisible()) return false;
  const TRectF view = FCanvas->Screen->GetViewRectF();
  // The list holds only for the view and the tree generation it was made with. FWaitingKnown keeps
  // the initial field values from passing as a real earlier walk.
  if (FWaitingKnown && view == FWaitingView && TQuelda::TreeGeneration() == FWaitingTree) {
    // Pictures that no longer wait are dropped from the end until one still does. If the list runs
    // out, the walk below is still needed, since a picture that was not waiting at the last walk
    // is not in it and may wait now.
    while (!FWaiting.empty()) {
      // The static_cast holds because only items that passed the dynamic_cast below enter the
      // list. A null reference is dropped like a picture that is done.
      const auto* picture = static_cast<const TQldViPack*>(FWaiting.back().Get());
      if (picture && picture->IsVisible() && picture->AwaitsPixels()) return true;
      FWaiting.pop_back();
    }
  }
  // The whole scene, for those waiting in view (kept last first).
  FWaiting.clear();
  for (TQuelda* q = mat->FirstChild(); q; q = mat->NextInTree(q)) {
    const auto* picture = dynamic_cast<const TQldViPack*>(q);
    if (picture && picture->IsVisible() && Overlap(q->BoundsInF(mat), view) && picture->AwaitsPixels())
      FWaiting.emplace_back(q);
  }
  // Reversing puts the first picture found at the back, where pop_back() is cheap: a walk finding
  // A, B, C stores C, B, A, so A is asked first, then B.
  std::reverse(FWaiting.begin(), FWaiting.end());
  FWaitingView = view;
  FWaitingTree = TQuelda::TreeGeneration();
  FWaitingKnown = true;
  return !FWaiting.empty();
}

// ---- The window's menus and buttons ----------------------------------------------------------------

bool TFolderCanvasView::LoadLayoutFile(const std::string& FileName) { return FCanvas->LoadLayoutFile(FileName); }
std::string TFolderCanvasView::LayoutFileName() const { return FCanvas->LayoutFileName; }

void TFolderCanvasView::SetLayoutFileName(const std::string& Name, bool KeepScene) {
  FCanvas->SetLayoutFileName(Name, KeepScene);
}

// Returns null for a width or height of zero or less; otherwise the caller owns the image. The
// rectangle's right and bottom name the last pixel, so 640 by 480 is passed as 0, 0, 639, 479.
std::unique_ptr<TPixelMapRGB> TFolderCanvasView::RenderViewImage(int32_t Width, int32_t Height) {
  if (Width <= 0 || Height <= 0) return nullptr;
  return FCanvas->RenderViewImage(TRectF{0, 0, static_cast<double>(Width - 1), static_cast<double>(Height - 1)});
}

void TFolderCanvasView::SelectAll(bool On) { FCanvas->SelectAll(On); }
void TFolderCanvasView::SetCaptionsOfSelected(bool On) { FCanvas->SetCaptionsOfSelected(On); }

PictureFiles::TFailures TFolderCanvasView::CopySelectedFiles(const std::string& Destination, int32_t Mode,
                                                             const std::string& Extension) {
  return FCanvas->CopySelectedFiles(Destination, Mode, Extension);
}

PictureFiles::TFailures TFolderCanvasView::DeleteSelectedFiles(const std::string& Extension, bool WithBoardFolder) {
  return FCanvas->DeleteSelectedFiles(Extension, WithBoardFolder);
}

bool TFolderCanvasView::SelectedHaveBoardFolders() { return FCanvas->SelectedHaveBoardFolders(); }
PictureFiles::TFailures TFolderCanvasView::RotateSelected(int32_t Mode) { return FCanvas->RotateSelected(Mode); }
void TFolderCanvasView::GoHomePosition(bool Fit) { FCanvas->GoHomePosition(Fit); }
// Only marks the scene; the painting is left to a later update, whereas RefreshScreen() paints at
// once.
void TFolderCanvasView::RefreshRoot() { FCanvas->RefreshScene(); }
void TFolderCanvasView::ChainLinkPictures() { FCanvas->ChainLinkPictures(); }
void TFolderCanvasView::SaveVindleGraphXml() { FCanvas->SaveVindleGraphXml(); }
void TFolderCanvasView::SaveVindleCsv() { FCanvas->SaveVindleCsv(); }
bool TFolderCanvasView::CaptureOn() const { return FCanvas->CaptureOn; }
void TFolderCanvasView::SetCaptureOn(bool Value) { FCanvas->CaptureOn = Value; }

// Lists from the root, not just the floating mat, and without finishing a layout read, so it shows
// the tree as it stands. Each line ends in a newline, the last one too.
std::string TFolderCanvasView::TreeText() {
  TsText lines;
  FCanvas->Root->GetTreeLines(lines);
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

uint32_t TFolderCanvasView::BackColor() const { return FCanvas->Screen->BackColor; }
void TFolderCanvasView::SetBackColor(uint32_t Color) { FCanvas->Screen->SetBackColor(Color); }

// Without a scene painter the word is silently dropped, as it is in PainterItemCommand().
void TFolderCanvasView::PainterCommand(const std::string& Word) {
  if (IScenePainter* painter = FCanvas->ScenePainter()) painter->ExecCommand(Word);
}

void TFolderCanvasView::PainterItemCommand(const std::string& Word, TQuelda* Item) {
  if (IScenePainter* painter = FCanvas->ScenePainter()) painter->ExecItemCommand(Word, Item);
}

// ---- The pop-up menus' commands ----------------------------------------------------------------

PictureFiles::TFailures TFolderCanvasView::DuplicateFile(const std::string& FileName, bool WithText) {
  return FCanvas->DuplicateFile(FileName, WithText);
}

void TFolderCanvasView::MakeUiIcon(TQuelda* Item) { FCanvas->MakeUiIcon(Item); }
void TFolderCanvasView::SelectBranch(TQuelda* Item) { FCanvas->SelectBranch(Item); }
