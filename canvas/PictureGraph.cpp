// TFolderView2: the picture graph of the scene (XML, CSV, link list and
// their files), and the remote graph fetched and read into the leaf
// container. canvas/PictureGraph.h shows the XML.
//
// A graph comes from servers the folder does not control: a reply is taken
// only once it has parsed as a graph, every text that goes into a file of
// the folder is made one line, leaf ids that are no plain file names never
// become leaves, and the work of one reading is bounded by its limits.

#include "canvas/PictureGraph.h"

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <utility>

#include "canvas/FolderKinds.h"
#include "canvas/PictureSorts.h"
#include "foundation/KeyBlock.h"
#include "foundation/QldIoFiles.h"
#include "foundation/QldIoHttp.h"
#include "foundation/QldIoLog.h"
#include "foundation/QueldeScript.h"
#include "foundation/QueldeText.h"
#include "foundation/SafePath.h"
#include "items/QldLink.h"
#include "items/QldVirtualImg.h"
#include "items/QueldaScript.h"

using namespace FolderKinds;

namespace PictureGraph {

// ---- Values -----------------------------------------------------------------------------

std::string ColorText(TColor C) {
  // Eight bytes are exactly "#", six digits and the closing zero. The mask below keeps the value
  // within six digits, so a colour with bits above the low 24 loses them instead of being cut by
  // the buffer: 0x1A2B gives "#001A2B".
  char text[8];
  std::snprintf(text, sizeof text, "#%06X", static_cast<unsigned>(C & 0xFFFFFFu));
  return text;
}

// At most six digits after "#" are read and what follows them is ignored. Fewer are taken as a
// plain hexadecimal number, not widened: "#1F" gives 1, then 1 * 16 + 15 = 31, which ColorText
// writes as "#00001F". C changes only on success, so the caller keeps its own value when the text
// is refused.
bool ReadColorText(std::string_view S, TColor& C) {
  if (S.size() < 2 || S.front() != '#') return false;
  const std::string_view digits = S.substr(1, 6);
  TColor value = 0;
  for (const char c : digits) {
    int d = 0;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      return false;
    value = value * 16 + static_cast<TColor>(d);
  }
  C = value;
  return true;
}

std::string NumberText(double V) { return QueldeLow::FormatFloatPrecision(V, 15, 0); }

double ReadNumber(std::string_view S) { return QueldeLow::StrToFloatDef(S, 0.0); }

// Each carriage return and line feed becomes one space, so the length stays the same and a CR LF
// pair leaves two spaces. Key lines and leaf descriptions hold one entry per line; a break inside
// a value would start a false entry.
std::string OneLine(std::string_view S) {
  std::string line(S);
  for (char& c : line)
    if (c == '\r' || c == '\n') c = ' ';
  return line;
}

// ---- The key file ---------------------------------------------------------------------------

TKeyFile ReadKeyFile(const std::string& Path) {
  TKeyFile file;
  if (QldIo::KindAt(Path) != QldIo::TPathKind::File) return file;
  // Set before the text is loaded: a key file that is there but cannot be read counts as existing
  // with empty lists. BuildVindleGraphXml then still writes the key elements, only without
  // entries.
  file.Exists = true;
  std::string text;
  if (!QueldeLow::LoadTextFromFile(Path, text)) {
    QldIo::LogLine("key file not read, the graph has no keys: " + Path);
    return file;
  }
  file.Keys = ParseLeafTemplate(QueldeLow::TextBetweenMarkers(text, KeyBlock::OpenMarker, KeyBlock::CloseMarker));
  file.Variations = ParseLeafTemplate(QueldeLow::TextBetweenMarkers(text, VariationsOpenMarker, VariationsCloseMarker));
  return file;
}

// Decides whether one "name=value" line may go into the key file. A "=" in the name would move the
// point where name and value are split. The caller passes texts already made one line, so line
// breaks are not checked here.
bool TKeyLines::Take(const std::string& Name, const std::string& Value, std::string_view What) {
  const char* why = nullptr;
  if (Name.find('=') != std::string::npos) {
    why = "its name holds \"=\"";
  } else if (HoldsMarker(Name) || HoldsMarker(Value)) {
    // The insert both tests and records the name, and it comes last, so a line refused for "=" or
    // a marker does not use up its name. An empty name skips this step and is never a duplicate.
    why = "it holds a marker of the key file";
  } else if (!Name.empty() && !FNames.insert(Name).second) {
    why = "its name was taken before (letters compared without case)";
  }
  // The count goes on past ten while the log stops there, so a graph with thousands of bad keys
  // cannot flood the log.
  if (!why) return true;
  if (++FRefused <= 10)
    QldIo::LogLine("picture graph: a " + std::string(What) + " left out of the key file, " + why + ": \"" +
                   QldIo::Excerpt(Name) + "\"");
  return false;
}

// ReadKeyFile finds its blocks by searching the text for these markers. One inside a name or value
// could open or close a block in the wrong place, so all four are refused in both kinds of block.
bool TKeyLines::HoldsMarker(std::string_view Text) {
  for (std::string_view marker :
       {KeyBlock::OpenMarker, KeyBlock::CloseMarker, VariationsOpenMarker, VariationsCloseMarker})
    if (Text.find(marker) != std::string_view::npos) return true;
  return false;
}

// ---- Reading --------------------------------------------------------------------------------

TQuelda* TReading::Find(const std::string& Id) const {
  const auto it = LeafById.find(Id);
  return it == LeafById.end() ? nullptr : it->second;
}

} // namespace PictureGraph

