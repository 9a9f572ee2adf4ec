// The physics model of the folder canvas on small scenes of real pictures:
// each force alone (what it adds to the pictures' pending moves), the moves
// applied to pictures and control groups, untangling over several calls with
// the one random generator, magnets, and whole steps.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "foundation/Low.h"
#include "tests/canvas/SceneKit.h"

using namespace CanvasTest;
using namespace SceneKit;

namespace {

class FolderView2Physics : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterKinds();
    Low::ResetRandomForTests(0);
  }
  void TearDown() override { TQuelda::ResetRegistry(); }

  TFolderView2::TPhysicsItems Collect(TCanvas& C) { return C.View->CollectPhysicsItems(); }
};

// The top-left corner of a picture's group box.
TPointF Corner(TQldVirtualImg* P) {
  const TRectF g = P->GetGroupBox();
  return TPointF{g.Left, g.Top};
}

void ExpectNear(TPointF Got, TPointF Want, const char* What) {
  EXPECT_NEAR(Got.X, Want.X, 1e-9) << What;
  EXPECT_NEAR(Got.Y, Want.Y, 1e-9) << What;
}

// The seed after N draws from Seed.
uint32_t SeedAfter(uint32_t Seed, int N) {
  for (int k = 0; k < N; ++k) Seed = Seed * 134775813u + 1;
  return Seed;
}

} // namespace

// ---- Collecting ---------------------------------------------------------------------------------

TEST_F(FolderView2Physics, CollectsVisiblePicturesAndConnectedLinksInTreeOrder) {
  TFolder f({"a.png", "b.png", "c.png", "d.png", "e.png"});
  TCanvas c;
  Load(c, f,
       {Pic("a.png", 0, 0), Link("a.png", "b.png"), "QldMat name(holder);",
        "{", Pic("b.png", 100, 0), "}",
        Pic("c.png", 200, 0, 80, "visible(0);"),          // hidden
        Pic("d.png", 300, 0, 80, "opq(0);"),              // transparent
        "QldViPack name(other);file(\"e.png\");orgbox(0,0,80,80,1);",  // not a picture item by its name
        Link("a.png", "gone.png"),                        // not connected
        "QldLink name(arrow);LinkFrom(\"a.png\");LinkTo(\"b.png\");"});  // not named "link"
  TQldVirtualImg* a = Find(c, "a.png");
  a->PendingMove = TPointF{5, 5};
  // An org box away from the origin is committed into the position.
  a->SetOrgBoxXYWH(10, 20, 80, 80);
  const TFolderView2::TPhysicsItems items = Collect(c);
  std::vector<std::string> got;
  for (const auto& e : items) got.push_back(e.Picture ? e.Item->GetId() : "link " + e.Link->LinkTo);
  EXPECT_EQ(got, (std::vector<std::string>{"a.png", "link b.png", "b.png"}));
  EXPECT_EQ(a->PendingMove, (TPointF{0, 0}));
  EXPECT_EQ(a->GetPosF(), (TPointF{10, 20}));
  EXPECT_EQ(a->OrgBox.Left, 0);
}

// ---- Overlap -------------------------------------------------------------------------------------

TEST_F(FolderView2Physics, OverlappingPicturesPushEachOtherApart) {
  // Two 80 x 80 pictures: circles of radius 0.55 x 80 sqrt 2, together
  // R = 124.4508; b (later in the list) is pushed by p, a by -p.
  struct Case {
    const char* what;
    double dx, dy;
    const char* extraA;
    const char* extraB;
    TPointF a, b;
  };
  const double r = 124.45079348883237;
  for (const Case& k : {
           Case{"apart on one axis: R - d", 110, 0, "", "", {-(r - 110), 0}, {r - 110, 0}},
           Case{"close: half of R, capped at 20", 60, 0, "", "", {-20, 0}, {20, 0}},
           Case{"diagonal: capped on x, y scaled alike", 60, 30, "", "", {-20, -10}, {20, 10}},
           Case{"the same centre: no push", 0, 0, "", "", {0, 0}, {0, 0}},
           Case{"an axis R apart", 130, 0, "", "", {0, 0}, {0, 0}},
           Case{"both axes inside, distance beyond R", 90, 90, "", "", {0, 0}, {0, 0}},
           Case{"neither movable", 110, 0, "dsmovable(0);", "dsmovable(0);", {0, 0}, {0, 0}},
           Case{"a not movable: b takes the whole push", 110, 0, "dsmovable(0);", "", {0, 0}, {r - 110, 0}},
           Case{"an anchored picture still pushes", 110, 0, "anchored(1);", "", {-(r - 110), 0}, {r - 110, 0}},
       }) {
    SCOPED_TRACE(k.what);
    TFolder f({"a.png", "b.png"});
    TCanvas c;
    Load(c, f, {Pic("a.png", 0, 0, 80, k.extraA), Pic("b.png", k.dx, k.dy, 80, k.extraB)});
    c.View->ApplyOverlap(Collect(c));
    ExpectNear(Find(c, "a.png")->PendingMove, k.a, "a");
    ExpectNear(Find(c, "b.png")->PendingMove, k.b, "b");
  }
}

