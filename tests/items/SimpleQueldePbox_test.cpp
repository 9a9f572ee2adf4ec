// The on-screen viewport driven through its paint box with plain events, on
// a fake window (recording updates and frames) and a fake tablet source:
// tables of mouse sequences with the kinds, flags and pressure the items
// get, the tablet's first-packet rule and pressure guard, the frame that
// shows what was painted, resizing, TPboxEx's own events, viewports freed
// from inside their own handlers, and pop-up menus placed through the box.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "items/SimpleQueldeOps.h"
#include "items/SimpleQueldePbox.h"
#include "tests/items/FakeHost.h"
#include "tests/items/ScreenKit.h"
#include "tests/support/PlatformFakes.h"

using namespace PointerInput;

namespace {

// What an item got.
struct TGot {
  // The tables below use 0 for a primary press, 1 for a move, 2 for a primary release, 3 for a
  // secondary press and 4 for a secondary release.
  uint8_t Kind;
  bool Secondary, Primary;
  float Pressure;
  uint8_t Shift;
  // World point of the message. Str leaves it out, so tests that care about position compare these
  // fields directly.
  double X, Y;
};

// Flattens a message to text so whole sequences compare with one == and a failure prints readably.
// A left press by mouse with ssLeft gives "kind 0 -P p1.000000 shift " and the value of ssLeft;
// pressure differences beyond six decimals do not show.
std::string Str(const TGot& G) {
  return "kind " + std::to_string(G.Kind) + (G.Secondary ? " S" : " -") + (G.Primary ? "P" : "-") + " p" +
         std::to_string(G.Pressure) + " shift " + std::to_string(G.Shift);
}

// A root that takes every message (the hit test falls back to it) and
// records it.
struct TRecordingRoot {
  // The handler set here captures this, so the object must stay at the same address for as long as
  // its root can receive messages.
  TRecordingRoot(int32_t W = 200, int32_t H = 100) : Root(MakeRoot(W, H, 0x00FF00)) {
    Root->OnPointing = [this](TQuelda*, TPoint, TPointF PtF, TPointingMsg* M) {
      // The fields are copied out during the call, so a recorded entry cannot change if the
      // message object is altered afterwards.
      Got.push_back(TGot{M->Kind, M->SecondaryDown, M->PrimaryDown, M->Pressure, M->Shift, PtF.X, PtF.Y});
      Screens.push_back(M->Screen);
    };
  }
  std::vector<std::string> Kinds() const {
    std::vector<std::string> s;
    for (const TGot& g : Got) s.push_back(Str(g));
    return s;
  }
  TQueldaPtr Root;
  std::vector<TGot> Got;
  std::vector<TOnScreen*> Screens;
};

// An item that counts its steps.
class TStepper : public TQuelda {
public:
  using TQuelda::TQuelda;
  // Counts calls only; a test reads Steps to see whether an input handler went on to step the
  // tree.
  bool Step() override {
    ++Steps;
    return true;
  }
  int Steps = 0;
};

enum class TAct { Down, Move, Up };
struct TInput {
  TAct Act;
  TMouseButton Button;
  // Button and key state as handed to the box along with the event. In the tables a press already
  // includes its own button, while a release no longer does: a plain left release passes 0.
  uint8_t Shift;
};

// Calls the paint box, not the screen, so each input passes through the handlers the screen has
// attached to the box. Button is ignored for a move, which is why the tables give None there.
void Drive(TPaintBoxEx& Box, const TInput& In, int32_t X = 10, int32_t Y = 20) {
  switch (In.Act) {
    case TAct::Down: Box.MouseDown(In.Button, In.Shift, X, Y); break;
    case TAct::Move: Box.MouseMove(In.Shift, X, Y); break;
    case TAct::Up: Box.MouseUp(In.Button, In.Shift, X, Y); break;
  }
}

// Expected text for a message from the mouse: pressure is fixed at 1.0, and the point can be zero
// because Str does not print it. Going through Str keeps expected and recorded text in the same
// format.
std::string K(uint8_t Kind, bool S, bool P, uint8_t Shift) { return Str(TGot{Kind, S, P, 1.0f, Shift, 0, 0}); }

} // namespace

