#pragma once
// Shared by the folder canvas tests: the item kinds registered as at
// start-up, a canvas on a fake control with presses through its paint box,
// pictures of a temporary folder written by our savers and shown by picture
// items, status items made from descriptions, and stand-ins for the kinds
// of later units (the scene painter, its faces, palette pads).

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "board/PalettePad.h"
#include "canvas/FolderKinds.h"
#include "canvas/FolderView2.h"
#include "foundation/QldIo.h"
#include "items/QldLink.h"
#include "items/QldVirtualImgPack.h"
#include "items/QldVirtualImgView.h"
#include "items/QldVirtualImgControl.h"
#include "items/SimpleQuelde.h"
#include "tests/items/FakeHost.h"
#include "tests/support/PlatformFakes.h"
#include "tests/support/TestEnv.h"

namespace CanvasTest {

// ---- Stand-ins for kinds of later units ------------------------------------------------------

// The scene painter: records what the canvas asks of it.
class TPainterStandIn : public TQuelda, public IScenePainter {
public:
  using TQuelda::TQuelda;
  static constexpr std::string_view StaticKind() { return FolderKinds::RootPainterKind; }
  std::string_view ClassKind() const override { return StaticKind(); }
  void Create() override {
    TQuelda::Create();
    ExcludeFromBounds = true;
  }
  void SetOwnerView(TFolderView2* View) override { Owner = View; }
  void SelectTool(TOnScreen*, TPointingMsg* Msg) override { Calls.push_back("tool " + Msg->CommandWord); }
  void ExecCommandLine(const std::string& Text) override {
    Calls.push_back("line " + QueldeLow::ValueOf(Text, "command"));
  }
  void ExecItemCommand(const std::string& Word, TQuelda* Item) override {
    Calls.push_back("item " + Word + " " + (Item ? Item->Name : std::string("nil")));
  }
  void ExecCommand(std::string_view Word) override { Calls.push_back("word " + std::string(Word)); }
  void Reset() override { Calls.push_back("reset"); }
  void TimerStep() override { Calls.push_back("step"); }

