#pragma once
// What the picture graph of the folder canvas is made of: the texts of its
// values (background colour, group box numbers), the folder's key file as
// the graph sees it, and the state of one reading of a graph. The graph
// itself (its XML, CSV and link list, and the reading of a remote graph into
// the leaf container) is made of members of TFolderView2, in
// canvas/PictureGraph.cpp.
//
// The XML ("vindlegraph.xml"), as written:
//   <VindleGraph type=".." id=".." bgcolor="#BBGGRR">   type, id only when set
//     <title>..</title> <description>..</description>   only when set
//     <keys><key name=".." label=".."/>..</keys>         only with a key file
//     <variations><var name="..">value</var>..</variations>   likewise
//     <leaf id="lower-cased id" depth="n" time=".." anchor="anchored">
//       <qldkeys><KEYNAME>value</KEYNAME>..</qldkeys>    only with a key file
//       <links><linkfrom>id</linkfrom>..<linkto>id</linkto>..</links>
//       <syncpos><left/><top/><right/><bottom/></syncpos>  the group box
//     </leaf> ...
//   </VindleGraph>
// A reader also takes "evenid" ("lowercase" or not) and a "var" named
// "sessionname", which names the folder's title too.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "canvas/FolderView2.h"
#include "foundation/Color.h"
#include "foundation/Low.h"

namespace PictureGraph {

// The blocks of the key file.
inline constexpr std::string_view VariationsOpenMarker = "<variations>";
inline constexpr std::string_view VariationsCloseMarker = "</variations>";

// ---- Values -----------------------------------------------------------------------------

// "#" and the colour's value as six upper-case hexadecimal digits: blue,
// green, red from the left (the byte above them is left out).
std::string ColorText(TColor C);
// The colour of such a text: "#" followed by one to six hexadecimal digits
// (more characters after the sixth are not looked at). False, C untouched,
// for anything else.
bool ReadColorText(std::string_view S, TColor& C);
// A number of the group box: the shortest general form with up to 15
// significant digits.
std::string NumberText(double V);
// Such a number read back; 0 for a text that is no finite number.
double ReadNumber(std::string_view S);
// S as one line: every CR and LF a blank.
std::string OneLine(std::string_view S);

// ---- The key file ---------------------------------------------------------------------------

struct TKeyFile {
  bool Exists = false;
  // The lines of its key block and of its variations block, as
  // ParseLeafTemplate reads them.
  TLeafTemplate Keys;
  TLeafTemplate Variations;
};
// The key file at Path (empty: none). A file that cannot be read counts as
// one without blocks (logged).
TKeyFile ReadKeyFile(const std::string& Path);

// The name=value lines of one block of the key file that a graph writes,
// taken only when the file reads back as the same table (ParseLeafTemplate
// cuts a line at its first "=", ends a block at the first close marker and
// gives every line of a name the value of its first, names compared without
// case): a line whose name holds "=", whose name or value holds a marker of
// the key file's blocks, or whose name was taken before is refused, logged
// (the first ten of a block). A line without a name is taken: the reader
// skips it, as the key table does.
class TKeyLines {
public:
  // Whether the line Name=Value may go into the block; What names it in
  // the log ("key", "variation").
  bool Take(const std::string& Name, const std::string& Value, std::string_view What);

private:
  static bool HoldsMarker(std::string_view Text);
  std::unordered_set<std::string, Low::TFoldedHash, Low::TSameText> FNames;
  int32_t FRefused = 0;
};

// ---- Reading a graph --------------------------------------------------------------------------

// One reading of a graph into a leaf container: the leaves made so far by
// their Id (ASCII letters folded; the first of an Id counts), what was
// counted against the limits, and what was skipped.
struct TReading {
  std::unordered_map<std::string, TQuelda*, Low::TFoldedHash, Low::TSameText> LeafById;
  int32_t Leaves = 0;
  int32_t Links = 0;
  int32_t SkippedLeaves = 0;
  int32_t UnwritableTimes = 0;
  // Set once a limit was reached: nothing more is read.
  bool Stopped = false;

  // The leaf of Id; nil when none was made.
  TQuelda* Find(const std::string& Id) const;
};

} // namespace PictureGraph
