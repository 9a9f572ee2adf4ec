// The picture graph of a folder of 10,000 pictures (small real PNG files,
// each with a side text of five keys), 10,000 links and a key file of five
// keys, beside its peers:
//
//   BM_ExportOrder          the export order alone: depths and the file
//                           times (a stat per picture), sorted
//   BM_GraphXml             the whole XML (export order included)
//   BM_GraphXml_BarePugixml the peer: pugixml writing the same document,
//                           from values prepared beforehand
//   BM_ExportOrder_Plain    its peer: the same files as plain names in
//                           one folder and each one's link source as an
//                           index, prepared; a stat per file in the open
//                           folder, its XML time (a repeated second kept),
//                           the depths along the sources, the keys sorted
//                           with strcasecmp
//   BM_GraphCsv             the whole CSV (export order included)
//   BM_GraphCsv_PlainOrderAndString its peer: the plain export order, then
//                           the plain string build below
//   BM_GraphCsvRows         the CSV's rows alone, for the export order
//                           found beforehand
//   BM_GraphCsv_PlainString their peer: a plain string build of the same
//                           rows from prepared values
//   BM_ReadGraph            the XML parsed and read into the leaf
//                           container (leaves and links through the Id
//                           index, the key file rewritten)
//   BM_ReadGraph_BarePugixml the peer: pugixml parsing the same text alone
//
// The folder is made once under the temporary folder and kept for later
// runs.

#include <benchmark/benchmark.h>

#include <pugixml.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "bench/NoControl.h"
#include "canvas/FolderView2.h"
#include "canvas/FolderKinds.h"
#include "canvas/PictureGraph.h"
#include "foundation/QldIo.h"
#include "items/QldDrafter.h"
#include "items/QldLink.h"
#include "items/QldVirtualImg.h"
#include "items/SimpleQuelde.h"

namespace fs = std::filesystem;

