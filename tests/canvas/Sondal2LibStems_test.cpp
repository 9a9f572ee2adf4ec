// Stems and seats on folder canvases read from real layout files: their
// setup and statements through a save and read, the current flags and the
// next stem of a type, the three display modes, every fit (weighted fits
// and anchored members too), nesting (with cycles read from a file), the
// cross-fade with its hand-over and movie frames, widths that give no fit,
// and group slides and zooms by real pointer drags that refit seats and
// seated stems.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/Low.h"
#include "tests/canvas/StemKit.h"

using namespace CanvasTest;
using namespace StemKit;

namespace {

// The flags of Stems as a string of 0 and 1.
std::string Flags(const std::vector<TQldStem*>& Stems) {
  std::string s;
  for (const TQldStem* t : Stems) s += t->Current ? '1' : '0';
  return s;
}

// How often Needle occurs in Text.
int32_t Count(const std::string& Text, const std::string& Needle) {
  int32_t n = 0;
  for (size_t p = Text.find(Needle); p != std::string::npos; p = Text.find(Needle, p + 1)) ++n;
  return n;
}

// The first seed whose first draw of Random(100) is 1 (One), or whose first
// N draws are not.
uint32_t SeedDrawingOne() {
  for (uint32_t s = 0;; ++s) {
    Low::ResetRandomForTests(s);
    if (Low::Random(100) == 1) return s;
  }
}
uint32_t SeedAvoidingOne(int32_t N) {
  for (uint32_t s = 0;; ++s) {
    Low::ResetRandomForTests(s);
    int32_t i = 0;
    while (i < N && Low::Random(100) != 1) ++i;
    if (i == N) return s;
  }
}

uint32_t NextSeed(uint32_t Seed) { return Seed * 134775813u + 1u; }

} // namespace

TEST(Sondal2LibStems, NewStemsAndSeatsAreSetUpAndOnlyTypeAndLockSurviveASaveAndRead) {
  TScene s({"a.png"}, {Picture("a.png", 0, 0, 0)});
  auto* stem = s.C.Mat()->NewChild<TQldStem>();
  stem->Setup();
  auto* seat = s.C.Mat()->NewChild<TQldStemSeat>();
  seat->Setup();
  auto* bare = s.C.Mat()->NewChild<TQldStem>();
  bare->Setup();

  EXPECT_EQ(stem->GetId(), Id(1));
  EXPECT_EQ(seat->GetId(), Id(2));
  EXPECT_EQ(bare->GetId(), Id(3));
  EXPECT_EQ(stem->GetFileName(), s.F / Id(1));
  EXPECT_FALSE(std::filesystem::exists(s.F / Id(1))) << "no control file is written";
  EXPECT_EQ(stem->Name, "Stem");
  EXPECT_EQ(seat->Name, "StemSeat");
  EXPECT_EQ(stem->StemType, Id(1));
  EXPECT_TRUE(seat->StemType.empty());
  EXPECT_TRUE(stem->Current);
  EXPECT_EQ(stem->Phase, 1.0f);
  EXPECT_EQ(stem->FadeStep, 0.1f);
  for (TQldFVControl* c : {static_cast<TQldFVControl*>(stem), static_cast<TQldFVControl*>(seat)}) {
    EXPECT_FALSE(c->IsVisible());
    EXPECT_EQ(c->OrgBox, (TRectF{0, 0, 100, 100}));
    EXPECT_EQ(c->GetOpacity(), 1.0f);
    EXPECT_EQ(c->Hint, c->GetId());
  }
  EXPECT_EQ(stem->Label, "Y");
  EXPECT_EQ(seat->Label, "o");

  stem->ControlName = stem->GetId();
  stem->Locked = true;
  stem->Phase = 0.3f;
  seat->ControlName = stem->GetId();
  seat->StemType = stem->StemType;
  bare->StemType.clear();
  stem->SetPosF(40, 50);
  s.SaveAndRead();
  const std::string first = s.LayoutText();
  EXPECT_EQ(Count(first, "StemType("), 2) << "a stem without a type writes none";
  EXPECT_EQ(Count(first, "locked(1)"), 1);

  TQldStem* a = s.S(1);
  TQldStemSeat* t = s.T(2);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(a->StemType, Id(1));
  EXPECT_TRUE(a->Locked);
  EXPECT_FALSE(a->Current) << "flags are not saved";
  EXPECT_EQ(a->Phase, 1.0f);
  EXPECT_FALSE(a->IsVisible());
  EXPECT_EQ(a->Label, "Y");
  EXPECT_EQ(a->GetPosF(), (TPointF{40, 50}));
  EXPECT_EQ(t->StemType, Id(1));
  EXPECT_EQ(t->ControlName, Id(1));
  EXPECT_EQ(t->Label, "o");
  EXPECT_TRUE(s.S(3)->StemType.empty());
  EXPECT_FALSE(s.S(3)->Locked);
  s.SaveAndRead();
  EXPECT_EQ(s.LayoutText(), first);
}

