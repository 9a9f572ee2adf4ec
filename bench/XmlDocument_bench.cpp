// The XML layer beside bare pugixml, on a picture graph of 10,000 leaves with
// five keys, a link each way and a group box, from prepared values: writing
// the document to text, and parsing it and reading every value back.

#include <benchmark/benchmark.h>

#include <pugixml.hpp>

#include <string>
#include <vector>

#include "platform/XmlDocument.h"

namespace {

constexpr int kLeaves = 10000;
// The order matches TLeafValues::keys, as both writers pair the two arrays by index.
const char* const kKeys[] = {"title", "comment", "id", "year", "ndc1"};

// Every value is kept as finished text, so the writers spend no time on formatting numbers and
// both get the same input.
struct TLeafValues {
  std::string id, depth, time;
  std::string keys[5];
  std::string from, to;
  std::string box[4];
};

// Built once, on the first call, and shared by both writers.
const std::vector<TLeafValues>& Leaves() {
  static const std::vector<TLeafValues> leaves = [] {
    std::vector<TLeafValues> list(kLeaves);
    for (int i = 0; i < kLeaves; ++i) {
      TLeafValues& v = list[static_cast<size_t>(i)];
      // Starting at 10000 gives every id five digits, so all ids and links have the same length.
      v.id = "img_" + std::to_string(10000 + i) + ".jpg";
      v.depth = std::to_string(i % 17);
      // The day runs from 10 to 27, which always has two digits and exists in the month.
      v.time = "2021/03/" + std::to_string(10 + i % 18) + " 12:34:56";
      // Text outside ASCII, several bytes per character in UTF-8.
      v.keys[0] = "夕焼けの港 " + std::to_string(i);
      // "&" and "<" have to be escaped on writing and turned back on reading, so both directions
      // include that work.
      v.keys[1] = "comment & <notes> " + std::to_string(i * 7);
      v.keys[2] = std::to_string(i);
      v.keys[3] = std::to_string(1990 + i % 30);
      v.keys[4] = std::to_string(700 + i % 99);
      // The links form a ring: leaf 0 comes from img_19999.jpg and leaf 9999 leads to
      // img_10000.jpg.
      v.from = "img_" + std::to_string(10000 + (i + kLeaves - 1) % kLeaves) + ".jpg";
      v.to = "img_" + std::to_string(10000 + (i + 1) % kLeaves) + ".jpg";
      // The boxes stand in a grid of 100 columns, 160 wide and 120 high. Leaf 205 is in column 5
      // and row 2, so left is 10.5 + 900 = 910.5, top 10.25 + 280 = 290.25, right 1070.5 and
      // bottom 410.25. The division in the top and bottom lines is a whole-number one and gives
      // the row; to_string writes six decimals.
      v.box[0] = std::to_string(10.5 + i % 100 * 180);
      v.box[1] = std::to_string(10.25 + i / 100 * 140);
      v.box[2] = std::to_string(170.5 + i % 100 * 180);
      v.box[3] = std::to_string(130.25 + i / 100 * 140);
    }
    return list;
  }();
  return leaves;
}

// The order matches TLeafValues::box: left, top, right, bottom.
const char* const kBox[] = {"left", "top", "right", "bottom"};

// Builds the same tree as WriteWithPugi, with the same elements and attributes in the same order.
// A change to one needs the same change in the other, or the two figures no longer compare.
std::string WriteWithLayer() {
  TXmlDocument doc;
  doc.NewDocument();
  TXmlNode root = doc.SetDocumentElement("VindleGraph");
  root.SetAttribute("type", "pool");
  root.SetAttribute("bgcolor", "#FFFFFF");
  TXmlNode keys = root.AddChild("keys");
  for (const char* k : kKeys) {
    TXmlNode key = keys.AddChild("key");
    key.SetAttribute("name", k);
    key.SetAttribute("label", k);
  }
  for (const TLeafValues& v : Leaves()) {
    TXmlNode leaf = root.AddChild("leaf");
    leaf.SetAttribute("id", v.id);
    leaf.SetAttribute("depth", v.depth);
    leaf.SetAttribute("time", v.time);
    TXmlNode q = leaf.AddChild("qldkeys");
    for (int k = 0; k < 5; ++k) q.AddChild(kKeys[k]).SetText(v.keys[k]);
    TXmlNode links = leaf.AddChild("links");
    links.AddChild("linkfrom").SetText(v.from);
    links.AddChild("linkto").SetText(v.to);
    TXmlNode box = leaf.AddChild("syncpos");
    for (int k = 0; k < 4; ++k) box.AddChild(kBox[k]).SetText(v.box[k]);
  }
  return doc.XmlText();
}

class TStringWriter : public pugi::xml_writer {
public:
  std::string text;
  // pugixml hands over the output in pieces as its buffer fills, so each call must append to what
  // is there.
  void write(const void* Data, size_t Size) override { text.append(static_cast<const char*>(Data), Size); }
};

std::string WriteWithPugi() {
  pugi::xml_document doc;
  // The declaration is a node like any other and has to be appended before the root to stand at
  // the top. Its presence also keeps save from writing a default declaration of its own.
  pugi::xml_node decl = doc.append_child(pugi::node_declaration);
  decl.append_attribute("version").set_value("1.0");
  decl.append_attribute("encoding").set_value("UTF-8");
  pugi::xml_node root = doc.append_child("VindleGraph");
  root.append_attribute("type").set_value("pool");
  root.append_attribute("bgcolor").set_value("#FFFFFF");
  pugi::xml_node keys = root.append_child("keys");
  for (const char* k : kKeys) {
    pugi::xml_node key = keys.append_child("key");
    key.append_attribute("name").set_value(k);
    key.append_attribute("label").set_value(k);
  }
  for (const TLeafValues& v : Leaves()) {
    pugi::xml_node leaf = root.append_child("leaf");
    leaf.append_attribute("id").set_value(v.id.c_str());
    leaf.append_attribute("depth").set_value(v.depth.c_str());
    leaf.append_attribute("time").set_value(v.time.c_str());
    pugi::xml_node q = leaf.append_child("qldkeys");
    // The text object creates the text node on set, since the new element has none yet.
    for (int k = 0; k < 5; ++k) q.append_child(kKeys[k]).text().set(v.keys[k].c_str());
    pugi::xml_node links = leaf.append_child("links");
    links.append_child("linkfrom").text().set(v.from.c_str());
    links.append_child("linkto").text().set(v.to.c_str());
    pugi::xml_node box = leaf.append_child("syncpos");
    for (int k = 0; k < 4; ++k) box.append_child(kBox[k]).text().set(v.box[k].c_str());
  }
  TStringWriter out;
  doc.save(out, "  ", pugi::format_indent, pugi::encoding_utf8);
  return out.text;
}

// Made by the layer and kept, so both readers parse exactly the same bytes. The readers fetch it
// before their loops, which keeps the writing out of their time.
const std::string& GraphText() {
  static const std::string text = WriteWithLayer();
  return text;
}

void BM_WriteGraph_Layer(benchmark::State& State) {
  for (auto _ : State) benchmark::DoNotOptimize(WriteWithLayer());
  State.counters["bytes"] = static_cast<double>(GraphText().size());
}

void BM_WriteGraph_BarePugixml(benchmark::State& State) {
  for (auto _ : State) benchmark::DoNotOptimize(WriteWithPugi());
}

// Parses the graph and reads every value a reader of the graph reads.
void BM_ReadGraph_Layer(benchmark::State& State) {
  const std::string& text = GraphText();
  for (auto _ : State) {
    // The document lives inside the loop, so each iteration covers parsing, reading and freeing
    // the whole tree.
    TXmlDocument doc;
    if (!doc.LoadFromText(text)) State.SkipWithError("not parsed");
    // The lengths are summed and the sum is handed to the library, so the compiler cannot drop the
    // reads.
    size_t total = 0;
    for (TXmlNode leaf = doc.DocumentElement().FirstChild(); !leaf.IsNull(); leaf = leaf.NextSibling()) {
      // The root's first child is the "keys" element, which is passed over here.
      if (leaf.Name() != "leaf") continue;
      total += leaf.Attribute("id").size() + leaf.Attribute("time").size();
      for (TXmlNode part = leaf.FirstChild(); !part.IsNull(); part = part.NextSibling())
        for (TXmlNode c = part.FirstChild(); !c.IsNull(); c = c.NextSibling()) total += c.Name().size() + c.Text().size();
    }
    benchmark::DoNotOptimize(total);
  }
}

void BM_ReadGraph_BarePugixml(benchmark::State& State) {
  const std::string& text = GraphText();
  for (auto _ : State) {
    pugi::xml_document doc;
    // load_buffer parses a private copy, so the shared text stays intact for the next iteration;
    // the in-place variant would change it.
    if (!doc.load_buffer(text.data(), text.size())) State.SkipWithError("not parsed");
    size_t total = 0;
    for (pugi::xml_node leaf = doc.document_element().first_child(); leaf; leaf = leaf.next_sibling()) {
      if (std::string_view(leaf.name()) != "leaf") continue;
      // Each value is copied into a std::string, so the figure includes the copy and not just the
      // look-up. pugixml gives an empty string and not null for a missing attribute, so the
      // construction is valid in that case too.
      total += std::string(leaf.attribute("id").value()).size() + std::string(leaf.attribute("time").value()).size();
      for (pugi::xml_node part = leaf.first_child(); part; part = part.next_sibling())
        for (pugi::xml_node c = part.first_child(); c; c = c.next_sibling())
          total += std::string(c.name()).size() + std::string(c.text().get()).size();
    }
    benchmark::DoNotOptimize(total);
  }
}

} // namespace

// Benchmarks run in the order of registration, so each layer figure is printed right above its
// bare peer.
BENCHMARK(BM_WriteGraph_Layer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteGraph_BarePugixml)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadGraph_Layer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadGraph_BarePugixml)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