TEST(SimpleQueldePbox, MouseSequencesReachTheItemsWithKindsFlagsAndTheMousePressure) {
  constexpr TMouseButton L = TMouseButton::Left, R = TMouseButton::Right, M = TMouseButton::Middle,
                         N = TMouseButton::None;
  struct Case {
    const char* Name;
    std::vector<TInput> Inputs;
    // May be longer or shorter than Inputs. A second left press yields two messages, the missing
    // release and then the new press, both with the second press's shift state. A left press
    // during a right press yields none, and the left release after it ends the recorded right
    // press: kind 4 with ssRight.
    std::vector<std::string> Expect;
    // 0 is no recorded press, 1 a primary one and 2 a secondary one. It is not a mask of held
    // buttons: a press with both held leaves 2, so the press itself carries both flags but the
    // next move only the secondary one.
    uint8_t ButtonState;  // after the last input
  } cases[] = {
      {"right press, release, move",
       {{TAct::Down, R, ssRight}, {TAct::Up, R, 0}, {TAct::Move, N, 0}},
       {K(3, true, false, ssRight), K(4, true, false, 0), K(1, false, false, 0)},
       0},
      {"left press, drag, release, move",
       {{TAct::Down, L, ssLeft}, {TAct::Move, N, ssLeft}, {TAct::Up, L, 0}, {TAct::Move, N, ssShift}},
       {K(0, false, true, ssLeft), K(1, false, true, ssLeft), K(2, false, true, 0), K(1, false, false, ssShift)},
       0},
      {"two left presses: the missing release first",
       {{TAct::Down, L, ssLeft}, {TAct::Down, L, ssLeft | ssDouble}},
       {K(0, false, true, ssLeft), K(2, false, true, ssLeft | ssDouble), K(0, false, true, ssLeft | ssDouble)},
       1},
      {"two right presses: the missing release first",
       {{TAct::Down, R, ssRight}, {TAct::Down, R, ssRight}},
       {K(3, true, false, ssRight), K(4, true, false, ssRight), K(3, true, false, ssRight)},
       2},
      {"both buttons held at a press: a secondary press",
       {{TAct::Down, L, ssLeft | ssRight}, {TAct::Move, N, ssLeft | ssRight}},
       {K(3, true, true, ssLeft | ssRight), K(1, true, false, ssLeft | ssRight)},
       2},
      {"a left press while a right press is held is not delivered",
       {{TAct::Down, R, ssRight}, {TAct::Down, L, ssRight | ssLeft}, {TAct::Up, L, ssRight}},
       {K(3, true, false, ssRight), K(4, true, false, ssRight)},
       0},
      {"a release without a press is a move",
       {{TAct::Up, L, 0}},
       {K(1, false, false, 0)},
       0},
      {"another button: no flags, the kind as it was",
       {{TAct::Move, N, 0}, {TAct::Down, M, ssMiddle}, {TAct::Up, M, 0}},
       {K(1, false, false, 0), K(1, false, false, ssMiddle), K(1, false, false, 0)},
       0},
      {"another button while the left is held: its release, then a new left press",
       {{TAct::Down, L, ssLeft}, {TAct::Down, M, ssLeft | ssMiddle}},
       {K(0, false, true, ssLeft), K(2, false, true, ssLeft | ssMiddle), K(0, false, true, ssLeft | ssMiddle)},
       1},
  };
  for (const Case& c : cases) {
    // Root, box and screen are new for each case, because a press left recorded by one case would
    // change the kinds in the next.
    TRecordingRoot r;
    TPaintBoxEx box;
    box.SetBoxSize(200, 100);
    TPbox screen(&box);
    screen.SetRoot(r.Root.get());
    for (const TInput& in : c.Inputs) Drive(box, in);
    EXPECT_EQ(r.Kinds(), c.Expect) << c.Name;
    EXPECT_EQ(screen.Msg->ButtonState, c.ButtonState) << c.Name;
    for (TOnScreen* s : r.Screens) EXPECT_EQ(s, &screen) << c.Name;
  }
}

