/*
 * Moves three option records between memory, a folder's ini file and the settings dialog. Reads go
 * through ReadWith, which hands the loaded ini to a section reader; writes go through WriteWith,
 * which lets a section writer edit the ini inside UserFiles::UpdateIni. The FTP password takes a
 * separate path through FtpPasswords, looked up by host and user, so those two have to be known
 * first. ReadFolderOptions decides by OwnedBy how much of a file takes effect, and AcceptFolderDlg
 * makes a folder owned by writing its path, which is why it tests ownership before changing the
 * record.
 */
#include "app/FolderOptions.h"

#include <algorithm>
#include <limits>
#include <variant>

#include "app/FtpPasswords.h"
#include "foundation/Low.h"
#include "foundation/QldIoFiles.h"
#include "foundation/QldIoLog.h"
#include "foundation/QueldeScript.h"

namespace FolderOptions {

namespace {

constexpr char kDataBase[] = "DataBase";
constexpr char kFolderSettings[] = "FolderSettings";
constexpr char kHtmlMaker[] = "HtmlMaker";
constexpr char kFtp[] = "Ftp";

// The keys of TOptFolder, in the order they are written.
using TMember = std::variant<std::string TOptFolder::*, bool TOptFolder::*, int32_t TOptFolder::*,
                             uint8_t TOptFolder::*>;
// Ties one ini key to one record member. The alternative held in Member selects the read or write
// call, so an option of one of the four types needs only a row in the table.
struct TField {
  const char* Section;
  const char* Key;
  TMember Member;
};
// ReadFolder and WriteFolder both walk this table, so section and key names cannot drift apart
// between reading and writing.
const TField kFolderFields[] = {
    {kDataBase, "Format", &TOptFolder::Format},
    {kDataBase, "DbExt", &TOptFolder::DbExt},
    {kFolderSettings, "path", &TOptFolder::path},
    {kFolderSettings, "ReferentialWeb", &TOptFolder::ReferentialWeb},
    {kFolderSettings, "FolderType", &TOptFolder::FolderType},
    {kFolderSettings, "FolderName", &TOptFolder::FolderName},
    {kFolderSettings, "FolderID", &TOptFolder::FolderID},
    {kFolderSettings, "FolderDescription", &TOptFolder::FolderDescription},
    {kFolderSettings, "Resume", &TOptFolder::Resume},
    {kFolderSettings, "AutoMakePages", &TOptFolder::AutoMakePages},
    {kFolderSettings, "AutoMakePagesMonitor", &TOptFolder::AutoMakePagesMonitor},
    {kFolderSettings, "AutoMakePagesDelay", &TOptFolder::AutoMakePagesDelay},
    {kFolderSettings, "QuickWebDelay", &TOptFolder::QuickWebDelay},
    {kFolderSettings, "AutoPushPages", &TOptFolder::AutoPushPages},
    {kFolderSettings, "UnTangleOn", &TOptFolder::UnTangleOn},
    {kFolderSettings, "PopAfterFloating", &TOptFolder::PopAfterFloating},
    {kFolderSettings, "FixZOrder", &TOptFolder::FixZOrder},
    {kFolderSettings, "DelAbsentQld", &TOptFolder::DelAbsentQld},
    {kFolderSettings, "NeglectHiddenFile", &TOptFolder::NeglectHiddenFile},
    {kFolderSettings, "NewnamePrefix", &TOptFolder::NewnamePrefix},
};

// Joins several lambdas into one object with all their call operators; std::visit then picks the
// lambda that fits the member pointer's type.
template <class... F>
struct TOverload : F... {
  using F::operator()...;
};
// C++20 deduces this itself; clang 14 does not yet.
template <class... F>
TOverload(F...) -> TOverload<F...>;

// Each key with the field's current value as the default.
void ReadFolder(const TIniFile& Ini, TOptFolder& O) {
  for (const TField& f : kFolderFields) {
    std::visit(TOverload{
                   [&](std::string TOptFolder::*m) { O.*m = Ini.ReadString(f.Section, f.Key, O.*m); },
                   [&](bool TOptFolder::*m) { O.*m = Ini.ReadBool(f.Section, f.Key, O.*m); },
                   [&](int32_t TOptFolder::*m) { O.*m = Ini.ReadInteger(f.Section, f.Key, O.*m); },
                   [&](uint8_t TOptFolder::*m) {
                     // A byte is read as a wider integer first: 300 or -1 leaves the field as it
                     // was, where a bare cast would turn 300 into 44.
                     const int32_t v = Ini.ReadInteger(f.Section, f.Key, O.*m);
                     if (v >= 0 && v <= 255) O.*m = static_cast<uint8_t>(v);
                   },
               },
               f.Member);
  }
}

void WriteFolder(TIniFile& Ini, const TOptFolder& O) {
  for (const TField& f : kFolderFields) {
    std::visit(TOverload{
                   [&](std::string TOptFolder::*m) { Ini.WriteString(f.Section, f.Key, O.*m); },
                   [&](bool TOptFolder::*m) { Ini.WriteBool(f.Section, f.Key, O.*m); },
                   [&](int32_t TOptFolder::*m) { Ini.WriteInteger(f.Section, f.Key, O.*m); },
                   [&](uint8_t TOptFolder::*m) { Ini.WriteInteger(f.Section, f.Key, O.*m); },
               },
               f.Member);
  }
}

// OutFile has no key here, so it keeps what the caller's record holds.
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
  // The lookup uses the host and user just read, so it has to follow them. A hit wins over an
  // FtpPw still in the file.
  if (FtpPasswords::Find(O.FtpHost, O.FtpId, kept)) {
    O.FtpPw = kept;
    return;
  }
  // A password an older version left in the file, scrambled, serves this
  // visit; it goes into the store with the web dialog's OK (WriteOptFtp).
  const std::string old = Ini.ReadString(kFtp, "FtpPw", "");
  // With no password in either place, FtpPw keeps the caller's value.
  if (!old.empty()) O.FtpPw = Unscrambled(old);
}

// Before any writer rewrites the file: an old password still in it leaves
// the file when the store already holds one for its host and user (nothing
// goes into the store here).
void DropStoredOldPassword(TIniFile& Ini) {
  // An empty FtpPw leaves nothing to drop, and the store need not be read.
  if (Ini.ReadString(kFtp, "FtpPw", "").empty()) return;
  std::string kept;
  if (FtpPasswords::Find(Ini.ReadString(kFtp, "FtpHost", ""), Ini.ReadString(kFtp, "FtpId", ""), kept))
    Ini.WriteString(kFtp, "FtpPw", "");
}

UserFiles::TFileState ReadWith(const std::string& FileName, const std::function<void(const TIniFile&)>& Read) {
  TIniFile ini;
  const UserFiles::TFileState state = UserFiles::LoadIni(FileName, ini);
  // The reader is skipped only for a missing file. In other states it works on whatever LoadIni
  // left in ini, and keys absent there fall back to the record's values.
  if (state != UserFiles::TFileState::Missing) Read(ini);
  return state;
}

bool WriteWith(const std::string& FileName, const std::function<void(TIniFile&)>& Write, std::string* Error) {
  return UserFiles::UpdateIni(
      FileName,
      [&Write](TIniFile& ini) {
        // Has to run before Write: it looks up the host and user still in the file, to which the
        // old password belongs, and WriteOptFtp's writer replaces both.
        DropStoredOldPassword(ini);
        Write(ini);
      },
      false, Error);
}

// Seconds shown for a delay kept in tenths.
std::string DelayText(int32_t Stored) { return std::to_string(Stored / 10); }

int32_t DelayFromText(const std::string& Text, int32_t Old) {
  int32_t typed = 0;
  // Text that is no number counts as the box left as shown: an old 605 was shown as "60" and comes
  // back as 600.
  if (!QueldeLow::TryStrToInt(Text, typed)) return Old / 10 * 10;
  // Multiplied in 64 bits, since 300000000 typed gives 3000000000, beyond int32; the clamp then
  // stores 2147483647.
  const int64_t v = int64_t{typed} * 10;
  return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

} // namespace

std::string OptionFileName(const std::string& Folder) { return Folder + "/" + kOptionFileName; }

// Assigning a fresh record makes the member initialisers in the header the one place where
// defaults are set.
void DefaultOptFolder(TOptFolder& Opt) { Opt = TOptFolder{}; }
void DefaultOptHtml(TOptHtml& Opt) { Opt = TOptHtml{}; }
void DefaultOptFtp(TOptFtp& Opt) { Opt = TOptFtp{}; }

// The three ReadOpt functions do not test ownership; only ReadFolderOptions does.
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
  return WriteWith(FileName, [&O](TIniFile& ini) { WriteFolder(ini, O); }, Error);
}

