// The main timer against a recording canvas and web runner: ticks and
// passes, the three branches, the refresh delay and re-poll, the opening's
// rescan waiting for the first complete frame, the automatic web countdown,
// the remote refresh states and faults inside a pass.

#include <gtest/gtest.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <QTimer>
#include <QToolButton>
#include <algorithm>

#include "app/Main.h"
#include "tests/app/AppTestEnv.h"
#include "tests/app/FakeCanvas.h"
#include "tests/support/PlatformFakes.h"
#include "tests/support/WidgetApp.h"

namespace {

class TimerTest : public AppTestEnv::SettingsTest {
protected:
  void SetUp() override {
    SettingsTest::SetUp();
    Form = MakeForm(Canvas);
    Canvas->Calls.clear();
  }
  void Ticks(int N) {
    for (int i = 0; i < N; ++i) Form->Timer1Timer();
  }
  // One pass: two ticks, the second of which runs the work branch.
  void Passes(int N) { Ticks(2 * N); }
  QColor Online() const { return Form->OnlinePanel->palette().color(QPalette::Window); }

  TFakeDialogs Dialogs;
  TRecordingCanvas* Canvas = nullptr;
  std::unique_ptr<TAppForm> Form;
};

TEST_F(TimerTest, EveryTickStepsTheCanvasAndEveryOtherTickRunsAPass) {
  Form->Config.ShowButtons = true;
  Ticks(5);
  EXPECT_EQ(Canvas->Ticks, 5);
  EXPECT_EQ(Canvas->Called("CameraStep"), 3);  // ticks 1, 3 and 5
  EXPECT_EQ(Canvas->Called("UpdateScreen"), 3);
  EXPECT_EQ(Form->PollTicks, 5);
  EXPECT_TRUE(Form->FirstTickDone);
  EXPECT_FALSE(Form->BtnPanel->isHidden());  // the first tick shows it as asked
  EXPECT_FALSE(Form->InTimer);

  // The first-tick work runs once: hidden later, it stays hidden.
  Form->BtnPanel->hide();
  Ticks(2);
  EXPECT_TRUE(Form->BtnPanel->isHidden());

  // Paused: only the canvas ticks; nothing is counted.
  Canvas->Calls.clear();
  Form->SetPaused(true);
  const int32_t polls = Form->PollTicks;
  const bool odd = Form->OddTick;
  Ticks(4);
  EXPECT_EQ(Canvas->Ticks, 11);
  EXPECT_EQ(Form->PollTicks, polls);
  EXPECT_EQ(Form->OddTick, odd);
  EXPECT_TRUE(Canvas->Calls.empty());

  // A tick that comes while a pass runs counts the poll ticks and stops.
  Form->SetPaused(false);
  Form->InTimer = true;
  Ticks(3);
  EXPECT_EQ(Canvas->Ticks, 14);
  EXPECT_EQ(Form->PollTicks, polls + 3);
  EXPECT_EQ(Form->OddTick, odd);
  EXPECT_TRUE(Canvas->Calls.empty());
  EXPECT_TRUE(Form->InTimer);  // not the tick's to release
}

TEST_F(TimerTest, APassRunsOneOfThreeBranches) {
  struct Case {
    const char* Name;
    std::string Script;
    std::string Graph;
    bool ZoomOnLink;
  };
  for (const Case& c : {Case{"script", "LINK a b\r\nSIMON", "", false}, Case{"local", "", "", false},
                        Case{"remote", "", "http://h/g.xml", true}}) {
    SCOPED_TRACE(c.Name);
    Canvas->Calls.clear();
    Canvas->AnimateNewLinks = !c.Graph.empty();
    Canvas->ForceLinkAnimation = true;
    Canvas->GraphSource = c.Graph;
    Form->Config.ZoomOnLink = c.ZoomOnLink;
    Form->ScriptText = c.Script;
    Form->ScriptLine = 0;
    Form->ScriptWait = 0;
    Form->RequestRefresh(true);
    Form->RefreshRounds = 10;  // a refresh is due at the next PollCheck
    Form->WebCountdown = 5;
    Form->OddTick = false;
    Form->Timer1Timer();

    const bool script = !c.Script.empty(), remote = !c.Graph.empty();
    EXPECT_EQ(Form->ScriptLine, script ? 1 : 0);
    EXPECT_EQ(Canvas->Called("UpdateFolderContents"), !script && !remote ? 1 : 0);
    EXPECT_EQ(Form->WebCountdown, !script && !remote ? 4 : 5);
    EXPECT_EQ(Canvas->Called("GrowStep"), remote ? 1 : 0);
    if (!script) {
      EXPECT_EQ(Canvas->AnimateNewLinks, remote);
      EXPECT_EQ(Canvas->ForceLinkAnimation, remote && c.ZoomOnLink);
    }
    // What follows the branch runs in every pass.
    EXPECT_EQ(Canvas->Called("CameraStep"), 1);
    EXPECT_EQ(Canvas->Called("UpdateScreen"), 1);
  }
}

TEST_F(TimerTest, AScriptWaitsItsPassesAndEndsAfterItsLastLine) {
  Form->ScriptText = "LINK a b\r\nLINK b c\r\nHIDEALONE\r\n";
  Form->ScriptLine = 0;
  Form->ScriptWait = 0;
  int passes = 0;
  while (!Form->ScriptText.empty() && passes < 100) {
    Passes(1);
    ++passes;
  }
  // Three lines and the pass that finds none left: each waits 0 to 2 passes.
  EXPECT_GE(passes, 4);
  EXPECT_LE(passes, 4 + 3 * 2);
  EXPECT_EQ(Form->ScriptLine, 4);
  EXPECT_EQ(Canvas->Called("UpdateFolderContents"), 0);  // no polling while it ran
}

TEST_F(TimerTest, ARefreshRunsElevenPassesAfterTheLastRequest) {
  Form->PollTicks = 0;
  Form->ShellChangeNotifier1Change();
  Passes(10);
  EXPECT_EQ(Canvas->Called("UpdateFolderContents"), 0);
  // Another change restarts the delay: a burst gives one refresh.
  Form->ShellChangeNotifier1Change();
  Passes(10);
  EXPECT_EQ(Canvas->Called("UpdateFolderContents"), 0);
  Passes(1);
  EXPECT_EQ(Canvas->Called("UpdateFolderContents"), 1);
  const auto stop = std::find(Canvas->Calls.begin(), Canvas->Calls.end(), "SetStopAdding(0)");
  const auto update = std::find(Canvas->Calls.begin(), Canvas->Calls.end(), "UpdateFolderContents");
  EXPECT_LT(stop, update);
  EXPECT_FALSE(Form->RefreshPending);
  EXPECT_EQ(Form->PollTicks, 1);  // reset in the pass, counted again by the tick after it
}

TEST_F(TimerTest, TheRescanAfterAnOpeningWaitsUntilTheFolderIsShownCompleteAndNoLonger) {
  // The pass the first frame is complete at (0: before the usual delay ends;
  // never: the wait's limit), and the pass the rescan runs at.
  constexpr int kNever = 1000;
  struct Case {
    int ShownAtPass;
    int RescanAtPass;
  };
  for (const Case c : {Case{0, 11}, Case{11, 11}, Case{25, 25}, Case{kNever, 11 + TAppForm::OpeningRescanWait}}) {
    SCOPED_TRACE(c.ShownAtPass);
    TestEnv::TempDir dir;
    ASSERT_TRUE(Form->OpenFolder(dir.Path().string()));
    Canvas->Calls.clear();
    Form->OddTick = false;
    int rescanAt = 0;
    for (int pass = 1; pass <= 11 + TAppForm::OpeningRescanWait + 5 && rescanAt == 0; ++pass) {
      Canvas->FramePending = pass < c.ShownAtPass;
      Passes(1);
      if (Canvas->Called("UpdateFolderContents") > 0) rescanAt = pass;
    }
    EXPECT_EQ(rescanAt, c.RescanAtPass);
    EXPECT_FALSE(Form->RefreshPending);
    EXPECT_EQ(Canvas->Called("UpdateFolderContents"), 1);

    // Later changes to the folder are looked at after the usual delay, shown
    // complete or not.
    Canvas->Calls.clear();
    Canvas->FramePending = true;
    Form->ShellChangeNotifier1Change();
    Passes(11);
    EXPECT_EQ(Canvas->Called("UpdateFolderContents"), 1);
  }
}

TEST_F(TimerTest, ThePollTicksBringAReRefreshAndAreNotCountedWhenNegative) {
  struct Case {
    int32_t PollTicks;
    bool Refreshes;
  };
  for (const Case& c : {Case{2000, false}, Case{2001, true}, Case{-5, false}}) {
    SCOPED_TRACE(c.PollTicks);
    Canvas->Calls.clear();
    Form->RequestRefresh(false);
    Form->PollTicks = c.PollTicks;
    EXPECT_FALSE(Form->PollCheck());
    EXPECT_EQ(Form->RefreshPending, c.Refreshes);
    EXPECT_EQ(Form->PollTicks, c.Refreshes ? 0 : c.PollTicks);
  }
}

TEST_F(TimerTest, ChangesToARemoteFolderRequestNoRefresh) {
  Canvas->GraphSource = "http://h/g.xml";
  Form->RequestRefresh(false);
  Form->ShellChangeNotifier1Change();
  EXPECT_FALSE(Form->RefreshPending);
  Canvas->GraphSource.clear();
  Form->ShellChangeNotifier1Change();
  EXPECT_TRUE(Form->RefreshPending);
}

// ---- The automatic web run ----------------------------------------------------------------

TEST_F(TimerTest, TheCountdownRunsTheQuickAndTheFullRun) {
  TRecordingWebRunner runner;
  Form->SetWebRunner(&runner);
  Form->Folder = "/pool";
  struct Case {
    int32_t Delay;
    int32_t Quick;
    std::vector<int32_t> RunsAt;  // the passes (from 1) that run
  };
  const Case cases[] = {
      {5, 2, {2, 5}},
      {5, 0, {5}},     // no quick run
      {5, 5, {5, 5}},  // both in the same pass
      {5, 9, {5}},     // a quick delay past the full one never comes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.Delay) + "/" + std::to_string(c.Quick));
    Form->OptFolder.AutoMakePages = true;
    Form->OptFolder.AutoMakePagesMonitor = false;
    Form->OptFolder.Resume = 1;
    Form->OptFolder.AutoMakePagesDelay = c.Delay;
    Form->OptFolder.QuickWebDelay = c.Quick;
    Form->LinksMade(nullptr, nullptr);
    EXPECT_EQ(Form->WebCountdown, c.Delay);
    std::vector<int32_t> runs;
    for (int32_t pass = 1; pass <= c.Delay + 3; ++pass) {
      runner.Calls.clear();
      Canvas->Calls.clear();
      Form->AutoWebCountdown();
      const auto n = std::count(runner.Calls.begin(), runner.Calls.end(), "AutoRun");
      EXPECT_EQ(Canvas->Called("SaveLayout"), n);  // each run saves the layout
      for (int i = 0; i < n; ++i) runs.push_back(pass);
    }
    EXPECT_EQ(runs, c.RunsAt);
    EXPECT_EQ(Form->WebCountdown, 0);
  }
  EXPECT_EQ(runner.Last.Folder, "/pool");
  EXPECT_EQ(runner.Last.Canvas, Canvas);
  EXPECT_EQ(runner.Last.OptHtml, &Form->OptHtml);
}

TEST_F(TimerTest, ALinkEventRestartsTheCountdown) {
  TRecordingWebRunner runner;
  Form->SetWebRunner(&runner);
  Form->OptFolder.AutoPushPages = true;
  Form->OptFolder.AutoMakePagesMonitor = true;
  Form->OptFolder.AutoMakePagesDelay = 4;
  Form->OptFolder.QuickWebDelay = 1;
  Form->OptFolder.Resume = 0;
  Form->LinksMade(nullptr, nullptr);
  Form->AutoWebCountdown();  // quick run
  Form->AutoWebCountdown();
  Form->LinksMade(nullptr, nullptr);  // back to 4
  EXPECT_EQ(Form->WebCountdown, 4);
  for (int i = 0; i < 4; ++i) Form->AutoWebCountdown();
  EXPECT_EQ(std::count(runner.Calls.begin(), runner.Calls.end(), "AutoRun"), 3);  // quick, quick again, full
  EXPECT_EQ(runner.Calls.front(), "ShowMonitor");  // shown before it is handed the folder
  EXPECT_EQ(Canvas->Called("SaveLayout"), 0);       // Resume 0
  // PlaceLinkedBeside only for two items.
  EXPECT_EQ(Canvas->Called("PlaceLinkedBeside"), 0);
}

TEST_F(TimerTest, ARunThatCannotProceedOrHasNothingToDoRunsNothing) {
  TRecordingWebRunner runner;
  runner.CanRun = false;
  Form->SetWebRunner(&runner);
  Form->OptFolder.AutoMakePages = true;
  Form->MakeWebPagesAuto();
  EXPECT_EQ(std::count(runner.Calls.begin(), runner.Calls.end(), "AutoRun"), 0);
  EXPECT_EQ(std::count(runner.Calls.begin(), runner.Calls.end(), "HandOver()"), 1);

  runner.Calls.clear();
  Form->OptFolder.AutoMakePages = false;
  Form->OptFolder.AutoPushPages = false;
  Form->MakeWebPagesAuto();
  EXPECT_TRUE(runner.Calls.empty());
}

TEST_F(TimerTest, WithoutAWebPageMakerARunIsSkippedWithALogLineAndTheLayoutStillSaved) {
  Form->Folder = "/some/pool";
  Form->OptFolder.AutoMakePages = true;
  Form->OptFolder.Resume = 1;
  Form->OptFolder.AutoMakePagesDelay = 1;
  Form->OptFolder.QuickWebDelay = 0;
  Form->LinksMade(nullptr, nullptr);
  Form->AutoWebCountdown();
  EXPECT_NE(AppTestEnv::LogText().find("automatic web run skipped for /some/pool"), std::string::npos);
  EXPECT_EQ(Canvas->Called("SaveLayout"), 1);
}

TEST_F(TimerTest, PhysicsRunsWhileFloatingGrowingOrARunIsPending) {
  struct Case {
    const char* Name;
    bool Floating;
    int32_t GrowWait;
    bool AutoMake;
    int32_t Countdown;
    bool Steps;
  };
  const Case cases[] = {
      {"idle", false, 0, false, -1, false},
      {"floating", true, 0, false, -1, true},
      {"growing", false, 3, false, -1, true},
      {"web run pending", false, 0, true, 7, true},
      {"countdown without a run", false, 0, false, 7, false},
      {"run done", false, 0, true, 0, false},
  };
  Canvas->GraphSource = "http://h/g.xml";  // the remote branch leaves WebCountdown alone
  Form->OptFolder.UnTangleOn = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Canvas->Calls.clear();
    Form->SpeedButton12->setChecked(c.Floating);
    Form->GrowWait = c.GrowWait;
    Form->OptFolder.AutoMakePages = c.AutoMake;
    Form->WebCountdown = c.Countdown;
    Form->OddTick = false;
    Form->Timer1Timer();
    EXPECT_EQ(Canvas->Called("PhysicsStep(0)"), c.Steps ? 1 : 0);
    EXPECT_EQ(Canvas->Called("CaptureMovieFrame"), c.Floating ? 1 : 0);
  }
}