TEST(Sondal2LibStems, LockedReadsOneAndTextThatIsNoNumberAsLocked) {
  TScene s({}, {Stem(1, "t", 0, 0, 100, 100, "locked(0);"), Stem(2, "t", 0, 0, 100, 100, "locked(1);"),
                Stem(3, "t", 0, 0, 100, 100, "locked(x);"), Stem(4, "t", 0, 0, 100, 100, "locked(2);")});
  EXPECT_FALSE(s.S(1)->Locked);
  EXPECT_TRUE(s.S(2)->Locked);
  EXPECT_TRUE(s.S(3)->Locked);
  EXPECT_FALSE(s.S(4)->Locked);
}

TEST(Sondal2LibStems, QueriesLeaveExactlyOneCurrentStemOfATypeAndNextOfTypeGoesRound) {
  TScene s({}, {Stem(1, "t", 0, 0), Stem(2, "t", 0, 0), Stem(3, "t", 0, 0), Stem(4, "u", 0, 0), Stem(5, "", 0, 0)});
  TQldStem *a = s.S(1), *b = s.S(2), *c = s.S(3), *d = s.S(4), *e = s.S(5);
  const std::vector<TQldStem*> abc{a, b, c};
  const TStemTree tree = s.Tree();
  auto flag = [&](const std::string& F) {
    for (size_t i = 0; i < abc.size(); ++i) abc[i]->Current = F[i] == '1';
  };

  flag("110");
  EXPECT_FALSE(a->IsCurrent(tree));
  EXPECT_EQ(Flags(abc), "010") << "the last flagged one wins";
  flag("000");
  EXPECT_TRUE(a->IsCurrent(tree)) << "with none flagged the asking stem takes the flag";
  EXPECT_EQ(Flags(abc), "100");
  EXPECT_EQ(c->CurrentOfType(tree), a);
  c->MakeCurrent(tree);
  EXPECT_EQ(Flags(abc), "001");
  c->SetCurrent(false, tree);
  EXPECT_EQ(Flags(abc), "000");
  d->Current = false;
  d->SetCurrent(false, tree);
  EXPECT_TRUE(d->Current) << "the only stem of its type stays current";
  EXPECT_TRUE(e->IsCurrent(tree)) << "a stem without a type counts as current";
  EXPECT_FALSE(e->Current);

  TPainterStems& ops = s.Ops();
  flag("010");
  EXPECT_EQ(ops.NextOfType("t", tree), c);
  EXPECT_EQ(Flags(abc), "000");
  flag("001");
  EXPECT_EQ(ops.NextOfType("t", tree), a);
  EXPECT_EQ(ops.NextOfType("u", tree), nullptr);
  EXPECT_EQ(ops.NextOfType("", tree), nullptr);
  EXPECT_EQ(ops.StemsOfType("t"), abc);
  EXPECT_TRUE(ops.StemsOfType("").empty());
}

