// Item-tree text: one line per item (kind word, blank, script), children
// between "{" and "}" lines, two blanks of indentation per level, "//"
// comments; its reader, its writer and the tree files.

#include "foundation/Low.h"
#include "foundation/QueldeText.h"
#include "items/QueldaRegistry.h"
#include "items/QueldaTree.h"

namespace {

const TCharSet kKindDelims(std::string_view("\t ,", 3));

} // namespace

void TQuelda::ParseTreeLine(std::string_view Line) {
  if (Line.empty()) return;
  size_t pos = 0;
  std::string token;
  Low::GetToken(Line, pos, kKindDelims, true, token);
  if (token.size() >= 2 && token[0] == '/' && token[1] == '/') return;
  if (token == "{") {
    if (ParseLast) ParseCurrent = ParseLast;
    ParseLast = nullptr;
    return;
  }
  if (token == "}") {
    // A stray "}" never climbs above the item the text is read into.
    if (ParseCurrent && ParseCurrent != this && ParseCurrent->Parent()) {
      ParseLast = ParseCurrent;
      ParseCurrent = ParseCurrent->Parent();
    }
    return;
  }
  const TQueldaClass& cls = FindClass(token);
  if (&cls == &TQueldaClass::Of<TNullClass>()) return;
  const std::string_view script = Line.substr(pos);
  if (!ParseCurrent) {
    if (cls.IsClassOf(this)) {
      ParseLast = this;
      SetScript(script);
    }
    return;
  }
  ParseLast = ParseCurrent->NewChild(cls, script);
}

void TQuelda::ParseTreeLines(const TsText& Lines) {
  ParseCurrent = nullptr;
  const int32_t hi = static_cast<int32_t>(Lines.size()) - 1;
  for (int32_t i = 0; i <= hi; ++i) {
    ParseTreeLine(Lines[static_cast<size_t>(i)]);
    if (OnProgress) OnProgress(i, 2 * hi);
  }

  // TreeLoaded on every item in pre-order. The walk moves on from each item
  // after its TreeLoaded, so an item may change the tree below or after it.
  struct TIndexScope {
    TQuelda* Item;
    explicit TIndexScope(TQuelda* I) : Item(I) { Item->IndexIds(true); }
    ~TIndexScope() { Item->IndexIds(false); }
  } scope(this);
  const int32_t count = DescendantCount();
  TQuelda* q = this;
  for (int32_t i = 0; i < count && q; ++i) {
    q->TreeLoaded(this);
    q = NextInTree(q);
    if (OnProgress) OnProgress(hi + i, count + hi - 1);
  }
}

namespace {

void AddTreeLines(TQuelda* Item, size_t Depth, TsText& Lines) {
  Lines.push_back(std::string(2 * Depth, ' ') + Item->GetTreeLine());
  if (!Item->FirstChild()) return;
  const std::string indent(2 * (Depth + 1), ' ');
  Lines.push_back(indent + "{");
  for (TQuelda* c = Item->FirstChild(); c; c = c->NextSibling()) AddTreeLines(c, Depth + 1, Lines);
  Lines.push_back(indent + "}");
}

} // namespace

void TQuelda::GetTreeLines(TsText& Lines) {
  Lines.clear();
  AddTreeLines(this, 0, Lines);
}

void TQuelda::SaveTreeToFile(const std::string& AFileName) {
  TsText lines;
  GetTreeLines(lines);
  if (!QueldeLow::SaveLinesToFile(lines, AFileName)) throw EInOutError("cannot write the item tree " + AFileName);
}

void TQuelda::LoadTreeFromFile(const std::string& AFileName) {
  TsText lines;
  if (!QueldeLow::LoadLinesFromFile(AFileName, lines)) throw EInOutError("cannot read the item tree " + AFileName);
  const size_t slash = AFileName.rfind('/');
  SetFolder(slash == std::string::npos ? std::string() : AFileName.substr(0, slash + 1));
  ParseTreeLines(lines);
}

TQueldaPtr TQuelda::ParseTree(const TsText& Lines) {
  TQueldaPtr container = New<TQuelda>();
  container->ParseCurrent = container.get();
  for (const std::string& line : Lines) container->ParseTreeLine(line);
  TQuelda* first = container->FirstChild();
  if (!first) return nullptr;
  if (first->NextSibling()) {
    // Several top-level items: everything read goes with the container.
    container->DeleteChildren();
    throw EQuelde("have children error");
  }
  first->Unlink();
  return TQueldaPtr(first);
}
