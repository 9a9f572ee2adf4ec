#pragma once
// TFolderCanvasView: the main window's canvas, the folder canvas
// (TFolderView2) behind the narrow interface the window holds
// (app/FolderCanvas.h). It owns the canvas, made on the window's control
// with the window's four pop-up menus, and forwards each operation to the
// canvas operation of the same name. The wheel and the middle button move
// its view (app/CanvasNavigation.h). Besides, on every tick it takes the
// picture cache's finished levels in, and names each picture of its folder
// that turns out not to decode in the console, once:
// "画像を読み込めません: NAME".

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/CanvasNavigation.h"
#include "app/FolderCanvas.h"
#include "items/QueldaTree.h"

class TFolderView2;
class TFolderWebCanvas;
class TItemMenu;

class TFolderCanvasView final : public IFolderCanvas {
public:
  // The canvas fills Place.Host, which must be given; the menus given there
  // (not owned) must outlive this object.
  explicit TFolderCanvasView(const TCanvasPlace& Place);
  ~TFolderCanvasView() override;

  TFolderView2& Canvas() const { return *FCanvas; }
  IWebCanvas* WebCanvas() override;

  void SetCallbacks(TCanvasCallbacks Callbacks) override;
  void SetDefaultCommands(const std::string& LeftButton, const std::string& RightButton) override;
  // Pairs the canvases when Other is one of these; else unpairs.
  void SetHostView(IFolderCanvas* Other) override;
  void SetLayoutMode(int32_t Mode) override;
  void SetFolderOptions(const TCanvasFolderOptions& Options) override;
  void SetFolder(const std::string& Folder) override;
  void SetRaiseOnPress(bool Value) override;
  void PurgeMissingFiles() override;
  void PurgeDanglingLinks() override;
  void AttachRootPainter() override;
  void ResetPainter() override;
  void RemoveSystemObjects() override;
  void SaveLayout() override;
  void WriteLayoutFile(const std::string& FileName) override;
  void PushLayout() override;
  void PopLayout() override;
  void ResetCanvas() override;
  void UpdateFolderContents() override;
  // The floating mat shown or hidden.
  void SetRootVisible(bool Value) override;
  // The growth of a folder fed by a remote graph.
  bool GrowStep(int32_t& GrowWait) override;
  void LinkLeaves() override;
  void ClearLeaves() override;
  void PruneToLeaves() override;
  // The canvas's tick, then the picture cache's: the levels that came are
  // shown at the next update; pictures that do not decode are named.
  void Tick() override;
  void ZoomToAll() override;
  void AutoZoomToAll() override;
  void CameraStep() override;
  void PhysicsStep(bool UnTangle) override;
  void PainterTick() override;
  void UpdateScreen() override;
  void UpdateScreenIfComplete() override;
  void HoldUpdates(bool On) override;
  void CaptureMovieFrame() override;
  // To placed beside From, when both are pictures of the folder.
  void PlaceLinkedBeside(TQuelda* From, TQuelda* To) override;
  std::string GraphSourceUrl() const override;
  void SetGraphSourceUrl(const std::string& Value) override;
  std::string FolderTitle() const override;
  void SetAnimateNewLinks(bool Value) override;
  void SetForceLinkAnimation(bool Value) override;
  void SetEase(double Value) override;
  bool CameraMoving() const override;
  void SetCameraMoving(bool Value) override;
  int32_t TickCount() const override;
  void SetArrangedAnew(bool Value) override;
  void SetStopAdding(bool Value) override;
  int32_t CalmSweeps() const override;
  void ReloadFolder() override;
  void SetMagnetsActive(bool On) override;
  void SetLinkForcesActive(bool On) override;
  std::string BuildVindleGraphXml() override;
  std::string BuildLinkListText() override;
  void RemoveAllLinks() override;
  void ShowAllPictures() override;
  void HideUnlinkedPictures() override;
  void BringPicturesToFront() override;
  std::string BuildKeyChainScript(const std::string& Key) override;
  std::string BuildEqualKeyChainScript(const std::string& Key1, const std::string& Key2) override;
  void ClearColorFrames() override;
  void ColorFramesByNdc() override;
  int32_t SelectByKeyText(const std::string& Text) override;
  bool LinkByIds(const std::string& FromId, const std::string& ToId) override;
  TQuelda* FindById(const std::string& Id) override;
  bool IsPictureItem(const TQuelda* Item) const override;
  bool AimAtScene() override;
  void ZoomToItem(TQuelda* Item) override;
  void RefreshScreen() override;
  int32_t BoxWidth() const override;
  int32_t BoxHeight() const override;
  void SetBoxSize(int32_t Width, int32_t Height) override;
  void SetCellSize(int32_t Width, int32_t Height) override;
  bool LinkForcesOn() const override;
  void SetLinkForcesOn(bool Value) override;
  bool CircleAttraction() const override;
  void SetCircleAttraction(bool Value) override;
  bool OverlapOn() const override;
  void SetOverlapOn(bool Value) override;
  int32_t SpringMode() const override;
  void SetSpringMode(int32_t Value) override;
  double Ease() const override;
  bool LoadLayoutFile(const std::string& FileName) override;
  std::string LayoutFileName() const override;
  void SetLayoutFileName(const std::string& Name, bool KeepScene) override;
  std::unique_ptr<TPixelMapRGB> RenderViewImage(int32_t Width, int32_t Height) override;
  void SelectAll(bool On) override;
  void SetCaptionsOfSelected(bool On) override;
  PictureFiles::TFailures CopySelectedFiles(const std::string& Destination, int32_t Mode,
                                            const std::string& Extension) override;
  PictureFiles::TFailures DeleteSelectedFiles(const std::string& Extension, bool WithBoardFolder) override;
  bool SelectedHaveBoardFolders() override;
  PictureFiles::TFailures RotateSelected(int32_t Mode) override;
  void GoHomePosition(bool Fit) override;
  void RefreshRoot() override;
  void ChainLinkPictures() override;
  void SaveVindleGraphXml() override;
  void SaveVindleCsv() override;
  bool CaptureOn() const override;
  void SetCaptureOn(bool Value) override;
  std::string TreeText() override;
  uint32_t BackColor() const override;
  void SetBackColor(uint32_t Color) override;
  void PainterCommand(const std::string& Word) override;
  void PainterItemCommand(const std::string& Word, TQuelda* Item) override;
  // Pictures in view that may still get pixels they do not show yet, plus
  // 1 while the screen has areas to paint.
  int32_t PendingPictures() const override;
  // The pictures found waiting are kept and asked first, the first still
  // waiting answering at once; the whole scene is walked again only when
  // none of them waits any more, or the view or the tree changed.
  bool FirstFramePending() override;
  PictureFiles::TFailures DuplicateFile(const std::string& FileName, bool WithText) override;
  void MakeUiIcon(TQuelda* Item) override;
  void SelectBranch(TQuelda* Item) override;

private:
  // Pictures in view still waiting for pixels (FWaiting, see
  // FirstFramePending).
  bool PicturesWaitInView();
  std::vector<TQueldaRef> FWaiting;
  TRectF FWaitingView;
  uint64_t FWaitingTree = 0;
  bool FWaitingKnown = false;
  void ReportFailures(const std::set<std::string>& Sources);
  // The canvas with a layout read under way finished: for what works on
  // the whole scene (the opening's steps, the ticks, the camera and the
  // settings need none).
  TFolderView2& Scene();

  TCanvasCallbacks FCallbacks;
  std::unique_ptr<TFolderView2> FCanvas;
  std::unique_ptr<TFolderWebCanvas> FWebCanvas;
  // The wheel's zoom and the middle button's slide; goes before the canvas.
  std::unique_ptr<TCanvasNavigation> FNavigation;
  // Pictures already named as not decoding.
  std::set<std::string> FReported;
};
