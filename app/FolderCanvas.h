#pragma once
// What the main window asks of the folder canvas that shows its folder: the
// narrow set of canvas operations and fields that opening folders, the main
// timer and the window's buttons use, named as the canvas names them. The
// main window holds its canvas through this interface only, so the canvas
// can be the folder canvas (app/FolderCanvasView.h) or a test's recording
// stand-in.
//
// Operations that a canvas does not have yet do nothing there. SaveLayout
// raises when the layout could not be written; the others report their
// faults themselves.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "canvas/PictureFiles.h"
#include "foundation/pixelmap.h"

class IWebCanvas;
class QWidget;
class TItemMenu;
class TQuelda;

// Where a canvas lives: the control it fills and the four pop-up menus its
// pointing operations open (group, link, anchor and picture menus). The
// menus are the window's and outlive the canvas.
struct TCanvasPlace {
  QWidget* Host = nullptr;
  TItemMenu* GroupMenu = nullptr;
  TItemMenu* LinkMenu = nullptr;
  TItemMenu* AnchorMenu = nullptr;
  TItemMenu* PictureMenu = nullptr;
};

// What the canvas reports to its window.
struct TCanvasCallbacks {
  // A click on an item.
  std::function<void(TQuelda* Item)> OnItemClick;
  // A console message: command ("cls" clears first), name and text.
  std::function<void(const std::string& Command, const std::string& Name, const std::string& Text)> OnConsoleMessage;
  // Links were made from side texts or a remote graph (also with two nils).
  std::function<void(TQuelda* From, TQuelda* To)> OnLinksMade;
};

// The folder's own settings that the canvas takes when a folder opens.
struct TCanvasFolderOptions {
  bool SkipHiddenFiles = true;
  std::string FolderType;
  std::string FolderTitle;
  std::string FolderId;
  std::string FolderDescription;
  std::string KeyFileName;
  bool ExportDepthFirst = true;
  std::string GraphSourceUrl;
};

class IFolderCanvas {
public:
  virtual ~IFolderCanvas() = default;

  // ---- Wiring --------------------------------------------------------------------------
  virtual void SetCallbacks(TCanvasCallbacks Callbacks) = 0;
  // The default commands of the left and right buttons.
  virtual void SetDefaultCommands(const std::string& LeftButton, const std::string& RightButton) = 0;
  // The paired canvas (the tool console's, and the other way round).
  virtual void SetHostView(IFolderCanvas* Other) = 0;

  // ---- The folder ----------------------------------------------------------------------
  // 0 an arranged layout, 1 the folder's own layout file.
  virtual void SetLayoutMode(int32_t Mode) = 0;
  virtual void SetFolderOptions(const TCanvasFolderOptions& Options) = 0;
  // Reads the folder's layout, or scans the folder and lays it out.
  virtual void SetFolder(const std::string& Folder) = 0;
  // Whether a picture slid with the mouse comes to the front.
  virtual void SetRaiseOnPress(bool Value) = 0;
  virtual void PurgeMissingFiles() = 0;
  virtual void PurgeDanglingLinks() = 0;
  virtual void AttachRootPainter() = 0;
  virtual void ResetPainter() = 0;
  virtual void RemoveSystemObjects() = 0;
  // Writes the folder's layout; raises when it could not be written.
  virtual void SaveLayout() = 0;
  // Writes the scene as a layout into FileName (its block only, the text
  // around it kept); raises when it could not be written.
  virtual void WriteLayoutFile(const std::string& FileName) = 0;
  virtual void PushLayout() = 0;
  virtual void PopLayout() = 0;
  // Empties the scene.
  virtual void ResetCanvas() = 0;
  // New files of a local folder, or the remote graph fetched again.
  virtual void UpdateFolderContents() = 0;
  virtual void SetRootVisible(bool Value) = 0;

  // ---- A folder fed by a remote picture graph ------------------------------------------
  // One growth step; true when it added a picture. It may set GrowWait, the
  // passes to wait before the next step.
  virtual bool GrowStep(int32_t& GrowWait) = 0;
  virtual void LinkLeaves() = 0;
  virtual void ClearLeaves() = 0;
  virtual void PruneToLeaves() = 0;