TEST(Sondal2LibStems, DisplayModesShowThePicturesByTheCurrentFlagOrByPhase) {
  struct Case {
    int32_t mode;
    bool current;
    float phase;
    bool visible;
    float opacity;  // of the picture; -1: not touched
  };
  for (const Case& k : {
           Case{0, true, 0.0f, true, -1},
           Case{0, false, 1.0f, false, -1},
           Case{1, true, 0.0f, false, 0.0f},
           Case{1, false, 0.4f, true, 0.4f},
           Case{2, false, 0.0f, true, 0.5f},
           Case{3, true, 0.6f, true, 0.8f},
           Case{7, false, 0.0f, true, -1},
       }) {
    SCOPED_TRACE(testing::Message() << "mode " << k.mode << " current " << k.current << " phase " << k.phase);
    TScene s({"a.png", "b.png"},
             {Stem(1, "t", 0, 0), Picture("a.png", 1, 0, 0), Seat(2, 1, "u", 0, 0), Stem(3, "t", 0, 0),
              Picture("b.png", 3, 0, 0)});
    TQldStem* a = s.S(1);
    TQldVirtualImg* p = s.P("a.png");
    const TStemTree tree = s.Tree();
    (k.current ? a : s.S(3))->MakeCurrent(tree);
    a->Phase = k.phase;
    a->ApplyMode(k.mode, tree);
    EXPECT_EQ(p->IsVisible(), k.visible);
    EXPECT_EQ(p->Opacity, k.opacity) << "-1: inherited, as read";
    EXPECT_FALSE(a->IsVisible()) << "controls keep their visibility";
    EXPECT_FALSE(s.T(2)->IsVisible());
  }

  TScene s({"a.png"}, {Stem(1, "t", 0, 0), Picture("a.png", 1, 0, 0, 80, "opq(0.3);visible(0);"), Seat(2, 1, "u", 0, 0)});
  const TStemTree tree = s.Tree();
  s.S(1)->ShowGroup(true, false, tree);
  EXPECT_TRUE(s.P("a.png")->IsVisible());
  EXPECT_EQ(s.P("a.png")->GetOpacity(), 1.0f);
  EXPECT_FALSE(s.T(2)->IsVisible());
  s.S(1)->ShowGroup(false, true, tree);
  EXPECT_FALSE(s.P("a.png")->IsVisible());
  EXPECT_TRUE(s.T(2)->IsVisible());
  EXPECT_TRUE(s.S(1)->IsVisible());
}

TEST(Sondal2LibStems, AStemFitsOntoASeatWithItsGroupAndASeatOntoAStem) {
  // The stem (0, 0, 200, 100) at (50, 50), a picture of its group beside it,
  // a top-level seat (0, 0, 100, 100) at (300, 0).
  TScene s({"a.png"},
           {Stem(1, "t", 50, 50, 200, 100), Picture("a.png", 1, 250, 50, 100), Seat(2, 0, "t", 300, 0)});
  TQldStem* stem = s.S(1);
  TQldStemSeat* seat = s.T(2);
  const TStemTree tree = s.Tree();
  stem->FitToSeat(*seat, tree);
  EXPECT_EQ(Placed(stem), (TRectF{300, 0, 400, 50}));
  EXPECT_EQ(Placed(s.P("a.png")), (TRectF{400, 0, 450, 50})) << "scaled about the seat's corner";
  EXPECT_EQ(Placed(seat), (TRectF{300, 0, 400, 100}));
  stem->FitToSeat(*seat, tree);
  EXPECT_EQ(Placed(stem), (TRectF{300, 0, 400, 50})) << "a fit that holds changes nothing";

  stem->SetPosF(600, 100);
  stem->SetOrgBox(TRectF{0, 0, 50, 25});
  stem->FitSeat(*seat);
  EXPECT_EQ(Placed(seat), (TRectF{600, 100, 650, 150})) << "its height follows its own proportions";
  EXPECT_EQ(Placed(stem), (TRectF{600, 100, 650, 125}));

  // FitIntoSeat and FitSeatToSelf go by the seat FindSeat gives: a
  // top-level seat has no current parent, so there is none.
  EXPECT_EQ(stem->FindSeat(tree), nullptr);
  stem->FitIntoSeat(tree);
  EXPECT_EQ(Placed(stem), (TRectF{600, 100, 650, 125}));
}

