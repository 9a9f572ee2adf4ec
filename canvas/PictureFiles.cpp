// TFolderView2: the file operations on the selected pictures (copy, move,
// duplicate, delete with the board folder, rotate), and what they report.

#include "canvas/PictureFiles.h"

#include <cstdio>

#include "board/SondalLibFolder.h"
#include "canvas/FolderKinds.h"
#include "canvas/FolderView2.h"
#include "foundation/QldIoFiles.h"
#include "foundation/QldIoLog.h"
#include "foundation/QldIoPictures.h"
#include "items/QldVirtualImgPack.h"

using namespace FolderKinds;
using PictureFiles::TFailures;
using PictureFiles::TProblem;

namespace PictureFiles {

bool SideExtensionUsable(const std::string& Extension) {
  if (Extension.find_first_of("/\\") == std::string::npos) return true;
  QldIo::LogLine("side file extension with a path in it, nothing done: " + QldIo::Excerpt(Extension));
  return false;
}

std::string NumberedName(const std::string& FileName, int32_t N) {
  char number[16];
  std::snprintf(number, sizeof number, "%03d", N);
  return QldIo::ChangeFileExt(FileName, "") + number + QldIo::ExtractFileExt(FileName);
}

} // namespace PictureFiles

namespace {

using QldIo::TPathKind;

// A name is taken by whatever lies there (a link that leads nowhere too).
bool Taken(const std::string& Path) { return QldIo::Occupied(QldIo::KindAt(Path)); }
bool IsFile(const std::string& Path) { return QldIo::KindAt(Path) == TPathKind::File; }
// Something to send to the trash: a file, or what cannot be looked at (the
// trash then says whether it can take it).
bool ToTrash(const std::string& Path) {
  const TPathKind kind = QldIo::KindAt(Path);
  return kind == TPathKind::File || kind == TPathKind::Unknown;
}

const char* ProblemText(TProblem Problem) {
  switch (Problem) {
    case TProblem::NameTaken: return "name taken";
    case TProblem::TrashFailed: return "the trash failed";
    case TProblem::CannotTurn: return "cannot turn";
    case TProblem::Error: break;
  }
  return "error";
}

void Stayed(TFailures& Failures, const std::string& FileName, TProblem Problem, const char* Operation) {
  Failures.push_back({FileName, Problem});
  QldIo::LogLine(std::string(Operation) + ": " + ProblemText(Problem) + ", stays: " + FileName);
}

// The selected picture items, in tree order.
TQlds SelectedPictures(TQuelda* Root) {
  TQlds list;
  for (TQuelda* q = Root; q; q = Root->NextInTree(q))
    if (q->Selected && IsPictureItem(q)) list.push_back(q);
  return list;
}

// A picture whose file has gone: its cache files, then its item.
void DropPictures(const std::vector<TQueldaRef>& Gone) {
  for (const TQueldaRef& ref : Gone) {
    auto* picture = static_cast<TQldViPack*>(ref.Get());
    if (!picture) continue;
    if (picture->Pack) picture->Pack->DeleteCacheFiles();
    TQuelda::DeleteItem(picture);
  }
}

} // namespace

PictureFiles::TFailures TFolderView2::CopySelectedFiles(const std::string& Destination, int32_t Mode,
                                                        const std::string& Extension) {
  TFailures failures;
  if ((Mode != 0 && Mode != 1) || !PictureFiles::SideExtensionUsable(Extension)) return failures;
  const TQlds selected = SelectedPictures(Root.get());
  if (selected.empty() || QldIo::KindAt(Destination) != TPathKind::Folder) return failures;
  const std::string folder = Destination.back() == '/' ? Destination : Destination + '/';
  const char* operation = Mode == 0 ? "copy" : "move";
  std::vector<TQueldaRef> moved;
  for (TQuelda* q : selected) {
    const std::string picture = q->GetFileName();
    if (picture.empty()) continue;
    const bool side = !Extension.empty();
    const std::string source = side ? QldIo::ChangeFileExt(picture, Extension) : picture;
    if (side && !IsFile(source)) continue;  // no side file: nothing to do
    const std::string target = folder + QldIo::ExtractFileName(source);
    // A side file moves only where its picture can follow it.
    if (Taken(target) || (Mode == 1 && side && Taken(folder + QldIo::ExtractFileName(picture)))) {
      Stayed(failures, source, TProblem::NameTaken, operation);
      continue;
    }
    const bool done = Mode == 0 ? QldIo::CopyFileTo(source, target, true) : QldIo::MoveFileTo(source, target);
    if (!done) {
      Stayed(failures, source, Taken(target) ? TProblem::NameTaken : TProblem::Error, operation);
      continue;
    }
    if (Mode == 1 && !side) moved.emplace_back(q);
  }
  DropPictures(moved);
  PurgeDanglingLinks();
  return failures;
}