// ---- Springs ---------------------------------------------------------------------------------------

TEST_F(FolderView2Physics, LinksPullTowardTheirRestLengthOutsideTheDeadBand) {
  // a at the left, b at distance d to its right, linked a to b. The move
  // of a (b gets the opposite): positive pulls a toward b.
  struct Case {
    const char* what;
    int mode;
    double side, d;
    double moveA;
  };
  for (const Case& k : {
           Case{"mode 0: within 5 % of rest 124.45", 0, 80, 128, 0},
           Case{"mode 0: stretched", 0, 80, 200, 5.570608663330624},
           Case{"mode 0: far, capped at 30", 0, 80, 2000, 30},
           Case{"mode 0: compressed, pushed apart", 0, 80, 60, -1.4036452203002439},
           Case{"mode 1: stretched beyond rest 181.02", 1, 80, 200, 0.21941738241592174},
           Case{"mode 1: within 5 % of its rest", 1, 80, 185, 0},
           Case{"mode 0: small pictures rest at 50, within 5 %", 0, 20, 51, 0},
           Case{"mode 0: small pictures stretched from 50", 0, 20, 60, 0.45},
           Case{"mode 1: small pictures stretched from 50", 1, 20, 60, 0.18},
           Case{"mode 1: small pictures compressed below 50", 1, 20, 40, -0.12},
       }) {
    SCOPED_TRACE(k.what);
    TFolder f({"a.png", "b.png"});
    TCanvas c;
    Load(c, f, {Pic("a.png", 0, 0, k.side), Pic("b.png", k.d, 0, k.side), Link("a.png", "b.png")});
    const auto items = Collect(c);
    if (k.mode == 0)
      c.View->ApplyLinkSprings(items);
    else
      c.View->ApplyLinkSpringsLong(items);
    ExpectNear(Find(c, "a.png")->PendingMove, TPointF{k.moveA, 0}, "a");
    ExpectNear(Find(c, "b.png")->PendingMove, TPointF{-k.moveA, 0}, "b");
  }
}

TEST_F(FolderView2Physics, SpringsLeaveAnchoredEndsAloneAndWorkFromTheStartingPlaces) {
  TFolder f({"a.png", "b.png", "c.png"});
  TCanvas c;
  // a anchored; b linked from a and to c, both 200 apart: every spring
  // sees the places of the start, whatever the links before it added.
  Load(c, f,
       {Pic("a.png", 0, 0, 80, "anchored(1);"), Pic("b.png", 200, 0), Pic("c.png", 400, 0), Link("a.png", "b.png"),
        Link("b.png", "c.png")});
  c.View->ApplyLinkSprings(Collect(c));
  const double m = 5.570608663330624;
  ExpectNear(Find(c, "a.png")->PendingMove, TPointF{0, 0}, "a");
  ExpectNear(Find(c, "b.png")->PendingMove, TPointF{-m + m, 0}, "b");
  ExpectNear(Find(c, "c.png")->PendingMove, TPointF{-m, 0}, "c");
}

TEST_F(FolderView2Physics, ALinkToAPictureTheListDoesNotHoldReadsThatPictureWhereItIs) {
  // a hidden, so the list holds b and c only; the place a took in an
  // earlier list now holds another picture. The spring a-b still sees a
  // at its own place, 200 units left of b.
  TFolder f({"a.png", "b.png", "c.png"});
  TCanvas c;
  Load(c, f, {Pic("a.png", 0, 0), Pic("b.png", 200, 0), Pic("c.png", 600, 0), Link("a.png", "b.png")});
  Collect(c);
  Find(c, "a.png")->SetVisible(false);
  const auto items = Collect(c);
  ASSERT_EQ(items.size(), 3u);
  c.View->ApplyLinkSprings(items);
  ExpectNear(Find(c, "b.png")->PendingMove, TPointF{-5.570608663330624, 0}, "b");
  ExpectNear(Find(c, "c.png")->PendingMove, TPointF{0, 0}, "c");
}

// ---- Attraction --------------------------------------------------------------------------------------

