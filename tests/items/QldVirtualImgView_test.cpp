// Views onto other item trees: loading a tree file into the view's own
// off-screen, showing it, what the off-screen presents becoming dirty in the
// outer scene, forwarded pointing, stepping, hover, load failures, and tree
// files that load themselves.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/Color.h"
#include "foundation/QldIoLog.h"
#include "items/QldVirtualImg.h"
#include "items/QldVirtualImgView.h"
#include "items/QueldaLoadBudget.h"
#include "items/SimpleQuelde.h"
#include "tests/items/PointingKit.h"
#include "tests/items/VirtualImgKit.h"
#include "tests/support/PlatformFakes.h"
#include "tests/support/TestEnv.h"

namespace {

using VirtualTest::kBack;

// A mat at the root shows the off-screen's background.
constexpr TColor kMat = Color::RGB(180, 180, 180);
constexpr TColor kBox = Color::RGB(0, 0, 255);

// A screen that notes what is dirty whenever it is asked to update.
class TRecordingScreen : public TCanvasScreen {
public:
  using TCanvasScreen::TCanvasScreen;
  void Update() override {
    Dirty.push_back(DirtyRect);
    TCanvasScreen::Update();
  }
  std::vector<TRectF> Dirty;
};

// An item of the inner tree that logs where the pointer reaches it, and
// counts its steps.
class TInnerItem : public TLogItem {
public:
  using TLogItem::TLogItem;
  void Create() override {
    TLogItem::Create();
    GrabsPointer = true;
    OnPointing = [this](TQuelda*, TPoint Pt, TPointF, TPointingMsg* M) {
      if (Log) Log->Add("inner" + std::to_string(M->Kind) + PointText(Pt));
    };
  }
  bool Step() override {
    ++Steps;
    return true;
  }
  int Steps = 0;
};

class QldVViewTest : public ::testing::Test {
protected:
  void SetUp() override {
    TQuelda::ResetRegistry();
    SimpleQuelde::RegisterClasses();
    QldVirtualImg::RegisterClasses();
    Msg.Screen = &Screen;
  }
  void TearDown() override {
    TLoadBudget::ResetLimits();
    TQuelda::ResetRegistry();
  }

  // A view at (50, 40) whose org box is OrgW x OrgH, on the outer screen.
  TQldVView* AddView(double OrgW, double OrgH) {
    auto* v = Root->NewChild<TQldVView>("");
    v->SetPosF(50, 40);
    v->SetOrgBoxXYWH(0, 0, OrgW, OrgH);
    v->SetVisible(true);
    return v;
  }
  // A tree file: a red mat of 139 x 39 (so the off-screen is 200 x 100)
  // holding a blue box of 20 x 20 at (10, 10).
  std::string InnerTree() {
    const std::string file = Dir / "inner.qld";
    TestEnv::WriteFile(file,
                       "QldMat size(139,39);col(255,0,0);opq(1)\n{\n  Quelde name(box);posf(10,10);size(20,20);"
                       "col(0,0,255);opq(1)\n}\n");
    return file;
  }

  TestEnv::TempDir Dir;
  TFakeCursors Cursors;
  TQueldaPtr Root = MakeRoot(2000, 2000, kBack);
  TRecordingScreen Screen{Root.get(), 400, 300};
  TMouseMsg Msg;
  TEventLog Log;
};

} // namespace

TEST_F(QldVViewTest, AViewShowsTheTreeOfItsFile) {
  TQldVView* v = AddView(100, 50);
  v->LoadFromFile(InnerTree());
  EXPECT_EQ(v->GetFileName(), Dir / "inner.qld");
  EXPECT_EQ(v->ContentWidth(), 200);
  EXPECT_EQ(v->ContentHeight(), 100);
  EXPECT_TRUE(v->Buffer()->IsEmpty());  // made when the view first paints
  EXPECT_EQ(v->OffScreen->ViewTarget(), v->Mat.get());
  EXPECT_EQ(v->OffScreen->OwnerItem, v);
  EXPECT_EQ(v->Mat->GetFolder(), Dir.Str() + "/");
  ASSERT_NE(v->Mat->FindByName("box"), nullptr);
  // A content of 200 x 100 in a 100 x 50 org box: half a unit a pixel.
  EXPECT_DOUBLE_EQ(v->PixelScale(), 0.5);
  EXPECT_EQ(v->GetViewBox(), (TRectF{0, 0, 100, 50}));

  Screen.Paint(Screen.GetClientRect());
  // The buffer holds what the view shows: 100 x 50 pixels at zoom 1.
  EXPECT_EQ(v->Buffer()->Width(), 100);
  EXPECT_EQ(v->Buffer()->Height(), 50);
  EXPECT_DOUBLE_EQ(v->PixelScale(), 1.0);
  // The mat, and the box at (10, 10)..(30, 30) of the buffer: (55, 45)..(65, 55).
  EXPECT_EQ(Screen.At(52, 42), kMat);
  EXPECT_EQ(Screen.At(60, 50), kBox);
  EXPECT_EQ(Screen.At(148, 88), kMat);
  EXPECT_EQ(Screen.At(151, 91), kBack);
}

