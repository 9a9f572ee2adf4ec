// Item scripts: cutting scripts into statements, the statements every item
// understands, and the order in which an item writes them back.

#include "items/QueldaScript.h"

#include <array>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <exception>
#include <filesystem>
#include <stdexcept>

#include "foundation/Color.h"
#include "foundation/Low.h"
#include "foundation/QldIoFiles.h"
#include "foundation/QldIoLog.h"
#include "foundation/QueldeText.h"
#include "foundation/SafePath.h"
#include "items/QueldaRegistry.h"
#include "items/QueldaRelations.h"
#include "items/QueldaTree.h"

using QueldeLow::FormatCall;
using QueldeLow::ParseCall;
using QueldeLow::TArg;

namespace Quelda {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

using QldIo::Excerpt;


// Calls Fn with every statement of Script (trimmed, never empty); a quote
// left open by the last one is closed.
template <typename F>
void ForEachStatement(std::string_view Script, F&& Fn) {
  bool quoted = false;
  size_t start = 0;
  Low::ForEachOf<';', '"'>(Script, [&](size_t I) {
    if (Script[I] == '"') {
      quoted = !quoted;
    } else if (!quoted) {
      if (std::string_view piece = Low::TrimBlanks(Script.substr(start, I - start)); !piece.empty()) Fn(piece);
      start = I + 1;
    }
  });
  std::string_view piece = Low::TrimBlanks(Script.substr(start));
  if (piece.empty()) return;
  if (!quoted) {
    Fn(piece);
    return;
  }
  std::string closed(piece);
  closed += "\")";
  Fn(std::string_view(closed));
}

} // namespace

void SplitStatements(std::string_view Script, std::vector<std::string>& Statements) {
  Statements.clear();
  ForEachStatement(Script, [&](std::string_view S) { Statements.emplace_back(S); });
}

std::string_view StatementKeyword(std::string_view Statement) {
  const char* p = Statement.data();
  const char* const end = p + Statement.size();
  while (p < end && IsBlank(*p)) ++p;
  const char* const start = p;
  while (p < end && !IsBlank(*p) && *p != '(') ++p;
  return std::string_view(start, static_cast<size_t>(p - start));
}

namespace {

// Whether Value, written as the only argument of a statement, gives back the
// same bytes. Only ASCII bytes decide, so the answer is the same before and
// after bad UTF-8 sequences are replaced.
bool Fits(std::string_view Value, bool Quoted) {
  // Bytes that end a bare value or need a closer look.
  static constexpr TCharSet kSpecials(std::string_view("\"; ,\t()", 7));
  bool quote = false, special = false;
  for (char c : Value) {
    if (c == '\r' || c == '\n' || c == '\0') return false;
    quote |= c == '"';
    special |= kSpecials.Contains(c);
  }
  if (Quoted) return !quote;
  if (Value.empty()) return false;
  if (!special) return true;
  // Rare values: write the statement and read it back.
  size_t quotes = 0;
  for (char c : Value) quotes += c == '"';
  if (quotes % 2 != 0) return false;
  const std::string statement = "k(" + std::string(Value) + ")";
  std::vector<std::string> parts;
  SplitStatements(statement + ";", parts);
  if (parts.size() != 1 || parts[0] != statement) return false;
  std::vector<std::string> args;
  return ParseCall("k", 1, statement, args) && args[0] == Value;
}

} // namespace

bool ReadsBack(std::string_view Value, bool Quoted) { return Low::IsValidUtf8(Value) && Fits(Value, Quoted); }

namespace {

[[noreturn]] void Refuse(std::string_view Keyword, std::string_view Value) {
  throw EQuelde("value cannot be written into a script: " + std::string(Keyword) + "(" + Excerpt(Value) + ")");
}

} // namespace

TArg QuotedArg(std::string_view Keyword, std::string_view Value) {
  if (!Fits(Value, true)) Refuse(Keyword, Value);
  return QueldeLow::ShortStr(Low::IsValidUtf8(Value) ? std::string(Value) : Low::ValidUtf8(Value));
}

