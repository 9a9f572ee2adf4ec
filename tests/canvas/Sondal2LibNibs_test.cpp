// The scene nibs on real ARGB faces, the seed reset before each: the walk's
// dab counts and spacing (fixed and spaced), steps that cannot stall it,
// each nib's radius rules and painted area, every changed pixel reported to
// the face, the ink blot's visiting order against the recursion it stands
// for, the finger's draws and the paint it moves, and the nib scripts.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "canvas/Sondal2LibNibs.h"
#include "tests/canvas/SondalKit.h"

using namespace SondalTest;

namespace {

// A nib that logs every dab the walk asks of it.
template <class N>
class TLogged : public N {
public:
  using N::N;
  struct TCall {
    double X, Y, Speed, Pressure;
  };
  void DabFixed(double AX, double AY, double ASpeed, double Pressure) override {
    Calls.push_back({AX, AY, ASpeed, Pressure});
    N::DabFixed(AX, AY, ASpeed, Pressure);
  }
  double DabNext(double AX, double AY, double ASpeed, double Pressure) override {
    Calls.push_back({AX, AY, ASpeed, Pressure});
    const double step = N::DabNext(AX, AY, ASpeed, Pressure);
    Steps.push_back(step);
    return step;
  }
  std::vector<TCall> Calls;
  std::vector<double> Steps;
};

// A spaced nib whose every dab asks for the same distance.
class TStepNib : public TQldVNib {
public:
  using TQldVNib::TQldVNib;
  void Create() override {
    TQldVNib::Create();
    Mode = 2;
  }
  double DabNext(double, double, double, double) override { return Step; }
  double Step = 4;
};

// The nib of a kind word, set up as a status item would set it.
TQueldaPtrOf<TQldVNib> MakeNib(std::string_view Kind, double PenSize, double PenDiffusion = 3.0,
                               float Opacity = 1.0f, TColor Color = 0x2040C0) {
  TQueldaPtr item = TQuelda::FindClass(Kind).New();
  TQueldaPtrOf<TQldVNib> nib(static_cast<TQldVNib*>(item.release()));
  nib->PenSize = PenSize;
  nib->PenDiffusion = PenDiffusion;
  nib->SetLineColor(Color);
  nib->SetLineOpacity(Opacity);
  return nib;
}

// A stroke through Points with Pressure (the first begins it, the last
// finishes it).
void Stroke(TQldVNib& Nib, TQldCelPainter& Face, const std::vector<TPointF>& Points, double Pressure = 1.0) {
  Nib.BeginStroke(Face, Points.front().X, Points.front().Y, Pressure);
  for (size_t i = 1; i < Points.size(); ++i) {
    if (i + 1 < Points.size())
      Nib.StrokeTo(Points[i].X, Points[i].Y, Pressure);
    else
      Nib.FinishStroke(Points[i].X, Points[i].Y, Pressure);
  }
}

uint32_t SeedAfter(uint32_t Seed, int64_t Draws) {
  for (int64_t i = 0; i < Draws; ++i) Seed = Seed * 134775813u + 1u;
  return Seed;
}

const char* const kNibKinds[] = {"QldVNibPencil", "QldVNibSplotter", "QldVNibBrush1",
                                 "QldVNibDryPoint", "QldVNibBlotBr", "QldVNibFinger"};

} // namespace

