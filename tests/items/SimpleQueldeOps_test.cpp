#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "items/SimpleQuelde.h"
#include "tests/items/PointingKit.h"
#include "tests/items/ScreenKit.h"
#include "tests/support/PlatformFakes.h"

namespace {

// A root with a floating mat as the screen's view target, on a 200 x 150
// screen that records its scrolls; the cursor is a fake.
struct TOpScene {
  TFakeCursors cursors;
  TQueldaPtr root = MakeRoot(1000, 1000, 0xFFFFFF);
  TCanvasScreen screen{root.get(), 200, 150};
  TQldMat* mat = nullptr;
  TMouseMsg msg;

  TOpScene() {
    mat = root->NewChild<TQldMat>("name(mat);visible(1);");
    screen.SetViewTarget(mat);
    msg.Screen = &screen;
    cursors.Now = Cursors::crArrow;
  }
  // The scroll of each ScrollBits call.
  std::vector<TPoint> Scrolls() const {
    std::vector<TPoint> out;
    for (const auto& [src, dst] : screen.Scrolls) out.push_back(TPoint{dst.Left - src.Left, dst.Top - src.Top});
    return out;
  }
  TLogItem* Button(const char* Name, double X, double Y) {
    auto* b = mat->NewChild<TLogItem>(std::string("name(") + Name + ");");
    b->SetPosF(X, Y);
    b->SetSize(20, 20);
    b->GrabsPointer = true;
    return b;
  }
};

} // namespace

TEST(SimpleQueldeOps, SlideMovesTheTargetAndScrollsThePixels) {
  TOpScene s;
  TSlideFloaterOp slide;
  s.mat->SetPrimaryOp(&slide);
  s.screen.SetZoom(2);
  Send(s.screen, s.msg, Press(50, 50));
  EXPECT_TRUE(slide.Active);
  EXPECT_EQ(s.cursors.Now, Cursors::crHand2);
  Send(s.screen, s.msg, Drag(80, 40));
  EXPECT_EQ(s.mat->GetPosF(), (TPointF{15, -5}));
  Send(s.screen, s.msg, Drag(80, 40));  // no way made: no scroll
  Send(s.screen, s.msg, Drag(50, 50));
  EXPECT_EQ(s.mat->GetPosF(), (TPointF{0, 0}));
  EXPECT_EQ(s.Scrolls(), (std::vector<TPoint>{{30, -10}, {-30, 10}}));
  Send(s.screen, s.msg, Release(50, 50));
  EXPECT_FALSE(slide.Active);
  // The default goes up, then the cursor of before the press comes back.
  EXPECT_EQ(s.cursors.Sets, (std::vector<Cursors::TCursor>{Cursors::crHand2, Cursors::crDefault, Cursors::crArrow}));

  // Whole units at zoom 3: the target lands on whole numbers and the screen
  // scrolls by what that makes in pixels.
  s.screen.Scrolls.clear();
  slide.WholeUnits = true;
  s.screen.SetZoom(3);
  s.mat->SetPosF(0.25, 0);
  Send(s.screen, s.msg, Press(60, 60));
  Send(s.screen, s.msg, Drag(71, 64));
  EXPECT_EQ(s.mat->GetPosF(), (TPointF{4, 1}));
  EXPECT_EQ(s.Scrolls(), (std::vector<TPoint>{{11, 3}}));
  Send(s.screen, s.msg, Release(71, 64));

  // In draft mode: on from the press, off with the target repainted once
  // the drag moved; a press that did not move leaves it on.
  slide.WholeUnits = false;
  slide.UseDraftMode = true;
  Send(s.screen, s.msg, Press(60, 60));
  EXPECT_TRUE(s.screen.DraftMode);
  Send(s.screen, s.msg, Drag(70, 60));
  s.screen.Presented.clear();
  Send(s.screen, s.msg, Release(70, 60));
  EXPECT_FALSE(s.screen.DraftMode);
  EXPECT_FALSE(s.screen.Presented.empty());
  Send(s.screen, s.msg, Press(60, 60));
  Send(s.screen, s.msg, Release(60, 60));
  EXPECT_TRUE(s.screen.DraftMode);
}

