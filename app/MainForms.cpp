// TAppForm: the full-screen host and the panes that move into it, the
// settings dialogs, the version box and the tool console's folders.

#include <QLayout>
#include <QPlainTextEdit>
#include <QSplitter>
#include <algorithm>

#include "app/FolderCanvasView.h"
#include "app/Main.h"
#include "app/OptDlg.h"
#include "app/Panes.h"
#include "app/ToolCons.h"
#include "app/VDock.h"
#include "app/about2.h"
#include "app/foldersettings.h"
#include "foundation/QldIoLog.h"
#include "platform/Dialogs.h"

namespace {

// Pane becomes the only content of Site, shown. It takes the site's size
// before it shows, so the canvas on it draws once, at the size it keeps.
void Dock(QWidget* Pane, QWidget* Site) {
  if (!Pane || !Site || Pane->parentWidget() == Site) return;
  Pane->setParent(Site);
  Site->layout()->addWidget(Pane);
  Pane->setGeometry(Site->contentsRect());
  Pane->show();
}

// The second pane of a two-pane splitter takes Size, the first the rest.
void SetSecondSize(QSplitter* Splitter, int Size) {
  const QList<int> sizes = Splitter->sizes();
  int total = 0;
  for (int s : sizes) total += s;
  total = std::max(total, Size);
  Splitter->setSizes({total - Size, Size});
}

// The canvas paints nothing while its pane moves and takes its new size,
// then once, at the size it keeps.
class TPaintOnceAfter {
public:
  explicit TPaintOnceAfter(IFolderCanvas* Canvas) : FCanvas(Canvas) {
    if (FCanvas) FCanvas->HoldUpdates(true);
  }
  ~TPaintOnceAfter() {
    if (!FCanvas) return;
    FCanvas->HoldUpdates(false);
    try {
      FCanvas->UpdateScreen();
    } catch (...) {
      QldIo::LogLine("the canvas could not paint after moving");
    }
  }
  TPaintOnceAfter(const TPaintOnceAfter&) = delete;
  TPaintOnceAfter& operator=(const TPaintOnceAfter&) = delete;

private:
  IFolderCanvas* FCanvas;
};

} // namespace

// ---- The full-screen host ---------------------------------------------------------------------

void TAppForm::MakeFullScreenHost() {
  FHost = std::make_unique<TFolderViewSite>();
  FHost->OnLeave = [this] { RunCommand([this] { LeaveFullScreenHost(); }); };
  FHost->OnQuit = [this] { RunCommand([this] { AskQuit(); }); };
  SetFullScreenSeam({[this] { return FullScreenDocked(); }, FHost->Memo1});
}

void TAppForm::DockToolConsole(TToolView& Tool) {
  FToolView = &Tool;
  FToolPanel = Tool.ToolPanel.data();
  FToolSite = Tool.ToolSite;
  // The console's "ファイルを削除" is the window's delete of one picture, on
  // the console's canvas; a picture's record file there is its ".txt".
  TToolView* tool = &Tool;
  Tool.OnDeletePicture = [this, tool](TQldViPack& Picture) {
    RunCommand([&] { DeletePicture(Picture, tool->View(), ".txt"); });
  };
  DockToolConsole(&Tool.View(), Tool.ToolPanel.data());
}

bool TAppForm::FullScreenDocked() const { return FHost && FViewPanel->parentWidget() == FHost->ViewDock; }

void TAppForm::EnterFullScreenHost() {
  if (!FHost || FullScreenDocked()) return;
  const TPaintOnceAfter once(FView.get());
  FHost->showMaximized();
  FHost->layout()->activate();
  FHost->SetToolDockWidth(Settings.FViewDocMargin);
  Dock(FViewPanel, FHost->ViewDock);
  Dock(FToolPanel, FHost->ToolDock);
  Dock(TextPanel, FHost->textdock);
}