namespace {

using PictureGraph::OneLine;
using PictureGraph::TReading;

// The order left, top, right, bottom is shared: ReadSyncPos and BuildVindleGraphXml both pair
// these names by index with an array of four numbers. Changing it here alone would swap the sides.
constexpr const char* kBoxSides[] = {"left", "top", "right", "bottom"};

// The keys of the key file that can name an element of a leaf's "qldkeys":
// the others are logged, once for the build.
std::vector<const std::string*> ElementKeyNames(const TLeafTemplate& Keys) {
  // The result points at the names inside Keys, so Keys must outlive it and stay unchanged.
  // BuildVindleGraphXml keeps its key file in a local for the whole build for that reason.
  std::vector<const std::string*> names;
  std::string refused;
  for (const TLeafTemplateItem& key : Keys) {
    if (XmlDocument::IsName(key.Name)) {
      names.push_back(&key.Name);
    } else {
      if (!refused.empty()) refused += ", ";
      refused += "\"" + key.Name + "\"";
    }
  }
  if (!refused.empty())
    QldIo::LogLine("picture graph: key names that are no XML names, left out of the leaves' keys: " +
                   QldIo::Excerpt(refused));
  return names;
}

// The group box of a picture-like item (its pending offset committed).
TRectF GroupBoxOf(TQuelda* Item) {
  auto* image = dynamic_cast<TQldVirtualImg*>(Item);
  return image ? image->GetGroupBox() : Item->GetBoundsRectF();
}

void AppendLowerId(std::string& Out, const TQuelda* Item) {
  // Lowering starts at the old end of Out, so text already there keeps its case. The CSV builder
  // relies on this, since it appends ids straight to the whole text; callers that want the id
  // alone must clear the buffer first.
  const size_t at = Out.size();
  Out += Item->GetId();
  for (size_t i = at; i < Out.size(); ++i) Out[i] = Low::LowerChar(Out[i]);
}

// A leaf's "syncpos": the four sides, each 0 when it is no number; all four
// 0 when one of them is missing.
TRectF ReadSyncPos(TXmlNode Element) {
  double sides[4] = {};
  for (int i = 0; i < 4; ++i) {
    const TXmlNode side = Element.ChildElement(kBoxSides[i]);
    if (side.IsNull()) return TRectF{0, 0, 0, 0};
    sides[i] = PictureGraph::ReadNumber(side.Text());
  }
  return TRectF{sides[0], sides[1], sides[2], sides[3]};
}

// A link "link" in Container from the leaf FromId to the leaf ToId, both
// leaves read already and different; nil otherwise.
TQuelda* LinkLeafPair(const std::string& FromId, const std::string& ToId, TQuelda* Container,
                      const TReading& Reading) {
  // Links depend on document order, because an id is found only after its own leaf element has
  // been reached. A leaf is entered in the map before its children are read, so one that names
  // itself is found on both sides and refused by the last test.
  TQuelda* from = Reading.Find(FromId);
  TQuelda* to = Reading.Find(ToId);
  if (!from || !to || from == to) return nullptr;
  auto* link = Container->NewChild<TQldLink>();
  link->Name = "link";
  link->Connect(from, to);
  link->SetVisible(true);
  return link;
}

void StopReading(TReading& Reading, const std::string& What) {
  // Nothing is undone: the flag ends the loop over the root's children in ReadVindleGraph, the
  // leaves and links made so far stay, and the key file is still written.
  Reading.Stopped = true;
  QldIo::LogLine("picture graph: reading stopped after " + What);
}

// A leaf item "leaf" of one "leaf" element, with the links from the leaves
// its "linkfrom" children name.
void ReadLeafElement(TXmlNode Element, TQuelda* Container, TReading& Reading) {
  const std::string id = Element.Attribute("id");
  // A leaf's id becomes a file name and, on the pages, a link: a ":" in it
  // could make it start a scheme.
  if (!SafePath::IsPlainFileName(id) || id.find(':') != std::string::npos) {
    // Skipped leaves are counted beyond the ten that are logged; ReadVindleGraph reports the total
    // at the end. They return before the leaf limit is tested and so do not use it up.
    if (++Reading.SkippedLeaves <= 10)
      QldIo::LogLine("picture graph: a leaf whose id holds \":\" or is no plain file name skipped: \"" +
                     QldIo::Excerpt(id) + "\"");
    return;
  }
  if (Reading.Leaves >= TFolderView2::MaxGraphLeaves) {
    StopReading(Reading, std::to_string(Reading.Leaves) + " leaves");
    return;
  }
  ++Reading.Leaves;
  TQuelda* leaf = Container->NewChild<TQuelda>();
  leaf->Name = "leaf";
  leaf->SetId(id);
  // When an id comes twice, the first leaf keeps the entry. The second still becomes an item, but
  // links are looked up by id and therefore attach to the first.
  Reading.LeafById.try_emplace(id, leaf);
  // The time goes on to the picture grown from the leaf, and into its
  // layout: a time a layout cannot hold is left out.
  std::string time = Element.Attribute("time");
  // Only the time is dropped when it does not read back; the leaf stays, with an empty time, and
  // the count gives one summary line after the reading.
  if (!time.empty() && !Quelda::ReadsBack(time, false)) {
    ++Reading.UnwritableTimes;
    time.clear();
  }
  leaf->CreationTime = std::move(time);
  leaf->Grown = false;
  for (TXmlNode child = Element.FirstChild(); !child.IsNull(); child = child.NextSibling()) {
    if (!child.IsElement()) continue;
    // Each child on its own: one that fails leaves the others.
    try {
      const std::string name = child.Name();
      if (name == "qldkeys") {
        // The children are turned into a block of "name=value" lines between an opening and a
        // closing qldkeys line, the section that both the XML and the CSV builder take their
        // values from. Names and values go through OneLine so that each child stays one line.
        std::string text = "<qldkeys>\r\n";
        for (TXmlNode key = child.FirstChild(); !key.IsNull(); key = key.NextSibling())
          if (key.IsElement()) text += OneLine(key.Name()) + "=" + OneLine(key.Text()) + "\r\n";
        leaf->Description = text + "</qldkeys>\r\n";
      } else if (name == "links") {
        for (TXmlNode link = child.FirstChild(); !link.IsNull(); link = link.NextSibling()) {
          if (!link.IsElement() || link.Name() != "linkfrom") continue;
          // Tested before counting, so exactly MaxGraphLinks "linkfrom" elements are handled. The
          // count includes those that make no link, which bounds the lookups as well as the items.
          // The return leaves this leaf without whatever children follow, such as its "syncpos".
          if (Reading.Links >= TFolderView2::MaxGraphLinks) {
            StopReading(Reading, std::to_string(Reading.Links) + " links");
            return;
          }
          ++Reading.Links;
          LinkLeafPair(link.Text(), id, Container, Reading);
        }
      } else if (name == "syncpos") {
        leaf->SetBoundsRectF(ReadSyncPos(child));
      }
    } catch (const std::exception& e) {
      QldIo::LogLine("picture graph: a part of the leaf \"" + QldIo::Excerpt(id) + "\" not read: " + e.what());
    }
  }
}

} // namespace