PictureFiles::TFailures TFolderView2::DuplicateFile(const std::string& FileName, bool WithText, std::string* Copy) {
  TFailures failures;
  if (Copy) Copy->clear();
  if (!IsFile(FileName)) return failures;
  // Numbers beyond any folder's worth of copies: a name is always found
  // long before, unless names are taken as fast as they are tried.
  constexpr int32_t kLastNumber = 99999;
  for (int32_t n = 0; n <= kLastNumber; ++n) {
    const std::string copy = PictureFiles::NumberedName(FileName, n);
    const std::string text = QldIo::ChangeFileExt(copy, ".txt");
    if (Taken(copy) || Taken(text)) continue;
    if (!QldIo::CopyFileTo(FileName, copy, true)) {
      if (Taken(copy)) continue;  // taken meanwhile: the next number
      Stayed(failures, FileName, TProblem::Error, "duplicate");
      return failures;
    }
    if (Copy) *Copy = copy;
    const std::string sideText = QldIo::ChangeFileExt(FileName, ".txt");
    if (WithText && IsFile(sideText) && !QldIo::CopyFileTo(sideText, text, true))
      Stayed(failures, sideText, Taken(text) ? TProblem::NameTaken : TProblem::Error, "duplicate");
    return failures;
  }
  Stayed(failures, FileName, TProblem::NameTaken, "duplicate");
  return failures;
}

bool TFolderView2::SelectedHaveBoardFolders() {
  for (TQuelda* q : SelectedPictures(Root.get()))
    if (SondalLib::HasBoardFolder(q->GetFileName())) return true;
  return false;
}

PictureFiles::TFailures TFolderView2::DeleteSelectedFiles(const std::string& Extension, bool WithBoardFolder) {
  TFailures failures;
  if (!PictureFiles::SideExtensionUsable(Extension)) return failures;
  const TQlds selected = SelectedPictures(Root.get());
  std::vector<TQueldaRef> gone;
  // What goes to the trash together, and the item of each.
  std::vector<std::string> files;
  std::vector<TQuelda*> owners;
  for (TQuelda* q : selected) {
    const std::string picture = q->GetFileName();
    if (!Extension.empty()) {
      // A side file goes alone: the board folder belongs to the picture.
      const std::string side = QldIo::ChangeFileExt(picture, Extension);
      if (!picture.empty() && ToTrash(side)) {
        files.push_back(side);
        owners.push_back(nullptr);
      }
      continue;
    }
    if (WithBoardFolder) {
      const SondalLib::TBoardDelete r = SondalLib::DeletePictureWithBoardFolder(picture);
      if (r.Picture == SondalLib::TTrashState::Stayed) Stayed(failures, picture, TProblem::TrashFailed, "delete");
      if (r.Folder == SondalLib::TTrashState::Stayed)
        Stayed(failures, SondalLib::BoardFolderOf(picture), TProblem::TrashFailed, "delete");
      if (r.PictureGone()) gone.emplace_back(q);
    } else if (ToTrash(picture)) {
      files.push_back(picture);
      owners.push_back(q);
    } else {
      gone.emplace_back(q);
    }
  }
  const std::vector<bool> trashed = QldIo::DeleteAllToRecycleBin(files);
  for (size_t i = 0; i < files.size(); ++i) {
    if (!trashed[i])
      Stayed(failures, files[i], TProblem::TrashFailed, "delete");
    else if (owners[i])
      gone.emplace_back(owners[i]);
  }
  DropPictures(gone);
  if (!selected.empty()) PurgeDanglingLinks();
  return failures;
}

PictureFiles::TFailures TFolderView2::RotateSelected(int32_t Mode) {
  TFailures failures;
  if (Mode < 1 || Mode > 3) return failures;
  for (TQuelda* q : SelectedPictures(Root.get())) {
    auto* picture = static_cast<TQldViPack*>(q);
    const std::string file = picture->GetFileName();
    if (!IsFile(file)) {
      Stayed(failures, file, TProblem::Error, "rotate");
      continue;
    }
    // The box follows the file only once the file has turned.
    if (!QldIo::RotateImageFile(file, Mode)) {
      Stayed(failures, file, TProblem::CannotTurn, "rotate");
      continue;
    }
    if (Mode != 2) picture->SwapOrgBoxAxes();
    picture->RebuildCache();
  }
  return failures;
}