  // ---- Motion and painting, from the main timer ----------------------------------------
  // Every tick: steps the scene and counts TickCount up.
  virtual void Tick() = 0;
  virtual void ZoomToAll() = 0;
  virtual void AutoZoomToAll() = 0;
  virtual void CameraStep() = 0;
  virtual void PhysicsStep(bool UnTangle) = 0;
  virtual void PainterTick() = 0;
  // The viewport paints what became dirty.
  virtual void UpdateScreen() = 0;
  // On a tick without a pass: paints what became dirty only when it
  // completes the view (no picture in view waits for pixels, no layout is
  // being read or was put in place on this tick), so that the complete
  // frame does not wait for the next pass.
  virtual void UpdateScreenIfComplete() {}
  virtual void CaptureMovieFrame() = 0;
  // A picture linked from another is placed beside it (both pictures of
  // the folder; nothing for other items).
  virtual void PlaceLinkedBeside(TQuelda* From, TQuelda* To) = 0;

  // ---- Fields --------------------------------------------------------------------------
  // The remote picture graph that feeds the folder; empty for a local one.
  virtual std::string GraphSourceUrl() const = 0;
  virtual void SetGraphSourceUrl(const std::string& Value) = 0;
  virtual std::string FolderTitle() const = 0;
  virtual void SetAnimateNewLinks(bool Value) = 0;
  virtual void SetForceLinkAnimation(bool Value) = 0;
  virtual void SetEase(double Value) = 0;
  virtual bool CameraMoving() const = 0;
  virtual void SetCameraMoving(bool Value) = 0;
  // Ticks since the last press on the canvas; 1000000 once a folder opened.
  virtual int32_t TickCount() const = 0;
  virtual void SetArrangedAnew(bool Value) = 0;
  virtual void SetStopAdding(bool Value) = 0;
  // Untangling sweeps in a row that found no crossing.
  virtual int32_t CalmSweeps() const = 0;

  // ---- Console and script words (each as the canvas's operation of the same name) ------
  // Opens the folder again (after the layout mode changed).
  virtual void ReloadFolder() = 0;
  virtual void SetMagnetsActive(bool On) = 0;
  virtual void SetLinkForcesActive(bool On) = 0;
  virtual std::string BuildVindleGraphXml() = 0;
  // "link a b" lines, CR LF.
  virtual std::string BuildLinkListText() = 0;
  virtual void RemoveAllLinks() = 0;
  virtual void ShowAllPictures() = 0;
  virtual void HideUnlinkedPictures() = 0;
  virtual void BringPicturesToFront() = 0;
  // Chain scripts of "link" lines; both remove every link first.
  virtual std::string BuildKeyChainScript(const std::string& Key) = 0;
  virtual std::string BuildEqualKeyChainScript(const std::string& Key1, const std::string& Key2) = 0;
  virtual void ClearColorFrames() = 0;
  virtual void ColorFramesByNdc() = 0;
  // Selects the pictures whose keys hold Text; how many.
  virtual int32_t SelectByKeyText(const std::string& Text) = 0;
  // Links the picture FromId to ToId; false when either is missing.
  virtual bool LinkByIds(const std::string& FromId, const std::string& ToId) = 0;
  // The item of the scene with this Id (case ignored); nil when none.
  virtual TQuelda* FindById(const std::string& Id) = 0;
  // Whether Item is a picture of the folder.
  virtual bool IsPictureItem(const TQuelda* Item) const = 0;
  // The camera toward the whole scene; whether a target was set.
  virtual bool AimAtScene() = 0;
  virtual void ZoomToItem(TQuelda* Item) = 0;
  // The screen drawn again at once.
  virtual void RefreshScreen() = 0;

  virtual int32_t BoxWidth() const = 0;
  virtual int32_t BoxHeight() const = 0;
  virtual void SetBoxSize(int32_t Width, int32_t Height) = 0;
  virtual void SetCellSize(int32_t Width, int32_t Height) = 0;
  virtual bool LinkForcesOn() const = 0;
  virtual void SetLinkForcesOn(bool Value) = 0;
  virtual bool CircleAttraction() const = 0;
  virtual void SetCircleAttraction(bool Value) = 0;
  virtual bool OverlapOn() const = 0;
  virtual void SetOverlapOn(bool Value) = 0;
  // 0 or 1.
  virtual int32_t SpringMode() const = 0;
  virtual void SetSpringMode(int32_t Value) = 0;
  virtual double Ease() const = 0;

