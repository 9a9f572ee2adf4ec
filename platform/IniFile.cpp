#include "platform/IniFile.h"

#include <stdexcept>

#include "platform/NumberText.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view S) {
  while (!S.empty() && IsBlank(S.front())) S.remove_prefix(1);
  while (!S.empty() && IsBlank(S.back())) S.remove_suffix(1);
  return S;
}

char Fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view A, std::string_view B) {
  if (A.size() != B.size()) return false;
  for (size_t i = 0; i < A.size(); ++i)
    if (Fold(A[i]) != Fold(B[i])) return false;
  return true;
}

bool HasLineBreakOrNul(std::string_view S) { return S.find_first_of(std::string_view("\r\n\0", 3)) != S.npos; }

void CheckSection(std::string_view Section) {
  if (Section.empty() || Trim(Section) != Section || HasLineBreakOrNul(Section) || Section.find(']') != Section.npos)
    throw std::invalid_argument("TIniFile: bad section name");
}

void CheckIdent(std::string_view Ident) {
  if (Ident.empty() || Trim(Ident) != Ident || HasLineBreakOrNul(Ident) || Ident.find('=') != Ident.npos ||
      Ident.front() == '[' || Ident.front() == ';')
    throw std::invalid_argument("TIniFile: bad key name");
}

} // namespace

TIniFile::TLine TIniFile::ParseLine(std::string_view Raw) {
  TLine line;
  line.Raw = std::string(Raw);
  const std::string_view t = Trim(Raw);
  if (t.empty() || t.front() == ';') return line;
  if (t.front() == '[') {
    const size_t close = t.find(']');
    if (close == t.npos) return line;
    line.Kind = TKind::Section;
    line.Name = std::string(Trim(t.substr(1, close - 1)));
    return line;
  }
  const size_t eq = t.find('=');
  if (eq == t.npos) return line;
  const std::string_view name = Trim(t.substr(0, eq));
  if (name.empty()) return line;
  std::string_view value = Trim(t.substr(eq + 1));
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
  line.Kind = TKind::Entry;
  line.Name = std::string(name);
  line.Value = std::string(value);
  return line;
}

void TIniFile::SetText(std::string_view Text) {
  FLines.clear();
  FLineBreak = "\r\n";
  bool breakSeen = false;
  size_t i = 0;
  const size_t n = Text.size();
  while (i < n) {
    const size_t start = i;
    while (i < n && Text[i] != '\r' && Text[i] != '\n') ++i;
    FLines.push_back(ParseLine(Text.substr(start, i - start)));
    const size_t brk = i;
    if (i < n && Text[i] == '\r') ++i;
    if (i < n && Text[i] == '\n') ++i;
    if (!breakSeen && i > brk) {
      FLineBreak = std::string(Text.substr(brk, i - brk));
      breakSeen = true;
    }
  }
}

std::string TIniFile::Text() const {
  size_t size = 0;
  for (const TLine& l : FLines) size += l.Raw.size() + FLineBreak.size();
  std::string out;
  out.reserve(size);
  for (const TLine& l : FLines) {
    out += l.Raw;
    out += FLineBreak;
  }
  return out;
}

bool TIniFile::HasEntries() const {
  for (const TLine& l : FLines)
    if (l.Kind != TKind::Other) return true;
  return false;
}

size_t TIniFile::FindSection(std::string_view Section) const {
  for (size_t i = 0; i < FLines.size(); ++i)
    if (FLines[i].Kind == TKind::Section && SameName(FLines[i].Name, Section)) return i;
  return std::string::npos;
}

size_t TIniFile::SectionEnd(size_t Header) const {
  size_t i = Header + 1;
  while (i < FLines.size() && FLines[i].Kind != TKind::Section) ++i;
  return i;
}

size_t TIniFile::FindEntry(std::string_view Section, std::string_view Ident) const {
  const size_t header = FindSection(Section);
  if (header == std::string::npos) return std::string::npos;
  const size_t end = SectionEnd(header);
  for (size_t i = header + 1; i < end; ++i)
    if (FLines[i].Kind == TKind::Entry && SameName(FLines[i].Name, Ident)) return i;
  return std::string::npos;
}

const std::string* TIniFile::Find(std::string_view Section, std::string_view Ident) const {
  const size_t i = FindEntry(Section, Ident);
  return i == std::string::npos ? nullptr : &FLines[i].Value;
}

bool TIniFile::SectionExists(std::string_view Section) const { return FindSection(Section) != std::string::npos; }