// ---- Writing --------------------------------------------------------------------------------

void TFolderView2::BuildVindleGraphXml(std::string& Text) {
  TQlds items;
  GetExportOrder(items);
  const PictureGraph::TKeyFile keys = PictureGraph::ReadKeyFile(KeyFilePath());
  TXmlDocument doc;
  doc.NewDocument();
  TXmlNode root = doc.SetDocumentElement("VindleGraph");
  if (!FolderType.empty()) root.SetAttribute("type", FolderType);
  if (!FolderId.empty()) root.SetAttribute("id", FolderId);
  root.SetAttribute("bgcolor", PictureGraph::ColorText(Screen->BackColor));
  if (!FolderTitle.empty()) root.AddChild("title").SetText(FolderTitle);
  if (!FolderDescription.empty()) root.AddChild("description").SetText(FolderDescription);
  std::vector<const std::string*> keyNames;
  // Whether the file exists decides the shape of the XML, not whether it has entries: without a
  // key file "keys", "variations" and the leaves' "qldkeys" are all absent, with an empty one they
  // are present and empty.
  if (keys.Exists) {
    TXmlNode list = root.AddChild("keys");
    for (const TLeafTemplateItem& key : keys.Keys) {
      TXmlNode node = list.AddChild("key");
      node.SetAttribute("name", key.Name);
      node.SetAttribute("label", key.Label);
    }
    list = root.AddChild("variations");
    for (const TLeafTemplateItem& variation : keys.Variations) {
      TXmlNode node = list.AddChild("var");
      node.SetAttribute("name", variation.Name);
      node.SetText(variation.Label);
    }
    // Worked out once before the leaves, so that refused names are logged a single time and not
    // again for every leaf.
    keyNames = ElementKeyNames(keys.Keys);
  }
  std::string id;
  for (TQuelda* q : items) {
    TXmlNode leaf = root.AddChild("leaf");
    // AppendLowerId appends, and the one buffer serves the leaf's own id and all its link ids.
    // Without the clear, ids would run together.
    id.clear();
    AppendLowerId(id, q);
    leaf.SetAttribute("id", id);
    leaf.SetAttribute("depth", std::to_string(q->ExportDepth));
    if (!q->ExportTime.empty()) leaf.SetAttribute("time", q->ExportTime);
    if (q->Anchored) leaf.SetAttribute("anchor", "anchored");
    if (keys.Exists) {
      TXmlNode values = leaf.AddChild("qldkeys");
      const std::string block = q->GetDescriptionTag("qldkeys");
      // Every usable key gets an element in the order of the key file, whatever the item's own
      // block holds, so all leaves have the same list of children.
      for (const std::string* name : keyNames) values.AddChild(*name).SetText(QueldeLow::ValueOf(block, *name));
    }
    TXmlNode links = leaf.AddChild("links");
    for (const TQuelda* source : QldDrafter::GetLinkSources(q)) {
      id.clear();
      AppendLowerId(id, source);
      links.AddChild("linkfrom").SetText(id);
    }
    // ReadLeafElement builds links from "linkfrom" alone; the "linkto" elements written here are
    // not read back by it.
    for (const TQuelda* target : QldDrafter::GetLinkTargets(q)) {
      id.clear();
      AppendLowerId(id, target);
      links.AddChild("linkto").SetText(id);
    }
    TXmlNode sync = leaf.AddChild("syncpos");
    const TRectF box = GroupBoxOf(q);
    const double sides[4] = {box.Left, box.Top, box.Right, box.Bottom};
    for (int i = 0; i < 4; ++i) sync.AddChild(kBoxSides[i]).SetText(PictureGraph::NumberText(sides[i]));
  }
  Text = doc.XmlText();
}

