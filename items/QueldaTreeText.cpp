// Item-tree text: one line per item (kind word, blank, script), children
// between "{" and "}" lines, two blanks of indentation per level, "//"
// comments; its reader, its writer and the tree files.

#include <span>

#include "foundation/Low.h"
#include "foundation/QldIoLog.h"
#include "foundation/QueldeText.h"
#include "foundation/SafePath.h"
#include "items/QueldaRegistry.h"
#include "items/QueldaTree.h"

namespace {

const TCharSet kKindDelims(std::string_view("\t ,", 3));

} // namespace

void TQuelda::ParseTreeLine(TTreeReader& Reader, std::string_view Line) {
  if (Line.empty()) return;
  size_t pos = 0;
  const std::string_view token = Low::NextToken(Line, pos, kKindDelims, true);
  if (token.size() >= 2 && token[0] == '/' && token[1] == '/') return;
  if (Reader.Skipping > 0) {
    // Inside a block nested too deep: only its braces count.
    if (token == "{")
      ++Reader.Skipping;
    else if (token == "}")
      --Reader.Skipping;
    else
      ++Reader.SkippedLines;
    return;
  }
  if (token == "{") {
    if (Reader.Last && Reader.LastDepth >= TTreeReader::MaxDepth) {
      // Last stays, so a later "{" of the same item is skipped again.
      Reader.Skipping = 1;
      return;
    }
    if (Reader.Last) {
      Reader.Current = Reader.Last;
      Reader.CurrentDepth = Reader.LastDepth;
    }
    Reader.Last = nullptr;
    return;
  }
  if (token == "}") {
    // A stray "}" never climbs above the item the text is read into.
    TQuelda* current = Reader.Current;
    if (current && current != this && current->Parent()) {
      Reader.Last = current;
      Reader.LastDepth = Reader.CurrentDepth;
      Reader.Current = current->Parent();
      --Reader.CurrentDepth;
    }
    return;
  }
  const TQueldaClass& cls = FindClass(token);
  if (&cls == &TQueldaClass::Of<TNullClass>()) return;
  const std::string_view script = Line.substr(pos);
  if (!Reader.Current) {
    if (cls.IsClassOf(this)) {
      Reader.Last = this;
      Reader.LastDepth = 0;
      SetScript(script);
    }
    return;
  }
  TQuelda* parent = Reader.Current;
  TQuelda* const before = parent->LastChild();
  try {
    Reader.Last = parent->NewChild(cls, script);
  } catch (...) {
    // The item may be in the tree already (its Loaded failed): it is still
    // the one a following "{" opens.
    if (parent->LastChild() != before) {
      Reader.Last = parent->LastChild();
      Reader.LastDepth = Reader.CurrentDepth + 1;
    }
    throw;
  }
  Reader.LastDepth = Reader.CurrentDepth + 1;
}

namespace {

using TLineViews = std::vector<std::string_view>;

TLineViews ViewsOf(const TsText& Lines) { return TLineViews(Lines.begin(), Lines.end()); }

// With Reader.KeepUnknown: when Lines[I] is an item line of an unknown kind
// word inside the item read into, it is kept with its block (the "{" that
// follows it, past empty and comment lines, to the "}" that closes it, or
// to the end of the text) as a TQldKeptText of the current item. The count
// of lines kept; 0 for any other line.
size_t KeepUnknownBlock(TTreeReader& Reader, std::span<const std::string_view> Lines, size_t I) {
  if (!Reader.KeepUnknown || Reader.Skipping > 0 || !Reader.Current) return 0;
  auto tokenOf = [](std::string_view Line) {
    size_t pos = 0;
    return Low::NextToken(Line, pos, kKindDelims, true);
  };
  auto ignored = [](std::string_view Token) {
    return Token.empty() || (Token.size() >= 2 && Token[0] == '/' && Token[1] == '/');
  };
  const std::string_view token = tokenOf(Lines[I]);
  if (ignored(token) || token == "{" || token == "}") return 0;
  if (&TQuelda::FindClass(token) != &TQueldaClass::Of<TNullClass>()) return 0;
  size_t end = I + 1;
  size_t next = end;
  while (next < Lines.size() && ignored(tokenOf(Lines[next]))) ++next;
  if (next < Lines.size() && tokenOf(Lines[next]) == "{") {
    size_t depth = 0;
    for (end = next; end < Lines.size(); ++end) {
      const std::string_view t = tokenOf(Lines[end]);
      if (t == "{") {
        ++depth;
      } else if (t == "}" && --depth == 0) {
        ++end;
        break;
      }
    }
  }
  auto* kept = static_cast<TQldKeptText*>(Reader.Current->NewChild(TQueldaClass::Of<TQldKeptText>(), ""));
  kept->Lines.assign(Lines.begin() + static_cast<ptrdiff_t>(I), Lines.begin() + static_cast<ptrdiff_t>(end));
  Reader.Last = nullptr;
  return end - I;
}

// Reads Lines at Reader's cursor, each line a unit: a line that raises is
// logged and skipped. Deep blocks skipped are logged once. The folders that
// file statements look into are read once for the whole text.
void ReadLines(TQuelda* Item, TTreeReader& Reader, std::span<const std::string_view> Lines,
               Quelda::TScriptFaults& Faults, const TQldProgressEvent& Progress) {
  SafePath::TFolderCache folders;
  const int32_t hi = static_cast<int32_t>(Lines.size()) - 1;
  for (int32_t i = 0; i <= hi; ++i) {
    Faults.SetLine(i + 1);
    if (const size_t kept = KeepUnknownBlock(Reader, Lines, static_cast<size_t>(i)); kept > 0) {
      i += static_cast<int32_t>(kept) - 1;
      if (Progress) Progress(i, 2 * hi);
      continue;
    }
    const bool wasSkipping = Reader.Skipping > 0;
    try {
      Item->ParseTreeLine(Reader, Lines[static_cast<size_t>(i)]);
    } catch (...) {
      Faults.Add("line skipped (" + Quelda::ExceptionText() + ")");
    }
    if (!wasSkipping && Reader.Skipping > 0)
      Faults.Add("blocks nested deeper than " + std::to_string(TTreeReader::MaxDepth) + " levels skipped");
    if (Progress) Progress(i, 2 * hi);
  }
  Faults.SetLine(0);
}

} // namespace