TEST(SimpleQueldePbox, PointsAreBoxPixelsMadeWorldAndMovesWaitWhileHeld) {
  TRecordingRoot r;
  TPaintBoxEx box;
  box.SetBoxSize(200, 100);
  TPbox screen(&box);
  screen.SetRoot(r.Root.get());
  // With fitting off, the zoom set next alone decides how box pixels map to world units.
  screen.FitMode = 0;
  screen.SetZoom(2);
  box.MouseDown(TMouseButton::Left, ssLeft, 31, 12);
  ASSERT_EQ(r.Got.size(), 1u);
  // At zoom 2 the pixel (31, 12) is the world point (15.5, 6); the half shows that the division is
  // not rounded to whole units.
  EXPECT_EQ(r.Got[0].X, 15.5);
  EXPECT_EQ(r.Got[0].Y, 6);

  // A move during the hold is dropped, not queued: after the hold ends, the next move raises the
  // count from 1 to 2, not to 3.
  screen.Msg->MoveHold = true;
  box.MouseMove(ssLeft, 40, 40);
  EXPECT_EQ(r.Got.size(), 1u);
  screen.Msg->MoveHold = false;
  box.MouseMove(ssLeft, 40, 40);
  EXPECT_EQ(r.Got.size(), 2u);

  // Every handler steps the tree, unless told not to.
  auto* stepper = r.Root->NewChild<TStepper>("");
  box.MouseMove(ssLeft, 41, 40);
  box.MouseUp(TMouseButton::Left, 0, 41, 40);
  box.MouseDown(TMouseButton::Right, ssRight, 41, 40);
  // One step each for the move, the release and the right press made since the stepper was added.
  EXPECT_EQ(stepper->Steps, 3);
  screen.StepOnInput = false;
  box.MouseUp(TMouseButton::Right, 0, 41, 40);
  EXPECT_EQ(stepper->Steps, 3);
}

TEST(SimpleQueldePbox, TheTabletsFirstPacketGivesPointAndPressureAndTheQueueIsDrained) {
  TFakeTablet tablet;
  // The box takes ownership of the host below; this raw pointer stays usable only while the box
  // lives.
  auto* host = new TFakeBoxHost(200, 100, &tablet);
  // Tablet packets carry desktop positions, so the window's origin has to be subtracted to get a
  // box point.
  host->OriginX = 100;
  host->OriginY = 50;
  TPaintBoxEx box{std::unique_ptr<IPaintBoxHost>(host)};
  TRecordingRoot r;
  TPbox screen(&box);
  screen.SetRoot(r.Root.get());
  ASSERT_TRUE(screen.Tablet->Available);
  EXPECT_TRUE(screen.Tablet->Enabled);
  EXPECT_TRUE(tablet.Enabled);

  // Only the first packet counts. Its point (130.5, 70.25) less the origin (100, 50) is (30.5,
  // 20.25), finer than the mouse's (30, 20). The other two are discarded, so they cannot turn up
  // in a later event.
  tablet.Put(130.5, 70.25, 0.5);
  tablet.Put(131, 71, 0.9);
  tablet.Put(132, 72, 0.1);
  box.MouseDown(TMouseButton::Left, ssLeft, 30, 20);
  ASSERT_EQ(r.Got.size(), 1u);
  EXPECT_EQ(r.Got[0].X, 30.5);
  EXPECT_EQ(r.Got[0].Y, 20.25);
  EXPECT_FLOAT_EQ(r.Got[0].Pressure, 0.5f);
  EXPECT_TRUE(r.Got[0].Primary);
  EXPECT_TRUE(tablet.Queue.empty());

  // No packet: the mouse's point and pressure.
  box.MouseMove(ssLeft, 33, 22);
  EXPECT_EQ(r.Got[1].X, 33);
  EXPECT_EQ(r.Got[1].Pressure, 1.0f);

  // Packets that cannot give a pressure give the mouse's; a point that is
  // not a number keeps the mouse's.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    // Pressure is scaled from Min..Max to 0..1, so 512 in 0..1023 gives about 0.5005, and -7 in
    // 0..1 is held at 0. An empty range (5..5), a reversed one (1..0) or a pressure that is not a
    // number falls back to 1.
    double X, Pressure, Min, Max;
    double ExpectX;
    float ExpectPressure;
  } cases[] = {
      {140, 512, 0, 1023, 40, 512.0f / 1023.0f},
      {140, 5, 5, 5, 40, 1.0f},
      {140, 0.5, 1, 0, 40, 1.0f},
      {140, nan, 0, 1, 40, 1.0f},
      {nan, 0.25, 0, 1, 34, 0.25f},
      {140, -7, 0, 1, 40, 0.0f},
  };
  for (const Case& c : cases) {
    tablet.Put(c.X, 60, c.Pressure, c.Min, c.Max);
    // The mouse is sent at 34 while a usable packet at 140 means 40, so the X an item gets tells
    // which source was taken. Point and pressure are judged apart: the packet without a valid X
    // still supplies its 0.25.
    box.MouseMove(ssLeft, 34, 22);
    const TGot& g = r.Got.back();
    EXPECT_EQ(g.X, c.ExpectX) << c.Pressure;
    EXPECT_FALSE(std::isnan(g.Pressure)) << c.Pressure;
    EXPECT_FLOAT_EQ(g.Pressure, c.ExpectPressure) << c.Pressure;
  }

  // Closing the tablet goes back to the mouse.
  screen.Tablet->SetEnabled(false);
  // Were this packet still read, X would be 50 and the pressure 0.3.
  tablet.Put(150, 60, 0.3);
  box.MouseUp(TMouseButton::Left, 0, 35, 22);
  EXPECT_EQ(r.Got.back().X, 35);
  EXPECT_EQ(r.Got.back().Pressure, 1.0f);
}