// ---- A folder fed by a remote graph -------------------------------------------------------

TEST_F(TimerTest, ARemoteRefreshGoesFromIdleThroughGrowingBackToIdle) {
  Canvas->GraphSource = "http://h/g.xml";
  Canvas->Title = "Pool";
  Form->OptFolder.UnTangleOn = true;
  Form->Refreshing = false;

  // Idle, and the canvas was pressed lately: no refresh starts.
  Canvas->Count = 2999;  // 3000 once the tick counts it: not past the limit
  Form->RequestRefresh(true);
  Form->RefreshRounds = 10;
  Passes(1);
  EXPECT_FALSE(Form->Refreshing);
  EXPECT_EQ(Canvas->Called("UpdateFolderContents"), 0);

  // Long untouched: the due refresh starts.
  Canvas->Count = 1000000;
  Form->RequestRefresh(true);
  Form->RefreshRounds = 10;
  Passes(1);
  EXPECT_TRUE(Form->Refreshing);
  EXPECT_EQ(Canvas->Called("UpdateFolderContents"), 1);
  EXPECT_EQ(Canvas->Called("PruneToLeaves"), 1);
  EXPECT_EQ(Online(), QColor(255, 0, 0));
  EXPECT_EQ(Form->StatusText, "(取得中)");

  // Growing: two pictures come, each asking a wait of 2 passes.
  Canvas->Growth = {true, true};
  Canvas->WaitAfterGrowth = 2;
  Canvas->Calls.clear();
  Passes(1);
  EXPECT_TRUE(Form->LeafAdded);
  EXPECT_EQ(Form->GrowWait, 2);
  EXPECT_EQ(Form->PollTicks, 1);  // reset by the growth, counted by the next tick
  Passes(2);                      // the wait runs out while refreshing
  EXPECT_EQ(Form->GrowWait, 0);
  Passes(1);
  EXPECT_EQ(Canvas->Called("GrowStep"), 2);
  Form->GrowWait = 0;
  Canvas->Calls.clear();

  // Nothing more to add: back to idle, waiting 50 passes after the pictures came.
  Passes(1);
  EXPECT_FALSE(Form->Refreshing);
  EXPECT_FALSE(Form->LeafAdded);
  EXPECT_EQ(Form->GrowWait, 50);
  EXPECT_EQ(Canvas->Called("LinkLeaves"), 1);
  EXPECT_EQ(Canvas->Called("ClearLeaves"), 1);
  EXPECT_EQ(Canvas->Called("ZoomToAll"), 1);
  EXPECT_FALSE(Canvas->ArrangedAnew);
  EXPECT_EQ(Online(), QColor(0x44, 0x44, 0x44));
  EXPECT_EQ(Form->StatusText, "");
  EXPECT_EQ(Form->Memo1->toPlainText().toStdString(), "Pool ●画面をクリックしてズームできます\n");

  // While the layout settles (untangling, few calm sweeps) the wait holds.
  Canvas->Calm = 10;
  Passes(3);
  EXPECT_EQ(Form->GrowWait, 50);
  Canvas->Calm = 11;
  Passes(3);
  EXPECT_EQ(Form->GrowWait, 47);

  // A refresh that added nothing ends without a wait.
  Form->GrowWait = 0;
  Form->Refreshing = true;
  Form->LeafAdded = false;
  Passes(1);
  EXPECT_EQ(Form->GrowWait, 0);
}

