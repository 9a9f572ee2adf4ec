// The paint box driven with plain pointer events through a fake window: the
// two sets of mouse events and their order, the kept point and state, the
// auto-repeat, enter and leave, the frame that follows the window's size,
// and handlers that fail or free the box.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/QldIoLog.h"
#include "items/PaintBoxEx.h"
#include "tests/items/FakeHost.h"
#include "tests/support/TestEnv.h"

using namespace PointerInput;

namespace {

// Fills only the fields the tests vary. WheelY keeps its default, which is why the wheel step
// below expects "wheel 0".
TPointerEvent Ev(TPointerKind Kind, TMouseButton Button, uint8_t Shift, double X, double Y) {
  TPointerEvent e;
  e.Kind = Kind;
  e.Button = Button;
  e.Shift = Shift;
  e.X = X;
  e.Y = Y;
  return e;
}

// The one-letter form used in the log lines. A value outside the enumerators drops out of the
// switch and reads "?".
const char* Name(TMouseButton B) {
  switch (B) {
    case TMouseButton::None: return "-";
    case TMouseButton::Left: return "L";
    case TMouseButton::Right: return "R";
    case TMouseButton::Middle: return "M";
    case TMouseButton::Other: return "O";
  }
  return "?";
}

// Binds every event of the box to a line in Log.
struct TEventLog {
  // The handlers stored in the box capture this, so the log must stay at its address and no event
  // may fire once it is gone. A test that assigns one of these events again loses its log line.
  explicit TEventLog(TPaintBoxEx& Box) {
    // Gives lines such as "down L 12 10,11": event, button, shift bits as a decimal number, point.
    // What is kept as a bare pointer, so pass string literals.
    auto btn = [this](const char* What) {
      return [this, What](TPaintBoxEx*, TMouseButton B, uint8_t S, int32_t X, int32_t Y) {
        Log.push_back(std::string(What) + " " + Name(B) + " " + std::to_string(S) + " " + std::to_string(X) + "," +
                      std::to_string(Y));
      };
    };
    auto move = [this](const char* What) {
      return [this, What](TPaintBoxEx*, uint8_t S, int32_t X, int32_t Y) {
        Log.push_back(std::string(What) + " " + std::to_string(S) + " " + std::to_string(X) + "," + std::to_string(Y));
      };
    };
    auto note = [this](const char* What) { return [this, What](TPaintBoxEx*) { Log.push_back(What); }; };
    Box.OnMouseDown = btn("down");
    Box.OnMouseUp = btn("up");
    Box.OnMouseMove = move("move");
    Box.OnMouseDownEx = btn("downEx");
    Box.OnMouseUpEx = btn("upEx");
    Box.OnMouseMoveEx = move("moveEx");
    Box.OnMouseEnter = note("enter");
    Box.OnMouseLeave = note("leave");
    Box.OnClick = note("click");
    Box.OnShow = note("show");
    Box.OnResize = note("resize");
    Box.OnMouseWheel = [this](TPaintBoxEx*, const TPointerEvent& E) {
      Log.push_back("wheel " + std::to_string(E.WheelY));
    };
  }
  std::vector<std::string> Log;
};

// Returns the whole log file, or an empty string when there is none yet. The error_code overload
// keeps a failed lookup from throwing. Since other lines may be present, callers search for their
// text instead of comparing.
std::string ReadLog() {
  std::error_code ec;
  if (!std::filesystem::exists(QldIo::LogFileName(), ec)) return std::string();
  return TestEnv::ReadFile(QldIo::LogFileName());
}

} // namespace

