// TAppForm: the 10 ms main timer and the automatic web run.
//
// Time is counted in ticks (one timer event) and passes (one run of the
// work branch, on every other tick), never in wall-clock time.

#include <QLabel>
#include <QTimer>
#include <QToolButton>
#include <cstdio>

#include "app/Main.h"
#include "foundation/Low.h"
#include "foundation/QldIoLog.h"

namespace {

constexpr uint32_t OnlineIdle = 0x444444;  // dark grey
constexpr uint32_t OnlineBusy = 0x0000FF;  // red

} // namespace

void TAppForm::Timer1Timer() {
  try {
    if (!FirstTickDone) {
      FirstTickDone = true;
      BtnPanel->setVisible(Config.ShowButtons);
      FitButtonStrip();
      if (Config.AllScreen > 0) EnterAllScreen();
    }
    FView->Tick();
  } catch (const std::exception& e) {
    ReportTimerFault(e.what());
  } catch (...) {
    ReportTimerFault("unknown fault");
  }
  if (Paused) return;
  PollTicks += 1;
  if (InTimer) return;
  InTimer = true;
  try {
    TimerPass();
  } catch (const std::exception& e) {
    ReportTimerFault(e.what());
  } catch (...) {
    ReportTimerFault("unknown fault");
  }
  InTimer = false;
}

void TAppForm::ReportTimerFault(const std::string& What) {
  QldIo::LogLine("timer: " + What);
  std::fprintf(stderr, "quelda: timer: %s\n", What.c_str());
  ConsoleMessage("", "", What);
}

void TAppForm::TimerPass() {
  OddTick = !OddTick;
  if (!OddTick) {
    // A view that what came in on this tick completes is painted now.
    FView->UpdateScreenIfComplete();
    return;
  }
  // A time table that came opens what it names before the branches run.
  TakeTimeTableReply();
  if (!ScriptText.empty()) {
    if (ScriptWait < 1) RunScriptStep();
    else ScriptWait -= 1;
  } else if (FView->GraphSourceUrl().empty()) {
    FView->SetAnimateNewLinks(false);
    FView->SetForceLinkAnimation(false);
    PollCheck();
    AutoWebCountdown();
  } else {
    RemoteBranch();
  }
  if (Refreshing || SpeedButton9->isChecked()) {
    FView->SetEase(0.07);
    FView->AutoZoomToAll();
  }
  FView->CameraStep();
  const bool floating = SpeedButton12->isChecked();
  if (floating || GrowWait > 0 || ((OptFolder.AutoMakePages || OptFolder.AutoPushPages) && WebCountdown > 0))
    FView->PhysicsStep(OptFolder.UnTangleOn);
  if (SpeedButton3->isChecked()) FView->PainterTick();
  FView->UpdateScreen();
  if (floating || FView->CameraMoving()) FView->CaptureMovieFrame();
}

// A folder fed by a remote picture graph: growth by one leaf, and the
// periodic refresh.
void TAppForm::RemoteBranch() {
  FView->SetAnimateNewLinks(true);
  FView->SetForceLinkAnimation(Config.ZoomOnLink);
  if (GrowWait > 0) {
    // The growth waits while the layout settles.
    if (Refreshing || !OptFolder.UnTangleOn || FView->CalmSweeps() > 10) GrowWait -= 1;
    return;
  }
  if (FView->GrowStep(GrowWait)) {
    PollTicks = 0;
    RequestRefresh(false);
    LeafAdded = true;
    return;
  }
  if (Refreshing) {
    FView->LinkLeaves();
    Refreshing = false;
    GrowWait = LeafAdded ? 50 : 0;
    SetOnlineColor(OnlineIdle);
    FView->SetArrangedAnew(false);
    FView->ClearLeaves();
    FView->SetEase(0.1);
    FView->ZoomToAll();
    StatusText.clear();
    ConsoleMessage("cls", "", FView->FolderTitle() + " ●画面をクリックしてズームできます");
    LeafAdded = false;
  }
  if (FView->TickCount() > 30000 / TimerInterval && PollCheck()) {
    LeafAdded = false;
    FView->PruneToLeaves();
    SetOnlineColor(OnlineBusy);
    StatusText = "(取得中)";
    Refreshing = true;
  }
}

bool TAppForm::PollCheck() {
  if (PollTicks >= 0 && PollTicks > 20000 / TimerInterval) {
    PollTicks = 0;
    RequestRefresh(true);
    PollRemoteTimeTable();
  }
  if (!RefreshPending) return false;
  RefreshRounds += 1;
  if (RefreshRounds < 11) return false;
  // The first rescan after an opening, due while the folder is not yet shown
  // complete, runs once it is (or after OpeningRescanWait more passes): the
  // files it adds are the same a moment later, and the first frame does not
  // wait for it.
  if (OpeningRescan) {
    if (RefreshRounds < 11 + OpeningRescanWait && FView->FirstFramePending()) return false;
    OpeningRescan = false;
  }
  FView->SetStopAdding(false);
  FView->UpdateFolderContents();
  RequestRefresh(false);
  PollTicks = 0;
  return true;
}

void TAppForm::RequestRefresh(bool Flag) {
  RefreshPending = Flag;
  if (Flag) RefreshRounds = 0;
}

// ---- The automatic web run ------------------------------------------------------------------------

void TAppForm::LinksMade(TQuelda* From, TQuelda* To) {
  if (From && To) FView->PlaceLinkedBeside(From, To);
  WebCountdown = OptFolder.AutoMakePagesDelay;
}

void TAppForm::AutoWebCountdown() {
  if (WebCountdown <= 0) return;
  WebCountdown -= 1;
  auto run = [this] {
    MakeWebPagesAuto();
    if (OptFolder.Resume == 1) FView->SaveLayout();
  };
  if (OptFolder.QuickWebDelay > 0 && OptFolder.QuickWebDelay == OptFolder.AutoMakePagesDelay - WebCountdown) run();
  if (WebCountdown == 0) run();
}

void TAppForm::MakeWebPagesAuto() {
  if (!OptFolder.AutoMakePages && !OptFolder.AutoPushPages) return;
  if (!FWebRunner) {
    QldIo::LogLine("automatic web run skipped for " + Folder + ": there is no web page maker");
    return;
  }
  if (OptFolder.AutoMakePagesMonitor) FWebRunner->ShowMonitor();
  FWebRunner->HandOver(WebRunRequest());
  if (FWebRunner->CanAutoRun()) FWebRunner->AutoRun();
}

TWebRunRequest TAppForm::WebRunRequest() {
  TWebRunRequest request;
  request.Folder = Folder;
  request.OptFolder = OptFolder;
  request.Canvas = FView.get();
  request.OptHtml = &OptHtml;
  request.OptFtp = &OptFtp;
  return request;
}
