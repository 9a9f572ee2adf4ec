// The board's nibs on real ARGB maps shown by an item on a screen, the seed
// reset before each: the carried spacing worked by hand, each dab's size at
// worked points, the first dab in the stroke's colour, distances that would
// stall the walk, the ink spread (its order, bound, heavier ink, the map's
// edges), the finger (a preparation that changes nothing, colour traded
// both ways), the squares invalidated, and the nibs' statements.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "board/SondalLibNibs.h"
#include "foundation/Low.h"
#include "items/OnScreen.h"
#include "tests/board/BoardKit.h"

namespace {

// An ARGB map that keeps every dab drawn into it.
class TRecordingMap : public TPixelMapARGB {
public:
  struct TDab {
    int32_t Mode;
    float X, Y, R, S, Alpha;
  };
  void DrawDab(int32_t Mode, float CX, float CY, float R, float S, float Alpha) override {
    Dabs.push_back({Mode, CX, CY, R, S, Alpha});
    TPixelMapARGB::DrawDab(Mode, CX, CY, R, S, Alpha);
  }
  std::vector<TDab> Dabs;
};

// A nib that logs every dab the walk asks of it.
template <class N>
class TLogged : public N {
public:
  using N::N;
  struct TCall {
    double X, Y, Speed;
  };
  double DabNext(double AX, double AY, double ASpeed, double Pressure) override {
    Calls.push_back({AX, AY, ASpeed});
    return Step ? *Step : N::DabNext(AX, AY, ASpeed, Pressure);
  }
  std::vector<TCall> Calls;
  std::optional<double> Step;  // none: the nib's own
};

// A map W x H shown by an item on a screen of the same size, so that what
// the nib invalidates reaches the screen's dirty rectangle.
struct TTarget {
  TTarget(int32_t W, int32_t H) {
    Root = TQuelda::New();
    Root->SetSize(W, H);
    Screen.FitMode = 0;
    Screen.SetRoot(Root.get());
    Screen.SetSize(W, H);
    Screen.ResetDirty();
    Map.SetSize(W, H);
  }
  // Every pixel whose bytes differ from Before lies inside the dirty
  // rectangle.
  bool DirtyCovers(const TPixelMapARGB& Before) const {
    for (int32_t y = 0; y < Map.Height(); ++y)
      for (int32_t x = 0; x < Map.Width(); ++x)
        if (Map.GetPixelARGB(x, y) != Before.GetPixelARGB(x, y) &&
            !(x >= Screen.DirtyRect.Left && x <= Screen.DirtyRect.Right && y >= Screen.DirtyRect.Top &&
              y <= Screen.DirtyRect.Bottom))
          return false;
    return true;
  }
  TQueldaPtr Root;
  TOnScreen Screen;
  TRecordingMap Map;
};

// A deterministic picture with paint and holes.
void FillPattern(TPixelMapARGB& M, uint32_t Seed) {
  for (int32_t y = 0; y < M.Height(); ++y)
    for (int32_t x = 0; x < M.Width(); ++x) {
      uint32_t v = (static_cast<uint32_t>(x) * 73856093u) ^ (static_cast<uint32_t>(y) * 19349663u) ^ Seed;
      v *= 2654435761u;
      const uint8_t a = (v >> 24) % 3 == 0 ? 0 : static_cast<uint8_t>(v >> 24);
      M.SetPixelARGB(x, y, (v & 0xFFFFFFu) | (uint32_t{a} << 24));
    }
}

std::vector<uint8_t> Bytes(const TPixelMap& M) { return std::vector<uint8_t>(M.Bits(), M.Bits() + M.Size()); }

void CopyMap(const TPixelMapARGB& From, TPixelMapARGB& To) {
  To.SetSize(From.Width(), From.Height());
  To.CopyBitsFrom(From);
}

template <class N = TQldNib>
TQueldaPtrOf<N> MakeNib(std::string_view Kind, double PenSize, double PenDiffusion = 3, float Opacity = 1.0f,
                        TColor Color = 0x2040C0) {
  TQueldaPtr item = TQuelda::FindClass(Kind).New();
  EXPECT_NE(dynamic_cast<N*>(item.get()), nullptr) << Kind;
  TQueldaPtrOf<N> nib(static_cast<N*>(item.release()));
  nib->PenSize = PenSize;
  nib->PenDiffusion = PenDiffusion;
  nib->SetLineColor(Color);
  nib->SetLineOpacity(Opacity);
  return nib;
}

class SondalLibNibs : public ::testing::Test {
protected:
  void SetUp() override {
    BoardTest::RegisterKinds();
    Low::ResetRandomForTests();
  }
  void TearDown() override { TQuelda::ResetRegistry(); }
};

} // namespace