void TAppForm::LeaveFullScreenHost() {
  if (!FullScreenDocked()) return;
  const int dockWidth = FHost->ToolDockWidth();
  const TPaintOnceAfter once(FView.get());
  FHost->hide();
  Dock(FViewPanel, FViewDocksite);
  if (dockWidth > 0) Settings.FViewDocMargin = dockWidth;
  // The tool console's pane lives in the window's console dock, where it
  // was docked at start; it goes back to the console only when the window
  // goes.
  Dock(FToolPanel, tooldock);
  Dock(TextPanel, textdock);
}

void TAppForm::ToggleFullScreenHost() {
  if (FullScreenDocked()) LeaveFullScreenHost();
  else EnterFullScreenHost();
}

void TAppForm::EnterAllScreen() {
  EnterFullScreenHost();
  if (!FHost) return;
  const int32_t mode = Config.AllScreen;
  if (mode == 1 || mode == 3) FHost->Panel1->hide();
  if (mode == 2 || mode == 3) FHost->Panel2->hide();
  BtnPanelBase->hide();
}

void TAppForm::ToggleHostToolDock() {
  Settings.FViewDocMargin = FHost->ToolDockWidth() > 0 ? 0 : 200;
  FHost->SetToolDockWidth(Settings.FViewDocMargin);
}

void TAppForm::ToggleConsoleHeight() {
  const int height = Panes::SecondSize(ConsSplitter) > 0 ? 0 : 200;
  SetSecondSize(ConsSplitter, height);
  SetSecondSize(FHost->Splitter2, height);
}

// ---- Settings dialogs and the version box ----------------------------------------------------------

void TAppForm::OptionDlgCommand() {
  CashFromBank();
  AppSettings::TOptionDlgControls controls;
  AppSettings::FillOptionDlg(Settings, controls);
  TOptionDlg dlg(this);
  dlg.SetControls(controls);
  if (dlg.exec() != QDialog::Accepted) return;
  std::string error;
  const bool written = AppSettings::AcceptOptionDlg(dlg.Controls(), Settings, CurrentBounds(), Folder, &error);
  CashToBank();
  if (!written) Dialogs::Warning("設定を保存できませんでした: " + error);
}

TCanvasFolderOptions TAppForm::CanvasOptions() const {
  TCanvasFolderOptions o;
  o.SkipHiddenFiles = FCanvasSkipsHidden;
  o.FolderType = OptFolder.FolderType;
  o.FolderTitle = OptFolder.FolderName;
  o.FolderId = OptFolder.FolderID;
  o.FolderDescription = OptFolder.FolderDescription;
  o.KeyFileName = OptFolder.Format;
  o.ExportDepthFirst = true;
  // A remote graph named by an option file that is not the folder's own
  // feeds nothing until the user saves the folder's settings.
  o.GraphSourceUrl = FolderOptions::OwnedBy(OptFolder, Folder) ? OptFolder.ReferentialWeb : std::string();
  return o;
}

void TAppForm::FolderDlgCommand() {
  TFolderDlg dlg(this);
  dlg.LoadOptions(OptFolder);
  if (dlg.exec() != QDialog::Accepted) return;
  std::string error;
  bool written = true;
  if (Folder.empty()) {
    // No folder: the options hold for now, and no file is written anywhere.
    dlg.StoreOptions(OptFolder);
  } else {
    written = FolderOptions::AcceptFolderDlg(dlg.Controls(), OptFolder, OptHtml, OptFtp, Folder, &error);
  }
  FView->SetRaiseOnPress(!OptFolder.FixZOrder);
  FView->SetFolderOptions(CanvasOptions());
  RequestRefresh(true);
  if (OptFolder.DelAbsentQld && !Folder.empty()) {
    FView->PurgeMissingFiles();
    FView->PurgeDanglingLinks();
  }
  if (!written) Dialogs::Warning("フォルダの設定を保存できませんでした: " + error);
}

void TAppForm::AboutCommand() {
  TAboutBox1 box(this);
  box.exec();
}

void TAppForm::ToolsCommand(int N) {
  if (!FToolView || N < 1 || N > 3) return;
  static constexpr const char* names[] = {"tools", "tools2", "tools3"};
  FToolView->OpenToolFolder(ProgramFolder() + "/" + names[N - 1]);
}

TToolView* TAppForm::ToolConsole() const { return FToolView.data(); }