TEST(PaintBoxEx, PointerEventsFireTheFirstSetThenTheSecondAndKeepThePointAndState) {
  // The box takes ownership of the host; the raw pointer is kept for looking inside and is valid
  // only while the box lives.
  auto* host = new TFakeBoxHost(100, 50);
  TPaintBoxEx box{std::unique_ptr<IPaintBoxHost>(host)};
  TEventLog ev(box);
  // The box must have registered itself with the window, or nothing the window reports would reach
  // it.
  ASSERT_EQ(host->Listener, &box);

  // One event and what must hold right after it. The steps share one box, so each starts from the
  // state the previous one left, and reordering them changes the expected values. Shift bits add
  // up: ssLeft 8 + ssCtrl 4 = 12, ssRight 16 + ssLeft 8 = 24, ssDouble 64 + ssLeft 8 = 72.
  // Coordinates round down, not towards zero: -0.5 becomes -1 and 60.9 becomes 60. RightCaptured
  // outlasts the right release and is reset by the next left press.
  struct Step {
    TPointerEvent E;
    std::vector<std::string> Log;
    uint8_t Stat;
    int32_t X, Y;
    bool Captured, RightCaptured;
  } steps[] = {
      {Ev(TPointerKind::Move, TMouseButton::None, ssShift, 3.7, 4.2), {"move 1 3,4", "moveEx 1 3,4"}, ssShift, 3, 4,
       false, false},
      {Ev(TPointerKind::Press, TMouseButton::Left, ssLeft | ssCtrl, 10, 11),
       {"down L 12 10,11", "downEx L 12 10,11"}, ssLeft | ssCtrl, 10, 11, true, false},
      {Ev(TPointerKind::Move, TMouseButton::None, ssLeft, -0.5, 60.9), {"move 8 -1,60", "moveEx 8 -1,60"}, ssLeft, -1,
       60, true, false},
      // A release keeps the last point and state of the press and moves.
      {Ev(TPointerKind::Release, TMouseButton::Left, 0, 20, 21), {"up L 0 20,21", "upEx L 0 20,21"}, ssLeft, -1, 60,
       false, false},
      {Ev(TPointerKind::Press, TMouseButton::Right, ssRight | ssLeft, 5, 6), {"down R 24 5,6", "downEx R 24 5,6"},
       ssRight | ssLeft, 5, 6, true, true},
      // The left button goes up first: the box still holds the mouse.
      {Ev(TPointerKind::Release, TMouseButton::Left, ssRight, 5, 6), {"up L 16 5,6", "upEx L 16 5,6"},
       ssRight | ssLeft, 5, 6, true, true},
      {Ev(TPointerKind::Release, TMouseButton::Right, 0, 5, 6), {"up R 0 5,6", "upEx R 0 5,6"}, ssRight | ssLeft, 5,
       6, false, true},
      {Ev(TPointerKind::Press, TMouseButton::Left, ssLeft | ssDouble, 1, 2), {"down L 72 1,2", "downEx L 72 1,2"},
       ssLeft | ssDouble, 1, 2, true, false},
      {Ev(TPointerKind::Wheel, TMouseButton::None, 0, 1, 2), {"wheel 0"}, ssLeft | ssDouble, 1, 2, true, false},
  };
  int n = 0;
  for (const Step& s : steps) {
    // Cleared for each step, so the comparison sees the lines of this event alone, in order.
    ev.Log.clear();
    box.PointerEvent(s.E);
    EXPECT_EQ(ev.Log, s.Log) << "step " << n;
    EXPECT_EQ(box.MouseStat, s.Stat) << "step " << n;
    EXPECT_EQ(box.MouseX, s.X) << "step " << n;
    EXPECT_EQ(box.MouseY, s.Y) << "step " << n;
    EXPECT_EQ(box.HasCapture(), s.Captured) << "step " << n;
    EXPECT_EQ(box.RightCaptured, s.RightCaptured) << "step " << n;
    ++n;
  }

  // Enter and leave: the event first, then the flag.
  ev.Log.clear();
  // Starts true so that the check below also fails if the handler never runs.
  bool inAreaAtEnter = true;
  // Replaces the logging handler, so the log checked at the end holds "leave" without an "enter".
  box.OnMouseEnter = [&](TPaintBoxEx* B) { inAreaAtEnter = B->MouseInArea; };
  box.PointerEnter();
  EXPECT_FALSE(inAreaAtEnter);
  EXPECT_TRUE(box.MouseInArea);
  box.PointerLeave();
  EXPECT_FALSE(box.MouseInArea);
  EXPECT_EQ(ev.Log, std::vector<std::string>{"leave"});
}

