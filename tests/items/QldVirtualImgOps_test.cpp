// The slide, zoom and select operations of virtual images and control
// groups, driven by pointer events through a screen as the paint box sends
// them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "items/QldVirtualImgOps.h"
#include "items/QldVirtualImgPictures.h"
#include "tests/items/PointingKit.h"
#include "tests/items/ScreenKit.h"
#include "tests/items/VirtualImgKit.h"
#include "tests/support/PlatformFakes.h"

namespace {

// Pictures of 80 x 60 units on a white root, shown on a 400 x 300 screen.
class QldVImgOpsTest : public ::testing::Test {
protected:
  // One message object serves the events of a whole test, and the operations find the screen
  // through it.
  void SetUp() override { Msg.Screen = &Screen; }

  // A press where the pointer came to rest first, as a real pointer does
  // (a release keeps the capture until the pointer moves).
  void PressAt(int32_t X, int32_t Y) {
    Send(Screen, Msg, Move(X, Y));
    Send(Screen, Msg, Press(X, Y));
  }
  // The map has 40 x 30 pixels but is shown over 80 x 60 units. A group name becomes a control
  // statement in the script; with an empty name the picture belongs to no group.
  TQldVImg* Picture(double X, double Y, const std::string& Group = "") {
    auto* p = Root->NewChild<TQldVImg>(Group.empty() ? "" : "control(\"" + Group + "\");");
    p->TakeMap(VirtualTest::PatternMap(40, 30));
    p->SetPosF(X, Y);
    p->SetVScreen(0, 0, 80, 60);
    return p;
  }
  // Bounds on the root take in both the position and the org box, so a zoom can be compared before
  // and after its commit, which shifts values between the two.
  TRectF OnRoot(const TQuelda* Item) const { return Item->BoundsInF(Root.get()); }

  TFakeCursors Cursors;
  TQueldaPtr Root = MakeRoot(2000, 2000, VirtualTest::kBack);
  // Screen is built from Root and so must be declared after it; members are destroyed in reverse
  // order, so the screen also goes first.
  TCanvasScreen Screen{Root.get(), 400, 300};
  TMouseMsg Msg;
};

// Each edge's distance from P is multiplied by F: the rectangle (100, 100) .. (180, 160) about
// (120, 110) at 2 becomes (80, 90) .. (240, 210).
TRectF Scaled(const TRectF& R, TPointF P, double F) {
  return TRectF{(R.Left - P.X) * F + P.X, (R.Top - P.Y) * F + P.Y, (R.Right - P.X) * F + P.X,
                (R.Bottom - P.Y) * F + P.Y};
}

void ExpectNear(const TRectF& A, const TRectF& B) {
  EXPECT_NEAR(A.Left, B.Left, 1e-9);
  EXPECT_NEAR(A.Top, B.Top, 1e-9);
  EXPECT_NEAR(A.Right, B.Right, 1e-9);
  EXPECT_NEAR(A.Bottom, B.Bottom, 1e-9);
}

} // namespace

TEST(QldVirtualImgOps, TheZoomFactorIsAbsoluteAndLimitedBothWays) {
  struct TCase {
    int64_t DY;
    double Start;
    double Want;
  };
  // Moving up multiplies the start by 1 + distance / 64, moving down divides by it: 128 up gives
  // 3, 640 down gives 1/11, and 32 down from 2 gives 2 / 1.5. The result is then limited: 6400
  // down would be 1/101 and stops at 0.01, and 60000 doubled stops at 100000.
  const TCase cases[] = {
      {-64, 1, 2.0},         {64, 1, 0.5},          {640, 1, 1.0 / 11},  {-128, 1, 3.0},
      {0, 1, 1.0},           {32, 2, 2.0 / 1.5},    {6400, 1, 0.01},     {-64000000, 1, 100000},
      {-64, 60000, 100000},
  };
  for (const TCase& c : cases)
    EXPECT_DOUBLE_EQ(QldVirtualImg::ZoomFactor(c.DY, 64, c.Start, 0.01, 100000), c.Want) << c.DY;
}

