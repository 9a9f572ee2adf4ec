#pragma once
// The automatic web run as the main window sees it: the web dialog, shown
// as a monitor or not, takes the folder with its options and the canvas,
// tells whether a run can proceed (a main template, an output folder, and
// every FTP field when uploading), and runs (pages made when AutoMakePages,
// uploaded when AutoPushPages). While its window is shown the dialog keeps
// the main timer paused (TAppForm::SetPaused). The program makes the
// dialog when the window first needs it (TWebRunnerOnDemand), so that its
// start pays nothing for a dialog most runs never show.

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "app/FolderOptions.h"

class IFolderCanvas;

struct TWebRunRequest {
  std::string Folder;
  FolderOptions::TOptFolder OptFolder;  // a copy
  IFolderCanvas* Canvas = nullptr;
  FolderOptions::TOptHtml* OptHtml = nullptr;  // the main window's records
  FolderOptions::TOptFtp* OptFtp = nullptr;
};

class IWebRunner {
public:
  virtual ~IWebRunner() = default;
  // Shows the dialog without blocking.
  virtual void ShowMonitor() = 0;
  virtual void HandOver(const TWebRunRequest& Request) = 0;
  virtual bool CanAutoRun() = 0;
  // Makes and uploads as the options say, then closes the dialog.
  virtual void AutoRun() = 0;
  // The dialog for the user, modally; whether the user chose OK.
  virtual bool Execute(const TWebRunRequest& /*Request*/) { return false; }
};

// A web runner made on its first use and kept from then on; every call
// goes to it.
class TWebRunnerOnDemand final : public IWebRunner {
public:
  using TMake = std::function<std::unique_ptr<IWebRunner>()>;
  explicit TWebRunnerOnDemand(TMake Make) : FMake(std::move(Make)) {}

  void ShowMonitor() override { Runner().ShowMonitor(); }
  void HandOver(const TWebRunRequest& Request) override { Runner().HandOver(Request); }
  bool CanAutoRun() override { return Runner().CanAutoRun(); }
  void AutoRun() override { Runner().AutoRun(); }
  bool Execute(const TWebRunRequest& Request) override { return Runner().Execute(Request); }

  // The runner, once made (null before its first use).
  IWebRunner* Made() const { return FRunner.get(); }

private:
  IWebRunner& Runner() {
    if (!FRunner) FRunner = FMake();
    if (!FRunner) throw std::runtime_error("the web dialog could not be made");
    return *FRunner;
  }

  TMake FMake;
  std::unique_ptr<IWebRunner> FRunner;
};