TEST(SimpleQueldePbox, WithoutATabletEveryMessageHasTheMousePressure) {
  TFakeTablet silent;
  silent.Answers = false;
  // A packet that would be noticed if it were read: its pressure is 0.2 and its point differs from
  // the mouse's.
  silent.Put(1, 1, 0.2);
  TPaintBoxEx box{std::make_unique<TFakeBoxHost>(100, 100, &silent)};
  TRecordingRoot r;
  TPbox screen(&box);
  screen.SetRoot(r.Root.get());
  EXPECT_FALSE(screen.Tablet->Available);
  const TInput inputs[] = {{TAct::Move, TMouseButton::None, 0},   {TAct::Down, TMouseButton::Left, ssLeft},
                           {TAct::Move, TMouseButton::None, ssLeft}, {TAct::Down, TMouseButton::Left, ssLeft},
                           {TAct::Up, TMouseButton::Left, 0},        {TAct::Down, TMouseButton::Right, ssRight},
                           {TAct::Up, TMouseButton::Right, 0},       {TAct::Down, TMouseButton::Middle, ssMiddle}};
  for (const TInput& in : inputs) Drive(box, in, 5, 6);
  // Eight inputs give nine messages, since the second left press sends a release before its own
  // press.
  ASSERT_EQ(r.Got.size(), 9u);  // one press closed a press still recorded
  for (const TGot& g : r.Got) {
    EXPECT_EQ(g.Pressure, 1.0f) << Str(g);
    EXPECT_EQ(g.X, 5);
  }
  // The packet is still queued, so an unavailable tablet is not even drained.
  EXPECT_EQ(silent.Queue.size(), 1u);
}