TEST_F(QldVImgOpsTest, SlidingMovesTheWholeGroupOrAPictureAlone) {
  TQldVImg* a = Picture(100, 100, "g");
  TQldVImg* b = Picture(250, 100, "g");
  TQldVImg* alone = Picture(100, 200);
  TQuelda* plain = AddBox(Root, 300, 220, 40, 40);
  // A single operation serves all four items; the press decides what it moves.
  TSlideGroupOp slide;
  for (TQuelda* q : {static_cast<TQuelda*>(a), static_cast<TQuelda*>(b), static_cast<TQuelda*>(alone), plain})
    q->SetPrimaryOp(&slide);
  plain->GrabsPointer = true;

  Screen.SetZoom(2);
  // At zoom 2 this pixel is unit (110, 110). The drag ends 40 pixels right and 20 up, which is 20
  // and 10 units, so both members of the group move by (20, -10).
  PressAt(220, 220);  // on a
  EXPECT_TRUE(slide.Active);
  EXPECT_TRUE(Screen.DraftMode);
  Send(Screen, Msg, Drag(250, 210));
  Send(Screen, Msg, Drag(260, 200));
  EXPECT_EQ(a->GetPosF(), (TPointF{120, 90}));
  EXPECT_EQ(b->GetPosF(), (TPointF{270, 90}));
  EXPECT_EQ(alone->GetPosF(), (TPointF{100, 200}));
  Send(Screen, Msg, Release(260, 200));
  EXPECT_FALSE(Screen.DraftMode);
  // The list of members lasts for one drag only, so the next press starts from nothing.
  EXPECT_TRUE(slide.Members.empty());

  Screen.SetZoom(1);
  PressAt(110, 210);  // on the picture without a group
  Send(Screen, Msg, Drag(100, 200));
  Send(Screen, Msg, Release(100, 200));
  EXPECT_EQ(alone->GetPosF(), (TPointF{90, 190}));
  EXPECT_EQ(a->GetPosF(), (TPointF{120, 90}));

  PressAt(320, 230);  // any item moves
  Send(Screen, Msg, Drag(330, 240));
  Send(Screen, Msg, Release(330, 240));
  EXPECT_EQ(plain->GetPosF(), (TPointF{310, 230}));
}

TEST_F(QldVImgOpsTest, ZoomingAGroupScalesEveryMemberAboutThePressAndCommits) {
  TQldVImg* a = Picture(100, 100, "g");
  TQldVImg* b = Picture(250, 100, "g");
  TQldVImg* other = Picture(100, 200);
  TZoomGroupOp zoom;
  for (TQuelda* q : {a, b, other}) q->SetPrimaryOp(&zoom);
  Cursors.Now = Cursors::crArrow;
  // The rectangles are taken before the press, because every factor below applies to the size at
  // the press.
  const TRectF ra = OnRoot(a), rb = OnRoot(b), ro = OnRoot(other);
  const TPointF press{120, 110};

  PressAt(120, 110);
  EXPECT_EQ(Cursors.Now, Cursors::crZooming);
  EXPECT_TRUE(Screen.DraftMode);
  Send(Screen, Msg, Drag(125, 78));  // 32 up: 1.5
  // The factor is 2, not 1.5 x 2 = 3: each drag is measured from the press and replaces the one
  // before. The 5 pixels sideways have no effect.
  Send(Screen, Msg, Drag(125, 46));  // 64 up: twice as large, from the press
  ExpectNear(OnRoot(a), Scaled(ra, press, 2));
  ExpectNear(OnRoot(b), Scaled(rb, press, 2));
  EXPECT_EQ(OnRoot(other), ro);
  Send(Screen, Msg, Drag(125, 174));  // 64 down: half
  ExpectNear(OnRoot(a), Scaled(ra, press, 0.5));
  ExpectNear(OnRoot(b), Scaled(rb, press, 0.5));

  Send(Screen, Msg, Release(125, 174));
  // Committed: the pictures stay where they are, their org boxes at the
  // origin.
  ExpectNear(OnRoot(a), Scaled(ra, press, 0.5));
  ExpectNear(OnRoot(b), Scaled(rb, press, 0.5));
  EXPECT_EQ(a->OrgBox.Left, 0);
  EXPECT_EQ(b->OrgBox.Top, 0);
  EXPECT_FALSE(Screen.DraftMode);
  // The press shows the zoom cursor; the release goes through the default back to the arrow that
  // was set before.
  EXPECT_EQ(Cursors.Sets, (std::vector<Cursors::TCursor>{Cursors::crZooming, Cursors::crDefault, Cursors::crArrow}));

  // A picture without a group has no members: nothing zooms.
  PressAt(120, 220);
  Send(Screen, Msg, Drag(120, 156));
  Send(Screen, Msg, Release(120, 156));
  EXPECT_EQ(OnRoot(other), ro);
}

