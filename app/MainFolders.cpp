// TAppForm: opening, leaving and refreshing folders, sibling folders, new
// pools, remote mirrors and the remote time table.

#include <QFileSystemWatcher>
#include <QTimer>
#include <QToolButton>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <filesystem>

#include "app/Main.h"
#include "app/TimeTable.h"
#include "foundation/FList.h"
#include "foundation/Low.h"
#include "foundation/QldIoFiles.h"
#include "foundation/QldIoHttp.h"
#include "foundation/QldIoLog.h"
#include "items/ImageCash.h"
#include "platform/Dialogs.h"
#include "platform/WorkFolders.h"

namespace {

// Whether the folder's entries can be listed; errno's text when not.
bool CanList(const std::string& Folder, std::string& Reason) {
  // Opening the directory is the test itself: is_directory in OpenFolder also accepts a folder
  // whose entries this user may not read. The handle is closed at once, as nothing is listed here.
  DIR* d = opendir(Folder.c_str());
  if (!d) {
    // errno is turned into text before any other call can change it.
    Reason = std::generic_category().message(errno);
    return false;
  }
  closedir(d);
  return true;
}

std::time_t ToTime(const std::chrono::system_clock::time_point& T) { return std::chrono::system_clock::to_time_t(T); }

} // namespace

// ---- Opening and leaving -----------------------------------------------------------------------

bool TAppForm::OpenFolder(const std::string& Path) {
  // Returns false with the shown folder untouched when the path normalises to nothing, is not a
  // directory or cannot be listed; the last case also warns the user. The error_code form of
  // is_directory keeps a file system error from throwing.
  const std::string folder = QldIo::NormalFolderPath(Path);
  std::error_code ec;
  if (folder.empty() || !std::filesystem::is_directory(folder, ec)) return false;
  std::string reason;
  if (!CanList(folder, reason)) {
    QldIo::LogLine("cannot open the folder " + folder + ": " + reason);
    Dialogs::Warning("フォルダを読み込めません（" + reason + "）\n" + folder);
    return false;
  }
  SetFolder(folder);
  // SetFolder returns early when this folder is already shown, so this request is what makes
  // reopening it rescan it.
  RequestRefresh(true);
  setWindowTitle(QString::fromStdString("QUELDA - " + folder));
  return true;
}

// Replaces Folder and OptFolder, so whatever LeaveFolder must save from the old folder has to be
// saved before this runs.
void TAppForm::SetFolder(const std::string& Path) {
  if (Path == Folder) return;
  Folder = Path;
  bool held = false;
  // The options are read first because the hidden file, stacking and purge settings applied below
  // come from OptFolder.
  FolderOptions::ReadFolderOptions(Folder, OptFolder, OptHtml, OptFtp, &held);
  if (held)
    ConsoleMessage("", "フォルダ別設定",
                   "このフォルダの設定ファイルは別の場所で作られたものです。フォルダ別設定を保存するまで、"
                   "Webページの自動作成・自動アップロード・参照URLからの取得は行わず、FTPの設定も使いません");

  SpeedButton1->setChecked(true);
  FView->SetLayoutMode(1);
  FCanvasSkipsHidden = OptFolder.NeglectHiddenFile;
  FView->SetFolderOptions(CanvasOptions());
  FView->SetFolder(Path);

  FView->SetRaiseOnPress(!OptFolder.FixZOrder);
  if (OptFolder.DelAbsentQld) {
    FView->PurgeMissingFiles();
    FView->PurgeDanglingLinks();
  }
  // The folder alone, not its subfolders.
  const QStringList watched = ShellChangeNotifier1->directories();
  // QFileSystemWatcher complains about an empty list, hence the check. Dropping the old paths
  // keeps the watcher on one folder instead of collecting each one visited.
  if (!watched.isEmpty()) ShellChangeNotifier1->removePaths(watched);
  ShellChangeNotifier1->addPath(QString::fromStdString(Path));

  // setChecked does not emit clicked, so the handler is called by hand once both buttons are up.
  SpeedButton12->setChecked(false);
  SpeedButton9->setChecked(false);
  SpeedButton12Click();
  // These flags describe the folder just left and are cleared before the new folder's first
  // refresh is requested.
  Refreshing = false;
  LeafAdded = false;
  Timer1->start();
  FView->AttachRootPainter();
  RequestRefresh(true);
  OpeningRescan = true;
  GrowWait = 0;
}

