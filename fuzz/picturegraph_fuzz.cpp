// A remote picture graph of any bytes, read by a folder canvas into its leaf
// container: nothing raises out of the reader; only a "VindleGraph" root is
// a graph; every leaf has an id that is a plain file name, every link joins
// two leaves, and the limits hold; and the graph the canvas then writes,
// with the keys and variations the reading put into its key file, parses.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "canvas/FolderView2.h"
#include "fuzz/support/FuzzCanvas.h"
#include "foundation/SafePath.h"
#include "items/QldDrafter.h"
#include "items/QldLink.h"
#include "items/QldVirtualImg.h"
#include "items/SimpleQuelde.h"

namespace {

std::string g_folder;

[[noreturn]] void Fail(const char* What) {
  std::fprintf(stderr, "%s\n", What);
  std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_folder = FuzzCanvas::SetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  std::error_code ec;
  std::filesystem::remove(g_folder + "/keys.txt", ec);
  TXmlDocument doc;
  if (!doc.LoadFromText(std::string_view(reinterpret_cast<const char*>(Data), Size))) return 0;
  const std::unique_ptr<TFolderView2> canvas = FuzzCanvas::NewCanvas(g_folder);
  TFolderView2& view = *canvas;
  view.KeyFileName = "keys.txt";
  view.Leaves->NewChild<TQuelda>("name(leaf);id(\"before\")");
  const TXmlNode root = doc.DocumentElement();
  const bool read = view.ReadVindleGraph(root, view.Leaves.get());
  if (read != (root.Name() == "VindleGraph")) Fail("a graph is exactly a VindleGraph root");
  int32_t leaves = 0;
  for (TQuelda* q = view.Leaves->FirstChild(); q; q = q->NextSibling()) {
    if (auto* link = dynamic_cast<TQldLink*>(q)) {
      if (!link->IsConnected() || link->GetLinkFrom() == link->GetLinkTo()) Fail("a link that joins no two leaves");
      continue;
    }
    ++leaves;
    if (q->Name != "leaf" || !SafePath::IsPlainFileName(q->GetId()) || q->GetId().find(':') != std::string::npos)
      Fail("a leaf whose id is no plain file name, or holds a colon");
  }
  if (leaves > TFolderView2::MaxGraphLeaves) Fail("more leaves than the limit");

  std::string text;
  view.BuildVindleGraphXml(text);
  TXmlDocument back;
  if (!back.LoadFromText(text)) {
    std::fprintf(stderr, "written:\n%s\n", text.c_str());
    Fail("the written graph does not parse");
  }
  return 0;
}