TArg BareArg(std::string_view Keyword, std::string_view Value) {
  if (!Fits(Value, false)) Refuse(Keyword, Value);
  return TArg(Low::IsValidUtf8(Value) ? std::string(Value) : Low::ValidUtf8(Value));
}

namespace {

// Bytes that a value is looked at more closely for: those that may keep it
// from reading back, and every byte of a multi-byte UTF-8 sequence. Most
// values hold none of them.
constexpr TCharSet kLookCloser = [] {
  TCharSet set(std::string_view("\"; ,\t()\r\n\0", 10));
  for (int c = 0x80; c < 0x100; ++c) set.Add(static_cast<char>(c));
  return set;
}();

// Value as kept by a reader: refused when the writer could not write it
// back, bad UTF-8 replaced.
std::string KeptValue(std::string_view Keyword, std::string_view Value, bool Quoted) {
  bool plain = Quoted || !Value.empty();
  for (size_t i = 0; plain && i < Value.size(); ++i) plain = !kLookCloser.Contains(Value[i]);
  if (plain) return std::string(Value);
  if (!Fits(Value, Quoted)) Refuse(Keyword, Value);
  return Low::IsValidUtf8(Value) ? std::string(Value) : Low::ValidUtf8(Value);
}

} // namespace

std::string QuotedValue(std::string_view Keyword, std::string_view Raw) {
  return KeptValue(Keyword, Low::Unquoted(Raw), true);
}

std::string BareValue(std::string_view Keyword, std::string_view Raw) { return KeptValue(Keyword, Raw, false); }

