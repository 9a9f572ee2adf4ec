#pragma once
// What the file operations of the folder canvas report, and the names they
// make. The operations (copy, move, duplicate, delete with the board folder,
// rotate) are members of TFolderView2, in canvas/PictureFiles.cpp.
//
// They work on the user's own pictures, so nothing is lost and the caller
// learns what did not happen:
//  - no file is ever replaced: a copy or move whose target name is taken
//    leaves the file where it was, and a duplicate takes the next free
//    number;
//  - nothing is deleted for good: files go to the desktop trash, and when
//    the trash fails they stay;
//  - a picture's item and cache files go only once its file has gone (into
//    the destination or the trash), and a picture's org box turns only once
//    its file has turned;
//  - every file that stayed is returned with the reason. A missing side
//    file is no failure: there was nothing to do.

#include <cstdint>
#include <string>
#include <vector>

namespace PictureFiles {

enum class TProblem : uint8_t {
  NameTaken,    // the target name is taken (by this file's or, for a side file, its picture's)
  TrashFailed,  // the trash would not take it
  CannotTurn,   // not a picture that can be turned (only clean JPEG, PNG and BMP files can)
  Error,        // anything else: a missing picture, a failed read or write
};

// A file that stayed where it was, and why.
struct TFailure {
  std::string FileName;
  TProblem Problem = TProblem::Error;
  bool operator==(const TFailure&) const = default;
};
using TFailures = std::vector<TFailure>;

// Whether Extension (a side file's extension from the folder options, with
// its dot; empty for the picture itself) names a file beside the picture:
// one that holds "/" or "\" does not, and is logged.
bool SideExtensionUsable(const std::string& Extension);

// FileName with a number of at least three digits put before its extension
// ("/p/a.jpg" and 7 give "/p/a007.jpg").
std::string NumberedName(const std::string& FileName, int32_t N);

} // namespace PictureFiles
