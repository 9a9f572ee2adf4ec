// TAppForm: the panes, creation, activation, keys, the console, start-up
// and shutdown.

#include <QApplication>
#include <algorithm>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileSystemWatcher>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <filesystem>

#include "app/DebugForm.h"
#include "app/FileTypes.h"
#include "app/Main.h"
#include "app/FolderCanvasView.h"
#include "app/Panes.h"
#include "app/ToolCons.h"
#include "app/VDock.h"
#include "foundation/Low.h"
#include "foundation/QldIoFiles.h"
#include "foundation/QldIoLog.h"
#include "items/ImageCash.h"
#include "items/SimpleQueldeOps.h"
#include "platform/Dialogs.h"
#include "platform/PopupMenu.h"
#include "platform/WorkFolders.h"

using Panes::BareLayout;
using Panes::NewPane;

// ---- Panes ------------------------------------------------------------------------------------

TAppForm::TAppForm(TAppFormParts Parts, QWidget* Parent) : QMainWindow(Parent), FParts(std::move(Parts)) {
  setObjectName("AppForm");
  resize(713, 661);
  setMinimumSize(640, 480);
  // The order of these calls is fixed by what each one uses: the buttons go into the panes made
  // here, MakeMenuItems looks up the exit item that MakeMenus added, and FormCreate needs Panel5,
  // the status bar and the four popup menus.
  MakePanes();
  MakeButtons();
  FitButtonStrip();
  MakeFullScreenHost();
  MakeMenus();
  MakeMenuItems();
  // Only set up here, not started; StartUp starts it when a remote time table is configured and it
  // is not yet running.
  Timer1 = new QTimer(this);
  Timer1->setObjectName("Timer1");
  Timer1->setTimerType(Qt::PreciseTimer);
  Timer1->setInterval(TimerInterval);
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
  ShellChangeNotifier1 = new QFileSystemWatcher(this);
  ShellChangeNotifier1->setObjectName("ShellChangeNotifier1");
  connect(ShellChangeNotifier1, &QFileSystemWatcher::directoryChanged, this,
          [this](const QString&) { ShellChangeNotifier1Change(); });
  // The form sees keys before the focused control.
  qApp->installEventFilter(this);
  FormCreate();
}

TAppForm::~TAppForm() {
  // qApp is null once the application object is gone, and then there is no filter left to remove.
  if (qApp) qApp->removeEventFilter(this);
  // The panes come home before the host goes, and the tool console's pane
  // goes back to the console, which owns it.
  try {
    // A destructor must not let an exception out, so a fault is only logged. After a normal close
    // this does nothing, because Shutdown has already brought the panes home.
    LeaveFullScreenHost();
  } catch (...) {
    QldIo::LogLine("on closing: the full screen was not left");
  }
  // The handler captures this window, so it is cleared before a console that lives longer could
  // call it.
  if (FToolView) FToolView->OnDeletePicture = nullptr;
  // Qt deletes a widget's children with it, so without a new parent the console's pane would be
  // destroyed together with this window.
  if (FToolPanel && FToolSite) {
    FToolPanel->setParent(FToolSite);
    FToolSite->layout()->addWidget(FToolPanel);
  }
  // Both are released while the child panes, Panel5 among them, still exist; those go later, in
  // the base class destructor.
  FHost.reset();
  FView.reset();
}

