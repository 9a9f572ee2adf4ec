#pragma once
// Scene nibs (unit Sondal2Lib): what turns the points of one pen stroke into
// paint on the pen face's working image (canvas/Sondal2LibCel.h). The pen
// face makes a nib at the press from the kind word of the pressed status
// button, feeds it the stroke's points (BeginStroke, StrokeTo...,
// FinishStroke) and frees it at the release.
//
// Six nibs share the stroke walk of TQldVNib and differ in one dab and in the
// distance to the next:
//   TQldVNibPencil   "QldVNibPencil"   fixed steps of 0.5: an anti-aliased
//                                      point, or a soft dab of PenSize
//   TQldVNibSplotter "QldVNibSplotter" drips: large when slow, fine spatter
//                                      when fast, growing over 20 dabs
//   TQldVNibBrush1   "QldVNibBrush1"   a soft brush, wider with speed and
//                                      pressure, its radius smoothed
//   TQldVNibDryPoint "QldVNibDryPoint" small random dabs with a rare splash
//   TQldVNibBlotBr   "QldVNibBlotBr"   ink blots spreading by generations,
//                                      or with SubType "2" a fading drip walk
//   TQldVNibFinger   "QldVNibFinger"   a smudge: paint and alpha flow between
//                                      the face and a 200 x 200 pick buffer
//
// The walk. Mode 1 (fixed steps): a segment of length d gets Round(d /
// DabStep) evenly spaced dabs, or one at its end when that is below 2.
// Mode 2 (spaced): the next dab lies Carry further along the stroke; each
// dab says how far away the one after it lies (DabNext), and a segment
// shorter than the carry only shortens it. A distance that is not finite or
// not positive counts as 0.5 cel pixel and a positive one below 0.001 as
// 0.001, so no setting can stall the walk.
//
// Every dab reports what it may change to the face (AddDirtyRect of its
// square, floored and ceiled, which holds every pixel the dab can touch, or
// AddDirtyPoint), so the face's undo covers it. Random draws come from the
// program's one generator in a fixed order, so a stroke paints the same
// pixels on every run.
//
// A nib holds its face by a handle that reads nil once the face is gone;
// the working image is asked of the face at every dab.

#include <cstdint>
#include <string>
#include <vector>

#include "board/SondalLibDabs.h"
#include "foundation/pixelmap.h"
#include "items/QueldaTree.h"

class TQldCelPainter;

class TQldVNib : public TQuelda {
public:
  using TQuelda::TQuelda;
  static constexpr std::string_view StaticKind() { return "QldVNib"; }
  std::string_view ClassKind() const override { return StaticKind(); }

  // Not raw points, Mode 0, FadeDabs 0.
  void Create() override;
  // Inherited statements, then "RndColor", "PenSize" and "PenDiffusion"
  // (one finite number each).
  void ParseStatement(std::string& Statement) override;
  std::string GetScript() override;

  // ---- Slots of a nib ---------------------------------------------------------------------
  // One dab of fixed-step mode; nothing here.
  virtual void DabFixed(double AX, double AY, double ASpeed, double Pressure);
  // One dab of spaced mode; the distance to the next (1 here).
  virtual double DabNext(double AX, double AY, double ASpeed, double Pressure);
  // The first point: the walk starts there, on Face's working image; the
  // target's colour becomes LineColor jittered by RndColor (alpha 255) and
  // the first dab is made there.
  virtual void BeginStroke(TQldCelPainter& Face, double AX, double AY, double Pressure);
  // The next point: the dabs of the segment from the last dab to it.
  virtual void StrokeTo(double AX, double AY, double Pressure);
  // The last point: as StrokeTo.
  virtual void FinishStroke(double AX, double AY, double Pressure);

  // One dab at the point through the mode: DabFixed (speed 0) in mode 1,
  // DabNext with the carry as speed in mode 2 (its answer the new carry).
  void DoDab(double AX, double AY, double Pressure);
  // A distance to the next dab as the walk takes it (see the header).
  static double WalkStep(double Step);

  // The face's working image while the face lives; nil otherwise.
  TPixelMapARGB* Target() const;
  TQldCelPainter* Face() const;

  double LastX = 0;
  double LastY = 0;
  double Speed = 0;
  double Carry = 0;
  int32_t DabCount = 0;
  double RndColor = 0;
  double PenSize = 0;
  double PenDiffusion = 0;
  std::string SubType;
  bool RawPoints = false;
  uint8_t Mode = 0;  // 1 fixed steps, 2 spaced
  double DabStep = 0;
  int32_t FadeDabs = 0;

protected:
  // The fields of a new stroke: position, speed and carry 30, the face, no
  // dabs yet.
  void StartStroke(TQldCelPainter& AFace, double AX, double AY);
  // The target's colour := LineColor jittered by RndColor, alpha 255.
  void TakeJitteredColor();
  // Reports the square of a dab of radius R at (CX, CY), as the dab finds
  // it (nothing for a radius that paints nothing).
  void ReportDab(float CX, float CY, float R);
  // A soft dab of radius R and soft width Soft at the point, drawn on T (the
  // target) at Opacity and reported.
  void SoftDab(TPixelMapARGB& T, double AX, double AY, float R, float Soft, float Opacity);
  void ReportPoint(int32_t PX, int32_t PY);

private:
  TQueldaRef FFace;
};

class TQldVNibPencil : public TQldVNib {
public:
  using TQldVNib::TQldVNib;
  static constexpr std::string_view StaticKind() { return "QldVNibPencil"; }
  std::string_view ClassKind() const override { return StaticKind(); }
  // Mode 1, raw points, DabStep 0.5.
  void Create() override;
  // PenSize up to 1: an anti-aliased point at full strength; above: a soft
  // dab of radius and soft width PenSize. Speed and pressure change nothing.
  void DabFixed(double AX, double AY, double ASpeed, double Pressure) override;
};