namespace {

constexpr int kPictures = 10000;
const char* const kKeys[] = {"title", "comment", "id", "year", "ndc1"};

std::string PictureName(int I) {
  char name[32];
  std::snprintf(name, sizeof name, "Pic%05d.png", I);
  return name;
}

// The folder: pictures, their side texts and the key file, made once.
const std::string& Folder() {
  static const std::string folder = [] {
    const std::string dir = (fs::temp_directory_path() / "quelda-bench-picturegraph").string();
    const std::string done = dir + "/.complete";
    if (fs::exists(done)) return dir;
    fs::create_directories(dir);
    TPixelMapRGB map;
    map.SetSize(8, 6);
    for (int i = 0; i < kPictures; ++i) {
      map.SetColor(static_cast<TColor>(0x102030 + i * 7));
      map.Clear();
      const std::string path = dir + "/" + PictureName(i);
      if (!QldIo::SavePixelMap(map, path)) std::abort();
      std::string side = "<qldkeys>\r\n";
      side += "title=夕焼けの港 " + std::to_string(i) + "\r\n";
      side += "comment=comment & <notes> " + std::to_string(i * 7) + "\r\n";
      side += "id=" + std::to_string(i) + "\r\n";
      side += "year=" + std::to_string(1990 + i % 30) + "\r\n";
      side += "ndc1=" + std::to_string(700 + i % 99) + "\r\n</qldkeys>\r\n";
      QldIo::WriteStringToFile(side, QldIo::ChangeFileExt(path, ".txt"));
    }
    QldIo::WriteStringToFile(
        "<qldkeys>\r\ntitle=Title\r\ncomment=Comment\r\nid=Number\r\nyear=Year\r\nndc1=Class\r\n</qldkeys>\r\n"
        "<variations>\r\nsessionname=Bench\r\n</variations>\r\n",
        dir + "/keys.txt");
    QldIo::WriteStringToFile("", done);
    return dir;
  }();
  return folder;
}

// The canvas showing the folder: every picture on a grid of 100 columns,
// each linked from the one before it, and ten links more across.
TFolderView2& View() {
  static std::unique_ptr<TFolderView2> view = [] {
    TQuelda::ResetRegistry();
    QldDrafter::RegisterClasses();
    SimpleQuelde::RegisterClasses();
    QldVirtualImg::RegisterClasses();
    auto v = std::make_unique<TFolderView2>(std::make_unique<TNoControl>(), nullptr, nullptr);
    v->Folder = Folder();
    v->KeyFileName = "keys.txt";
    v->ResetCanvas();
    v->GridColumns = 100;
    std::vector<TQuelda*> pictures;
    for (int i = 0; i < kPictures; ++i) pictures.push_back(v->AddPictureItem(Folder() + "/" + PictureName(i)));
    for (int i = 1; i < kPictures; ++i) v->CreateLink(pictures[i - 1], pictures[i]);
    for (int i = 0; i < 10; ++i) v->CreateLink(pictures[i * 1000], pictures[i * 1000 + 500]);
    return v;
  }();
  return *view;
}

// What a leaf shows, prepared for the peers.
struct TLeafValues {
  std::string id, depth, time;
  std::string keys[5];
  std::vector<std::string> from, to;
  std::string box[4];
};

const std::vector<TLeafValues>& Prepared() {
  static const std::vector<TLeafValues> values = [] {
    TQlds items;
    View().GetExportOrder(items);
    std::vector<TLeafValues> list;
    for (TQuelda* q : items) {
      TLeafValues v;
      v.id = Low::LowerCase(q->GetId());
      v.depth = std::to_string(q->ExportDepth);
      v.time = q->ExportTime;
      for (int k = 0; k < 5; ++k) v.keys[k] = q->GetDescriptionValue("qldkeys", kKeys[k]);
      for (const TQuelda* s : QldDrafter::GetLinkSources(q)) v.from.push_back(Low::LowerCase(s->GetId()));
      for (const TQuelda* t : QldDrafter::GetLinkTargets(q)) v.to.push_back(Low::LowerCase(t->GetId()));
      const TRectF b = dynamic_cast<TQldVirtualImg*>(q)->GetGroupBox();
      const double sides[4] = {b.Left, b.Top, b.Right, b.Bottom};
      for (int k = 0; k < 4; ++k) v.box[k] = PictureGraph::NumberText(sides[k]);
      list.push_back(std::move(v));
    }
    return list;
  }();
  return values;
}

class TStringWriter : public pugi::xml_writer {
public:
  std::string text;
  void write(const void* Data, size_t Size) override { text.append(static_cast<const char*>(Data), Size); }
};

std::string WriteWithPugi() {
  const char* const box[] = {"left", "top", "right", "bottom"};
  pugi::xml_document doc;
  pugi::xml_node decl = doc.append_child(pugi::node_declaration);
  decl.append_attribute("version").set_value("1.0");
  decl.append_attribute("encoding").set_value("UTF-8");
  pugi::xml_node root = doc.append_child("VindleGraph");
  root.append_attribute("bgcolor").set_value("#FFFFFF");
  pugi::xml_node keys = root.append_child("keys");
  for (const char* k : kKeys) {
    pugi::xml_node key = keys.append_child("key");
    key.append_attribute("name").set_value(k);
    key.append_attribute("label").set_value(k);
  }
  root.append_child("variations").append_child("var").append_attribute("name").set_value("sessionname");
  for (const TLeafValues& v : Prepared()) {
    pugi::xml_node leaf = root.append_child("leaf");
    leaf.append_attribute("id").set_value(v.id.c_str());
    leaf.append_attribute("depth").set_value(v.depth.c_str());
    leaf.append_attribute("time").set_value(v.time.c_str());
    pugi::xml_node q = leaf.append_child("qldkeys");
    for (int k = 0; k < 5; ++k) q.append_child(kKeys[k]).text().set(v.keys[k].c_str());
    pugi::xml_node links = leaf.append_child("links");
    for (const std::string& f : v.from) links.append_child("linkfrom").text().set(f.c_str());
    for (const std::string& t : v.to) links.append_child("linkto").text().set(t.c_str());
    pugi::xml_node sync = leaf.append_child("syncpos");
    for (int k = 0; k < 4; ++k) sync.append_child(box[k]).text().set(v.box[k].c_str());
  }
  TStringWriter out;
  doc.save(out, "  ", pugi::format_indent, pugi::encoding_utf8);
  return out.text;
}

std::string CsvPlain() {
  std::string text = "id,depth,time,title(Title),comment(Comment),id(Number),year(Year),ndc1(Class)\r\n";
  for (const TLeafValues& v : Prepared()) {
    text.append(v.id).append(",").append(v.depth).append(",").append(v.time);
    for (const std::string& k : v.keys) text.append(",\"").append(k).append("\"");
    for (const std::string& f : v.from) text.append(",").append(f).append(" ");
    text.append("\r\n");
  }
  return text;
}

// ---- The export order, plainly -------------------------------------------------------------

// The pictures in tree order: plain file names in the folder and each one's
// link source as an index (-1 for none).
struct TPlainPictures {
  std::vector<std::string> Names;
  std::vector<int32_t> Source;
};

const TPlainPictures& PlainPictures() {
  static const TPlainPictures pictures = [] {
    TPlainPictures p;
    TFolderView2& v = View();
    std::vector<const TQuelda*> items;
    for (TQuelda* q = v.Root.get(); q; q = v.Root->NextInTree(q))
      if (FolderKinds::IsPictureLike(q)) items.push_back(q);
    for (const TQuelda* q : items) {
      p.Names.push_back(fs::path(q->GetFileName()).filename().string());
      const TQuelda* source = QldDrafter::FindLinkSource(q);
      const auto at = std::find(items.begin(), items.end(), source);
      p.Source.push_back(at == items.end() ? -1 : static_cast<int32_t>(at - items.begin()));
    }
    return p;
  }();
  return pictures;
}

// The indices of PlainPictures in export order, depth first: the steps to
// a picture without a source (each answer kept; a chain of more than 2000
// steps counts 0; the bench's graph has no cycle), the file's time from a
// stat in the open folder, written as the XML time, and the keys sorted
// without regard to case.
std::vector<size_t> PlainExportOrder() {
  const TPlainPictures& p = PlainPictures();
  const size_t n = p.Names.size();
  constexpr int32_t kTooLong = 2001;
  std::vector<int32_t> steps(n, -1);
  std::vector<size_t> path;
  std::vector<std::string> keys(n);
  const int folder = ::open(Folder().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  int64_t lastSecond = -1;
  char time[96] = "";
  for (size_t i = 0; i < n; ++i) {
    size_t j = i;
    path.clear();
    while (steps[j] < 0 && p.Source[j] >= 0) {
      path.push_back(j);
      j = static_cast<size_t>(p.Source[j]);
    }
    int32_t s = steps[j] < 0 ? 0 : steps[j];
    steps[j] = s;
    for (size_t k = path.size(); k-- > 0;) steps[path[k]] = s = std::min(s + 1, kTooLong);
    const int32_t depth = steps[i] >= kTooLong ? 0 : steps[i];
    struct stat st {};
    if (::fstatat(folder, p.Names[i].c_str(), &st, 0) != 0) std::abort();
    if (st.st_mtim.tv_sec != lastSecond) {
      lastSecond = st.st_mtim.tv_sec;
      std::tm tm{};
      const time_t t = static_cast<time_t>(lastSecond);
      ::localtime_r(&t, &tm);
      const long off = tm.tm_gmtoff < 0 ? -tm.tm_gmtoff : tm.tm_gmtoff;
      if (tm.tm_gmtoff == 0)
        std::snprintf(time, sizeof time, "%04d-%02d-%02dT%02d:%02d:%02d.000Z", tm.tm_year + 1900, tm.tm_mon + 1,
                      tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
      else
        std::snprintf(time, sizeof time, "%04d-%02d-%02dT%02d:%02d:%02d.000%c%02ld:%02ld", tm.tm_year + 1900,
                      tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, tm.tm_gmtoff < 0 ? '-' : '+',
                      off / 3600, off % 3600 / 60);
    }
    char key[128];
    std::snprintf(key, sizeof key, "%07d%s", depth, time);
    keys[i] = key;
  }
  ::close(folder);
  std::vector<size_t> order(n);
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t A, size_t B) { return ::strcasecmp(keys[A].c_str(), keys[B].c_str()) < 0; });
  return order;
}

// Whether the plain order is the view's own.
bool PlainOrderIsOurs() {
  TQlds items;
  View().GetExportOrder(items);
  const std::vector<size_t> order = PlainExportOrder();
  if (order.size() != items.size()) return false;
  for (size_t i = 0; i < order.size(); ++i)
    if (fs::path(items[i]->GetFileName()).filename().string() != PlainPictures().Names[order[i]]) return false;
  return true;
}

const std::string& GraphText() {
  static const std::string text = [] {
    std::string t;
    View().BuildVindleGraphXml(t);
    return t;
  }();
  return text;
}

void BM_ExportOrder(benchmark::State& State) {
  View();
  TQlds items;
  for (auto _ : State) {
    View().GetExportOrder(items);
    benchmark::DoNotOptimize(items.data());
  }
  State.counters["pictures"] = static_cast<double>(items.size());
}

void BM_ExportOrder_Plain(benchmark::State& State) {
  if (!PlainOrderIsOurs()) {
    State.SkipWithError("the plain export order is not the view's");
    return;
  }
  for (auto _ : State) benchmark::DoNotOptimize(PlainExportOrder());
  State.counters["pictures"] = static_cast<double>(PlainPictures().Names.size());
}

void BM_GraphXml(benchmark::State& State) {
  View();
  std::string text;
  for (auto _ : State) {
    View().BuildVindleGraphXml(text);
    benchmark::DoNotOptimize(text.data());
  }
  State.counters["bytes"] = static_cast<double>(text.size());
}

void BM_GraphXml_BarePugixml(benchmark::State& State) {
  Prepared();
  for (auto _ : State) benchmark::DoNotOptimize(WriteWithPugi());
  State.counters["bytes"] = static_cast<double>(WriteWithPugi().size());
}

void BM_GraphCsv(benchmark::State& State) {
  View();
  std::string text;
  for (auto _ : State) {
    View().BuildVindleCsv(text);
    benchmark::DoNotOptimize(text.data());
  }
  State.counters["bytes"] = static_cast<double>(text.size());
}

void BM_GraphCsv_PlainOrderAndString(benchmark::State& State) {
  if (!PlainOrderIsOurs()) {
    State.SkipWithError("the plain export order is not the view's");
    return;
  }
  Prepared();
  for (auto _ : State) {
    benchmark::DoNotOptimize(PlainExportOrder());
    benchmark::DoNotOptimize(CsvPlain());
  }
}

void BM_GraphCsvRows(benchmark::State& State) {
  TQlds items;
  View().GetExportOrder(items);
  std::string text;
  for (auto _ : State) {
    View().BuildVindleCsv(items, text);
    benchmark::DoNotOptimize(text.data());
  }
  if (text != CsvPlain()) State.SkipWithError("the rows are not the plain string's");
  State.counters["bytes"] = static_cast<double>(text.size());
}

void BM_GraphCsv_PlainString(benchmark::State& State) {
  Prepared();
  for (auto _ : State) benchmark::DoNotOptimize(CsvPlain());
  State.counters["bytes"] = static_cast<double>(CsvPlain().size());
}

void BM_ReadGraph(benchmark::State& State) {
  const std::string& text = GraphText();
  TFolderView2& view = View();
  for (auto _ : State) {
    TXmlDocument doc;
    if (!doc.LoadFromText(text) || !view.ReadVindleGraph(doc.DocumentElement(), view.Leaves.get()))
      State.SkipWithError("not read");
  }
  State.counters["items"] = static_cast<double>(view.Leaves->DescendantCount() - 1);
}

void BM_ReadGraph_BarePugixml(benchmark::State& State) {
  const std::string& text = GraphText();
  for (auto _ : State) {
    pugi::xml_document doc;
    if (!doc.load_buffer(text.data(), text.size())) State.SkipWithError("not parsed");
    benchmark::DoNotOptimize(doc.document_element().first_child());
  }
}

} // namespace

BENCHMARK(BM_ExportOrder)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportOrder_Plain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GraphXml)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GraphXml_BarePugixml)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GraphCsv)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GraphCsv_PlainOrderAndString)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GraphCsvRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GraphCsv_PlainString)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadGraph)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadGraph_BarePugixml)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
