#pragma once
// The fixture of the tests that drive the main window as the program makes
// it, offscreen, on folders of pictures the test writes: a private settings
// folder, the units registered, fake dialogs that keep what they were asked,
// and ticks of the window's timer until what it shows has settled.

#include <gtest/gtest.h>

#include <QApplication>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/Main.h"
#include "app/Program.h"
#include "app/ToolCons.h"
#include "app/weblink.h"
#include "app/weblinkFtp.h"
#include "foundation/QldIoPictures.h"
#include "foundation/pixelmap.h"
#include "items/ImageCash.h"
#include "tests/app/AppTestEnv.h"
#include "tests/support/PlatformFakes.h"
#include "tests/support/TestEnv.h"

namespace AppTestEnv {

// A W x H picture in colour C with a corner in the opposite colour (so that
// every turn changes it), saved by its extension.
inline void SolidPicture(const std::string& Path, int32_t W, int32_t H, TColor C) {
  TPixelMapRGB m;
  m.SetSize(W, H);
  m.SetColor(C);
  m.Clear();
  m.SetColor(C ^ 0xFFFFFF);
  m.FillRect(0, 0, W / 4, H / 4);
  ASSERT_TRUE(QldIo::SavePixelMap(m, Path)) << Path;
}

class WindowFixture : public SettingsTest {
protected:
  void SetUp() override {
    SettingsTest::SetUp();
    Program::RegisterUnits();
  }
  void TearDown() override {
    Form.reset();
    SettingsTest::TearDown();
  }

  // A window made of Parts, shown (the panes take their sizes) and started
  // on Args.
  void Open(TAppFormParts Parts, const std::vector<std::string>& Args) {
    Form = std::make_unique<TAppForm>(std::move(Parts));
    Form->show();
    QApplication::processEvents();
    Form->StartUp(Args);
  }
  // Ticks until the camera rests and every picture is in and painted; waits
  // for the cache's workers, never for time.
  void TickUntilSettled() {
    for (int i = 0; i < 2000; ++i) {
      Form->Timer1Timer();
      if (!Form->View()->CameraMoving() && Form->View()->PendingPictures() == 0) return;
      if (Form->View()->PendingPictures() > 0) ImageCash::Bank().WaitForWork(5000);
    }
    ADD_FAILURE() << "the pictures never came";
  }

  TFakeDialogs Dialogs;
  TestEnv::TempDir Pictures;
  std::unique_ptr<TAppForm> Form;
};

// The program's forms as the program makes them: the main window with its
// tool console docked and the web dialog as its web runner, made on its
// first use (the timer paused while it is shown), the FTP page's waits
// skipped.
class ProgramFixture : public WindowFixture {
protected:
  void TearDown() override {
    CloseProgram();
    WindowFixture::TearDown();
  }
  // The forms, shown and started on Args.
  void OpenProgram(const std::vector<std::string>& Args) {
    Tool = std::make_unique<TToolView>();
    Form = std::make_unique<TAppForm>();
    Form->DockToolConsole(*Tool);
    WebRunner = Program::MakeWebRunner(*Form, [this](TWebDlg& Dialog) {
      Web = &Dialog;
      Dialog.FtpPage->Wait = [](int32_t) {};
    });
    Form->SetWebRunner(WebRunner.get());
    Form->show();
    QApplication::processEvents();
    Form->StartUp(Args);
  }
  void CloseProgram() {
    if (Form) Form->SetWebRunner(nullptr);
    Web = nullptr;
    WebRunner.reset();
    Form.reset();
    Tool.reset();
  }

  std::unique_ptr<TToolView> Tool;
  std::unique_ptr<TWebRunnerOnDemand> WebRunner;
  TWebDlg* Web = nullptr;  // the dialog, once made
};

} // namespace AppTestEnv
