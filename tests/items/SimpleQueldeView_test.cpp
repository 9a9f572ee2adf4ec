// The item view on a fake control: its root and floating mat, the three
// modes, panning and zooming the mat through the paint box, Reset, the
// control's resize, and the view's destruction in the middle of a drag.

#include <gtest/gtest.h>

#include <memory>

#include "items/SimpleQueldeView.h"
#include "tests/items/FakeHost.h"
#include "tests/items/ScreenKit.h"
#include "tests/support/PlatformFakes.h"

using namespace PointerInput;

namespace {

struct TViewScene {
  explicit TViewScene(uint8_t Mode = 2, int32_t W = 400, int32_t H = 300) {
    Control = new TFakeControlHost(W, H);
    View = std::make_unique<TQueldaView>(std::unique_ptr<IControlHost>(Control), Mode);
    Box = View->Screen->PaintBox;
  }
  // A left or right press, a move and a release through the paint box.
  void Drag(TMouseButton Button, TPoint From, TPoint To, bool Release = true) {
    const uint8_t held = Button == TMouseButton::Left ? ssLeft : ssRight;
    Box->MouseDown(Button, held, From.X, From.Y);
    Box->MouseMove(held, To.X, To.Y);
    if (Release) Box->MouseUp(Button, 0, To.X, To.Y);
  }
  TFakeCursors Cursors;  // the operations set cursors: not on the application
  TFakeControlHost* Control = nullptr;
  std::unique_ptr<TQueldaView> View;
  TPaintBoxEx* Box = nullptr;
};

} // namespace

TEST(SimpleQueldeView, ANewViewHasItsRootAndAfterResetAFloatingMatAtTheCentre) {
  TViewScene s(2);
  TQueldaView& v = *s.View;
  ASSERT_NE(v.Root, nullptr);
  EXPECT_EQ(v.Root->Name, "matbase");
  EXPECT_EQ(v.Root->GetWidth(), 100000);
  EXPECT_EQ(v.Root->ClassKind(), "QldMat");
  EXPECT_EQ(v.Screen->Root, v.Root.get());
  EXPECT_EQ(v.Screen->BackColor, 0xFFFFFFu);
  EXPECT_EQ(v.Screen->Width, 400);  // the box covers the control
  EXPECT_EQ(v.Screen->Height, 300);
  EXPECT_EQ(v.FloatingMat(), nullptr);  // nothing pannable before Reset
  EXPECT_TRUE(s.Control->Boxes->front()->Aligned);

  v.Reset();
  TQuelda* mat = v.FloatingMat();
  ASSERT_NE(mat, nullptr);
  EXPECT_EQ(mat->Name, "floatingmat");
  EXPECT_EQ(mat->Parent(), v.Root.get());
  EXPECT_EQ(mat->GetWidth(), 30000);
  EXPECT_EQ(mat->ClassKind(), "QldMat");
  EXPECT_EQ(mat->GetPosF(), (TPointF{200, 150}));
  EXPECT_EQ(v.Screen->Zoom, 1.0);
  EXPECT_EQ(mat->PrimaryOp.Get(), v.SlideOp.get());
  EXPECT_EQ(mat->SecondaryOp.Get(), v.ZoomOp.get());

  // What the view shows: an item at the mat's origin, on the background
  // colour (the mats prepare nothing, so they paint only over items).
  TQuelda* spot = AddBox(mat, 0, 0, 10, 10, 0x0000FF);
  spot->SetOpacity(1);
  spot->Refresh();
  const TPixelMapRGB& f = s.Box->Frame();
  EXPECT_EQ(f.GetPixelRGB(205, 155), 0x0000FFu);
  EXPECT_EQ(f.GetPixelRGB(195, 145), 0xFFFFFFu);

  // Reset again deletes everything below the root.
  v.Reset();
  EXPECT_NE(v.FloatingMat(), nullptr);
  EXPECT_EQ(v.Root->FirstChild(), v.FloatingMat());
  EXPECT_EQ(v.Root->FirstChild()->NextSibling(), nullptr);
  EXPECT_EQ(v.FloatingMat()->FirstChild(), nullptr);
  EXPECT_EQ(f.GetPixelRGB(205, 155), 0xFFFFFFu);
}

