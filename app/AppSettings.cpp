/*
 * Carries settings between the ini file, plain records and the settings dialog, and reads the
 * name=value configuration files. ReadRegistry gives a missing key a fallback taken from the
 * current bounds, the caller's cache values or a constant, so the record must hold the cache
 * values before the call. The dialog's values go out through FillOptionDlg and come back through
 * AcceptOptionDlg, which ends in WriteRegistry. The caller owns the records passed in.
 */
#include "app/AppSettings.h"

#include <cerrno>
#include <system_error>

#include "foundation/Low.h"
#include "foundation/QldIoFiles.h"
#include "foundation/QldIoLog.h"
#include "foundation/QueldeText.h"

namespace AppSettings {

namespace {

constexpr const char* S = kSettingsSection;

// The range is tested before the cast, so a stored 3 or -1 gives wsNormal and not an enum value
// without a name.
TWindowState StateOf(int32_t Value) {
  return Value >= 0 && Value <= 2 ? static_cast<TWindowState>(Value) : TWindowState::wsNormal;
}

int32_t IntOf(TWindowState State) { return static_cast<int32_t>(State); }

bool IsFile(const std::string& FileName) { return QldIo::KindAt(FileName) == QldIo::TPathKind::File; }

// The text of a configuration-type file; empty when missing or unreadable.
std::string ConfigText(const std::string& FileName) {
  std::string bytes;
  if (int e = Low::ReadWholeFile(FileName, bytes)) {
    // A missing file is normal here and stays silent; other errors are logged. Both cases return
    // empty text, so callers need no error path.
    if (e != ENOENT && e != ENOTDIR)
      QldIo::LogLine("cannot read " + FileName + " (" + std::generic_category().message(e) + "): taken as empty");
    return std::string();
  }
  return Low::TextFromFileBytes(bytes);
}

} // namespace

TCashSettings DefaultCashSettings() {
  TCashSettings c;
  c.SystemFolder = WorkFolders::WorkFolder() + "/_cache";
  return c;
}

std::string SettingsFileName() { return WorkFolders::SettingsFolder() + "/Quelda.ini"; }

UserFiles::TFileState ReadRegistry(TAppSettings& Settings, const TWindowBounds& Current) {
  TIniFile ini;
  const UserFiles::TFileState state = UserFiles::LoadIni(SettingsFileName(), ini);
  TAppSettings& s = Settings;
  s.WWidth = ini.ReadInteger(S, "WWidth", Current.Width);
  s.WHeight = ini.ReadInteger(S, "WHeight", Current.Height);
  s.WStat = StateOf(ini.ReadInteger(S, "WStat", 0));
  s.StartupWindowResume = ini.ReadBool(S, "StartupWindowResume", true);
  s.ResumeWidth = ini.ReadInteger(S, "ResumeWidth", Current.Width);
  s.ResumeHeight = ini.ReadInteger(S, "ResumeHeight", Current.Height);
  s.ResumeTop = ini.ReadInteger(S, "ResumeTop", Current.Top);
  s.ResumeLeft = ini.ReadInteger(S, "ResumeLeft", Current.Left);
  s.ResumeWStat = StateOf(ini.ReadInteger(S, "ResumeWStat", 0));
  s.FViewDocMargin = ini.ReadInteger(S, "FViewDocMargin", 200);
  const int32_t mode = ini.ReadInteger(S, "StartingFolderMode", 1);
  // The test is made on the 32-bit value: 258 cast first would become 2 and pass as a fixed
  // folder, but here it gives 1.
  s.StartingFolderMode = static_cast<uint8_t>(mode >= 0 && mode <= 2 ? mode : 1);
  s.StartingFolder = ini.ReadString(S, "StartingFolder", "");
  // Each cache member is its own fallback, so a key absent from the file leaves the caller's value
  // as it was.
  s.Cash.UseSystemFolder = ini.ReadBool(S, "CbUseThumbnailCash", s.Cash.UseSystemFolder);
  s.Cash.SubFolder = ini.ReadString(S, "CbThumbnailSubDir", s.Cash.SubFolder);
  s.Cash.Quality = ini.ReadInteger(S, "CbThumbnailQuality", s.Cash.Quality);
  s.Cash.SystemFolder = ini.ReadString(S, "CbSystemCashPath", s.Cash.SystemFolder);
  return state;
}

bool WriteRegistry(TAppSettings& Settings, const TWindowBounds& Current, const std::string& CurrentFolder,
                   std::string* Error) {
  TAppSettings& s = Settings;
  s.ResumeWStat = Current.State;
  // Only the maximised state is left out, since its size is not the one to restore: with 900 saved
  // and a maximised width of 1920, ResumeWidth stays 900. Minimised windows do update the bounds.
  if (Current.State != TWindowState::wsMaximized) {
    s.ResumeWidth = Current.Width;
    s.ResumeHeight = Current.Height;
    s.ResumeTop = Current.Top;
    s.ResumeLeft = Current.Left;
  }
  // Modes 0 and 2 leave StartingFolder alone, so a fixed folder survives the folder changes of a
  // session.
  if (s.StartingFolderMode == 1) s.StartingFolder = CurrentFolder;
  const auto write = [&s, &Current](TIniFile& ini) {
    ini.WriteInteger(S, "WStat", IntOf(s.WStat));
    ini.WriteInteger(S, "WWidth", s.WWidth);
    ini.WriteInteger(S, "WHeight", s.WHeight);
    ini.WriteBool(S, "StartupWindowResume", s.StartupWindowResume);
    ini.WriteInteger(S, "ResumeWStat", IntOf(s.ResumeWStat));
    // A maximised window keeps the normal bounds saved before; only a file
    // without them gets the ones read at start, so the keys keep their order.
    const bool keep = Current.State == TWindowState::wsMaximized;
    const auto bound = [&](const char* Key, int32_t Value) {
      if (!keep || !ini.ValueExists(S, Key)) ini.WriteInteger(S, Key, Value);
    };
    bound("ResumeWidth", s.ResumeWidth);
    bound("ResumeHeight", s.ResumeHeight);
    bound("ResumeTop", s.ResumeTop);
    bound("ResumeLeft", s.ResumeLeft);
    ini.WriteInteger(S, "FViewDocMargin", s.FViewDocMargin);
    ini.WriteInteger(S, "StartingFolderMode", s.StartingFolderMode);
    ini.WriteString(S, "StartingFolder", s.StartingFolder);
    ini.WriteBool(S, "CbUseThumbnailCash", s.Cash.UseSystemFolder);
    ini.WriteString(S, "CbThumbnailSubDir", s.Cash.SubFolder);
    ini.WriteInteger(S, "CbThumbnailQuality", s.Cash.Quality);
    ini.WriteString(S, "CbSystemCashPath", s.Cash.SystemFolder);
  };
  return UserFiles::UpdateIni(SettingsFileName(), write, true, Error);
}

// ---- config.qlc and .vindle files ---------------------------------------------

std::string ConfigFileName(const std::string& ProgramFolder) {
  const std::string beside = ProgramFolder + "/" + kConfigFileName;
  // A file beside the program wins; when neither exists the settings folder's path is still
  // returned, and the reader takes it as empty.
  if (IsFile(beside)) return beside;
  return WorkFolders::SettingsFolder() + "/" + kConfigFileName;
}

void ReadConfigFile(TConfigValues& Config, const std::string& ProgramFolder) {
  const std::string text = ConfigText(ConfigFileName(ProgramFolder));
  const auto value = [&text](std::string_view Name) { return QueldeLow::ValueOf(text, Name); };
  Config.RemoteVindle = value("RemoteVindle");
  Config.RemoteTimeTable = value("RemoteTimeTable");
  Config.DefaultLbCmd = value("DefaultLbCmd");
  Config.DefaultRbCmd = value("DefaultRbCmd");
  const std::string all = value("AllScreen");
  // The whole value must be one digit: "2" gives 2, while "12" or an empty value gives 0.
  Config.AllScreen = (all == "1" || all == "2" || all == "3") ? all[0] - '0' : 0;
  Config.ZoomOnLink = value("ZoomOnLink") == "2";
  Config.ShowButtons = value("GP") == "1";
}

void ReadVindleFile(const std::string& FileName, TConfigValues& Config) {
  // A missing file leaves Config as it was, but an existing one that cannot be read counts as
  // empty and clears both fields.
  if (!IsFile(FileName)) return;
  const std::string text = ConfigText(FileName);
  Config.RemoteVindle = QueldeLow::ValueOf(text, "RemoteVindle");
  Config.RemoteTimeTable = QueldeLow::ValueOf(text, "RemoteTimeTable");
}

// ---- The application settings dialog ------------------------------------------

void FillOptionDlg(const TAppSettings& Settings, TOptionDlgControls& Dlg) {
  Dlg.SystemFolderButton = Settings.Cash.UseSystemFolder;
  Dlg.SubFolderButton = !Settings.Cash.UseSystemFolder;
  Dlg.SubFolderEdit = Settings.Cash.SubFolder;
  Dlg.QualityBar = Settings.Cash.Quality;
  Dlg.SystemFolderEdit = Settings.Cash.SystemFolder;
  Dlg.StartFolderButton = Settings.StartingFolderMode;
  Dlg.ResumeLayoutButton = Settings.StartupWindowResume;
  Dlg.FixedLayoutButton = !Settings.StartupWindowResume;
  // Cleared so that a request from an earlier use of the same record is not carried out again.
  Dlg.SetCurrentFolder = false;
  Dlg.SetCurrentSize = false;
}

bool AcceptOptionDlg(const TOptionDlgControls& Dlg, TAppSettings& Settings, const TWindowBounds& Current,
                     const std::string& CurrentFolder, std::string* Error) {
  TAppSettings& s = Settings;
  s.Cash.UseSystemFolder = Dlg.SystemFolderButton;
  s.Cash.SubFolder = Dlg.SubFolderEdit;
  s.Cash.Quality = Dlg.QualityBar;
  s.Cash.SystemFolder = Dlg.SystemFolderEdit;
  s.StartingFolderMode = Dlg.StartFolderButton <= 2 ? Dlg.StartFolderButton : 1;
  // The mode just accepted decides: a folder request pressed before switching to mode 0 or 1 has
  // no effect here.
  if (s.StartingFolderMode == 2 && Dlg.SetCurrentFolder) s.StartingFolder = CurrentFolder;
  s.StartupWindowResume = Dlg.ResumeLayoutButton;
  if (!s.StartupWindowResume && Dlg.SetCurrentSize) {
    s.WWidth = Current.Width;
    s.WHeight = Current.Height;
    s.WStat = Current.State;
  }
  // Settings has already changed by now, so it keeps the accepted values even when the write fails
  // and false is returned.
  return WriteRegistry(s, Current, CurrentFolder, Error);
}

} // namespace AppSettings