void TAppForm::MakePanes() {
  auto* central = new QWidget(this);
  setCentralWidget(central);
  auto* row = BareLayout<QHBoxLayout>(central);

  // FViewPanel sits in a dock site of its own so that it can move to the full-screen host as a
  // whole, while FViewDocksite stays behind as the place it returns to. The stretch of 1 gives the
  // canvas side the width that the fixed strip and console pane leave over.
  FViewDocksite = NewPane(central, "FViewDocksite", 0xFFFFFF);
  row->addWidget(FViewDocksite, 1);
  FViewPanel = NewPane(FViewDocksite, "FViewPanel", 0xFFFFFF);
  BareLayout<QVBoxLayout>(FViewDocksite)->addWidget(FViewPanel);
  Panel2 = NewPane(FViewPanel, "Panel2", 0xFFFFFF);
  BareLayout<QVBoxLayout>(FViewPanel)->addWidget(Panel2);
  auto* panel2Row = BareLayout<QHBoxLayout>(Panel2);
  Panel5 = NewPane(Panel2, "Panel5", 0xFFFFFF);
  panel2Row->addWidget(Panel5, 1);

  // The button strip at the right of the canvas.
  BtnPanelBase = NewPane(Panel2, "BtnPanelBase", 0xF0F0F0);
  // A first width only; FitButtonStrip replaces it with what the visible buttons need.
  BtnPanelBase->setFixedWidth(22);
  panel2Row->addWidget(BtnPanelBase);
  auto* strip = BareLayout<QVBoxLayout>(BtnPanelBase);
  Panel3 = NewPane(BtnPanelBase, "Panel3", 0xF0F0F0);
  Panel3->setFixedHeight(41);
  OnlinePanel = new QLabel(Panel3);
  OnlinePanel->setObjectName("OnlinePanel");
  OnlinePanel->setFixedHeight(8);
  OnlinePanel->setAutoFillBackground(true);
  BareLayout<QVBoxLayout>(Panel3)->addWidget(OnlinePanel, 0, Qt::AlignTop);
  SetOnlineColor(0x808080);
  strip->addWidget(Panel3);
  Panel4 = NewPane(BtnPanelBase, "Panel4", 0xF0F0F0);
  Panel4->setFixedHeight(60);
  // The layout has to exist before MakeButtons runs, since NewButton adds a button to its parent's
  // layout only when there is one. BtnPanel gets its layout in MakeButtons itself.
  BareLayout<QVBoxLayout>(Panel4);
  strip->addWidget(Panel4);
  BtnPanel = NewPane(BtnPanelBase, "Panel8", 0xF0F0F0);
  strip->addWidget(BtnPanel, 1);

  // Hidden: the remaining tool buttons.
  Panel1 = NewPane(central, "Panel1", 0xF0F0F0);
  Panel1->hide();

  // The console pane at the right: the tool console's dock above the text.
  ConsPanel = NewPane(central, "ConsPanel", 0xF0F0F0);
  ConsPanel->setFixedWidth(185);
  row->addWidget(ConsPanel);
  ConsSplitter = new QSplitter(Qt::Vertical, ConsPanel);
  ConsSplitter->setObjectName("ConsSplitter");
  BareLayout<QVBoxLayout>(ConsPanel)->addWidget(ConsSplitter);
  // The dock starts empty but needs its layout now: DockToolConsole and Dock add to it without
  // testing for null.
  tooldock = NewPane(ConsSplitter, "tooldock", 0x000000);
  BareLayout<QVBoxLayout>(tooldock);
  textdock = NewPane(ConsSplitter, "textdock", 0xF0F0F0);
  // The order counts: FormActivate and ToggleConsoleHeight treat the second pane, textdock, as the
  // one whose size they set and give tooldock the rest.
  ConsSplitter->addWidget(tooldock);
  ConsSplitter->addWidget(textdock);
  // TextPanel is the part that moves to the full-screen host and back; textdock keeps its place in
  // the splitter.
  TextPanel = NewPane(textdock, "TextPanel", 0xF0F0F0);
  BareLayout<QVBoxLayout>(textdock)->addWidget(TextPanel);
  Memo1 = new QPlainTextEdit(TextPanel);
  Memo1->setObjectName("Memo1");
  BareLayout<QVBoxLayout>(TextPanel)->addWidget(Memo1);

  StatusBar = new QStatusBar(this);
  StatusBar->setObjectName("StatusBar");
  for (int w : {200, 200, 50}) {
    auto* panel = new QLabel(StatusBar);
    panel->setFixedWidth(w);
    StatusBar->addWidget(panel);
  }
  setStatusBar(StatusBar);
}

