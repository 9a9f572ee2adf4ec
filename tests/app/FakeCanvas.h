/*
 * Lets tests run the main window against a scripted canvas and web runner instead of real ones.
 * Many calls append their name, and often their arguments, to a Calls list whose order a test can
 * check, while plain state goes into public fields that getters read back. Tests steer the window
 * by setting such fields beforehand: fault texts make calls throw, and a queue feeds the growth
 * steps. MakeForm ties it together by giving the window a factory for the canvas and handing the
 * test a pointer to it.
 */
#pragma once
// Stand-ins for the main window's tests: a canvas that records every
// operation the window asks of it (as "Name" or "Name(argument)") and
// answers from fields the test sets, a web runner that records the same way,
// and the window factory that puts the canvas in.

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "app/FolderCanvas.h"
#include "app/Main.h"
#include "app/WebRunner.h"
#include "items/QueldaTree.h"
#include "tests/support/TestEnv.h"

// Two kinds of members live here: those that write to Calls, and those that only read or set a
// field, such as Tick, SetEase or SetBoxSize. For the second kind a test must look at the field,
// as Called gives 0.
class TRecordingCanvas final : public IFolderCanvas {
public:
  // Kept so that a test can invoke the callbacks itself and play the canvas's side towards the
  // window.
  void SetCallbacks(TCanvasCallbacks C) override { Callbacks = std::move(C); }
  void SetDefaultCommands(const std::string& L, const std::string& R) override {
    Log("SetDefaultCommands(" + L + "," + R + ")");
  }
  void SetHostView(IFolderCanvas*) override { Log("SetHostView"); }
  void SetLayoutMode(int32_t M) override { Log("SetLayoutMode(" + std::to_string(M) + ")"); }
  // The graph source is taken over as well, so GraphSourceUrl answers from the latest options and
  // an earlier SetGraphSourceUrl value is replaced.
  void SetFolderOptions(const TCanvasFolderOptions& O) override {
    Options = O;
    GraphSource = O.GraphSourceUrl;
    Log("SetFolderOptions");
  }
  void SetFolder(const std::string& F) override { Log("SetFolder(" + F + ")"); }
  void SetRaiseOnPress(bool V) override { Log(std::string("SetRaiseOnPress(") + (V ? "1" : "0") + ")"); }
  void PurgeMissingFiles() override { Log("PurgeMissingFiles"); }
  void PurgeDanglingLinks() override { Log("PurgeDanglingLinks"); }
  void AttachRootPainter() override { Log("AttachRootPainter"); }
  void ResetPainter() override { Log("ResetPainter"); }
  void RemoveSystemObjects() override { Log("RemoveSystemObjects"); }
  void SaveLayout() override {
    // Logged before the throw, so a save that fails still shows up in Calls. An empty SaveFault
    // means success.
    Log("SaveLayout");
    if (!SaveFault.empty()) throw std::runtime_error(SaveFault);
  }
  void WriteLayoutFile(const std::string& FileName) override {
    Log("WriteLayoutFile");
    // A real file is written, so code that reads or copies it afterwards finds content. The log
    // entry leaves out the file name.
    TestEnv::WriteFile(FileName, "scene of the recording canvas");
  }
  void PushLayout() override { Log("PushLayout"); }
  void PopLayout() override { Log("PopLayout"); }
  void ResetCanvas() override { Log("ResetCanvas"); }
  void UpdateFolderContents() override {
    Log("UpdateFolderContents");
    if (!UpdateFault.empty()) throw std::runtime_error(UpdateFault);
  }
  // Nothing in this class changes FramePending; the answer stays the same until the test sets it.
  bool FirstFramePending() override { return FramePending; }
  void SetRootVisible(bool V) override { Log(std::string("SetRootVisible(") + (V ? "1" : "0") + ")"); }
  // Each call uses up one entry of Growth. With Growth {true, false} and WaitAfterGrowth 5, the
  // first call sets Wait to 5 and returns true, the second returns false and leaves Wait alone,
  // and so does every later call on the empty queue.
  bool GrowStep(int32_t& Wait) override {
    Log("GrowStep");
    if (Growth.empty()) return false;
    const bool added = Growth.front();
    Growth.pop_front();
    if (added) Wait = WaitAfterGrowth;
    return added;
  }
  void LinkLeaves() override { Log("LinkLeaves"); }
  void ClearLeaves() override { Log("ClearLeaves"); }
  void PruneToLeaves() override { Log("PruneToLeaves"); }
  void Tick() override {
    ++Ticks;
    // Count is what TickCount reports and may be preset by a test, while Ticks counts the calls.
    // Both go up before a fault is thrown, so a failing tick is counted too.
    ++Count;
    if (!TickFault.empty()) throw std::runtime_error(TickFault);
  }
  void ZoomToAll() override { Log("ZoomToAll"); }
  void AutoZoomToAll() override { Log("AutoZoomToAll"); }
  void CameraStep() override { Log("CameraStep"); }
  void PhysicsStep(bool U) override { Log(std::string("PhysicsStep(") + (U ? "1" : "0") + ")"); }
  void PainterTick() override { Log("PainterTick"); }
  void UpdateScreen() override { Log("UpdateScreen"); }
  void CaptureMovieFrame() override { Log("CaptureMovieFrame"); }
  void PlaceLinkedBeside(TQuelda*, TQuelda*) override { Log("PlaceLinkedBeside"); }
  std::string GraphSourceUrl() const override { return GraphSource; }
  void SetGraphSourceUrl(const std::string& V) override {
    GraphSource = V;
    Log("SetGraphSourceUrl(" + V + ")");
  }
  std::string FolderTitle() const override { return Title; }
  void SetAnimateNewLinks(bool V) override { AnimateNewLinks = V; }
  void SetForceLinkAnimation(bool V) override { ForceLinkAnimation = V; }
  void SetEase(double V) override { EaseValue = V; }
  bool CameraMoving() const override { return Moving; }
  void SetCameraMoving(bool V) override { Moving = V; }
  int32_t TickCount() const override { return Count; }
  void SetArrangedAnew(bool V) override { ArrangedAnew = V; }
  void SetStopAdding(bool V) override { Log(std::string("SetStopAdding(") + (V ? "1" : "0") + ")"); }
  int32_t CalmSweeps() const override { return Calm; }