TEST(Sondal2LibNibs, FixedStepsDabEveryHalfPixelOrOnceAtTheSegmentsEnd) {
  RegisterKinds();
  struct Case {
    double ToX;
    std::vector<double> Xs;  // the dabs of the segment
  } cases[] = {
      {3.0, {0.5, 1.0, 1.5, 2.0, 2.5, 3.0}},  // Round(3 / 0.5) = 6
      {0.6, {0.6}},                            // Round(1.2) = 1: one at the end
      {0.74, {0.74}},
      {0.75, {0.375, 0.75}},  // Round(1.5) = 2
      {1.25, {0.625, 1.25}},  // Round(2.5) = 2, halves to even
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ToX);
    auto face = NewPainter(20, 10);
    auto nib = TQuelda::New<TLogged<TQldVNibPencil>>();
    nib->PenSize = 1;
    nib->BeginStroke(*face, 0, 5, 1);
    ASSERT_EQ(nib->Calls.size(), 1u);  // the first dab, at the press
    EXPECT_EQ(nib->Calls[0].X, 0);
    nib->Calls.clear();
    nib->StrokeTo(c.ToX, 5, 1);
    ASSERT_EQ(nib->Calls.size(), c.Xs.size());
    for (size_t i = 0; i < c.Xs.size(); ++i) {
      EXPECT_DOUBLE_EQ(nib->Calls[i].X, c.Xs[i]);
      EXPECT_EQ(nib->Calls[i].Y, 5);
    }
    EXPECT_EQ(nib->DabCount, static_cast<int32_t>(1 + c.Xs.size()));
    EXPECT_EQ(nib->LastX, c.ToX);
  }
}

TEST(Sondal2LibNibs, SpacedDabsAreMeasuredFromTheLastDab) {
  RegisterKinds();
  auto face = NewPainter(40, 10);
  auto nib = TQuelda::New<TLogged<TStepNib>>();
  nib->BeginStroke(*face, 0, 0, 1);  // a dab at 0; the next 4 further on
  EXPECT_EQ(nib->Carry, 4);
  nib->StrokeTo(3, 0, 1);  // shorter than the carry: no dab, the carry shortens
  EXPECT_EQ(nib->Calls.size(), 1u);
  EXPECT_EQ(nib->Carry, 1);
  EXPECT_EQ(nib->LastX, 0) << "the walk stays at the last dab";
  nib->StrokeTo(10, 0, 1);  // measured from the dab at 0: dabs at 1, 5, 9
  ASSERT_EQ(nib->Calls.size(), 4u);
  EXPECT_EQ(nib->Calls[1].X, 1);
  EXPECT_EQ(nib->Calls[2].X, 5);
  EXPECT_EQ(nib->Calls[3].X, 9);
  EXPECT_EQ(nib->LastX, 9);
  EXPECT_EQ(nib->Carry, 3);
  EXPECT_EQ(nib->DabCount, 4);
}

TEST(Sondal2LibNibs, AStepThatIsNotAPositiveNumberCannotStallTheWalk) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  struct Case {
    double Step, Walked;
  } cases[] = {
      {nan, 0.5}, {inf, 0.5}, {-inf, 0.5}, {-1, 0.5}, {0, 0.5}, {1e-300, 0.001}, {0.0005, 0.001}, {0.001, 0.001},
      {0.3, 0.3}, {250, 250},
  };
  for (const Case& c : cases) EXPECT_EQ(TQldVNib::WalkStep(c.Step), c.Walked) << c.Step;

  // Nib settings that give no step (or a vanishing one) still finish a
  // stroke, at a bounded number of dabs.
  RegisterKinds();
  struct Setting {
    const char* Kind;
    double PenSize, PenDiffusion, Length;
    int Dabs;  // the begin's dab included (none for the finger)
  } settings[] = {
      {"QldVNibSplotter", 1, 0.8, 40, 81},       // its cap is 0
      {"QldVNibSplotter", 0, 3, 40, 81},         // no size
      {"QldVNibSplotter", -1, 3, 40, 81},        // a negative cap
      {"QldVNibSplotter", 1, 0.8 + 1e-7, 10, 10001},  // a cap just above 0: steps of 0.001
      {"QldVNibBrush1", 0, 3, 40, 81},
      {"QldVNibBrush1", -1, 3, 40, 81},
      {"QldVNibDryPoint", 0, 3, 40, 81},
      {"QldVNibFinger", 0.05, 3, 40, 21},  // PickRadius 0; the walk starts 30 on
  };
  for (const Setting& s : settings) {
    SCOPED_TRACE(std::string(s.Kind) + " " + std::to_string(s.PenSize) + " " + std::to_string(s.PenDiffusion));
    Low::ResetRandomForTests();
    auto face = NewPainter(64, 16);
    auto nib = MakeNib(s.Kind, s.PenSize, s.PenDiffusion);
    Stroke(*nib, *face, {{2, 8}, {2 + s.Length, 8}});
    EXPECT_NEAR(nib->DabCount, s.Dabs, 1);
  }
}