void TAppForm::MakeMenus() {
  QMenuBar* bar = menuBar();
  FileMenu = bar->addMenu(QStringLiteral("ファイル(&F)"));
  ViewMenu = bar->addMenu(QStringLiteral("表示(&V)"));
  EditMenu = bar->addMenu(QStringLiteral("編集"));
  GraphMenu = bar->addMenu(QStringLiteral("ヴィンドル(&L)"));
  SettingsMenu = bar->addMenu(QStringLiteral("設定(&S)"));
  GP1 = bar->addMenu(QStringLiteral("&GP"));
  GP1->menuAction()->setVisible(false);

  auto command = [this](QMenu* Menu, const char* Name, const char* Caption, std::function<void()> Run) {
    QAction* a = Menu->addAction(QString::fromUtf8(Caption));
    a->setObjectName(Name);
    // Run is captured by copy, because the connection outlives this helper and its arguments.
    connect(a, &QAction::triggered, this, [this, Run] { RunCommand(Run); });
  };
  command(FileMenu, "N77", "フォルダ選択", [this] { SelectFolderCommand(); });
  command(FileMenu, "N5", "次のプール", [this] { SiblingPoolCommand(true); });
  command(FileMenu, "N48", "前のプール", [this] { SiblingPoolCommand(false); });
  command(FileMenu, "N47", "新しいフォルダ（プール）作成", [this] { NewPoolCommand(); });
  FileMenu->addSeparator();
  // MakeMenuItems finds this item by its object name and inserts the later file commands in front
  // of it, so the name must stay the same in both places.
  command(FileMenu, "FileExitItem", "終了(&X)", [this] { close(); });
  command(ViewMenu, "N7", "最新の情報に更新(&R)", [this] { RefreshFolder(); });

  // Without a MakeMenu part, each TItemMenu is built on a null menu.
  auto menu = [this] { return std::make_unique<TItemMenu>(FParts.MakeMenu ? FParts.MakeMenu() : nullptr); };
  PopupMenu1 = menu();
  PopupMenu3 = menu();
  PopupMenu4 = menu();
  PopupMenu5 = menu();
  MakePopupMenus();
}

void TAppForm::SetOnlineColor(uint32_t Color) {
  QPalette pal = OnlinePanel->palette();
  // Red is in the lowest byte and blue in the third: 0x0000FF gives QColor(255, 0, 0), red, and
  // 0xFF0000 gives blue. The colour shows because MakePanes turned on the label's background fill.
  pal.setColor(QPalette::Window, QColor(Color & 0xFF, (Color >> 8) & 0xFF, (Color >> 16) & 0xFF));
  OnlinePanel->setPalette(pal);
}

// ---- Lifecycle -------------------------------------------------------------------------------

void TAppForm::FormCreate() {
  // Settings takes the bank's present values before the registry is read, and the result goes back
  // afterwards, so a value that the read leaves alone returns to the bank unchanged.
  CashFromBank();
  AppSettings::ReadRegistry(Settings, CurrentBounds());
  CashToBank();
  Config = AppSettings::TConfigValues{};
  AppSettings::ReadConfigFile(Config, ProgramFolder());
  ApplyBounds();

  AppDataFolder = GetAppDataFolder() + "/ormielab/velmoran";
  // With an error code the call does not throw, so start-up goes on even when the folder cannot be
  // made.
  std::error_code ec;
  std::filesystem::create_directories(AppDataFolder, ec);

  // The place gets plain pointers; the form keeps ownership of the menus, which must exist by now.
  // They are passed in the order 1, 4, 5, 3.
  const TCanvasPlace place{Panel5, PopupMenu1.get(), PopupMenu4.get(), PopupMenu5.get(), PopupMenu3.get()};
  FView = FParts.MakeCanvas ? FParts.MakeCanvas(place) : std::make_unique<TFolderCanvasView>(place);
  TCanvasCallbacks callbacks;
  // The callbacks capture this form, which owns the canvas and destroys it in its own destructor.
  callbacks.OnItemClick = [this](TQuelda* Item) { ItemClick(Item); };
  callbacks.OnConsoleMessage = [this](const std::string& C, const std::string& N, const std::string& T) {
    ConsoleMessage(C, N, T);
  };
  callbacks.OnLinksMade = [this](TQuelda* From, TQuelda* To) { LinksMade(From, To); };
  FView->SetCallbacks(std::move(callbacks));
  FView->SetDefaultCommands(Config.DefaultLbCmd, Config.DefaultRbCmd);

  setAcceptDrops(true);
  WebCountdown = -1;
  Paused = false;
  StatusBar->hide();
  GrowWait = 0;
  FirstTickDone = false;
}

AppSettings::TWindowBounds TAppForm::CurrentBounds() const {
  AppSettings::TWindowBounds b;
  // x() and y() include the window frame while width() and height() do not; move() and resize() in
  // ApplyBounds count the same way, so saved bounds come back without drifting.
  b.Left = x();
  b.Top = y();
  b.Width = width();
  b.Height = height();
  const Qt::WindowStates s = windowState();
  // The state is a set of flags, and a minimized window may also carry the maximized one.
  // Maximized is tested first, so such a window is recorded as maximized.
  b.State = s & Qt::WindowMaximized   ? AppSettings::TWindowState::wsMaximized
            : s & Qt::WindowMinimized ? AppSettings::TWindowState::wsMinimized
                                      : AppSettings::TWindowState::wsNormal;
  return b;
}

