// The scene nibs: the stroke walk of TQldVNib and the dabs of the six nibs.

#include "canvas/Sondal2LibNibs.h"

#include <algorithm>
#include <cmath>

#include "canvas/Sondal2LibCel.h"
#include "foundation/Color.h"
#include "foundation/Low.h"
#include "items/QueldaLoadBudget.h"

namespace {

// A number argument of a nib statement: finite.
double Number(std::string_view Arg) {
  const double v = QueldeLow::StrToFloat(Arg);
  // Raising before any assignment leaves the nib's field at its old value.
  if (!std::isfinite(v)) throw EQuelde("not a finite number: " + std::string(Arg));
  return v;
}

// The opaque form of a colour.
uint32_t Opaque(TColor C) { return (C & 0xFFFFFFu) | 0xFF000000u; }

} // namespace

// ---- TQldVNib: statements ----------------------------------------------------------------------

void TQldVNib::Create() {
  TQuelda::Create();
  RawPoints = false;
  // Mode 0 makes no dabs, because DoDab and StrokeTo act on 1 and 2 alone; a derived Create picks
  // one after this call.
  Mode = 0;
  FadeDabs = 0;
}

void TQldVNib::ParseStatement(std::string& Statement) {
  TQuelda::ParseStatement(Statement);
  // An emptied statement has already been taken by the base class.
  if (Statement.empty()) return;
  std::string a[1];
  if (QueldeLow::ParseCall("RndColor", 1, Statement, a)) {
    RndColor = Number(a[0]);
  } else if (QueldeLow::ParseCall("PenSize", 1, Statement, a)) {
    PenSize = Number(a[0]);
  } else if (QueldeLow::ParseCall("PenDiffusion", 1, Statement, a)) {
    PenDiffusion = Number(a[0]);
  } else {
    // The text stays as it is, so the caller can tell that this level did not take it.
    return;
  }
  Statement.clear();
}

std::string TQldVNib::GetScript() {
  using QueldeLow::FormatCall;
  std::string s = TQuelda::GetScript();
  s += FormatCall("RndColor", {RndColor}, 3);
  s += FormatCall("PenSize", {PenSize}, 3);
  s += FormatCall("PenDiffusion", {PenDiffusion}, 3);
  return s;
}

// ---- TQldVNib: the walk ------------------------------------------------------------------------

TQldCelPainter* TQldVNib::Face() const { return static_cast<TQldCelPainter*>(FFace.Get()); }

TPixelMapARGB* TQldVNib::Target() const {
  TQldCelPainter* face = Face();
  return face ? face->Cel() : nullptr;
}

double TQldVNib::WalkStep(double Step) {
  // The negated comparison also catches NaN, which a plain Step <= 0 would let through.
  if (!(Step > 0) || !std::isfinite(Step)) return 0.5;
  return std::max(Step, 0.001);
}

void TQldVNib::DabFixed(double, double, double, double) {}

double TQldVNib::DabNext(double, double, double, double) { return 1.0; }

void TQldVNib::StartStroke(TQldCelPainter& AFace, double AX, double AY) {
  LastX = AX;
  LastY = AY;
  // In mode 1 the first segment's speeds glide away from this 30; in mode 2 the first dab receives
  // the carry of 30 as its speed.
  Speed = 30.0;
  Carry = 30.0;
  FFace = &AFace;
  DabCount = 0;
}

void TQldVNib::TakeJitteredColor() {
  if (TPixelMapARGB* t = Target()) t->SetColorARGB(Opaque(Color::JitterColor(LineColor, RndColor)));
}

void TQldVNib::BeginStroke(TQldCelPainter& AFace, double AX, double AY, double Pressure) {
  // Must come first: it sets the face through which Target() finds the image that the next two
  // calls colour and paint.
  StartStroke(AFace, AX, AY);
  TakeJitteredColor();
  DoDab(AX, AY, Pressure);
}