TEST_F(SondalLibNibs, CarriedSpacingWorkedByHand) {
  // Dabs ask for 4 pixels; the pointer's events as listed after the start
  // at 0. The carry shrinks by each event's distance from the last dab, so
  // slow strokes lay their dabs closer than asked.
  struct Case {
    const char* What;
    std::vector<double> Events;  // x of each StrokeTo, y 0
    std::vector<double> Dabs;    // x of every dab
    double LastX, Spacing;
  } cases[] = {
      {"one event", {10}, {0, 4, 8}, 8, 2},
      // 1 and 2 leave 3, then 1; 3 lays a dab at 1 (carry 2); 4 at 3 (carry
      // 3); 5 leaves 1; 9 lays 4 and 8.
      {"many short events", {1, 2, 3, 4, 5, 9}, {0, 1, 3, 4, 8}, 8, 3},
      // 3 leaves 1; 3.5 lays a dab at 1 (carry 1.5); 6 at 2.5.
      {"a slow stroke", {3, 3.5, 6}, {0, 1, 2.5}, 2.5, 0.5},
      {"a click without movement", {0}, {0}, 0, 3.999},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    TTarget target(40, 10);
    TQueldaPtrOf<TLogged<TQldNibPencil>> nib = TQuelda::New<TLogged<TQldNibPencil>>();
    nib->Step = 4;
    nib->BeginStroke(&target.Map, target.Root.get(), 0, 0, 1);
    for (double x : c.Events) nib->StrokeTo(x, 0, 1);
    ASSERT_EQ(nib->Calls.size(), c.Dabs.size());
    for (size_t i = 0; i < c.Dabs.size(); ++i) {
      EXPECT_NEAR(nib->Calls[i].X, c.Dabs[i], 1e-9) << i;
      EXPECT_EQ(nib->Calls[i].Y, 0);
    }
    EXPECT_NEAR(nib->LastX, c.LastX, 1e-9);
    EXPECT_NEAR(nib->Spacing, c.Spacing, 1e-9);
    if (std::strcmp(c.What, "one event") == 0) {
      // The speed runs from 30 at the start toward the event's length.
      EXPECT_DOUBLE_EQ(nib->Calls[0].Speed, 30);
      EXPECT_DOUBLE_EQ(nib->Calls[1].Speed, 30 + 0.4 * (10 - 30));
      EXPECT_DOUBLE_EQ(nib->Speed, 30 + 0.8 * (10 - 30));
    }
  }
}

TEST_F(SondalLibNibs, APencilOfSize3LaysADabAtEveryPixelOfOneEvent) {
  TTarget target(120, 20);
  TQueldaPtrOf<TLogged<TQldNibPencil>> logged = TQuelda::New<TLogged<TQldNibPencil>>();
  logged->PenSize = 3;
  logged->BeginStroke(&target.Map, target.Root.get(), 0, 10, 1);
  logged->StrokeTo(100, 10, 1);
  ASSERT_EQ(logged->Calls.size(), 101u);
  for (size_t i = 0; i < logged->Calls.size(); ++i) EXPECT_DOUBLE_EQ(logged->Calls[i].X, double(i));
}