TEST(SimpleQueldeView, InTheFreeModeAPrimaryDragPansAndASecondaryDragZooms) {
  TViewScene s(2);
  s.View->Reset();
  TQuelda* mat = s.View->FloatingMat();
  TQuelda* spot = AddBox(mat, 0, 0, 10, 10, 0x0000FF);
  spot->SetOpacity(1);
  spot->Refresh();

  s.Drag(TMouseButton::Left, {100, 100}, {130, 90});
  EXPECT_EQ(mat->GetPosF(), (TPointF{230, 140}));
  const TPixelMapRGB& f = s.Box->Frame();
  EXPECT_EQ(f.GetPixelRGB(235, 145), 0x0000FFu);  // the shown pixels moved along
  EXPECT_EQ(f.GetPixelRGB(205, 155), 0xFFFFFFu);

  // Dragging up by 64 pixels doubles the zoom about the press point.
  const TPoint press{240, 150};
  s.Drag(TMouseButton::Right, press, {240, 86});
  EXPECT_DOUBLE_EQ(s.View->Screen->Zoom, 2.0);
  EXPECT_DOUBLE_EQ((mat->X + 10) * 2, 240.0);  // the press point stays put
  EXPECT_DOUBLE_EQ((mat->Y + 10) * 2, 150.0);

  // At zoom 2 a drag of (30, -10) pixels moves the mat by (15, -5).
  const TPointF before = mat->GetPosF();
  s.Drag(TMouseButton::Left, {50, 50}, {80, 40});
  EXPECT_DOUBLE_EQ(mat->X, before.X + 15);
  EXPECT_DOUBLE_EQ(mat->Y, before.Y - 5);
}

TEST(SimpleQueldeView, SwitchingModesPlacesTheMatAndTakesTheToolsAway) {
  TViewScene s(2);
  TQueldaView& v = *s.View;
  v.Reset();
  TQuelda* mat = v.FloatingMat();
  s.Drag(TMouseButton::Right, {200, 150}, {200, 86});
  ASSERT_NE(v.Screen->Zoom, 1.0);

  v.SetMode(0);
  EXPECT_EQ(v.Mode, 0);
  EXPECT_EQ(v.Screen->FitMode, 0);
  EXPECT_EQ(v.Screen->Zoom, 1.0);
  EXPECT_EQ(mat->GetPosF(), (TPointF{0, 0}));
  EXPECT_EQ(mat->PrimaryOp.Get(), nullptr);
  EXPECT_EQ(mat->SecondaryOp.Get(), nullptr);
  s.Drag(TMouseButton::Left, {10, 10}, {50, 50});  // no tool: nothing pans
  EXPECT_EQ(mat->GetPosF(), (TPointF{0, 0}));

  v.SetMode(1);
  EXPECT_EQ(v.Screen->FitMode, 3);
  EXPECT_EQ(mat->PrimaryOp.Get(), nullptr);

  v.SetMode(2);
  EXPECT_EQ(v.Screen->FitMode, 0);
  EXPECT_EQ(v.Screen->Zoom, 1.0);
  EXPECT_EQ(mat->GetPosF(), (TPointF{200, 150}));
  EXPECT_EQ(mat->PrimaryOp.Get(), v.SlideOp.get());

  // An unknown mode changes nothing.
  v.SetMode(7);
  EXPECT_EQ(mat->GetPosF(), (TPointF{200, 150}));
  EXPECT_EQ(v.Screen->FitMode, 0);
}

