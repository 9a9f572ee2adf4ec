#pragma once
// The automatic web run as the main window sees it: the web dialog, shown
// as a monitor or not, takes the folder with its options and the canvas,
// tells whether a run can proceed (a main template, an output folder, and
// every FTP field when uploading), and runs (pages made when AutoMakePages,
// uploaded when AutoPushPages). While its window is shown the dialog keeps
// the main timer paused (TAppForm::SetPaused).

#include <string>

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
