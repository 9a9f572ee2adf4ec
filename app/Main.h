#pragma once
// TAppForm (unit Main): the main window. It hosts the folder canvas of the
// current folder in Panel5, the console memo and the button strip, owns the
// option records of the current folder and the 10 ms main timer, opens
// folders (local ones, new pools, remote mirrors and the folder a remote
// time table names) and saves what must be saved when it closes.
//
// The unit is split by concern: MainForm.cpp (panes, creation, activation,
// keys, start-up and shutdown), MainConsole.cpp (console output, console
// words, scripts and the splitting of "db.txt"), MainFolders.cpp (opening,
// leaving and refreshing folders, siblings, new pools, remote mirrors and
// the time table), MainTimer.cpp (the timer and the automatic web run),
// MainMenus.cpp (the menus, the tool buttons and the states the menus take
// as they open) and MainCommands.cpp (what their items and buttons do).
//
// Faults never leave a Qt event handler: a timer pass catches its own
// (daily log and console), a command shows its fault in a message box.
// Paths are absolute and nothing relies on the process's current folder;
// Folder is kept without a trailing "/".

#include <QMainWindow>
#include <QPointer>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/AppSettings.h"
#include "app/FolderCanvas.h"
#include "app/FolderOptions.h"
#include "app/WebRunner.h"
#include "canvas/PictureFiles.h"
#include "foundation/QldIoHttpTask.h"

class TDebugForm;
class TPixelMap;
class QFileSystemWatcher;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QSplitter;
class QStatusBar;
class QTimer;
class QToolButton;
class TFolderViewSite;
class TQuelda;
class TToolView;
namespace PopupMenu {
class TMenu;
}

class TItemMenu;
class TQldViPack;

using TClock = std::function<std::chrono::system_clock::time_point()>;

// What the window is made with; tests hand in stand-ins.
// The text of the running script, counting its changes: a step learns
// whether the lines it split are still those of the text from the count,
// without comparing the whole text (a step per line would cost the square
// of the script's length). The text changes only by assignment and clear.
class TScriptText {
public:
  TScriptText& operator=(std::string Text) {
    FText = std::move(Text);
    ++FChanges;
    return *this;
  }
  void clear() {
    FText.clear();
    ++FChanges;
  }
  bool empty() const { return FText.empty(); }
  const std::string& str() const { return FText; }
  uint64_t Changes() const { return FChanges; }
  friend bool operator==(const TScriptText& A, std::string_view B) { return A.FText == B; }

private:
  std::string FText;
  uint64_t FChanges = 0;
};

struct TAppFormParts {
  // Makes the canvas in Panel5; empty: the folder canvas.
  TCanvasFactory MakeCanvas;
  // The time of day (new pool names, the time table); empty: the system clock.
  TClock Clock;
  // Where "config.qlc" is looked for first; empty: the program's own folder.
  std::string ProgramFolder;
  // Makes each of the canvas's pop-up menus; empty: Qt menus.
  std::function<std::unique_ptr<PopupMenu::TMenu>()> MakeMenu;
};

class TAppForm : public QMainWindow {
public:
  // The timer's interval in milliseconds; the counts below are in its ticks.
  static constexpr int32_t TimerInterval = 10;
  // The passes past its usual delay that the rescan following an opening
  // waits at most for the folder to be first shown complete.
  static constexpr int32_t OpeningRescanWait = 100;

  // Makes the panes, then FormCreate.
  explicit TAppForm(TAppFormParts Parts = {}, QWidget* Parent = nullptr);
  // The canvas goes before the panes it lives on.
  ~TAppForm() override;