TEST_F(FolderView2Physics, AttractionCountsLinksInTheCentreAndPullsTheOutermostHarder) {
  TFolder f({"a.png", "b.png", "c.png"});
  TCanvas c;
  // Centres (40, 40) and (240, 40), one link: the centre is their sum / 3.
  Load(c, f, {Pic("a.png", 0, 0), Pic("b.png", 200, 0), Link("a.png", "b.png")});
  const TPointF centre{280.0 / 3, 80.0 / 3};
  const auto pull = [&](TPointF C, double Share) {
    const double d = std::hypot(C.X - centre.X, C.Y - centre.Y);
    return TPointF{-(C.X - centre.X) / d * Share, -(C.Y - centre.Y) / d * Share};
  };
  c.View->ApplyCentroidAttraction(Collect(c));
  ExpectNear(Find(c, "a.png")->PendingMove, pull({40, 40}, 0.1), "a, inner");
  ExpectNear(Find(c, "b.png")->PendingMove, pull({240, 40}, 0.3), "b, outermost");

  // The ring: its radius 1.1 x (the sum of the diagonals) / 2 pi; a
  // fifth of the radial gap.
  const double ring = 1.1 * (2 * 80 * std::sqrt(2.0)) / std::numbers::pi / 2;
  const auto radial = [&](TPointF C) {
    const double d = std::hypot(C.X - centre.X, C.Y - centre.Y);
    return TPointF{(C.X - centre.X) / d * 0.2 * (ring - d), (C.Y - centre.Y) / d * 0.2 * (ring - d)};
  };
  c.View->ApplyRingAttraction(Collect(c));
  ExpectNear(Find(c, "a.png")->PendingMove, radial({40, 40}), "a on the ring");
  ExpectNear(Find(c, "b.png")->PendingMove, radial({240, 40}), "b on the ring");

  // Anchored pictures are not pulled, but count in the centre.
  Find(c, "b.png")->Anchored = true;
  c.View->ApplyCentroidAttraction(Collect(c));
  ExpectNear(Find(c, "a.png")->PendingMove, pull({40, 40}, 0.3), "a, now the outermost");
  ExpectNear(Find(c, "b.png")->PendingMove, TPointF{0, 0}, "b anchored");
}

// ---- Magnets -------------------------------------------------------------------------------------------

TEST_F(FolderView2Physics, MagnetsPullTheTargetsOfEveryMagnetBeforeThem) {
  TFolder f({"m0.png", "m1.png", "m2.png", "m3.png", "a.png", "b.png", "c.png", "fixed.png"});
  const auto magnet = [](const std::string& Target) {
    return "<dynamics>\r\nact=Magnet\r\ntarget=" + Target + "\r\n</dynamics>\r\n";
  };
  f.Side("m1.png", magnet("A.PNG"));  // Ids compare ignoring case
  f.Side("m2.png", magnet("b.png"));
  f.Side("m3.png", magnet("c.png"));
  f.Side("m0.png", magnet("fixed.png"));
  TCanvas c;
  // The magnets on one spot, their targets to the right of it.
  Load(c, f,
       {Pic("m0.png", 0, 0), Pic("m1.png", 0, 0), Pic("m2.png", 0, 0), Pic("m3.png", 0, 0), Pic("a.png", 100, 0), Pic("b.png", 200, 0),
        Pic("c.png", 300, 0), Pic("fixed.png", 400, 0, 80, "anchored(1);")});
  // Switched on: shown, but no magnet is active yet.
  c.View->SetMagnetsActive(true);
  EXPECT_TRUE(c.View->MagnetsOn);
  c.View->ApplyMagnets(Collect(c));
  for (const char* p : {"a.png", "b.png", "c.png"}) ExpectNear(Find(c, p)->PendingMove, TPointF{0, 0}, p);

  for (const char* m : {"m0.png", "m1.png", "m2.png", "m3.png"}) Find(c, m)->Active = true;
  c.View->ApplyMagnets(Collect(c));
  // Within 500 units, 2 units per magnet that pulls: a by all three
  // magnets, b by m2 and m3, c by m3; the anchored target of m0 by none.
  ExpectNear(Find(c, "a.png")->PendingMove, TPointF{-6, 0}, "a");
  ExpectNear(Find(c, "b.png")->PendingMove, TPointF{-4, 0}, "b");
  ExpectNear(Find(c, "c.png")->PendingMove, TPointF{-2, 0}, "c");
  ExpectNear(Find(c, "fixed.png")->PendingMove, TPointF{0, 0}, "anchored");

  // Beyond 500 units, 5 % of the distance.
  Find(c, "c.png")->MoveBy(700.0, 0.0);
  c.View->ApplyMagnets(Collect(c));
  ExpectNear(Find(c, "c.png")->PendingMove, TPointF{-0.05 * 1000, 0}, "c far");

  // Switching off hides the magnets and makes them inactive again.
  c.View->SetMagnetsActive(false);
  EXPECT_FALSE(c.View->MagnetsOn);
  EXPECT_FALSE(Find(c, "m1.png")->Active);
  EXPECT_FALSE(Find(c, "m1.png")->IsVisible());
  EXPECT_TRUE(Find(c, "a.png")->IsVisible());
}

// ---- Moves ---------------------------------------------------------------------------------------------