void TQldVNib::DoDab(double AX, double AY, double Pressure) {
  if (Mode == 1)
    DabFixed(AX, AY, 0, Pressure);
  else if (Mode == 2)
    Carry = WalkStep(DabNext(AX, AY, Carry, Pressure));
  // Counted after the dab, so a dab sees how many came before it, 0 for the first.
  ++DabCount;
}

void TQldVNib::StrokeTo(double AX, double AY, double Pressure) {
  const double d = QueldeLow::DistancePF(TPointF{LastX, LastY}, TPointF{AX, AY});
  // Leaves before any field changes, so a bad point is skipped and the stroke goes on from the
  // last good state.
  if (!std::isfinite(d)) return;
  if (Mode == 1) {
    const double step = WalkStep(DabStep);
    // The step is stretched to fit: d = 3.2 with DabStep 0.5 gives n = 6 and dabs about 0.53
    // apart.
    const int64_t n = Low::Round(d / step);
    if (n >= 2) {
      const double dx = (AX - LastX) / static_cast<double>(n), dy = (AY - LastY) / static_cast<double>(n);
      // Speed here is the previous segment's length, and the dabs move evenly from it to d. With
      // Speed 30, d = 10 and n = 20, ds is -1: the first dab gets 29 and the last 10.
      const double ds = (d - Speed) / static_cast<double>(n);
      // Starts at 1 because the segment's start already has its dab; i = n lands on the new point.
      for (int64_t i = 1; i <= n; ++i) {
        const double k = static_cast<double>(i);
        DabFixed(LastX + k * dx, LastY + k * dy, Speed + k * ds, Pressure);
        ++DabCount;
      }
    } else {
      DabFixed(AX, AY, d, Pressure);
      ++DabCount;
    }
    LastX = AX;
    LastY = AY;
    Speed = d;
  } else if (Mode == 2) {
    // Within a stroke Carry stays above zero: WalkStep gives at least 0.001, and a short segment
    // takes off less than is left. A repeated point (d = 0) therefore returns here, which keeps t
    // / d below from dividing by zero.
    if (Carry > d) {
      Carry -= d;
      Speed = d;
      return;
    }
    double t = Carry, px = LastX, py = LastY, s = Speed;
    const double fromX = LastX, fromY = LastY, fromSpeed = Speed;
    // t is the distance from the segment's start to the next dab. With Carry 4, d = 10 and dabs
    // that answer 3, dabs fall at 4, 7 and 10; t ends at 13 and Carry becomes 3.
    do {
      const double f = t / d;
      px = fromX + f * (AX - fromX);
      py = fromY + f * (AY - fromY);
      s = fromSpeed + f * (d - fromSpeed);
      t += WalkStep(DabNext(px, py, s, Pressure));
      ++DabCount;
    } while (t <= d);
    // Unlike mode 1, the position kept is that of the last dab, not the pointer's.
    LastX = px;
    LastY = py;
    Speed = s;
    Carry = t - d;
  }
}

// In mode 2 a last segment shorter than the carry adds no dab, while mode 1 puts one at the
// release point.
void TQldVNib::FinishStroke(double AX, double AY, double Pressure) { StrokeTo(AX, AY, Pressure); }

void TQldVNib::ReportDab(float CX, float CY, float R) {
  TQldCelPainter* face = Face();
  if (!face || !(R > 0)) return;
  // In single precision, as the dab finds its square.
  const float l = CX - R, t = CY - R, r = CX + R, b = CY + R;
  // Rounded outwards: a centre of 10.5 with radius 2 spans 8.5 to 12.5 and is reported as 8 to 13.
  face->AddDirtyRect(TRect{Low::Floor32(l), Low::Floor32(t), Low::Ceil32(r), Low::Ceil32(b)});
}

void TQldVNib::SoftDab(TPixelMapARGB& T, double AX, double AY, float R, float Soft, float Opacity) {
  // Narrowed once, so the dab drawn and the square reported use identical coordinates.
  const float x = static_cast<float>(AX), y = static_cast<float>(AY);
  T.DrawDabSoft(x, y, R, Soft, Opacity);
  ReportDab(x, y, R);
}

