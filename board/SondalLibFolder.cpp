#include "board/SondalLibFolder.h"

#include <sys/stat.h>

#include "foundation/QldIoFiles.h"
#include "foundation/QldIoLog.h"

namespace SondalLib {

namespace {

// What lies at Path: 0 nothing, 'f' a file (anything that is not a folder),
// 'd' a folder. Links are followed, as the trash would follow a name.
char KindAt(const std::string& Path) {
  struct stat st {};
  if (Path.empty() || ::stat(Path.c_str(), &st) != 0) return 0;
  return S_ISDIR(st.st_mode) ? 'd' : 'f';
}

TTrashState Trash(const std::string& Path) {
  if (QldIo::DeleteToRecycleBin(Path)) return TTrashState::Trashed;
  QldIo::LogLine("could not move to the trash, kept: " + Path);
  return TTrashState::Stayed;
}

} // namespace

std::string BoardFolderOf(const std::string& PicturePath) { return QldIo::ChangeFileExt(PicturePath, ".sndl"); }

bool HasBoardFolder(const std::string& PicturePath) {
  return KindAt(PicturePath) == 'f' && KindAt(BoardFolderOf(PicturePath)) == 'd';
}

TBoardDelete DeletePictureWithBoardFolder(const std::string& PicturePath) {
  TBoardDelete result;
  if (KindAt(PicturePath) == 'f') result.Picture = Trash(PicturePath);
  const std::string folder = BoardFolderOf(PicturePath);
  if (KindAt(folder) == 'd') result.Folder = result.PictureGone() ? Trash(folder) : TTrashState::Stayed;
  return result;
}

} // namespace SondalLib