TEST_F(FolderView2Physics, GroupsMoveByTheMeanOfTheirMembersUnlessAMemberBlocks) {
  struct Case {
    const char* what;
    std::string extraA, extraB, extraC;  // a, b in the list; c hidden, outside it
    TPointF moveA, moveB;                // pending moves set
    TPointF wantA, wantB, wantC;         // moves of the corners
  };
  const std::string g = "control(\"g\");";
  for (const Case& k : {
           Case{"a group: everyone by the mean, also outside the list", g, g, g, {2, 0}, {4, 2}, {3, 1}, {3, 1}, {3, 1}},
           Case{"a floating member: the group by the others, it on top by its own", g, g + "dsfloating(1);", g,
                {2, 0}, {10, 0}, {2, 0}, {12, 0}, {2, 0}},
           Case{"an anchored member blocks its group", g + "anchored(1);", g, g, {2, 0}, {4, 0}, {0, 0}, {0, 0}, {0, 0}},
           Case{"a member that does not move blocks its group", g, g + "dsmovable(0);", g, {2, 0}, {4, 0}, {0, 0},
                {0, 0}, {0, 0}},
           Case{"single pictures by their own moves", "", "", g, {2, 0}, {4, 2}, {2, 0}, {4, 2}, {0, 0}},
           Case{"a single anchored or unmovable picture stays", "anchored(1);", "dsmovable(0);", "", {2, 0}, {4, 2},
                {0, 0}, {0, 0}, {0, 0}},
       }) {
    SCOPED_TRACE(k.what);
    TFolder f({"a.png", "b.png", "c.png"});
    TCanvas c;
    Load(c, f,
         {Pic("a.png", 0, 0, 80, k.extraA), Pic("b.png", 200, 0, 80, k.extraB),
          Pic("c.png", 400, 0, 80, k.extraC + "visible(0);")});
    TQldVirtualImg *a = Find(c, "a.png"), *b = Find(c, "b.png"), *h = Find(c, "c.png");
    const auto items = Collect(c);
    ASSERT_EQ(items.size(), 2u);
    a->PendingMove = k.moveA;
    b->PendingMove = k.moveB;
    c.View->IntegrateMoves(items);
    ExpectNear(Corner(a), k.wantA, "a");
    ExpectNear(Corner(b), TPointF{200 + k.wantB.X, k.wantB.Y}, "b");
    ExpectNear(Corner(h), TPointF{400 + k.wantC.X, k.wantC.Y}, "c");
  }
}

// ---- Untangling ------------------------------------------------------------------------------------------

TEST_F(FolderView2Physics, UntanglingTestsABudgetOfCursorPositionsPerCallAndCountsCalmSweeps) {
  struct Case {
    int pictures;
    int32_t perCall;
  };
  for (const Case& k : {Case{1, 1}, Case{7, 1}, Case{8, 2}, Case{100, 13}, Case{300, 31}}) {
    SCOPED_TRACE(k.pictures);
    TFolder f({"a.png"});
    TCanvas c;
    std::vector<std::string> lines;
    for (int i = 0; i < k.pictures; ++i) lines.push_back(Pic("a.png", i * 100, 0));
    Load(c, f, lines);
    TFolderView2& v = *c.View;
    v.UntangleLinks(Collect(c), v.UntangleCursor);
    EXPECT_EQ(v.UntangleCursor, k.perCall);
    EXPECT_EQ(v.CalmSweeps, 0);
  }

  // One item: the cursor goes to 1, wraps on the next call counting a calm
  // sweep, and so on.
  TFolder f({"a.png"});
  TCanvas c;
  Load(c, f, {Pic("a.png", 0, 0)});
  TFolderView2& v = *c.View;
  for (int call = 1; call <= 4; ++call) {
    v.UntangleLinks(Collect(c), v.UntangleCursor);
    EXPECT_EQ(v.UntangleCursor, 1);
    EXPECT_EQ(v.CalmSweeps, call - 1);
  }

  // An empty list changes nothing, also not the counters.
  TCanvas empty;
  empty.View->UntangleCursor = 5;
  empty.View->SweepCrossings = 3;
  empty.View->CalmSweeps = 7;
  empty.View->UntangleLinks(empty.View->CollectPhysicsItems(), empty.View->UntangleCursor);
  EXPECT_EQ(empty.View->UntangleCursor, 5);
  EXPECT_EQ(empty.View->SweepCrossings, 3);
  EXPECT_EQ(empty.View->CalmSweeps, 7);
}