void TFolderView2::BuildVindleCsv(std::string& Text) {
  TQlds items;
  GetExportOrder(items);
  BuildVindleCsv(items, Text);
}

void TFolderView2::BuildVindleCsv(const TQlds& Items, std::string& Text) {
  const PictureGraph::TKeyFile keys = PictureGraph::ReadKeyFile(KeyFilePath());
  Text = "id,depth,time";
  // Each key adds one column headed by its name with the label in brackets: a key "artist"
  // labelled "Artist" gives "id,depth,time,artist(Artist)".
  for (const TLeafTemplateItem& key : keys.Keys) Text.append(",").append(key.Name).append("(").append(key.Label).append(")");
  Text += "\r\n";
  Text.reserve(Text.size() + Items.size() * 128);
  // The names are views into keys.Keys, which must not change while the rows are built. Values has
  // one slot per key, in the same order, and is filled again for each item, so no strings are
  // copied per row.
  std::vector<std::string_view> names, values(keys.Keys.size());
  for (const TLeafTemplateItem& key : keys.Keys) names.push_back(key.Name);
  for (TQuelda* q : Items) {
    AppendLowerId(Text, q);
    char depth[16];
    // to_chars writes no closing zero, so the digits end at d.ptr and must be appended by that
    // range.
    const auto d = std::to_chars(depth, depth + sizeof depth, q->ExportDepth);
    Text.append(",").append(depth, d.ptr).append(",").append(q->ExportTime);
    if (keys.Exists) {
      QueldeLow::ValuesOfView(q->DescriptionSection("qldkeys"), names, values);
      for (const std::string_view value : values) Text.append(",\"").append(value).append("\"");
    }
    // Link sources follow the key columns, one field per source with a space after the id, and
    // have no heading. Rows therefore differ in length: two sources "p1" and "p2" add ",p1 ,p2 ".
    for (const TQuelda* source : QldDrafter::GetLinkSources(q)) {
      Text += ',';
      AppendLowerId(Text, source);
      Text += ' ';
    }
    Text += "\r\n";
  }
}