bool WriteOptHtml(const std::string& FileName, const TOptHtml& O, std::string* Error) {
  const auto write = [&O](TIniFile& ini) {
    ini.WriteString(kHtmlMaker, "OutPath", O.OutPath);
    ini.WriteString(kHtmlMaker, "MainTemplate", O.MainTemplate);
  };
  return WriteWith(FileName, write, Error);
}

bool WriteOptFtp(const std::string& FileName, const TOptFtp& O, std::string* Error) {
  // The user's OK: the password shown in the dialog goes into the store
  // first; only once it is there does an old one leave the file.
  std::string storeError;
  // The store's reason is held apart from Error, because WriteWith may put its own reason there
  // next.
  const bool stored = FtpPasswords::Store(O.FtpHost, O.FtpId, O.FtpPw, &storeError);
  // FtpPw is emptied when the store took the password, and created empty when the key is absent.
  // When the store failed and the key exists, this writer leaves it alone, so a failing store does
  // not cost the user an old password.
  const auto write = [&O, stored](TIniFile& ini) {
    ini.WriteString(kFtp, "FtpHost", O.FtpHost);
    ini.WriteString(kFtp, "FtpId", O.FtpId);
    // Never the password itself.
    if (stored || !ini.ValueExists(kFtp, "FtpPw")) ini.WriteString(kFtp, "FtpPw", "");
    ini.WriteString(kFtp, "FtpRemote", O.FtpRemote);
  };
  const bool written = WriteWith(FileName, write, Error);
  if (!stored) {
    // After a successful file write Error holds no reason from this call, so the store's reason
    // replaces it; after a failed one both are joined. A store failure returns false even though
    // the file was written.
    if (Error) *Error = written ? storeError : *Error + "; " + storeError;
    return false;
  }
  return written;
}