TEST_F(QldVViewTest, WhatTheOffScreenPresentsBecomesDirtyInTheOuterScene) {
  TQldVView* v = AddView(100, 50);
  v->LoadFromFile(InnerTree());
  Screen.SetZoom(2);
  Screen.Paint(Screen.GetClientRect());  // the view shown once: its buffer is made
  Screen.ResetDirty();
  Screen.Dirty.clear();
  TQuelda* box = v->Mat->FindByName("box");
  box->SetColor(Color::RGB(0, 255, 0));
  box->Refresh();
  // The box covers (10, 10)..(30, 30) of the off-screen; at half a unit per
  // pixel it lies at (55, 45)..(65, 55) of the outer world, (110, 90)..(130,
  // 110) of the outer screen at zoom 2.
  ASSERT_FALSE(Screen.Dirty.empty());
  const TRectF d = Screen.Dirty.back();
  EXPECT_LE(d.Left, 110);
  EXPECT_LE(d.Top, 90);
  EXPECT_GE(d.Right, 130);
  EXPECT_GE(d.Bottom, 110);
  EXPECT_GT(d.Left, 100);
  EXPECT_GT(d.Top, 80);
  EXPECT_LT(d.Right, 140);
  EXPECT_LT(d.Bottom, 120);
  EXPECT_EQ(Screen.At(120, 100), Color::RGB(0, 255, 0));
}

TEST_F(QldVViewTest, PointingIsForwardedIntoTheOffScreenWhenAsked) {
  TQldVView* v = AddView(100, 50);
  v->LoadFromFile(InnerTree());
  auto* inner = v->Mat->NewChild<TInnerItem>("name(inner);posf(100,20);size(40,40);");
  inner->Log = &Log;
  int presses = 0;
  v->OnPress = [&](TQuelda*) { ++presses; };
  TLogOp outerOp(Log, "outer");
  v->SetPrimaryOp(&outerOp);

  // Without forwarding the view's own operation takes the press.
  Send(Screen, Msg, Press(110, 60));
  Send(Screen, Msg, Release(110, 60));
  EXPECT_EQ(Log.Take(), "outer:?.enter outer:?.begin(60,20) outer:?.end(60,20)");
  EXPECT_EQ(presses, 1);

  // Forwarded: outer (110, 60) is (60, 20) of the view, (120, 40) of the
  // off-screen, (20, 20) of the inner item.
  v->ForwardPointing = true;
  Send(Screen, Msg, Press(110, 60));
  Send(Screen, Msg, Drag(112, 61));
  Send(Screen, Msg, Release(112, 61));
  EXPECT_EQ(Log.Take(), "enter:inner inner0(20,20) inner1(24,22) inner2(24,22)");
  EXPECT_EQ(presses, 2);

  v->ForwardPointing = false;
  bool asked = false;
  v->OnQueryForward = [&](TQldVView*) { return asked = true; };
  Send(Screen, Msg, Press(111, 60));
  EXPECT_TRUE(asked);
  EXPECT_EQ(Log.Take(), "inner0(22,20)");
  Send(Screen, Msg, Release(111, 60));
  Log.Take();

  // Leaving the view, the inner item leaves too.
  Send(Screen, Msg, Move(300, 250));
  EXPECT_EQ(Log.Take(), "outer:?.leave leave:inner");
  EXPECT_FALSE(v->Hovered);
}

TEST_F(QldVViewTest, AStepOfTheViewStepsItsTree) {
  TQldVView* v = AddView(100, 50);
  auto* inner = v->Mat->NewChild<TInnerItem>("");
  Root->StepTree();
  Root->StepTree();
  EXPECT_EQ(inner->Steps, 2);
}

TEST_F(QldVViewTest, AFileThatCannotBeReadLeavesTheViewEmptyAndRaises) {
  TQldVView* v = AddView(100, 50);
  v->LoadFromFile(InnerTree());
  ASSERT_NE(v->Mat->FirstChild(), nullptr);
  EXPECT_THROW(v->LoadFromFile(Dir / "missing.qld"), EInOutError);
  EXPECT_EQ(v->Mat->FirstChild(), nullptr);
  EXPECT_EQ(v->GetFileName(), Dir / "inner.qld");
}

TEST_F(QldVViewTest, ATreeWithoutAMatSizeGetsABoundedOffScreen) {
  TestEnv::WriteFile(Dir / "big.qld", "QldMat col(1,2,3)\n");
  TQldVView* v = AddView(100, 50);
  v->LoadFromFile(Dir / "big.qld");
  EXPECT_EQ(v->ContentWidth(), TQldVView::MaxSide);
  EXPECT_EQ(v->ContentHeight(), TQldVView::MaxSide);
  // Shown 50 x 50 pixels, its buffer is no larger than a step above that.
  Screen.Paint(Screen.GetClientRect());
  EXPECT_GE(v->Buffer()->Width(), 50);
  EXPECT_LE(v->Buffer()->Width(), 72);
}