void TQldVNib::ReportPoint(int32_t PX, int32_t PY) {
  if (TQldCelPainter* face = Face()) face->AddDirtyPoint(TPoint{PX, PY});
}

// ---- Pencil ----------------------------------------------------------------------------------------

void TQldVNibPencil::Create() {
  TQldVNib::Create();
  Mode = 1;
  RawPoints = true;
  DabStep = 0.5;
}

// Sets no colour itself, so the stroke keeps the one jittered colour taken in BeginStroke.
void TQldVNibPencil::DabFixed(double AX, double AY, double, double) {
  TPixelMapARGB* t = Target();
  if (!t) return;
  if (PenSize <= 1.0) {
    const float x = static_cast<float>(AX), y = static_cast<float>(AY);
    t->PlotAA(x, y, 1.0f);
    ReportDab(x, y, 1.0f);
  } else {
    const float r = static_cast<float>(PenSize);
    SoftDab(*t, AX, AY, r, r, 1.0f);
  }
}

// ---- Drip painter ------------------------------------------------------------------------------------

void TQldVNibSplotter::Create() {
  TQldVNib::Create();
  Mode = 2;
  FadeDabs = 20;
}

double TQldVNibSplotter::DabNext(double AX, double AY, double ASpeed, double) {
  // Keeps the division below away from zero.
  const double speed = ASpeed <= 0 ? 1.0 : ASpeed;
  // With PenSize 1 and PenDiffusion 3, speed 30 gives r = 0.3 and speed 1 gives r = 9, so slow
  // strokes leave far bigger drops.
  const double r0 = 3.0 / speed * PenDiffusion;
  // At PenDiffusion 0.8 or less the cap is not positive for a positive PenSize. The radius then
  // isn't either, nothing is reported dirty, and WalkStep turns the returned distance into 0.5.
  const double cap = (PenDiffusion - 0.8) * 10.0 * PenSize;
  const double r = std::min(((PenSize - 1.0) * 0.3 + 1.0) * r0 + (PenSize - 1.0), cap);
  double radius = 2.0 * r;
  // Dab 0 has radius 0, dab 5 a quarter and dab 20 the full size. Only the radius grows; the
  // distance returned still comes from the full r.
  if (DabCount < FadeDabs) radius = radius * DabCount / FadeDabs;
  if (TPixelMapARGB* t = Target()) {
    t->SetColorRGB(Color::JitterColor(LineColor, RndColor));
    const float rf = static_cast<float>(radius);
    SoftDab(*t, AX, AY, rf, rf, GetLineOpacity());
  }
  return r / 10.0;
}

// ---- Soft brush ----------------------------------------------------------------------------------------

void TQldVNibBrush1::Create() {
  TQldVNib::Create();
  Mode = 2;
  RawPoints = true;
  FadeDabs = 10;
}

void TQldVNibBrush1::BeginStroke(TQldCelPainter& AFace, double AX, double AY, double Pressure) {
  // Reset before the base call, which already makes the first dab from it.
  SmoothRadius = 0;
  TQldVNib::BeginStroke(AFace, AX, AY, Pressure);
}

double TQldVNibBrush1::DabNext(double AX, double AY, double ASpeed, double Pressure) {
  const double speed = ASpeed <= 0 ? 1.0 : ASpeed;
  // Even at zero pressure the formula keeps a share of 0.2, so the brush still paints.
  const double pressure = Pressure < 0 ? 0.0 : Pressure;
  const double r = std::min((std::sqrt(speed) + 1.0) * PenSize * 0.5 * (0.2 + pressure), 3.0 * PenSize);
  // Each dab moves a fifth of the way to r. With PenSize 1, pressure 0.8 and speed 30, r is capped
  // at 3: the first dab gets 0.6 and, if r stays at 3, the second 1.08.
  SmoothRadius = (4.0 * SmoothRadius + r) / 5.0;
  if (TPixelMapARGB* t = Target()) {
    const float s = static_cast<float>(SmoothRadius);
    SoftDab(*t, AX, AY, 3.0f * s, s, GetLineOpacity());
  }
  return SmoothRadius;
}