// Widths read from a file that give no factor: zero, negative, or a stem so
// narrow that the factor is not finite. No fit moves or scales anything, and
// nothing that is not finite reaches the saved layout.
TEST(Sondal2LibStems, FitsWhoseWidthsGiveNoFiniteFactorChangeNothing) {
  struct Case {
    const char* what;
    double stemW, seatW;
  };
  for (const Case& k : {Case{"a stem of no width", 0, 100}, Case{"a seat of no width", 100, 0},
                        Case{"a seat of negative width", 100, -50}, Case{"a stem too narrow", 1e-320, 100}}) {
    SCOPED_TRACE(k.what);
    TScene s({"a.png"}, {Seat(1, 0, "t", 300, 0, k.seatW, 100), Stem(2, "t", 50, 50, k.stemW, 100),
                         Picture("a.png", 2, 50, 50, 100)});
    TQldStem* stem = s.S(2);
    TQldStemSeat* seat = s.T(1);
    const TRectF stemBox = Placed(stem), seatBox = Placed(seat), pictureBox = Placed(s.P("a.png"));
    const TStemTree tree = s.Tree();
    Sondal2Lib::TStemFit fit;
    EXPECT_FALSE(Sondal2Lib::MeasureFit(*stem, *seat, fit));
    stem->FitToSeat(*seat, tree);
    stem->FitSeat(*seat);
    s.Painter->StemTimerMode = 1;
    for (int i = 0; i < 5; ++i) s.C.View->PainterTick();
    EXPECT_EQ(Placed(stem), stemBox);
    EXPECT_EQ(Placed(seat), seatBox);
    EXPECT_EQ(Placed(s.P("a.png")), pictureBox);
    s.C.View->SaveLayout();
    const std::string text = Low::LowerCase(s.LayoutText());
    EXPECT_EQ(text.find("nan"), std::string::npos);
    EXPECT_EQ(text.find("inf"), std::string::npos);
  }
}

TEST(Sondal2LibStems, FitsToSeveralSeatsAreWeightedByTheirParentsPhases) {
  // Parents P1 and P2 hold seats of type x: (300, 0) 100 wide and (500, 100)
  // 200 wide. The stem X (100 x 100 at the origin) has a picture and an
  // anchored picture.
  const std::vector<std::string> lines{
      Stem(1, "p1", 300, 0),         Seat(3, 1, "x", 300, 0),
      Stem(2, "p2", 500, 100),       Seat(4, 2, "x", 500, 100, 200, 200),
      Stem(5, "x", 0, 0),            Picture("a.png", 5, 0, 0, 100),
      Picture("b.png", 5, 0, 200, 50, "anchored(1);")};
  struct Case {
    const char* what;
    std::vector<int> seats;
    float p1, p2;
    float phase;        // of X afterwards
    TRectF stem;        // X's box afterwards
    bool anchoredMoved;
  };
  for (const Case& k : {
           Case{"no seat: phase 0", {}, 1, 1, 0.0f, {0, 0, 100, 100}, false},
           Case{"one seat: fitted, the parent's phase", {3}, 0.4f, 1, 0.4f, {300, 0, 400, 100}, true},
           Case{"parents below 1 together: only their sum", {3, 4}, 0.3f, 0.5f, 0.8f, {0, 0, 100, 100}, false},
           Case{"full parents: the mean of both fits", {3, 4}, 1, 1, 0.7f, {350, 25, 500, 175}, false},
       }) {
    SCOPED_TRACE(k.what);
    TScene s({"a.png", "b.png"}, lines);
    s.S(1)->Phase = k.p1;
    s.S(2)->Phase = k.p2;
    TQldStem* x = s.S(5);
    x->Phase = 0.7f;
    const TRectF anchored = Placed(s.P("b.png"));
    std::vector<TQldStemSeat*> seats;
    for (int n : k.seats) seats.push_back(s.T(n));
    x->FitToSeats(seats, 1, s.Tree());
    EXPECT_FLOAT_EQ(x->Phase, k.phase);
    const TRectF got = Placed(x);
    EXPECT_NEAR(got.Left, k.stem.Left, 1e-9);
    EXPECT_NEAR(got.Top, k.stem.Top, 1e-9);
    EXPECT_NEAR(got.Right, k.stem.Right, 1e-9);
    EXPECT_NEAR(got.Bottom, k.stem.Bottom, 1e-9);
    EXPECT_EQ(Placed(s.P("b.png")) != anchored, k.anchoredMoved);
  }
}