TEST_F(FolderView2Physics, ACrossingMovesLinkEndsByTheDrawOfTheOneGenerator) {
  // a to b and c to d cross; the list is a, b, c, d, the two links: one
  // cursor position per call, the first link's at the fifth call.
  struct Case {
    const char* what;
    uint32_t seed;  // the first Random(6) after it: 0 (seed 0), 1 (6), 3 (16)
    std::string extraC, extraD;
    int draws;
    TPointF b, c, d;  // corners after the call
  };
  for (const Case& k : {
           Case{"0: the target takes its source's place", 0, "", "", 1, {200, 200}, {200, 0}, {200, 0}},
           Case{"1: the source takes its target's place", 6, "", "", 1, {200, 200}, {0, 200}, {0, 200}},
           Case{"1: an anchored source stays, the draw is made", 6, "anchored(1);", "", 1, {200, 200}, {200, 0},
                {0, 200}},
           Case{"2 to 5: both targets a third toward each other", 16, "", "", 1, {200.0 / 3, 200}, {200, 0},
                {400.0 / 3, 200}},
           Case{"an anchored target: no crossing counted, no draw", 0, "", "anchored(1);", 0, {200, 200}, {200, 0},
                {0, 200}},
       }) {
    SCOPED_TRACE(k.what);
    TFolder f({"a.png", "b.png", "c.png", "d.png"});
    TCanvas c;
    Load(c, f,
         {Pic("a.png", 0, 0), Pic("b.png", 200, 200), Pic("c.png", 200, 0, 80, k.extraC),
          Pic("d.png", 0, 200, 80, k.extraD), Link("a.png", "b.png"), Link("c.png", "d.png")});
    TFolderView2& v = *c.View;
    for (int call = 0; call < 4; ++call) v.UntangleLinks(Collect(c), v.UntangleCursor);
    EXPECT_EQ(v.SweepCrossings, 0);
    Low::ResetRandomForTests(k.seed);
    v.UntangleLinks(Collect(c), v.UntangleCursor);
    EXPECT_EQ(v.UntangleCursor, 5);
    EXPECT_EQ(v.SweepCrossings, k.draws);
    EXPECT_EQ(Low::RandSeed(), SeedAfter(k.seed, k.draws));
    ExpectNear(Corner(Find(c, "a.png")), TPointF{0, 0}, "a");
    ExpectNear(Corner(Find(c, "b.png")), k.b, "b");
    ExpectNear(Corner(Find(c, "c.png")), k.c, "c");
    ExpectNear(Corner(Find(c, "d.png")), k.d, "d");
  }
}

TEST_F(FolderView2Physics, ASweepThatFindsACrossingIsNotCalm) {
  TFolder f({"a.png", "b.png", "c.png", "d.png"});
  TCanvas c;
  // Six items, one cursor position per call; the links cross, but while
  // both targets are anchored no crossing counts.
  Load(c, f,
       {Pic("a.png", 0, 0), Pic("b.png", 200, 200, 80, "anchored(1);"), Pic("c.png", 200, 0),
        Pic("d.png", 0, 200, 80, "anchored(1);"), Link("a.png", "b.png"), Link("c.png", "d.png")});
  TFolderView2& v = *c.View;
  v.CalmSweeps = 4;
  for (int call = 0; call < 12; ++call) v.UntangleLinks(Collect(c), v.UntangleCursor);
  EXPECT_EQ(v.CalmSweeps, 5);  // one wrap, after a calm sweep
  EXPECT_EQ(v.SweepCrossings, 0);
  Find(c, "b.png")->Anchored = false;
  Find(c, "d.png")->Anchored = false;
  for (int call = 0; call < 6; ++call) v.UntangleLinks(Collect(c), v.UntangleCursor);
  EXPECT_EQ(v.CalmSweeps, 6);
  EXPECT_GE(v.SweepCrossings, 1);
  v.UntangleLinks(Collect(c), v.UntangleCursor);
  EXPECT_EQ(v.CalmSweeps, 0);
  EXPECT_EQ(v.SweepCrossings, 0);
}

// ---- Whole steps -----------------------------------------------------------------------------------------

TEST_F(FolderView2Physics, AStepDoesNothingWhileNotAnimating) {
  TFolder f({"a.png", "b.png", "c.png", "d.png"});
  TCanvas c;
  Load(c, f,
       {Pic("a.png", 0, 0), Pic("b.png", 30, 0), Pic("c.png", 200, 0), Pic("d.png", 0, 200), Link("a.png", "c.png"),
        Link("b.png", "d.png")});
  TFolderView2& v = *c.View;
  v.Animating = false;
  v.MagnetsOn = true;
  v.CircleAttraction = true;
  const uint32_t seed = Low::RandSeed();
  v.PhysicsStep(true);
  struct Place {
    const char* file;
    TPointF corner;
  };
  for (const Place& p : {Place{"a.png", {0, 0}}, Place{"b.png", {30, 0}}, Place{"c.png", {200, 0}},
                         Place{"d.png", {0, 200}}})
    ExpectNear(Corner(Find(c, p.file)), p.corner, p.file);
  EXPECT_EQ(v.UntangleCursor, 0);
  EXPECT_EQ(Low::RandSeed(), seed);
}

