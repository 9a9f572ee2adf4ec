/*
 * Holds an INI text as one buffer, FText, and a list of records, FLines, that point into it, so
 * comments and blank lines survive edits. SetText cuts the text into records and Text writes them
 * out in order. Lookups go through two hash tables of record numbers, built at the first lookup
 * and dropped by Changed. A write appends the new line's text to the buffer and points a record at
 * it; FGarbage counts the bytes left behind until Compact drops them.
 */
#include "platform/IniFile.h"

#include <cstring>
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

// FNV-1a of the folded name, so that names SameName takes as one hash alike.
uint64_t NameHash(std::string_view Name) {
  uint64_t h = 1469598103934665603ull;
  for (const char c : Name) {
    h ^= static_cast<unsigned char>(Fold(c));
    h *= 1099511628211ull;
  }
  return h;
}

// A key of a section: by the names of both, so that the hash stays when
// records move.
uint64_t EntryHash(std::string_view Section, std::string_view Name) {
  // The section's hash is multiplied first: with a plain XOR, key a in [a] and key b in [b] would
  // both give 0. The shift below brings high bits down to where the table masks look.
  uint64_t h = NameHash(Name) ^ (NameHash(Section) * 0x9E3779B97F4A7C15ull);
  h ^= h >> 29;
  return h * 0xBF58476D1CE4E5B9ull;
}

// A table of at least twice Count slots, all empty.
void ClearSlots(std::vector<uint32_t>& Slots, size_t Count, uint32_t Empty) {
  // A power of two, so that size - 1 works as a mask, with empty slots left to end a probe: 3
  // names get 8 slots, 4 names get 16.
  size_t n = 8;
  while (n < 2 * Count + 1) n *= 2;
  Slots.assign(n, Empty);
}

bool HasLineBreakOrNul(std::string_view S) { return S.find_first_of(std::string_view("\r\n\0", 3)) != S.npos; }

// Refuses names that ParseLine would not read back the same: outer blanks are trimmed off and the
// first ] ends a header.
void CheckSection(std::string_view Section) {
  if (Section.empty() || Trim(Section) != Section || HasLineBreakOrNul(Section) || Section.find(']') != Section.npos)
    throw std::invalid_argument("TIniFile: bad section name");
}

// An = would end the name early, and a leading [ or ; would turn the entry into a header or a
// comment when read again.
void CheckIdent(std::string_view Ident) {
  if (Ident.empty() || Trim(Ident) != Ident || HasLineBreakOrNul(Ident) || Ident.find('=') != Ident.npos ||
      Ident.front() == '[' || Ident.front() == ';')
    throw std::invalid_argument("TIniFile: bad key name");
}

// Where the line that starts at P of Text ends (its CR or LF, or the end).
size_t LineEnd(std::string_view Text, size_t P) {
  const size_t n = Text.size();
  const char* s = Text.data();
  const void* lf = std::memchr(s + P, '\n', n - P);
  const size_t stop = lf ? static_cast<size_t>(static_cast<const char*>(lf) - s) : n;
  // The search for CR stops at the LF, so a text with bare LFs is not scanned to its end for every
  // line.
  const void* cr = std::memchr(s + P, '\r', stop - P);
  return cr ? static_cast<size_t>(static_cast<const char*>(cr) - s) : stop;
}

// Past the line break at P (CR LF, CR or LF; nothing at the end).
size_t PastBreak(std::string_view Text, size_t P) {
  if (P < Text.size() && Text[P] == '\r') ++P;
  if (P < Text.size() && Text[P] == '\n') ++P;
  return P;
}

} // namespace

// Name and Value are views into Raw and last no longer than its bytes. Blank lines, comments and
// lines that form neither a header nor an entry return before a kind is set.
TIniFile::TParsed TIniFile::ParseLine(std::string_view Raw) {
  TParsed line;
  const std::string_view t = Trim(Raw);
  if (t.empty() || t.front() == ';') return line;
  if (t.front() == '[') {
    const size_t close = t.find(']');
    if (close == t.npos) return line;
    line.Kind = TKind::Section;
    line.Name = Trim(t.substr(1, close - 1));
    return line;
  }
  const size_t eq = t.find('=');
  if (eq == t.npos) return line;
  const std::string_view name = Trim(t.substr(0, eq));
  if (name.empty()) return line;
  std::string_view value = Trim(t.substr(eq + 1));
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
  line.Kind = TKind::Entry;
  line.Name = name;
  line.Value = value;
  return line;
}

