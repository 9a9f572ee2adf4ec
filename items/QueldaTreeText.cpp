// Item-tree text: one line per item (kind word, blank, script), children
// between "{" and "}" lines, two blanks of indentation per level, "//"
// comments; its reader, its writer and the tree files.

#include <algorithm>
#include <climits>
#include <vector>

#include "foundation/Low.h"
#include "foundation/QldIoLog.h"
#include "foundation/QueldeText.h"
#include "foundation/SafePath.h"
#include "items/QueldaLoadBudget.h"
#include "items/QueldaRegistry.h"
#include "items/QueldaTree.h"
#include "items/QueldaTreeRead.h"
#include "foundation/SafePath.h"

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

// The lines of a list one at a time; a copy reads on from the same place.
class TListCursor {
public:
  explicit TListCursor(const TsText& Lines) : FLines(&Lines) {}
  bool Next(std::string_view& Line) {
    if (FAt >= FLines->size()) return false;
    Line = (*FLines)[FAt++];
    return true;
  }

private:
  const TsText* FLines;
  size_t FAt = 0;
};

// With Reader.KeepUnknown: when Line is an item line of an unknown kind
// word inside the item read into, it is kept with its block (the "{" that
// follows it, past empty and comment lines, to the "}" that closes it, or
// to the end of the text) as a TQldKeptText of the current item, and Rest,
// the lines after Line, moves past the block. The count of lines kept; 0
// for any other line.
template <class TCursor>
size_t KeepUnknownBlock(TTreeReader& Reader, std::string_view Line, TCursor& Rest) {
  if (!Reader.KeepUnknown || Reader.Skipping > 0 || !Reader.Current) return 0;
  auto tokenOf = [](std::string_view L) {
    size_t pos = 0;
    return Low::NextToken(L, pos, kKindDelims, true);
  };
  auto ignored = [](std::string_view Token) {
    return Token.empty() || (Token.size() >= 2 && Token[0] == '/' && Token[1] == '/');
  };
  const std::string_view token = tokenOf(Line);
  if (ignored(token) || token == "{" || token == "}") return 0;
  if (&TQuelda::FindClass(token) != &TQueldaClass::Of<TNullClass>()) return 0;
  std::vector<std::string_view> lines{Line};
  // Looked ahead on a copy: the lines after Line go with it only when a
  // block follows.
  TCursor scan = Rest;
  std::string_view l;
  std::vector<std::string_view> between;
  bool more = scan.Next(l);
  while (more && ignored(tokenOf(l))) {
    between.push_back(l);
    more = scan.Next(l);
  }
  size_t depth = 0;
  if (more && tokenOf(l) == "{") {
    lines.insert(lines.end(), between.begin(), between.end());
    lines.push_back(l);
    for (depth = 1; depth > 0 && scan.Next(l);) {
      lines.push_back(l);
      const std::string_view t = tokenOf(l);
      if (t == "{")
        ++depth;
      else if (t == "}")
        --depth;
    }
    Rest = scan;
  }
  auto* kept = static_cast<TQldKeptText*>(Reader.Current->NewChild(TQueldaClass::Of<TQldKeptText>(), ""));
  kept->Lines.assign(lines.begin(), lines.end());
  if (depth > 0) {
    // The text ended inside the block: it is kept closed, or the lines
    // written after it (its parent's "}") would read back as its own.
    kept->Lines.insert(kept->Lines.end(), depth, "}");
    QldIo::LogLine("an unknown item's block that the text leaves open kept closed: " +
                   QldIo::Excerpt(std::string(Line)));
  }
  Reader.Last = nullptr;
  return lines.size();
}

