#pragma once
// The faces and scene cels of the scene painter (unit Sondal2Lib).
//
// The painter draws through two faces lying over the folder scene:
//  - the pen face (TQldVPenFace, "QldVPenFace"), a cel painter on which a
//    scene nib (canvas/Sondal2LibNibs.h) paints free strokes: the nib is
//    made at the press from the pressed status item's "context" section,
//    fed the stroke's points (smoothed, below) and freed at the release,
//    and every stroke is one undo step;
//  - the polygon face (TQldVPolyFace, "QldVPolyFace"), where the user
//    outlines a shape that the release paints ("leaf"), erases ("cutout"),
//    airbrushes ("air", a blurred mask) or erases blurred ("aireraser")
//    into the pen face, as one undo step.
// Committing the drawing (TQldVPenFace::MakeLayer) turns the painted part of
// the pen face into a scene cel (TQldSondalVCel, "QldSndlVCel"), a small
// virtual cel with the vocabulary of a drawing board's leaf that keeps the
// strokes it was drawn with, written beside its picture as a stroke file.
//
// The faces reach the painter that owns them through IFacePainter; without
// an owner they ignore every message. They hold it, and the polygon face
// its pen face, by handles that read nil once the item is gone.
//
// Values of a "context" section come from layout and item files: "pensize"
// is clamped to 0.05..100, "pendiffusion" to 0..100 and "iirdiffusion" to
// 0..0.99 (a value that is missing or not a number takes its default), so
// no file can make a stroke or a mask cost without bound.

#include <cstdint>
#include <string>

#include "board/SondalLibStrokes.h"
#include "board/SondalLibWords.h"
#include "canvas/Sondal2LibCel.h"
#include "canvas/Sondal2LibNibs.h"
#include "items/QldPoly.h"

class TQldVPenFace;

// What the faces ask of the scene painter that owns them.
class IFacePainter {
public:
  virtual ~IFacePainter() = default;
  // Stops (False) or restarts (True) the view's animation: the physics model
  // and the stem fades rest while a face is in use.
  virtual void SetViewAnimating(bool Value) = 0;
  // Links the free-standing Item into the scene at the painter's anchor;
  // the tree owns it from then on. The item as linked (nil when it could
  // not be placed: it is freed).
  virtual TQuelda* InsertAtAnchor(TQueldaPtr Item) = 0;
  // Whether the faces are fitted to the view; False makes the next tool
  // selection fit them again and clear undo and strokes.
  virtual void SetFacesFitted(bool Value) = 0;
  // The painter's pen face, where the polygon face paints; nil when none.
  virtual TQldVPenFace* PenFace() = 0;
};

// A cel of the scene with a random-colour amount (only stored and written).
class TQldSondalVImgLayer : public TQldVCel {
public:
  using TQldVCel::TQldVCel;
  static constexpr std::string_view StaticKind() { return "TQldSndlVImg"; }
  std::string_view ClassKind() const override { return StaticKind(); }

  // Inherited statements, then "RndColor" (a finite number).
  void ParseStatement(std::string& Statement) override;
  // Inherited statements, then "RndColor".
  std::string GetScript() override;

  double RndColor = 0;
};

// A scene cel: the painted part of the pen face, with the words of a board
// leaf (board/SondalLibWords.h) and the strokes it was drawn with. It takes
// the pointer only where its alpha is above 5.
class TQldSondalVCel : public TQldSondalVImgLayer, public SondalLib::TLeafWords {
public:
  using TQldSondalVImgLayer::TQldSondalVImgLayer;
  static constexpr std::string_view StaticKind() { return "QldSndlVCel"; }
  std::string_view ClassKind() const override { return StaticKind(); }

  // Inherited; hit by its alpha.
  void Create() override;
  // Inherited statements, then the leaf's words (board/SondalLibWords.h);
  // the old spelling "Diffsion" is not read here.
  void ParseStatement(std::string& Statement) override;
  // Inherited statements, then the leaf's words.
  std::string GetScript() override;
  // Saves no picture (the picture cache writes it); with a name and at least
  // one stroke, the strokes go to the name with ".strk" (SaveStrokeFile).
  // Raises EInOutError when that write fails; an old file stays whole.
  void SaveToFile(const std::string& AFileName) override;

  // For a cel already in the tree: the next "vcel" Id of the tree (five
  // digits) whose picture and stroke file are not on disk yet
  // (SondalLib::FreeLeafId, as the board names its leaves), so a commit
  // never writes over a file; its picture file in the tree's folder;
  // opacity 1, shown, CelState "Found", no SproutCmd, SeedCel or SproutCel.
  // Raises EInOutError, before anything changes, when the folder cannot be
  // looked into or no name is free.
  void MakeFound();