TEST(SimpleQueldePbox, WhatIsPaintedIsShownThroughTheFrameAndFollowsResizeAndScroll) {
  auto* host = new TFakeBoxHost(40, 30);
  TPaintBoxEx box{std::unique_ptr<IPaintBoxHost>(host)};
  TPbox screen(&box);
  screen.FitMode = 0;
  screen.SetBackColor(0x0000FF);
  TQueldaPtr root = MakeRoot(30, 20, 0x00FF00);
  screen.SetRoot(root.get());
  // The client rectangle reaches one pixel past the 40 x 30 screen on every side.
  EXPECT_EQ(screen.GetClientRect(), (TRect{-1, -1, 41, 31}));

  // The window's resize sizes the screen and shows the root on the
  // background colour.
  host->Resize(50, 25);
  EXPECT_EQ(screen.Width, 50);
  EXPECT_EQ(screen.Height, 25);
  // A reference to the box's own frame, not a copy, so the checks below see each later paint,
  // scroll and resize through it.
  const TPixelMapRGB& f = box.Frame();
  ASSERT_EQ(f.Width(), 50);
  EXPECT_EQ(f.GetPixelRGB(0, 0), 0x00FF00u);
  // The root covers 0..29 by 0..19, so this is its last pixel; (45, 5) lies to its right and (5,
  // 22) below it, both on the background.
  EXPECT_EQ(f.GetPixelRGB(29, 19), 0x00FF00u);
  EXPECT_EQ(f.GetPixelRGB(45, 5), 0x0000FFu);
  EXPECT_EQ(f.GetPixelRGB(5, 22), 0x0000FFu);
  ASSERT_FALSE(host->Updates.empty());
  // Update rectangles include their right and bottom edges, so the largest valid values for a 50 x
  // 25 window are 49 and 24.
  for (const TRect& u : host->Updates) {
    EXPECT_GE(u.Left, 0);
    EXPECT_LE(u.Right, 49);
    EXPECT_LE(u.Bottom, 24);
  }

  // A change of an item is presented into the frame and shown.
  host->Updates.clear();
  TQuelda* spot = AddBox(root, 4, 3, 2, 2, 0xFF0000);
  spot->SetOpacity(1);
  spot->Refresh();
  EXPECT_EQ(f.GetPixelRGB(4, 3), 0xFF0000u);
  EXPECT_EQ(f.GetPixelRGB(5, 4), 0xFF0000u);
  EXPECT_EQ(f.GetPixelRGB(6, 5), 0x00FF00u);
  ASSERT_FALSE(host->Updates.empty());
  bool covered = false;
  // One update has to hold the whole spot, columns 4..5 and rows 3..4, with the edges counted as
  // inside.
  for (const TRect& u : host->Updates) covered |= u.Left <= 4 && u.Right >= 5 && u.Top <= 3 && u.Bottom >= 4;
  EXPECT_TRUE(covered);

  // A scroll moves the shown pixels within the frame: what was at (4, 3)
  // is at (7, 5), and that part of the window is shown again.
  host->Updates.clear();
  // The scroll changes the frame in place, so the old pixels must be copied first to have
  // something to compare with.
  TPixelMapRGB before;
  before.SetSize(50, 25);
  before.CopyBitsFrom(f);
  // Both rectangles are 47 x 23 with edges included, and the shift is (3, 2): the pixel at (46,
  // 22) ends at (49, 24).
  screen.ScrollBits(TRect{0, 0, 46, 22}, TRect{3, 2, 49, 24});
  EXPECT_EQ(f.GetPixelRGB(7, 5), 0xFF0000u);
  EXPECT_EQ(f.GetPixelRGB(49, 24), before.GetPixelRGB(46, 22));
  EXPECT_EQ(host->Updates, std::vector<TRect>{(TRect{3, 2, 49, 24})});

  // An unchanged size keeps what is shown.
  host->Updates.clear();
  screen.Resync();
  EXPECT_TRUE(host->Updates.empty());
  EXPECT_EQ(screen.DirtyRect, TOnScreen::EmptyDirty);

  // The screen asks the window for its size when it takes another one.
  screen.SetSize(64, 48);
  EXPECT_EQ(host->SizeRequests.back(), (TPoint{64, 48}));
  EXPECT_EQ(f.Width(), 64);

  // Showing the window refreshes the root.
  host->Updates.clear();
  box.Shown();
  EXPECT_FALSE(host->Updates.empty());

  // Down and up again, the frame's memory kept where it has room: each
  // frame shows the root on the background colour and nothing else.
  for (const TPoint size : {TPoint{30, 12}, TPoint{50, 25}, TPoint{44, 26}, TPoint{70, 40}}) {
    host->Resize(size.X, size.Y);
    ASSERT_EQ(f.Width(), size.X);
    ASSERT_EQ(f.Height(), size.Y);
    for (int32_t y = 0; y < size.Y; ++y)
      for (int32_t x = 0; x < size.X; ++x)
        ASSERT_EQ(f.GetPixelRGB(x, y), x >= 4 && x <= 5 && y >= 3 && y <= 4 ? 0xFF0000u
                                       : x < 30 && y < 20                   ? 0x00FF00u
                                                                            : 0x0000FFu)
            << size.X << " x " << size.Y << " at " << x << ", " << y;
  }
}

