// The board's nibs: the stroke walk of TQldNib and the dabs of the six nibs.

#include "board/SondalLibNibs.h"

#include <algorithm>
#include <cmath>

#include "board/SondalLibWords.h"
#include "foundation/Color.h"
#include "foundation/Low.h"
#include "foundation/QueldeScript.h"
#include "items/QueldaLoadBudget.h"

// ---- TQldNib: statements -------------------------------------------------------------------

void TQldNib::Create() {
  // Each nib's own Create calls this first and sets its Mode afterwards; the other way round Mode
  // would fall back to 0 and the nib would lay no dabs.
  TQuelda::Create();
  NoSmoothing = false;
  WorksOnTopCel = false;
  Mode = 0;
}

void TQldNib::ParseStatement(std::string& Statement) {
  TQuelda::ParseStatement(Statement);
  if (Statement.empty()) return;
  std::string a[1];
  if (SondalLib::ParseSynth(Statement, Synth)) {
    Statement.clear();
    return;
  }
  if (QueldeLow::ParseCall("RndColor", 1, Statement, a)) {
    RndColor = SondalLib::FiniteNumber("RndColor", a[0]);
  } else if (QueldeLow::ParseCall("PenSize", 1, Statement, a)) {
    PenSize = SondalLib::FiniteNumber("PenSize", a[0]);
  } else if (QueldeLow::ParseCall("PenDiffusion", 1, Statement, a)) {
    PenDiffusion = SondalLib::FiniteNumber("PenDiffusion", a[0]);
  } else {
    // A statement nobody knows keeps its text, while an emptied one counts as taken. A number that
    // raises leaves the text standing as well, since it is cleared only below.
    return;
  }
  Statement.clear();
}

std::string TQldNib::GetScript() {
  using QueldeLow::FormatCall;
  std::string s = TQuelda::GetScript();
  SondalLib::AppendSynth(s, Synth);
  s += FormatCall("RndColor", {RndColor}, 2);
  s += FormatCall("PenSize", {PenSize}, 2);
  s += FormatCall("PenDiffusion", {PenDiffusion}, 2);
  return s;
}

// ---- TQldNib: the walk ------------------------------------------------------------------------

void TQldNib::ReleaseTarget() {
  Target = nullptr;
  TargetItem = nullptr;
  // A box not yet handed on is dropped here, so FlushInvalid has to come before the release, as
  // BeginStroke and StrokeTo see to.
  FInvalid = NoInvalid;
}

void TQldNib::FlushInvalid() {
  // The empty box has Left at INT32_MAX and Right at INT32_MIN. The sides are inclusive, so a
  // single pixel, with Left equal to Right, still passes.
  if (FInvalid.Left > FInvalid.Right) return;
  const TRect r = FInvalid;
  FInvalid = NoInvalid;
  if (TQuelda* item = TargetItem.Get()) item->InvalidateRect(r);
}

TPixelMapARGB* TQldNib::TargetARGB() const {
  // The cast is sound only because the format was asked first; callers take nil as "paint nothing
  // in colour".
  return Target && Target->Format() == TPixelMap::TFormat::ARGB ? static_cast<TPixelMapARGB*>(Target) : nullptr;
}

void TQldNib::DabFixed(double, double, double, double) {}

double TQldNib::DabNext(double, double, double, double) { return 1.0; }

void TQldNib::PrepareStroke(double, double, double) {
  // The mask drops the jittered colour's top byte and sets it to 255: 0x00123456 becomes
  // 0xFF123456. This happens once per stroke, so a nib that does not set the colour again keeps
  // one tint throughout.
  if (TPixelMapARGB* t = TargetARGB())
    t->SetColorARGB((Color::JitterColor(LineColor, RndColor) & 0xFFFFFFu) | 0xFF000000u);
}