// ---- Dry point ------------------------------------------------------------------------------------------

void TQldVNibDryPoint::Create() {
  TQldVNib::Create();
  Mode = 2;
  FadeDabs = 2;
}

double TQldVNibDryPoint::DabNext(double AX, double AY, double ASpeed, double) {
  const double speed = ASpeed <= 0 ? 1.0 : ASpeed;
  const double cap = (PenDiffusion - 0.8) * 10.0 * PenSize;
  double r = Low::Random() * PenSize + 0.2;
  // The chance is drawn only above speed 3. Swapping the two tests would take extra draws from the
  // shared generator and change every later random value.
  if (speed > 3.0 && Low::Random(100) == 0) r += Low::Random() * (2.0 * PenDiffusion + 1.0);
  r = std::min(r, cap);
  if (TPixelMapARGB* t = Target()) {
    const float rf = static_cast<float>(2.0 * r);
    SoftDab(*t, AX, AY, rf, rf, GetLineOpacity());
  }
  // Spacing follows PenSize, not the random radius: PenSize 2 gives 0.4.
  return PenSize / 5.0;
}

// ---- Ink blot ---------------------------------------------------------------------------------------------

void TQldVNibBlotBr::Create() {
  TQldVNib::Create();
  Mode = 2;
}

double TQldVNibBlotBr::DabNext(double AX, double AY, double, double Pressure) {
  const int32_t ix = Low::Round32(AX), iy = Low::Round32(AY);
  const int32_t d = Decrement(PenSize);
  // Jittered once per dab, so a whole blot or drip has a single colour.
  const TColor c = Color::JitterColor(LineColor, RndColor);
  if (SubType == "2") {
    const int32_t dir = Low::Random(8);
    // The length grows with the pen: PenSize 1 walks 20 steps, PenSize 3 walks 60.
    DripWalk(ix, iy, dir, Low::Round32(PenSize * 20.0), c);
  } else {
    // Separate locals fix the order of the two draws; C++ leaves the evaluation order of call
    // arguments open.
    const int32_t ox = Low::Round32(Low::Random() * PenSize);
    const int32_t oy = Low::Round32(Low::Random() * PenSize);
    // An alpha: a value past 255 would not fit its byte.
    const double v = std::min(static_cast<double>(GetLineOpacity()) * 255.0 * Pressure, 255.0);
    // A negative or NaN product fails the comparison and becomes alpha 0; full opacity at pressure
    // 0.4 gives 102.
    if (TPixelMapARGB* t = Target())
      FSpread.Spread(*t, ix, iy, ox, oy, v >= 0.5 ? Low::Round32(v) : 0, d, c,
                     [this](int32_t PX, int32_t PY) { ReportPoint(PX, PY); });
  }
  return Low::Random() + 1.0;
}

void TQldVNibBlotBr::DripWalk(int32_t AX, int32_t AY, int32_t Dir, int32_t L, TColor C) {
  // Neighbouring entries are neighbouring directions, so a change of 1 modulo 8 turns the walk by
  // 45 degrees.
  static constexpr int32_t kDX[8] = {-1, 0, 1, 1, 1, 0, -1, -1};
  static constexpr int32_t kDY[8] = {-1, -1, -1, 0, 1, 1, 1, 0};
  TPixelMapARGB* t = Target();
  if (!t) return;
  const uint32_t above = Opaque(C);
  // 64-bit, so a walk that starts near the 32-bit limits cannot overflow.
  int64_t x = AX, y = AY;
  int32_t dir = std::clamp(Dir, 0, 7);
  for (int32_t i = 0; i < L; ++i) {
    // Steps outside the image paint nothing but still move and draw random numbers, so the walk
    // can come back in.
    if (x >= 0 && y >= 0 && x < t->Width() && y < t->Height()) {
      const int32_t px = static_cast<int32_t>(x), py = static_cast<int32_t>(y);
      // Fades along the walk: with L = 20 the first step has opacity 1 and the last 0.05.
      t->SetPixelARGB(px, py, Color::ColorOverARGB(t->GetPixelARGB(px, py), above,
                                                   static_cast<double>(L - i) / static_cast<double>(L)));
      ReportPoint(px, py);
    }
    const int32_t r = Low::Random(9);
    // Adding 7 turns back by one without going negative: 0 becomes 7. Of the nine draws, seven
    // keep the direction.
    if (r == 0) dir = (dir + 7) % 8;
    if (r == 8) dir = (dir + 1) % 8;
    x += kDX[dir];
    y += kDY[dir];
  }
}

