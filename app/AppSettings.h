#pragma once
// Application-wide settings: the window, start-up and picture-cache values
// of the settings file, the remote sources, default mouse commands and
// presentation switches of "config.qlc" and ".vindle" files, and the
// exchange of the application settings dialog. Plain records in, plain
// records out: the main window owns the records, hands in its current
// bounds and folder, and hands the cache values to the picture cache bank.
//
// Entry points for the main window:
// - start (FormCreate): Settings.Cash := the bank's values; ReadRegistry;
//   bank := Settings.Cash; ReadConfigFile.
// - exit (FormDestroy) and after the dialog's OK: Settings.Cash := the bank's
//   values; WriteRegistry (AcceptOptionDlg calls it itself).
// - settings menu "アプリケーション設定(&A)": FillOptionDlg, show the
//   dialog, on OK AcceptOptionDlg, then bank := Settings.Cash.
// - StartUp: ReadVindleFile for a ".vindle" file named on the command line.
//
// The settings file is $XDG_CONFIG_HOME/ORMIELAB/Quelda.ini, section
// [Velmoren]; a damaged or unreadable file follows the rules of UserFiles.

#include <cstdint>
#include <string>

#include "app/UserFiles.h"
#include "platform/WorkFolders.h"

namespace AppSettings {

enum class TWindowState : uint8_t { wsNormal = 0, wsMinimized = 1, wsMaximized = 2 };

// The main window's bounds and state as they are now.
struct TWindowBounds {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Width = 713;
  int32_t Height = 661;
  TWindowState State = TWindowState::wsNormal;
};

// The picture cache bank's four persisted values.
struct TCashSettings {
  bool UseSystemFolder = true;           // "CbUseThumbnailCash"
  std::string SubFolder = "_qldcache";   // "CbThumbnailSubDir"
  int32_t Quality = 75;                  // "CbThumbnailQuality"
  std::string SystemFolder;              // "CbSystemCashPath"
};
// The bank's own defaults: the values above, and the work folder + "/_cache".
TCashSettings DefaultCashSettings();

struct TAppSettings {
  TWindowState WStat = TWindowState::wsNormal;  // fixed start state
  int32_t WWidth = 713;                         // fixed start size
  int32_t WHeight = 661;
  bool StartupWindowResume = true;              // restore the bounds of the last exit
  TWindowState ResumeWStat = TWindowState::wsNormal;
  int32_t ResumeWidth = 713;
  int32_t ResumeHeight = 661;
  int32_t ResumeTop = 0;
  int32_t ResumeLeft = 0;
  int32_t FViewDocMargin = 200;                 // tool dock width of the full-screen host
  uint8_t StartingFolderMode = 1;               // 0 desktop, 1 last folder, 2 fixed folder
  std::string StartingFolder;
  TCashSettings Cash;
};

inline constexpr char kSettingsSection[] = "Velmoren";
// WorkFolders::SettingsFolder() + "/Quelda.ini".
std::string SettingsFileName();

// Reads every value, in the order WWidth, WHeight, WStat,
// StartupWindowResume, ResumeWidth, ResumeHeight, ResumeTop, ResumeLeft,
// ResumeWStat, FViewDocMargin, StartingFolderMode, StartingFolder, then the
// four cache values. A missing value takes its default: the current bounds
// and state for the sizes and positions, Settings.Cash as handed in (the
// bank's values) for the cache, and 0, true, 200, 1 and "" for the rest. A
// window state outside 0..2 reads as normal; a start-folder mode outside 0..2
// as 1.
UserFiles::TFileState ReadRegistry(TAppSettings& Settings, const TWindowBounds& Current);

// Writes WStat, WWidth, WHeight, StartupWindowResume, ResumeWStat (:= the
// current state), the four resume bounds (from the current bounds, except
// while maximised, when the bounds saved before stay), FViewDocMargin,
// StartingFolderMode, StartingFolder (in mode 1 first := CurrentFolder), then
// the four cache values; Settings follows what was written. Other keys and
// sections of the file stay. False, with the reason in Error, when the file
// was not written.
bool WriteRegistry(TAppSettings& Settings, const TWindowBounds& Current, const std::string& CurrentFolder,
                   std::string* Error = nullptr);

// ---- config.qlc and .vindle files ---------------------------------------------

// What the configuration file sets. Lines are name=value; names match
// without regard to ASCII case, the first line of a name wins, lines without
// "=" are ignored, values are taken as they stand.
struct TConfigValues {
  std::string RemoteVindle;     // remote picture graph opened at start
  std::string RemoteTimeTable;  // remote time table polled at start and later
  std::string DefaultLbCmd;     // default left- and right-button commands
  std::string DefaultRbCmd;
  int32_t AllScreen = 0;        // "AllScreen" 1, 2 or 3: full screen at the first tick; else 0
  bool ZoomOnLink = false;      // "ZoomOnLink" = "2"
  bool ShowButtons = false;     // "GP" = "1"
};

inline constexpr char kConfigFileName[] = "config.qlc";
// "config.qlc" in ProgramFolder when it exists there, else in the settings
// folder.
std::string ConfigFileName(const std::string& ProgramFolder = WorkFolders::ProgramFolder());
// Sets every field of Config from the configuration file; a missing file
// counts as empty (nothing reported), an unreadable one too (a log line).
void ReadConfigFile(TConfigValues& Config, const std::string& ProgramFolder = WorkFolders::ProgramFolder());
// When FileName exists: RemoteVindle and RemoteTimeTable := its values (an
// absent key gives ""); its other keys have no effect.
void ReadVindleFile(const std::string& FileName, TConfigValues& Config);

// ---- The application settings dialog ------------------------------------------

// What the dialog's controls hold.
struct TOptionDlgControls {
  bool SystemFolderButton = true;    // "サムネイルキャッシュをシステムフォルダに作る (&S)"
  bool SubFolderButton = false;      // "サムネイルキャッシュを個々のフォルダのサブフォルダに作る(&E)"
  std::string SubFolderEdit;         // "サブフォルダ名(&B)"
  int32_t QualityBar = 75;           // "サムネイルのJPegクオリティ"
  std::string SystemFolderEdit;      // the system cache folder
  uint8_t StartFolderButton = 1;     // 0 "デスクトップ", 1 "前回終了時のフォルダ", 2 "固定フォルダ"
  bool ResumeLayoutButton = true;    // "前回終了時のレイアウトを引き継ぐ"
  bool FixedLayoutButton = false;    // "固定"
  bool SetCurrentFolder = false;     // "現在のフォルダを固定フォルダに設定(&F)" was pressed
  bool SetCurrentSize = false;       // "現在のサイズとレイアウトを設定(&W)" was pressed
};

// Fills the controls from the settings and clears the two request flags.
void FillOptionDlg(const TAppSettings& Settings, TOptionDlgControls& Dlg);
// After OK: the cache values, the start-folder mode (in mode 2, with the
// folder request, StartingFolder := CurrentFolder), StartupWindowResume (when
// false, with the size request, WWidth, WHeight, WStat := the current ones),
// then WriteRegistry, whose result it returns.
bool AcceptOptionDlg(const TOptionDlgControls& Dlg, TAppSettings& Settings, const TWindowBounds& Current,
                     const std::string& CurrentFolder, std::string* Error = nullptr);

} // namespace AppSettings