// Neighbouring Other lines share one record: Length spans them with the breaks between, and Aux
// counts them. A comment "; a", an empty line and "; b", parted by single LFs, start at 0, 4 and 5
// and become one record of Length 8 and Aux 3. In an entry, Aux later holds the record number of
// its section.
void TIniFile::AddReadLine(size_t Start, size_t Length, bool Contiguous) {
  const TKind kind = ParseLine(std::string_view(FText).substr(Start, Length)).Kind;
  if (kind == TKind::Other && Contiguous && !FLines.empty() && FLines.back().Kind == TKind::Other) {
    TLine& run = FLines.back();
    run.Length = static_cast<uint32_t>(Start + Length - run.Start);
    ++run.Aux;
    return;
  }
  TLine line;
  line.Start = static_cast<uint32_t>(Start);
  line.Length = static_cast<uint32_t>(Length);
  line.Kind = kind;
  line.Aux = kind == TKind::Other ? 1 : kNone;
  FLines.push_back(line);
}

void TIniFile::SetText(std::string_view Text) {
  if (Text.size() > MaxTextBytes) throw std::length_error("TIniFile: text too long");
  FLines.clear();
  FText.assign(Text);
  FGarbage = 0;
  FLineBreak = "\r\n";
  Changed();
  // At most one record for every three bytes ("a=" and a break): reserved
  // once, so the records are never copied while they are read.
  FLines.reserve(Text.size() / 3 + 1);
  const std::string_view text(FText);
  bool breakSeen = false;
  size_t i = 0;
  while (i < text.size()) {
    const size_t start = i;
    const size_t end = LineEnd(text, start);
    AddReadLine(start, end - start, true);
    i = PastBreak(text, end);
    // The first break found is the one Text writes for every line, even if later ones differ. With
    // none found, CR LF stays.
    if (!breakSeen && i > end) {
      FLineBreak = std::string(text.substr(end, i - end));
      breakSeen = true;
    }
  }
}

// Each line gets FLineBreak, the last one too, even if the text read had no break at its end.
std::string TIniFile::Text() const {
  std::string out;
  out.reserve(FText.size() - FGarbage + FLines.size() * FLineBreak.size());
  for (const TLine& l : FLines) {
    const std::string_view raw = RawOf(l);
    if (l.Kind != TKind::Other) {
      out.append(raw).append(FLineBreak);
      continue;
    }
    // A run: its lines one by one, each with the break written; empty lines
    // at its end have no text of their own.
    size_t p = 0;
    // Counted by Aux, not by bytes: "; a" and an LF with Aux 2 is a comment and an empty line, and
    // for the second p already stands at the end.
    for (uint32_t n = 0; n < l.Aux; ++n) {
      const size_t end = p < raw.size() ? LineEnd(raw, p) : raw.size();
      out.append(raw.substr(p, end - p)).append(FLineBreak);
      p = PastBreak(raw, end);
    }
  }
  return out;
}

// A section header without keys counts here too.
bool TIniFile::HasEntries() const {
  for (const TLine& l : FLines)
    if (l.Kind != TKind::Other) return true;
  return false;
}

// ---- The index -----------------------------------------------------------------------

void TIniFile::Changed() {
  // For changes that move or remove records without correcting the numbers in the tables; the next
  // lookup builds them again.
  FIndexed = false;
  FSectionSlots.clear();
  FEntrySlots.clear();
}