  // ---- Lifecycle ----------------------------------------------------------------------
  // Settings, configuration file, window bounds, the application-data
  // folder and the canvas; the timer stays off.
  void FormCreate();
  // Every activation: the console's height, then HideMenus.
  void FormActivate();
  // "!" asks to quit.
  void FormKeyPress(const QString& Text);
  // Pairs the main canvas with the tool console's and docks the tool
  // console's pane (both when given), and attaches the scene painter.
  void DockToolConsole(IFolderCanvas* ToolCanvas = nullptr, QWidget* ToolPanel = nullptr);
  // The same for the tool console Tool, whose pane then moves with the
  // full screen and whose folders the settings menu opens. The window keeps
  // handles to it that read nil once it is gone; its pane goes back to its
  // own place when the window goes first.
  void DockToolConsole(TToolView& Tool);
  // The command line (the arguments after the program's name) and the
  // start folder, once all forms exist.
  void StartUp(const std::vector<std::string>& Args);
  // Confirmation "プログラムを終了します"; Yes closes the window.
  void AskQuit();
  // Hides the six top-level menus and the button panels.
  void HideMenus();
  // The button strip's base as wide as its visible panels' widest button
  // (4 px, a sliver, when only the online bar is left): run after a panel of
  // the strip was shown or hidden.
  void FitButtonStrip();
  // Timer off, a refresh under way stopped (no file added after this),
  // LeaveFolder, WriteRegistry: each step runs even when one before
  // failed; failures go to the daily log and, unless Quietly, to a message
  // box. Runs once; the close event calls it.
  void Shutdown(bool Quietly = false);
  // Closes the window as the user would, without any message box (SIGINT,
  // SIGTERM).
  void CloseQuietly();

  std::string GetAppDataFolder() const;
  std::string ProgramFolder() const;
  // Writes the window, start-up and cache settings; false (Error told)
  // when the file was not written.
  bool WriteRegistry(std::string* Error = nullptr);

  // ---- Folders ------------------------------------------------------------------------------
  // Opens Path when it is a folder that can be read; false when nothing
  // opened. An unreadable folder is reported in a message box.
  bool OpenFolder(const std::string& Path);
  void SetFolder(const std::string& Path);
  // Saves the layout when the folder asks for it. Leaving never depends on
  // the save: when the layout cannot be written (a read-only or full
  // folder), the scene's text is kept in the work folder ("_unsaved"), and
  // the failure goes to the log and the console; the result then tells
  // what went wrong (empty when saved or not asked).
  std::string LeaveFolder();
  // A free name in the work folder's "_unsaved" for the scene of the folder
  // being left: the folder's name, the time and a number.
  std::string UnsavedLayoutPath() const;
  void RefreshFolder();
  std::string GetFolder() const { return Folder; }
  // The folder after (Next) or before the current one among its parent's
  // subfolders; empty when there is none.
  std::string SiblingFolder(bool Next) const;
  // Opens the mirror folder of a remote picture graph; false when nothing
  // opened (no address, a refused one, or the folder already shown).
  bool OpenRemoteFolder(const std::string& Address);
  // Asks for the time table: its fetch starts on a worker thread (unless
  // one is under way) and the window goes on; true when a fetch started.
  // The reply is taken on a later tick (TakeTimeTableReply).
  bool PollRemoteTimeTable();
  // When the time table's reply came: opens the graph the table names for
  // this minute; true when that opened a folder. A start-up that waited for
  // the table goes on (the remote graph, the start folder) when nothing
  // opened. Faults are logged, never raised. Every timer pass calls it.
  bool TakeTimeTableReply();
  // The time table's fetch under way, if any (tests wait for it).
  std::unique_ptr<QldIo::TFetchTask> TimeTableFetch;
  void ShellChangeNotifier1Change();
  // The folder commands of the file menu.
  void SelectFolderCommand();
  void SiblingPoolCommand(bool Next);
  void NewPoolCommand();
  // The path of a new pool at the clock's time.
  std::string NewPoolPath() const;

  // ---- Timer --------------------------------------------------------------------------------
  // One tick of the main timer.
  void Timer1Timer();
  bool PollCheck();
  void RequestRefresh(bool Flag);
  void AutoWebCountdown();
  void LinksMade(TQuelda* From, TQuelda* To);
  void MakeWebPagesAuto();
  // What the web dialog is handed: the folder, its options and the canvas.
  TWebRunRequest WebRunRequest();
  // Set by the web dialog while it is shown.
  void SetPaused(bool Value) { Paused = Value; }
  void SetWebRunner(IWebRunner* Runner) { FWebRunner = Runner; }