TEST(PaintBoxEx, AutoRepeatAskedDuringAPressRepeatsTheLastMoveUntilTheRelease) {
  auto* host = new TFakeBoxHost(100, 50);
  TPaintBoxEx box{std::unique_ptr<IPaintBoxHost>(host)};
  TEventLog ev(box);

  // A press that does not ask for it starts no timer; a tick without the
  // mouse does nothing.
  box.PointerEvent(Ev(TPointerKind::Press, TMouseButton::Left, ssLeft, 4, 5));
  // Repeat on the fake window shows whether the box has asked for ticks; the test then calls the
  // ticks by hand, with no real timer.
  EXPECT_FALSE(host->Repeat);
  box.PointerEvent(Ev(TPointerKind::Release, TMouseButton::Left, 0, 4, 5));
  ev.Log.clear();
  box.Tick();
  EXPECT_TRUE(ev.Log.empty());

  // The request is made from inside the press handler, so the box has to look at AutoRepeat after
  // the handler has run.
  box.OnMouseDown = [](TPaintBoxEx* B, TMouseButton, uint8_t, int32_t, int32_t) { B->AutoRepeat = true; };
  box.PointerEvent(Ev(TPointerKind::Press, TMouseButton::Left, ssLeft | ssShift, 7, 8));
  EXPECT_TRUE(host->Repeat);
  EXPECT_TRUE(box.Repeating());
  // Moves the kept point and state on from the press: the ticks must repeat 9,10 with state 8, not
  // 7,8 with state 9.
  box.PointerEvent(Ev(TPointerKind::Move, TMouseButton::None, ssLeft, 9, 10));
  ev.Log.clear();
  box.RepeatTick();
  box.RepeatTick();
  EXPECT_EQ(ev.Log, (std::vector<std::string>{"move 8 9,10", "moveEx 8 9,10", "click", "move 8 9,10",
                                               "moveEx 8 9,10", "click"}));

  // A handler that fails in a tick is logged, and the tick ends there.
  box.OnClick = [](TPaintBoxEx*) { throw std::runtime_error("click went wrong"); };
  EXPECT_NO_THROW(box.Tick());
  EXPECT_NE(ReadLog().find("paint box: a repeat tick failed: click went wrong"), std::string::npos);

  box.PointerEvent(Ev(TPointerKind::Release, TMouseButton::Left, 0, 9, 10));
  EXPECT_FALSE(host->Repeat);
  // The release clears the request as well as the timer, so a handler must ask again at each
  // press.
  EXPECT_FALSE(box.AutoRepeat);
  ev.Log.clear();
  box.Tick();
  EXPECT_TRUE(ev.Log.empty());

  // Without a window the box keeps the same state.
  TPaintBoxEx bare;
  bare.OnMouseDown = [](TPaintBoxEx* B, TMouseButton, uint8_t, int32_t, int32_t) { B->AutoRepeat = true; };
  // Called directly, as there is no window to send the event. The right button can start the
  // repeat too.
  bare.MouseDown(TMouseButton::Right, ssRight, 1, 1);
  EXPECT_TRUE(bare.Repeating());
  bare.MouseUp(TMouseButton::Right, 0, 1, 1);
  EXPECT_FALSE(bare.Repeating());
}

