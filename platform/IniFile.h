#pragma once
// An INI text held in memory: sections in square brackets, name=value lines,
// comments and lines it does not understand, all kept in their order and
// written back as they came, so that a file rewritten through it loses
// nothing but the values that were changed. Used for the settings file and
// each folder's option file.
//
// Reading follows the Windows profile functions the settings files come
// from: section and key names match without regard to ASCII case and blanks
// around them; the first section of a name and the first key of a name in it
// count; a value loses the blanks around it and one pair of double quotes
// around it. ReadInteger takes decimal, "$" or "0x" hexadecimal, with a sign;
// anything else, or a number outside int32, gives the default. ReadBool is
// true for any non-zero number.
//
// Writing keeps every line it does not change byte for byte. A new key goes
// after the last key of its section, a new section at the end. A value whose
// blanks or quotes reading would strip is written in double quotes; line
// breaks and NUL bytes in a value become blanks, so a value can never add
// lines of its own. Text only: reading and writing files is the caller's.
//
// Cost: the text is kept once; each section or name=value line takes one
// small record that points into it, and every run of other lines (blank
// lines, comments) one record in all. Lookups go through hash tables built
// on the first lookup, so reading N keys of a text of L lines takes
// O(L + N). A write that adds a line moves the records after it and is O(L).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TIniFile {
public:
  // The longest text kept (std::length_error beyond it); callers cap the
  // files they read far lower.
  static constexpr size_t MaxTextBytes = size_t{1} << 30;

  TIniFile() = default;
  explicit TIniFile(std::string_view Text) { SetText(Text); }

  // Replaces the whole content by Text (lines end at CR, LF or CR LF). The
  // first line break found becomes the one written; CR LF when there is none.
  void SetText(std::string_view Text);
  // Every line followed by the line break.
  std::string Text() const;
  const std::string& LineBreak() const { return FLineBreak; }

  // True when some line is a section or a name=value line.
  bool HasEntries() const;

  bool SectionExists(std::string_view Section) const;
  bool ValueExists(std::string_view Section, std::string_view Ident) const;
  // Names of the sections, and of the keys of one section, in file order.
  std::vector<std::string> ReadSections() const;
  std::vector<std::string> ReadSection(std::string_view Section) const;

  std::string ReadString(std::string_view Section, std::string_view Ident, std::string_view Default) const;
  int32_t ReadInteger(std::string_view Section, std::string_view Ident, int32_t Default) const;
  bool ReadBool(std::string_view Section, std::string_view Ident, bool Default) const;

  // Section and Ident must be names the reader can find again: not empty, no
  // blanks around them, no line break or NUL, no "]" in a section and no "="
  // in a key, and a key may not start with "[" or ";" (std::invalid_argument
  // otherwise).
  void WriteString(std::string_view Section, std::string_view Ident, std::string_view Value);
  void WriteInteger(std::string_view Section, std::string_view Ident, int32_t Value);
  // "1" or "0".
  void WriteBool(std::string_view Section, std::string_view Ident, bool Value);

  void DeleteKey(std::string_view Section, std::string_view Ident);
  // The section's header and every line up to the next section.
  void EraseSection(std::string_view Section);

  // The number text as ReadInteger reads it; false (Value untouched) when it
  // is not one.
  static bool ParseInteger(std::string_view Text, int32_t& Value);

private:
  enum class TKind : uint8_t { Other, Section, Entry };
  static constexpr uint32_t kNone = UINT32_MAX;

  // A section header, a name=value line, or a run of other lines: a span of
  // FText. A run's span holds its lines with the breaks between them as they
  // were read.
  struct TLine {
    uint32_t Start = 0;
    uint32_t Length = 0;
    // A run: its number of lines. An entry: the record of the section it
    // belongs to (kNone before the first), set when the index is built.
    mutable uint32_t Aux = 1;
    TKind Kind = TKind::Other;
  };

  // One line cut into its parts (views into the line).
  struct TParsed {
    TKind Kind = TKind::Other;
    std::string_view Name;   // section or key name, blanks stripped
    std::string_view Value;  // an entry's value as read
  };
  static TParsed ParseLine(std::string_view Raw);
  static std::string EncodeValue(std::string_view Value);

  std::string_view RawOf(const TLine& L) const { return std::string_view(FText).substr(L.Start, L.Length); }
  std::string_view NameOf(const TLine& L) const { return ParseLine(RawOf(L)).Name; }
  // A record of one line, its text appended to FText.
  TLine NewLine(TKind Kind, std::string_view Raw);
  // Appends one line of the text being read: an other line joins the run
  // before it.
  void AddReadLine(size_t Start, size_t Length, bool Contiguous);

  // Index of the first section named Section, or npos.
  size_t FindSection(std::string_view Section) const;
  // End (exclusive) of the section whose header is at Header.
  size_t SectionEnd(size_t Header) const;
  // Index of the first entry Ident of the section, or npos.
  size_t FindEntry(std::string_view Section, std::string_view Ident) const;
  const TLine* Find(std::string_view Section, std::string_view Ident) const;
  // The hash tables of the first section of each name and the first entry
  // of each name in it, built when missing.
  void BuildIndex() const;
  // Line put at At; the index follows when it is built (Line, a section or
  // an entry, is then the first of its name, and an entry's Aux its
  // section).
  void InsertLine(size_t At, const TLine& Line);
  // The index dropped, after lines were removed or the text replaced.
  void Changed();
  // The records' bytes copied into a new FText once replaced lines left more
  // garbage than text.
  void Compact();

  std::string FText;
  std::vector<TLine> FLines;
  std::string FLineBreak = "\r\n";
  size_t FGarbage = 0;  // bytes of FText no record points at any more
  mutable bool FIndexed = false;
  mutable std::vector<uint32_t> FSectionSlots;  // open addressing, kNone for empty
  mutable std::vector<uint32_t> FEntrySlots;
  mutable size_t FSectionCount = 0;  // filled slots
  mutable size_t FEntryCount = 0;
};