TEST(SimpleQueldeView, TheControlsResizeReachesTheScreen) {
  TViewScene s(0);
  s.View->Reset();
  TQuelda* spot = AddBox(s.View->FloatingMat(), 380, 280, 60, 40, 0x00FF00);
  spot->SetOpacity(1);
  s.Control->Resize(500, 350);
  EXPECT_EQ(s.View->Screen->Width, 500);
  EXPECT_EQ(s.View->Screen->Height, 350);
  const TPixelMapRGB& f = s.Box->Frame();
  ASSERT_EQ(f.Width(), 500);
  EXPECT_EQ(f.GetPixelRGB(430, 310), 0x00FF00u);  // painted where it was not shown before
  EXPECT_EQ(f.GetPixelRGB(499, 349), 0xFFFFFFu);
}

TEST(SimpleQueldeView, AViewFreedInTheMiddleOfADragLeavesNothingBehind) {
  TViewScene s(2);
  s.View->Reset();
  TQuelda* mat = s.View->FloatingMat();
  TQuelda* item = AddBox(mat, -150, -100, 50, 50, 0x123456);
  item->GrabsPointer = true;
  item->OnPointing = [](TQuelda*, TPoint, TPointF, TPointingMsg*) {};
  // A hover item, a captured item, and the slide tool active on the mat.
  s.Box->MouseMove(0, 60, 60);
  ASSERT_EQ(s.View->Screen->HoverItem, item);
  s.Box->MouseDown(TMouseButton::Left, ssLeft, 60, 60);
  ASSERT_EQ(s.View->Screen->Msg->Captured, item);
  const auto windows = s.Control->Boxes;  // the control goes with the view
  s.View.reset();
  EXPECT_TRUE(windows->empty());

  // Freed from inside one of its own items' handlers, during a drag of the mat.
  TViewScene t(2);
  t.View->Reset();
  TQuelda* mat2 = t.View->FloatingMat();
  t.Box->MouseDown(TMouseButton::Left, ssLeft, 10, 10);
  mat2->OnPointing = [&t](TQuelda*, TPoint, TPointF, TPointingMsg* M) {
    if (M->Kind == 1) t.View.reset();
  };
  t.Box->MouseMove(ssLeft, 20, 20);
  EXPECT_EQ(t.View, nullptr);
}

// The floating mat itself is practically unbounded: the fit and the zoom
// floor come from what lies on it, or from its own box when nothing does.
TEST(SimpleQueldeView, TheFitAndTheZoomFloorComeFromTheMatsContent) {
  struct Case {
    const char* what;
    bool content;        // a 200 x 100 box at (-50, 20) on the mat
    double fitZoom;      // mode 1, sub-mode 0, on 400 x 300
    double floorOfTwo;   // the zoom floor of sub-mode 2
  };
  // Content 200 x 100 on 400 x 300: fit min(2, 3) = 2; floor of sub-mode 2:
  // min(400, 300) / 30000 x t x t with t = min(200, 100) / 30000.
  const double small = 300.0 / 30000;
  const double t = 100.0 / 30000;
  for (const Case& c : {Case{"content", true, 2.0, small * t * t}, Case{"empty mat", false, small, small}}) {
    SCOPED_TRACE(c.what);
    TViewScene s(1);
    s.View->Reset();
    TQuelda* mat = s.View->FloatingMat();
    if (c.content) AddBox(mat, -50, 20, 200, 100, 0x00FF00);
    s.View->ApplyMode();
    EXPECT_DOUBLE_EQ(s.View->Screen->Zoom, c.fitZoom);
    if (c.content) {
      // Centred: the box's middle (50, 70) sits at the screen's middle.
      EXPECT_DOUBLE_EQ((mat->X + 50) * c.fitZoom, 200);
      EXPECT_DOUBLE_EQ((mat->Y + 70) * c.fitZoom, 150);
    }

    // The free mode with fit sub-mode 2, as the folder canvas sets it: the
    // zoom stays where it was, and a zoom far out stops at the floor.
    s.View->SetMode(2);
    s.View->Screen->SetFitSubMode(2);
    EXPECT_EQ(s.View->Screen->Zoom, 1.0);
    EXPECT_TRUE(s.View->Screen->ZoomAt(TPointF{0, 0}, 1e-12));
    EXPECT_DOUBLE_EQ(s.View->Screen->Zoom, c.floorOfTwo);
  }
}
