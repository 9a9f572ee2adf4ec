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

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TIniFile {
public:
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
  struct TLine {
    TKind Kind = TKind::Other;
    std::string Raw;    // the line as read or as last written
    std::string Name;   // section or key name, blanks stripped
    std::string Value;  // an entry's value as read
  };

  static TLine ParseLine(std::string_view Raw);
  static std::string EncodeValue(std::string_view Value);
  // Index of the first section named Section, or npos.
  size_t FindSection(std::string_view Section) const;
  // End (exclusive) of the section whose header is at Header.
  size_t SectionEnd(size_t Header) const;
  // Index of the first entry Ident of the section, or npos.
  size_t FindEntry(std::string_view Section, std::string_view Ident) const;
  const std::string* Find(std::string_view Section, std::string_view Ident) const;

  std::vector<TLine> FLines;
  std::string FLineBreak = "\r\n";
};