void TAppForm::ApplyBounds() {
  AppSettings::TWindowState state = Settings.WStat;
  // Resuming restores size, position and state; otherwise only the size and state are set and the
  // position is left alone. The minimum size still holds: a stored 500 x 400 becomes 640 x 480.
  if (Settings.StartupWindowResume) {
    resize(Settings.ResumeWidth, Settings.ResumeHeight);
    move(Settings.ResumeLeft, Settings.ResumeTop);
    state = Settings.ResumeWStat;
  } else {
    resize(Settings.WWidth, Settings.WHeight);
  }
  setWindowState(state == AppSettings::TWindowState::wsMaximized   ? Qt::WindowMaximized
                 : state == AppSettings::TWindowState::wsMinimized ? Qt::WindowMinimized
                                                                   : Qt::WindowNoState);
}

std::string TAppForm::GetAppDataFolder() const { return WorkFolders::AppDataFolder(); }

std::string TAppForm::ProgramFolder() const {
  return FParts.ProgramFolder.empty() ? WorkFolders::ProgramFolder() : FParts.ProgramFolder;
}

void TAppForm::CashFromBank() {
  const TCashBank& bank = ImageCash::Bank();
  Settings.Cash.UseSystemFolder = bank.UseSystemFolder;
  Settings.Cash.SubFolder = bank.SubFolder;
  Settings.Cash.Quality = bank.Quality();
  Settings.Cash.SystemFolder = bank.SystemFolder;
}

void TAppForm::CashToBank() {
  TCashBank& bank = ImageCash::Bank();
  bank.UseSystemFolder = Settings.Cash.UseSystemFolder;
  bank.SubFolder = Settings.Cash.SubFolder;
  bank.SetQuality(Settings.Cash.Quality);
  bank.SystemFolder = Settings.Cash.SystemFolder;
}

bool TAppForm::WriteRegistry(std::string* Error) {
  // The bank's values overwrite Settings.Cash before saving, so a change made only in
  // Settings.Cash, without CashToBank, does not reach the registry.
  CashFromBank();
  return AppSettings::WriteRegistry(Settings, CurrentBounds(), Folder, Error);
}

void TAppForm::DockToolConsole(IFolderCanvas* ToolCanvas, QWidget* ToolPanel) {
  // The two canvases are made known to each other, in both directions. FView is used without a
  // test, so this may run only after FormCreate.
  if (ToolCanvas) {
    FView->SetHostView(ToolCanvas);
    ToolCanvas->SetHostView(FView.get());
  }
  FView->AttachRootPainter();
  if (ToolPanel) {
    ToolPanel->setParent(tooldock);
    tooldock->layout()->addWidget(ToolPanel);
  }
}

bool TAppForm::event(QEvent* Event) {
  if (Event->type() == QEvent::WindowActivate) FormActivate();
  return QMainWindow::event(Event);
}

void TAppForm::FormActivate() {
  // This runs at each activation, not just the first, so a splitter the user has dragged gets its
  // text dock set to 300 again. A total of 661 gives 361 and 300; a total of 250 gives 0 and 250.
  // With no sizes yet, 361 and 300 serve as proportions, which the splitter scales to its real
  // height.
  const QList<int> sizes = ConsSplitter->sizes();
  const int total = sizes.size() == 2 ? sizes[0] + sizes[1] : 0;
  if (total > 0) ConsSplitter->setSizes({std::max(0, total - 300), std::min(300, total)});
  else ConsSplitter->setSizes({361, 300});
  HideMenus();
}

void TAppForm::HideMenus() {
  for (QMenu* m : {FileMenu, ViewMenu, EditMenu, GraphMenu, SettingsMenu, GP1}) m->menuAction()->setVisible(false);
  // A bar without a menu shown takes no room.
  menuBar()->hide();
  // With both button panels hidden, FitButtonStrip finds no button to measure and narrows the
  // strip to 4 pixels.
  BtnPanel->hide();
  Panel4->hide();
  FitButtonStrip();
}