void TQldNib::BeginStroke(TPixelMap* ATarget, TQuelda* ATargetItem, double AX, double AY, double Pressure) {
  LastX = AX;
  LastY = AY;
  Speed = 30.0;
  Spacing = 30.0;
  Target = ATarget;
  TargetItem = ATargetItem;
  FInvalid = NoInvalid;
  // Needs Target set already, since the preparation asks TargetARGB.
  PrepareStroke(AX, AY, Pressure);
  // The first dab lies on the start point, so a press without movement still leaves a mark.
  if (Mode == 2) Spacing = WalkStep(DabNext(AX, AY, 30.0, Pressure));
  FlushInvalid();
}

void TQldNib::StrokeTo(double AX, double AY, double Pressure) {
  if (Mode != 2) return;
  const double d = QueldeLow::DistancePF(TPointF{LastX, LastY}, TPointF{AX, AY});
  // The last position is kept, so the next finite point is measured from where the walk stood.
  if (!std::isfinite(d)) return;
  if (Spacing > d) {
    Spacing -= d;
    Speed = d;
    return;
  }
  const double fromX = LastX, fromY = LastY, fromSpeed = Speed;
  double s = Spacing, px = LastX, py = LastY, v = Speed;
  // s is how far along this segment the next dab lies. From (0, 0) to (10, 0) with Spacing 4,
  // Speed 30 and steps of 3, dabs fall at 4, 7 and 10 with speeds 22, 16 and 10, and s ends at 13.
  // WalkStep keeps each step positive, so s grows.
  do {
    // d is not 0 here: the walk keeps Spacing positive, so a repeated point has already left
    // through the branch above.
    const double t = s / d;
    px = fromX + t * (AX - fromX);
    py = fromY + t * (AY - fromY);
    v = fromSpeed + t * (d - fromSpeed);
    s += WalkStep(DabNext(px, py, v, Pressure));
  } while (s <= d);
  LastX = px;
  LastY = py;
  Speed = v;
  Spacing = s - d;
  FlushInvalid();
}

void TQldNib::StrokeToRaw(double AX, double AY, double Pressure) { StrokeTo(AX, AY, Pressure); }

void TQldNib::InvalidateSquare(double CX, double CY, double Half) {
  // Written as a negation so that a Half that is not a number is turned away along with a negative
  // one.
  if (!(Half >= 0)) return;
  const double l = CX - Half, t = CY - Half, r = CX + Half, b = CY + Half;
  // Within these bounds the casts to int32_t cannot overflow. A left side of -0.5 truncates to 0
  // and the extra pixel makes it -1, its true floor. A centre that is not a number fails both
  // tests and adds nothing.
  if (l > -1e9 && t > -1e9 && r < 1e9 && b < 1e9) {
    // A conversion that truncates, one pixel wider on every side, holds the
    // floor and the ceiling at the cost of one instruction each.
    InvalidateBox(static_cast<int32_t>(l) - 1, static_cast<int32_t>(t) - 1, static_cast<int32_t>(r) + 1,
                  static_cast<int32_t>(b) + 1);
  } else if (l <= r && t <= b) {
    InvalidateBox(Low::Floor32(l), Low::Floor32(t), Low::Ceil32(r), Low::Ceil32(b));
  }
}

void TQldNib::SoftDab(double AX, double AY, double R, double S, double A, double Half) {
  if (!Target) return;
  Target->DrawDabSoft(static_cast<float>(AX), static_cast<float>(AY), static_cast<float>(R), static_cast<float>(S),
                      static_cast<float>(A));
  InvalidateSquare(AX, AY, Half);
}

// ---- Pencil -----------------------------------------------------------------------------------

void TQldNibPencil::Create() {
  TQldNib::Create();
  Mode = 2;
}

void TQldNibPencil::DabFixed(double AX, double AY, double, double) {
  if (!Target) return;
  if (PenSize < 1.5) {
    Target->PlotAA(static_cast<float>(AX), static_cast<float>(AY), 1.0f);
    InvalidateSquare(AX, AY, 1);
  } else {
    SoftDab(AX, AY, PenSize, PenSize, 1.0, PenSize);
  }
}