// Reads the lines of Lines (a cursor) at Reader's cursor, each line a unit:
// a line that raises is logged and skipped. Deep blocks skipped are logged
// once. Progress counts against Count lines; I counts the lines read. Stops
// after Limit's lines, or once its deadline passed; whether the text ended.
template <class TCursor>
bool ReadLines(TQuelda* Item, TTreeReader& Reader, TCursor& Lines, int32_t& I, int32_t Count,
               Quelda::TScriptFaults& Faults, const TQldProgressEvent& Progress, const TTreeRead::TLimit& Limit) {
  const int32_t hi = Count - 1;
  const bool timed = Limit.Deadline != TTreeRead::TClock::time_point::max();
  int64_t taken = 0;
  for (std::string_view line;; ++I) {
    if (taken >= Limit.Lines || (timed && taken % 8 == 0 && taken > 0 && TTreeRead::TClock::now() >= Limit.Deadline))
      return false;
    if (!Lines.Next(line)) break;
    ++taken;
    Faults.SetLine(int64_t{I} + 1);
    if (const size_t kept = KeepUnknownBlock(Reader, line, Lines); kept > 0) {
      I += static_cast<int32_t>(kept) - 1;
      if (Progress) Progress(I, 2 * hi);
      continue;
    }
    const bool wasSkipping = Reader.Skipping > 0;
    try {
      Item->ParseTreeLine(Reader, line);
    } catch (...) {
      Faults.Add("line skipped (" + Quelda::ExceptionText() + ")");
    }
    if (!wasSkipping && Reader.Skipping > 0)
      Faults.Add("blocks nested deeper than " + std::to_string(TTreeReader::MaxDepth) + " levels skipped");
    if (Progress) Progress(I, 2 * hi);
  }
  Faults.SetLine(0);
  return true;
}

int32_t LineCount(size_t N) { return static_cast<int32_t>(std::min<size_t>(N, INT32_MAX)); }

} // namespace

// ---- Reading in steps ------------------------------------------------------------------------------

// The lines of a text or of a list.
struct TTreeRead::TCursor {
  explicit TCursor(std::string_view Text) : Text(Text), List(Empty()) {}
  explicit TCursor(const TsText& Lines) : Text(std::string_view()), List(Lines), FromList(true) {}
  static const TsText& Empty() {
    static const TsText none;
    return none;
  }
  QueldeLow::TLineCursor Text;
  TListCursor List;
  bool FromList = false;
};

TTreeRead::TTreeRead(TQuelda& Item, std::string_view Text, std::string_view Source, bool KeepUnknown)
    : FItem(Item), FCursor(std::make_unique<TCursor>(Text)) {
  Start(Source, KeepUnknown, Item.OnProgress ? LineCount(QueldeLow::CountLines(Text)) : 0);
}

TTreeRead::TTreeRead(TQuelda& Item, const TsText& Lines, std::string_view Source, bool KeepUnknown)
    : FItem(Item), FCursor(std::make_unique<TCursor>(Lines)) {
  Start(Source, KeepUnknown, LineCount(Lines.size()));
}

void TTreeRead::Start(std::string_view Source, bool KeepUnknown, int32_t Count) {
  // One budget for the text and every file it loads (a load already
  // running, of which this text is such a file, goes on spending its own).
  const TLoadScope load(Source);
  FBudget = load.Budget();
  FFaults = std::make_unique<Quelda::TScriptFaults>(std::string(Source), false);
  FFolders = std::make_unique<SafePath::TFolderCache>(false);
  FReader.Last = &FItem;
  FReader.KeepUnknown = KeepUnknown;
  FCount = Count;
}

TTreeRead::~TTreeRead() {
  if (FIndexing) FItem.IndexIds(false);
}

bool TTreeRead::Clean() const { return FStage == TStage::Done && FFaults->Count() == 0; }

bool TTreeRead::Step(const TLimit& Limit) {
  if (FStage == TStage::Done) return true;
  const TLoadScope load(FBudget);
  const Quelda::TScriptFaults::TResume faults(*FFaults);
  // The folders that file statements look into are read once for the
  // whole text.
  const SafePath::TFolderCache::TResume folders(*FFolders);
  if (FStage == TStage::Lines && !StepLines(Limit)) return false;
  return StepLoaded(Limit);
}