void TAppForm::FitButtonStrip() {
  int width = 4;
  for (QWidget* panel : {BtnPanel, Panel4}) {
    // isHidden rather than !isVisible: before the window is first shown no pane is visible, yet
    // the constructor's call must still count the buttons. The widest minimum width wins, so
    // buttons of 22 and 30 give a strip of 30.
    if (panel->isHidden()) continue;
    for (QWidget* button : panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      width = std::max(width, button->minimumWidth());
  }
  BtnPanelBase->setFixedWidth(width);
}

bool TAppForm::eventFilter(QObject* Watched, QEvent* Event) {
  // The filter sits on the application and sees the events of all its objects. Qt also delivers
  // keys to window objects that are not widgets, and those are passed over here.
  if (Event->type() == QEvent::KeyPress && Watched->isWidgetType()) {
    // Once per key: where it is first delivered (this window's focused
    // control, or the window when none has the focus), not again on its way
    // up to the parents.
    QWidget* first = focusWidget() ? focusWidget() : this;
    if (Watched == first) {
      auto* key = static_cast<QKeyEvent*>(Event);
      // The handlers only watch: the event is not consumed, so the focused control still receives
      // the key afterwards.
      FormKeyDown(key->key());
      FormKeyPress(key->text());
    }
  }
  return QMainWindow::eventFilter(Watched, Event);
}

void TAppForm::FormKeyPress(const QString& Text) {
  // The typed text is compared, not a key code, so any key combination that produces the character
  // works.
  if (Text == QStringLiteral("!")) RunCommand([this] { AskQuit(); });
}

void TAppForm::AskQuit() {
  if (Dialogs::Confirm("プログラムを終了します")) close();
}

void TAppForm::closeEvent(QCloseEvent* Event) {
  // The event is accepted whatever Shutdown meets; a failed save is reported but does not keep the
  // window open.
  Shutdown(FClosingQuietly);
  Event->accept();
}

void TAppForm::CloseQuietly() {
  // The flag must be set before close(), since closeEvent reads it while close() is running.
  FClosingQuietly = true;
  close();
}

void TAppForm::Shutdown(bool Quietly) {
  // The flag is set before the work begins, so another close event, even one arriving while a step
  // or the warning box runs, does not save a second time.
  if (FShutDown) return;
  FShutDown = true;
  std::vector<std::string> faults;
  // Each step has its own try block, so a failed one is noted and the following ones still run; a
  // layout that cannot be saved does not cost the settings.
  auto step = [&faults](const char* What, const std::function<void()>& Run) {
    try {
      Run();
    } catch (const std::exception& e) {
      faults.push_back(std::string(What) + ": " + e.what());
    } catch (...) {
      faults.push_back(What);
    }
  };
  step("タイマーを止められませんでした", [this] { Timer1->stop(); });
  // A refresh whose events closed the window adds no file after this: the
  // layout saved below is the scene the program ends with.
  step("フォルダの更新を止められませんでした", [this] { FView->SetStopAdding(true); });
  // Before anything is torn down, and so that the settings take the host's
  // tool dock width.
  step("全画面を終了できませんでした", [this] { LeaveFullScreenHost(); });
  step("レイアウトを保存できませんでした", [this] {
    // LeaveFolder reports a fault as text, empty on success; throwing it puts it in the same list
    // as the other faults.
    if (std::string fault = LeaveFolder(); !fault.empty()) throw std::runtime_error(fault);
  });
  step("設定を保存できませんでした", [this] {
    std::string error;
    if (!WriteRegistry(&error)) throw std::runtime_error(error);
  });
  if (faults.empty()) return;
  std::string text;
  for (const std::string& f : faults) {
    QldIo::LogLine("on closing: " + f);
    text += f + "\n";
  }
  // The faults are logged in either case, and all of them share one box.
  if (!Quietly) Dialogs::Warning(text);
}

// ---- Commands and hooks ------------------------------------------------------------------------

void TAppForm::RunCommand(const std::function<void()>& Command) {
  // No exception may travel through Qt's event loop, so everything is caught here. The command has
  // finished when this returns, which is why callers can capture locals by reference.
  try {
    Command();
  } catch (const std::exception& e) {
    QldIo::LogLine(std::string("command failed: ") + e.what());
    Dialogs::Warning(e.what());
  } catch (...) {
    QldIo::LogLine("command failed");
    Dialogs::Warning("エラーが発生しました");
  }
}

void TAppForm::SpeedButton9Click() { FView->SetCameraMoving(SpeedButton9->isChecked()); }

void TAppForm::SpeedButton12Click() {
  // Floating cannot be switched off while SpeedButton3 is down: the button is pressed again and
  // the layout stays untouched. setChecked does not emit clicked, so this handler is not entered
  // again.
  if (SpeedButton3->isChecked() && !SpeedButton12->isChecked()) {
    SpeedButton12->setChecked(true);
    return;
  }
  PollTicks = 0;
  // Switching on pushes the layout; switching off pops it only if the folder's options ask for
  // that, otherwise the pictures stay where floating left them.
  if (SpeedButton12->isChecked()) FView->PushLayout();
  else if (OptFolder.PopAfterFloating) FView->PopLayout();
}

void TAppForm::dragEnterEvent(QDragEnterEvent* Event) {
  // Qt delivers a drop only if the drag was accepted on entering, so drags without URLs end here.
  if (Event->mimeData()->hasUrls()) Event->acceptProposedAction();
}

void TAppForm::dropEvent(QDropEvent* Event) {
  std::vector<std::string> files;
  // URLs that are not local files are skipped; if none is left, WMDropFiles gets an empty list.
  for (const QUrl& url : Event->mimeData()->urls())
    if (url.isLocalFile()) files.push_back(url.toLocalFile().toStdString());
  Event->acceptProposedAction();
  RunCommand([this, &files] { WMDropFiles(files); });
}

// ---- Start-up ------------------------------------------------------------------------------------

void TAppForm::StartUp(const std::vector<std::string>& Args) {
  // Set once the first argument names an existing file or folder, even if OpenFolder then failed
  // and RunCommand showed the fault; the start folder is skipped in that case too.
  bool opened = false;
  if (!Args.empty()) {
    // The first argument: a file opens its folder (a ".vindle" file also
    // names remote sources), a folder opens itself.
    std::error_code ec;
    const std::string first = QldIo::NormalFolderPath(Args[0]);
    if (!first.empty() && std::filesystem::is_regular_file(first, ec)) {
      RunCommand([&] { OpenFolder(std::filesystem::path(first).parent_path().string()); });
      // The file is read before the remote fields of Config are used below, so sources it names
      // take effect in this same start. Lower-casing lets ".VINDLE" match too.
      if (Low::LowerCase(QldIo::ExtractFileExt(first)) == ".vindle") AppSettings::ReadVindleFile(first, Config);
      opened = true;
    } else if (!first.empty() && std::filesystem::is_directory(first, ec)) {
      RunCommand([&] { OpenFolder(first); });
      opened = true;
    }
  }
  for (const std::string& arg : Args) {
    if (arg.empty() || arg[0] != '-') continue;
    // The case does not matter: "-btn1" becomes "BTN1". A lone "-" leaves an empty word, which
    // matches nothing.
    const std::string word = Low::UpperCase(std::string_view(arg).substr(1));
    if (word == "ASSOCIATE") {
      std::string error;
      if (!FileTypes::RegisterFileTypes(&error)) QldIo::LogLine("file types not registered: " + error);
    } else if (word == "BTN1") {
      Config.ShowButtons = true;
    }
  }
  // The first choice that opens something: the time table, the remote
  // graph, the start folder. The table's reply comes on a later tick; the
  // rest waits for it.
  if (PollRemoteTimeTable()) {
    // Keeps the outcome of the argument for the later tick that continues the start.
    FStartWaits = true;
    FStartOpened = opened;
  } else {
    StartUpRest(opened);
  }
  // The table is polled again from the timer, also while no folder is open.
  if (!Config.RemoteTimeTable.empty() && !Timer1->isActive()) Timer1->start();
}

void TAppForm::StartUpRest(bool Opened) {
  bool done = false;
  // A remote graph is tried even when an argument has opened a folder. If opening it throws, done
  // stays false and the start folder still gets its turn.
  if (!Config.RemoteVindle.empty()) RunCommand([&] { done = OpenRemoteFolder(Config.RemoteVindle); });
  if (!done && !Opened && (Settings.StartingFolderMode == 1 || Settings.StartingFolderMode == 2) &&
      !Settings.StartingFolder.empty())
    RunCommand([&] { OpenFolder(Settings.StartingFolder); });
}