void TFolderView2::BuildLinkListText(std::string& Text) {
  TQlds items;
  GetExportOrder(items);
  Text.clear();
  int32_t left = 0;
  for (TQuelda* q : items) {
    // Ids keep their case here, unlike in the XML and the CSV. A link whose line AppendLinkLine
    // refuses is counted, and the list goes on with the next.
    const std::string id = q->GetId();
    for (const TQuelda* source : QldDrafter::GetLinkSources(q))
      if (!PictureSorts::AppendLinkLine(Text, source->GetId(), id)) ++left;
  }
  if (left > 0)
    QldIo::LogLine("link list: " + std::to_string(left) + " links left out whose Ids a script cannot hold");
}

void TFolderView2::SaveVindleGraphXml() {
  if (Folder.empty()) return;
  std::string text;
  BuildVindleGraphXml(text);
  // This is the same file that ReadGraphReply fills with a server's reply and ReadLocalVindleGraph
  // falls back on, so a saved scene can be what is read when the next fetch fails. An exception
  // from the write is not caught here and reaches the caller.
  QldIo::WriteStringToFileRetry(text, InFolder(GraphLocalName));
}

void TFolderView2::SaveVindleCsv() {
  if (Folder.empty()) return;
  std::string text;
  BuildVindleCsv(text);
  QldIo::WriteStringToFileRetry(text, InFolder(CsvFileName));
}

// ---- The remote graph ---------------------------------------------------------------------

void TFolderView2::ArrangeFromGraph() {
  if (Busy) return;
  TBusyHold hold(*this);
  // The canvas is emptied before the fetch starts, and this method returns without waiting. The
  // leaves come later, when TakeGraphReply finds the task done.
  ResetCanvas();
  StartGrid();
  StartGraphFetch();
}

void TFolderView2::RefreshFromGraph() {
  // A refresh gives way to a fetch already under way, while ArrangeFromGraph does not test for one
  // and replaces it. The present content stays, and the grid is prepared below it.
  if (Busy || GraphFetch || !Host || !Host->IsVisible()) return;
  TBusyHold hold(*this);
  PrepareGridBelowContent();
  StartGraphFetch();
}

void TFolderView2::StartGraphFetch() {
  GraphBaseUrl = QldIo::UrlDir(GraphSourceUrl);
  GraphFileName = QldIo::UrlFileName(GraphSourceUrl);
  GraphText.clear();
  GraphRead = false;
  // The prune request is cleared with every new fetch, so whoever wants the scene pruned after the
  // reading must set it after this call.
  FPruneOnRead = false;
  GraphFetch.reset();
  // Folder and source are noted as they are now; TakeGraphReply compares them with those of the
  // moment the reply is taken, since either may change in between.
  FGraphFetchFolder = Folder;
  FGraphFetchSource = GraphSourceUrl;
  GraphFetch = std::make_unique<QldIo::TFetchTask>(GraphBaseUrl + GraphFileName, std::string(), false);
}