class TQldVNibSplotter : public TQldVNib {
public:
  using TQldVNib::TQldVNib;
  static constexpr std::string_view StaticKind() { return "QldVNibSplotter"; }
  std::string_view ClassKind() const override { return StaticKind(); }
  // Mode 2, FadeDabs 20.
  void Create() override;
  // r := ((PenSize - 1) 0.3 + 1) 3 PenDiffusion / speed + PenSize - 1, at
  // most (PenDiffusion - 0.8) 10 PenSize; a soft dab of radius 2r (grown
  // over the first FadeDabs dabs) in a freshly jittered colour; r / 10.
  double DabNext(double AX, double AY, double ASpeed, double Pressure) override;
};

class TQldVNibBrush1 : public TQldVNib {
public:
  using TQldVNib::TQldVNib;
  static constexpr std::string_view StaticKind() { return "QldVNibBrush1"; }
  std::string_view ClassKind() const override { return StaticKind(); }
  // Mode 2, raw points, FadeDabs 10.
  void Create() override;
  // SmoothRadius 0, then the base.
  void BeginStroke(TQldCelPainter& Face, double AX, double AY, double Pressure) override;
  // r := (sqrt(speed) + 1) PenSize 0.5 (0.2 + pressure), at most 3 PenSize;
  // SmoothRadius := (4 SmoothRadius + r) / 5; a soft dab of radius
  // 3 SmoothRadius and soft width SmoothRadius; SmoothRadius.
  double DabNext(double AX, double AY, double ASpeed, double Pressure) override;

  double SmoothRadius = 0;
};

class TQldVNibDryPoint : public TQldVNib {
public:
  using TQldVNib::TQldVNib;
  static constexpr std::string_view StaticKind() { return "QldVNibDryPoint"; }
  std::string_view ClassKind() const override { return StaticKind(); }
  // Mode 2, FadeDabs 2.
  void Create() override;
  // r := Random PenSize + 0.2, now and then (speed above 3, Random(100) 0)
  // a splash Random (2 PenDiffusion + 1) more, at most (PenDiffusion - 0.8)
  // 10 PenSize; a soft dab of radius 2r; PenSize / 5.
  double DabNext(double AX, double AY, double ASpeed, double Pressure) override;
};

class TQldVNibBlotBr : public TQldVNib {
public:
  using TQldVNib::TQldVNib;
  static constexpr std::string_view StaticKind() { return "QldVNibBlotBr"; }
  std::string_view ClassKind() const override { return StaticKind(); }
  // Mode 2.
  void Create() override;
  // A blot (or with SubType "2" a drip walk) at the rounded point; Random
  // + 1.
  double DabNext(double AX, double AY, double ASpeed, double Pressure) override;

  // Visits of one blot at most.
  static constexpr int32_t MaxVisits = SondalLib::TInkSpread::MaxVisits;
  // The alpha a blot loses per generation, by Round(PenSize): 1 200, 2 100,
  // 3 50, 4 20, 5 8, 6 3, 7 2, 8 1; below 1 as 1, above 8 as 8.
  static int32_t Decrement(double APenSize) { return SondalLib::BlotDecrement(APenSize); }

private:
  // L steps from (X, Y) in direction Dir, each inside the target laying C
  // over the pixel at opacity (L - i) / L, turning now and then.
  void DripWalk(int32_t AX, int32_t AY, int32_t Dir, int32_t L, TColor C);

  SondalLib::TInkSpread FSpread;  // kept between dabs: no allocation per blot
};

class TQldVNibFinger : public TQldVNib {
public:
  using TQldVNib::TQldVNib;
  static constexpr std::string_view StaticKind() { return "QldVNibFinger"; }
  std::string_view ClassKind() const override { return StaticKind(); }

  static constexpr int32_t PickSize = 200;
  static constexpr int32_t PickCenter = 100;

  // Mode 2; pick buffer and pick mask of PickSize x PickSize, all 0 (in a
  // load past its budget: none until the first stroke).
  void Create() override;
  // The walk's fields (no colour, no dab); PickRadius := Round(PenSize x 8);
  // the buffer cleared, a soft disc of grey 255 (radius PickRadius, soft
  // width PickRadius / 2) drawn into the mask; then the first smudge, which
  // only picks the face's paint up.
  void BeginStroke(TQldCelPainter& Face, double AX, double AY, double Pressure) override;
  // A smudge at the rounded point; PickRadius / 3.
  double DabNext(double AX, double AY, double ASpeed, double Pressure) override;

  TPixelMapARGB PickBuffer;
  TPixelMapGray PickMask;
  int32_t PickCenterX = PickCenter;
  int32_t PickCenterY = PickCenter;
  int32_t PickRadius = 0;

private:
  // The pick buffer and mask of PickSize x PickSize, all 0.
  void MakePickBuffers();
  // The finger's smudge (SondalLib::FingerSmudge) at (X, Y) with PickRadius
  // at LineOpacity (First: the buffer only picks up); the square is
  // reported dirty.
  void Smudge(int32_t AX, int32_t AY, bool First);
  // The smudge's square at (X, Y) reported dirty.
  void ReportSmudge(int32_t AX, int32_t AY);

  std::vector<double> FDraws;  // one row's draws, kept between smudges
};

namespace Sondal2Lib {

// Whether Kind names one of the six nib kinds as registered.
bool IsNibClass(const TQueldaClass& Kind);

} // namespace Sondal2Lib