bool OwnedBy(const TOptFolder& Opt, const std::string& Folder) {
  // Paths are compared, not contents, so a folder that was moved or copied elsewhere stops being
  // owned until its settings are saved again.
  return !Opt.path.empty() && !Folder.empty() && QldIo::NormalFolderPath(Opt.path) == QldIo::NormalFolderPath(Folder);
}

UserFiles::TFileState ReadFolderOptions(const std::string& Folder, TOptFolder& OptFolder, TOptHtml& OptHtml,
                                        TOptFtp& OptFtp, bool* Held) {
  // The readers keep a record's value where a key is missing, so without these resets the settings
  // of the folder opened before would carry over.
  DefaultOptFolder(OptFolder);
  DefaultOptHtml(OptHtml);
  DefaultOptFtp(OptFtp);
  if (Held) *Held = false;
  bool asked = false;
  const UserFiles::TFileState state = ReadWith(OptionFileName(Folder), [&](const TIniFile& ini) {
    // Comes first because OwnedBy needs the path read here.
    ReadFolder(ini, OptFolder);
    ReadHtml(ini, OptHtml);
    if (OwnedBy(OptFolder, Folder)) {
      ReadFtp(ini, OptFtp);
      return;
    }
    // Taken while the flags still hold the file's values, as they are reset below. The host is
    // read straight from the ini because OptFtp is not filled for a file that is not owned.
    asked = OptFolder.AutoMakePages || OptFolder.AutoPushPages || !OptFolder.ReferentialWeb.empty() ||
            !ini.ReadString(kFtp, "FtpHost", "").empty();
  });
  // A missing file leaves path empty and so gets past this line too, but asked is then still false
  // and nothing is logged.
  if (OwnedBy(OptFolder, Folder)) return state;
  // Only these three flags are forced. ReferentialWeb and OutPath stay as read, so a caller has to
  // consult OwnedBy before acting on them.
  OptFolder.AutoMakePages = false;
  OptFolder.AutoMakePagesMonitor = true;
  OptFolder.AutoPushPages = false;
  if (asked) {
    QldIo::LogLine("the option file of " + Folder + " is not this folder's own (its path is \"" +
                   QldIo::Excerpt(OptFolder.path) +
                   "\"): automatic pages, uploads, its remote graph and FTP settings are held back until the "
                   "folder settings are saved");
    if (Held) *Held = true;
  }
  return state;
}