// Saves the layout if the folder's Resume option is 1. An empty result means saved or nothing to
// save; otherwise it is the fault's text. A failed save does not throw, so callers go on to the
// next folder.
std::string TAppForm::LeaveFolder() {
  if (Folder.empty() || OptFolder.Resume != 1) return std::string();
  FView->ResetPainter();
  FView->RemoveSystemObjects();
  SpeedButton3->setChecked(false);
  std::string fault;
  try {
    FView->SaveLayout();
    return std::string();
  } catch (const std::exception& e) {
    fault = e.what();
  } catch (...) {
    fault = "unknown error";
  }
  // The folder is left all the same: the scene's text goes to the work
  // folder, where the user finds it (and can drop it on a folder as its
  // layout).
  std::string kept = UnsavedLayoutPath();
  try {
    QldIo::ForceFileFolder(kept);
    FView->WriteLayoutFile(kept);
  } catch (const std::exception& e) {
    QldIo::LogLine("the scene's text could not be kept either: " + std::string(e.what()));
    // An empty path keeps the log and the message below from naming a file that was not written.
    kept.clear();
  }
  QldIo::LogLine("layout of " + Folder + " not saved (" + fault + ")" +
                 (kept.empty() ? std::string() : "; the scene kept as " + kept));
  if (!kept.empty()) fault += "（配置は " + kept + " に残しました）";
  ConsoleMessage("", "レイアウト", "保存できませんでした: " + fault);
  return fault;
}

std::string TAppForm::UnsavedLayoutPath() const {
  const auto now = FParts.Clock ? FParts.Clock() : std::chrono::system_clock::now();
  const std::time_t t = ToTime(now);
  std::tm tm{};
  localtime_r(&t, &tm);
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d-", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec);
  // The last part of the path starts the file name: "/home/pools/sea" gives "sea". A path ending
  // in a slash leaves nothing after it, and "folder" stands in.
  const size_t slash = Folder.rfind('/');
  std::string name = slash == std::string::npos ? Folder : Folder.substr(slash + 1);
  if (name.empty()) name = "folder";
  std::string path;
  int32_t n = 1;
  QldIo::NextFreeNumberedName(WorkFolders::WorkFolder() + "/_unsaved", ".qld2", name + "-" + stamp, path, n, 3);
  return path;
}

void TAppForm::RefreshFolder() {
  // With a source address set, the canvas is reset before the contents are read again.
  if (!FView->GraphSourceUrl().empty()) FView->ResetCanvas();
  FView->UpdateFolderContents();
  RequestRefresh(true);
}

void TAppForm::ShellChangeNotifier1Change() {
  // While the view has a source address, changes on disk do not request a refresh; RefreshFolder
  // still does.
  if (FView->GraphSourceUrl().empty()) RequestRefresh(true);
}

// ---- Siblings, the folder browser and new pools ---------------------------------------------------

