#include "board/SondalLibFolder.h"

#include "foundation/QldIoFiles.h"
#include "foundation/QldIoLog.h"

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

bool HasBoardFolder(const std::string& PicturePath) {
  return QldIo::KindAt(PicturePath) == TPathKind::File && QldIo::KindAt(BoardFolderOf(PicturePath)) == TPathKind::Folder;
}

TBoardDelete DeletePictureWithBoardFolder(const std::string& PicturePath) {
  TBoardDelete result;
  if (MayHoldPicture(QldIo::KindAt(PicturePath))) result.Picture = Trash(PicturePath);
  const std::string folder = BoardFolderOf(PicturePath);
  if (QldIo::KindAt(folder) == TPathKind::Folder) result.Folder = result.PictureGone() ? Trash(folder) : TTrashState::Stayed;
  return result;
}

} // namespace SondalLib
