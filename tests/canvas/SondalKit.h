#pragma once
// Shared by the scene painter's drawing tests: the kinds registered as at
// start-up, cel painters on real ARGB maps (one whose working image records
// the dabs drawn into it), pixel comparisons, a stand-in for the painter
// that owns the faces, and a scene on an off-screen viewport whose presses
// carry a status item's "context" section, as the folder canvas's do.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "canvas/Sondal2Lib.h"
#include "canvas/Sondal2LibFaces.h"
#include "foundation/Low.h"
#include "foundation/pixelmap.h"
#include "items/QldDrafter.h"
#include "items/QldVirtualImg.h"
#include "items/QueldaRegistry.h"
#include "items/SimpleQuelde.h"
#include "items/SimpleQueldeOffScreen.h"

namespace SondalTest {

inline void RegisterKinds() {
  TQuelda::ResetRegistry();
  QldDrafter::RegisterClasses();
  SimpleQuelde::RegisterClasses();
  QldVirtualImg::RegisterClasses();
  Sondal2Lib::RegisterClasses();
}

// ---- Maps ---------------------------------------------------------------------------------------

// An ARGB working image that keeps every dab drawn into it.
class TRecordingMap : public TPixelMapARGB {
public:
  struct TDab {
    int32_t Mode;
    float X, Y, R, S, Alpha;
  };
  void DrawDab(int32_t Mode, float CX, float CY, float R, float S, float Alpha) override {
    Dabs.push_back({Mode, CX, CY, R, S, Alpha});
    TPixelMapARGB::DrawDab(Mode, CX, CY, R, S, Alpha);
  }
  std::vector<TDab> Dabs;
};

// Bytes of a map, for comparisons.
inline std::vector<uint8_t> Bytes(const TPixelMap& M) {
  return M.IsEmpty() ? std::vector<uint8_t>() : std::vector<uint8_t>(M.Bits(), M.Bits() + M.Size());
}

// A free-standing cel painter of W x H, transparent; its working image
// records dabs when Recording.
template <class T = TQldCelPainter>
TQueldaPtrOf<T> NewPainter(int32_t W, int32_t H, bool Recording = false) {
  auto p = TQuelda::New<T>();
  p->SetSize(W, H);
  if (Recording) {
    auto m = std::make_unique<TRecordingMap>();
    m->SetSize(W, H);
    p->TakeCel(std::move(m));
  }
  p->SetOrgBoxXYWH(0, 0, W, H);
  return p;
}

inline TRecordingMap& Recorder(TQldCelPainter& P) { return static_cast<TRecordingMap&>(*P.Cel()); }

// A deterministic fill of the working image and the backup (an image with
// paint and holes), as if painted and pushed.
inline void FillPattern(TQldCelPainter& P, uint32_t Seed) {
  TPixelMapARGB& cel = *P.Cel();
  for (int32_t y = 0; y < cel.Height(); ++y)
    for (int32_t x = 0; x < cel.Width(); ++x) {
      uint32_t v = (static_cast<uint32_t>(x) * 73856093u) ^ (static_cast<uint32_t>(y) * 19349663u) ^ Seed;
      v *= 2654435761u;
      const uint8_t a = (v >> 24) % 3 == 0 ? 0 : static_cast<uint8_t>(v >> 24);
      cel.SetPixelARGB(x, y, (v & 0xFFFFFFu) | (uint32_t{a} << 24));
    }
  P.Backup()->CopyBitsFrom(cel);
}

// The pixels where two maps of one size differ, as a bounding rectangle;
// empty (Left > Right) when they agree.
inline TRect ChangedRect(const TPixelMap& A, const TPixelMap& B) {
  TRect r{A.Width(), A.Height(), -1, -1};
  const int32_t bpp = A.BytesPerPixel();
  for (int32_t y = 0; y < A.Height(); ++y) {
    const uint8_t* a = A.ScanLine(y);
    const uint8_t* b = B.ScanLine(y);
    for (int32_t x = 0; x < A.Width(); ++x)
      if (std::memcmp(a + x * bpp, b + x * bpp, bpp) != 0) {
        r.Left = std::min(r.Left, x);
        r.Top = std::min(r.Top, y);
        r.Right = std::max(r.Right, x);
        r.Bottom = std::max(r.Bottom, y);
      }
  }
  return r;
}

// Whether Inner (inclusive, possibly empty) lies inside Outer.
inline bool Covers(const TRect& Outer, const TRect& Inner) {
  if (Inner.Left > Inner.Right || Inner.Top > Inner.Bottom) return true;
  return Inner.Left >= Outer.Left && Inner.Top >= Outer.Top && Inner.Right <= Outer.Right &&
         Inner.Bottom <= Outer.Bottom;
}

inline int64_t AlphaSum(const TPixelMapARGB& M) {
  int64_t s = 0;
  for (int32_t y = 0; y < M.Height(); ++y)
    for (int32_t x = 0; x < M.Width(); ++x) s += M.GetPixelAlpha(x, y);
  return s;
}

inline int64_t CountAlpha(const TPixelMapARGB& M) {
  int64_t n = 0;
  for (int32_t y = 0; y < M.Height(); ++y)
    for (int32_t x = 0; x < M.Width(); ++x) n += M.GetPixelAlpha(x, y) != 0;
  return n;
}

// ---- The painter that owns the faces -------------------------------------------------------------

class TPainterStandIn : public TQuelda, public IFacePainter {
public:
  using TQuelda::TQuelda;
  static constexpr std::string_view StaticKind() { return "TestFacePainter"; }
  std::string_view ClassKind() const override { return StaticKind(); }