std::string TAppForm::SiblingFolder(bool Next) const {
  // Splits "/a/b" at index 2 into the parent "/a/" and the current name "b". An empty Folder, one
  // without a slash or one ending in a slash has no siblings.
  const size_t slash = Folder.rfind('/');
  if (Folder.empty() || slash == std::string::npos || slash + 1 >= Folder.size()) return std::string();
  const std::string parent = Folder.substr(0, slash + 1);
  std::error_code ec;
  if (!std::filesystem::is_directory(parent, ec)) return std::string();
  TFileList list;
  list.SetDirectory(parent);
  list.SetFileType(TFileType{TFileAttr::ftDirectory});
  list.Masks = {"*.*"};
  list.Update();
  std::vector<std::string> names;
  for (const std::string& n : list.Items())
    if (n != "." && n != "..") names.push_back(n);
  const std::string current = Folder.substr(slash + 1);
  // Neighbours follow the order of the list and do not wrap: with x, y, z, Next from z and
  // previous from x both give an empty string, as does a current name that is not listed.
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i] != current) continue;
    if (Next) return i + 1 < names.size() ? parent + names[i + 1] : std::string();
    return i > 0 ? parent + names[i - 1] : std::string();
  }
  return std::string();
}

void TAppForm::SiblingPoolCommand(bool Next) {
  // Found before anything is left, so at either end of the list the shown folder stays open and
  // unsaved.
  const std::string path = SiblingFolder(Next);
  if (path.empty()) return;
  FView->SetStopAdding(true);
  LeaveFolder();
  OpenFolder(path);
}

void TAppForm::SelectFolderCommand() {
  const std::string chosen = Dialogs::BrowseFolder("folder", Folder);
  if (chosen.empty() || ImageCash::IsCacheFolder(chosen)) return;
  FView->SetStopAdding(true);
  // PollRemoteTimeTable does nothing without an address, so later polls cannot replace the folder
  // the user picked by hand.
  Config.RemoteTimeTable.clear();
  LeaveFolder();
  OpenFolder(chosen);
}

