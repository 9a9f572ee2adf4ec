// The off-screen viewport: its buffer and sizes, what it presents, updates
// held back while suspended, injected pointer input, and scrolling, which
// must leave the buffer as a full repaint would.

#include <gtest/gtest.h>

#include <vector>

#include "items/SimpleQueldeOffScreen.h"
#include "tests/items/ScreenKit.h"

namespace {

// A scene to pan: a pattern item under a view target on a root.
struct TScene {
  TScene() : Root(MakeRoot(400, 300, 0x202020)) {
    Target = AddBox(Root, 0, 0, 400, 300, 0x202020);
    Target->SetOpacity(1);
    Pattern = AddBox<TPatternItem>(Target, 5, 7, 120, 90);
    Pattern->SetOpacity(1);
  }
  TQueldaPtr Root;
  TQuelda* Target = nullptr;
  TPatternItem* Pattern = nullptr;
};

} // namespace

TEST(SimpleQueldeOffScreen, SizesItsBufferAndKeepsItForASizeOfZero) {
  TOffScreen screen;
  screen.SetBackColor(0x112233);
  screen.SetSize(20, 10);
  ASSERT_EQ(screen.Buffer.Width(), 20);
  ASSERT_EQ(screen.Buffer.Height(), 10);
  EXPECT_EQ(screen.Buffer.GetPixelRGB(19, 9), 0x112233u);
  for (const TPoint& bad : {TPoint{0, 5}, TPoint{5, 0}, TPoint{-3, 4}, TPoint{0, 0}}) {
    screen.SetSize(bad.X, bad.Y);
    EXPECT_EQ(screen.Width, 20);
    EXPECT_EQ(screen.Height, 10);
    EXPECT_EQ(screen.Buffer.Width(), 20);
  }
  // Fitting to the root changes nothing: the owner sizes it.
  TQueldaPtr root = MakeRoot(300, 200, 0);
  screen.SetRoot(root.get());
  EXPECT_EQ(screen.FitMode, 1);
  screen.FitToRoot();
  EXPECT_EQ(screen.Width, 20);
}

TEST(SimpleQueldeOffScreen, PresentsIntoItsBufferAndSaysWhereAndHoldsBackWhileSuspended) {
  TQueldaPtr root = MakeRoot(60, 40, 0x00FF00);
  TOffScreen screen;
  screen.SetRoot(root.get());
  screen.SetSize(60, 40);
  std::vector<TRect> presented;
  screen.OnPresent = [&](const TRect& R) { presented.push_back(R); };
  screen.Redraw();
  ASSERT_FALSE(presented.empty());
  EXPECT_EQ(screen.Buffer.GetPixelRGB(0, 0), 0x00FF00u);
  EXPECT_EQ(screen.Buffer.GetPixelRGB(59, 39), 0x00FF00u);

  TQuelda* spot = AddBox(root, 10, 10, 4, 4, 0xFF0000);
  spot->SetOpacity(1);
  screen.UpdatesSuspended = true;
  presented.clear();
  spot->Refresh();
  EXPECT_TRUE(presented.empty());
  EXPECT_EQ(screen.Buffer.GetPixelRGB(11, 11), 0x00FF00u);
  screen.Redraw();  // also held back
  EXPECT_TRUE(presented.empty());
  EXPECT_NE(screen.DirtyRect, TOnScreen::EmptyDirty);

  screen.UpdatesSuspended = false;
  screen.Update();
  ASSERT_FALSE(presented.empty());
  EXPECT_EQ(screen.Buffer.GetPixelRGB(11, 11), 0xFF0000u);
  EXPECT_EQ(screen.Buffer.GetPixelRGB(14, 14), 0x00FF00u);

  // What is presented matches a canvas screen's picture of the same scene.
  TCanvasScreen canvas(root.get(), 60, 40);
  canvas.Redraw();
  screen.SetRoot(root.get());
  screen.Redraw();
  EXPECT_TRUE(SamePixels(screen.Buffer, canvas.Canvas));
}