bool TTreeRead::StepLines(const TLimit& Limit) {
  const bool ended = FCursor->FromList
                         ? ReadLines(&FItem, FReader, FCursor->List, FLine, FCount, *FFaults, FItem.OnProgress, Limit)
                         : ReadLines(&FItem, FReader, FCursor->Text, FLine, FCount, *FFaults, FItem.OnProgress, Limit);
  if (!ended) return false;
  // TreeLoaded on every item in pre-order, with the Ids indexed meanwhile.
  FStage = TStage::Loaded;
  FItems = FItem.IndexIdsCounting();
  FIndexing = true;
  FNext = &FItem;
  return true;
}

bool TTreeRead::StepLoaded(const TLimit& Limit) {
  // The walk moves on from each item after its TreeLoaded, so an item may
  // change the tree below or after it.
  const bool timed = Limit.Deadline != TClock::time_point::max();
  const int32_t hi = FCount - 1;
  for (int32_t taken = 0; FLoaded < FItems && FNext; ++FLoaded, ++taken) {
    if (timed && taken % 64 == 0 && taken > 0 && TClock::now() >= Limit.Deadline) return false;
    TQuelda* q = FNext;
    try {
      q->TreeLoaded(&FItem);
    } catch (...) {
      FFaults->Add("TreeLoaded of " + std::string(q->ClassKind()) + " " + q->Name + " failed (" +
                   Quelda::ExceptionText() + ")");
    }
    FNext = FItem.NextInTree(q);
    if (FItem.OnProgress) FItem.OnProgress(hi + FLoaded, FItems + hi - 1);
  }
  FItem.IndexIds(false);
  FIndexing = false;
  FStage = TStage::Done;
  return true;
}

// ---- Reading at once ---------------------------------------------------------------------------

bool TQuelda::ParseTreeLines(const TsText& Lines, std::string_view Source, bool KeepUnknown) {
  TTreeRead read(*this, Lines, Source, KeepUnknown);
  read.Step({});
  return read.Clean();
}

bool TQuelda::ParseTreeText(std::string_view Text, std::string_view Source, bool KeepUnknown) {
  TTreeRead read(*this, Text, Source, KeepUnknown);
  read.Step({});
  return read.Clean();
}

void TQuelda::GetTreeLines(TsText& Lines, const TLeaveOut& LeaveOut) {
  Lines.clear();
  auto written = [&LeaveOut](const TQuelda* Q) { return Q && (!LeaveOut || !LeaveOut(*Q)); };
  auto firstChild = [&written](const TQuelda* Q) {
    TQuelda* c = Q->FirstChild();
    while (c && !written(c)) c = c->NextSibling();
    return c;
  };
  auto nextSibling = [&written](const TQuelda* Q) {
    TQuelda* n = Q->NextSibling();
    while (n && !written(n)) n = n->NextSibling();
    return n;
  };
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
    if (TQuelda* c = firstChild(q)) {
      ++depth;
      add(2 * depth, "{");
      q = c;
      continue;
    }
    while (q != this && !nextSibling(q)) {
      q = q->Parent();
      add(2 * depth, "}");
      --depth;
    }
    if (q == this) break;
    q = nextSibling(q);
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
  return ParseTreeText(text, AFileName);
}

TQueldaPtr TQuelda::ParseTree(const TsText& Lines) {
  const TLoadScope load("item tree text");
  TQueldaPtr container = New<TQuelda>();
  Quelda::TScriptFaults faults("item tree text");
  TTreeReader reader;
  reader.Current = container.get();
  const SafePath::TFolderCache folders;
  TListCursor cursor(Lines);
  int32_t line = 0;
  ReadLines(container.get(), reader, cursor, line, LineCount(Lines.size()), faults, nullptr, TTreeRead::TLimit{});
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