  void ReloadFolder() override { Log("ReloadFolder"); }
  void SetMagnetsActive(bool On) override { Log(std::string("SetMagnetsActive(") + (On ? "1" : "0") + ")"); }
  void SetLinkForcesActive(bool On) override {
    Log(std::string("SetLinkForcesActive(") + (On ? "1" : "0") + ")");
  }
  std::string BuildVindleGraphXml() override {
    Log("BuildVindleGraphXml");
    return "<VindleGraph/>";
  }
  std::string BuildLinkListText() override {
    Log("BuildLinkListText");
    return "link a b";
  }
  void RemoveAllLinks() override { Log("RemoveAllLinks"); }
  void ShowAllPictures() override { Log("ShowAllPictures"); }
  void HideUnlinkedPictures() override { Log("HideUnlinkedPictures"); }
  void BringPicturesToFront() override { Log("BringPicturesToFront"); }
  // The result depends on the key alone, not on the scene: "k" gives "link k1 k2" and a line
  // break.
  std::string BuildKeyChainScript(const std::string& Key) override {
    Log("BuildKeyChainScript(" + Key + ")");
    return "link " + Key + "1 " + Key + "2\r\n";
  }
  std::string BuildEqualKeyChainScript(const std::string& K1, const std::string& K2) override {
    Log("BuildEqualKeyChainScript(" + K1 + "," + K2 + ")");
    return "link " + K1 + " " + K2 + "\r\n";
  }
  void ClearColorFrames() override { Log("ClearColorFrames"); }
  void ColorFramesByNdc() override { Log("ColorFramesByNdc"); }
  // The answer is the preset Hits, whatever the text; no item of Scene is looked at or selected.
  int32_t SelectByKeyText(const std::string& T) override {
    Log("SelectByKeyText(" + T + ")");
    return Hits;
  }
  bool LinkByIds(const std::string& A, const std::string& B) override {
    Log("LinkByIds(" + A + "," + B + ")");
    // True only when both ids are in Scene, so a test has to add the items first. No link is
    // created.
    return Scene->FindById(A) && Scene->FindById(B);
  }
  TQuelda* FindById(const std::string& Id) override { return Scene->FindById(Id); }
  bool IsPictureItem(const TQuelda* Item) const override {
    // A substring search over the whole description, which AddItem starts with "picture" or
    // "other". A null item is not a picture.
    return Item && Item->Description.find("picture") != std::string::npos;
  }
  bool AimAtScene() override {
    Log("AimAtScene");
    return SceneHasBounds;
  }
  // A null item is logged as "ZoomToItem()".
  void ZoomToItem(TQuelda* Item) override { Log("ZoomToItem(" + (Item ? Item->GetId() : std::string()) + ")"); }
  void RefreshScreen() override { Log("RefreshScreen"); }
  int32_t BoxWidth() const override { return BoxW; }
  int32_t BoxHeight() const override { return BoxH; }
  // Not logged; the new size is seen through BoxWidth and BoxHeight, which start at 80 by 80.
  void SetBoxSize(int32_t W, int32_t H) override {
    BoxW = W;
    BoxH = H;
  }
  void SetCellSize(int32_t W, int32_t H) override { Log("SetCellSize(" + std::to_string(W) + "," + std::to_string(H) + ")"); }
  bool LinkForcesOn() const override { return LinkForces; }
  void SetLinkForcesOn(bool V) override { LinkForces = V; }
  bool CircleAttraction() const override { return Circle; }
  void SetCircleAttraction(bool V) override { Circle = V; }
  bool OverlapOn() const override { return Overlap; }
  void SetOverlapOn(bool V) override { Overlap = V; }
  int32_t SpringMode() const override { return Springs; }
  void SetSpringMode(int32_t V) override { Springs = V; }
  double Ease() const override { return EaseValue; }