TEST(SimpleQueldeOffScreen, InjectedPointsAreRoundedAndDispatchedWithWhatTheOwnerGave) {
  TQueldaPtr root = MakeRoot(100, 100, 0);
  TOffScreen screen;
  screen.SetRoot(root.get());
  screen.SetSize(100, 100);
  TQuelda* item = AddBox(root, 0, 0, 50, 50, 0);
  struct TGot {
    uint8_t Kind;
    bool S, P;
    TPointF Pt;
    uint8_t Shift;
    float Pressure;
    TOnScreen* Screen;
  };
  std::vector<TGot> got;
  item->GrabsPointer = true;
  item->OnPointing = [&](TQuelda*, TPoint, TPointF PtF, TPointingMsg* M) {
    got.push_back(TGot{M->Kind, M->SecondaryDown, M->PrimaryDown, PtF, M->Shift, M->Pressure, M->Screen});
  };
  int steps = 0;
  class TCounter : public TQuelda {
  public:
    using TQuelda::TQuelda;
    bool Step() override {
      ++*Count;
      return true;
    }
    int* Count = nullptr;
  };
  root->NewChild<TCounter>("")->Count = &steps;

  screen.InjectPointing(TPointF{10.6, 3.2}, 0, false, true, 8, 0.7f, true);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].Pt, (TPointF{11, 3}));
  EXPECT_EQ(got[0].Kind, 0);
  EXPECT_TRUE(got[0].P);
  EXPECT_FALSE(got[0].S);
  EXPECT_EQ(got[0].Shift, 8);
  EXPECT_EQ(got[0].Pressure, 0.7f);
  EXPECT_EQ(got[0].Screen, &screen);
  EXPECT_EQ(steps, 1);
  EXPECT_EQ(screen.Msg->Captured, item);

  // The captured item keeps the drag, even outside it; reset first ends the
  // capture.
  screen.InjectPointing(TPointF{80.5, 80}, 1, false, true, 8, 0.5f, false);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1].Pt, (TPointF{80, 80}));  // halves to even
  screen.InjectPointing(TPointF{80, 80}, 1, false, true, 8, 0.5f, true);
  EXPECT_EQ(got.size(), 2u);
  EXPECT_EQ(screen.Msg->Captured, nullptr);

  // At zoom 2 the items get world points.
  screen.FitMode = 0;
  screen.SetZoom(2);
  screen.StepOnInput = false;
  screen.InjectPointing(TPointF{41.4, 20.6}, 3, true, false, 16, -1, true);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[2].Pt, (TPointF{20.5, 10.5}));
  EXPECT_TRUE(got[2].S);
  EXPECT_EQ(steps, 3);
}

TEST(SimpleQueldeOffScreen, AScrolledViewLeavesTheBufferAsAFullRepaintWould) {
  TScene scene;
  TOffScreen screen;
  screen.FitMode = 0;
  screen.SetRoot(scene.Root.get());
  screen.SetSize(160, 120);
  screen.SetViewTarget(scene.Target);
  screen.Redraw();
  std::vector<TRect> presented;
  screen.OnPresent = [&](const TRect& R) { presented.push_back(R); };

  // Pan by moving the target and scrolling, as the slide operation does.
  const TPoint steps[] = {{7, 3}, {-12, 5}, {0, -9}, {30, 0}};
  for (const TPoint& d : steps) {
    scene.Target->SetPosF(scene.Target->X + d.X, scene.Target->Y + d.Y);
    presented.clear();
    screen.Scroll(d.X, d.Y);
    EXPECT_FALSE(presented.empty());
    TOffScreen fresh;
    fresh.FitMode = 0;
    fresh.SetRoot(scene.Root.get());
    fresh.SetSize(160, 120);
    fresh.Redraw();
    screen.SetRoot(scene.Root.get());
    EXPECT_TRUE(SamePixels(screen.Buffer, fresh.Buffer)) << d.X << "," << d.Y;
  }
}