TEST(PaintBoxEx, TheFrameFollowsTheWindowSizeAndShowsOnlyWhatLiesInside) {
  auto* host = new TFakeBoxHost(30, 20);
  TPaintBoxEx box{std::unique_ptr<IPaintBoxHost>(host)};
  TEventLog ev(box);
  EXPECT_EQ(box.Frame().Width(), 30);
  EXPECT_EQ(box.Frame().Height(), 20);
  // The last pixel of a 30 by 20 frame; a new box is filled with white.
  EXPECT_EQ(box.Frame().GetPixelRGB(29, 19), 0xFFFFFFu);
  EXPECT_EQ(host->Frame.Bits, box.Frame().Bits());
  EXPECT_EQ(host->Frame.RowBytes, 90u);  // blue, green, red: what the window widens

  box.Color = 0x123456;
  // The new size reaches the box through its listener. The box must then rebuild the frame, fill
  // it with Color and hand the window the new bits, or the window would go on showing the old
  // buffer.
  host->Resize(41, 7);
  EXPECT_EQ(ev.Log, std::vector<std::string>{"resize"});
  EXPECT_EQ(box.Width(), 41);
  EXPECT_EQ(box.Frame().Width(), 41);
  EXPECT_EQ(box.Frame().GetPixelRGB(40, 6), 0x123456u);
  EXPECT_EQ(host->Frame.Bits, box.Frame().Bits());
  EXPECT_EQ(host->Frame.Width, 41);
  // 41 pixels of 3 bytes make 123: rows are packed, not padded to a multiple of four.
  EXPECT_EQ(host->Frame.RowBytes, 123u);

  // Right and bottom are inclusive, so in a 41 by 7 frame this is cut to 0,3 to 40,6.
  box.ShowFrameRect(TRect{-5, 3, 100, 100});
  box.ShowFrameRect(TRect{50, 0, 60, 5});  // all outside
  EXPECT_EQ(host->Updates, std::vector<TRect>{(TRect{0, 3, 40, 6})});

  // Aligned, the window keeps its parent's size.
  box.SetBoxSize(10, 10);
  EXPECT_EQ(box.Width(), 10);
  box.AlignToClient();
  box.SetBoxSize(12, 12);
  EXPECT_EQ(box.Width(), 10);

  // Drops what the size changes above may have logged.
  ev.Log.clear();
  box.Shown();
  EXPECT_EQ(ev.Log, std::vector<std::string>{"show"});

  // A box without a window takes its size at once.
  TPaintBoxEx bare;
  bare.SetBoxSize(8, 9);
  EXPECT_EQ(bare.Width(), 8);
  EXPECT_EQ(bare.Frame().Height(), 9);
  // There is no window to update, so the call only has to return.
  bare.ShowFrameRect(TRect{0, 0, 7, 8});
  double x = 1, y = 1;
  EXPECT_FALSE(bare.ScreenOrigin(x, y));
  EXPECT_EQ(bare.TabletSource(), nullptr);
}

TEST(PaintBoxEx, AHandlerMayFreeTheBoxAndTheWindowGoesWithIt) {
  bool gone = false;
  auto* host = new TFakeBoxHost(10, 10);
  // The flag lives in the test, so it can still be read once the host is destroyed.
  host->Gone = &gone;
  auto box = std::make_unique<TPaintBoxEx>(std::unique_ptr<IPaintBoxHost>(host));
  int later = 0;
  box->OnMouseDown = [&](TPaintBoxEx*, TMouseButton, uint8_t, int32_t, int32_t) {
    // Asks for the repeat just before the box goes, so a box that went on to start its timer after
    // the handler would be using freed memory.
    box->AutoRepeat = true;
    // Frees the box while its PointerEvent is still running; nothing after this may touch the box
    // or host.
    box.reset();
  };
  // Counts calls of the second set, which must not fire once the first has freed the box.
  box->OnMouseDownEx = [&](TPaintBoxEx*, TMouseButton, uint8_t, int32_t, int32_t) { ++later; };
  box->PointerEvent(Ev(TPointerKind::Press, TMouseButton::Left, ssLeft, 1, 1));
  EXPECT_EQ(box, nullptr);
  EXPECT_TRUE(gone);
  EXPECT_EQ(later, 0);

  // A fault the window reports goes to the daily log.
  TPaintBoxEx other;
  // The first argument names the action and the second the reason; the log line joins them with
  // "failed:".
  other.Fault("mouse press", "no such item");
  EXPECT_NE(ReadLog().find("paint box: mouse press failed: no such item"), std::string::npos);
}