double TQldNibPencil::DabNext(double AX, double AY, double, double Pressure) {
  const double strength = GetLineOpacity() * Pressure;
  if (Target) {
    if (PenSize < 1.5) {
      Target->PlotAA(static_cast<float>(AX), static_cast<float>(AY), static_cast<float>(strength));
      InvalidateSquare(AX, AY, 1);
    } else {
      SoftDab(AX, AY, PenSize, PenSize, strength, PenSize);
    }
  }
  // Answered without a target too. A PenSize of 6 sets dabs 2 pixels apart, and a PenSize of 0
  // answers 0, which WalkStep turns into 1.
  return PenSize / 3.0;
}

// ---- Splotter -------------------------------------------------------------------------------

void TQldNibSplotter::Create() {
  TQldNib::Create();
  Mode = 2;
}

double TQldNibSplotter::DabNext(double AX, double AY, double ASpeed, double) {
  const double a = 3.0 / DabSpeed(ASpeed) * PenDiffusion;
  // With PenSize 4 and PenDiffusion 1, speed 3 gives a = 1 and r = 1.9 + 3 = 4.9, speed 30 gives a
  // = 0.1 and r = 3.19; the cap is 8. At a PenDiffusion of 0.8 or less the cap is not positive,
  // and the walk then steps by 1 pixel.
  const double r = std::min(((PenSize - 1.0) * 0.3 + 1.0) * a + (PenSize - 1.0), (PenDiffusion - 0.8) * 10.0 * PenSize);
  const TColor c = Color::JitterColor(LineColor, RndColor);
  if (TPixelMapARGB* t = TargetARGB()) t->SetColorRGB(c);
  SoftDab(AX, AY, 2.0 * r, 2.0 * r, GetLineOpacity(), 2.0 * r);
  return r / 10.0;
}

// ---- Brush ----------------------------------------------------------------------------------

void TQldNibBrush1::Create() {
  TQldNib::Create();
  Mode = 2;
  NoSmoothing = true;
}

double TQldNibBrush1::DabNext(double AX, double AY, double ASpeed, double Pressure) {
  // Even at no pressure the factor 0.2 below remains, so the brush thins out but does not vanish.
  // With PenSize 10, speed 9 and pressure 0.8, r is 4 x 5 x 1 = 20; at speed 36 it would be 35 and
  // is held at 30.
  const double p = Pressure < 0 ? 0.0 : Pressure;
  const double r =
      std::min((std::sqrt(DabSpeed(ASpeed)) + 1.0) * PenSize * 0.5 * (0.2 + p), 3.0 * PenSize);
  SoftDab(AX, AY, 2.0 * r, r, GetLineOpacity(), 2.0 * r);
  return r;
}

// ---- Dry point ------------------------------------------------------------------------------

void TQldNibDryPoint::Create() {
  TQldNib::Create();
  Mode = 2;
}

double TQldNibDryPoint::DabNext(double AX, double AY, double ASpeed, double) {
  double r = Low::Random() * PenSize + 0.2;
  // Random(100) is drawn only above speed 3, so the speed decides how many draws a dab uses.
  // Swapping the two tests would shift every later draw of the stroke.
  if (DabSpeed(ASpeed) > 3.0 && Low::Random(100) == 0) r += Low::Random() * (2.0 * PenDiffusion + 1.0);
  // The cap comes after the growth, so it holds the rare large dots too: with PenSize 2 and
  // PenDiffusion 1 they could reach 5.2 and stop at 4.
  r = std::min(r, (PenDiffusion - 0.8) * 10.0 * PenSize);
  SoftDab(AX, AY, 2.0 * r, 2.0 * r, GetLineOpacity(), 2.0 * r);
  return PenSize / 5.0;
}