TEST(Sondal2LibNibs, EveryChangedPixelIsReportedAndUndoRestoresTheFace) {
  RegisterKinds();
  struct Setting {
    const char* Kind;
    double PenSize, PenDiffusion;
    const char* SubType;
  } settings[] = {
      {"QldVNibPencil", 0.7, 3, ""},   {"QldVNibPencil", 2.5, 3, ""},   {"QldVNibSplotter", 1, 3, ""},
      {"QldVNibSplotter", 4, 6, ""},   {"QldVNibBrush1", 1, 3, ""},     {"QldVNibBrush1", 3.3, 3, ""},
      {"QldVNibDryPoint", 1, 3, ""},   {"QldVNibDryPoint", 2, 9, ""},   {"QldVNibBlotBr", 8, 3, ""},
      {"QldVNibBlotBr", 3, 3, ""},     {"QldVNibBlotBr", 6, 3, "2"},    {"QldVNibFinger", 1, 3, ""},
      {"QldVNibFinger", 20, 3, ""},  // PickRadius 160, past the pick buffer
  };
  // Through the middle, along the edges and out of the face and back.
  const std::vector<TPointF> points{{-6, 10}, {3.3, 12.7}, {20, 30},  {47.6, 33.1}, {70, 2},
                                    {79.5, -3}, {60, 20},  {31, 41.9}, {2, 47.5},   {-10, 60}};
  for (const Setting& s : settings) {
    SCOPED_TRACE(std::string(s.Kind) + " " + std::to_string(s.PenSize) + " " + s.SubType);
    Low::ResetRandomForTests();
    auto face = NewPainter(80, 48);
    FillPattern(*face, 4);
    const std::vector<uint8_t> before = Bytes(*face->Cel());
    auto nib = MakeNib(s.Kind, s.PenSize, s.PenDiffusion, 0.9f);
    nib->SubType = s.SubType;
    nib->RndColor = 0.2;
    face->ResetDirty();
    Stroke(*nib, *face, points, 0.8);
    const TRect changed = ChangedRect(*face->Cel(), *face->Backup());
    ASSERT_LE(changed.Left, changed.Right) << "the stroke painted nothing";
    EXPECT_TRUE(Covers(face->DirtyRect(), changed))
        << "changed " << changed.Left << "," << changed.Top << "-" << changed.Right << "," << changed.Bottom
        << " dirty " << face->DirtyRect().Left << "," << face->DirtyRect().Top << "-" << face->DirtyRect().Right
        << "," << face->DirtyRect().Bottom;
    face->PushUndo();
    EXPECT_EQ(Bytes(*face->Backup()), Bytes(*face->Cel()));
    const std::vector<uint8_t> after = Bytes(*face->Cel());
    face->Undo();
    EXPECT_EQ(Bytes(*face->Cel()), before);
    face->Redo();
    EXPECT_EQ(Bytes(*face->Cel()), after);
  }
}

TEST(Sondal2LibNibs, PencilPaintsAPointOrADabOfItsSizeWhateverTheSpeedAndPressure) {
  RegisterKinds();
  for (double size : {0.5, 1.0, 3.0}) {
    SCOPED_TRACE(size);
    auto face = NewPainter(60, 30, true);
    auto nib = MakeNib("QldVNibPencil", size);
    Stroke(*nib, *face, {{5, 15}, {25, 15}, {28, 15}}, 0.3);
    const auto& dabs = Recorder(*face).Dabs;
    if (size <= 1) {
      EXPECT_TRUE(dabs.empty());
      // Anti-aliased points: nothing beyond a pixel of the line.
      const TRect changed = ChangedRect(*face->Cel(), *face->Backup());
      EXPECT_TRUE(Covers(TRect{4, 14, 29, 16}, changed));
    } else {
      ASSERT_EQ(static_cast<int32_t>(dabs.size()), nib->DabCount);
      for (const auto& d : dabs) {
        EXPECT_EQ(d.R, 3.0f);
        EXPECT_EQ(d.S, 3.0f);
        EXPECT_EQ(d.Alpha, 1.0f);
      }
    }
  }
}