TEST_F(FolderView2Physics, StepsSettleAScene) {
  // Two pictures on top of each other and a linked pair far apart: after
  // some steps nothing overlaps and the link rests near its length.
  TFolder f({"a.png", "b.png", "c.png", "d.png"});
  TCanvas c;
  Load(c, f,
       {Pic("a.png", 0, 0), Pic("b.png", 10, 5), Pic("c.png", 300, 0), Pic("d.png", 1000, 0),
        Link("c.png", "d.png")});
  TFolderView2& v = *c.View;
  for (int k = 0; k < 300; ++k) v.PhysicsStep(true);
  const auto centre = [&](const char* F) { return QueldeLow::CenterOfRectF(Find(c, F)->GetGroupBox()); };
  const auto distance = [&](const char* A, const char* B) { return QueldeLow::DistancePF(centre(A), centre(B)); };
  EXPECT_GT(distance("a.png", "b.png"), 0.9 * 124.45);
  const double rest = 124.45;
  EXPECT_GT(distance("c.png", "d.png"), 0.8 * rest);
  EXPECT_LT(distance("c.png", "d.png"), 1.3 * rest);

  // The same scene stepped again gives the same places, to the bit.
  TCanvas again;
  Load(again, f,
       {Pic("a.png", 0, 0), Pic("b.png", 10, 5), Pic("c.png", 300, 0), Pic("d.png", 1000, 0),
        Link("c.png", "d.png")});
  for (int k = 0; k < 300; ++k) again.View->PhysicsStep(true);
  for (const char* file : {"a.png", "b.png", "c.png", "d.png"})
    EXPECT_EQ(Find(again, file)->GetGroupBox(), Find(c, file)->GetGroupBox()) << file;
}

TEST_F(FolderView2Physics, SwitchesChooseTheForces) {
  // Overlapping pair a, b; linked pair c, d stretched; with every switch
  // off only the attraction acts, and it moves everyone by at most 0.3.
  TFolder f({"a.png", "b.png", "c.png", "d.png"});
  struct Case {
    const char* what;
    bool overlap, links;
    double minAB;  // how far a and b have moved apart at least
    double minCD;  // how far c and d have come together at least
  };
  for (const Case& k : {Case{"all off", false, false, 0, 0}, Case{"overlap", true, false, 5, 0},
                        Case{"links", false, true, 0, 5}}) {
    SCOPED_TRACE(k.what);
    TCanvas c;
    Load(c, f,
         {Pic("a.png", 0, 0), Pic("b.png", 40, 0), Pic("c.png", 0, 500), Pic("d.png", 1000, 500),
          Link("c.png", "d.png")});
    TFolderView2& v = *c.View;
    v.OverlapOn = k.overlap;
    v.SetLinkForcesActive(k.links);
    const auto gap = [&](const char* A, const char* B) { return Corner(Find(c, B)).X - Corner(Find(c, A)).X; };
    v.PhysicsStep(false);
    EXPECT_GE(gap("a.png", "b.png") - 40, k.minAB - 0.61);
    EXPECT_LE(gap("a.png", "b.png") - 40, k.overlap ? 100 : 0.61);
    EXPECT_GE(1000 - gap("c.png", "d.png"), k.minCD - 0.61);
    EXPECT_LE(1000 - gap("c.png", "d.png"), k.links ? 200 : 0.61);
    // Links are shown while their forces are on.
    for (TQuelda* q = c.Mat(); q; q = c.Mat()->NextInTree(q))
      if (q->Name == "link") {
        EXPECT_EQ(q->Visible, k.links);
      }
  }
}