TEST_F(QldVImgOpsTest, ZoomingOnePictureKeepsItAnchoredMeanwhileAndDoesNotCommit) {
  TQldVImg* p = Picture(100, 100);
  TZoomVImgOp zoom;
  p->SetPrimaryOp(&zoom);
  const TRectF r = OnRoot(p);
  PressAt(140, 130);
  EXPECT_TRUE(p->Anchored);
  Send(Screen, Msg, Drag(140, 66));
  ExpectNear(OnRoot(p), Scaled(r, TPointF{140, 130}, 2));
  Send(Screen, Msg, Release(140, 66));
  EXPECT_FALSE(p->Anchored);
  // The press is at (40, 30) within the picture, so doubling moves the left edge from 0 to (0 -
  // 40) x 2 + 40 = -40. It stays in the org box, where the group operation would have brought it
  // back to 0.
  EXPECT_EQ(p->OrgBox.Left, -40);  // not committed
  EXPECT_FALSE(zoom.Active);

  // A picture with children is left alone.
  TQldVImg* parent = Picture(300, 100);
  parent->SetPrimaryOp(&zoom);
  // The child covers one unit in the corner, far from the press, so the press reaches the picture
  // itself and it is the operation that declines.
  AddBox(parent, 0, 0, 1, 1);
  const TRectF before = parent->OrgBox;
  PressAt(340, 130);
  EXPECT_FALSE(zoom.Active);
  Send(Screen, Msg, Drag(340, 66));
  Send(Screen, Msg, Release(340, 66));
  EXPECT_EQ(parent->OrgBox, before);
  EXPECT_FALSE(parent->Anchored);
}

TEST_F(QldVImgOpsTest, ThreePressesSelectThePictureThenItsGroupThenNothing) {
  TQldVImg* a = Picture(100, 100, "g");
  TQldVImg* b = Picture(250, 100, "g");
  TQldVImg* c = Picture(100, 200, "g");
  TQldVImg* alone = Picture(250, 200);
  TSelectGroupOp select;
  for (TQuelda* q : {a, b, c, alone}) q->SetPrimaryOp(&select);
  auto click = [&](int32_t X, int32_t Y) {
    PressAt(X, Y);
    Send(Screen, Msg, Release(X, Y));
  };
  // Two marks for each picture of the group: S for selected, G for selected as a group.
  auto state = [&] {
    std::string s;
    for (TQldVImg* q : {a, b, c}) s += std::string(q->Selected ? "S" : "-") + (q->GroupSelected ? "G" : "-") + " ";
    return s;
  };
  click(120, 120);
  EXPECT_EQ(state(), "S- -- -- ");
  click(120, 120);
  EXPECT_EQ(state(), "SG SG SG ");
  click(120, 120);
  EXPECT_EQ(state(), "-- -- -- ");
  // From another member, once the group is selected, the group goes.
  click(120, 120);
  click(120, 120);
  // The earlier group selection has marked b as well, so a first press on it already counts as the
  // third.
  click(270, 120);
  EXPECT_EQ(state(), "-- -- -- ");

  click(270, 220);
  EXPECT_TRUE(alone->Selected);
  click(270, 220);
  // Without a group there is no middle step: the second press clears the selection.
  EXPECT_FALSE(alone->Selected);
}

TEST_F(QldVImgOpsTest, SlidingOnePictureRaisesItAndKeepsItAnchoredMeanwhile) {
  TQldVImg* p = Picture(100, 100);
  TQldVImg* q = Picture(150, 120);
  TSlideVImgOp slide;
  // The other picture was added later and overlaps this one, so raising shows as p becoming the
  // last child. The press at (110, 110) lies outside the overlap.
  slide.RaiseOnPress = true;
  p->SetPrimaryOp(&slide);
  PressAt(110, 110);
  EXPECT_EQ(Root->LastChild(), p);
  EXPECT_TRUE(p->Anchored);
  EXPECT_TRUE(Screen.DraftMode);
  Send(Screen, Msg, Drag(130, 100));
  Send(Screen, Msg, Drag(140, 105));
  // The pointer went 30 right and 5 up in all, at zoom 1.
  EXPECT_EQ(p->GetPosF(), (TPointF{130, 95}));
  Send(Screen, Msg, Release(140, 105));
  EXPECT_FALSE(p->Anchored);
  EXPECT_FALSE(Screen.DraftMode);
  EXPECT_EQ(q->GetPosF(), (TPointF{150, 120}));
}