// Fills both tables by linear probing. Of sections with one name only the first is entered, and of
// equal keys in it only the first, so later repeats stay in the text but are not found. Nor are
// keys above the first header, which have no owner.
void TIniFile::BuildIndex() const {
  size_t sections = 0, entries = 0;
  for (const TLine& l : FLines) {
    sections += l.Kind == TKind::Section;
    entries += l.Kind == TKind::Entry;
  }
  ClearSlots(FSectionSlots, sections, kNone);
  ClearSlots(FEntrySlots, entries, kNone);
  const size_t sectionMask = FSectionSlots.size() - 1, entryMask = FEntrySlots.size() - 1;
  uint32_t owner = kNone;
  std::string_view ownerName;
  bool ownerCounts = false;  // the section is the first of its name
  FSectionCount = FEntryCount = 0;
  for (size_t i = 0; i < FLines.size(); ++i) {
    const TLine& l = FLines[i];
    if (l.Kind == TKind::Section) {
      owner = static_cast<uint32_t>(i);
      const std::string_view name = NameOf(l);
      size_t s = NameHash(name) & sectionMask;
      while (FSectionSlots[s] != kNone && !SameName(NameOf(FLines[FSectionSlots[s]]), name)) s = (s + 1) & sectionMask;
      ownerCounts = FSectionSlots[s] == kNone;
      ownerName = name;
      if (ownerCounts) {
        FSectionSlots[s] = owner;
        ++FSectionCount;
      }
    } else if (l.Kind == TKind::Entry) {
      // Set even for entries left out of the table, because InsertLine corrects the owners of all
      // entries below a new line.
      l.Aux = owner;
      if (!ownerCounts) continue;
      const std::string_view name = NameOf(l);
      size_t s = EntryHash(ownerName, name) & entryMask;
      while (FEntrySlots[s] != kNone &&
             !(FLines[FEntrySlots[s]].Aux == owner && SameName(NameOf(FLines[FEntrySlots[s]]), name)))
        s = (s + 1) & entryMask;
      if (FEntrySlots[s] == kNone) {
        FEntrySlots[s] = static_cast<uint32_t>(i);
        ++FEntryCount;
      }
    }
  }
  FIndexed = true;
}

// The first call after a change builds the tables, so even a const lookup writes members. The
// probe ends because the tables keep empty slots.
size_t TIniFile::FindSection(std::string_view Section) const {
  if (!FIndexed) BuildIndex();
  const size_t mask = FSectionSlots.size() - 1;
  for (size_t s = NameHash(Section) & mask; FSectionSlots[s] != kNone; s = (s + 1) & mask)
    if (SameName(NameOf(FLines[FSectionSlots[s]]), Section)) return FSectionSlots[s];
  return std::string::npos;
}

size_t TIniFile::SectionEnd(size_t Header) const {
  size_t i = Header + 1;
  while (i < FLines.size() && FLines[i].Kind != TKind::Section) ++i;
  return i;
}

size_t TIniFile::FindEntry(std::string_view Section, std::string_view Ident) const {
  // Has to come first: it also builds the tables, and with FEntrySlots still empty the mask below
  // would be meaningless.
  const size_t header = FindSection(Section);
  if (header == std::string::npos) return std::string::npos;
  const uint32_t owner = static_cast<uint32_t>(header);
  const size_t mask = FEntrySlots.size() - 1;
  for (size_t s = EntryHash(Section, Ident) & mask; FEntrySlots[s] != kNone; s = (s + 1) & mask) {
    const TLine& l = FLines[FEntrySlots[s]];
    if (l.Aux == owner && SameName(NameOf(l), Ident)) return FEntrySlots[s];
  }
  return std::string::npos;
}

const TIniFile::TLine* TIniFile::Find(std::string_view Section, std::string_view Ident) const {
  const size_t i = FindEntry(Section, Ident);
  return i == std::string::npos ? nullptr : &FLines[i];
}

// ---- Reading -------------------------------------------------------------------------

bool TIniFile::SectionExists(std::string_view Section) const { return FindSection(Section) != std::string::npos; }

bool TIniFile::ValueExists(std::string_view Section, std::string_view Ident) const {
  return Find(Section, Ident) != nullptr;
}

std::vector<std::string> TIniFile::ReadSections() const {
  std::vector<std::string> names;
  for (const TLine& l : FLines)
    if (l.Kind == TKind::Section) names.emplace_back(NameOf(l));
  return names;
}

std::vector<std::string> TIniFile::ReadSection(std::string_view Section) const {
  std::vector<std::string> names;
  const size_t header = FindSection(Section);
  if (header == std::string::npos) return names;
  const size_t end = SectionEnd(header);
  for (size_t i = header + 1; i < end; ++i)
    if (FLines[i].Kind == TKind::Entry) names.emplace_back(NameOf(FLines[i]));
  return names;
}

// Default stands in only for a missing key: a line "a=" gives an empty string.
std::string TIniFile::ReadString(std::string_view Section, std::string_view Ident, std::string_view Default) const {
  const TLine* l = Find(Section, Ident);
  return std::string(l ? ParseLine(RawOf(*l)).Value : Default);
}