  // The menus' and buttons' operations.
  bool LoadLayoutFile(const std::string& F) override {
    // Reports success without opening the file, and leaves Layout as it was.
    Log("LoadLayoutFile(" + F + ")");
    return true;
  }
  std::string LayoutFileName() const override { return Layout; }
  void SetLayoutFileName(const std::string& N, bool Keep) override {
    Log("SetLayoutFileName(" + N + "," + (Keep ? "1" : "0") + ")");
    // LayoutFileName returns this from now on; Keep has no effect beyond the log entry.
    Layout = N;
  }
  void SelectAll(bool On) override { Log(std::string("SelectAll(") + (On ? "1" : "0") + ")"); }
  void SetCaptionsOfSelected(bool On) override {
    Log(std::string("SetCaptionsOfSelected(") + (On ? "1" : "0") + ")");
  }
  void GoHomePosition(bool Fit) override { Log(std::string("GoHomePosition(") + (Fit ? "1" : "0") + ")"); }
  void RefreshRoot() override { Log("RefreshRoot"); }
  void ChainLinkPictures() override { Log("ChainLinkPictures"); }
  void SaveVindleGraphXml() override { Log("SaveVindleGraphXml"); }
  void SaveVindleCsv() override { Log("SaveVindleCsv"); }
  bool CaptureOn() const override { return Capture; }
  void SetCaptureOn(bool V) override { Capture = V; }
  void PainterCommand(const std::string& W) override { Log("PainterCommand(" + W + ")"); }
  void PainterItemCommand(const std::string& W, TQuelda* I) override {
    // Items are logged here by Name, not by Id as in ZoomToItem, and a null item leaves the part
    // after the comma empty.
    Log("PainterItemCommand(" + W + "," + (I ? I->Name : std::string()) + ")");
  }
  std::string Layout = "quelda01.qld2";
  bool Capture = false;