  // ---- The console and scripts (MainConsole.cpp) ---------------------------------------------
  // One line of the running script: LINK a b, LINKENDPROC, REMOVELINKS,
  // HIDEALONE, SIMON, SIMOFF, AUTOZOOMON, AUTOZOOMOFF, FALLIN; other words do
  // nothing. The script is split into lines once, not on every pass.
  void RunScriptStep();
  // Script := Text, from its first line, without a wait.
  void SetScript(const std::string& Text);
  // A message in the console: "cls" clears it first. While the canvas pane
  // is docked in the full-screen host, the host's memo takes it instead.
  void ConsoleMessage(const std::string& Command, const std::string& Name, const std::string& Text);
  static std::string DecodeEntities(const std::string& Text);
  // Enter (the form sees keys first) runs the console line before the
  // caret; the key still reaches the memo. Whether it was Enter.
  bool FormKeyDown(int Key);
  // One console line: its first word (case ignored) and the rest as its
  // argument; a word of no command zooms to the picture of that name.
  void RunConsoleLine(const std::string& Line);
  // The camera to the picture with Id Text (else Text + ".jpg", ".JPG").
  void ZoomToNamedItem(const std::string& Text);
  // Splits the folder's "db.txt" at its "■NAME" lines into files NAME of
  // the folder (a name given twice gets its last block). Only plain file
  // names are written, and never a picture or a file of the program's own
  // (OwnFiles); a file that is there already and holds other text goes to
  // the trash first, and stays (unwritten) when the trash does not take it.
  // Each file is written through a temporary file without waiting for the
  // disk, and the folder's file system is synced once at the end. Blocks
  // left out are told in the console and the daily log.
  void SpreadDb();
  // The arranged layout with boxes as wide as high and 10 % spacing.
  void FallInLayout();
  // A picture's keys in the console; nothing for other items.
  void ShowKeys(TQuelda* Item);
  void ShowKeysById(const std::string& Id);

  // What the full-screen host lends the console: whether the canvas pane
  // is docked in it, and its memo. Unset: the console is Memo1.
  struct TFullScreenSeam {
    std::function<bool()> CanvasDocked;
    QPlainTextEdit* Memo = nullptr;
  };
  void SetFullScreenSeam(TFullScreenSeam Seam) { FFullScreen = std::move(Seam); }

  // ---- The full-screen host, the settings dialogs, the version box and the tool
  // console's folders (MainForms.cpp) ---------------------------------------------------------
  // The canvas pane, the tool console's pane and the console's text pane
  // move into the host, shown maximised with its tool dock FViewDocMargin
  // wide; nothing when they are there already.
  void EnterFullScreenHost();
  // The panes go back; a tool dock left wider than 0 becomes
  // FViewDocMargin. Nothing when not in the full screen.
  void LeaveFullScreenHost();
  void ToggleFullScreenHost();
  // Whether the canvas pane is docked in the host.
  bool FullScreenDocked() const;
  // The full screen with the panes Config.AllScreen asks for (1: no right
  // pane, 2: no bottom pane, 3: neither); the button panel hidden.
  void EnterAllScreen();
  // The host's tool dock between 0 and 200 wide; FViewDocMargin follows.
  void ToggleHostToolDock();
  // The console's text between 0 and 200 high, here and in the host.
  void ToggleConsoleHeight();
  // The application settings dialog; on OK the settings are taken, written
  // and handed to the picture cache. Cancel changes nothing.
  void OptionDlgCommand();
  // The folder settings dialog; on OK the folder's options are taken,
  // written into its option file (only with a folder open; a file that was
  // not the folder's own becomes its own, without the output folder and FTP
  // settings it came with: FolderOptions::AcceptFolderDlg) and handed to the
  // canvas.
  void FolderDlgCommand();
  // The version box, modally.
  void AboutCommand();
  // The tool console shows the program's folder "tools" (N 1), "tools2" or
  // "tools3".
  void ToolsCommand(int N);
  TFolderViewSite* FullScreenHost() const { return FHost.get(); }
  TToolView* ToolConsole() const;

  // ---- Hooks filled by the commands ------------------------------------------------------------
  void ItemClick(TQuelda* Item);
  void WMDropFiles(const std::vector<std::string>& Files);