// Can be called again and again while a fetch runs: false comes back at once until the task is
// done. False also means a dropped or unreadable graph, so the result alone does not tell waiting
// from failure.
bool TFolderView2::TakeGraphReply() {
  if (!GraphFetch || !GraphFetch->Done()) return false;
  const std::string url = GraphFetch->URL();
  QldIo::TFetchTask::TReply reply = GraphFetch->Take();
  GraphFetch.reset();
  // Read and cleared in one step, before the folder is compared, so that a dropped reply leaves no
  // prune request behind for a later graph.
  const bool prune = std::exchange(FPruneOnRead, false);
  if (Folder != FGraphFetchFolder || GraphSourceUrl != FGraphFetchSource) {
    QldIo::LogLine("picture graph dropped, the folder changed while it came: " + QldIo::UrlWithoutCredentials(url));
    return false;
  }
  GraphRead = ReadGraphReply(reply, url);
  // Pruning without a graph would compare the scene with nothing useful, so it needs a successful
  // reading. GraphRead is also true when the local copy stood in for the reply.
  if (prune && GraphRead) PruneScene();
  return GraphRead;
}

bool TFolderView2::FetchVindleGraph() {
  StartGraphFetch();
  // Blocks the calling thread until the task has ended, so that the reply can be taken at once.
  // The result is GraphRead, which StartGraphFetch had set to false.
  GraphFetch->Wait();
  TakeGraphReply();
  return GraphRead;
}

// Every refusal (a failed fetch, an empty reply, text that does not parse, another root) is logged
// and falls through to the local copy at the end. Only an accepted reply returns from inside the
// chain.
bool TFolderView2::ReadGraphReply(QldIo::TFetchTask::TReply& Reply, const std::string& Url) {
  const std::string shown = QldIo::UrlWithoutCredentials(Url);
  if (!Reply.Error.empty()) QldIo::LogLine("picture graph not fetched: " + Reply.Error + ": " + shown);
  if (Reply.Ok) {
    TXmlDocument doc;
    std::string error;
    if (Reply.Content.empty()) {
      QldIo::LogLine("picture graph not taken, the reply is empty: " + shown);
    } else if (!doc.LoadFromText(Reply.Content, &error)) {
      QldIo::LogLine("picture graph not taken: " + error + ": " + shown);
    } else if (const TXmlNode root = doc.DocumentElement(); root.Name() != "VindleGraph") {
      QldIo::LogLine("picture graph not taken, its root is \"" + QldIo::Excerpt(root.Name()) + "\": " + shown);
    } else {
      // The local copy is replaced only now that the root has been checked, so a bad reply leaves
      // the last good copy in place. A failed write is logged and the reading goes on from memory.
      if (!Folder.empty()) {
        try {
          QldIo::WriteStringToFileRetry(Reply.Content, InFolder(GraphLocalName));
        } catch (const std::exception& e) {
          QldIo::LogLine(std::string("local copy of the picture graph not written: ") + e.what());
        }
      }
      // Must come after the file is written, because the move takes the text out of Reply.Content.
      GraphText = std::move(Reply.Content);
      return ReadVindleGraph(root, Leaves.get());
    }
  }
  return ReadLocalVindleGraph();
}

bool TFolderView2::ReadLocalVindleGraph() {
  if (Folder.empty()) return false;
  const std::string file = InFolder(GraphLocalName);
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) return false;
  std::string text;
  // Any result but 0 counts as failure; the size is limited to what the XML reader accepts.
  if (Low::ReadWholeFile(file, text, static_cast<int64_t>(XmlDocument::MaxTextBytes)) != 0) {
    QldIo::LogLine("local copy of the picture graph not read: " + file);
    return false;
  }
  if (text.empty()) return false;
  TXmlDocument doc;
  std::string error;
  if (!doc.LoadFromText(text, &error)) {
    QldIo::LogLine("local copy of the picture graph not read: " + error + ": " + file);
    return false;
  }
  GraphText = std::move(text);
  // The root's name is not tested here, as ReadVindleGraph does that itself and returns false for
  // another one.
  return ReadVindleGraph(doc.DocumentElement(), Leaves.get());
}

