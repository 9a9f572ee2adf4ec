// Item scripts: cutting scripts into statements, the statements every item
// understands, and the order in which an item writes them back.

#include "items/QueldaScript.h"

#include <cfloat>
#include <cmath>
#include <exception>
#include <filesystem>

#include "foundation/Color.h"
#include "foundation/Low.h"
#include "foundation/QldIoLog.h"
#include "foundation/SafePath.h"
#include "items/QueldaRegistry.h"
#include "items/QueldaTree.h"

using QueldeLow::FormatCall;
using QueldeLow::ParseCall;
using QueldeLow::TArg;

namespace Quelda {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Text of outside input as a log line shows it: at most 200 bytes, cut at a
// character boundary.
std::string Excerpt(std::string_view Text) {
  constexpr size_t kMax = 200;
  if (Text.size() <= kMax) return std::string(Text);
  size_t cut = kMax;
  while (cut > 0 && (static_cast<unsigned char>(Text[cut]) & 0xC0) == 0x80) --cut;
  return std::string(Text.substr(0, cut)) + "...";
}


// Calls Fn with every statement of Script (trimmed, never empty); a quote
// left open by the last one is closed.
template <typename F>
void ForEachStatement(std::string_view Script, F&& Fn) {
  bool quoted = false;
  size_t start = 0;
  for (size_t i = 0; i < Script.size(); ++i) {
    const char c = Script[i];
    if (c == '"') {
      quoted = !quoted;
    } else if (c == ';' && !quoted) {
      if (std::string_view piece = Low::TrimBlanks(Script.substr(start, i - start)); !piece.empty()) Fn(piece);
      start = i + 1;
    }
  }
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
  size_t i = 0;
  while (i < Statement.size() && IsBlank(Statement[i])) ++i;
  size_t j = i;
  while (j < Statement.size() && !IsBlank(Statement[j]) && Statement[j] != '(') ++j;
  return Statement.substr(i, j - i);
}

namespace {

// Whether Value, written as the only argument of a statement, gives back the
// same bytes. Only ASCII bytes decide, so the answer is the same before and
// after bad UTF-8 sequences are replaced.
bool Fits(std::string_view Value, bool Quoted) {
  for (char c : Value)
    if (c == '\r' || c == '\n' || c == '\0') return false;
  if (Quoted) return Value.find('"') == std::string_view::npos;
  if (Value.empty()) return false;
  if (Value.find_first_of("\"; ,\t()") == std::string_view::npos) return true;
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

std::string QuotedValue(std::string_view Keyword, std::string_view Raw) {
  std::string value = Low::StripQuotes(Raw);
  if (!Fits(value, true)) Refuse(Keyword, value);
  return Low::IsValidUtf8(value) ? value : Low::ValidUtf8(value);
}

std::string BareValue(std::string_view Keyword, std::string_view Raw) {
  if (!Fits(Raw, false)) Refuse(Keyword, Raw);
  return Low::IsValidUtf8(Raw) ? std::string(Raw) : Low::ValidUtf8(Raw);
}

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

TScriptFaults::TScriptFaults(std::string Source) : FSource(std::move(Source)), FOuter(g_activeFaults) {
  g_activeFaults = this;
}

TScriptFaults::~TScriptFaults() {
  g_activeFaults = FOuter;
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

float StrictSingle(const std::string& S) { return ToSingle(QueldeLow::StrToFloat(S)); }

TColor ColorOf(const std::string* A, int32_t Default) {
  return Color::RGBClamped(QueldeLow::StrToIntDef(A[0], Default), QueldeLow::StrToIntDef(A[1], Default),
                           QueldeLow::StrToIntDef(A[2], Default));
}

} // namespace

void TQuelda::ParseStatement(std::string& Statement) {
  if (Statement.empty()) return;
  const std::string_view keyword = Quelda::StatementKeyword(Statement);
  std::string a[3];
  // A keyword matches only with exactly its number of arguments; the
  // keyword itself is compared first, so most statements cost one pass.
  auto is = [&](std::string_view Name, int32_t Count) {
    return Low::SameText(keyword, Name) && ParseCall(Name, Count, Statement, std::span<std::string>(a));
  };
  if (is("name", 1)) {
    Name = Quelda::BareValue("name", a[0]);
  } else if (is("id", 1)) {
    SetId(Quelda::QuotedValue("id", a[0]));
  } else if (is("uid", 1)) {
    Uid = Quelda::QuotedValue("uid", a[0]);
  } else if (is("CreationTime", 1)) {
    CreationTime = Quelda::BareValue("CreationTime", a[0]);
  } else if (is("atrb", 2)) {
    const std::string name = Quelda::BareValue("atrb", a[0]);
    Atrb.SetValue(name, Quelda::QuotedValue("atrb", a[1]));
  } else if (is("size", 2)) {
    const int32_t w = QueldeLow::StrToIntDef(a[0], 1);
    const int32_t h = QueldeLow::StrToIntDef(a[1], 1);
    if (w >= 1 && h >= 1) SetSize(w, h);
  } else if (is("pos", 2)) {
    if (!PosFSeen) SetPosF(QueldeLow::StrToIntDef(a[0], 0), QueldeLow::StrToIntDef(a[1], 0));
  } else if (is("posf", 2)) {
    PosFSeen = true;
    SetPosF(QueldeLow::StrToFloatDef(a[0], 0), QueldeLow::StrToFloatDef(a[1], 0));
  } else if (is("col", 3) || is("basecol", 3)) {
    SetColor(ColorOf(a, 0));
  } else if (is("facecol", 3)) {
    SetFaceColor(ColorOf(a, 128));
  } else if (is("linecol", 3)) {
    SetLineColor(ColorOf(a, 255));
  } else if (is("LineOpq", 1)) {
    SetLineOpacity(StrictSingle(a[0]));
  } else if (is("FaceOpq", 1)) {
    SetFaceOpacity(StrictSingle(a[0]));
  } else if (is("opq", 1) || is("opacity", 1)) {
    SetOpacity(StrictSingle(a[0]));
  } else if (is("inkdens", 1)) {
    SetInkDensity(StrictSingle(a[0]));
  } else if (is("LineOpacity", 1)) {
    SetLineOpacity(StrictSingle(a[0]));
  } else if (is("FaceOpacity", 1)) {
    SetFaceOpacity(StrictSingle(a[0]));
  } else if (is("ZOrder", 1)) {
    SetZOrder(QueldeLow::StrToFloat(a[0]));
  } else if (is("file", 1)) {
    // The name comes from a file: it must stay inside the item's folder.
    std::string full;
    if (SafePath::ResolveInside(GetFolder(), Low::StripQuotes(a[0]), full, "file")) {
      SetFileName(full);
      LoadFromFile(full);
    }
  } else if (is("resource", 1)) {
    LoadFromResource(Low::StripQuotes(a[0]));
  } else if (is("visible", 1)) {
    SetVisible(QueldeLow::StrToIntDef(a[0], 1) == 1);
  } else {
    return;
  }
  Statement.clear();
}

// ---- TQuelda: writing ---------------------------------------------------------------

namespace {

// FileName relative to Folder ("/" separators); FileName itself when Folder
// is empty or the two share no root.
std::string RelativeName(const std::string& Folder, const std::string& FileName) {
  if (Folder.empty()) return FileName;
  if (FileName.size() > Folder.size() && FileName.compare(0, Folder.size(), Folder) == 0)
    return FileName.substr(Folder.size());
  std::string base = Folder;
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  const std::string rel = std::filesystem::path(FileName).lexically_relative(base).generic_string();
  return rel.empty() ? FileName : rel;
}

} // namespace

std::string TQuelda::FileStatement() {
  const std::string folder = GetFolder();
  const std::string rel = RelativeName(folder, GetFileName());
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
  if (w > 0 && h > 0) s += FormatCall("size", {w, h}, 3);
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
  if (!GetFileName().empty()) s += FileStatement();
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