TEST(Sondal2LibStems, RefittingDescendsThroughNestedSeatsAndPassesOverCyclesReadFromAFile) {
  // A holds a seat of type b; B holds a seat of type c; C is seated there.
  TScene s({"b.png", "c.png"},
           {Stem(1, "a", 0, 0), Seat(2, 1, "b", 10, 10, 50, 50), Stem(3, "b", 500, 500),
            Picture("b.png", 3, 500, 500, 100), Seat(4, 3, "c", 550, 550, 50, 50), Stem(5, "c", 900, 0),
            Picture("c.png", 5, 900, 0, 100)});
  s.S(1)->RefitChildren(s.Tree());
  EXPECT_EQ(Placed(s.S(3)), (TRectF{10, 10, 60, 60}));
  EXPECT_EQ(Placed(s.T(4)), (TRectF{35, 35, 60, 60}));
  EXPECT_EQ(Placed(s.S(5)), (TRectF{35, 35, 60, 60}));
  EXPECT_EQ(Placed(s.P("c.png")), (TRectF{35, 35, 60, 60}));

  // A holds a seat of B's type and B one of A's; D holds a seat of its own
  // type. Refits end, each loop logged once per stem.
  const std::string before = ReadLog();
  TScene c({"a.png"}, {Stem(1, "a", 0, 0), Picture("a.png", 1, 0, 0, 100), Seat(3, 1, "b", 200, 0),
                       Stem(2, "b", 400, 0), Seat(4, 2, "a", 600, 0), Stem(5, "d", 0, 300),
                       Seat(6, 5, "d", 50, 350, 20, 20)});
  const TStemTree tree = c.Tree();
  for (int i = 0; i < 3; ++i) {
    c.S(1)->RefitChildren(tree);
    c.S(5)->RefitChildren(tree);
  }
  EXPECT_EQ(Placed(c.S(2)), Placed(c.T(3))) << "B is seated in A";
  EXPECT_EQ(Placed(c.S(1)), (TRectF{0, 0, 100, 100})) << "A is not moved through its own loop";
  EXPECT_EQ(Placed(c.S(5)), (TRectF{0, 300, 100, 400}));
  c.S(5)->FitIntoSeat(tree);
  EXPECT_EQ(Placed(c.S(5)), (TRectF{0, 300, 100, 400})) << "a stem is not fitted into a seat of its own group";
  c.Painter->StemTimerMode = 2;
  for (int i = 0; i < 10; ++i) c.C.View->PainterTick();
  const std::string log = ReadLog().substr(before.size());
  EXPECT_EQ(Count(log, "holds itself through its seats"), 2) << log;
}