TEST_F(QldVViewTest, TheBufferFollowsTheSizeTheViewShowsUpToItsContent) {
  TQldVView* v = AddView(100, 50);
  v->LoadFromFile(InnerTree());
  struct Case {
    double Zoom;
    int32_t W, H;
  };
  // The 100 x 50 view box at each zoom, in steps of a factor of 1.41 up to
  // the content's 200 x 100.
  for (const Case& c : {Case{1, 100, 50}, Case{2, 200, 100}, Case{4, 200, 100}, Case{0.25, 25, 13},
                        Case{0.3, 36, 18}, Case{1, 100, 50}}) {
    Screen.SetZoom(c.Zoom);
    Screen.Paint(Screen.GetClientRect());
    EXPECT_EQ(v->Buffer()->Width(), c.W) << c.Zoom;
    EXPECT_EQ(v->Buffer()->Height(), c.H) << c.Zoom;
    // Wherever the buffer stands, the inner box shows at (55, 45)..(65, 55).
    if (c.Zoom >= 1) {
      EXPECT_EQ(Screen.At(static_cast<int32_t>(60 * c.Zoom), static_cast<int32_t>(50 * c.Zoom)), kBox);
    }
  }
}

TEST_F(QldVViewTest, ViewsAndTheirBuffersComeOutOfTheBudgetOfTheLoadThatMadeThem) {
  TLoadBudget::Limits().Views = 2;
  TLoadBudget::Limits().OffScreenPixels = 6000;  // one buffer of 100 x 50
  const std::string inner = InnerTree();
  TQldVView *first = nullptr, *second = nullptr, *third = nullptr;
  {
    const TLoadScope load("test");
    first = AddView(100, 50);
    second = AddView(100, 50);
    third = AddView(100, 50);
    first->LoadFromFile(inner);
    second->LoadFromFile(inner);
    third->LoadFromFile(inner);
  }
  TLoadBudget::ResetLimits();
  // The third view is past the budget of views: no off-screen, no tree, but
  // its file name, so it saves as it was read.
  EXPECT_NE(first->OffScreen, nullptr);
  EXPECT_NE(second->OffScreen, nullptr);
  EXPECT_EQ(third->OffScreen, nullptr);
  EXPECT_EQ(third->Mat, nullptr);
  EXPECT_EQ(third->GetFileName(), inner);
  second->SetPosF(200, 40);
  third->SetPosF(50, 150);
  Screen.Paint(Screen.GetClientRect());
  EXPECT_EQ(Screen.At(60, 50), kBox);
  // The second buffer passes the budget: the view shows nothing.
  EXPECT_TRUE(second->Buffer()->IsEmpty());
  EXPECT_EQ(Screen.At(210, 50), kBack);
  EXPECT_EQ(Screen.At(60, 160), kBack);
  // What the first one gave back when it went, the second one takes.
  TQuelda::DeleteItem(first);
  Screen.Paint(Screen.GetClientRect());
  EXPECT_EQ(Screen.At(210, 50), kBox);
  const std::string log = TestEnv::ReadFile(QldIo::LogFileName());
  size_t lines = 0;
  for (size_t at = log.find("than one load may have"); at != std::string::npos; at = log.find("than one", at + 1))
    ++lines;
  EXPECT_EQ(lines, 1u);
}

TEST_F(QldVViewTest, ATreeFileThatLoadsItselfIsRefusedAndTheRestLoads) {
  // Directly, and through a second file.
  TestEnv::WriteFile(Dir / "self.qld",
                     "QldMat size(100,100)\n{\n  QldVView name(again);file(self.qld);orgbox(0,0,50,50,1)\n"
                     "  Quelde name(after);size(5,5)\n}\n");
  TestEnv::WriteFile(Dir / "a.qld", "QldMat size(100,100)\n{\n  QldVView name(tob);file(b.qld)\n}\n");
  TestEnv::WriteFile(Dir / "b.qld",
                     "QldMat size(100,100)\n{\n  QldVView name(toa);file(a.qld)\n  Quelde name(inb);size(5,5)\n}\n");

  TQldVView* v = AddView(100, 100);
  v->LoadFromFile(Dir / "self.qld");
  auto* again = dynamic_cast<TQldVView*>(v->Mat->FindByName("again"));
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->Mat->FirstChild(), nullptr);
  EXPECT_NE(v->Mat->FindByName("after"), nullptr);

  TQldVView* w = AddView(100, 100);
  w->LoadFromFile(Dir / "a.qld");
  auto* tob = dynamic_cast<TQldVView*>(w->Mat->FindByName("tob"));
  ASSERT_NE(tob, nullptr);
  auto* toa = dynamic_cast<TQldVView*>(tob->Mat->FindByName("toa"));
  ASSERT_NE(toa, nullptr);
  EXPECT_EQ(toa->Mat->FirstChild(), nullptr);
  EXPECT_NE(tob->Mat->FindByName("inb"), nullptr);

  // Once loaded, the same file loads again elsewhere.
  TQldVView* x = AddView(100, 100);
  x->LoadFromFile(Dir / "b.qld");
  EXPECT_NE(x->Mat->FindByName("inb"), nullptr);
}
