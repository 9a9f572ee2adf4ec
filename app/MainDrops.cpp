// TAppForm: files dropped on the window, and the click on an item.
//
// Dropped pictures, their leaves and text files are copied into the folder
// shown. A copy never costs the user a file: the file dropped from the
// folder itself is left alone (it would be copied onto itself), a file of
// the same name goes to the trash first (and when the trash cannot take it,
// the dropped file is not copied and the user is told), a name taken by a
// folder (or anything else that is not a file) refuses the dropped file, and
// the copy lands under a temporary name first, renamed into place only when
// complete.

#include <sys/stat.h>

#include <QToolButton>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/HrefTarget.h"
#include "app/Main.h"
#include "foundation/Low.h"
#include "foundation/QldIoFiles.h"
#include "foundation/QldIoLog.h"
#include "items/QueldaTree.h"
#include "platform/Dialogs.h"

namespace {

// Copies dropped files into a folder under their own names, each file once
// per drop.
class TDropCopier {
public:
  explicit TDropCopier(std::string Folder) : FFolder(std::move(Folder)) {}

  void Copy(const std::string& Source) {
    const std::string name = QldIo::ExtractFileName(Source);
    struct stat src {};
    if (::stat(Source.c_str(), &src) != 0 || !S_ISREG(src.st_mode)) return Fail(name, "ファイルではありません");
    if (!FDone.insert({src.st_dev, src.st_ino}).second) return;
    const std::string target = FFolder + "/" + name;
    struct stat dst {};
    const bool taken = ::lstat(target.c_str(), &dst) == 0;
    // The file of the folder itself (or a link to it): nothing to do.
    struct stat same {};
    if (taken && ::stat(target.c_str(), &same) == 0 && same.st_dev == src.st_dev && same.st_ino == src.st_ino) return;
    // Only a file (or a link) of the same name makes way; a folder or any
    // other kind of entry is never sent to the trash for a dropped file.
    if (taken && !S_ISREG(dst.st_mode) && !S_ISLNK(dst.st_mode))
      return Fail(name, S_ISDIR(dst.st_mode) ? "同名のフォルダがあります" : "同名のファイル以外のものがあります");
    const std::string temp = FreeTempName();
    if (temp.empty() || !QldIo::CopyFileTo(Source, temp, true)) {
      if (!temp.empty()) ::unlink(temp.c_str());
      return Fail(name, "コピーできませんでした");
    }
    if (taken && !QldIo::DeleteToRecycleBin(target)) {
      ::unlink(temp.c_str());
      return Fail(name, "同名のファイルをごみ箱に移せませんでした");
    }
    if (!QldIo::MoveFileTo(temp, target)) {
      ::unlink(temp.c_str());
      return Fail(name, "コピーできませんでした");
    }
  }

  // What was not copied, a line each; empty when everything was.
  const std::string& Failures() const { return FFailures; }

private:
  void Fail(const std::string& Name, const char* Why) {
    QldIo::LogLine("drop: " + Name + " not copied into " + FFolder + ": " + Why);
    FFailures += Name + ": " + Why + "\n";
  }

  // A name in the folder that no file has, for the copy on its way (short,
  // so that a name as long as the file system allows still has one).
  std::string FreeTempName() const {
    for (int i = 0; i < 100; ++i) {
      const std::string t = FFolder + "/.~drop" + std::to_string(i);
      struct stat st {};
      if (::lstat(t.c_str(), &st) != 0) return t;
    }
    return std::string();
  }

  std::string FFolder;
  std::set<std::pair<dev_t, ino_t>> FDone;
  std::string FFailures;
};

} // namespace

void TAppForm::WMDropFiles(const std::vector<std::string>& Files) {
  TDropCopier copier(Folder);
  auto copy = [&](const std::string& File) {
    if (!Folder.empty()) copier.Copy(File);
  };
  auto copyWhenThere = [&](const std::string& File) {
    struct stat st {};
    if (::stat(File.c_str(), &st) == 0) copy(File);
  };
  for (const std::string& file : Files) {
    const std::string ext = Low::UpperCase(QldIo::ExtractFileExt(file));
    if (ext == ".JPG" || ext == ".PNG" || ext == ".BMP") {
      copy(file);
      copyWhenThere(QldIo::ChangeFileExt(file, ".leaf"));
    } else if (ext == ".LEAF") {
      copy(file);
      for (const char* e : {".jpg", ".png", ".bmp"}) copyWhenThere(QldIo::ChangeFileExt(file, e));
    } else if (ext == ".TXT") {
      copy(file);
    } else if (ext == ".QLD" || ext == ".SEED") {
      SpeedButton12->setChecked(false);
      SpeedButton12Click();
      FView->SetCameraMoving(false);
      SpeedButton9->setChecked(false);
      if (!FView->LoadLayoutFile(file)) QldIo::LogLine("drop: layout not read: " + file);
      FView->AttachRootPainter();
    } else if (ext == ".SCRIPT") {
      std::string text;
      if (Low::ReadWholeFile(file, text) == 0) {
        Low::DecodeFileBytes(text);
        SetScript(text);
      } else {
        QldIo::LogLine("drop: script not read: " + file);
      }
    }
  }
  if (!copier.Failures().empty()) Dialogs::Warning("取り込めなかったファイルがあります:\n" + copier.Failures());
  RefreshFolder();
}

void TAppForm::ItemClick(TQuelda* Item) {
  if (!Item) return;
  const std::string action = Item->Atrb.GetValue("OnClick");
  if (action == "href") {
    HrefTarget::Open(Folder, Item->Atrb.GetValue("HrefStr"));
  } else if (action == "zoomin") {
    SpeedButton9->setChecked(false);
    FView->ZoomToItem(Item);
  } else if (action == "active") {
    Item->Active = !Item->Active;
  }
}
