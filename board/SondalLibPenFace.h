#pragma once
// The pen face (unit SondalLib): the transparent layer of the drawing board
// on which the user paints with a nib. It lies over the whole picture above
// every leaf, collects the pointer's points and pressures, smooths them,
// lets a nib (board/SondalLibNibs.h) paint them into its own ARGB map, and
// at the release crops what was painted into a new leaf (TQldSondalCel)
// that carries the strokes and, as its last child, the nib. The face
// reaches its board through ISondalBoard; the board's active control of the
// group "SondalNib" gives the nib line for every stroke.
//
// A stroke: press (a fresh nib from the pad; with Ctrl, or for a nib that
// works on the top leaf, the top leaf is taken back into the face first),
// moves, release (the commit). Between strokes the face is transparent, has
// no nib and no points under way; strokes that no leaf took yet stay in
// Strokes for the next leaf committed.

#include <cstdint>

#include "board/SondalLibCel.h"
#include "board/SondalLibNibs.h"
#include "board/SondalLibStrokes.h"

class TQldPenFace : public TQldSondalImageLayer {
public:
  using TQldSondalImageLayer::TQldSondalImageLayer;
  static constexpr std::string_view StaticKind() { return "QldPenFace"; }
  std::string_view ClassKind() const override { return StaticKind(); }

  // Inherited; the pointer goes to HandlePenPointing; no nib, no points,
  // no strokes.
  void Create() override;

  // The face's map filled with Color at alpha 0 (channel mode normal): the
  // face becomes transparent, and its area is invalidated.
  void ClearFace(TColor AColor);
  // A fresh nib from the board's active control of the group "SondalNib"
  // (its MakeNibLine parsed as item-tree text); nil without a board, such a
  // control, a line, or when the line makes no nib.
  TQueldaPtrOf<TQldNib> MakeNib();
  // Records and paints one pointer point (nothing without a nib), as
  // SondalLib::AddStrokePoint records it: the first point begins the nib's
  // stroke on the face's map, a repeated point is dropped, and points after
  // the second are smoothed except the last and for a nib with NoSmoothing.
  // What is recorded is what was painted.
  void AddStrokePoint(bool Last, double AX, double AY, float P);
  // The board's top leaf taken back into the face: nothing without one, nor
  // unless Force or the leaf is Reopenable, nor when its picture or the
  // face's map cannot be had. Its picture is copied into the
  // face at its place, the face takes its opacity and a copy of its
  // strokes; a sprout's seed leaf (its SeedCel Id) and then the leaf itself
  // are removed from the board and freed.
  void LoadTopCel(bool Force);
  // The face's paint (the pixels with alpha, grown by 2 and clipped to the
  // map) copied into ACel, which takes that size, the place of the block on
  // the board and the alpha hit test. False, ACel untouched, when nothing
  // is painted.
  bool CommitToCel(TQldSondalCel& ACel);
  // Commits the stroke under way as its release would, at its last recorded
  // point, with Ctrl as at the last pointer message: the board calls it
  // before it saves, so no stroke is lost to a save with the pen down.
  // Nothing between strokes.
  void EndStroke();

  // The face's pointer handler: it grabs the pointer; presses of either
  // button start a stroke, moves with a button held extend it, releases
  // commit it (see the header).
  static void HandlePenPointing(TQuelda* Sender, TPoint Pt, TPointF PtF, TPointingMsg* Msg);

  TQueldaPtrOf<TQldNib> Nib;
  SondalLib::TStroke Points;
  SondalLib::TStrokes Strokes;

private:
  void Press(TPointF Pt, float Pressure, bool Ctrl);
  // Steps of a release at (X, Y): the last point, the strokes, the commit.
  void Release(TPointF Pt, float Pressure, bool Ctrl);
  bool FLastCtrl = false;
};

namespace SondalLib {

// The block of Map that a commit takes: the pixels with alpha, grown by 2 on
// every side and clipped to the map. False when no pixel has alpha.
bool PaintedBlock(const TPixelMapARGB& Map, TRect& R);

} // namespace SondalLib
