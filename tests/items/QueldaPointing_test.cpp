/*
 * Sends presses, moves and releases through a TOnScreen into a small tree of items and compares
 * what ran with expected text. A TScene ties its items, operations and screen to one TEventLog, so
 * calls on different objects end up in one string, in the order they happened. The dispatch table
 * takes that string after every event; later tests free an item, the root or the screen from
 * inside a handler, throw from a leave, or drop the message's screen. Handlers refer back to the
 * scene, so a case builds its scene first, arms it next and then sends.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/QldIoLog.h"
#include "items/Quelda.h"
#include "tests/items/PointingKit.h"
#include "tests/support/TestEnv.h"

namespace {

// The scene of the dispatch tables, on a 200 x 100 screen at zoom 1:
//   a (10,10 40x40): primary P and secondary S operations, grabs the pointer
//   b (100,10 40x40): an OnPointing handler only
//   c (120,20 40x40): the same, after b and at b's z (wins where they meet)
//   d (150,60 30x30): no handler at all
//   e (60,60 30x30): P as its primary operation too
// An operation whose press step runs Do.
struct TDoOp : TPointingOp {
  // Left empty, the press step does nothing; the case that frees an item during an operation's
  // press fills it in.
  std::function<void()> Do;
  void BeginOp(TPoint, TPointF) override {
    if (Do) Do();
  }
  // The remaining steps log nothing, so this operation shows up in an expected text only through
  // what Do writes.
  void DragOp(TPoint, TPointF) override {}
  void EndOp(TPoint, TPointF) override {}
  void EnterOp() override {}
  void LeaveOp() override {}
};

// Member order matters: Log comes before the operations built on it, and root before screen, so
// the screen is destroyed while its root still stands. The handlers capture this, so a scene must
// stay where it was built.
struct TScene {
  TEventLog Log;
  TDoOp freeing;
  TLogOp P{Log, "P"};
  TLogOp S{Log, "S"};
  TQueldaPtr root = TQuelda::New<TLogItem>();
  TOnScreen screen;
  TMouseMsg msg;
  // Plain pointers into root's tree. After DeleteItem the field keeps the old address, so the
  // tests that free a look it up by name instead of reading through it.
  TLogItem* a = nullptr;
  TLogItem* b = nullptr;
  TLogItem* c = nullptr;
  TLogItem* d = nullptr;
  TLogItem* e = nullptr;

  // The order of the calls is the order of the siblings, which settles ties: b and c overlap from
  // (120,20) to (140,50), and c wins there because it is added later.
  TLogItem* Add(const char* Name, double X, double Y, double W, double H) {
    auto* q = root->NewChild<TLogItem>(std::string("name(") + Name + ");");
    q->SetPosF(X, Y);
    q->SetSizeF(W, H);
    q->Log = &Log;
    q->OnPress = [this](TQuelda* Sender) { Log.Add("press:" + NameOf(Sender)); };
    return q;
  }
  // Logs the message kind and the point inside the item: a move at (110,20) over b, which sits at
  // (100,10), reads "b.k1(10,10)". Kind 0 is a press, 1 a move, 2 a release.
  void Handler(TLogItem* Item) {
    Item->OnPointing = [this](TQuelda* Sender, TPoint Pt, TPointF, TPointingMsg* Msg) {
      Log.Add(NameOf(Sender) + ".k" + std::to_string(Msg->Kind) + PointText(Pt));
    };
  }

  TScene() {
    root->Name = "root";
    root->SetSize(200, 100);
    // The cast holds because root is created as a TLogItem above.
    static_cast<TLogItem*>(root.get())->Log = &Log;
    a = Add("a", 10, 10, 40, 40);
    a->SetOps(&P, &S);
    // Only a grabs, so a drag begun on it stays with it, while one begun on b goes to whatever
    // lies under the pointer.
    a->GrabsPointer = true;
    b = Add("b", 100, 10, 40, 40);
    Handler(b);
    c = Add("c", 120, 20, 40, 40);
    Handler(c);
    d = Add("d", 150, 60, 30, 30);
    e = Add("e", 60, 60, 30, 30);
    e->SetPrimaryOp(&P);
    screen.FitMode = 0;
    screen.SetRoot(root.get());
    screen.SetSize(200, 100);
    // Shows where the target is settled among the steps: after enter and leave, before the press.
    // A message that goes to the capturing item logs no target at all.
    screen.OnTarget = [this](TOnScreen*, TQuelda* Item, TPointingMsg*) { Log.Add("target:" + NameOf(Item)); };
    msg.Screen = &screen;
  }
};

// A null setup leaves the scene as built. In hover and captured, "nil" means no item.
struct TDispatchCase {
  const char* what;
  std::function<void(TScene&)> setup;
  std::vector<TEv> events;
  std::vector<std::string> logs;  // one per event
  const char* hover;
  const char* captured;
};

} // namespace

// Press, move and release sequences through the screen: which item gets
// each message, in which order the steps run, who holds the capture and
// who hovers.
TEST(QueldaPointing, DispatchOrderCaptureAndHover) {
  // Logged points are relative to the receiving item, even outside it: a starts at (10,10), so a
  // captured drag to (110,20) reads (100,10). At zoom 2, screen 61 is world 30.5, which is 20.5
  // inside a and is logged as 20.
  const std::vector<TDispatchCase> cases = {
      {"an item that grabs keeps the moves and the release; the next plain move goes to the item under the pointer",
       nullptr,
       {Press(20, 20), Drag(110, 20), Release(110, 20), Move(110, 20)},
       {"P:a.enter enter:a target:a press:a P:a.begin(10,10)", "P:a.drag(100,10)", "P:a.end(100,10)",
        "enter:b P:a.leave leave:a target:b b.k1(10,10)"},
       "b", "nil"},
      {"an item that does not grab loses the drag; equal z goes to the later item",
       nullptr,
       {Press(110, 20), Drag(130, 30), Release(130, 30)},
       {"enter:b target:b press:b b.k0(10,10)", "enter:c leave:b target:c c.k1(10,10)", "target:c c.k2(10,10)"},
       "c", "nil"},
      {"a secondary press goes to the secondary operation only; a primary release with the secondary held reaches "
       "none",
       nullptr,
       {RPress(20, 20), TEv{1, 25, 25, true, true}, TEv{2, 25, 25, false, true}, RRelease(30, 30), Move(30, 30)},
       {"P:a.enter enter:a target:a press:a S:a.begin(10,10)", "S:a.drag(15,15)", "", "S:a.end(20,20)", "target:a"},
       "a", "nil"},
      {"the capture holds while the button is down",
       nullptr,
       {Press(20, 20), Drag(170, 70)},
       {"P:a.enter enter:a target:a press:a P:a.begin(10,10)", "P:a.drag(160,60)"},
       "a", "a"},
      {"an item without handlers is passed over; hovering the root enters nothing, leaving it calls only the "
       "new item's enter",
       nullptr,
       {Move(160, 70), Move(20, 20), Move(70, 70), Move(160, 70)},
       {"target:root", "P:a.enter enter:a target:a", "P:e.enter enter:e P:a.leave leave:a target:e",
        "P:e.leave leave:e target:root"},
       "root", "nil"},
      {"the screen's word overrules a refusal",
       [](TScene& S) {
         // d refuses and has no handler either, yet Accept set to true wins. For other items
         // Accept is left as it came, so their own answer stands.
         S.d->OnRefusePointing = [](TQuelda*) { return true; };
         S.screen.OnAcceptPointing = [&S](TQuelda* Item, TPointF, bool& Accept, TPointingMsg*) {
           if (Item == S.d) Accept = true;
         };
       },
       {Move(160, 70)},
       {"enter:d target:d"},
       "d", "nil"},
      {"the screen's word also refuses: a refused item is passed over for the one below",
       [](TScene& S) {
         // The point (130,30) lies in both b and c. Without the refusal c would take it, being the
         // later one.
         S.screen.OnAcceptPointing = [&S](TQuelda* Item, TPointF, bool& Accept, TPointingMsg*) {
           if (Item == S.c) Accept = false;
         };
       },
       {Move(130, 30)},
       {"enter:b target:b b.k1(30,20)"},
       "b", "nil"},
      {"a press handler forces the target; moves are hit-tested again",
       [](TScene& S) {
         // The press at (20,20) lies over a but is sent to b, hence (20-100, 20-10) = (-80,10).
         // The force lasts for that one message: the release finds a again, which gets an end
         // without a begin.
         S.screen.OnPressed = [&S](TOnScreen* Sender, TPointingMsg*) {
           S.Log.Add("pressed");
           Sender->ForcedTarget = S.b;
         };
       },
       {Press(20, 20), Release(20, 20)},
       {"pressed enter:b target:b press:b b.k0(-80,10)", "P:a.enter enter:a leave:b target:a P:a.end(10,10)"},
       "a", "nil"},
      {"at zoom 2 the screen point is halved into world units",
       [](TScene& S) { S.screen.SetZoom(2); },
       {Press(40, 40), Drag(61, 61)},
       {"P:a.enter enter:a target:a press:a P:a.begin(10,10)", "P:a.drag(20,20)"},
       "a", "a"},
  };
  for (const TDispatchCase& c : cases) {
    SCOPED_TRACE(c.what);
    TScene s;
    if (c.setup) c.setup(s);
    // A missing log entry would make the loop below read past the end of logs.
    ASSERT_EQ(c.events.size(), c.logs.size());
    for (size_t i = 0; i < c.events.size(); ++i) {
      Send(s.screen, s.msg, c.events[i]);
      EXPECT_EQ(s.Log.Take(), c.logs[i]) << "event " << i;
      EXPECT_EQ(s.msg.Root, s.root.get());
    }
    EXPECT_EQ(NameOf(s.screen.HoverItem), c.hover);
    EXPECT_EQ(NameOf(s.msg.Captured), c.captured);
    // A capture is linked from both sides, the message naming the item and the item naming the
    // message.
    if (s.msg.Captured) {
      EXPECT_EQ(s.msg.Captured->CaptureMsg, &s.msg);
    }
  }
}

TEST(QueldaPointing, PressPointHoverFlagsAndMessageConversions) {
  TScene s;
  Send(s.screen, s.msg, Press(23, 17));
  EXPECT_EQ(s.a->PressPoint, (TPoint{13, 7}));
  EXPECT_EQ(s.a->PressPointF, (TPointF{13, 7}));
  EXPECT_EQ(s.P.StartPt, (TPoint{13, 7}));
  EXPECT_TRUE(s.a->Hover);
  EXPECT_EQ(s.a->HoverScreen, &s.screen);
  // The release must come first: while a holds the capture, the move would go to a and its hover
  // would not end.
  Send(s.screen, s.msg, Release(23, 17));
  Send(s.screen, s.msg, Move(110, 20));
  EXPECT_FALSE(s.a->Hover);
  EXPECT_EQ(s.a->HoverScreen, nullptr);
  EXPECT_TRUE(s.b->Hover);

  // Reset ends a capture and clears what a press left.
  Send(s.screen, s.msg, Press(20, 20));
  ASSERT_EQ(s.msg.Captured, s.a);
  s.msg.ContextText = "x";
  s.msg.ButtonState = 1;
  s.msg.Reset();
  EXPECT_EQ(s.msg.Captured, nullptr);
  EXPECT_EQ(s.a->CaptureMsg, nullptr);
  EXPECT_EQ(s.msg.Pressure, -1.0f);
  EXPECT_EQ(s.msg.ButtonState, 0);
  EXPECT_EQ(s.msg.Kind, 0);

  TPointingMsg m;
  m.SetPointF(false, true, 10.5, -3.25);
  // Dividing by zero leaves the point as it was.
  m.DivideBy(0);
  EXPECT_EQ(m.XF, 10.5);
  EXPECT_EQ(m.X, 10);  // halves to even
  m.DivideBy(2);
  EXPECT_EQ(m.XF, 5.25);
  EXPECT_EQ(m.Y, -2);
  // The screen point keeps the rounded value from before the division: 10.5 gives 10 and -3.25
  // gives -3.
  EXPECT_EQ(m.ScreenX, 10);
  EXPECT_EQ(m.ScreenY, -3);
}

// Whatever a handler frees on its way (the item it runs for, the screen),
// dispatch stops there and touches nothing of it again; the sanitizers
// check every read.
TEST(QueldaPointing, HandlersThatFreeWhatTheyRunFor) {
  struct TCase {
    const char* what;
    std::function<void(TScene&)> arm;
    TEv event;
    const char* log;
  };
  // Logs Word, then frees a.
  auto logThenFree = [](TScene& S, std::string Word) {
    // The word is logged before the item goes, because freeing a hovered item logs its leave,
    // which the expected texts show after the word.
    return [&S, Word] {
      S.Log.Add(Word);
      // Keep this last: the freed item may own the very handler that is running, along with its
      // captures.
      TQuelda::DeleteItem(S.a);
    };
  };
  const std::vector<TCase> cases = {
      {"OnPress",
       [&](TScene& S) { S.a->OnPress = [f = logThenFree(S, "press")](TQuelda*) { f(); }; },
       Press(20, 20), "P:a.enter enter:a target:a press P:a.leave leave:a"},
      {"an operation's press step",
       [&](TScene& S) {
         // "pointing" is missing from the expected text, which proves that dispatch ends once the
         // operation has freed the item.
         S.a->OnPointing = [&S](TQuelda*, TPoint, TPointF, TPointingMsg*) { S.Log.Add("pointing"); };
         S.freeing.Do = logThenFree(S, "free");
         S.a->SetSecondaryOp(&S.freeing);
       },
       RPress(20, 20), "P:a.enter enter:a target:a press:a free P:a.leave leave:a"},
      {"OnTarget",
       [&](TScene& S) {
         S.screen.OnTarget = [&S, f = logThenFree(S, "target:a")](TOnScreen*, TQuelda* Item, TPointingMsg*) {
           // The follow-up move raises OnTarget again, for b. Without this check the handler would
           // delete a second time through a stale pointer.
           if (Item == S.a) f();
         };
       },
       Press(20, 20), "P:a.enter enter:a target:a P:a.leave leave:a"},
      {"the item's enter",
       [&](TScene& S) { S.a->OnEnter = [f = logThenFree(S, "in")](TQuelda*) { f(); }; },
       Press(20, 20), "P:a.enter in"},
      {"the screen's press handler frees the screen's root",
       [&](TScene& S) {
         S.screen.OnPressed = [&S](TOnScreen*, TPointingMsg*) {
           S.Log.Add("pressed");
           S.root.reset();
         };
       },
       Press(20, 20), "pressed"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    {
      TScene s;
      c.arm(s);
      Send(s.screen, s.msg, c.event);
      EXPECT_EQ(s.Log.Take(), c.log);
      // a grabs the pointer, so a capture surviving here would point at a freed item.
      EXPECT_EQ(s.msg.Captured, nullptr);
      // Null in the case that frees the root; there is no scene left to send to.
      if (s.root) {
        EXPECT_EQ(s.root->FindByName("a"), nullptr);
        // The next message finds the scene whole.
        Send(s.screen, s.msg, Move(110, 20));
        EXPECT_EQ(NameOf(s.screen.HoverItem), "b");
      }
    }
  }
}

// A screen freed by its own handler (a view closed from a press): dispatch
// stops without touching it.
TEST(QueldaPointing, ScreenFreedByItsHandler) {
  TEventLog log;
  TQueldaPtr root = TQuelda::New();
  root->SetSize(50, 50);
  auto* q = root->NewChild<TQuelda>("");
  q->SetSize(10, 10);
  q->OnPointing = [&](TQuelda*, TPoint, TPointF, TPointingMsg*) { log.Add("pointing"); };
  auto screen = std::make_unique<TOnScreen>();
  screen->SetRoot(root.get());
  screen->OnPressed = [&](TOnScreen*, TPointingMsg*) {
    // Logged before the reset, which destroys the screen that holds this handler.
    log.Add("pressed");
    screen.reset();
  };
  TMouseMsg msg;
  msg.Screen = screen.get();
  TOnScreen* raw = screen.get();
  Send(*raw, msg, Press(5, 5));
  EXPECT_EQ(log.Take(), "pressed");
  EXPECT_EQ(root->Screen, nullptr);
  // OnPressed runs before the hover changes, so q was never entered.
  EXPECT_FALSE(q->Hover);
}

TEST(QueldaPointing, ALeaveThatFailsIsLoggedAndDropped) {
  TScene s;
  s.a->OnLeave = [](TQuelda*) { throw std::runtime_error("will not leave"); };
  Send(s.screen, s.msg, Move(20, 20));
  Send(s.screen, s.msg, Move(110, 20));
  // The throw does not hold up the change: b is hovered and a has let go of the screen, as if the
  // leave had succeeded.
  EXPECT_EQ(s.screen.HoverItem, s.b);
  EXPECT_EQ(s.a->HoverScreen, nullptr);
  const std::string log = TestEnv::ReadFile(QldIo::LogFileName());
  EXPECT_NE(log.find("will not leave"), std::string::npos);
}

// A message without a screen (its producer left it out) is dispatched all
// the same; acceptance simply has no screen-level word.
TEST(QueldaPointing, MessageWithoutAScreen) {
  TScene s;
  // Would refuse every item if it were asked. It is found through the message's Screen, whereas
  // "target:a" is still logged because OnTarget belongs to the screen that dispatches.
  s.screen.OnAcceptPointing = [](TQuelda*, TPointF, bool& Accept, TPointingMsg*) { Accept = false; };
  s.msg.Screen = nullptr;
  Send(s.screen, s.msg, Press(20, 20));
  EXPECT_EQ(s.Log.Take(), "P:a.enter enter:a target:a press:a P:a.begin(10,10)");
  // a accepts without any acceptance handler because it has operations; d has nothing that takes
  // pointing and refuses. Both questions allow a null message.
  EXPECT_TRUE(s.a->AcceptsPointing(TPointF{1, 1}, nullptr));
  EXPECT_FALSE(s.d->AcceptsPointing(TPointF{1, 1}, nullptr));
  s.d->OnAcceptPointing = TQuelda::AcceptAlways;
  EXPECT_TRUE(s.d->AcceptsPointing(TPointF{1, 1}, &s.msg));
  // With no screen to overrule it, the refusal beats even AcceptAlways.
  s.d->RefusePointing = true;
  EXPECT_FALSE(s.d->AcceptsPointing(TPointF{1, 1}, &s.msg));
}

// Two screens never share a hover item: the one that takes it makes the
// other forget it.
TEST(QueldaPointing, AnItemHoversOnOneScreenAtATime) {
  TScene s;
  TOnScreen other;
  Send(s.screen, s.msg, Move(20, 20));
  other.SetHoverItem(s.a);
  EXPECT_EQ(s.screen.HoverItem, nullptr);
  EXPECT_EQ(other.HoverItem, s.a);
  EXPECT_EQ(s.a->HoverScreen, &other);
  // Deleting a hovered item also clears it from the screen it hovers on, so no stale pointer stays
  // behind.
  TQuelda::DeleteItem(s.a);
  EXPECT_EQ(other.HoverItem, nullptr);
}