TEST_F(TimerTest, TheRefreshAndZoomFollowTheAutoZoomButton) {
  Form->SpeedButton9->setChecked(true);
  Passes(1);
  EXPECT_EQ(Canvas->Called("AutoZoomToAll"), 1);
  EXPECT_DOUBLE_EQ(Canvas->EaseValue, 0.07);
  Form->SpeedButton9->setChecked(false);
  Canvas->Calls.clear();
  Passes(1);
  EXPECT_EQ(Canvas->Called("AutoZoomToAll"), 0);
  Form->SpeedButton3->setChecked(true);
  Passes(1);
  EXPECT_EQ(Canvas->Called("PainterTick"), 1);
}

// ---- Faults ---------------------------------------------------------------------------------

TEST_F(TimerTest, AFaultInAPassIsLoggedAndShownAndTheNextPassRuns) {
  Canvas->UpdateFault = "disk gone";
  Form->RequestRefresh(true);
  Form->RefreshRounds = 10;
  Passes(1);
  EXPECT_FALSE(Form->InTimer);
  EXPECT_NE(AppTestEnv::LogText().find("timer: disk gone"), std::string::npos);
  EXPECT_NE(Form->Memo1->toPlainText().toStdString().find("■disk gone"), std::string::npos);
  Canvas->UpdateFault.clear();
  Canvas->Calls.clear();
  Passes(1);
  EXPECT_EQ(Canvas->Called("CameraStep"), 1);

  // A fault of the canvas's tick stops neither the tick nor the pass.
  Canvas->TickFault = "tick fault";
  Canvas->Calls.clear();
  Passes(1);
  EXPECT_EQ(Canvas->Called("CameraStep"), 1);
  EXPECT_NE(AppTestEnv::LogText().find("timer: tick fault"), std::string::npos);
}