TEST(SimpleQueldePbox, BoxExPassesItsEventsOnAfterTheItemsAndLeavingClearsTheHover) {
  auto control = std::make_unique<TFakeControlHost>(120, 80);
  TPboxEx screen(*control);
  ASSERT_EQ(control->Boxes->size(), 1u);
  TFakeBoxHost* window = control->Boxes->front();
  // The window reports to the screen's paint box, so events sent to this listener below take the
  // whole path from window to items.
  EXPECT_EQ(window->Listener, screen.PaintBox);
  screen.FitMode = 0;
  screen.Resync();

  TQueldaPtr root = MakeRoot(120, 80, 0xFFFFFF);
  screen.SetRoot(root.get());
  std::vector<std::string> log;
  TQuelda* item = AddBox(root, 10, 10, 20, 20, 0x123456);
  item->OnPointing = [&](TQuelda*, TPoint, TPointF, TPointingMsg* M) { log.push_back("item " + std::to_string(M->Kind)); };
  item->OnEnter = [&](TQuelda*) { log.push_back("item enter"); };
  item->OnLeave = [&](TQuelda*) { log.push_back("item leave"); };
  screen.OnMouseEnter = [&](TPboxEx* S) {
    EXPECT_EQ(S, &screen);
    log.push_back("enter");
  };
  screen.OnMouseLeave = [&](TPboxEx* S) {
    // The hover is already cleared when the screen's own leave handler runs, so that handler sees
    // no item under the pointer.
    EXPECT_EQ(S->HoverItem, nullptr);
    log.push_back("leave");
  };
  screen.OnMouseDown = [&](TPboxEx*, TMouseButton B, uint8_t, int32_t X, int32_t) {
    log.push_back("down " + std::to_string(int(B)) + " " + std::to_string(X));
  };
  screen.OnMouseMove = [&](TPboxEx*, uint8_t, int32_t X, int32_t) { log.push_back("move " + std::to_string(X)); };
  screen.OnMouseUp = [&](TPboxEx*, TMouseButton, uint8_t, int32_t X, int32_t) { log.push_back("up " + std::to_string(X)); };

  // One event object is reused, so the release keeps the Left button set for the press.
  TPointerEvent e;
  window->Listener->PointerEnter();
  e.Kind = TPointerKind::Move;
  e.X = 15;
  e.Y = 15;
  window->Listener->PointerEvent(e);
  e.Kind = TPointerKind::Press;
  e.Button = TMouseButton::Left;
  e.Shift = ssLeft;
  window->Listener->PointerEvent(e);
  e.Kind = TPointerKind::Release;
  e.Shift = 0;
  window->Listener->PointerEvent(e);
  window->Listener->PointerLeave();
  // For each pointer event the item is called before the screen's handler. The first move at (15,
  // 15) also enters the item, which comes before its move message; on leaving, the item hears
  // first and the screen last.
  EXPECT_EQ(log, (std::vector<std::string>{"enter", "item enter", "item 1", "move 15", "item 0", "down 1 15", "item 2",
                                           "up 15", "item leave", "leave"}));
  EXPECT_EQ(screen.HoverItem, nullptr);

  // The control's resize reaches the aligned box and the screen.
  screen.PaintBox->AlignToClient();
  control->Resize(90, 60);
  EXPECT_EQ(screen.Width, 90);
  EXPECT_EQ(screen.PaintBox->Frame().Height(), 60);
}