TEST_F(FolderView2Physics, AStepMovesAsItsForcesCalledOneByOneAndRepaintsWhatMovedVisibly) {
  // Crowded pictures of their own colours, crossing links (untangling moves
  // their ends) and a control group, the same scene on two screens: one
  // runs whole steps, the other the same forces called one by one, each on
  // a fresh collect, outside any step. After every step both scenes stand
  // the same, and once updated no picture of the stepped scene is more than
  // the visible shift away from where it was last repainted; both screens
  // show the same pixels when repainted whole, with either way of updating.
  TFolder f;
  std::vector<std::string> lines;
  for (int k = 0; k < 10; ++k) {
    const std::string name = "p" + std::to_string(k) + ".png";
    CanvasTest::SolidPicture(f / name, 20, 20, 0x101010u * static_cast<uint32_t>(k + 1) ^ 0x0040C0u);
    lines.push_back(Pic(name, 120 + 25 * (k % 5), 100 + 35 * (k / 5), 40, k < 2 ? "control(\"g\");" : ""));
  }
  // Top row to bottom row, each pair crossing the next.
  for (const auto& [a, b] : {std::pair{0, 9}, {4, 5}, {1, 8}, {3, 6}})
    lines.push_back(Link("p" + std::to_string(a) + ".png", "p" + std::to_string(b) + ".png"));

  for (const uint8_t mode : {uint8_t{0}, uint8_t{1}}) {
    SCOPED_TRACE(mode == 0 ? "dirty rectangle" : "dirty tiles");
    TCanvas whole, oneByOne;
    for (TCanvas* c : {&whole, &oneByOne}) {
      Load(*c, f, lines);
      c->View->Screen->UpdateMode = mode;
      c->View->Screen->Redraw();
    }
    const auto frame = [](TCanvas& C) {
      const TFrameView& v = C.Control->Boxes->front()->Frame;
      return std::vector<uint8_t>(v.Bits, v.Bits + v.RowBytes * static_cast<size_t>(v.Height));
    };
    const std::vector<uint8_t> first = frame(whole);
    ASSERT_FALSE(first.empty());
    ASSERT_EQ(frame(oneByOne), first);

    TFolderView2 &a = *whole.View, &b = *oneByOne.View;
    const auto overlap = [&b] {
      const auto items = b.CollectPhysicsItems();
      b.ApplyOverlap(items);
      b.IntegrateMoves(items);
    };
    const auto links = [&b] {
      const auto items = b.CollectPhysicsItems();
      b.ApplyLinkSprings(items);
      b.IntegrateMoves(items);
      b.UntangleLinks(b.CollectPhysicsItems(), b.UntangleCursor);
    };
    for (uint32_t step = 0; step < 30; ++step) {
      SCOPED_TRACE(step);
      Low::ResetRandomForTests(step);
      a.PhysicsStep(true);
      Low::ResetRandomForTests(step);
      overlap();
      links();
      overlap();
      links();
      const auto items = b.CollectPhysicsItems();
      b.ApplyCentroidAttraction(items);
      b.IntegrateMoves(items);

      a.Screen->Update();
      b.Screen->Update();
      EXPECT_TRUE(QueldeLow::IsRectFEmpty(a.Screen->DirtyRect));
      const double zoom = a.Screen->Zoom;
      for (int k = 0; k < 10; ++k) {
        const std::string name = "p" + std::to_string(k) + ".png";
        TQldVirtualImg* p = Find(whole, name);
        ASSERT_EQ(p->GetGroupBox(), Find(oneByOne, name)->GetGroupBox()) << name;
        if (!p->PhysicsShown) continue;
        EXPECT_LT(std::fabs(p->X - p->PhysicsShownPos.X) * zoom, TFolderView2::VisibleShift) << name;
        EXPECT_LT(std::fabs(p->Y - p->PhysicsShownPos.Y) * zoom, TFolderView2::VisibleShift) << name;
      }
    }
    EXPECT_NE(frame(whole), first);
    a.Screen->Redraw();
    b.Screen->Redraw();
    EXPECT_EQ(frame(whole), frame(oneByOne));
    for (int k = 0; k < 10; ++k) {
      const std::string name = "p" + std::to_string(k) + ".png";
      EXPECT_EQ(Find(whole, name)->GetGroupBox(), Find(oneByOne, name)->GetGroupBox()) << name;
    }
  }
}

// A scene at rest trembles by fractions of a pixel: such steps repaint
// nothing, while the moves add up; once a picture is the visible shift
// away from where it shows, it is repainted there and where it is.
TEST_F(FolderView2Physics, StepsThatMoveNothingVisiblyRepaintNothing) {
  TFolder f({"a.png", "b.png", "c.png"});
  TCanvas c;
  // Far apart: only the attraction acts, 0.3 units a step for the outer
  // ones.
  Load(c, f, {Pic("a.png", 0, 0), Pic("b.png", 2000, 0), Pic("c.png", 1000, 1500), Link("a.png", "b.png")});
  TFolderView2& v = *c.View;
  v.OverlapOn = false;
  v.LinkForcesOn = false;  // the arrow stays, without its spring
  v.Screen->Zoom = 1;
  v.Screen->Redraw();
  // b is the outermost: pulled by 0.3 units a step, the others by 0.1.
  TQldVirtualImg* b = Find(c, "b.png");
  const TPointF start = b->GetPosF();
  v.PhysicsStep(false);
  EXPECT_NE(b->GetPosF(), start);
  EXPECT_TRUE(QueldeLow::IsRectFEmpty(v.Screen->DirtyRect));
  v.PhysicsStep(false);  // 0.6 units now: repainted where it was and is
  const TRectF dirty = v.Screen->DirtyRect;
  ASSERT_FALSE(QueldeLow::IsRectFEmpty(dirty));
  const double z = v.Screen->Zoom;
  const TRectF now = b->BoundsInF(c.View->Root.get());
  const TRectF was{now.Left + start.X - b->X, now.Top + start.Y - b->Y, now.Right + start.X - b->X,
                   now.Bottom + start.Y - b->Y};
  EXPECT_LE(dirty.Left, std::min(was.Left, now.Left) * z);
  EXPECT_LE(dirty.Top, std::min(was.Top, now.Top) * z);
  EXPECT_GE(dirty.Right, std::max(was.Right, now.Right) * z);
  EXPECT_GE(dirty.Bottom, std::max(was.Bottom, now.Bottom) * z);
  v.Screen->Update();
  v.PhysicsStep(false);
  EXPECT_TRUE(QueldeLow::IsRectFEmpty(v.Screen->DirtyRect));
  // At a larger zoom the same pull is visible at once.
  v.Screen->Zoom = 4;
  v.PhysicsStep(false);
  EXPECT_FALSE(QueldeLow::IsRectFEmpty(v.Screen->DirtyRect));
}