  // ---- Menus and buttons (MainMenus.cpp) ---------------------------------------------------
  // The states of a menu as it opens: "capture movie" marked from the
  // canvas; the crossbreeding menu's captions and enabled items.
  void EditMenuPopup();
  void GP1Popup();
  // Presses SpeedButton8 when floating, auto zoom and SpeedButton1 are all down.
  void SyncSelectButton();
  // "P": crossbreeding (unless KeepCrossbreeding) and floating released,
  // back from "linkedit.qld2" to the folder's own layout file.
  void LeaveLinkEdit(bool KeepCrossbreeding);
  // "L": from "quelda01.qld2" to "linkedit.qld2", then (unless OnlySwitch)
  // the link-edit arrangement.
  void EnterLinkEdit(bool OnlySwitch);
  // The link-edit arrangement: boxes as wide as high, 30 % spacing,
  // floating and auto zoom on, the whole scene, pictures chained by links.
  void LinkEditLayout();
  // Button "f": the link-edit arrangement while "linkedit.qld2" is shown.
  void SpeedButton21Click();

  // ---- Commands (MainCommands.cpp) -----------------------------------------------------------
  // The arranged layout: Box, the guide box's width in per cent of its
  // height, and Spacing, the room between pictures in per cent, both as
  // typed (not a number: 10 and -90). Refused with "設定エラー" (false) for a
  // box below 11 %, a spacing of -90 % or less, or sizes outside 1 to
  // 1,000,000; else the canvas lays the folder out anew.
  bool ApplyArrangedLayout(const std::string& Box, const std::string& Spacing);
  void ArrangedLayoutCommand();
  void LayoutOpenCommand();
  void LayoutSaveCommand();
  // The screen image: a numbered JPEG of 3000 x 3000 in the chosen folder.
  void ScreenImageCommand();
  // Saves the scene rendered at 3000 x 3000 under the first free numbered
  // name from FileName (whose base must end in digits) at quality 100; the
  // name saved, or empty (told in a message) when nothing was saved.
  std::string SaveScreenImage(const std::string& FileName);
  // A numbered name: Folder (with its "/"), Head, Number of at least Digits
  // digits, Ext (with its dot).
  struct TNumberedName {
    std::string Folder;
    std::string Head;
    int32_t Digits = 0;
    int32_t Number = 0;
    std::string Ext;
  };
  // The parts of FileName; false (told in a message) when its base does not
  // end in digits.
  static bool ScreenImageName(const std::string& FileName, TNumberedName& Name);
  // Picture saved by the extension under the first name from Name, counting
  // up, that no file has; the name is taken before the picture is written,
  // so no file is ever written over. The name, or empty (told) when nothing
  // was saved.
  static std::string SaveNumberedPicture(const TPixelMap& Picture, TNumberedName Name);
  void RegisterFileTypesCommand();
  void ToggleBorderless();
  void ToggleStatusBar();
  void SelectAllCommand(bool On);
  // Copy (Mode 0) or move (Mode 1) of the selected pictures with their
  // record files into a folder the user chooses.
  void CopySelectedCommand(int32_t Mode);
  void DeleteSelectedCommand();
  // Turns the selected pictures' files (1 right, 2 half, 3 left) after a
  // confirmation.
  void RotateSelectedCommand(int32_t Turn);
  void FixLayoutCommand();
  void OwnLayoutCommand();
  void HomePositionCommand();
  void PopLayoutCommand();
  void GraphXmlCommand();
  void GraphCsvCommand();
  void ToggleMovieCapture();
  void ShowTreeCommand();
  void CaptionsCommand(bool On);
  void BackColorCommand();
  void WebDialogCommand();
  // The crossbreeding buttons and the painter's.
  void SpeedButton3Click();
  void SpeedButton4Click();
  void SpeedButton5Click();
  void SpeedButton6Click();
  void SpeedButton7Click();
  void SpeedButton22Click();
  // A painter command word.
  void PainterCommand(const std::string& Word);
  // The files a command left where they were, with their reasons, in one
  // message; nothing when none stayed.
  static std::string FailuresText(const PictureFiles::TFailures& Failures);
  void ReportFailures(const PictureFiles::TFailures& Failures);

  // ---- Buttons ---------------------------------------------------------------------------------
  // Auto zoom: the canvas's CameraMoving follows the button.
  void SpeedButton9Click();
  // Floating mode.
  void SpeedButton12Click();

  // Runs a command of the user; its fault goes to a message box.
  void RunCommand(const std::function<void()>& Command);

  IFolderCanvas* View() const { return FView.get(); }
  QTimer* Timer() const { return Timer1; }