bool TIniFile::ParseInteger(std::string_view Text, int32_t& Value) {
  int64_t v = 0;
  // Checked in 64 bits, so 2147483648 is refused instead of wrapping.
  if (!NumberText::TryParseInt64(Text, v) || v < INT32_MIN || v > INT32_MAX) return false;
  Value = static_cast<int32_t>(v);
  return true;
}

int32_t TIniFile::ReadInteger(std::string_view Section, std::string_view Ident, int32_t Default) const {
  const TLine* l = Find(Section, Ident);
  int32_t value = Default;
  if (l && ParseInteger(ParseLine(RawOf(*l)).Value, value)) return value;
  return Default;
}

// Any number but 0 is true; text that ParseInteger refuses gives Default.
bool TIniFile::ReadBool(std::string_view Section, std::string_view Ident, bool Default) const {
  return ReadInteger(Section, Ident, Default ? 1 : 0) != 0;
}

// ---- Writing -------------------------------------------------------------------------

std::string TIniFile::EncodeValue(std::string_view Value) {
  std::string v(Value);
  for (char& c : v)
    if (c == '\r' || c == '\n' || c == '\0') c = ' ';
  // Quotes go round what ParseLine would otherwise strip: a value already in quotes gets a second
  // pair, and reading takes off just that one.
  const bool strippable = !v.empty() && (IsBlank(v.front()) || IsBlank(v.back()) ||
                                         (v.size() >= 2 && v.front() == '"' && v.back() == '"'));
  return strippable ? "\"" + v + "\"" : v;
}

// The caller still has to place the record in FLines. The buffer may move, so views into FText do
// not outlive the call.
TIniFile::TLine TIniFile::NewLine(TKind Kind, std::string_view Raw) {
  if (FText.size() + Raw.size() > UINT32_MAX) {
    Compact();
    if (FText.size() + Raw.size() > UINT32_MAX) throw std::length_error("TIniFile: text too long");
  }
  TLine line;
  line.Start = static_cast<uint32_t>(FText.size());
  line.Length = static_cast<uint32_t>(Raw.size());
  line.Kind = Kind;
  line.Aux = Kind == TKind::Other ? 1 : kNone;
  FText.append(Raw);
  return line;
}

// Copies live text in record order. Only Start changes, not the record numbers, so the index stays
// usable.
void TIniFile::Compact() {
  std::string text;
  text.reserve(FText.size() - FGarbage);
  for (TLine& l : FLines) {
    const size_t start = text.size();
    text.append(RawOf(l));
    l.Start = static_cast<uint32_t>(start);
  }
  FText = std::move(text);
  FGarbage = 0;
}

// Puts a record at At and keeps a built index in step. An entry needs Aux set to its header, which
// lies above At.
void TIniFile::InsertLine(size_t At, const TLine& Line) {
  FLines.insert(FLines.begin() + static_cast<std::ptrdiff_t>(At), Line);
  if (!FIndexed) return;
  // Tables stay less than half full. With 8 slots and 3 entries a fourth gives 2 * 4 >= 8, and the
  // rebuild makes 16.
  if (Line.Kind == TKind::Section ? 2 * (FSectionCount + 1) >= FSectionSlots.size()
                                  : 2 * (FEntryCount + 1) >= FEntrySlots.size()) {
    Changed();  // built again, larger, at the next lookup
    return;
  }
  // Records from At on moved one down; the tables hash names only, so only
  // the record numbers in them change.
  const auto shift = [At](uint32_t& V) {
    if (V != kNone && V >= At) ++V;
  };
  if (At + 1 < FLines.size()) {
    for (uint32_t& s : FSectionSlots) shift(s);
    for (uint32_t& s : FEntrySlots) shift(s);
    for (size_t i = At + 1; i < FLines.size(); ++i)
      if (FLines[i].Kind == TKind::Entry) shift(FLines[i].Aux);
  }
  // The line is the first of its name (the callers looked for it).
  TLine& l = FLines[At];
  const std::string_view name = NameOf(l);
  if (l.Kind == TKind::Section) {
    const size_t mask = FSectionSlots.size() - 1;
    size_t s = NameHash(name) & mask;
    while (FSectionSlots[s] != kNone) s = (s + 1) & mask;
    FSectionSlots[s] = static_cast<uint32_t>(At);
    ++FSectionCount;
  } else if (l.Kind == TKind::Entry) {
    const size_t mask = FEntrySlots.size() - 1;
    size_t s = EntryHash(NameOf(FLines[l.Aux]), name) & mask;
    while (FEntrySlots[s] != kNone) s = (s + 1) & mask;
    FEntrySlots[s] = static_cast<uint32_t>(At);
    ++FEntryCount;
  }
}