  SondalLib::TStrokes Strokes;
};

// The pen face ("penface"): the cel painter on which strokes are drawn.
class TQldVPenFace : public TQldCelPainter {
public:
  using TQldCelPainter::TQldCelPainter;
  static constexpr std::string_view StaticKind() { return "QldVPenFace"; }
  std::string_view ClassKind() const override { return StaticKind(); }

  // Inherited; a system object (ExcludeFromBounds: never saved), OnPointing
  // is HandlePointing.
  void Create() override;

  // The pointer handler (OnPointing; PtF item-local). Only with an owner:
  // the point in cel pixels, the face grabs the pointer; a press makes the
  // nib (none: nothing more), takes its colour and opacity, stops the
  // view's animation, starts the stroke and the undo bracket; moves with a
  // button held add points; the release adds the last point, keeps the
  // stroke, pushes the undo step, frees the nib, clears the screen's forced
  // target and restarts the animation.
  void HandlePointing(TPointF PtF, TPointingMsg* Msg);
  using TQldCelPainter::HandlePointing;
  // One point of the stroke, in cel pixels (nothing without a nib). The
  // first two points and the last are the pointer's own; the others are
  // smoothed: the mean of the new point and the previous motion extended
  // (unless the nib takes raw points). A point equal to the last one is
  // dropped from the third point on.
  void AddStrokePoint(bool IsLast, float Pressure, double AX, double AY);
  // The nib of a stroke from the pressed status item: its context's "nib"
  // value must name a registered nib kind (nil otherwise, without making
  // anything); the nib takes the item's colour and ink density, "pensize",
  // "pendiffusion", "rndcolor" and "subtype".
  TQueldaPtrOf<TQldVNib> MakeNibFromContext(TPointingMsg* Msg);
  // Commits the drawing (only with an owner): the painted part becomes a new
  // scene cel at the painter's anchor, found and marked "Sprout" /
  // "NibStroke", with a copy of the face's strokes; the face is cleared. A
  // cel that cannot be named goes again and the user is told; the drawing
  // stays on the face. In every case the painter's faces count as no longer
  // fitted.
  void MakeLayer();

  void SetOwnerPainter(TQuelda* Painter) { FOwnerPainter = Painter; }
  // The owner as a painter; nil without one.
  IFacePainter* OwnerPainter() const;
  TQuelda* OwnerItem() const { return FOwnerPainter.Get(); }
  TQldVNib* Nib() const { return FNib.get(); }

  SondalLib::TStroke CurrentStroke;
  SondalLib::TStrokes FaceStrokes;

private:
  TQueldaPtrOf<TQldVNib> FNib;
  TQueldaRef FOwnerPainter;
};

// The polygon face ("polyface"): a polygon drafter whose outline, on
// release, is painted into the pen face through a coverage mask.
class TQldVPolyFace : public TQldPoly {
public:
  using TQldPoly::TQldPoly;
  static constexpr std::string_view StaticKind() { return "QldVPolyFace"; }
  std::string_view ClassKind() const override { return StaticKind(); }

  // Inherited; a system object (ExcludeFromBounds: never saved), OnPointing
  // is HandlePointing, the whole area takes the pointer.
  void Create() override;
  // The pointer handler (OnPointing; PtF item-local). Only with an owner:
  // the target pen face is the painter's; a press takes the status item's
  // colour and ink density and starts a new outline; moves with a button
  // held add points; the release renders the outline at the pen face's
  // scale and applies it by the context's "nib" word, as one undo step.
  void HandlePointing(TPointF PtF, TPointingMsg* Msg);
  using TQldPoly::HandlePointing;

  void SetOwnerPainter(TQuelda* Painter) { FOwnerPainter = Painter; }
  IFacePainter* OwnerPainter() const;
  void SetTargetPenFace(TQldVPenFace* Face);
  TQldVPenFace* TargetPenFace() const;

private:
  // The release: the outline as a mask applied to the pen face.
  void ApplyOutline(TPointingMsg* Msg);

  TQueldaRef FOwnerPainter;
  TQueldaRef FTargetPenFace;
};

namespace Sondal2Lib {

// Whether a file (or a link, or anything else) is at Path; a path that
// cannot be looked at counts as taken.
bool NameTaken(const std::string& Path);

// The context values the faces read, with their defaults and bounds.
double ContextPenSize(std::string_view Context);      // "pensize": 1, 0.05..100
double ContextPenDiffusion(std::string_view Context); // "pendiffusion": 3, 0..100
double ContextRndColor(std::string_view Context);     // "rndcolor": 0
double ContextIirDiffusion(std::string_view Context); // "iirdiffusion": 0.75, 0..0.99

} // namespace Sondal2Lib
