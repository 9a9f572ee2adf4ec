#pragma once
// Shared by the tests of stems, seats and the painter's stem commands: item
// lines of stems, seats and pictures as a layout file holds them, a folder
// canvas with the real scene painter that reads such a layout file from a
// temporary folder of pictures, and lookups of its stems, seats and
// pictures.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "canvas/Sondal2Lib.h"
#include "canvas/Sondal2LibPainter.h"
#include "canvas/Sondal2LibStemCommands.h"
#include "canvas/Sondal2LibStems.h"
#include "tests/canvas/SceneKit.h"

namespace StemKit {

// The Id of the N-th control: "cntrl0000N.quelde".
inline std::string Id(int N) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "cntrl%05d.quelde", N);
  return buf;
}

inline std::string Num(double V) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", V);
  return buf;
}

// A box statement pair: at (X, Y), W x H.
inline std::string Box(double X, double Y, double W, double H) {
  return "pos(" + Num(X) + "," + Num(Y) + ");orgbox(0,0," + Num(W) + "," + Num(H) + ",1);";
}

// Stem N of Type heading its own group (Type "" writes none).
inline std::string Stem(int N, const std::string& Type, double X, double Y, double W = 100, double H = 100,
                        const std::string& Extra = "") {
  std::string s = "QldStem name(Stem);file(\"" + Id(N) + "\");" + Box(X, Y, W, H) + "control(\"" + Id(N) + "\");";
  if (!Type.empty()) s += "StemType(\"" + Type + "\");";
  return s + Extra;
}

// Seat N of Type in the group of stem Parent (0: top-level).
inline std::string Seat(int N, int Parent, const std::string& Type, double X, double Y, double W = 100,
                        double H = 100, const std::string& Extra = "") {
  std::string s = "QldStemSeat name(StemSeat);file(\"" + Id(N) + "\");" + Box(X, Y, W, H);
  if (Parent) s += "control(\"" + Id(Parent) + "\");";
  return s + "StemType(\"" + Type + "\");" + Extra;
}

// A picture of File in the group of stem Parent (0: none), Side x Side.
inline std::string Picture(const std::string& File, int Parent, double X, double Y, double Side = 80,
                           const std::string& Extra = "") {
  return SceneKit::Pic(File, X, Y, Side, (Parent ? "control(\"" + Id(Parent) + "\");" : std::string()) + Extra);
}

// A folder canvas with the real painter over a layout file of Lines (the
// pictures named Files written into the folder first).
struct TScene {
  TScene(const std::vector<std::string>& Files, const std::vector<std::string>& Lines) : F(Files) {
    CanvasTest::RegisterKinds(false);
    Sondal2Lib::RegisterClasses();
    C.View->Folder = F.Dir.Str();
    std::string text = std::string(TFolderView2::LayoutOpenMarker) + "\r\nQldMat name(floatingmat);\r\n{\r\n";
    for (const std::string& l : Lines) text += l + "\r\n";
    text += "}\r\n" + std::string(TFolderView2::LayoutCloseMarker) + "\r\n";
    TestEnv::WriteFile(F / "quelda01.qld2", text);
    Read();
  }
  ~TScene() { TQuelda::ResetRegistry(); }

  // The layout file read again; the painter attached.
  void Read() {
    Status = nullptr;
    ASSERT_TRUE(C.View->ReadLayoutFile(F / "quelda01.qld2"));
    C.View->AttachRootPainter();
    Painter = dynamic_cast<TQldRootPainter*>(C.Mat()->FindByName("sondalpainter"));
    ASSERT_NE(Painter, nullptr);
  }
  // Saved (without the painter, as the main window saves) and read again.
  void SaveAndRead() {
    C.View->RemoveSystemObjects();
    C.View->SaveLayout();
    Read();
  }
  std::string LayoutText() const { return TestEnv::ReadFile(F / "quelda01.qld2"); }

  TStemTree Tree() const { return TStemTree(C.View->Root.get()); }
  TPainterStems& Ops() { return static_cast<TPainterStems&>(Painter->Stems()); }
  template <class T = TQldStem>
  T* Control(int N) {
    for (TQuelda* q = C.Mat(); q; q = C.Mat()->NextInTree(q))
      if (auto* t = dynamic_cast<T*>(q); t && t->GetId() == Id(N)) return t;
    return nullptr;
  }
  TQldStem* S(int N) { return Control<TQldStem>(N); }
  TQldStemSeat* T(int N) { return Control<TQldStemSeat>(N); }
  TQldVirtualImg* P(const std::string& File) { return SceneKit::Find(C, File); }
  // Every stem and seat of the scene as "Id:type", in tree order.
  std::vector<std::string> Controls() {
    std::vector<std::string> out;
    for (TQuelda* q = C.Mat(); q; q = C.Mat()->NextInTree(q)) {
      if (auto* s = dynamic_cast<TQldStem*>(q)) out.push_back("Y " + s->GetId() + ":" + s->StemType);
      if (auto* t = dynamic_cast<TQldStemSeat*>(q))
        out.push_back("o " + t->GetId() + ":" + t->StemType + " in " + t->ControlName);
    }
    return out;
  }

  // A press of the left button on Item while the status button gives
  // Parser and Word.
  void Press(TQuelda* Item, const std::string& Parser, const std::string& Word) {
    if (!Status) Status = CanvasTest::AddStatus(C.Mat(), "OwnLBtn", true);
    Status->Description = CanvasTest::Description("group=OwnLBtn\r\nBtnMode=alt\r\n", Parser, Word);
    C.Click(Item);
  }

  SceneKit::TFolder F;
  TFakeMenu* MenuFake = new TFakeMenu;  // owned by Menu
  TItemMenu Menu{std::unique_ptr<PopupMenu::TMenu>(MenuFake)};
  CanvasTest::TCanvas C{400, 300, &Menu};
  TFakeDialogs Dialogs;
  TQuelda* Status = nullptr;
  TQldRootPainter* Painter = nullptr;
};

// The rectangle of Item in its parent's coordinates: its view box at its
// place.
inline TRectF Placed(TQldVirtualImg* Item) {
  const TRectF b = Item->GetViewBox();
  return TRectF{Item->X + b.Left, Item->Y + b.Top, Item->X + b.Right, Item->Y + b.Bottom};
}

} // namespace StemKit