TEST(Sondal2LibNibs, SpacedNibsRadiusRulesAndTheDistanceEachDabAsksFor) {
  RegisterKinds();
  // One long straight segment: the distance between two dabs is what the
  // first of them asked for.
  auto spacings = [](const std::vector<TRecordingMap::TDab>& Dabs, size_t I) {
    return static_cast<double>(Dabs[I + 1].X) - Dabs[I].X;
  };
  {
    SCOPED_TRACE("drip painter");
    Low::ResetRandomForTests();
    auto face = NewPainter(420, 60, true);
    auto nib = MakeNib("QldVNibSplotter", 2, 3);
    Stroke(*nib, *face, {{4, 30}, {404, 30}});
    const auto& d = Recorder(*face).Dabs;
    ASSERT_GT(d.size(), 40u);
    EXPECT_EQ(d[0].R, 0.0f) << "the first dab has no size";
    const double cap = (3 - 0.8) * 10 * 2;
    for (size_t i = 0; i < d.size(); ++i) {
      EXPECT_EQ(d[i].R, d[i].S);
      EXPECT_LE(d[i].R, 2 * cap + 1e-3);
      // Past the fade the next dab lies a twentieth of this one's radius on.
      if (i >= 20 && i + 1 < d.size()) { EXPECT_NEAR(spacings(d, i), d[i].R / 20.0, 1e-3) << i; }
    }
    for (size_t i = 1; i < 20; ++i) EXPECT_GT(d[i].R, 0.0f) << "the start grows from nothing";
  }
  {
    SCOPED_TRACE("soft brush");
    auto face = NewPainter(420, 60, true);
    auto nib = MakeNib("QldVNibBrush1", 2);
    Stroke(*nib, *face, {{4, 30}, {404, 30}}, 0.6);
    const auto& d = Recorder(*face).Dabs;
    ASSERT_GT(d.size(), 20u);
    for (size_t i = 0; i < d.size(); ++i) {
      EXPECT_FLOAT_EQ(d[i].R, 3 * d[i].S);
      EXPECT_LE(d[i].S, 3 * 2.0f);
      if (i + 1 < d.size()) { EXPECT_NEAR(spacings(d, i), d[i].S, 1e-3) << i; }
      if (i > 0) { EXPECT_GE(d[i].S, d[i - 1].S) << "the radius settles smoothly"; }
    }
  }
  {
    SCOPED_TRACE("dry point");
    Low::ResetRandomForTests();
    auto face = NewPainter(420, 60, true);
    auto nib = MakeNib("QldVNibDryPoint", 2, 0.9);  // cap (0.9 - 0.8) x 10 x 2 = 2
    Stroke(*nib, *face, {{4, 30}, {404, 30}});
    const auto& d = Recorder(*face).Dabs;
    ASSERT_GT(d.size(), 100u);
    for (size_t i = 0; i < d.size(); ++i) {
      EXPECT_EQ(d[i].R, d[i].S);
      EXPECT_GE(d[i].R, 0.4f - 1e-6f);
      EXPECT_LE(d[i].R, 4.0f + 1e-5f);
      if (i + 1 < d.size()) { EXPECT_NEAR(spacings(d, i), 2 / 5.0, 1e-3) << i; }
    }
  }
}

