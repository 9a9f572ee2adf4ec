#pragma once
// TPreviewCanvas: a simple view of a folder's pictures for the main window,
// used until the full folder canvas takes its place. It is an item view
// (TQueldaView) in its free mode: a primary drag pans, a secondary vertical
// drag zooms. The pictures of the folder (".jpg", ".jpeg", ".png", ".bmp",
// by name) are laid out on its floating mat in a grid of 80 x 80 boxes 90
// units apart and shown through the picture cache: each picture asks its
// cache pack, without waiting, for the level that fits its box at the
// screen's zoom, and takes the level in when the cache's tick reports it
// (Tick); zooming in asks for finer levels. A picture that does not
// decode shows the cache's placeholder and is named once in the console.
// ZoomToAll fits the whole grid into the control.
//
// It reads the folder and writes nothing into it: no layout is kept, and
// the operations of the full canvas that it lacks do nothing.

#include <memory>
#include <set>
#include <vector>
#include <string>

#include "app/FolderCanvas.h"
#include "items/QueldaTree.h"

class TPboxEx;
class TQueldaView;

class TPreviewCanvas final : public IFolderCanvas {
public:
  // The view fills Place.Host, which must be given.
  explicit TPreviewCanvas(const TCanvasPlace& Place);
  ~TPreviewCanvas() override;

  // The screen that shows the scene.
  TPboxEx& Screen() const;
  // The pictures on the grid.
  int32_t PictureCount() const;

  void SetCallbacks(TCanvasCallbacks Callbacks) override { FCallbacks = std::move(Callbacks); }
  void SetDefaultCommands(const std::string&, const std::string&) override {}
  void SetHostView(IFolderCanvas*) override {}
  void SetLayoutMode(int32_t) override {}
  void SetFolderOptions(const TCanvasFolderOptions& Options) override;
  void SetFolder(const std::string& Folder) override;
  void SetRaiseOnPress(bool) override {}
  void PurgeMissingFiles() override {}
  void PurgeDanglingLinks() override {}
  void AttachRootPainter() override {}
  void ResetPainter() override {}
  void RemoveSystemObjects() override {}
  void SaveLayout() override {}
  void PushLayout() override {}
  void PopLayout() override {}
  void ResetCanvas() override;
  // Adds the pictures that appeared in the folder, after the others.
  void UpdateFolderContents() override;
  void SetRootVisible(bool Value) override;
  bool GrowStep(int32_t&) override { return false; }
  void LinkLeaves() override {}
  void ClearLeaves() override {}
  void PruneToLeaves() override {}
  // Takes in the levels the cache finished, and counts the tick.
  void Tick() override;
  void ZoomToAll() override;
  void AutoZoomToAll() override { ZoomToAll(); }
  void CameraStep() override {}
  void PhysicsStep(bool) override {}
  void PainterTick() override {}
  void UpdateScreen() override;
  void CaptureMovieFrame() override {}
  void PlaceLinkedBeside(TQuelda*, TQuelda*) override {}
  std::string GraphSourceUrl() const override { return FGraphSourceUrl; }
  void SetGraphSourceUrl(const std::string& Value) override { FGraphSourceUrl = Value; }
  std::string FolderTitle() const override { return FFolderTitle; }
  void SetAnimateNewLinks(bool) override {}
  void SetForceLinkAnimation(bool) override {}
  void SetEase(double) override {}
  bool CameraMoving() const override { return FCameraMoving; }
  void SetCameraMoving(bool Value) override { FCameraMoving = Value; }
  int32_t TickCount() const override { return FTickCount; }
  void SetArrangedAnew(bool) override {}
  void SetStopAdding(bool) override {}
  int32_t CalmSweeps() const override { return 0; }
  // Pictures still waiting for their first level, or 1 while the screen
  // has areas to paint.
  int32_t PendingPictures() const override;

  static constexpr double CellSize = 90;
  static constexpr double BoxSize = 80;

private:
  void AddPicture(const std::string& Name);
  void RequestLevels();
  void PictureFailed(const std::string& Name);

  TCanvasCallbacks FCallbacks;
  std::unique_ptr<TQueldaView> FView;
  TQuelda* FMat = nullptr;  // the view's floating mat, which holds the grid
  std::string FFolder;
  std::string FGraphSourceUrl;
  std::string FFolderTitle;
  std::set<std::string> FNames;
  int32_t FColumns = 1;
  double FLevelZoom = 1;  // the zoom the levels were asked for
  int32_t FTickCount = 0;
  bool FCameraMoving = false;
};