bool TQuelda::ParseTreeLines(const TsText& Lines, std::string_view Source, bool KeepUnknown) {
  return ParseTreeViews(ViewsOf(Lines), Source, KeepUnknown);
}

bool TQuelda::ParseTreeViews(std::span<const std::string_view> Lines, std::string_view Source, bool KeepUnknown) {
  Quelda::TScriptFaults faults{std::string(Source)};
  TTreeReader reader;
  reader.Last = this;
  reader.KeepUnknown = KeepUnknown;
  ReadLines(this, reader, Lines, faults, OnProgress);
  const int32_t hi = static_cast<int32_t>(Lines.size()) - 1;

  // TreeLoaded on every item in pre-order. The walk moves on from each item
  // after its TreeLoaded, so an item may change the tree below or after it.
  struct TIndexScope {
    TQuelda* Item;
    ~TIndexScope() { Item->IndexIds(false); }
  } scope{this};
  const int32_t count = IndexIdsCounting();
  TQuelda* q = this;
  for (int32_t i = 0; i < count && q; ++i) {
    try {
      q->TreeLoaded(this);
    } catch (...) {
      faults.Add("TreeLoaded of " + std::string(q->ClassKind()) + " " + q->Name + " failed (" +
                 Quelda::ExceptionText() + ")");
    }
    q = NextInTree(q);
    if (OnProgress) OnProgress(hi + i, count + hi - 1);
  }
  return faults.Count() == 0;
}

void TQuelda::GetTreeLines(TsText& Lines) {
  Lines.clear();
  // Pre-order without recursion; an item at depth d is indented by 2 d, the
  // braces around its children by 2 (d + 1).
  auto add = [&Lines](size_t Indent, std::string Text) {
    std::string line(Indent, ' ');
    if (!Low::IsValidUtf8(Text)) {
      QldIo::LogLine("bad UTF-8 replaced in an item-tree line");
      Text = Low::ValidUtf8(Text);
    }
    line += Text;
    Lines.push_back(std::move(line));
  };
  size_t depth = 0;
  TQuelda* q = this;
  for (;;) {
    if (const auto* kept = dynamic_cast<const TQldKeptText*>(q); kept && q != this) {
      // Lines kept as they stood go back as they were read.
      for (const std::string& line : kept->Lines) add(0, line);
    } else {
      add(2 * depth, q->GetTreeLine());
    }
    if (q->FirstChild()) {
      ++depth;
      add(2 * depth, "{");
      q = q->FirstChild();
      continue;
    }
    while (q != this && !q->NextSibling()) {
      q = q->Parent();
      add(2 * depth, "}");
      --depth;
    }
    if (q == this) break;
    q = q->NextSibling();
  }
}

void TQuelda::SaveTreeToFile(const std::string& AFileName) {
  TsText lines;
  GetTreeLines(lines);
  if (!QueldeLow::SaveLinesToFile(lines, AFileName)) throw EInOutError("cannot write the item tree " + AFileName);
}

bool TQuelda::LoadTreeFromFile(const std::string& AFileName) {
  // The text is read whole and its lines are taken as views of it: only the
  // values the items keep are copied.
  std::string text;
  if (!QueldeLow::LoadTextFromFile(AFileName, text)) throw EInOutError("cannot read the item tree " + AFileName);
  const size_t slash = AFileName.rfind('/');
  SetFolder(slash == std::string::npos ? std::string() : AFileName.substr(0, slash + 1));
  return ParseTreeViews(QueldeLow::SplitLineViews(text), AFileName);
}

TQueldaPtr TQuelda::ParseTree(const TsText& Lines) {
  TQueldaPtr container = New<TQuelda>();
  Quelda::TScriptFaults faults("item tree text");
  TTreeReader reader;
  reader.Current = container.get();
  ReadLines(container.get(), reader, ViewsOf(Lines), faults, nullptr);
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