namespace {

// The ink blot's spread as the recursion it stands for.
struct TRefBlot {
  TPixelMapARGB& Map;
  int32_t IX, IY, D;
  TColor C;
  int32_t Count = 0;
  void Spread(int32_t OX, int32_t OY, int32_t V) {
    ++Count;
    if (Count > 2000 || V < 1) return;
    const int32_t x = IX + OX, y = IY + OY;
    if (!Map.InBounds(x, y) || Map.GetPixelAlpha(x, y) > V) return;
    Map.SetPixelRGB(x, y, C);
    Map.SetPixelAlpha(x, y, static_cast<uint8_t>(V));
    const int32_t ax = OX + Low::Random(3) - 1;
    const int32_t ay = OY + Low::Random(3) - 1;
    Spread(ax, ay, V - D);
    const int32_t bx = OX + Low::Random(3) - 1;
    const int32_t by = OY + Low::Random(3) - 1;
    Spread(bx, by, V - D);
  }
};

} // namespace

TEST(Sondal2LibNibs, TheInkBlotVisitsAsItsRecursionWouldAndStopsAt2000Visits) {
  RegisterKinds();
  EXPECT_EQ(TQldVNibBlotBr::Decrement(0), 200);
  EXPECT_EQ(TQldVNibBlotBr::Decrement(-5), 200);
  EXPECT_EQ(TQldVNibBlotBr::Decrement(1), 200);
  EXPECT_EQ(TQldVNibBlotBr::Decrement(2.4), 100);
  EXPECT_EQ(TQldVNibBlotBr::Decrement(3), 50);
  EXPECT_EQ(TQldVNibBlotBr::Decrement(4), 20);
  EXPECT_EQ(TQldVNibBlotBr::Decrement(5), 8);
  EXPECT_EQ(TQldVNibBlotBr::Decrement(6), 3);
  EXPECT_EQ(TQldVNibBlotBr::Decrement(7), 2);
  EXPECT_EQ(TQldVNibBlotBr::Decrement(8), 1);
  EXPECT_EQ(TQldVNibBlotBr::Decrement(8.6), 1);
  EXPECT_EQ(TQldVNibBlotBr::Decrement(100), 1);

  struct Case {
    double PenSize, X, Y, Pressure;
  } cases[] = {
      {8, 40, 30, 1},    // a decrement of 1: the visit count ends it
      {4, 40, 30, 1},
      {1, 40, 30, 0.7},
      {6, 1, 58, 1},     // at the corner: most visits fall outside
      {8, 40, 30, 0},    // no pressure: nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.PenSize) + " at " + std::to_string(c.X) + "," + std::to_string(c.Y));
    auto face = NewPainter(80, 60);
    FillPattern(*face, 2);
    TPixelMapARGB reference;
    reference.SetSize(80, 60);
    reference.CopyBitsFrom(*face->Cel());

    Low::ResetRandomForTests(77);
    auto nib = MakeNib("QldVNibBlotBr", c.PenSize, 3, 1.0f, 0x00A0FF);
    face->ResetDirty();
    nib->BeginStroke(*face, c.X, c.Y, c.Pressure);
    const uint32_t seed = Low::RandSeed();

    Low::ResetRandomForTests(77);
    const int32_t ox = Low::Round32(Low::Random() * c.PenSize), oy = Low::Round32(Low::Random() * c.PenSize);
    TRefBlot ref{reference, Low::Round32(c.X), Low::Round32(c.Y), TQldVNibBlotBr::Decrement(c.PenSize), 0x00A0FF};
    ref.Spread(ox, oy, Low::Round32(255 * c.Pressure));
    Low::Random();  // the distance to the next blot

    EXPECT_EQ(Bytes(*face->Cel()), Bytes(reference));
    EXPECT_EQ(seed, Low::RandSeed());
    const TRect changed = ChangedRect(*face->Cel(), *face->Backup());
    EXPECT_TRUE(Covers(face->DirtyRect(), changed));
    int64_t painted = 0;
    for (int32_t y = 0; y < 60; ++y)
      for (int32_t x = 0; x < 80; ++x) painted += face->Cel()->GetPixelARGB(x, y) != face->Backup()->GetPixelARGB(x, y);
    EXPECT_LE(painted, 2000);
    if (c.Pressure == 0) { EXPECT_GT(changed.Left, changed.Right) << "a value below 1 paints nothing"; }
  }
}