std::string TAppForm::NewPoolPath() const {
  const auto now = FParts.Clock ? FParts.Clock() : std::chrono::system_clock::now();
  const std::time_t t = ToTime(now);
  std::tm tm{};
  localtime_r(&t, &tm);
  // The remainder is negative for a clock before the epoch: a count of -1250 gives -250, which the
  // format call below turns into 750, keeping the field at three digits.
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  char name[40];
  std::snprintf(name, sizeof name, "%04d%02d%02d-%02d%02d%02d-%03d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms < 0 ? ms + 1000 : ms));
  return WorkFolders::PoolsFolder() + "/" + name;
}

void TAppForm::NewPoolCommand() {
  if (!Dialogs::Confirm("新しいプールを作ります（新規フォルダ作成）")) return;
  const std::string path = NewPoolPath();
  // Created before LeaveFolder, so an exception here leaves the current folder open as it was.
  std::filesystem::create_directories(path);  // raises: the command reports it
  LeaveFolder();
  OpenFolder(path);
}

// ---- Remote mirrors and the time table --------------------------------------------------------------

bool TAppForm::OpenRemoteFolder(const std::string& Address) {
  if (Address.empty()) {
    QldIo::LogLine("remote folder: no address, nothing opened");
    return false;
  }
  const std::string local = QldIo::NormalFolderPath(QldIo::UrlToMirrorFolder(Address));
  if (local.empty()) {
    QldIo::LogLine("remote folder: no mirror folder for " + QldIo::UrlWithoutCredentials(Address) +
                   ", nothing opened");
    return false;
  }
  // The mirror already shown is not opened again; false here means "nothing changed" as well as
  // "failed".
  if (Low::UpperCase(local) == Low::UpperCase(Folder)) return false;
  std::filesystem::create_directories(local);  // raises: the caller reports it
  LeaveFolder();
  FView->SetRootVisible(false);
  // Has to come before the OptFolder changes below, because SetFolder fills OptFolder from the new
  // folder's own options and would overwrite them. On failure the root hidden above is shown
  // again.
  if (!OpenFolder(local)) {
    FView->SetRootVisible(true);
    return false;
  }
  // For this visit only: not written to the option file.
  OptFolder.ReferentialWeb = Address;
  // Makes LeaveFolder save this mirror's layout whatever its option file says.
  OptFolder.Resume = 1;
  OptFolder.PopAfterFloating = false;
  // OpenFromTimeTable compares against this address to tell whether its choice is already open.
  FView->SetGraphSourceUrl(Address);
  FView->ResetCanvas();
  FView->SetRootVisible(true);
  return true;
}

// Local time, 0 to 59, from the injected clock when there is one.
int32_t TAppForm::MinuteNow() const {
  const std::time_t t = ToTime(FParts.Clock ? FParts.Clock() : std::chrono::system_clock::now());
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm.tm_min;
}

bool TAppForm::PollRemoteTimeTable() {
  const std::string url = Config.RemoteTimeTable;
  // One fetch at a time: TimeTableFetch stays set until TakeTimeTableReply collects the reply.
  // True from this method means a fetch was started, not that a table was read.
  if (url.empty() || TimeTableFetch) return false;
  const std::string local = QldIo::UrlToMirrorFile(url);
  if (local.empty()) {
    QldIo::LogLine("time table: no local copy can be kept for " + QldIo::UrlWithoutCredentials(url) + ", not fetched");
    return false;
  }
  // No real table comes near the cap: a longer body is refused (logged),
  // and the local copy, held to the cap too, is read instead.
  TimeTableFetch = std::make_unique<QldIo::TFetchTask>(url, local, true, TimeTable::MaxBytes);
  return true;
}

bool TAppForm::TakeTimeTableReply() {
  // Can be called repeatedly: it returns false while no fetch exists or the current one is still
  // running.
  if (!TimeTableFetch || !TimeTableFetch->Done()) return false;
  const std::string shown = QldIo::UrlWithoutCredentials(TimeTableFetch->URL());
  QldIo::TFetchTask::TReply reply = TimeTableFetch->Take();
  // Released before the table is used, so a failure while opening cannot block the next poll.
  TimeTableFetch.reset();
  bool opened = false;
  try {
    // An error does not end the work: a reply may carry both an error and the content of the local
    // copy, which is then still used.
    if (!reply.Error.empty()) QldIo::LogLine("time table " + shown + ": " + reply.Error);
    if (reply.Content.empty()) QldIo::LogLine("time table: nothing read from " + shown + " or its local copy");
    else opened = OpenFromTimeTable(reply.Content);
  } catch (const std::exception& e) {
    QldIo::LogLine("time table " + shown + ": " + e.what());
  } catch (...) {
    QldIo::LogLine("time table " + shown + ": failed");
  }
  // Start-up may be waiting for this reply. The flag is cleared first so the rest of start-up runs
  // once per wait, and it is skipped when the table opened a folder.
  if (FStartWaits) {
    FStartWaits = false;
    if (!opened) StartUpRest(FStartOpened);
  }
  return opened;
}

bool TAppForm::OpenFromTimeTable(const std::string& Text) {
  const std::string shown = QldIo::UrlWithoutCredentials(Config.RemoteTimeTable);
  std::vector<std::string> skipped;
  int64_t skippedCount = 0;
  const std::vector<TimeTable::TEntry> entries = TimeTable::Parse(Text, &skipped, &skippedCount);
  for (const std::string& line : skipped)
    QldIo::LogLine("time table " + shown + ": line skipped, its minute is not a whole number: " + line);
  // Parse may count more skipped lines than it hands back: with 25 counted and 10 returned, the
  // ten are logged singly and this adds "15 more lines skipped".
  if (skippedCount > static_cast<int64_t>(skipped.size()))
    QldIo::LogLine("time table " + shown + ": " + std::to_string(skippedCount - static_cast<int64_t>(skipped.size())) +
                   " more lines skipped");
  if (entries.empty()) return false;
  const std::string chosen = TimeTable::Choose(entries, MinuteNow());
  // The same entry can be chosen poll after poll; stopping here avoids leaving and reloading the
  // folder each time.
  if (chosen == FView->GraphSourceUrl()) return false;
  if (!OpenRemoteFolder(chosen)) return false;
  ConsoleMessage("cls", "", FView->FolderTitle() + " ●最新情報を取得しています");
  return true;
}