  // ---- The window's menus and buttons (each as the canvas's operation of the same name) --
  // Reads FileName as the layout; false when it could not be read.
  virtual bool LoadLayoutFile(const std::string& /*FileName*/) { return false; }
  virtual std::string LayoutFileName() const { return "quelda01.qld2"; }
  // Another layout file for the folder; the scene stays when KeepScene.
  virtual void SetLayoutFileName(const std::string& /*Name*/, bool /*KeepScene*/) {}
  // The visible scene rendered into a new picture of Width x Height; nil
  // when there is nothing to render.
  virtual std::unique_ptr<TPixelMapRGB> RenderViewImage(int32_t /*Width*/, int32_t /*Height*/) { return nullptr; }
  virtual void SelectAll(bool /*On*/) {}
  virtual void SetCaptionsOfSelected(bool /*On*/) {}
  // The picture operations return the files that stayed, with the reason.
  virtual PictureFiles::TFailures CopySelectedFiles(const std::string& /*Destination*/, int32_t /*Mode*/,
                                                    const std::string& /*Extension*/) {
    return {};
  }
  virtual PictureFiles::TFailures DeleteSelectedFiles(const std::string& /*Extension*/, bool /*WithBoardFolder*/) {
    return {};
  }
  virtual bool SelectedHaveBoardFolders() { return false; }
  virtual PictureFiles::TFailures RotateSelected(int32_t /*Mode*/) { return {}; }
  // The camera to the whole scene (at once unless Fit is false).
  virtual void GoHomePosition(bool /*Fit*/) {}
  // The scene's root refreshed (drawn again at the next update).
  virtual void RefreshRoot() {}
  virtual void ChainLinkPictures() {}
  // "vindlegraph.xml" and "vindle.csv" written into the folder.
  virtual void SaveVindleGraphXml() {}
  virtual void SaveVindleCsv() {}
  virtual bool CaptureOn() const { return false; }
  virtual void SetCaptureOn(bool /*Value*/) {}
  // The item-tree text of the scene's root, a line each.
  virtual std::string TreeText() { return std::string(); }
  // The screen's background colour (red in the lowest byte).
  virtual uint32_t BackColor() const { return 0xFFFFFF; }
  virtual void SetBackColor(uint32_t /*Color*/) {}
  // A word of the scene painter, with or without the item it is for;
  // nothing while the scene has no painter.
  virtual void PainterCommand(const std::string& /*Word*/) {}
  virtual void PainterItemCommand(const std::string& /*Word*/, TQuelda* /*Item*/) {}

  // Pictures in view that still wait for their pixels, or areas of the
  // screen still to paint, or a layout still being read (0: the screen
  // shows the folder as it is); for the start-up measurement.
  virtual int32_t PendingPictures() const { return 0; }
  // Whether PendingPictures is above 0, cheap enough to ask on every paint.
  virtual bool FirstFramePending() { return PendingPictures() > 0; }
  // While held (calls nest), the screen paints nothing and its dirty areas
  // add up; the next UpdateScreen after the last release paints them once.
  virtual void HoldUpdates(bool On) { (void)On; }
  // What the web dialog asks of the canvas (app/WebCanvas.h); nil for a
  // canvas that cannot be published.
  virtual IWebCanvas* WebCanvas() { return nullptr; }

  // ---- The pop-up menus' commands (each as the canvas's operation of the same name) ------
  // A copy of the picture FileName beside it under the first free numbered
  // name, with its side text when WithText; the files that stayed.
  virtual PictureFiles::TFailures DuplicateFile(const std::string& /*FileName*/, bool /*WithText*/) { return {}; }
  // An interface icon in place of the picture Item.
  virtual void MakeUiIcon(TQuelda* /*Item*/) {}
  // Item and every picture below it in the link graph selected.
  virtual void SelectBranch(TQuelda* /*Item*/) {}
};

// Makes the main window's canvas in its place.
using TCanvasFactory = std::function<std::unique_ptr<IFolderCanvas>(const TCanvasPlace& Place)>;