TEST(Sondal2LibNibs, TheInkBlotsDripWalksItsWholeLengthAndPaintsOnlyInside) {
  RegisterKinds();
  for (const TPointF at : {TPointF{40, 30}, TPointF{0, 0}, TPointF{79, 59}}) {
    SCOPED_TRACE(std::to_string(at.X) + "," + std::to_string(at.Y));
    auto face = NewPainter(80, 60);
    Low::ResetRandomForTests(5);
    auto nib = MakeNib("QldVNibBlotBr", 3, 3, 1.0f, 0xFF0000);
    nib->SubType = "2";
    nib->BeginStroke(*face, at.X, at.Y, 1);
    // Random(8), one Random(9) for each of the 60 steps, then the distance.
    EXPECT_EQ(Low::RandSeed(), SeedAfter(5, 1 + 60 + 1));
    const TPixelMapARGB& cel = *face->Cel();
    EXPECT_EQ(cel.GetPixelARGB(Low::Round32(at.X), Low::Round32(at.Y)), 0xFFFF0000u)
        << "the first step lays the colour whole";
    EXPECT_LE(CountAlpha(cel), 60);
    const TRect changed = ChangedRect(cel, *face->Backup());
    EXPECT_TRUE(Covers(TRect{Low::Round32(at.X) - 60, Low::Round32(at.Y) - 60, Low::Round32(at.X) + 60,
                             Low::Round32(at.Y) + 60},
                       changed));
    EXPECT_TRUE(Covers(face->DirtyRect(), changed));
  }
}

TEST(Sondal2LibNibs, TheFingerDrawsForEveryOffsetInsideAndMovesPaintWithoutLosingAny) {
  RegisterKinds();
  {
    SCOPED_TRACE("the draws of a smudge");
    auto face = NewPainter(50, 40);
    auto nib = MakeNib("QldVNibFinger", 1);  // PickRadius 8
    auto& finger = static_cast<TQldVNibFinger&>(*nib);
    EXPECT_EQ(Bytes(finger.PickMask), std::vector<uint8_t>(200 * 200, 0)) << "a clean mask";
    Low::ResetRandomForTests();
    nib->BeginStroke(*face, 2, 3, 1);
    EXPECT_EQ(finger.PickRadius, 8);
    // Offsets -2..8 across and -3..8 down lie inside: one draw each, also
    // where the disc has no weight.
    EXPECT_EQ(Low::RandSeed(), SeedAfter(0, 11 * 12));
    EXPECT_EQ(face->DirtyRect(), (TRect{-6, -5, 10, 11}));
  }
  for (double size : {1.0, 2.5, 20.0}) {
    SCOPED_TRACE(size);
    Low::ResetRandomForTests();
    auto face = NewPainter(300, 240);
    FillPattern(*face, 8);
    auto nib = MakeNib("QldVNibFinger", size);
    auto& finger = static_cast<TQldVNibFinger&>(*nib);
    nib->BeginStroke(*face, 60, 50, 1);
    // The first smudge only picks paint up: the face is as it was.
    EXPECT_EQ(Bytes(*face->Cel()), Bytes(*face->Backup()));
    const int64_t total = AlphaSum(*face->Cel()) + AlphaSum(finger.PickBuffer);
    for (const TPointF p : {TPointF{90, 60}, TPointF{130, 100}, TPointF{200, 110}, TPointF{240, 200}})
      nib->StrokeTo(p.X, p.Y, 1);
    EXPECT_NE(Bytes(*face->Cel()), Bytes(*face->Backup()));
    EXPECT_EQ(AlphaSum(*face->Cel()) + AlphaSum(finger.PickBuffer), total) << "alpha only flows";
    // Nothing moves farther from the stroke than the pick buffer reaches.
    const TRect changed = ChangedRect(*face->Cel(), *face->Backup());
    const int32_t reach = std::min(finger.PickRadius, 100);
    EXPECT_TRUE(Covers(TRect{60 - reach, 50 - reach, 240 + reach, 200 + reach}, changed));
  }
}