TEST(Sondal2LibStems, TheCrossFadeHandsOverOnItsDrawAndFadesTheStemsInTurn) {
  for (int32_t mode : {1, 3}) {
    SCOPED_TRACE(mode);
    TScene s({"a.png", "b.png"}, {Seat(1, 0, "t", 0, 0), Stem(2, "t", 300, 0), Picture("a.png", 2, 300, 0, 100),
                                  Stem(3, "t", 600, 0), Picture("b.png", 3, 600, 0, 100)});
    TQldStem *a = s.S(2), *b = s.S(3);
    TFolderView2& v = *s.C.View;
    v.MoviePath = s.F / "movie/frame0000.bmp";
    v.CaptureOn = true;
    s.Painter->StemTimerMode = mode;

    // The first step: A asks first and becomes current; only a current stem
    // at phase 1 draws, once.
    const uint32_t seed = SeedDrawingOne();
    Low::ResetRandomForTests(SeedAvoidingOne(1));
    uint32_t drawn = Low::RandSeed();
    s.Ops().CrossFadeStep();
    EXPECT_EQ(Low::RandSeed(), NextSeed(drawn));
    EXPECT_TRUE(a->Current);
    EXPECT_EQ(Placed(a), (TRectF{0, 0, 100, 100}));
    EXPECT_EQ(Placed(b), (TRectF{0, 0, 100, 100}));
    EXPECT_FLOAT_EQ(b->Phase, 0.9f);
    EXPECT_FLOAT_EQ(s.P("b.png")->Opacity, mode == 1 ? 0.9f : 0.95f);

    // A draw of 1 hands over: B current at once, the movie frame written.
    Low::ResetRandomForTests(seed);
    s.Ops().CrossFadeStep();
    EXPECT_FALSE(a->Current);
    EXPECT_TRUE(b->Current);
    EXPECT_TRUE(std::filesystem::exists(s.F / "movie/frame0000.bmp"));
    EXPECT_TRUE(a->DsMovable);
    EXPECT_FALSE(b->DsMovable);
    EXPECT_EQ(a->DsFloating, mode == 3) << "mode 3 floats the stem that hands over";
    EXPECT_FALSE(b->DsFloating);

    // B rose to 1 in the same step (0.9 + 0.1) and draws from then on, once
    // a step; A falls to 0.
    EXPECT_EQ(b->Phase, 1.0f);
    Low::ResetRandomForTests(SeedAvoidingOne(12));
    drawn = Low::RandSeed();
    for (int i = 0; i < 12; ++i) s.Ops().CrossFadeStep();
    uint32_t expected = drawn;
    for (int i = 0; i < 12; ++i) expected = NextSeed(expected);
    EXPECT_EQ(Low::RandSeed(), expected);
    EXPECT_EQ(a->Phase, 0.0f);
    EXPECT_TRUE(b->Current);
    if (mode == 1) {
      EXPECT_FALSE(s.P("a.png")->IsVisible());
    } else {
      EXPECT_FLOAT_EQ(s.P("a.png")->Opacity, 0.5f);
    }
    EXPECT_FLOAT_EQ(s.P("b.png")->Opacity, 1.0f);
  }
}

TEST(Sondal2LibStems, AStemWithoutSeatsFadesToPhaseZeroAndTheTimerStepRunsThreeSteps) {
  TScene s({"a.png"}, {Stem(1, "t", 0, 0), Picture("a.png", 1, 0, 0, 100)});
  s.Painter->StemTimerMode = 2;
  s.C.View->PainterTick();
  EXPECT_EQ(s.S(1)->Phase, 0.0f);
  EXPECT_FLOAT_EQ(s.P("a.png")->Opacity, 0.5f);
  s.C.View->Animating = false;
  s.S(1)->Phase = 0.5f;
  s.C.View->PainterTick();
  EXPECT_EQ(s.S(1)->Phase, 0.5f) << "no step while the view is not animating";
}

