#pragma once
// Scenes of the physics and camera tests: square pictures written by our
// PNG saver into a temporary folder (with side texts when a test needs
// descriptions), and a canvas whose floating mat reads item lines naming
// them, as a layout file would.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/canvas/CanvasKit.h"

namespace SceneKit {

// A picture item of File at (X, Y), its box Side x Side, then Extra
// statements.
inline std::string Pic(const std::string& File, double X, double Y, double Side = 80, const std::string& Extra = "") {
  auto num = [](double V) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", V);
    return std::string(buf);
  };
  return "QldViPack name(imgfile);file(\"" + File + "\");pos(" + num(X) + "," + num(Y) + ");orgbox(0,0," +
         num(Side) + "," + num(Side) + ",1);" + Extra;
}

// A link "link" between the pictures of two files.
inline std::string Link(const std::string& From, const std::string& To) {
  return "QldLink name(link);LinkFrom(\"" + From + "\");LinkTo(\"" + To + "\");";
}

// A folder of 20 x 20 pictures.
struct TFolder {
  explicit TFolder(const std::vector<std::string>& Names = {}) {
    for (const std::string& n : Names) Add(n);
  }
  void Add(const std::string& Name) { CanvasTest::SolidPicture(Dir / Name, 20, 20, 0x3366CC); }
  // The side text of a picture (its description).
  void Side(const std::string& Picture, const std::string& Text) {
    TestEnv::WriteFile(QldIo::ChangeFileExt(Dir / Picture, ".txt"), Text);
  }
  std::string operator/(const std::string& Name) const { return Dir / Name; }
  TestEnv::TempDir Dir;
};

// The floating mat of C reads Lines as its children, its folder that of F.
inline void Load(CanvasTest::TCanvas& C, const TFolder& F, const std::vector<std::string>& Lines) {
  C.Mat()->SetFolder(F.Dir.Str());
  TsText text{"QldMat name(floatingmat);", "{"};
  text.insert(text.end(), Lines.begin(), Lines.end());
  text.push_back("}");
  ASSERT_TRUE(C.Mat()->ParseTreeLines(text));
}

// The picture of File on C's floating mat.
inline TQldVirtualImg* Find(CanvasTest::TCanvas& C, const std::string& File) {
  for (TQuelda* q = C.Mat(); q; q = C.Mat()->NextInTree(q))
    if (auto* v = dynamic_cast<TQldVirtualImg*>(q); v && v->GetId() == File) return v;
  ADD_FAILURE() << "no picture " << File;
  return nullptr;
}

} // namespace SceneKit