// The flow of one smudge worked out plainly, with true divisions, from the
// generator's seed: what the finger's faster arithmetic must give to the
// byte. An opacity past 1 acts as 1.
TEST(Sondal2LibNibs, TheFingersFlowFollowsItsFormulaToTheByte) {
  RegisterKinds();
  for (const float opacity : {1.0f, 0.37f, 5.0f}) {
    SCOPED_TRACE(opacity);
    auto face = NewPainter(60, 50);
    FillPattern(*face, 3);
    auto nib = MakeNib("QldVNibFinger", 1.0, 3.0, opacity);  // PickRadius 8
    auto& finger = static_cast<TQldVNibFinger&>(*nib);
    Low::ResetRandomForTests();
    nib->BeginStroke(*face, 30, 30, 1);
    TPixelMapARGB cel, buffer;
    cel.SetSize(60, 50);
    cel.CopyBitsFrom(*face->Cel());
    buffer.SetSize(200, 200);
    buffer.CopyBitsFrom(finger.PickBuffer);
    uint32_t seed = Low::RandSeed();
    const double op = std::min(opacity, 1.0f);
    for (int32_t dy = -8; dy <= 8; ++dy)
      for (int32_t dx = -8; dx <= 8; ++dx) {
        seed = seed * 134775813u + 1u;
        const double w = seed * (1.0 / 4294967296.0) * op * finger.PickMask.PixelAddr(100 + dx, 100 + dy)[0] / 255.0;
        if (!(w > 0)) continue;
        uint8_t* c = cel.PixelAddr(34 + dx, 31 + dy);
        uint8_t* b = buffer.PixelAddr(100 + dx, 100 + dy);
        const int32_t ca = c[3], ba = b[3];
        const int32_t ka = static_cast<int32_t>(std::nearbyint(ca * w));
        const int32_t kb = static_cast<int32_t>(std::nearbyint(ba * w));
        const int32_t t = static_cast<int32_t>(std::nearbyint((ca - ba) * w));
        for (int k = 0; k < 3; ++k) {
          const int32_t cv = c[k], bv = b[k];
          b[k] = static_cast<uint8_t>(ka + ba > 0 ? (cv * ka + bv * ba) / (ka + ba) : bv);
          c[k] = static_cast<uint8_t>(ca + kb > 0 ? (cv * ca + bv * kb) / (ca + kb) : cv);
        }
        b[3] = static_cast<uint8_t>(ba + t);
        c[3] = static_cast<uint8_t>(ca - t);
      }
    nib->DabNext(34, 31, 1, 1);
    EXPECT_EQ(Low::RandSeed(), seed);
    EXPECT_EQ(Bytes(*face->Cel()), Bytes(cel));
    EXPECT_EQ(Bytes(finger.PickBuffer), Bytes(buffer));
  }
}

TEST(Sondal2LibNibs, ANibScriptReadsBackItsSettings) {
  RegisterKinds();
  for (const char* kind : kNibKinds) {
    SCOPED_TRACE(kind);
    auto nib = MakeNib(kind, 12.25, 0.000125);
    nib->RndColor = 0.3;
    const std::string script = nib->GetScript();
    auto again = MakeNib(kind, 0, 0);
    again->SetScript(script);
    EXPECT_EQ(again->PenSize, 12.25);
    EXPECT_EQ(again->PenDiffusion, 0.000125);
    EXPECT_EQ(again->RndColor, 0.3);
    EXPECT_EQ(again->GetScript(), script);
    EXPECT_TRUE(Sondal2Lib::IsNibClass(TQuelda::FindClass(kind)));
  }
  for (const char* other : {"QldVNib", "TQldCelPainter", "QldVPenFace", "QldMat", "", "nonesuch"})
    EXPECT_FALSE(Sondal2Lib::IsNibClass(TQuelda::FindClass(other))) << other;
}