bool TIniFile::ValueExists(std::string_view Section, std::string_view Ident) const {
  return Find(Section, Ident) != nullptr;
}

std::vector<std::string> TIniFile::ReadSections() const {
  std::vector<std::string> names;
  for (const TLine& l : FLines)
    if (l.Kind == TKind::Section) names.push_back(l.Name);
  return names;
}

std::vector<std::string> TIniFile::ReadSection(std::string_view Section) const {
  std::vector<std::string> names;
  const size_t header = FindSection(Section);
  if (header == std::string::npos) return names;
  const size_t end = SectionEnd(header);
  for (size_t i = header + 1; i < end; ++i)
    if (FLines[i].Kind == TKind::Entry) names.push_back(FLines[i].Name);
  return names;
}

std::string TIniFile::ReadString(std::string_view Section, std::string_view Ident, std::string_view Default) const {
  const std::string* v = Find(Section, Ident);
  return v ? *v : std::string(Default);
}

bool TIniFile::ParseInteger(std::string_view Text, int32_t& Value) {
  int64_t v = 0;
  if (!NumberText::TryParseInt64(Text, v) || v < INT32_MIN || v > INT32_MAX) return false;
  Value = static_cast<int32_t>(v);
  return true;
}

int32_t TIniFile::ReadInteger(std::string_view Section, std::string_view Ident, int32_t Default) const {
  const std::string* v = Find(Section, Ident);
  int32_t value = Default;
  if (v && ParseInteger(*v, value)) return value;
  return Default;
}

bool TIniFile::ReadBool(std::string_view Section, std::string_view Ident, bool Default) const {
  return ReadInteger(Section, Ident, Default ? 1 : 0) != 0;
}

std::string TIniFile::EncodeValue(std::string_view Value) {
  std::string v(Value);
  for (char& c : v)
    if (c == '\r' || c == '\n' || c == '\0') c = ' ';
  const bool strippable = !v.empty() && (IsBlank(v.front()) || IsBlank(v.back()) ||
                                         (v.size() >= 2 && v.front() == '"' && v.back() == '"'));
  return strippable ? "\"" + v + "\"" : v;
}

void TIniFile::WriteString(std::string_view Section, std::string_view Ident, std::string_view Value) {
  CheckSection(Section);
  CheckIdent(Ident);
  const size_t at = FindEntry(Section, Ident);
  TLine entry;
  entry.Kind = TKind::Entry;
  // An existing key keeps its name as the file spells it.
  entry.Name = at != std::string::npos ? FLines[at].Name : std::string(Ident);
  entry.Raw = entry.Name + "=" + EncodeValue(Value);
  entry.Value = ParseLine(entry.Raw).Value;
  if (at != std::string::npos) {
    FLines[at] = std::move(entry);
    return;
  }
  const size_t header = FindSection(Section);
  if (header == std::string::npos) {
    if (!FLines.empty() && !Trim(FLines.back().Raw).empty()) FLines.push_back(TLine{});
    TLine head;
    head.Kind = TKind::Section;
    head.Name = std::string(Section);
    head.Raw = "[" + head.Name + "]";
    FLines.push_back(std::move(head));
    FLines.push_back(std::move(entry));
    return;
  }
  // After the section's last entry, so blank lines and comments that close
  // the section stay where they are.
  size_t insertAt = header + 1;
  const size_t end = SectionEnd(header);
  for (size_t i = header + 1; i < end; ++i)
    if (FLines[i].Kind == TKind::Entry) insertAt = i + 1;
  FLines.insert(FLines.begin() + static_cast<std::ptrdiff_t>(insertAt), std::move(entry));
}

void TIniFile::WriteInteger(std::string_view Section, std::string_view Ident, int32_t Value) {
  WriteString(Section, Ident, std::to_string(Value));
}

void TIniFile::WriteBool(std::string_view Section, std::string_view Ident, bool Value) {
  WriteString(Section, Ident, Value ? "1" : "0");
}

void TIniFile::DeleteKey(std::string_view Section, std::string_view Ident) {
  const size_t at = FindEntry(Section, Ident);
  if (at != std::string::npos) FLines.erase(FLines.begin() + static_cast<std::ptrdiff_t>(at));
}

void TIniFile::EraseSection(std::string_view Section) {
  const size_t header = FindSection(Section);
  if (header == std::string::npos) return;
  FLines.erase(FLines.begin() + static_cast<std::ptrdiff_t>(header),
               FLines.begin() + static_cast<std::ptrdiff_t>(SectionEnd(header)));
}