  TWeakRef<TFolderView2> Owner;
  std::vector<std::string> Calls;
};

class TPenFaceStandIn : public TQuelda {
public:
  using TQuelda::TQuelda;
  static constexpr std::string_view StaticKind() { return FolderKinds::PenFaceKind; }
  std::string_view ClassKind() const override { return StaticKind(); }
  void Create() override {
    TQuelda::Create();
    ExcludeFromBounds = true;
  }
};

class TPolyFaceStandIn : public TPenFaceStandIn {
public:
  using TPenFaceStandIn::TPenFaceStandIn;
  static constexpr std::string_view StaticKind() { return FolderKinds::PolyFaceKind; }
  std::string_view ClassKind() const override { return StaticKind(); }
};

class TUiIconStandIn : public TQuelda {
public:
  using TQuelda::TQuelda;
  static constexpr std::string_view StaticKind() { return FolderKinds::UiIconKind; }
  std::string_view ClassKind() const override { return StaticKind(); }
};

// A palette pad whose colour the test sets.
class TPadStandIn : public TQuelda, public IPalettePad {
public:
  using TQuelda::TQuelda;
  static constexpr std::string_view StaticKind() { return FolderKinds::PalettePadKind; }
  std::string_view ClassKind() const override { return StaticKind(); }
  void SetOnColorChange(TColorChange Handler) override { OnColorChange = std::move(Handler); }
  TColor GetColor() const override { return PadColor; }
  float GetDensity() const override { return Density; }
  // The user picks a colour on the pad.
  void Pick(TColor C, float D) {
    PadColor = C;
    Density = D;
    if (OnColorChange) OnColorChange(this);
  }
  TColorChange OnColorChange;
  TColor PadColor = 0;
  float Density = 1;
};

// The registry as at start-up; with StandIns, the stand-ins of later units
// too.
inline void RegisterKinds(bool StandIns = true) {
  TQuelda::ResetRegistry();
  QldDrafter::RegisterClasses();
  SimpleQuelde::RegisterClasses();
  QldVirtualImg::RegisterClasses();
  if (!StandIns) return;
  TQuelda::RegisterClass<TPainterStandIn>();
  TQuelda::RegisterClass<TPenFaceStandIn>();
  TQuelda::RegisterClass<TPolyFaceStandIn>();
  TQuelda::RegisterClass<TUiIconStandIn>();
  TQuelda::RegisterClass<TPadStandIn>();
}

// ---- Pictures and items ---------------------------------------------------------------------------

// A W x H picture in colour C, saved by its extension.
inline void SolidPicture(const std::string& Path, int32_t W, int32_t H, TColor C) {
  TPixelMapRGB m;
  m.SetSize(W, H);
  m.SetColor(C);
  m.Clear();
  ASSERT_TRUE(QldIo::SavePixelMap(m, Path)) << Path;
}

// A picture item "imgfile" of File (a path) on Parent, its box (X, Y, W, H).
inline TQldViPack* AddPicture(TQuelda* Parent, const std::string& File, double X, double Y, double W = 80,
                              double H = 80) {
  auto* p = Parent->NewChild<TQldViPack>("name(imgfile);opq(1)");
  p->LoadFromFile(File);
  p->SetVScreen(X, Y, W, H);
  return p;
}

// A description: the "quelde" section with Quelde's lines, the "context"
// section with parser and command (none when both are empty).
inline std::string Description(const std::string& Quelde, const std::string& Parser = "",
                               const std::string& Command = "") {
  std::string d = "<quelde>\r\n" + Quelde + "</quelde>\r\n";
  if (!Parser.empty() || !Command.empty())
    d += "<context>\r\nparser=" + Parser + "\r\ncommand=" + Command + "\r\n</context>\r\n";
  return d;
}

// A status item of Group on Parent (a 20 x 20 panel at X, Y) whose context
// gives Parser and Command.
inline TQuelda* AddStatus(TQuelda* Parent, const std::string& Group, bool Down, const std::string& Parser = "",
                          const std::string& Command = "", double X = -1000, double Y = -1000) {
  TQuelda* s = Parent->NewChild<TQldPanel>("name(status)");
  s->Description = Description("group=" + Group + "\r\nBtnMode=alt\r\n", Parser, Command);
  s->ApplyDescription();
  s->SetDown(Down);
  s->SetPosF(X, Y);
  s->SetSize(20, 20);
  s->SetVisible(true);
  return s;
}

// ---- A canvas on a fake control ---------------------------------------------------------------------

struct TCanvas {
  explicit TCanvas(int32_t W = 400, int32_t H = 300, TItemMenu* Menu = nullptr) {
    Control = new TFakeControlHost(W, H);
    View = std::make_unique<TFolderView2>(std::unique_ptr<IControlHost>(Control), Menu,
                                          [this](TQuelda* Item) { Clicked.push_back(Item->Name); }, Menu, Menu,
                                          Menu);
    Box = View->Screen->PaintBox;
  }
  TQuelda* Mat() const { return View->FloatingMat(); }
  // The box pixel of the point (X, Y) from the top-left corner of Item's
  // bounds; with nil, of the point (X, Y) of the floating mat.
  TPoint ScreenPoint(const TQuelda* Item, double X, double Y) const {
    TPointF p = Mat()->AbsPosF();
    if (Item) {
      const TRectF b = Item->BoundsInF(nullptr);
      p = TPointF{b.Left, b.Top};
    }
    const double z = View->Screen->Zoom;
    return TPoint{static_cast<int32_t>(std::lround((p.X + X) * z)), static_cast<int32_t>(std::lround((p.Y + Y) * z))};
  }
  // A press and release of Button at the middle of Item.
  void Click(const TQuelda* Item, bool Left = true) {
    const TRectF b = Item->GetLocalBoundsF();
    const TPoint p = ScreenPoint(Item, (b.Right - b.Left) / 2, (b.Bottom - b.Top) / 2);
    Press(p, Left);
    Release(p, Left);
  }
  void Press(TPoint P, bool Left = true) {
    Box->MouseDown(Left ? TMouseButton::Left : TMouseButton::Right, Left ? PointerInput::ssLeft : PointerInput::ssRight,
                   P.X, P.Y);
  }
  void Release(TPoint P, bool Left = true) {
    Box->MouseUp(Left ? TMouseButton::Left : TMouseButton::Right, 0, P.X, P.Y);
  }

  TFakeCursors Cursors;
  TFakeControlHost* Control = nullptr;
  std::vector<std::string> Clicked;
  std::unique_ptr<TFolderView2> View;
  TPaintBoxEx* Box = nullptr;
};

// A temporary folder with pictures "a.png", "b.png"... of the given names.
struct TPictureFolder {
  explicit TPictureFolder(const std::vector<std::string>& Names) {
    for (const std::string& n : Names) SolidPicture(Dir / n, 16, 12, 0x3366CC);
  }
  std::string operator/(const std::string& Name) const { return Dir / Name; }
  std::string Str() const { return Dir.Str(); }
  TestEnv::TempDir Dir;
};

// The pictures of Dir named Names on Mat (given Dir as its folder), in a
// row 100 units apart from (0, 0).
inline std::vector<TQuelda*> AddRow(TQuelda* Mat, const TPictureFolder& Dir, const std::vector<std::string>& Names) {
  Mat->SetFolder(Dir.Str());
  std::vector<TQuelda*> row;
  for (const std::string& n : Names) row.push_back(AddPicture(Mat, Dir / n, 100.0 * row.size(), 0));
  return row;
}

// The daily log as it stands.
inline std::string ReadLog() {
  std::string text;
  Low::ReadWholeFile(QldIo::LogFileName(), text);
  return text;
}

} // namespace CanvasTest