// ---- Buttons ----------------------------------------------------------------------------------

TEST_F(TimerTest, TheFloatingButtonPushesAndPopsTheLayout) {
  struct Case {
    bool Crossbreeding;
    bool Down;
    bool PopAfter;
    const char* Expected;  // the canvas call, or "" for none
    bool DownAfter;
  };
  const Case cases[] = {
      {false, true, true, "PushLayout", true},
      {false, false, true, "PopLayout", false},
      {false, false, false, "", false},
      {true, false, true, "", true},  // released while crossbreeding: pressed again
      {true, true, true, "PushLayout", true},
  };
  for (const Case& c : cases) {
    Canvas->Calls.clear();
    Form->PollTicks = 9;
    Form->SpeedButton3->setChecked(c.Crossbreeding);
    Form->SpeedButton12->setChecked(c.Down);
    Form->OptFolder.PopAfterFloating = c.PopAfter;
    Form->SpeedButton12Click();
    const std::vector<std::string> expected =
        *c.Expected ? std::vector<std::string>{c.Expected} : std::vector<std::string>{};
    EXPECT_EQ(Canvas->Calls, expected);
    EXPECT_EQ(Form->SpeedButton12->isChecked(), c.DownAfter);
    EXPECT_EQ(Form->PollTicks, c.Crossbreeding && !c.Down ? 9 : 0);
  }
  Form->SpeedButton9->setChecked(true);
  Form->SpeedButton9Click();
  EXPECT_TRUE(Canvas->Moving);
}

} // namespace