TEST(SimpleQueldePbox, AViewportFreedByAnItemDuringItsOwnEventStopsThere) {
  // The plain screen works on a box the test owns, while TPboxEx owns its box and window, so
  // deleting it destroys them in the middle of the event.
  for (const bool ex : {false, true}) {
    bool windowGone = false;
    auto* host = new TFakeBoxHost(100, 100);
    host->Gone = &windowGone;
    // Declared before the screen so that in the plain case the box outlives it; with TPboxEx it
    // stays null.
    std::unique_ptr<TPaintBoxEx> box;
    std::unique_ptr<TPbox> screen;
    if (ex) {
      screen = std::make_unique<TPboxEx>(std::unique_ptr<IPaintBoxHost>(host));
    } else {
      box = std::make_unique<TPaintBoxEx>(std::unique_ptr<IPaintBoxHost>(host));
      screen = std::make_unique<TPbox>(box.get());
    }
    // Fetched now because screen is null after the press. With TPboxEx this pointer dangles once
    // MouseDown returns, so later calls go through box instead.
    TPaintBoxEx* pb = screen->PaintBox;
    TQueldaPtr root = MakeRoot(100, 100, 0);
    screen->SetRoot(root.get());
    int calls = 0;
    root->OnPointing = [&](TQuelda*, TPoint, TPointF, TPointingMsg*) {
      ++calls;
      // Deletes the screen while its own mouse handler is still on the call stack.
      screen.reset();
    };
    auto* stepper = root->NewChild<TStepper>("");
    pb->MouseDown(TMouseButton::Left, ssLeft, 1, 1);
    EXPECT_EQ(screen, nullptr);
    EXPECT_EQ(calls, 1);
    // Stepping comes after the items are served, so a count of 0 shows that the handler ended once
    // its screen was gone.
    EXPECT_EQ(stepper->Steps, 0);
    EXPECT_EQ(windowGone, ex);  // TPboxEx's own box and window go with it
    // The root belongs to the test and survives; the screen has to detach itself from it when
    // destroyed.
    EXPECT_EQ(root->Screen, nullptr);
    if (!ex) {
      EXPECT_EQ(box->OnMouseDown, nullptr);  // the box's events were given back
      box->MouseUp(TMouseButton::Left, 0, 1, 1);
    }
  }
}

TEST(SimpleQueldePbox, APopUpMenuOpensWhereThePointerIsOnTheDesktop) {
  TFakeCursors cursors;
  auto* host = new TFakeBoxHost(200, 100);
  host->OriginX = 300;
  host->OriginY = 40;
  TPboxEx screen{std::unique_ptr<IPaintBoxHost>(host)};
  screen.FitMode = 0;
  TQueldaPtr root = MakeRoot(200, 100, 0);
  screen.SetRoot(root.get());
  TQuelda* item = AddBox(root, 10, 10, 50, 50, 0);
  // Owned by items from the next line on; the raw pointer is kept to read what was shown.
  auto* menu = new TFakeMenu;
  TItemMenu items{std::unique_ptr<PopupMenu::TMenu>(menu)};
  TPopUpMenuOp op(screen.PaintBox, &items);
  item->SetSecondaryOp(&op);
  screen.PaintBox->MouseDown(TMouseButton::Right, ssRight, 20, 30);
  screen.PaintBox->MouseUp(TMouseButton::Right, 0, 25, 33);
  ASSERT_EQ(menu->Shown.size(), 1u);
  // The menu opens at the release: (25, 33) plus the window origin (300, 40) is (325, 73), where
  // the press would have given (320, 70).
  EXPECT_EQ(menu->Shown[0].X, 325);
  EXPECT_EQ(menu->Shown[0].Y, 73);
  // The menu's tag names the item that was clicked, so a menu shared by several items can tell
  // which one it was opened for.
  EXPECT_EQ(items.Tag.Get(), item);

  // A box without a window leaves the point as it is.
  TPaintBoxEx bare;
  int32_t x = 7, y = 8;
  bare.ClientToScreen(x, y);
  EXPECT_EQ(x, 7);
  EXPECT_EQ(y, 8);
}
