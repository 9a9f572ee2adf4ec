#pragma once
// The polygon face (unit SondalLib): the board item on which the user cuts a
// new leaf. It lies over the whole picture, above every leaf, and takes every
// press while shown. A press asks the board's active painting pad (the
// active control of the group "SondalNib") for the script of the leaf to
// make; the pointer then draws a polygon in the leaf's colour, and the
// release turns the filled polygon into a leaf of the board, gives it the
// script and develops it at once. A leaf whose develop step fails (its
// source missing, say) is taken off the board again, so a cut becomes a
// developed leaf or nothing at all. A pad that gives no leaf script (a
// stroke pad, or none) leaves the face idle.

#include <string>
#include <string_view>

#include "items/QldPoly.h"

class TQldPolyFace : public TQldPoly {
public:
  using TQldPoly::TQldPoly;
  static constexpr std::string_view StaticKind() { return "QldPolyFace"; }
  std::string_view ClassKind() const override { return StaticKind(); }

  // Inherited; the pointer goes to HandlePolyPointing and the whole face
  // takes it; no leaf script.
  void Create() override;

  // The leaf script of the board's active "SondalNib" control (its
  // BuildLeafScript); empty without a board or such a control.
  std::string GetLeafScript();

  // The gesture (OnPointing; PtF in the face's coordinates). Presses of
  // either button take the leaf script and, when there is one, begin a
  // polygon in the leaf's face colour; moves with a button held add points;
  // releases make the leaf.
  static void HandlePolyPointing(TQuelda* Sender, TPoint Pt, TPointF PtF, TPointingMsg* Msg);

  // The leaf script taken at the last press.
  std::string LeafScript;

private:
  void Press(TPointF Pt);
  void AddPolyPoint(TPointF Pt);
  // The filled polygon as a new leaf of the board, developed; the polygon
  // is emptied in every case.
  void Release();
};