  // A picture (Picture) or another item of the scene with this Id, its keys
  // as the "qldkeys" section of its description.
  TQuelda* AddItem(const std::string& Id, bool Picture, const std::string& Keys = {}) {
    // Made as a child of Scene, which is where FindById and LinkByIds search.
    TQuelda* q = Scene->NewChild<TQuelda>();
    q->SetId(Id);
    // Keys must end its own lines, as nothing is put between it and the closing tag: pass
    // "a=1\r\n", not "a=1".
    q->Description = std::string(Picture ? "picture" : "other") + "\r\n<qldkeys>\r\n" + Keys + "</qldkeys>";
    return q;
  }

  void Log(std::string S) { Calls.push_back(std::move(S)); }
  // How many times Name was called since the log was last cleared.
  int Called(const std::string& Name) const {
    int n = 0;
    // The whole entry is compared, arguments included: after SetFolder("/a"),
    // Called("SetFolder(/a)") is 1 but Called("SetFolder") is 0.
    for (const std::string& c : Calls) n += c == Name;
    return n;
  }

  TCanvasCallbacks Callbacks;
  TCanvasFolderOptions Options;
  std::vector<std::string> Calls;
  std::string GraphSource;
  std::string Title = "T";
  std::string SaveFault;
  std::string UpdateFault;
  bool FramePending = false;
  std::string TickFault;
  std::deque<bool> Growth;  // answers of GrowStep; false once empty
  int32_t WaitAfterGrowth = 0;
  int32_t Count = 0;        // TickCount
  int32_t Calm = 0;         // CalmSweeps
  int Ticks = 0;
  bool AnimateNewLinks = false;
  bool ForceLinkAnimation = false;
  // Starts true, so a test that finds false knows the window has called SetArrangedAnew(false).
  bool ArrangedAnew = true;
  bool Moving = false;
  double EaseValue = 0;
  TQueldaPtr Scene = TQuelda::New();
  int32_t Hits = 0;
  bool SceneHasBounds = true;
  int32_t BoxW = 80;
  int32_t BoxH = 80;
  bool LinkForces = true;
  bool Circle = false;
  bool Overlap = true;
  int32_t Springs = 0;
};

// Only the folder of a request goes into Calls; a test that cares about its other fields reads
// Last, which HandOver and Execute both overwrite. CanAutoRun leaves no entry and answers from
// CanRun.
class TRecordingWebRunner final : public IWebRunner {
public:
  void ShowMonitor() override { Calls.push_back("ShowMonitor"); }
  void HandOver(const TWebRunRequest& R) override {
    Calls.push_back("HandOver(" + R.Folder + ")");
    Last = R;
  }
  bool CanAutoRun() override { return CanRun; }
  void AutoRun() override { Calls.push_back("AutoRun"); }
  bool Execute(const TWebRunRequest& R) override {
    Calls.push_back("Execute(" + R.Folder + ")");
    Last = R;
    // Execute reports success every time, so this runner cannot play a failed or cancelled run.
    return true;
  }

  std::vector<std::string> Calls;
  TWebRunRequest Last;
  bool CanRun = true;
};

// A window whose canvas is a recording canvas, which Canvas points at.
inline std::unique_ptr<TAppForm> MakeForm(TRecordingCanvas*& Canvas, TClock Clock = {}) {
  TAppFormParts parts;
  // The lambda holds a reference to the caller's pointer, so that variable must still exist
  // whenever the window calls the factory.
  parts.MakeCanvas = [&Canvas](const TCanvasPlace&) {
    auto c = std::make_unique<TRecordingCanvas>();
    // The raw pointer is taken before ownership passes to the window through the unique_ptr. It
    // does not keep the canvas alive, so a test must not use it once the canvas is destroyed.
    Canvas = c.get();
    return c;
  };
  parts.Clock = std::move(Clock);
  return std::make_unique<TAppForm>(std::move(parts));
}
