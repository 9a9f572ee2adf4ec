#pragma once
// Lines of text: a growable list, splitting and joining with CR LF, whole-file
// line reading and writing, text between markers and name=value lookup.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

using TsText = std::vector<std::string>;

// A growable list of text lines.
class TSimpleText {
public:
  TSimpleText();
  virtual ~TSimpleText() = default;

  void Add(std::string S);
  // Count := 0; the capacity stays.
  void Clear() { FCount = 0; }
  int32_t Count() const { return FCount; }
  int32_t Capacity() const { return FCapacity; }
  const std::string& operator[](int32_t I) const { return FLines[static_cast<size_t>(I)]; }
  // The first Count lines as a new list.
  TsText GetLines() const;
  // Writes the lines with CR LF; raises EInOutError when it cannot.
  void SaveToFile(const std::string& FileName) const;

private:
  TsText FLines;
  int32_t FGrowBy = 10;
  int32_t FCapacity = 10;
  int32_t FCount = 0;
};

namespace QueldeLow {

// Every line followed by CR LF, the last one included.
std::string JoinLines(const TsText& Lines);
// Lines end at CR, LF or CR LF (LF CR ends two); a NUL ends the text; a final
// line end gives no extra empty line. A null pointer gives an empty list.
TsText SplitLines(const char* P);
TsText SplitLines(std::string_view Text);
// The same lines as views into Text, for readers that keep no copy of them.
std::vector<std::string_view> SplitLineViews(std::string_view Text);

// The same lines one at a time, for readers that keep no list of them
// either: a file of short lines then costs no more than its text.
class TLineCursor {
public:
  explicit TLineCursor(std::string_view Text);
  // The next line as a view into Text; false after the last one.
  bool Next(std::string_view& Line);
  // The text from the next line on (up to a NUL), for a reader that finds
  // where the next line ends itself as it reads it ...
  std::string_view Rest() const { return {FP, static_cast<size_t>(FEnd - FP)}; }
  // ... and then passes it: Length bytes up to a CR, an LF or the end,
  // then its line end, as Next would.
  void Pass(size_t Length);

private:
  void PassLineEnd();
  const char* FP = nullptr;
  const char* FEnd = nullptr;
};

// How many lines TLineCursor gives for Text.
size_t CountLines(std::string_view Text);
void AppendLine(std::string S, TsText& Lines);
// Reads a text file's lines (UTF-8, or CP932 when the bytes are not UTF-8).
// False on any I/O error, Lines untouched.
bool LoadLinesFromFile(const std::string& FileName, TsText& Lines);
// The whole text of such a file, decoded the same way, for a reader that
// works on views of it. False on any I/O error, Text untouched.
bool LoadTextFromFile(const std::string& FileName, std::string& Text);
// Writes every line with CR LF through a temporary file renamed over the
// original. False on any I/O error, the original untouched.
bool SaveLinesToFile(const TsText& Lines, const std::string& FileName);

// Before the first OpenMark, Between it and the first CloseMark, After that;
// when either is missing or the close mark comes first, all is Before.
void SplitByMarkers(std::string_view Text, std::string_view OpenMark, std::string_view CloseMark,
                    std::string& Before, std::string& Between, std::string& After);
std::string TextBetweenMarkers(std::string_view Text, std::string_view OpenMark, std::string_view CloseMark);
// The same Between, as a view into Text.
std::string_view BetweenMarkersView(std::string_view Text, std::string_view OpenMark, std::string_view CloseMark);
// The value after the first "=" of the first line whose name (before "=")
// equals Name without regard to case; empty when there is none.
std::string ValueOf(std::string_view Text, std::string_view Name);
// The same value as a view into Text.
std::string_view ValueOfView(std::string_view Text, std::string_view Name);
// The same for each of Names at once, into Values (as many): one walk of
// the lines for all of them.
void ValuesOfView(std::string_view Text, std::span<const std::string_view> Names, std::span<std::string_view> Values);

// Text for an HTML attribute value or element content: "&", "<", ">", the
// double and the single quote as character references; every other byte as
// it is.
std::string HtmlEscape(std::string_view Text);
// The same text appended to Out.
void AppendHtmlEscaped(std::string& Out, std::string_view Text);

} // namespace QueldeLow
