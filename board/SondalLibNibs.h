#pragma once
// Nibs of the drawing board (unit SondalLib): what turns the points of one
// pen stroke into paint. The pen face (board/SondalLibPenFace.h) parses a
// fresh nib from the active pad's nib line at every press, feeds it the
// stroke's points (BeginStroke, then StrokeTo and StrokeToRaw) and hands it
// to the leaf it commits, whose script then keeps the nib's statements.
//
// Six nibs share the stroke walk of TQldNib and differ in one dab and in the
// distance to the next:
//   TQldNibPencil   "QldNibPencil"   an anti-aliased point, or a soft dab of
//                                    PenSize at the pen's pressure
//   TQldNibSplotter "QldNibSplotter" drips: large blobs when slow, small
//                                    when fast, each in a jittered colour
//   TQldNibBrush1   "QldNibBrush1"   a soft brush growing with speed and
//                                    pressure; takes the raw pointer points
//   TQldNibDryPoint "QldNibDryPoint" small random dots, now and then a larger
//                                    one on fast strokes
//   TQldNibBlotBr   "QldNibBlotBr"   ink spreading into the paper
//                                    (board/SondalLibDabs.h)
//   TQldNibFinger   "QldNibFinger"   a smudge trading paint with a 200 x 200
//                                    pick-up buffer; works on the top leaf
//
// The walk (mode 2, carried spacing): each dab says how far away the next
// one lies; a pointer event shorter than what is left of that only shortens
// it, and a longer one lays dabs along the way. A distance that is not a
// positive finite number counts as 1 pixel, so no nib can stall the walk.
//
// Every dab invalidates the square it may change on TargetItem, the ink
// spread the box of the pixels it painted. The squares are merged into one
// box in constant time per dab and handed to TargetItem once per call of
// BeginStroke or StrokeTo (FlushInvalid), before the face updates the
// screen, so a dab costs what its pixels cost. Random draws come from
// the program's one generator in the order each dab gives, so a stroke
// paints the same pixels on every run.
//
// Target and TargetItem belong to the face that started the stroke; the
// face clears them (ReleaseTarget) when the stroke ends, before the nib goes
// to a leaf or is freed, and TargetItem reads nil once its item is gone.

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "board/SondalLibDabs.h"
#include "foundation/pixelmap.h"
#include "items/QueldaTree.h"

class TQldNib : public TQuelda {
public:
  using TQuelda::TQuelda;
  // The base keeps the kind word of TQuelda and is not registered.

  // Inherited; no smoothing, not on the top leaf, Mode 0.
  void Create() override;
  // Inherited statements, then "Synth"(G | W | M | L, any other letter taken
  // and ignored), "RndColor", "PenSize", "PenDiffusion" (one finite number
  // each; other text raises EConvertError).
  void ParseStatement(std::string& Statement) override;
  // Inherited statements, "Synth(letter);", then RndColor, PenSize and
  // PenDiffusion.
  std::string GetScript() override;

  // ---- Slots of a nib -----------------------------------------------------------------
  // A dab of a fixed-step mode no nib of the board uses; nothing here.
  virtual void DabFixed(double AX, double AY, double ASpeed, double Pressure);
  // Lays one dab and answers the distance to the next; here no dab, 1.
  virtual double DabNext(double AX, double AY, double ASpeed, double Pressure);
  // Starts a stroke at (X, Y) on ATarget, shown by ATargetItem: the walk's
  // fields (speed and spacing 30), the stroke's preparation (PrepareStroke)
  // and, in mode 2, the first dab at the start point.
  virtual void BeginStroke(TPixelMap* ATarget, TQuelda* ATargetItem, double AX, double AY, double Pressure);
  // Continues the stroke to (X, Y) (mode 2; nothing in mode 0): see the
  // header. A point that is not finite is passed over.
  virtual void StrokeTo(double AX, double AY, double Pressure);
  // The same as StrokeTo; the face calls it for the last point of a stroke
  // and for unsmoothed points.
  virtual void StrokeToRaw(double AX, double AY, double Pressure);

  // Target and TargetItem := nil: the stroke is over.
  void ReleaseTarget();
  // Invalidates on TargetItem the box of what the dabs since the last call
  // may have changed; nothing when they changed nothing. BeginStroke and
  // StrokeTo end with it; whoever calls a dab directly calls it after.
  void FlushInvalid();
  // The distance to the next dab as the walk takes it: a positive finite
  // value, else 1.
  static double WalkStep(double Distance) { return Distance > 0 && Distance <= DBL_MAX ? Distance : 1.0; }

  TQuelda* GetTargetItem() const { return TargetItem.Get(); }