// ---- Ink blot -------------------------------------------------------------------------------

void TQldNibBlotBr::Create() {
  TQldNib::Create();
  Mode = 2;
}

double TQldNibBlotBr::DabNext(double AX, double AY, double, double Pressure) {
  const int32_t cx = Low::Round32(AX), cy = Low::Round32(AY);
  const int32_t d = SondalLib::BlotDecrement(PenSize);
  const TColor k = Color::JitterColor(LineColor, RndColor);
  const int32_t level = Low::Round32(static_cast<double>(GetLineOpacity()) * 255.0 * Pressure);
  // y is drawn before x, and both after the colour. The order is part of the result, since another
  // one would paint a different blot from the same random sequence.
  const int32_t oy = Low::Round32(Low::Random() * PenSize);
  const int32_t ox = Low::Round32(Low::Random() * PenSize);
  if (TPixelMapARGB* t = TargetARGB()) {
    // The box of the painted pixels, merged pixel by pixel.
    int32_t l = INT32_MAX, top = INT32_MAX, r = INT32_MIN, b = INT32_MIN;
    // The box starts inside out, so the first pixel sets all four sides; when nothing is painted,
    // l stays above r and no box is added.
    FSpread.Spread(*t, cx, cy, ox, oy, level, d, k, [&](int32_t X, int32_t Y) {
      l = std::min(l, X);
      top = std::min(top, Y);
      r = std::max(r, X);
      b = std::max(b, Y);
    });
    if (l <= r) InvalidateBox(l, top, r, b);
  }
  // Between 0.1 and 1.1 pixels, whatever the PenSize, so blots overlap densely along the stroke.
  return Low::Random() + 0.1;
}

// ---- Finger ---------------------------------------------------------------------------------

void TQldNibFinger::Create() {
  TQldNib::Create();
  Mode = 2;
  WorksOnTopCel = true;
  // In a load (tree text) the buffers spend its budget; past it they are
  // made when a stroke begins.
  if (TLoadBudget::SpendBlankPixels(BufferSide, BufferSide)) MakeBuffers();
  HalfW = BufferSide / 2;
  HalfH = BufferSide / 2;
}

void TQldNibFinger::MakeBuffers() {
  Pick.SetSize(BufferSide, BufferSide);
  Mask.SetSize(BufferSide, BufferSide);
}

void TQldNibFinger::PrepareStroke(double AX, double AY, double) {
  if (!TargetARGB()) return;
  // They are still empty when the load's budget refused them in Create.
  if (Pick.IsEmpty() || Mask.IsEmpty()) MakeBuffers();
  // Set before the next two calls, which both work with this radius; a PenSize of 4 gives 32.
  FingerRadius = Low::Round32(PenSize * 8.0);
  SondalLib::PrepareFinger(Pick, Mask, HalfW, HalfH, FingerRadius);
  // BeginStroke lays its first dab at this same point right afterwards, so that smudge already has
  // paint in the buffer to work with.
  Smudge(AX, AY, true);
}

double TQldNibFinger::DabNext(double AX, double AY, double, double) {
  Smudge(AX, AY, false);
  // A radius of 32 puts smudges about 10.7 pixels apart, and a radius of 0 falls back to 1 pixel
  // through WalkStep.
  return FingerRadius / 3.0;
}

void TQldNibFinger::Smudge(double AX, double AY, bool PickUp) {
  TPixelMapARGB* t = TargetARGB();
  if (!t) return;
  const int32_t cx = Low::Round32(AX), cy = Low::Round32(AY);
  SondalLib::FingerSmudge(*t, Pick, Mask, HalfW, HalfH, FingerRadius, cx, cy, GetLineOpacity(), PickUp, FDraws);
  // The square is built round the rounded centre, the one the smudge worked at, not round the
  // pen's own position.
  InvalidateSquare(cx, cy, FingerRadius);
}