TEST_F(SondalLibNibs, DistancesThatWouldStallTheWalkCountAsOnePixel) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (double step : {0.0, -3.0, nan, std::numeric_limits<double>::infinity()}) {
    SCOPED_TRACE(step);
    TTarget target(60, 10);
    TQueldaPtrOf<TLogged<TQldNibPencil>> nib = TQuelda::New<TLogged<TQldNibPencil>>();
    nib->Step = step;
    nib->BeginStroke(&target.Map, target.Root.get(), 0, 0, 1);
    nib->StrokeTo(50, 0, 1);
    EXPECT_EQ(nib->Calls.size(), 51u);
    EXPECT_DOUBLE_EQ(nib->LastX, 50);
  }
  // Real nibs whose settings answer 0 or less: a stroke still ends.
  struct Case {
    const char* Kind;
    double PenSize, PenDiffusion;
  } cases[] = {{"QldNibPencil", 0, 3},     {"QldNibSplotter", 4, 0.5}, {"QldNibSplotter", 4, 0.8},
               {"QldNibBrush1", 0, 3},     {"QldNibDryPoint", 0, 3},   {"QldNibFinger", 0, 3},
               {"QldNibBrush1", -2, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Kind) + " " + std::to_string(c.PenSize) + " " + std::to_string(c.PenDiffusion));
    TTarget target(80, 20);
    auto nib = MakeNib(c.Kind, c.PenSize, c.PenDiffusion);
    nib->BeginStroke(&target.Map, target.Root.get(), 1, 10, 1);
    nib->StrokeTo(70, 10, 1);
    nib->StrokeToRaw(75, 12, 1);
    EXPECT_GE(nib->Spacing, 0);
  }
}