  // ---- The canvas's pop-up menus (MainPopups.cpp) ----------------------------------------------
  // Fills the four menus with their commands and the states they open with.
  void MakePopupMenus();
  // Turns the picture's file (1 right, 2 half, 3 left); only a file that
  // turned swaps the box's axes and has its cache made anew. A picture that
  // cannot turn is named in a message.
  void TurnPicture(TQldViPack& Picture, int32_t Turn);
  // After TConfirmDlg: the picture's file to the trash, then its cache
  // files and item, then (when asked) its record file and board folder.
  // When the trash will not take the file, the scene stays as it was and
  // the user reads "削除できませんでした".
  void DeletePicture(TQldViPack& Picture);
  // The same for a picture of Canvas (the tool console's too), whose record
  // file has the extension RecordExt (with its dot).
  void DeletePicture(TQldViPack& Picture, IFolderCanvas& Canvas, const std::string& RecordExt);

  // ---- Fields ---------------------------------------------------------------------------------
  std::string Folder;
  int32_t PollTicks = 0;
  int32_t GrowWait = 0;
  bool RefreshPending = false;
  int32_t RefreshRounds = 0;
  // Set by each opening until its first rescan runs: that rescan waits while
  // the canvas's first frame is pending (see PollCheck).
  bool OpeningRescan = false;
  bool OddTick = false;
  bool FirstTickDone = false;
  bool InTimer = false;
  FolderOptions::TOptFolder OptFolder;
  FolderOptions::TOptHtml OptHtml;
  FolderOptions::TOptFtp OptFtp;
  // The window, start-up and cache settings (StartupWindowResume, WWidth,
  // WHeight, WStat, the resume bounds, StartingFolderMode, StartingFolder,
  // FViewDocMargin).
  AppSettings::TAppSettings Settings;
  // The configuration file's values (RemoteTimeTable, RemoteVindle,
  // DefaultLbCmd, DefaultRbCmd, AllScreen, ShowButtons, ZoomOnLink).
  AppSettings::TConfigValues Config;
  std::string AppDataFolder;
  int32_t WebCountdown = -1;
  bool Paused = false;
  bool Refreshing = false;
  bool LeafAdded = false;
  TScriptText ScriptText;
  int32_t ScriptLine = 0;
  int32_t ScriptWait = 0;
  std::string StatusText;

