#pragma once
// Shared by the picture graph tests: a scene of real pictures with side
// texts, links and a key file in a folder of its own, and a canvas whose
// leaf container a graph is read into.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "canvas/PictureGraph.h"
#include "items/QldLink.h"
#include "tests/canvas/PictureKit.h"

namespace GraphTest {

using namespace PictureTest;

// 2021-03-04 05:06:07 UTC.
constexpr int64_t kStamp = 1614834367;

// A scene whose canvas knows its folder and its key file "keys.txt".
class TGraphScene : public TPictureScene {
public:
  TGraphScene() {
    View().Folder = Dir.Str();
    View().KeyFileName = "keys.txt";
  }
  // A picture (W x W) in a box of 80 x 80 at (X, Y), its file time T.
  TQldViPack* Place(const std::string& Name, double X, double Y, int64_t T, const TKeys& Keys = {}) {
    TQldViPack* p = Add(Name, Keys, 16, 16);
    p->SetVScreen(X, Y, 80, 80);
    SetFileTime(Path(Name), T);
    return p;
  }
  void KeyFile(const std::string& Text) { TestEnv::WriteFile(Dir / "keys.txt", Text); }
  std::string Xml() {
    std::string text;
    View().BuildVindleGraphXml(text);
    return text;
  }
  std::string Csv() {
    std::string text;
    View().BuildVindleCsv(text);
    return text;
  }
  std::string LinkList() {
    std::string text;
    View().BuildLinkListText(text);
    return text;
  }
};

// The leaves of a container as "id|time|bounds", and its links as
// "from>to", in tree order.
inline std::vector<std::string> LeafLines(TQuelda* Container) {
  std::vector<std::string> out;
  for (TQuelda* q = Container->FirstChild(); q; q = q->NextSibling()) {
    if (auto* link = dynamic_cast<TQldLink*>(q)) {
      out.push_back(link->Name + " " + (link->IsConnected() ? link->GetLinkFrom()->GetId() + ">" +
                                                                  link->GetLinkTo()->GetId()
                                                            : std::string("unconnected")));
      continue;
    }
    const TRectF b = q->GetBoundsRectF();
    out.push_back(q->Name + " " + q->GetId() + "|" + q->CreationTime + "|" + PictureGraph::NumberText(b.Left) + "," +
                  PictureGraph::NumberText(b.Top) + "," + PictureGraph::NumberText(b.Right) + "," +
                  PictureGraph::NumberText(b.Bottom));
  }
  return out;
}

// A canvas on a folder of its own with the key file "keys.txt", to read
// graphs into.
struct TReader {
  TReader() {
    Canvas.View->Folder = Dir.Str();
    Canvas.View->KeyFileName = "keys.txt";
  }
  TFolderView2& View() { return *Canvas.View; }
  TQuelda* Leaves() { return Canvas.View->Leaves.get(); }
  // Parses Text and reads it into the leaf container; false when it does
  // not parse or is no graph.
  bool Read(const std::string& Text) {
    TXmlDocument doc;
    if (!doc.LoadFromText(Text)) return false;
    return View().ReadVindleGraph(doc.DocumentElement(), Leaves());
  }
  std::string KeyFileText() const { return TestEnv::ReadFile(Dir / "keys.txt"); }

  TestEnv::TempDir Dir;
  CanvasTest::TCanvas Canvas;
};

// A graph of the given leaf elements (and other children) inside
// "VindleGraph".
inline std::string Graph(const std::string& Inside, const std::string& Attributes = "") {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VindleGraph" + Attributes + ">\n" + Inside +
         "</VindleGraph>\n";
}

// A leaf element with an id, links from the given ids and a group box.
inline std::string Leaf(const std::string& Id, const std::vector<std::string>& From = {},
                        const std::string& More = "") {
  std::string text = "<leaf id=\"" + Id + "\" depth=\"0\"><links>";
  for (const std::string& f : From) text += "<linkfrom>" + f + "</linkfrom>";
  return text + "</links>" + More + "</leaf>\n";
}

} // namespace GraphTest