// ---- The folder settings dialog -------------------------------------------------

void LoadOptions(const TOptFolder& O, TFolderDlgControls& D) {
  // The copy carries path, the one field without a control, through to StoreOptions.
  D.Options = O;
  // Values other than 1 show as unticked and are stored as 0 on OK, so a 2 from the file does not
  // survive the dialog.
  D.CheckBox1 = O.Resume == 1;
  D.CheckBox5 = O.FixZOrder;
  D.CheckBox6 = O.DelAbsentQld;
  // The box means that hidden files are included, the field that they are neglected, hence the
  // negation here and in StoreOptions.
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
  // Has to come first: the assignment replaces the whole record, and the lines below then lay the
  // controls over it.
  O = D.Options;
  O.Resume = D.CheckBox1 ? 1 : 0;
  O.FixZOrder = D.CheckBox5;
  O.DelAbsentQld = D.CheckBox6;
  O.NeglectHiddenFile = !D.CheckBox7;
  O.PopAfterFloating = D.CheckBox9;
  O.AutoMakePages = D.CheckBox2;
  O.AutoPushPages = D.CheckBox3;
  // The fallback is the delay from the dialog's own copy, the one its text box was filled from.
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

bool AcceptFolderDlg(const TFolderDlgControls& Dlg, TOptFolder& OptFolder, TOptHtml& OptHtml, TOptFtp& OptFtp,
                     const std::string& CurrentFolder, std::string* Error) {
  // Has to be taken before the next two statements; once path is set to CurrentFolder, the test
  // would no longer tell whose options these were.
  const bool owned = OwnedBy(OptFolder, CurrentFolder);
  StoreOptions(Dlg, OptFolder);
  OptFolder.path = QldIo::NormalFolderPath(CurrentFolder);
  const std::string file = OptionFileName(OptFolder.path);
  if (!WriteOptFolder(file, OptFolder, Error)) return false;
  // Output folder and server of an owned folder stay as they are, and the other two sections are
  // not rewritten.
  if (owned) return true;
  // Only the output folder is blanked; MainTemplate is kept and written back.
  OptHtml.OutPath.clear();
  OptFtp = TOptFtp{};
  // The second write runs only if the first succeeds, so Error names the step that failed. The
  // emptied FTP record has no host or user, so passwords stored for real hosts are not removed,
  // while an FtpPw in the file is emptied once the store call succeeds.
  return WriteOptHtml(file, OptHtml, Error) && WriteOptFtp(file, OptFtp, Error);
}

} // namespace FolderOptions