bool TFolderView2::ReadVindleGraph(TXmlNode Element, TQuelda* Container) {
  if (!Container) return false;
  // The old leaves go before the root is tested, so a false return for a wrong root leaves the
  // container empty, not with its former content.
  Container->DeleteChildren();
  if (!Element.IsElement() || Element.Name() != "VindleGraph") return false;
  KeyTable.clear();
  FolderType = Element.Attribute("type");
  FolderId = Element.Attribute("id");
  TColor back = 0;
  if (PictureGraph::ReadColorText(Element.Attribute("bgcolor"), back)) Screen->SetBackColor(back);
  // Lower case is the default for every graph; an "evenid" element with any text but "lowercase"
  // turns it off.
  LowerCaseLeafNames = true;
  // A root without children is a valid, empty graph. It returns before RewriteKeyFile, so the key
  // file stays as it was, though KeyTable has been cleared.
  if (!Element.HasChildNodes()) return true;
  TsText lines;
  TReading reading;
  bool seenKeys = false, seenVariations = false;
  for (TXmlNode child = Element.FirstChild(); !child.IsNull() && !reading.Stopped; child = child.NextSibling()) {
    if (!child.IsElement()) continue;
    const std::string name = child.Name();
    if (name == "title") {
      FolderTitle = child.Text();
    } else if (name == "description") {
      FolderDescription = child.Text();
    } else if (name == "evenid") {
      LowerCaseLeafNames = Low::LowerCase(child.Text()) == "lowercase";
    } else if (name == "keys" || name == "variations") {
      const bool keys = name == "keys";
      // The key file holds one block of each: a second would not be read.
      bool& seen = keys ? seenKeys : seenVariations;
      if (seen) {
        QldIo::LogLine("picture graph: a second \"" + name + "\" element left out");
        continue;
      }
      seen = true;
      lines.emplace_back(keys ? KeyBlock::OpenMarker : PictureGraph::VariationsOpenMarker);
      PictureGraph::TKeyLines block;
      for (TXmlNode item = child.FirstChild(); !item.IsNull(); item = item.NextSibling()) {
        if (!item.IsElement() || item.Name() != (keys ? "key" : "var")) continue;
        const std::string itemName = item.Attribute("name");
        const std::string value = keys ? item.Attribute("label") : item.Text();
        // The variation "sessionname" and the "title" element both set FolderTitle, and the later
        // one in the document wins. This happens before Take, so the title is set even if the line
        // is then refused.
        if (!keys && itemName == "sessionname") FolderTitle = value;
        const std::string lineName = OneLine(itemName), lineValue = OneLine(value);
        if (!block.Take(lineName, lineValue, keys ? "key" : "variation")) continue;
        lines.push_back(lineName + "=" + lineValue);
        // A line without a name is no key (the key file reads it so too).
        if (keys && !lineName.empty()) AddKey(lineName, lineValue);
      }
      lines.emplace_back(keys ? KeyBlock::CloseMarker : PictureGraph::VariationsCloseMarker);
    } else if (name == "leaf") {
      ReadLeafElement(child, Container, reading);
    }
  }
  if (reading.SkippedLeaves > 10)
    QldIo::LogLine("picture graph: " + std::to_string(reading.SkippedLeaves) +
                   " leaves skipped in all whose id is no plain file name");
  if (reading.UnwritableTimes > 0)
    QldIo::LogLine("picture graph: " + std::to_string(reading.UnwritableTimes) +
                   " leaf times left out that a layout could not hold");
  // Also runs after an early stop, with the blocks met until then. With neither block the lines
  // are empty, and so is the file written.
  RewriteKeyFile(lines);
  return true;
}

void TFolderView2::RewriteKeyFile(const TsText& Lines) {
  if (Folder.empty() || KeyFileName.empty()) {
    QldIo::LogLine("key file of the picture graph not written: the folder names no key file");
    return;
  }
  const std::string file = KeyFilePath();
  // An empty path is the sign that the name leads out of the folder. Like a failed write below, it
  // costs only the key file: the leaves already read stay, and ReadVindleGraph still returns true.
  if (file.empty()) {
    QldIo::LogLine("key file of the picture graph not written, its name leads out of the folder: " +
                   QldIo::Excerpt(KeyFileName));
    return;
  }
  std::string text;
  for (const std::string& line : Lines) text.append(line).append("\r\n");
  try {
    QldIo::WriteStringToFileRetry(text, file);
  } catch (const std::exception& e) {
    QldIo::LogLine(std::string("key file of the picture graph not written: ") + e.what());
  }
}