TEST(SimpleQueldeOps, ZoomDragsClampsAndFlicks) {
  struct TCase {
    const char* what;
    double start;
    int32_t dx, dy;
    bool flick;
    bool floor;  // the mat sized so that the view's floor is 0.5
    double want;
    bool stillActive;
  };
  const std::vector<TCase> cases = {
      {"64 up doubles", 1, 0, -64, false, false, 2, true},
      {"64 down halves", 1, 0, 64, false, false, 0.5, true},
      {"128 up triples", 1, 5, -128, false, false, 3, true},
      {"never above the most", 50, 0, -64 * 1000, false, false, 10000, true},
      {"never below the least", 0.01, 0, 64 * 1000, false, false, 0.001, true},
      {"never below the view's floor", 1, 0, 192, false, true, 0.5, true},
      {"no way made, no zoom", 1.5, 30, 0, false, false, 1.5, true},
      {"flick right: zoom 1", 0.3, 40, 3, true, false, 1.0, false},
      {"flick left: zoom 0.5", 3, -40, -7, true, false, 0.5, false},
      {"too steep for a flick", 3, 40, 8, true, false, 3, true},
      {"too short for a flick", 3, 30, 0, true, false, 3, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    TOpScene s;
    TZoomFloaterOp zoom;
    zoom.FlickMode = c.flick;
    s.mat->SetPrimaryOp(&zoom);
    if (c.floor) s.mat->SetSize(400, 300);
    s.screen.SetZoom(c.start);
    s.mat->SetPosF(-10, -20);
    Send(s.screen, s.msg, Press(100, 60));
    EXPECT_EQ(s.cursors.Now, Cursors::crZooming);
    EXPECT_TRUE(s.screen.DraftMode);
    const TPointF pivot = zoom.StartPtF;
    Send(s.screen, s.msg, Drag(100 + c.dx, 60 + c.dy));
    EXPECT_DOUBLE_EQ(s.screen.Zoom, c.want);
    EXPECT_EQ(zoom.Active, c.stillActive);
    // The press point stays under the pointer's press.
    EXPECT_NEAR((s.mat->X + pivot.X) * s.screen.Zoom, 100, 1e-6);
    EXPECT_NEAR((s.mat->Y + pivot.Y) * s.screen.Zoom, 60, 1e-6);
    Send(s.screen, s.msg, Release(100 + c.dx, 60 + c.dy));
    EXPECT_EQ(s.screen.DraftMode, c.want == c.start);  // on until a tool that moved ends
    EXPECT_EQ(s.cursors.Now, Cursors::crArrow);
  }
}

// A step of no pixels (or fewer) counts as one pixel: the zoom stays a
// number.
TEST(SimpleQueldeOps, ZoomStepOfNoPixelsCountsAsOne) {
  for (int32_t step : {0, -5}) {
    SCOPED_TRACE(step);
    TOpScene s;
    TZoomFloaterOp zoom;
    zoom.PixelsPerStep = step;
    s.mat->SetPrimaryOp(&zoom);
    s.screen.SetZoom(1);
    Send(s.screen, s.msg, Press(100, 60));
    Send(s.screen, s.msg, Drag(100, 60));
    EXPECT_DOUBLE_EQ(s.screen.Zoom, 1);
    Send(s.screen, s.msg, Drag(100, 59));
    EXPECT_DOUBLE_EQ(s.screen.Zoom, 2);
    Send(s.screen, s.msg, Drag(100, 62));
    EXPECT_DOUBLE_EQ(s.screen.Zoom, 1.0 / 3);
    Send(s.screen, s.msg, Release(100, 62));
  }
}

TEST(SimpleQueldeOps, ShiftPressTogglesACloseUp) {
  TOpScene s;
  TZoomFloaterOp zoom;
  s.mat->SetPrimaryOp(&zoom);
  auto shiftPress = [&](int32_t X, int32_t Y) {
    s.msg.Shift = 1;
    Send(s.screen, s.msg, Press(X, Y));
    s.msg.Shift = 0;
  };
  shiftPress(150, 100);
  EXPECT_TRUE(zoom.InCloseUp);
  EXPECT_DOUBLE_EQ(s.screen.Zoom, 6);
  // The press point (world 150, 100) is now in the middle of the screen.
  EXPECT_NEAR((s.mat->X + 150) * 6, 100, 1e-9);
  EXPECT_NEAR((s.mat->Y + 100) * 6, 75, 1e-9);
  Send(s.screen, s.msg, Drag(150, 40));  // the drag after it does not zoom
  EXPECT_DOUBLE_EQ(s.screen.Zoom, 6);
  Send(s.screen, s.msg, Release(150, 40));
  EXPECT_FALSE(s.screen.DraftMode);

  // Zoomed further in the close-up, then back: the view as it was, and the
  // next close-up goes to the zoom it was left at.
  s.screen.ZoomAt(TPointF{0, 0}, 9);
  shiftPress(10, 10);
  Send(s.screen, s.msg, Release(10, 10));
  EXPECT_FALSE(zoom.InCloseUp);
  EXPECT_DOUBLE_EQ(s.screen.Zoom, 1);
  EXPECT_EQ(s.mat->GetPosF(), (TPointF{0, 0}));
  EXPECT_DOUBLE_EQ(zoom.CloseZoom, 9);
  shiftPress(100, 75);
  EXPECT_DOUBLE_EQ(s.screen.Zoom, 9);
  Send(s.screen, s.msg, Release(100, 75));

  // Without a view target a Shift press does nothing.
  TOpScene t;
  TZoomFloaterOp lone;
  t.mat->SetPrimaryOp(&lone);
  t.screen.SetViewTarget(nullptr);
  t.msg.Shift = 1;
  Send(t.screen, t.msg, Press(150, 100));
  EXPECT_FALSE(lone.InCloseUp);
  EXPECT_DOUBLE_EQ(t.screen.Zoom, 1);
  Send(t.screen, t.msg, Drag(150, 10));
  EXPECT_DOUBLE_EQ(t.screen.Zoom, 1);
}

TEST(SimpleQueldeOps, ClickAndSelect) {
  TOpScene s;
  TClickOp click;
  std::vector<std::string> clicked;
  click.OnClick = [&](TQuelda* Item) { clicked.push_back(Item->Name); };
  TLogItem* b = s.Button("b", 10, 10);
  b->SetPrimaryOp(&click);
  struct TCase {
    TEv release;
    bool clicks;
  };
  for (const TCase& c : std::vector<TCase>{{Release(15, 15), true},
                                             {Release(30, 30), true},  // on the far edge
                                             {Release(31, 15), false},
                                             {Release(9, 15), false}}) {
    clicked.clear();
    Send(s.screen, s.msg, Press(12, 12));
    Send(s.screen, s.msg, c.release);
    EXPECT_EQ(clicked.size(), c.clicks ? 1u : 0u) << c.release.X << "," << c.release.Y;
  }

  // A click handler that frees its item: nothing of it is touched after.
  click.OnClick = [&](TQuelda* Item) {
    clicked.push_back("gone");
    TQuelda::DeleteItem(Item);
  };
  b->OnPointing = [&](TQuelda*, TPoint, TPointF, TPointingMsg*) { clicked.push_back("pointing"); };
  clicked.clear();
  Send(s.screen, s.msg, Press(12, 12));
  Send(s.screen, s.msg, Release(12, 12));
  EXPECT_EQ(clicked, (std::vector<std::string>{"pointing", "gone"}));
  EXPECT_EQ(s.mat->FindByName("b"), nullptr);

  TSelectOp select;
  TLogItem* c = s.Button("c", 50, 10);
  c->SetPrimaryOp(&select);
  int changes = 0;
  c->OnSelect = [&](TQuelda*) { ++changes; };
  Send(s.screen, s.msg, Press(55, 15));
  EXPECT_TRUE(c->Selected);
  Send(s.screen, s.msg, Release(55, 15));
  Send(s.screen, s.msg, Press(55, 15));
  EXPECT_FALSE(c->Selected);
  EXPECT_EQ(changes, 2);
}

// Button behaviour by mode and group, and "sendcommand".
TEST(SimpleQueldeOps, ButtonModes) {
  TOpScene s;
  TGuiOp gui;
  auto button = [&](const char* Name, double X, const char* Section) {
    TLogItem* b = s.Button(Name, X, 10);
    b->Description = std::string("<quelde>\n") + Section + "\n</quelde>";
    b->ApplyDescription();
    b->SetPrimaryOp(&gui);
    return b;
  };
  TLogItem* r1 = button("r1", 0, "group=g");  // radio, the default mode
  TLogItem* r2 = button("r2", 30, "group=g\nBtnMode=radio");
  TLogItem* single = button("single", 60, "BtnMode=single");
  TLogItem* alt = button("alt", 90, "BtnMode=alt");
  TLogItem* altg = button("altg", 120, "BtnMode=alt\ngroup=k");
  TLogItem* cmd = button("cmd", 150, "BtnMode=alt\ngroup=k2\naction=sendcommand");
  std::vector<std::string> items;
  s.screen.OnItem = [&](TQuelda* Item) {
    items.push_back(Item->Name);
    EXPECT_EQ(s.msg.CommandItem.Get(), Item);
  };
  auto click = [&](TLogItem* B) {
    const int32_t x = B->GetLeft() + 5;
    Send(s.screen, s.msg, Move(x, 15));  // the capture of the last release ends
    Send(s.screen, s.msg, Press(x, 15));
    const bool downWhilePressed = B->Down;
    Send(s.screen, s.msg, Release(x, 15));
    return downWhilePressed;
  };
  auto downs = [&] {
    std::string out;
    for (TLogItem* b : {r1, r2, single, alt, altg, cmd})
      if (b->Down) out += b->Name + " ";
    return out;
  };
  struct TStep {
    TLogItem* button;
    bool downWhilePressed;
    const char* after;
  };
  const std::vector<TStep> steps = {
      {r1, true, "r1 "},
      {r2, true, "r2 "},         // the other radio goes up
      {r2, true, "r2 "},         // pressing a down radio changes nothing
      {single, true, "r2 "},     // no group: momentary
      {alt, true, "r2 "},        // no group: momentary in every mode
      {altg, true, "r2 altg "},  // a group keeps it; alt toggles
      {altg, false, "r2 "},
      {cmd, true, "r2 cmd "},
      {cmd, false, "r2 "},
  };
  for (const TStep& st : steps) {
    SCOPED_TRACE(st.button->Name);
    s.screen.SetDraftMode(true);
    EXPECT_EQ(click(st.button), st.downWhilePressed);
    EXPECT_EQ(downs(), st.after);
  }
  EXPECT_EQ(items, (std::vector<std::string>{"cmd", "cmd"}));  // on every press, whatever the mode
  EXPECT_EQ(r1->BtnMode, 2);
  EXPECT_EQ(single->BtnMode, 0);

  // A command handler that frees its button.
  s.screen.OnItem = [&](TQuelda* Item) { TQuelda::DeleteItem(Item); };
  Send(s.screen, s.msg, Press(155, 15));
  EXPECT_EQ(s.msg.CommandItem.Get(), nullptr);
  Send(s.screen, s.msg, Release(155, 15));
  EXPECT_EQ(s.mat->FindByName("cmd"), nullptr);
}

// The menu pops up at the release without waiting for the user; its
// commands reach the item through a handle, and run no handler once the
// item is gone.
TEST(SimpleQueldeOps, PopUpMenuOnAnItem) {
  TOpScene s;
  auto fake = std::make_unique<TFakeMenu>();
  TFakeMenu* shown = fake.get();
  TItemMenu menu(std::move(fake));
  std::vector<std::string> ran;
  menu.Add("消す", [&](TQuelda* Item) { ran.push_back("delete " + Item->Name); });
  menu.Add("", nullptr);
  menu.Add("fails", [&](TQuelda*) { throw std::runtime_error("no"); });
  PopupMenu::TItem mark;
  mark.Name = "mark";
  mark.Caption = "印";
  mark.Checkable = true;
  menu.AddItem(mark, [&](TQuelda* Item) { ran.push_back("mark " + Item->Name); });
  // The states come from the item the menu opens on, just before it shows.
  std::vector<std::string> opened;
  menu.SetOnPopup([&](TQuelda* Item) {
    opened.push_back(Item->Name);
    menu.Menu().Find("mark")->Checked = Item->Name == "b";
  });
  TFakeControl control(100, 200);
  TPopUpMenuOp op(&control, &menu);
  TLogItem* b = s.Button("b", 10, 10);
  b->SetSecondaryOp(&op);
  Send(s.screen, s.msg, RPress(15, 15));
  EXPECT_TRUE(shown->Shown.empty());
  Send(s.screen, s.msg, RRelease(17, 19));
  ASSERT_EQ(shown->Shown.size(), 1u);
  EXPECT_EQ(shown->Shown[0].X, 117);
  EXPECT_EQ(shown->Shown[0].Y, 219);
  EXPECT_EQ(opened, std::vector<std::string>{"b"});
  ASSERT_EQ(shown->Shown[0].Items.size(), 4u);
  EXPECT_TRUE(shown->Shown[0].Items[3].Checked);
  EXPECT_EQ(menu.Tag.Get(), b);
  EXPECT_FALSE(op.Active);
  EXPECT_TRUE(shown->Choose("消す"));
  EXPECT_EQ(ran, (std::vector<std::string>{"delete b"}));
  EXPECT_TRUE(shown->Choose("fails"));  // logged, no further
  EXPECT_TRUE(shown->Choose("印"));
  EXPECT_EQ(ran, (std::vector<std::string>{"delete b", "mark b"}));

  TQuelda::DeleteItem(b);
  EXPECT_EQ(menu.Tag.Get(), nullptr);
  EXPECT_TRUE(shown->Choose("消す"));
  EXPECT_TRUE(shown->Choose("印"));
  EXPECT_EQ(ran.size(), 2u);
  // Opened on nothing: no hook, the menu as it was.
  ASSERT_TRUE(menu.Popup(0, 0));
  EXPECT_EQ(opened.size(), 1u);
}

// A message without a screen: every tool stays inactive and skips its
// screen steps; a button still goes down, without the screen's event.
TEST(SimpleQueldeOps, MessagesWithoutAScreen) {
  TOpScene s;
  s.msg.Screen = nullptr;
  TSlideFloaterOp slide;
  TZoomFloaterOp zoom;
  s.mat->SetOps(&slide, &zoom);
  Send(s.screen, s.msg, Press(50, 50));
  Send(s.screen, s.msg, Drag(80, 70));
  Send(s.screen, s.msg, Release(80, 70));
  EXPECT_EQ(s.mat->GetPosF(), (TPointF{0, 0}));
  s.msg.Shift = 1;
  Send(s.screen, s.msg, RPress(50, 50));
  Send(s.screen, s.msg, RDrag(50, 0));
  Send(s.screen, s.msg, RRelease(50, 0));
  EXPECT_DOUBLE_EQ(s.screen.Zoom, 1);
  EXPECT_FALSE(zoom.InCloseUp);
  EXPECT_TRUE(s.screen.Scrolls.empty());

  TGuiOp gui;
  int items = 0;
  s.screen.OnItem = [&](TQuelda*) { ++items; };
  TLogItem* b = s.Button("b", 100, 100);
  b->Description = "<quelde>\nBtnMode=alt\ngroup=g\naction=sendcommand\n</quelde>";
  b->ApplyDescription();
  b->SetPrimaryOp(&gui);
  Send(s.screen, s.msg, Move(105, 105));
  Send(s.screen, s.msg, Press(105, 105));
  EXPECT_TRUE(b->Down);
  EXPECT_EQ(items, 0);
  EXPECT_EQ(s.msg.CommandItem.Get(), b);

  TItemMenu menu(std::make_unique<TFakeMenu>());
  TFakeControl control(0, 0);
  TPopUpMenuOp pop(&control, &menu);
  b->SetSecondaryOp(&pop);
  Send(s.screen, s.msg, RPress(105, 105));
  Send(s.screen, s.msg, RRelease(105, 105));
  EXPECT_EQ(menu.Tag.Get(), nullptr);
  // The cursor was never touched but by the releases putting back what was.
  for (Cursors::TCursor c : s.cursors.Sets) EXPECT_NE(c, Cursors::crZooming);
}