TEST_F(SondalLibNibs, EachDabHasItsSizeAtWorkedPoints) {
  struct Case {
    const char* What;
    const char* Kind;
    double PenSize, PenDiffusion, Speed, Pressure;
    int32_t Mode;  // of the dab drawn; -1 an anti-aliased point, no dab
    float R, S, Alpha;
    double Next;
  } cases[] = {
      {"pencil 3", "QldNibPencil", 3, 3, 30, 0.5, 2, 3, 3, 0.4f, 1},
      {"pencil 1.5 draws a soft dab", "QldNibPencil", 1.5, 3, 30, 1, 2, 1.5f, 1.5f, 0.8f, 0.5},
      {"pencil 1.4 plots a point", "QldNibPencil", 1.4, 3, 30, 1, -1, 0, 0, 0, 1.4 / 3},
      {"splotter 4/2 at speed 30", "QldNibSplotter", 4, 2, 30, 1, 2, 6.76f, 6.76f, 0.8f, 0.338},
      {"splotter capped", "QldNibSplotter", 4, 0.9, 0.5, 1, 2, 8, 8, 0.8f, 0.4},
      {"splotter at speed 0 counts 1", "QldNibSplotter", 2, 2, 0, 1, 2, 17.6f, 17.6f, 0.8f, 0.88},
      {"brush 3 at speed 16, pressure 0.8", "QldNibBrush1", 3, 3, 16, 0.8, 2, 15, 7.5f, 0.8f, 7.5},
      {"brush capped at 3 PenSize", "QldNibBrush1", 3, 3, 100, 1, 2, 18, 9, 0.8f, 9},
      {"brush without pressure", "QldNibBrush1", 3, 3, 16, -1, 2, 3, 1.5f, 0.8f, 1.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    TTarget target(100, 100);
    auto nib = MakeNib(c.Kind, c.PenSize, c.PenDiffusion, 0.8f);
    nib->BeginStroke(&target.Map, target.Root.get(), 50, 50, c.Pressure);
    target.Map.Dabs.clear();
    target.Screen.ResetDirty();
    TPixelMapARGB before;
    CopyMap(target.Map, before);
    EXPECT_NEAR(nib->DabNext(40, 60, c.Speed, c.Pressure), c.Next, 1e-12);
    nib->FlushInvalid();
    if (c.Mode < 0) {
      EXPECT_TRUE(target.Map.Dabs.empty());
      EXPECT_GT(target.Map.GetPixelAlpha(40, 60), 0);
    } else {
      ASSERT_EQ(target.Map.Dabs.size(), 1u);
      const auto& d = target.Map.Dabs[0];
      EXPECT_EQ(d.Mode, c.Mode);
      EXPECT_EQ(d.X, 40);
      EXPECT_EQ(d.Y, 60);
      EXPECT_NEAR(d.R, c.R, 1e-5);
      EXPECT_NEAR(d.S, c.S, 1e-5);
      EXPECT_FLOAT_EQ(d.Alpha, c.Alpha);
    }
    EXPECT_TRUE(target.DirtyCovers(before));
  }
}

TEST_F(SondalLibNibs, TheDryPointDrawsItsDotThenRarelyASplash) {
  // Draws: the radius, then (above speed 3 only) Random(100), and on 0 the
  // splash.
  auto dot = [](double Speed, uint32_t Seed, double& R) {
    TTarget target(60, 60);
    auto nib = MakeNib("QldNibDryPoint", 2, 3, 1.0f);
    nib->BeginStroke(&target.Map, target.Root.get(), 30, 30, 1);
    target.Map.Dabs.clear();
    Low::ResetRandomForTests(Seed);
    EXPECT_DOUBLE_EQ(nib->DabNext(30, 30, Speed, 1), 0.4);
    R = target.Map.Dabs.at(0).R;
    return Low::RandSeed();
  };
  double r = 0;
  Low::ResetRandomForTests(9);
  const double first = Low::Random();
  const uint32_t afterOne = Low::RandSeed();
  EXPECT_EQ(dot(2, 9, r), afterOne) << "slow: one draw";
  EXPECT_NEAR(r, 2 * (first * 2 + 0.2), 1e-5);
  // Find a seed whose second draw is Random(100) = 0: the splash follows.
  for (uint32_t seed = 0; seed < 100000; ++seed) {
    Low::ResetRandomForTests(seed);
    const double a = Low::Random();
    if (Low::Random(100) != 0) continue;
    const double b = Low::Random();
    const uint32_t after = Low::RandSeed();
    EXPECT_EQ(dot(10, seed, r), after);
    EXPECT_NEAR(r, 2 * std::min(a * 2 + 0.2 + b * 7, (3 - 0.8) * 10 * 2), 1e-5);
    return;
  }
  FAIL() << "no seed gave a splash";
}

TEST_F(SondalLibNibs, EveryNibsFirstDabHasTheStrokesColour) {
  for (const char* kind : {"QldNibPencil", "QldNibSplotter", "QldNibBrush1", "QldNibDryPoint", "QldNibBlotBr"}) {
    SCOPED_TRACE(kind);
    TTarget target(80, 80);
    auto nib = MakeNib(kind, 4, 3, 1.0f, 0x3366CC);
    nib->BeginStroke(&target.Map, target.Root.get(), 40, 40, 1);
    // No colour jitter: the painted pixels are the line colour exactly.
    int64_t painted = 0;
    for (int32_t y = 0; y < 80; ++y)
      for (int32_t x = 0; x < 80; ++x)
        if (target.Map.GetPixelAlpha(x, y) > 0) {
          ++painted;
          EXPECT_EQ(target.Map.GetPixelRGB(x, y), 0x3366CCu) << x << "," << y;
        }
    EXPECT_GT(painted, 0);
  }
}

namespace {

// The ink spread as the recursion it stands for.
struct TRefSpread {
  TPixelMapARGB& Map;
  int32_t CX, CY, D;
  TColor C;
  int32_t Count = 0;
  void Spread(int32_t OX, int32_t OY, int32_t V) {
    ++Count;
    if (Count > 2000 || V < 1) return;
    const int32_t x = CX + OX, y = CY + OY;
    if (!Map.InBounds(x, y) || Map.GetPixelAlpha(x, y) > V) return;
    Map.SetPixelRGB(x, y, C);
    Map.SetPixelAlpha(x, y, static_cast<uint8_t>(V));
    for (int k = 0; k < 2; ++k) {
      const int32_t dx = Low::Random(3) - 1;
      const int32_t dy = Low::Random(3) - 1;
      Spread(OX + dx, OY + dy, V - D);
    }
  }
};

} // namespace

TEST_F(SondalLibNibs, TheInkSpreadFollowsItsRecursionWithinItsBound) {
  EXPECT_EQ(SondalLib::BlotDecrement(0.4), 200) << "below 1";
  EXPECT_EQ(SondalLib::BlotDecrement(5), 8);
  EXPECT_EQ(SondalLib::BlotDecrement(12), 1) << "above 8";
  struct Case {
    const char* What;
    double PenSize, X, Y, Pressure;
    float Opacity;
  } cases[] = {
      {"size 8: the visits end it", 8, 40, 30, 1, 1.0f},
      {"size 1: a pixel or two", 1, 40, 30, 0.7, 1.0f},
      {"size 4 at half strength", 4, 40.5, 29.5, 1, 0.5f},
      {"at the corner of the map", 6, 0, 59, 1, 1.0f},
      {"no pressure paints nothing", 8, 40, 30, 0, 1.0f},
      {"a strength past a byte paints 255 at most", 8, 40, 30, 1, 3.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    TTarget target(80, 60);
    FillPattern(target.Map, 4);
    TPixelMapARGB before, reference;
    CopyMap(target.Map, before);
    CopyMap(target.Map, reference);
    auto nib = MakeNib<TQldNibBlotBr>("QldNibBlotBr", c.PenSize, 3, c.Opacity, 0x00A0FF);
    Low::ResetRandomForTests(77);
    nib->BeginStroke(&target.Map, target.Root.get(), c.X, c.Y, c.Pressure);
    const double next = nib->Spacing;
    const uint32_t seed = Low::RandSeed();

    // The same draws by hand: y's offset first, then x's, the spread, then
    // the distance to the next.
    Low::ResetRandomForTests(77);
    const int32_t oy = Low::Round32(Low::Random() * c.PenSize);
    const int32_t ox = Low::Round32(Low::Random() * c.PenSize);
    TRefSpread ref{reference, Low::Round32(c.X), Low::Round32(c.Y), SondalLib::BlotDecrement(c.PenSize), 0x00A0FF};
    ref.Spread(ox, oy, std::min(Low::Round32(255 * c.Opacity * c.Pressure), 255));
    EXPECT_DOUBLE_EQ(next, Low::Random() + 0.1);
    EXPECT_EQ(seed, Low::RandSeed());
    EXPECT_EQ(Bytes(target.Map), Bytes(reference));
    EXPECT_EQ(nib->Spread().Visits(), ref.Count);
    EXPECT_TRUE(target.DirtyCovers(before));

    // Heavier ink stays: no pixel's alpha went down.
    int64_t painted = 0;
    for (int32_t y = 0; y < 60; ++y)
      for (int32_t x = 0; x < 80; ++x) {
        EXPECT_GE(target.Map.GetPixelAlpha(x, y), before.GetPixelAlpha(x, y));
        painted += target.Map.GetPixelARGB(x, y) != before.GetPixelARGB(x, y);
      }
    EXPECT_LE(painted, 2000);
    if (c.Pressure == 0) {
      EXPECT_EQ(painted, 0);
    }
  }
}

TEST_F(SondalLibNibs, TheFingersPreparationOnlyPicksUpAndItsSmudgeTradesColourBothWays) {
  TTarget target(200, 100);
  // Left half opaque red, right half opaque blue.
  for (int32_t y = 0; y < 100; ++y)
    for (int32_t x = 0; x < 200; ++x) target.Map.SetPixelARGB(x, y, x < 100 ? 0xFF0000FFu : 0xFFFF0000u);
  TPixelMapARGB before;
  CopyMap(target.Map, before);
  auto nib = MakeNib<TQldNibFinger>("QldNibFinger", 1.5);  // FingerRadius 12
  EXPECT_TRUE(nib->WorksOnTopCel);
  EXPECT_EQ(Bytes(nib->Mask), std::vector<uint8_t>(200 * 200, 0)) << "a clean mask";
  nib->BeginStroke(&target.Map, target.Root.get(), 80, 50, 1);
  EXPECT_EQ(nib->FingerRadius, 12);
  EXPECT_EQ(Bytes(target.Map), Bytes(before)) << "the preparation changes nothing";
  EXPECT_EQ(nib->Pick.GetPixelARGB(100, 100), 0xFF0000FFu) << "the paint under the finger is picked up";
  EXPECT_EQ(nib->Mask.GetPixelGray(100, 100), 255);
  EXPECT_EQ(nib->Mask.GetPixelGray(100 + 14, 100), 0);
  // Red carried into blue, blue taken back toward red.
  nib->StrokeTo(130, 50, 1);
  nib->StrokeToRaw(160, 50, 1);
  EXPECT_TRUE(target.DirtyCovers(before));
  int redInBlue = 0, changed = 0;
  for (int32_t y = 0; y < 100; ++y)
    for (int32_t x = 0; x < 200; ++x) {
      const TColor c = target.Map.GetPixelRGB(x, y);
      changed += target.Map.GetPixelARGB(x, y) != before.GetPixelARGB(x, y);
      if (x >= 100 && Color::RedOf(c) > 0) ++redInBlue;
    }
  EXPECT_GT(redInBlue, 0);
  EXPECT_GT(changed, redInBlue);
  bool blueInPick = false;
  for (int32_t y = 0; y < 200; ++y)
    for (int32_t x = 0; x < 200; ++x) blueInPick |= Color::BlueOf(nib->Pick.GetPixelRGB(x, y)) > 0;
  EXPECT_TRUE(blueInPick);
  // A target of another format gets no smudge.
  TPixelMapRGB rgb;
  rgb.SetSize(50, 50);
  auto other = MakeNib<TQldNibFinger>("QldNibFinger", 1);
  other->BeginStroke(&rgb, target.Root.get(), 10, 10, 1);
  other->StrokeTo(40, 40, 1);
  EXPECT_EQ(other->FingerRadius, 0);
}

TEST_F(SondalLibNibs, StatementsReadAndWriteBack) {
  auto nib = MakeNib("QldNibSplotter", 0);
  nib->SetScript("Synth(m);RndColor(0.25);PenSize(4.5);PenDiffusion(2);linecol(10,20,30);");
  EXPECT_EQ(nib->Synth, 2);
  EXPECT_EQ(nib->RndColor, 0.25);
  EXPECT_EQ(nib->PenSize, 4.5);
  EXPECT_EQ(nib->PenDiffusion, 2);
  nib->SetScript("Synth(Q);");
  EXPECT_EQ(nib->Synth, 2) << "another letter is taken and ignored";
  for (const char* bad : {"PenSize(abc);", "RndColor(NaN);", "PenDiffusion(1e999);"}) {
    std::string s = bad;
    EXPECT_THROW(nib->ParseStatement(s), EConvertError) << bad;
  }
  const std::string line = nib->GetTreeLine();
  TQueldaPtr back = TQuelda::ParseTree(TsText{line});
  auto* copy = dynamic_cast<TQldNibSplotter*>(back.get());
  ASSERT_NE(copy, nullptr) << line;
  EXPECT_EQ(copy->GetScript(), nib->GetScript());
  EXPECT_NE(line.find("Synth(M);"), std::string::npos) << line;
  // The kinds as registered, and what each one sets.
  struct Kind {
    const char* Word;
    bool NoSmoothing, OnTop;
  } kinds[] = {{"QldNibPencil", false, false},  {"QldNibSplotter", false, false}, {"QldNibBrush1", true, false},
               {"QldNibDryPoint", false, false}, {"QldNibBlotBr", false, false},   {"QldNibFinger", false, true}};
  for (const Kind& k : kinds) {
    auto n = MakeNib(k.Word, 1);
    EXPECT_EQ(n->ClassKind(), k.Word);
    EXPECT_EQ(n->Mode, 2);
    EXPECT_EQ(n->NoSmoothing, k.NoSmoothing) << k.Word;
    EXPECT_EQ(n->WorksOnTopCel, k.OnTop) << k.Word;
  }
}
