#pragma once
// Key blocks: a picture's keys (title, comment, id, any name its folder
// defines) kept as lines between "<qldkeys>" and "</qldkeys>" inside an
// ordinary text file. The text routines of the format live here, below every
// layer that reads keys: the record class of the web pages (app/PicDb) and
// the folder canvas both read and write blocks through them.
//
// The block runs from the first open marker to the first close marker of the
// text; when either is missing or the close marker comes first there is no
// block (QueldeLow::SplitByMarkers). Inside, a line is
//   name=value  |  name=value,[o1,o2]  |  name=value,[o1|o2],note  |  name=value,,note
// with blanks around every piece ignored; lines without "=" or with an empty
// name are ignored. A block is written as the open marker, one line per field
// and the close marker, each line ending with CR LF except the last.

#include <string>
#include <string_view>
#include <vector>

// One key of a block.
struct TPicDbField {
  std::string Name;
  std::string Value;
  std::vector<std::string> Options;
  std::string Note;

  bool operator==(const TPicDbField&) const = default;
};

using TPicDbFields = std::vector<TPicDbField>;

namespace KeyBlock {

inline constexpr std::string_view OpenMarker = "<qldkeys>";
inline constexpr std::string_view CloseMarker = "</qldkeys>";

// One line of a block, every piece trimmed of blanks and control characters:
//   1. the name is the text before the first "="; the rest, the remainder;
//   2. the value runs to the remainder's first ","; what follows that comma
//      is the rest (nothing without a comma);
//   3. a rest that begins with "[" holds options up to the first "]", split
//      at each "," or "|" (an empty options text gives none); without a "]"
//      the rest is dropped; a rest that begins with neither "[" nor "," gives
//      neither options nor note;
//   4. what then begins with "," gives the note, up to the next ",".
// A line without "=" gives an empty name (the field is then not kept).
TPicDbField ParseField(std::string_view Line);
// name=value when there are neither options nor note; else
// name=value,[o1,o2] (or name=value, without options) followed by ",note"
// when there is a note. Line breaks and NUL bytes inside the pieces are
// written as blanks, so a field always stays one line of its block.
std::string FormatField(const TPicDbField& Field);

// The fields of the lines of BlockText (the text between the markers), in
// order; duplicate names are kept.
TPicDbFields ParseFields(std::string_view BlockText);
// OpenMark CR LF, each field CR LF, CloseMark (no line break after it).
std::string ComposeBlock(const TPicDbFields& Fields, std::string_view OpenMark = OpenMarker,
                         std::string_view CloseMark = CloseMarker);

// The fields of the first block of Text; none when Text has no block.
TPicDbFields ReadFields(std::string_view Text, std::string_view OpenMark = OpenMarker,
                        std::string_view CloseMark = CloseMarker);
// Bytes (a file's bytes, or a text) with their block replaced by Block
// (markers included), the bytes around it kept as they are and Block in the
// file's own encoding (QldIo::SpliceBlock). A text without a block gets
// Block after all of it, or, when it holds a stray marker (a close marker
// alone or first, an open marker alone), in front of all of it: a block
// appended after such a marker would not be the one a reader finds. So the
// block written is always the one read back, and written again it stays
// where it now is.
std::string PlaceBlock(std::string_view Bytes, std::string_view Block, std::string_view OpenMark = OpenMarker,
                       std::string_view CloseMark = CloseMarker);
// PlaceBlock of the composed block of Fields.
std::string WriteFields(std::string_view Text, const TPicDbFields& Fields, std::string_view OpenMark = OpenMarker,
                        std::string_view CloseMark = CloseMarker);

// The index of the first field named Name (exactly, case-sensitive); -1 when
// there is none.
int IndexOfField(const TPicDbFields& Fields, std::string_view Name);

} // namespace KeyBlock
