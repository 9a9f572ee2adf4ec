#include "board/SondalLibFolder.h"

#include "foundation/Low.h"
#include "foundation/QldIoFiles.h"
#include "foundation/QldIoLog.h"
#include "foundation/QueldeScript.h"
#include "items/QueldaTree.h"
#include "platform/Dialogs.h"

namespace SondalLib {

namespace {

using QldIo::TPathKind;

// Whether something that may be a picture lies at Path: a file, or what
// cannot be looked at (the trash then says whether it can take it).
bool MayHoldPicture(TPathKind Kind) { return Kind == TPathKind::File || Kind == TPathKind::Unknown; }

TTrashState Trash(const std::string& Path) {
  if (QldIo::DeleteToRecycleBin(Path)) return TTrashState::Trashed;
  QldIo::LogLine("could not move to the trash, kept: " + Path);
  return TTrashState::Stayed;
}

} // namespace

std::string BoardFolderOf(const std::string& PicturePath) { return QldIo::ChangeFileExt(PicturePath, ".sndl"); }

std::string BoardCopyOf(const std::string& PicturePath) {
  return BoardFolderOf(PicturePath) + "/" + QldIo::ExtractFileName(PicturePath);
}

bool OwnsBoardFolder(const std::string& PicturePath) {
  return QldIo::KindAt(BoardFolderOf(PicturePath)) == TPathKind::Folder &&
         QldIo::KindAt(BoardCopyOf(PicturePath)) == TPathKind::File;
}

bool HasBoardFolder(const std::string& PicturePath) {
  return QldIo::KindAt(PicturePath) == TPathKind::File && OwnsBoardFolder(PicturePath);
}

TBoardDelete DeletePictureWithBoardFolder(const std::string& PicturePath) {
  TBoardDelete result;
  // Asked before the picture goes: the answer does not depend on it.
  const bool owned = OwnsBoardFolder(PicturePath);
  if (MayHoldPicture(QldIo::KindAt(PicturePath))) result.Picture = Trash(PicturePath);
  if (owned) result.Folder = result.PictureGone() ? Trash(BoardFolderOf(PicturePath)) : TTrashState::Stayed;
  return result;
}

std::string FreeLeafId(TQuelda& Root, const std::string& Folder, std::string_view Prefix) {
  const std::string next = Root.NextId(Prefix, 5);
  if (Folder.empty()) return next;
  // Whether a file of that name lies in Folder; raises when Folder cannot
  // be looked into, which no later number would change.
  auto taken = [&Folder](const std::string& Name) {
    const TPathKind kind = QldIo::KindAt(Folder + Name);
    if (kind == TPathKind::Unknown) throw EInOutError("no free leaf name: the folder cannot be looked into: " + Folder);
    return kind != TPathKind::Nothing;
  };
  int64_t n = QueldeLow::StrToIntDef(std::string_view(next).substr(Prefix.size()), 1);
  std::string id = next;
  for (int32_t tries = 0; tries < MaxLeafNameTries; ++tries) {
    if (!taken(id + ".png") && !taken(id + ".strk") && !taken(id + "BaseMesh.hit")) return id;
    std::string digits = std::to_string(++n);
    if (digits.size() < 5) digits.insert(0, 5 - digits.size(), '0');
    id = std::string(Prefix) + digits;
  }
  throw EInOutError("no free leaf name within " + std::to_string(MaxLeafNameTries) + " numbers in " + Folder);
}

void ReportUnnamedLeaf(const std::exception& Error) {
  QldIo::LogLine(std::string("a new leaf is not kept: ") + Error.what());
  Dialogs::Warning(std::string("描いた絵を保存する名前が決まらないため、保存できません: ") + Error.what());
}

} // namespace SondalLib