// The timer step keeps its collection of stems, seats and groups from tick
// to tick: a script that gives an item a control name, a type or a name
// between two ticks is seen by the next one. Seat 1 moves down by 400 before
// that tick, so whatever the tick takes for the stem's group follows it.
TEST(Sondal2LibStems, TheTimerStepSeesNamesAndTypesThatAScriptChangedSinceTheLastTick) {
  struct Case {
    const char* what;
    int control;          // the control the script runs on; 0: b.png
    const char* script;
    TRectF stem, b;       // where the stem and b.png are after the tick
  };
  for (const Case& k : {
           Case{"b.png joins the stem's group", 0, "control(\"cntrl00002.quelde\");", {300, 400, 400, 500},
                {0, 600, 100, 700}},
           Case{"the seat takes another type", 1, "StemType(\"u\");", {300, 0, 400, 100}, {0, 200, 100, 300}},
           Case{"the stem is named otherwise", 2, "name(Other);", {300, 0, 400, 100}, {0, 200, 100, 300}},
           Case{"nothing changed", -1, "", {300, 400, 400, 500}, {0, 200, 100, 300}},
       }) {
    SCOPED_TRACE(k.what);
    TScene s({"a.png", "b.png"}, {Seat(1, 0, "t", 300, 0), Stem(2, "t", 0, 0), Picture("a.png", 2, 0, 0, 100),
                                  Picture("b.png", 0, 0, 200, 100)});
    s.Painter->StemTimerMode = 1;
    s.C.View->PainterTick();
    ASSERT_EQ(Placed(s.S(2)), (TRectF{300, 0, 400, 100}));
    ASSERT_EQ(Placed(s.P("a.png")), (TRectF{300, 0, 400, 100}));

    TQuelda* target = k.control > 0 ? static_cast<TQuelda*>(s.Control<TQldFVControl>(k.control)) : s.P("b.png");
    if (k.control >= 0) target->SetScript(k.script);
    s.T(1)->SetPosF(300, 400);
    s.C.View->PainterTick();
    EXPECT_EQ(Placed(s.S(2)), k.stem);
    EXPECT_EQ(Placed(s.P("b.png")), k.b);
  }
}

// A slide or a zoom of a current stem's group by the pointer: the seat that
// holds the stem takes its new box, and the stem seated in the group
// follows its seat.
TEST(Sondal2LibStems, GroupSlidesAndZoomsByThePointerRefitTheSeatAndTheSeatedStems) {
  for (const char* word : {"SlideQldSentence", "ZoomQldSentence"}) {
    SCOPED_TRACE(word);
    // P holds the seat of A's type; A's group holds the seat of U's type.
    TScene s({"a.png", "u.png"},
             {Stem(5, "p", 0, 0, 400, 400), Seat(1, 5, "t", 0, 0), Stem(2, "t", 0, 0), Picture("a.png", 2, 0, 0, 100),
              Seat(3, 2, "u", 50, 50, 50, 50), Stem(4, "u", 50, 50, 50, 50), Picture("u.png", 4, 50, 50, 50)});
    AddStatus(s.C.Mat(), "OwnLBtn", true, "FView2", word);
    TCanvas& c = s.C;
    const TPoint press = c.ScreenPoint(nullptr, 20, 20);
    c.Press(press);
    c.Box->MouseMove(PointerInput::ssLeft, press.X + 20, press.Y - 40);
    c.Release(TPoint{press.X + 20, press.Y - 40});
    const TRectF stem = Placed(s.S(2));
    EXPECT_NE(stem, (TRectF{0, 0, 100, 100})) << "the group moved";
    EXPECT_EQ(Placed(s.T(1)), stem);
    const TRectF seat = Placed(s.T(3));
    const TRectF seated = Placed(s.S(4));
    EXPECT_NEAR(seated.Left, seat.Left, 1e-9);
    EXPECT_NEAR(seated.Top, seat.Top, 1e-9);
    EXPECT_NEAR(seated.Right, seat.Right, 1e-9);
  }
}