  void SetViewAnimating(bool Value) override { Animating.push_back(Value); }
  TQuelda* InsertAtAnchor(TQueldaPtr Item) override {
    if (RefuseInsert || !Parent()) return nullptr;
    Parent()->InsertAfter(Item.get(), this);
    return Item.release();
  }
  void SetFacesFitted(bool Value) override { FacesFitted = Value; }
  TQldVPenFace* PenFace() override { return static_cast<TQldVPenFace*>(Pen.Get()); }

  std::vector<bool> Animating;
  bool FacesFitted = true;
  bool RefuseInsert = false;
  TQueldaRef Pen;
};

// ---- A scene with faces on an off-screen viewport -----------------------------------------------

// The context section of a status item.
inline std::string Context(const std::string& Lines) { return "<context>\r\n" + Lines + "</context>\r\n"; }

// A 400 x 300 scene: a mat, the stand-in painter, a pen face whose cel has
// CelScale cel pixels per scene unit over the whole scene, a polygon face
// over the same area, and a status item whose context the presses carry
// (as the folder canvas's presses do). Pointer messages go to the face
// named by Target.
struct TFaceScene {
  explicit TFaceScene(double CelScale = 2.0, const std::string& Folder = "") {
    RegisterKinds();
    Root = TQuelda::New<TQldMat>();
    Root->SetSize(400, 300);
    Root->SetVisible(true);
    if (!Folder.empty()) Root->SetFolder(Folder);
    Painter = Root->NewChild<TPainterStandIn>("name(sondalpainter)");
    Poly = Root->NewChild<TQldVPolyFace>("name(polyface);opq(0.6);visible(0);zorder(99);polygon;polyline;");
    Pen = Root->NewChild<TQldVPenFace>("name(penface);opq(1);visible(0);zorder(99);");
    Pen->SetColor(0);
    Pen->SetSize(Low::Round32(400 * CelScale), Low::Round32(300 * CelScale));
    Pen->SetOrgBoxXYWH(0, 0, 400, 300);
    Pen->SetVisible(true);
    Poly->SetPosF(0, 0);
    Poly->SetSizeF(400, 300);
    Pen->SetOwnerPainter(Painter);
    Poly->SetOwnerPainter(Painter);
    Painter->Pen = Pen;
    Status = Root->NewChild<TQldPanel>("name(status)");
    Status->SetColor(0x3050D0);
    Status->SetInkDensity(0.8f);
    Screen.SetRoot(Root.get());
    Screen.SetSize(400, 300);
    Screen.OnPressed = [this](TOnScreen* Sender, TPointingMsg* Msg) {
      Msg->ContextText = Status->GetDescriptionTag("context");
      Msg->CommandItem = Status;
      Sender->ForcedTarget = Target;
    };
    Target = Pen;
  }
  // The status item's context lines.
  void SetContext(const std::string& Lines) { Status->Description = Context(Lines); }

  void Press(double AX, double AY, float Pressure = 1.0f) {
    Screen.InjectPointing(TPointF{AX, AY}, 0, false, true, 0, Pressure, false);
  }
  void Move(double AX, double AY, float Pressure = 1.0f) {
    Screen.InjectPointing(TPointF{AX, AY}, 1, false, true, 0, Pressure, false);
  }
  void Release(double AX, double AY, float Pressure = 1.0f) {
    Screen.InjectPointing(TPointF{AX, AY}, 2, false, false, 0, Pressure, false);
  }
  // A stroke through Points (scene units): press at the first, moves, the
  // release at the last.
  void Stroke(const std::vector<TPointF>& Points, float Pressure = 1.0f) {
    Press(Points.front().X, Points.front().Y, Pressure);
    for (size_t i = 1; i + 1 < Points.size(); ++i) Move(Points[i].X, Points[i].Y, Pressure);
    Release(Points.back().X, Points.back().Y, Pressure);
  }

  TQueldaPtr Root;
  TPainterStandIn* Painter = nullptr;
  TQldVPolyFace* Poly = nullptr;
  TQldVPenFace* Pen = nullptr;
  TQuelda* Status = nullptr;
  TQuelda* Target = nullptr;
  TOffScreen Screen;
};

} // namespace SondalTest