void TIniFile::WriteString(std::string_view Section, std::string_view Ident, std::string_view Value) {
  CheckSection(Section);
  CheckIdent(Ident);
  const size_t at = FindEntry(Section, Ident);
  if (at != std::string::npos) {
    // In place, the key keeping its name as the file spells it: the index
    // stays as it is.
    const std::string name(NameOf(FLines[at]));
    // NewLine sets Aux to kNone, so the owner is carried over; without it FindEntry would no
    // longer match the key.
    const uint32_t owner = FLines[at].Aux;
    FGarbage += FLines[at].Length;
    TLine entry = NewLine(TKind::Entry, name + "=" + EncodeValue(Value));
    entry.Aux = owner;
    FLines[at] = entry;
    // Both limits keep copying rare: 100,001 dead bytes of 200,000 are dropped, 60,000 of 70,000
    // are left.
    if (FGarbage > 65536 && FGarbage > FText.size() / 2) Compact();
    return;
  }
  TLine entry = NewLine(TKind::Entry, std::string(Ident) + "=" + EncodeValue(Value));
  size_t header = FindSection(Section);
  if (header == std::string::npos) {
    if (!FLines.empty()) {
      // A blank line before the new section, unless the text ends in one
      // (the last line of a run follows its last break).
      std::string_view tail = RawOf(FLines.back());
      const size_t brk = tail.find_last_of("\r\n");
      if (brk != tail.npos) tail.remove_prefix(brk + 1);
      if (!Trim(tail).empty()) InsertLine(FLines.size(), NewLine(TKind::Other, ""));
    }
    header = FLines.size();
    // The header goes in before its entry, because InsertLine hashes the entry with the name found
    // at Aux.
    InsertLine(header, NewLine(TKind::Section, "[" + std::string(Section) + "]"));
    entry.Aux = static_cast<uint32_t>(header);
    InsertLine(header + 1, entry);
    return;
  }
  // After the section's last entry, so blank lines and comments that close
  // the section stay where they are.
  size_t insertAt = header + 1;
  // With the header at 4, keys at 5 and 6 and a comment at 7, the new key goes in at 7. A section
  // without keys takes it right under the header.
  const size_t end = SectionEnd(header);
  for (size_t i = header + 1; i < end; ++i)
    if (FLines[i].Kind == TKind::Entry) insertAt = i + 1;
  entry.Aux = static_cast<uint32_t>(header);
  InsertLine(insertAt, entry);
}

void TIniFile::WriteInteger(std::string_view Section, std::string_view Ident, int32_t Value) {
  WriteString(Section, Ident, std::to_string(Value));
}

void TIniFile::WriteBool(std::string_view Section, std::string_view Ident, bool Value) {
  WriteString(Section, Ident, Value ? "1" : "0");
}

// Removes the record that lookups find. A repeat of the key lower in the same section is found
// from then on.
void TIniFile::DeleteKey(std::string_view Section, std::string_view Ident) {
  const size_t at = FindEntry(Section, Ident);
  if (at == std::string::npos) return;
  FGarbage += FLines[at].Length;
  FLines.erase(FLines.begin() + static_cast<std::ptrdiff_t>(at));
  Changed();
}

// Only the first section of that name goes, with the comments and blank lines up to the next
// header; a later one is found from then on.
void TIniFile::EraseSection(std::string_view Section) {
  const size_t header = FindSection(Section);
  if (header == std::string::npos) return;
  const size_t end = SectionEnd(header);
  // Counted before the erase, while the lengths are still there.
  for (size_t i = header; i < end; ++i) FGarbage += FLines[i].Length;
  FLines.erase(FLines.begin() + static_cast<std::ptrdiff_t>(header), FLines.begin() + static_cast<std::ptrdiff_t>(end));
  Changed();
}