  // ---- Panes --------------------------------------------------------------------------------------
  QWidget* FViewDocksite = nullptr;
  QWidget* FViewPanel = nullptr;  // moves intact into the full-screen host
  QWidget* Panel2 = nullptr;
  QWidget* Panel5 = nullptr;      // the canvas
  QWidget* BtnPanelBase = nullptr;
  QWidget* Panel3 = nullptr;
  QLabel* OnlinePanel = nullptr;
  QWidget* Panel4 = nullptr;
  QToolButton* SpeedButton9 = nullptr;   // auto zoom
  QToolButton* SpeedButton12 = nullptr;  // floating mode
  QWidget* BtnPanel = nullptr;           // Panel8
  QToolButton* SpeedButton1 = nullptr;   // whole view
  QToolButton* SpeedButton2 = nullptr;   // single pictures
  QToolButton* SpeedButton8 = nullptr;   // selection
  QToolButton* SpeedButton14 = nullptr;  // links
  QToolButton* SpeedButton16 = nullptr;  // edit
  QToolButton* SpeedButton3 = nullptr;   // crossbreeding
  QToolButton* SpeedButton4 = nullptr;
  QToolButton* SpeedButton5 = nullptr;
  QToolButton* SpeedButton6 = nullptr;
  QToolButton* SpeedButton7 = nullptr;
  QToolButton* SpeedButton10 = nullptr;  // next pool
  QToolButton* SpeedButton11 = nullptr;  // previous pool
  QToolButton* SpeedButton17 = nullptr;  // full-screen host
  QToolButton* SpeedButton18 = nullptr;  // the host's tool dock
  QToolButton* SpeedButton19 = nullptr;  // "P"
  QToolButton* SpeedButton20 = nullptr;  // "L"
  QToolButton* SpeedButton21 = nullptr;  // "f"
  QToolButton* SpeedButton22 = nullptr;  // "U"
  QToolButton* SpeedButton23 = nullptr;  // painter words
  QToolButton* SpeedButton24 = nullptr;
  QToolButton* SpeedButton25 = nullptr;
  QToolButton* SpeedButton26 = nullptr;
  QWidget* Panel1 = nullptr;             // hidden
  QWidget* ConsPanel = nullptr;
  QSplitter* ConsSplitter = nullptr;
  QWidget* tooldock = nullptr;
  QWidget* textdock = nullptr;
  QWidget* TextPanel = nullptr;          // moves intact into the full-screen host
  QPlainTextEdit* Memo1 = nullptr;
  QStatusBar* StatusBar = nullptr;
  QAction* movie1 = nullptr;
  // The crossbreeding menu: "交配開始" or "交配停止", the two display items,
  // the two phase items.
  QAction* GP1Cross = nullptr;
  QAction* GP1Pool = nullptr;
  QAction* GP1Links = nullptr;
  QAction* GP1All = nullptr;
  QAction* GP1Phase = nullptr;
  // The debug window with the scene's item tree; made when first shown.
  std::unique_ptr<TDebugForm> DebugForm;
  QMenu* FileMenu = nullptr;
  QMenu* ViewMenu = nullptr;
  QMenu* EditMenu = nullptr;
  QMenu* GraphMenu = nullptr;
  QMenu* SettingsMenu = nullptr;
  QMenu* GP1 = nullptr;
  std::unique_ptr<TItemMenu> PopupMenu1;  // group (the canvas's menus outlive it)
  std::unique_ptr<TItemMenu> PopupMenu3;  // picture
  std::unique_ptr<TItemMenu> PopupMenu4;  // link
  std::unique_ptr<TItemMenu> PopupMenu5;  // anchor
  QTimer* Timer1 = nullptr;
  QFileSystemWatcher* ShellChangeNotifier1 = nullptr;

protected:
  bool event(QEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  void closeEvent(QCloseEvent* Event) override;
  void dragEnterEvent(QDragEnterEvent* Event) override;
  void dropEvent(QDropEvent* Event) override;

private:
  void MakePanes();
  void MakeMenus();
  // The menus' items beyond the folder commands (MainMenus.cpp).
  void MakeMenuItems();
  void MakeButtons();
  // Presses or releases a button and runs its handler, as a click would.
  void PressButton(QToolButton* Button, bool Down, void (TAppForm::*Handler)());
  AppSettings::TWindowBounds CurrentBounds() const;
  void ApplyBounds();
  void SetOnlineColor(uint32_t Color);
  void TimerPass();
  void RemoteBranch();
  void ReportTimerFault(const std::string& What);
  int32_t MinuteNow() const;
  // What StartUp opens after the time table: the remote graph, else the
  // start folder (unless Opened, a folder of the command line).
  void StartUpRest(bool Opened);
  // The table's choice of the minute opened; false when nothing opened.
  bool OpenFromTimeTable(const std::string& Text);

  // A line of the console, as a notice of the window.
  void ConsoleLine(const std::string& Text);
  // The folder's file Name read whole into Text; false (told in the
  // console, Text untouched) when it cannot be read.
  bool ReadFolderText(const std::string& Name, std::string& Text);

  TFullScreenSeam FFullScreen;
  // The full-screen host, made with the window; the panes are home before
  // it goes.
  std::unique_ptr<TFolderViewSite> FHost;
  void MakeFullScreenHost();
  QPointer<TToolView> FToolView;
  QPointer<QWidget> FToolPanel;
  QPointer<QWidget> FToolSite;
  // Whether the canvas skips hidden files: as the folder's options were
  // when it opened (the dialog's change applies at the next opening).
  bool FCanvasSkipsHidden = true;
  // The canvas's folder options from OptFolder.
  TCanvasFolderOptions CanvasOptions() const;
  // Settings.Cash from the picture cache, and back.
  void CashFromBank();
  void CashToBank();
  // The lines of ScriptText (views into it) as split at its change
  // FScriptSplit.
  std::vector<std::string_view> FScriptLines;
  uint64_t FScriptSplit = 0;
  TAppFormParts FParts;
  std::unique_ptr<IFolderCanvas> FView;
  IWebRunner* FWebRunner = nullptr;
  bool FShutDown = false;
  // StartUp waits for the time table's reply before it goes on.
  bool FStartWaits = false;
  bool FStartOpened = false;
  bool FClosingQuietly = false;
};
