// The picture graph of a folder of 10,000 pictures (small real PNG files,
// each with a side text of five keys), 10,000 links and a key file of five
// keys, beside its peers:
//
//   BM_ExportOrder          the export order alone: depths and the file
//                           times (a stat per picture), sorted
//   BM_GraphXml             the whole XML (export order included)
//   BM_GraphXml_BarePugixml the peer: pugixml writing the same document,
//                           from values prepared beforehand
//   BM_GraphCsv             the whole CSV (export order included)
//   BM_GraphCsv_PlainString the peer: a plain string build of the same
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

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/NoControl.h"
#include "canvas/FolderView2.h"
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
BENCHMARK(BM_GraphXml)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GraphXml_BarePugixml)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GraphCsv)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GraphCsv_PlainString)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadGraph)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadGraph_BarePugixml)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
