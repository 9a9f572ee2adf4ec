#pragma once
// Shared by the pad tests: an outer scene on a screen that keeps what it
// presents, pads shown at their own size (one outer pixel per pad pixel) that
// forward the pointer into their scene, links made as the scene makes them,
// and clicks as presses and releases sent through the outer screen at a
// point of a pad's scene.

#include <gtest/gtest.h>

#include <string>

#include "board/SondalLibPads.h"
#include "items/QldLink.h"
#include "tests/board/BoardKit.h"
#include "tests/items/PointingKit.h"
#include "tests/items/ScreenKit.h"
#include "tests/support/PlatformFakes.h"

namespace PadTest {

class TOuterScene {
public:
  TOuterScene() {
    Msg.Screen = &Screen;
    Root->SetSize(4000, 4000);
  }
  // A pad of kind T at (X, Y) of the outer scene, sized W x H (which builds
  // it) and shown at the size it took.
  template <class T>
  T* Pad(int32_t X, int32_t Y, int32_t W = 200, int32_t H = 200, const std::string& Script = "") {
    auto* p = Root->NewChild<T>(Script);
    p->SetSize(W, H);
    Show(p, X, Y);
    return p;
  }
  static void Show(TQldVView* View, int32_t X, int32_t Y) {
    View->SetVScreen(X, Y, View->GetWidth(), View->GetHeight());
    View->ForwardPointing = true;
  }
  // A link from From to To.
  TQldLink* Link(TQuelda* From, TQuelda* To) {
    auto* link = Root->NewChild<TQldLink>("");
    link->Connect(From, To);
    EXPECT_TRUE(link->IsConnected());
    return link;
  }
  // A primary press and release at (X, Y) of View's scene, through the
  // outer screen; Shift held when asked.
  void Click(TQldVView* View, double X, double Y) {
    const TPoint at = ToScreen(View, X, Y);
    Send(Screen, Msg, ::Press(at.X, at.Y));
    Send(Screen, Msg, Release(at.X, at.Y));
  }
  // A secondary press and release, or a primary one with Shift.
  void PressAt(TQldVView* View, double X, double Y, bool Secondary, bool ShiftHeld) {
    const TPoint at = ToScreen(View, X, Y);
    Msg.Shift = ShiftHeld ? 1 : 0;
    if (Secondary) {
      Send(Screen, Msg, RPress(at.X, at.Y));
      Send(Screen, Msg, RRelease(at.X, at.Y));
    } else {
      Send(Screen, Msg, ::Press(at.X, at.Y));
      Send(Screen, Msg, Release(at.X, at.Y));
    }
    Msg.Shift = 0;
  }
  static TPoint ToScreen(TQldVView* View, double X, double Y) {
    const TRectF v = View->GetViewBox();
    const double s = View->PixelScale();
    const TPointF p = View->AbsPosF();
    return TPoint{static_cast<int32_t>(p.X + v.Left + X * s), static_cast<int32_t>(p.Y + v.Top + Y * s)};
  }

  TFakeCursors Cursors;
  TQueldaPtr Root = MakeRoot(4000, 4000, 0xFFFFFF);
  TCanvasScreen Screen{Root.get(), 1200, 1000};
  TMouseMsg Msg;
};

} // namespace PadTest
