#include "foundation/KeyBlock.h"

#include "foundation/Low.h"
#include "foundation/QldIoFiles.h"
#include "foundation/QueldeText.h"

namespace KeyBlock {

namespace {

std::string_view Trim(std::string_view S) { return Low::TrimBlanks(S, true); }

// Options text split at each "," or "|", every piece trimmed.
std::vector<std::string> SplitOptions(std::string_view Text) {
  std::vector<std::string> list;
  for (;;) {
    const size_t p = Text.find_first_of(",|");
    list.emplace_back(Trim(Text.substr(0, p)));
    if (p == std::string_view::npos) break;
    Text.remove_prefix(p + 1);
  }
  return list;
}

// A piece as it may stand in a line: line breaks and NUL bytes become blanks.
void AppendPiece(std::string& Line, std::string_view Piece) {
  for (char c : Piece) Line += (c == '\r' || c == '\n' || c == '\0') ? ' ' : c;
}

// Key blocks as every reader takes them (QueldeLow::SplitByMarkers): the
// first open marker and the first close marker of the text, in that order.
// A text whose markers are stray takes a new block in front of all of it.
constexpr QldIo::TBlockRule kRule{.NewBlock = QldIo::TBlockRule::TNew::FirstWhenStray};

// Each line of Text that holds a field: a name before its first "=".
template <class FLine>
void ForEachFieldLine(std::string_view Text, FLine Do) {
  QueldeLow::TLineCursor cursor(Text);
  for (std::string_view line; cursor.Next(line);) {
    const size_t eq = line.find('=');
    if (eq != std::string_view::npos && !Trim(line.substr(0, eq)).empty()) Do(line);
  }
}

} // namespace

TPicDbField ParseField(std::string_view Line) {
  TPicDbField field;
  const size_t eq = Line.find('=');
  if (eq == std::string_view::npos) return field;
  field.Name = Trim(Line.substr(0, eq));
  const std::string_view remainder = Line.substr(eq + 1);
  const size_t comma = remainder.find(',');
  field.Value = Trim(remainder.substr(0, comma));
  if (comma == std::string_view::npos) return field;
  std::string_view rest = Trim(remainder.substr(comma + 1));
  if (!rest.empty() && rest.front() == '[') {
    const size_t close = rest.find(']');
    if (close == std::string_view::npos) return field;
    const std::string_view options = Trim(rest.substr(1, close - 1));
    if (!options.empty()) field.Options = SplitOptions(options);
    rest = Trim(rest.substr(close + 1));
  } else if (rest.empty() || rest.front() != ',') {
    return field;
  }
  if (!rest.empty() && rest.front() == ',') {
    rest.remove_prefix(1);
    field.Note = Trim(rest.substr(0, rest.find(',')));
  }
  return field;
}

std::string FormatField(const TPicDbField& Field) {
  std::string line;
  AppendPiece(line, Field.Name);
  line += '=';
  AppendPiece(line, Field.Value);
  if (Field.Options.empty() && Field.Note.empty()) return line;
  line += ',';
  if (!Field.Options.empty()) {
    line += '[';
    for (size_t i = 0; i < Field.Options.size(); ++i) {
      if (i > 0) line += ',';
      AppendPiece(line, Field.Options[i]);
    }
    line += ']';
  }
  if (!Field.Note.empty()) {
    line += ',';
    AppendPiece(line, Field.Note);
  }
  return line;
}

TPicDbFields ParseFields(std::string_view BlockText) {
  // The fields counted first: a block of many short fields then takes its
  // list at once, never two growing copies of it; and the lines are read
  // one at a time, never kept.
  size_t count = 0;
  ForEachFieldLine(BlockText, [&](std::string_view) { ++count; });
  TPicDbFields fields;
  fields.reserve(count);
  ForEachFieldLine(BlockText, [&](std::string_view Line) { fields.push_back(ParseField(Line)); });
  return fields;
}

std::string ComposeBlock(const TPicDbFields& Fields, std::string_view OpenMark, std::string_view CloseMark) {
  std::string block(OpenMark);
  block += "\r\n";
  for (const TPicDbField& field : Fields) {
    block += FormatField(field);
    block += "\r\n";
  }
  block += CloseMark;
  return block;
}

TPicDbFields ReadFields(std::string_view Text, std::string_view OpenMark, std::string_view CloseMark) {
  return ParseFields(QueldeLow::TextBetweenMarkers(Text, OpenMark, CloseMark));
}

std::string PlaceBlock(std::string_view Bytes, std::string_view Block, std::string_view OpenMark,
                       std::string_view CloseMark) {
  return QldIo::SpliceBlock(Bytes, OpenMark, CloseMark, Block, kRule);
}

std::string WriteFields(std::string_view Text, const TPicDbFields& Fields, std::string_view OpenMark,
                        std::string_view CloseMark) {
  return PlaceBlock(Text, ComposeBlock(Fields, OpenMark, CloseMark), OpenMark, CloseMark);
}

int IndexOfField(const TPicDbFields& Fields, std::string_view Name) {
  for (size_t i = 0; i < Fields.size(); ++i)
    if (Fields[i].Name == Name) return static_cast<int>(i);
  return -1;
}

} // namespace KeyBlock