TEST_F(FolderView2Physics, TickStepsTheSceneAndCounts) {
  // An item whose step is counted, and one below it that is reached only
  // while the first answers true.
  class TCounter : public TQuelda {
  public:
    using TQuelda::TQuelda;
    bool Step() override {
      ++Steps;
      return Answer;
    }
    int Steps = 0;
    bool Answer = true;
  };
  TCanvas c;
  auto* outer = c.Mat()->AddChild(TQuelda::New<TCounter>());
  auto* inner = outer->AddChild(TQuelda::New<TCounter>());
  TFolderView2& v = *c.View;
  EXPECT_TRUE(v.Tick());
  EXPECT_EQ(v.TickCount, 1000001);
  EXPECT_EQ(inner->Steps, 1);
  outer->Answer = false;
  v.Tick();
  EXPECT_EQ(outer->Steps, 2);
  EXPECT_EQ(inner->Steps, 1);
  v.TickCount = INT32_MAX;
  v.Tick();
  EXPECT_EQ(v.TickCount, INT32_MAX);
}

// ---- Rest ------------------------------------------------------------------------------------------

// Pictures far apart creep toward their centre by 0.1 to 0.3 units a step:
// at zoom 0.1 that is under the rest shift over a window, so the model
// rests, and then steps change nothing until the scene does.
TEST_F(FolderView2Physics, ASceneThatOnlyCreepsComesToRestAndWakesWhenItChanges) {
  TFolder f({"a.png", "b.png", "c.png", "d.png"});
  const std::vector<std::string> lines{Pic("a.png", 0, 0), Pic("b.png", 2000, 0), Pic("c.png", 1000, 1500),
                                       Pic("d.png", 3000, 3000), Link("a.png", "b.png")};
  const auto places = [](TCanvas& C) {
    std::vector<TPointF> out;
    for (const char* file : {"a.png", "b.png", "c.png", "d.png"}) out.push_back(Find(C, file)->GetPosF());
    return out;
  };
  // Steps until the model rests; -1 when it does not within Limit.
  const auto stepsToRest = [](TFolderView2& V, int Limit) {
    for (int k = 1; k <= Limit; ++k) {
      V.PhysicsStep(true);
      if (V.PhysicsResting(true)) return k;
    }
    return -1;
  };
  struct Case {
    const char* what;
    std::function<void(TCanvas&)> change;
  };
  const Case wakes[] = {
      {"a picture moved", [](TCanvas& C) { Find(C, "c.png")->SetPosF(900, 1400); }},
      {"a picture hidden", [](TCanvas& C) { Find(C, "d.png")->SetVisible(false); }},
      {"a picture removed", [](TCanvas& C) { TQuelda::DeleteItem(Find(C, "d.png")); }},
      {"a link made", [](TCanvas& C) { C.View->CreateLink(Find(C, "c.png"), Find(C, "d.png")); }},
      {"a force switched", [](TCanvas& C) { C.View->OverlapOn = false; }},
  };
  for (const Case& k : wakes) {
    SCOPED_TRACE(k.what);
    TCanvas c;
    Load(c, f, lines);
    TFolderView2& v = *c.View;
    v.Screen->Zoom = 0.1;
    // A window to open, one to judge: the first rests.
    const int first = stepsToRest(v, 3 * TFolderView2::RestSteps);
    EXPECT_GT(first, TFolderView2::RestSteps);
    EXPECT_LE(first, 2 * TFolderView2::RestSteps + 1);
    v.Screen->Update();
    // At rest: nothing moves, nothing is repainted, the untangling sweeps
    // still count as calm.
    const std::vector<TPointF> still = places(c);
    const int32_t calm = v.CalmSweeps;
    for (int s = 0; s < 40; ++s) v.PhysicsStep(true);
    EXPECT_EQ(places(c), still);
    EXPECT_TRUE(QueldeLow::IsRectFEmpty(v.Screen->DirtyRect));
    EXPECT_GT(v.CalmSweeps, calm);
    // A change wakes it: the next step moves the pictures again.
    k.change(c);
    EXPECT_FALSE(v.PhysicsResting(true));
    const TPointF a = Find(c, "a.png")->GetPosF();
    v.PhysicsStep(true);
    EXPECT_NE(Find(c, "a.png")->GetPosF(), a);
  }

  // The same creep seen at zoom 4 moves pictures by many pixels: no rest.
  TCanvas near;
  Load(near, f, lines);
  near.View->Screen->Zoom = 4;
  EXPECT_EQ(stepsToRest(*near.View, 3 * TFolderView2::RestSteps), -1);
}
