#include "app/FolderOptions.h"

#include <algorithm>
#include <limits>

#include "app/FtpPasswords.h"
#include "foundation/Low.h"
#include "foundation/QldIoFiles.h"
#include "foundation/QueldeScript.h"

namespace FolderOptions {

namespace {

constexpr char kDataBase[] = "DataBase";
constexpr char kFolderSettings[] = "FolderSettings";
constexpr char kHtmlMaker[] = "HtmlMaker";
constexpr char kFtp[] = "Ftp";

void ReadFolder(const TIniFile& Ini, TOptFolder& O) {
  O.Format = Ini.ReadString(kDataBase, "Format", O.Format);
  O.DbExt = Ini.ReadString(kDataBase, "DbExt", O.DbExt);
  const char* F = kFolderSettings;
  O.path = Ini.ReadString(F, "path", O.path);
  O.ReferentialWeb = Ini.ReadString(F, "ReferentialWeb", O.ReferentialWeb);
  O.FolderType = Ini.ReadString(F, "FolderType", O.FolderType);
  O.FolderName = Ini.ReadString(F, "FolderName", O.FolderName);
  O.FolderID = Ini.ReadString(F, "FolderID", O.FolderID);
  O.FolderDescription = Ini.ReadString(F, "FolderDescription", O.FolderDescription);
  const int32_t resume = Ini.ReadInteger(F, "Resume", O.Resume);
  if (resume >= 0 && resume <= 255) O.Resume = static_cast<uint8_t>(resume);
  O.AutoMakePages = Ini.ReadBool(F, "AutoMakePages", O.AutoMakePages);
  O.AutoMakePagesMonitor = Ini.ReadBool(F, "AutoMakePagesMonitor", O.AutoMakePagesMonitor);
  O.AutoMakePagesDelay = Ini.ReadInteger(F, "AutoMakePagesDelay", O.AutoMakePagesDelay);
  O.QuickWebDelay = Ini.ReadInteger(F, "QuickWebDelay", O.QuickWebDelay);
  O.AutoPushPages = Ini.ReadBool(F, "AutoPushPages", O.AutoPushPages);
  O.UnTangleOn = Ini.ReadBool(F, "UnTangleOn", O.UnTangleOn);
  O.PopAfterFloating = Ini.ReadBool(F, "PopAfterFloating", O.PopAfterFloating);
  O.FixZOrder = Ini.ReadBool(F, "FixZOrder", O.FixZOrder);
  O.DelAbsentQld = Ini.ReadBool(F, "DelAbsentQld", O.DelAbsentQld);
  O.NeglectHiddenFile = Ini.ReadBool(F, "NeglectHiddenFile", O.NeglectHiddenFile);
  O.NewnamePrefix = Ini.ReadString(F, "NewnamePrefix", O.NewnamePrefix);
}

void ReadHtml(const TIniFile& Ini, TOptHtml& O) {
  O.OutPath = Ini.ReadString(kHtmlMaker, "OutPath", O.OutPath);
  O.MainTemplate = Ini.ReadString(kHtmlMaker, "MainTemplate", O.MainTemplate);
}

std::string Unscrambled(const std::string& Scrambled) {
  std::string plain;
  Low::ScrambleText(Scrambled, true, plain);
  return plain;
}

void ReadFtp(const TIniFile& Ini, TOptFtp& O) {
  O.FtpHost = Ini.ReadString(kFtp, "FtpHost", O.FtpHost);
  O.FtpId = Ini.ReadString(kFtp, "FtpId", O.FtpId);
  O.FtpRemote = Ini.ReadString(kFtp, "FtpRemote", O.FtpRemote);
  std::string kept;
  if (FtpPasswords::Find(O.FtpHost, O.FtpId, kept)) {
    O.FtpPw = kept;
    return;
  }
  // A password an older version left in the file, scrambled: moved into the
  // store (when that fails it still serves this visit, and stays in the file).
  const std::string old = Ini.ReadString(kFtp, "FtpPw", "");
  if (old.empty()) return;
  O.FtpPw = Unscrambled(old);
  FtpPasswords::Store(O.FtpHost, O.FtpId, O.FtpPw);
}

// Before any writer rewrites the file: an old password still in it goes into
// the store when the store has none for its host and user, and leaves the
// file once the store holds one.
void MoveOldPassword(TIniFile& Ini) {
  const std::string old = Ini.ReadString(kFtp, "FtpPw", "");
  if (old.empty()) return;
  const std::string host = Ini.ReadString(kFtp, "FtpHost", "");
  const std::string user = Ini.ReadString(kFtp, "FtpId", "");
  std::string kept;
  if (!FtpPasswords::Find(host, user, kept) && !FtpPasswords::Store(host, user, Unscrambled(old))) return;
  Ini.WriteString(kFtp, "FtpPw", "");
}

UserFiles::TFileState ReadWith(const std::string& FileName, const std::function<void(const TIniFile&)>& Read) {
  TIniFile ini;
  const UserFiles::TFileState state = UserFiles::LoadIni(FileName, ini);
  if (state != UserFiles::TFileState::Missing) Read(ini);
  return state;
}

bool WriteWith(const std::string& FileName, const std::function<void(TIniFile&)>& Write, std::string* Error) {
  return UserFiles::UpdateIni(
      FileName,
      [&Write](TIniFile& ini) {
        MoveOldPassword(ini);
        Write(ini);
      },
      false, Error);
}

// Seconds shown for a delay kept in tenths.
std::string DelayText(int32_t Stored) { return std::to_string(Stored / 10); }

int32_t DelayFromText(const std::string& Text, int32_t Old) {
  int32_t typed = 0;
  if (!QueldeLow::TryStrToInt(Text, typed)) return Old / 10 * 10;
  const int64_t v = int64_t{typed} * 10;
  return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

} // namespace

std::string OptionFileName(const std::string& Folder) { return Folder + "/" + kOptionFileName; }

void DefaultOptFolder(TOptFolder& Opt) { Opt = TOptFolder{}; }
void DefaultOptHtml(TOptHtml& Opt) { Opt = TOptHtml{}; }
void DefaultOptFtp(TOptFtp& Opt) { Opt = TOptFtp{}; }

UserFiles::TFileState ReadOptFolder(const std::string& FileName, TOptFolder& Opt) {
  return ReadWith(FileName, [&Opt](const TIniFile& ini) { ReadFolder(ini, Opt); });
}

UserFiles::TFileState ReadOptHtml(const std::string& FileName, TOptHtml& Opt) {
  return ReadWith(FileName, [&Opt](const TIniFile& ini) { ReadHtml(ini, Opt); });
}

UserFiles::TFileState ReadOptFtp(const std::string& FileName, TOptFtp& Opt) {
  return ReadWith(FileName, [&Opt](const TIniFile& ini) { ReadFtp(ini, Opt); });
}

bool WriteOptFolder(const std::string& FileName, const TOptFolder& O, std::string* Error) {
  const auto write = [&O](TIniFile& ini) {
    ini.WriteString(kDataBase, "Format", O.Format);
    ini.WriteString(kDataBase, "DbExt", O.DbExt);
    const char* F = kFolderSettings;
    ini.WriteString(F, "path", O.path);
    ini.WriteString(F, "ReferentialWeb", O.ReferentialWeb);
    ini.WriteString(F, "FolderType", O.FolderType);
    ini.WriteString(F, "FolderName", O.FolderName);
    ini.WriteString(F, "FolderID", O.FolderID);
    ini.WriteString(F, "FolderDescription", O.FolderDescription);
    ini.WriteInteger(F, "Resume", O.Resume);
    ini.WriteBool(F, "AutoMakePages", O.AutoMakePages);
    ini.WriteBool(F, "AutoMakePagesMonitor", O.AutoMakePagesMonitor);
    ini.WriteInteger(F, "AutoMakePagesDelay", O.AutoMakePagesDelay);
    ini.WriteInteger(F, "QuickWebDelay", O.QuickWebDelay);
    ini.WriteBool(F, "AutoPushPages", O.AutoPushPages);
    ini.WriteBool(F, "UnTangleOn", O.UnTangleOn);
    ini.WriteBool(F, "PopAfterFloating", O.PopAfterFloating);
    ini.WriteBool(F, "FixZOrder", O.FixZOrder);
    ini.WriteBool(F, "DelAbsentQld", O.DelAbsentQld);
    ini.WriteBool(F, "NeglectHiddenFile", O.NeglectHiddenFile);
    ini.WriteString(F, "NewnamePrefix", O.NewnamePrefix);
  };
  return WriteWith(FileName, write, Error);
}

bool WriteOptHtml(const std::string& FileName, const TOptHtml& O, std::string* Error) {
  const auto write = [&O](TIniFile& ini) {
    ini.WriteString(kHtmlMaker, "OutPath", O.OutPath);
    ini.WriteString(kHtmlMaker, "MainTemplate", O.MainTemplate);
  };
  return WriteWith(FileName, write, Error);
}

bool WriteOptFtp(const std::string& FileName, const TOptFtp& O, std::string* Error) {
  const auto write = [&O](TIniFile& ini) {
    ini.WriteString(kFtp, "FtpHost", O.FtpHost);
    ini.WriteString(kFtp, "FtpId", O.FtpId);
    // Never the password itself; an old one stays only while the store
    // cannot take it (MoveOldPassword).
    if (!ini.ValueExists(kFtp, "FtpPw")) ini.WriteString(kFtp, "FtpPw", "");
    ini.WriteString(kFtp, "FtpRemote", O.FtpRemote);
  };
  const bool written = WriteWith(FileName, write, Error);
  std::string storeError;
  if (!FtpPasswords::Store(O.FtpHost, O.FtpId, O.FtpPw, &storeError)) {
    if (Error) *Error = written ? storeError : *Error + "; " + storeError;
    return false;
  }
  return written;
}

UserFiles::TFileState ReadFolderOptions(const std::string& Folder, TOptFolder& OptFolder, TOptHtml& OptHtml,
                                        TOptFtp& OptFtp) {
  DefaultOptFolder(OptFolder);
  DefaultOptHtml(OptHtml);
  DefaultOptFtp(OptFtp);
  const UserFiles::TFileState state = ReadWith(OptionFileName(Folder), [&](const TIniFile& ini) {
    ReadFolder(ini, OptFolder);
    ReadHtml(ini, OptHtml);
    ReadFtp(ini, OptFtp);
  });
  if (!OptFolder.path.empty() && QldIo::NormalFolderPath(OptFolder.path) != QldIo::NormalFolderPath(Folder)) {
    OptFolder.AutoMakePages = false;
    OptFolder.AutoMakePagesMonitor = true;
    OptFolder.AutoPushPages = false;
  }
  return state;
}

// ---- The folder settings dialog -------------------------------------------------

void LoadOptions(const TOptFolder& O, TFolderDlgControls& D) {
  D.Options = O;
  D.CheckBox1 = O.Resume == 1;
  D.CheckBox5 = O.FixZOrder;
  D.CheckBox6 = O.DelAbsentQld;
  D.CheckBox7 = !O.NeglectHiddenFile;
  D.CheckBox9 = O.PopAfterFloating;
  D.CheckBox2 = O.AutoMakePages;
  D.CheckBox3 = O.AutoPushPages;
  D.LabeledEdit3 = DelayText(O.AutoMakePagesDelay);
  D.LabeledEdit4 = DelayText(O.QuickWebDelay);
  D.CheckBox8 = O.AutoMakePagesMonitor;
  D.LabeledEdit1 = O.Format;
  D.LabeledEdit2 = O.DbExt;
  D.CheckBox4 = O.UnTangleOn;
  D.LabeledEdit5 = O.NewnamePrefix;
  D.LabeledEditFType = O.FolderType;
  D.LabeledEditFID = O.FolderID;
  D.LabeledEditFTitle = O.FolderName;
  D.LabeledEditFDcrpt = O.FolderDescription;
  D.LabeledEditRefURL = O.ReferentialWeb;
}

void StoreOptions(const TFolderDlgControls& D, TOptFolder& O) {
  O = D.Options;
  O.Resume = D.CheckBox1 ? 1 : 0;
  O.FixZOrder = D.CheckBox5;
  O.DelAbsentQld = D.CheckBox6;
  O.NeglectHiddenFile = !D.CheckBox7;
  O.PopAfterFloating = D.CheckBox9;
  O.AutoMakePages = D.CheckBox2;
  O.AutoPushPages = D.CheckBox3;
  O.AutoMakePagesDelay = DelayFromText(D.LabeledEdit3, D.Options.AutoMakePagesDelay);
  O.QuickWebDelay = DelayFromText(D.LabeledEdit4, D.Options.QuickWebDelay);
  O.AutoMakePagesMonitor = D.CheckBox8;
  O.Format = D.LabeledEdit1;
  O.DbExt = D.LabeledEdit2;
  O.UnTangleOn = D.CheckBox4;
  O.NewnamePrefix = D.LabeledEdit5;
  O.FolderType = D.LabeledEditFType;
  O.FolderID = D.LabeledEditFID;
  O.FolderName = D.LabeledEditFTitle;
  O.FolderDescription = D.LabeledEditFDcrpt;
  O.ReferentialWeb = D.LabeledEditRefURL;
}

bool AcceptFolderDlg(const TFolderDlgControls& Dlg, TOptFolder& OptFolder, const std::string& CurrentFolder,
                     std::string* Error) {
  StoreOptions(Dlg, OptFolder);
  OptFolder.path = QldIo::NormalFolderPath(CurrentFolder);
  return WriteOptFolder(OptionFileName(OptFolder.path), OptFolder, Error);
}

} // namespace FolderOptions