std::string ExceptionText() {
  try {
    throw;
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

// ---- Faults of a reader ---------------------------------------------------------

namespace {

thread_local TScriptFaults* g_activeFaults = nullptr;

} // namespace

TScriptFaults::TScriptFaults(std::string Source, bool Activate) : FSource(std::move(Source)) {
  if (Activate) this->Activate();
}

void TScriptFaults::Activate() {
  if (FActive) throw std::logic_error("a fault scope made active twice");
  FOuter = g_activeFaults;
  g_activeFaults = this;
  FActive = true;
}

void TScriptFaults::Deactivate() noexcept {
  if (!FActive) return;
  g_activeFaults = FOuter;
  FOuter = nullptr;
  FActive = false;
}

TScriptFaults::TResume::TResume(TScriptFaults& Faults) : FFaults(Faults) { FFaults.Activate(); }

TScriptFaults::TResume::~TResume() { FFaults.Deactivate(); }

TScriptFaults::~TScriptFaults() {
  Deactivate();
  if (FCount > MaxLogged)
    QldIo::LogLine(Excerpt(FSource) + ": " + std::to_string(FCount - MaxLogged) + " more faults skipped");
}

void TScriptFaults::Add(std::string_view What) {
  ++FCount;
  if (FCount > MaxLogged) return;
  std::string line = Excerpt(FSource);
  if (FLine > 0) line += " line " + std::to_string(FLine);
  line += ": ";
  line += Excerpt(What);
  QldIo::LogLine(line);
}

TScriptFaults* TScriptFaults::Active() { return g_activeFaults; }

} // namespace Quelda

// ---- TQuelda: reading ---------------------------------------------------------------

TQuelda* TQuelda::NewChild(const TQueldaClass& ItemClass, std::string_view Script) {
  TQuelda* item = AddChild(ItemClass.New());
  item->SetScript(Script);
  return item;
}

void TQuelda::SetScript(std::string_view Script) {
  PosFSeen = false;
  // A script may name the item or give it a control name or a type.
  QueldaRelations::Changed();
  Quelda::TScriptFaults* faults = Quelda::TScriptFaults::Active();
  std::string statement;
  Quelda::ForEachStatement(Script, [&](std::string_view S) {
    statement.assign(S);
    if (!faults) {
      ParseStatement(statement);
      return;
    }
    try {
      ParseStatement(statement);
    } catch (...) {
      faults->Add("statement skipped (" + Quelda::ExceptionText() + "): " + std::string(S));
    }
  });
  Loaded();
}

namespace {

float ToSingle(double V) {
  if (V > FLT_MAX) return FLT_MAX;
  if (V < -FLT_MAX) return -FLT_MAX;
  return static_cast<float>(V);
}

float StrictSingle(std::string_view S) { return ToSingle(QueldeLow::StrToFloat(S)); }

TColor ColorOf(const std::string_view* A, int32_t Default) {
  return Color::RGBClamped(QueldeLow::StrToIntDef(A[0], Default), QueldeLow::StrToIntDef(A[1], Default),
                           QueldeLow::StrToIntDef(A[2], Default));
}

} // namespace

namespace {

// The statements every item understands.
enum class TBaseStatement : uint8_t {
  Name, Id, Uid, CreationTime, Atrb, Size, Pos, PosF, Col, FaceCol, LineCol, LineOpq, FaceOpq, Opacity,
  InkDens, LineOpacity, FaceOpacity, ZOrder, File, Resource, Visible
};

struct TBaseKeyword {
  std::string_view Keyword;  // lower case
  int32_t Args;
  TBaseStatement Statement;
};

constexpr TBaseKeyword kBaseKeywords[] = {
    {"name", 1, TBaseStatement::Name},
    {"id", 1, TBaseStatement::Id},
    {"uid", 1, TBaseStatement::Uid},
    {"creationtime", 1, TBaseStatement::CreationTime},
    {"atrb", 2, TBaseStatement::Atrb},
    {"size", 2, TBaseStatement::Size},
    {"pos", 2, TBaseStatement::Pos},
    {"posf", 2, TBaseStatement::PosF},
    {"col", 3, TBaseStatement::Col},
    {"basecol", 3, TBaseStatement::Col},
    {"facecol", 3, TBaseStatement::FaceCol},
    {"linecol", 3, TBaseStatement::LineCol},
    {"lineopq", 1, TBaseStatement::LineOpq},
    {"faceopq", 1, TBaseStatement::FaceOpq},
    {"opq", 1, TBaseStatement::Opacity},
    {"opacity", 1, TBaseStatement::Opacity},
    {"inkdens", 1, TBaseStatement::InkDens},
    {"lineopacity", 1, TBaseStatement::LineOpacity},
    {"faceopacity", 1, TBaseStatement::FaceOpacity},
    {"zorder", 1, TBaseStatement::ZOrder},
    {"file", 1, TBaseStatement::File},
    {"resource", 1, TBaseStatement::Resource},
    {"visible", 1, TBaseStatement::Visible},
};
constexpr size_t kLongestKeyword = 16;

// A keyword of 1 to 16 bytes as two words that hold all its bytes: the
// first and the last eight, or for a shorter one the first and the last
// four, or its first, middle and last byte. Two keywords of one length are
// the same exactly when their words are.
struct TKeyWords {
  uint64_t A = 0;
  uint64_t B = 0;
  bool operator==(const TKeyWords&) const = default;
};

constexpr uint64_t BytesAt(const char* P, size_t Count) {
  uint64_t w = 0;
  for (size_t i = 0; i < Count; ++i) w |= uint64_t{static_cast<uint8_t>(P[i])} << (8 * i);
  return w;
}

// Of Keyword, with ASCII letters made upper-case.
constexpr TKeyWords KeyWordsOf(std::string_view Keyword) {
  const char* p = Keyword.data();
  const size_t n = Keyword.size();
  TKeyWords w;
  if (n >= 8) {
    w = {BytesAt(p, 8), BytesAt(p + n - 8, 8)};
  } else if (n >= 4) {
    w = {BytesAt(p, 4), BytesAt(p + n - 4, 4)};
  } else {
    w = {BytesAt(p, 1) | BytesAt(p + n / 2, 1) << 8 | BytesAt(p + n - 1, 1) << 16, 0};
  }
  return {Low::UpperWord(w.A), Low::UpperWord(w.B)};
}

// The same at run time, with whole-word loads (this runs for every
// statement read). Little-endian, as BytesAt builds them.
static_assert(std::endian::native == std::endian::little, "the first byte is the lowest of a word");
TKeyWords LoadKeyWords(std::string_view Keyword) {
  const char* p = Keyword.data();
  const size_t n = Keyword.size();
  TKeyWords w;
  if (n >= 8) {
    std::memcpy(&w.A, p, 8);
    std::memcpy(&w.B, p + n - 8, 8);
  } else if (n >= 4) {
    uint32_t a, b;
    std::memcpy(&a, p, 4);
    std::memcpy(&b, p + n - 4, 4);
    w = {a, b};
  } else {
    w.A = BytesAt(p, 1) | BytesAt(p + n / 2, 1) << 8 | BytesAt(p + n - 1, 1) << 16;
  }
  return {Low::UpperWord(w.A), Low::UpperWord(w.B)};
}

// A keyword is compared with one entry only: the one its length, first and
// last letter lead to (no two entries share a slot).
constexpr size_t KeywordSlot(size_t Length, char First, char Last) {
  const size_t first = static_cast<uint8_t>(Low::LowerChar(First));
  const size_t last = static_cast<uint8_t>(Low::LowerChar(Last));
  return (Length + 2 * first + 26 * last) & 63;
}

struct TKeywordTable {
  std::array<uint8_t, 64> Entry{};  // 1 + an index into kBaseKeywords; 0: none
  std::array<TKeyWords, std::size(kBaseKeywords)> Words{};
  bool Fits = true;
};

constexpr TKeywordTable kKeywordTable = [] {
  TKeywordTable table;
  for (size_t e = 0; e < std::size(kBaseKeywords); ++e) {
    const std::string_view k = kBaseKeywords[e].Keyword;
    uint8_t& slot = table.Entry[KeywordSlot(k.size(), k.front(), k.back())];
    table.Fits = table.Fits && slot == 0 && !k.empty() && k.size() <= kLongestKeyword;
    slot = static_cast<uint8_t>(e + 1);
    table.Words[e] = KeyWordsOf(k);
  }
  return table;
}();
static_assert(kKeywordTable.Fits, "two keywords share a slot (change KeywordSlot), or one is too long");

// The entry of Keyword (ASCII letters compared without regard to case); nil
// when it names no statement of every item.
const TBaseKeyword* FindBaseKeyword(std::string_view Keyword) {
  const size_t n = Keyword.size();
  if (n == 0 || n > kLongestKeyword) return nullptr;
  const uint8_t slot = kKeywordTable.Entry[KeywordSlot(n, Keyword.front(), Keyword.back())];
  if (slot == 0 || kBaseKeywords[slot - 1].Keyword.size() != n) return nullptr;
  return LoadKeyWords(Keyword) == kKeywordTable.Words[slot - 1] ? &kBaseKeywords[slot - 1] : nullptr;
}

} // namespace

void TQuelda::ParseStatement(std::string& Statement) {
  if (Statement.empty()) return;
  // The keyword as ParseCall cuts it; it is the statement's keyword
  // (StatementKeyword) unless it begins with a quote, which no keyword here
  // does. A keyword matches only with exactly its number of arguments. The
  // arguments are views into Statement: strings are made only of the values
  // kept.
  const QueldeLow::TCallParts call = QueldeLow::CutCall(Statement);
  const TBaseKeyword* const base = FindBaseKeyword(call.Keyword);
  if (!base) return;
  std::string_view a[3];
  if (QueldeLow::SplitArgs(call.ArgText, a) != base->Args) return;
  switch (base->Statement) {
  case TBaseStatement::Name:
    Name = Quelda::BareValue("name", a[0]);
    break;
  case TBaseStatement::Id:
    SetId(Quelda::QuotedValue("id", a[0]));
    break;
  case TBaseStatement::Uid:
    Uid = Quelda::QuotedValue("uid", a[0]);
    break;
  case TBaseStatement::CreationTime:
    CreationTime = Quelda::BareValue("CreationTime", a[0]);
    break;
  case TBaseStatement::Atrb: {
    const std::string name = Quelda::BareValue("atrb", a[0]);
    Atrb.SetValue(name, Quelda::QuotedValue("atrb", a[1]));
    break;
  }
  case TBaseStatement::Size: {
    const int32_t w = QueldeLow::StrToIntDef(a[0], 1);
    const int32_t h = QueldeLow::StrToIntDef(a[1], 1);
    if (w >= 1 && h >= 1) SetSize(w, h);
    break;
  }
  case TBaseStatement::Pos:
    if (!PosFSeen) SetPosF(QueldeLow::StrToIntDef(a[0], 0), QueldeLow::StrToIntDef(a[1], 0));
    break;
  case TBaseStatement::PosF:
    PosFSeen = true;
    SetPosF(QueldeLow::StrToFloatDef(a[0], 0), QueldeLow::StrToFloatDef(a[1], 0));
    break;
  case TBaseStatement::Col:
    SetColor(ColorOf(a, 0));
    break;
  case TBaseStatement::FaceCol:
    SetFaceColor(ColorOf(a, 128));
    break;
  case TBaseStatement::LineCol:
    SetLineColor(ColorOf(a, 255));
    break;
  case TBaseStatement::LineOpq:
  case TBaseStatement::LineOpacity:
    SetLineOpacity(StrictSingle(a[0]));
    break;
  case TBaseStatement::FaceOpq:
  case TBaseStatement::FaceOpacity:
    SetFaceOpacity(StrictSingle(a[0]));
    break;
  case TBaseStatement::Opacity:
    SetOpacity(StrictSingle(a[0]));
    break;
  case TBaseStatement::InkDens:
    SetInkDensity(StrictSingle(a[0]));
    break;
  case TBaseStatement::ZOrder:
    SetZOrder(QueldeLow::StrToFloat(a[0]));
    break;
  case TBaseStatement::File: {
    // The name comes from a file: it must stay inside the item's folder.
    std::string full;
    if (SafePath::ResolveInside(GetFolder(), Low::Unquoted(a[0]), full, "file") && !ApplyItemFile(full)) {
      SetFileName(full);
      LoadFromFile(full);
    }
    break;
  }
  case TBaseStatement::Resource:
    LoadFromResource(Low::StripQuotes(a[0]));
    break;
  case TBaseStatement::Visible:
    SetVisible(QueldeLow::StrToIntDef(a[0], 1) == 1);
    break;
  }
  Statement.clear();
}

namespace {

// Set while an item file's script runs: an item file it names in turn is
// not followed.
bool InItemFile = false;

} // namespace

bool TQuelda::ApplyItemFile(const std::string& Path) {
  if (!Quelda::IsItemFileName(Path)) return false;
  const Quelda::TItemFile file = Quelda::ReadItemFile(Path);
  if (file.Class.empty() || !Low::SameText(file.Class, ClassKind())) return false;
  if (InItemFile) {
    QldIo::LogLine("item file " + Path + " named inside another item file's script: not followed");
    return true;
  }
  InItemFile = true;
  struct TLeave {
    ~TLeave() { InItemFile = false; }
  } leave;
  // The item's own file (a board's picture) is opened again by its script;
  // the item file stays the item's file, and so its Id.
  const bool posSeen = PosFSeen;  // of the script that named the item file
  SetScript(file.DefaultParam);
  PosFSeen = posSeen;
  SetFileName(Path);
  LoadDescription();
  return true;
}

namespace Quelda {

bool IsItemFileName(std::string_view Name) {
  constexpr std::string_view ext = ".quelde";
  return Name.size() > ext.size() && Low::SameText(Name.substr(Name.size() - ext.size()), ext);
}

TItemFile ReadItemFile(const std::string& Path) {
  std::string block;
  try {
    block = QldIo::ReadBetweenMarkers(Path, "<quelde>", "</quelde>");
  } catch (const std::exception& e) {
    QldIo::LogLine("item file not read: " + std::string(e.what()));  // taken as empty
  }
  return TItemFile{QueldeLow::ValueOf(block, "Class"), QueldeLow::ValueOf(block, "DefaultParam")};
}

} // namespace Quelda

// ---- TQuelda: writing ---------------------------------------------------------------

namespace Quelda {

std::string RelativeName(const std::string& Folder, const std::string& FileName) {
  // No file names no file (not the way from a relative folder up to ".").
  if (Folder.empty() || FileName.empty()) return FileName;
  if (FileName.size() > Folder.size() && FileName.compare(0, Folder.size(), Folder) == 0)
    return FileName.substr(Folder.size());
  std::string base = Folder;
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  const std::string rel = std::filesystem::path(FileName).lexically_relative(base).generic_string();
  return rel.empty() ? FileName : rel;
}

} // namespace Quelda

std::string TQuelda::FileStatement() {
  const std::string folder = GetFolder();
  const std::string rel = Quelda::RelativeName(folder, GetFileName());
  // A first part such as "c:" would read back as a drive letter: it is
  // written as "./c:", which reads back as the same name.
  const std::string written = SafePath::StartsWithDrive(rel) ? "./" + rel : rel;
  std::string out;
  if (Quelda::ReadsBack(written, true))
    out = FormatCall("file", {QueldeLow::ShortStr(written)}, 3);
  else
    QldIo::LogLine("file name kept out of the script: " + rel);
  Flush(folder + rel);
  return out;
}

std::string TQuelda::GetScript() {
  using Quelda::BareArg;
  using Quelda::QuotedArg;
  std::string s;
  if (!Name.empty()) s += FormatCall("name", {BareArg("name", Name)}, 3);
  const std::string id = GetId();
  if (!id.empty()) s += FormatCall("id", {QuotedArg("id", id)}, 3);
  if (!Uid.empty()) s += FormatCall("uid", {QuotedArg("uid", Uid)}, 3);
  if (!CreationTime.empty()) s += FormatCall("CreationTime", {BareArg("CreationTime", CreationTime)}, 3);
  const int32_t w = Low::Floor32(W);
  const int32_t h = Low::Floor32(H);
  const std::string size = w > 0 && h > 0 ? FormatCall("size", {w, h}, 3) : std::string();
  // The file statement first: its flush may write what the size describes.
  const std::string file = GetFileName().empty() ? std::string() : FileStatement();
  const bool sizeLast = SizedAfterFile();
  if (!sizeLast) s += size;
  // A number that is not finite is never written (the reader would refuse
  // it): a position falls back to 0, as the reader's own fallback; other
  // values are left out, so the reader keeps its default.
  auto finite = [](double V) { return std::isfinite(V) ? V : 0.0; };
  s += FormatCall("posf", {finite(X), finite(Y)}, 3);
  s += Atrb.GetScript();
  auto floatCall = [](std::string_view Keyword, double V, int32_t Digits) {
    return std::isfinite(V) ? FormatCall(Keyword, {V}, Digits) : std::string();
  };
  auto colorCall = [](std::string_view Keyword, TColor C) {
    return FormatCall(Keyword,
                      {static_cast<int32_t>(::Color::RedOf(C)), static_cast<int32_t>(::Color::GreenOf(C)),
                       static_cast<int32_t>(::Color::BlueOf(C))},
                      3);
  };
  if (ColorSet) s += colorCall("col", Color);
  if (FaceColorSet) {
    s += colorCall("facecol", FaceColor);
    s += floatCall("FaceOpacity", FaceOpacity, 2);
  }
  if (LineColorSet) {
    s += colorCall("linecol", LineColor);
    s += floatCall("LineOpacity", LineOpacity, 2);
  }
  if (OpacitySet) s += floatCall("opacity", Opacity, 2);
  if (InkDensitySet) s += floatCall("inkdens", InkDensity, 2);
  if (ZOrderSet) s += floatCall("zorder", GetZOrder(), 3);
  s += file;
  if (sizeLast) s += size;
  // Only a size makes a read item visible: a visible item without one says
  // so, or it would come back hidden (with its children).
  if (!IsVisible())
    s += "visible(0);";
  else if (w <= 0 || h <= 0)
    s += "visible(1);";
  return s;
}

std::string TQuelda::FindStatement(std::string_view Keyword) {
  std::vector<std::string> statements;
  Quelda::SplitStatements(GetScript(), statements);
  for (const std::string& st : statements)
    if (Low::SameText(Quelda::StatementKeyword(st), Keyword)) return st + ";";
  return std::string();
}

std::string TQuelda::GetTreeLine() {
  std::string line(ClassKind());
  line += ' ';
  line += GetScript();
  return line;
}