  double LastX = 0;
  double LastY = 0;
  double Speed = 30.0;
  double Spacing = 30.0;
  TPixelMap* Target = nullptr;
  uint8_t Synth = 0;  // G, W, M, L: 0..3
  double RndColor = 0;
  double PenSize = 0;
  double PenDiffusion = 0;
  bool NoSmoothing = false;
  uint8_t Mode = 0;  // 2: carried spacing; 0: no dabs
  bool WorksOnTopCel = false;

protected:
  // Step 2 of BeginStroke: the stroke colour, LineColor jittered by
  // RndColor with alpha 255, becomes the target's current colour (an ARGB
  // target only). The finger prepares its pick-up instead.
  virtual void PrepareStroke(double AX, double AY, double Pressure);
  // The ARGB target, nil for none or another format.
  TPixelMapARGB* TargetARGB() const;
  // The square (CX +- Half, CY +- Half), floored and ceiled, joins the box
  // FlushInvalid invalidates.
  void InvalidateSquare(double CX, double CY, double Half);
  // The inclusive rectangle (L, T, R, B) joins that box.
  void InvalidateBox(int32_t L, int32_t T, int32_t R, int32_t B) {
    FInvalid.Left = std::min(FInvalid.Left, L);
    FInvalid.Top = std::min(FInvalid.Top, T);
    FInvalid.Right = std::max(FInvalid.Right, R);
    FInvalid.Bottom = std::max(FInvalid.Bottom, B);
  }
  // A soft dab (R, S, A) in the target's current colour, its square +-Half
  // invalidated.
  void SoftDab(double AX, double AY, double R, double S, double A, double Half);
  // The speed a dab uses: ASpeed, or 1 when it is not positive.
  static double DabSpeed(double ASpeed) { return ASpeed > 0 ? ASpeed : 1.0; }

private:
  static constexpr TRect NoInvalid{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  TQueldaRef TargetItem;
  TRect FInvalid = NoInvalid;
};

class TQldNibPencil : public TQldNib {
public:
  using TQldNib::TQldNib;
  static constexpr std::string_view StaticKind() { return "QldNibPencil"; }
  std::string_view ClassKind() const override { return StaticKind(); }
  void Create() override;
  // The disc at full strength: an anti-aliased point below PenSize 1.5,
  // else a soft dab of PenSize.
  void DabFixed(double AX, double AY, double ASpeed, double Pressure) override;
  // Below PenSize 1.5 an anti-aliased point of strength LineOpacity x p
  // (square +-1), else a soft dab (PenSize, PenSize, LineOpacity x p); the
  // next dab PenSize / 3 away.
  double DabNext(double AX, double AY, double ASpeed, double Pressure) override;
};

class TQldNibSplotter : public TQldNib {
public:
  using TQldNib::TQldNib;
  static constexpr std::string_view StaticKind() { return "QldNibSplotter"; }
  std::string_view ClassKind() const override { return StaticKind(); }
  void Create() override;
  // a := 3 / speed x PenDiffusion; r := ((PenSize - 1) 0.3 + 1) a + PenSize
  // - 1, at most (PenDiffusion - 0.8) 10 PenSize; the colour jittered again;
  // a soft dab (2r, 2r, LineOpacity); r / 10.
  double DabNext(double AX, double AY, double ASpeed, double Pressure) override;
};

class TQldNibBrush1 : public TQldNib {
public:
  using TQldNib::TQldNib;
  static constexpr std::string_view StaticKind() { return "QldNibBrush1"; }
  std::string_view ClassKind() const override { return StaticKind(); }
  // Also NoSmoothing.
  void Create() override;
  // r := (sqrt(speed) + 1) PenSize 0.5 (0.2 + p) (p below 0 as 0), at most
  // 3 PenSize; a soft dab (2r, r, LineOpacity); r.
  double DabNext(double AX, double AY, double ASpeed, double Pressure) override;
};

class TQldNibDryPoint : public TQldNib {
public:
  using TQldNib::TQldNib;
  static constexpr std::string_view StaticKind() { return "QldNibDryPoint"; }
  std::string_view ClassKind() const override { return StaticKind(); }
  void Create() override;
  // r := Random PenSize + 0.2; above speed 3, when Random(100) is 0, r grows
  // by Random (2 PenDiffusion + 1); at most (PenDiffusion - 0.8) 10 PenSize;
  // a soft dab (2r, 2r, LineOpacity); PenSize / 5.
  double DabNext(double AX, double AY, double ASpeed, double Pressure) override;
};

class TQldNibBlotBr : public TQldNib {
public:
  using TQldNib::TQldNib;
  static constexpr std::string_view StaticKind() { return "QldNibBlotBr"; }
  std::string_view ClassKind() const override { return StaticKind(); }
  void Create() override;
  // The ink spread at the rounded point, on an ARGB target: the colour
  // LineColor jittered by RndColor, the level Round(LineOpacity 255 p), then
  // the start offset y := Round(Random PenSize), x := Round(Random PenSize);
  // the box of what it painted invalidated. Answers Random + 0.1.
  double DabNext(double AX, double AY, double ASpeed, double Pressure) override;
  const SondalLib::TInkSpread& Spread() const { return FSpread; }

private:
  SondalLib::TInkSpread FSpread;
};

class TQldNibFinger : public TQldNib {
public:
  using TQldNib::TQldNib;
  static constexpr std::string_view StaticKind() { return "QldNibFinger"; }
  std::string_view ClassKind() const override { return StaticKind(); }

  static constexpr int32_t BufferSide = 200;

  // Pick and Mask of BufferSide x BufferSide (all 0; in a load past its
  // budget none until a stroke begins), their centre (100, 100),
  // WorksOnTopCel.
  void Create() override;
  // The smudge without pick-up at the rounded point, on an ARGB target, its
  // square invalidated; FingerRadius / 3.
  double DabNext(double AX, double AY, double ASpeed, double Pressure) override;

  TPixelMapARGB Pick;
  TPixelMapGray Mask;
  int32_t HalfW = BufferSide / 2;
  int32_t HalfH = BufferSide / 2;
  int32_t FingerRadius = 0;

protected:
  // On an ARGB target: FingerRadius := Round(PenSize x 8); the buffers
  // prepared (SondalLib::PrepareFinger); then a smudge at the rounded start
  // point with strength LineOpacity that only picks the paint up.
  void PrepareStroke(double AX, double AY, double Pressure) override;

private:
  void MakeBuffers();
  void Smudge(double AX, double AY, bool PickUp);
  std::vector<double> FDraws;  // one row's draws, kept between smudges
};