// ---- Finger ---------------------------------------------------------------------------------------------------

void TQldVNibFinger::Create() {
  TQldVNib::Create();
  Mode = 2;
  // In a load (tree text) the buffers spend its budget; past it they are
  // made at the first stroke.
  if (TLoadBudget::SpendBlankPixels(PickSize, PickSize)) MakePickBuffers();
}

void TQldVNibFinger::MakePickBuffers() {
  PickBuffer.SetSize(PickSize, PickSize);
  PickMask.SetSize(PickSize, PickSize);  // all 0: the smudge is a clean disc
}

void TQldVNibFinger::BeginStroke(TQldCelPainter& AFace, double AX, double AY, double) {
  if (PickBuffer.IsEmpty() || PickMask.IsEmpty()) MakePickBuffers();
  // Used instead of the base BeginStroke, which would recolour the target; a smudge only moves
  // paint that is there.
  StartStroke(AFace, AX, AY);
  // Needed before PrepareFinger, which takes the radius for its mask: PenSize 1 gives 8.
  PickRadius = Low::Round32(PenSize * 8.0);
  SondalLib::PrepareFinger(PickBuffer, PickMask, PickCenterX, PickCenterY, PickRadius);
  Smudge(Low::Round32(AX), Low::Round32(AY), true);
}

double TQldVNibFinger::DabNext(double AX, double AY, double, double) {
  Smudge(Low::Round32(AX), Low::Round32(AY), false);
  // With radius 8 the smudges lie about 2.67 apart; radius 0 becomes a step of 0.5 through
  // WalkStep.
  return PickRadius / 3.0;
}

void TQldVNibFinger::Smudge(int32_t AX, int32_t AY, bool First) {
  TPixelMapARGB* t = Target();
  // A statement may set a negative PenSize, which makes the radius negative; such a finger does
  // nothing.
  if (!t || PickRadius < 0) return;
  SondalLib::FingerSmudge(*t, PickBuffer, PickMask, PickCenterX, PickCenterY, PickRadius, AX, AY, GetLineOpacity(),
                          First, FDraws);
  ReportSmudge(AX, AY);
}

void TQldVNibFinger::ReportSmudge(int32_t AX, int32_t AY) {
  // Widened so that adding the radius to a point near the 32-bit limits cannot overflow before
  // Round32.
  const int64_t r = PickRadius;
  if (TQldCelPainter* face = Face())
    face->AddDirtyRect(TRect{Low::Round32(int64_t{AX} - r), Low::Round32(int64_t{AY} - r), Low::Round32(int64_t{AX} + r),
                             Low::Round32(int64_t{AY} + r)});
}

// ---- Nib kinds ------------------------------------------------------------------------------------------------

namespace Sondal2Lib {

bool IsNibClass(const TQueldaClass& Kind) {
  // Compared by address, so the base nib kind and any kind outside these six are refused.
  for (const TQueldaClass* c :
       {&TQueldaClass::Of<TQldVNibPencil>(), &TQueldaClass::Of<TQldVNibSplotter>(), &TQueldaClass::Of<TQldVNibBrush1>(),
        &TQueldaClass::Of<TQldVNibDryPoint>(), &TQueldaClass::Of<TQldVNibBlotBr>(), &TQueldaClass::Of<TQldVNibFinger>()})
    if (&Kind == c) return true;
  return false;
}

} // namespace Sondal2Lib
