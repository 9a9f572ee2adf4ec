#pragma once
// The board folder of a picture (unit SondalLib): every picture that has been
// painted on the drawing board keeps its painting in layers in a folder
// beside it, the picture's path with the extension ".sndl" (the picture
// /pics/rose.jpg has the folder /pics/rose.sndl). Whoever deletes pictures
// asks here, so that a painting is never left without its picture, nor
// parted from it.
//
// Two pictures of one stem (rose.jpg and rose.png) have the same folder
// path, and only one of them can own the folder: the one whose copy it
// holds (rose.sndl/rose.jpg), as the board sees it when it opens a picture.
// The board, the delete and the question whether a picture has a board
// folder all ask OwnsBoardFolder, so a delete never takes another picture's
// painting.
//
// New leaves of both painters (the board's and the scene painter's) are
// named here too (FreeLeafId): never after a file that lies in the folder
// already.
//
// Deleting never removes anything for good: both go to the desktop trash
// (QldIo::DeleteToRecycleBin). The folder follows its picture: it goes
// only when the picture went to the trash, or when there was no picture to
// begin with (a painting whose picture is gone already is of no use).
// While the picture stays, its folder stays with it.

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "items/QueldaTree.h"

namespace SondalLib {

// The board folder's path for the picture PicturePath.
std::string BoardFolderOf(const std::string& PicturePath);
// The path of the picture's copy in its board folder (its own file name).
std::string BoardCopyOf(const std::string& PicturePath);

// True when the board folder is a folder that holds the copy of this very
// picture (a file of the picture's own name), whether or not the picture
// itself is still there.
bool OwnsBoardFolder(const std::string& PicturePath);

// True when the picture file exists and owns its board folder.
bool HasBoardFolder(const std::string& PicturePath);

// What became of one of the two.
enum class TTrashState : uint8_t {
  Absent,   // there was none
  Trashed,  // it went to the trash
  Stayed,   // it is still where it was
};

// What DeletePictureWithBoardFolder did.
struct TBoardDelete {
  TTrashState Picture = TTrashState::Absent;
  TTrashState Folder = TTrashState::Absent;
  // The picture is no longer where it was (in the trash, or never there).
  bool PictureGone() const { return Picture != TTrashState::Stayed; }
};

// The picture to the trash when it exists; then its board folder, when the
// picture owns it, unless the picture stayed. A folder at that path that
// belongs to another picture of the same stem is left alone (Folder
// Absent). Failures go to the daily log.
TBoardDelete DeletePictureWithBoardFolder(const std::string& PicturePath);

// How many names FreeLeafId looks at before it gives up.
constexpr int32_t MaxLeafNameTries = 100000;

// The Id for a new leaf of the tree Root whose files go into Folder (with a
// trailing "/"): the tree's next Id of Prefix and five digits
// (TQuelda::NextId), moved on past the numbers whose picture (Id + ".png"),
// stroke file (Id + ".strk") or replay mask (Id + "BaseMesh.hit") lie in
// Folder already: a leaf deleted before, a board or layout not saved since,
// a file put there by hand. An empty Folder (a tree on no folder) looks at
// no disk. Raises EInOutError when Folder cannot be looked into (an
// unreadable folder, a share gone, a looping link) or when no free name
// came within MaxLeafNameTries numbers.
std::string FreeLeafId(TQuelda& Root, const std::string& Folder, std::string_view Prefix);

// The daily log and the user told that a new leaf could not be named.
void ReportUnnamedLeaf(const std::exception& Error);

// Cel (a leaf of either painter), just linked into its tree, made a found
// leaf by its MakeFound, which names it through FreeLeafId. When that
// raises, Cel is unlinked and freed again, ReportUnnamedLeaf tells why, and
// the answer is nil: the drawing stays where it was (on the face).
template <class TCel>
TCel* MakeFoundOrDrop(TCel& Cel) {
  try {
    Cel.MakeFound();
    return &Cel;
  } catch (const std::exception& e) {
    ReportUnnamedLeaf(e);
  }
  Cel.Invalidate();
  TQuelda::DeleteItem(&Cel);
  return nullptr;
}

} // namespace SondalLib
