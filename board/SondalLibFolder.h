#pragma once
// The board folder of a picture (unit SondalLib): every picture that has been
// painted on the drawing board keeps its painting in layers in a folder
// beside it, the picture's path with the extension ".sndl" (the picture
// /pics/rose.jpg has the folder /pics/rose.sndl). Whoever deletes pictures
// asks here, so that a painting is never left without its picture, nor
// parted from it.
//
// Deleting never removes anything for good: both go to the desktop trash
// (QldIo::DeleteToRecycleBin). The folder follows its picture: it goes
// only when the picture went to the trash, or when there was no picture to
// begin with (a painting whose picture is gone already is of no use).
// While the picture stays, its folder stays with it.

#include <cstdint>
#include <string>

namespace SondalLib {

// The board folder's path for the picture PicturePath.
std::string BoardFolderOf(const std::string& PicturePath);

// True when the picture file exists and so does a folder at its board
// folder's path.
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

// The picture to the trash when it exists; then its board folder, when it
// exists, unless the picture stayed. Failures go to the daily log.
TBoardDelete DeletePictureWithBoardFolder(const std::string& PicturePath);

} // namespace SondalLib
