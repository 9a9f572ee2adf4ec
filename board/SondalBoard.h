#pragma once
// What a leaf, a face or a pad asks of the drawing board it works on (unit
// SondalLib). The board is an item of the outer scene that shows the
// painting's tree through a screen of its own; a layer finds it as the owner
// of its tree's screen (TQldSondalImageLayer::GetBoard), a pad through the
// links of its node. The board class implements this interface, so that
// layers, faces and pads need nothing else of it; tests put a stand-in in
// its place.

#include <memory>
#include <string_view>

#include "foundation/QueldeGeometry.h"
#include "foundation/pixelmap.h"
#include "items/QueldaTree.h"

class TQldSondalCel;
class TQldSondalControl;

class ISondalBoard {
public:
  virtual ~ISondalBoard() = default;
  // The top leaf of the stack: the last visible leaf in pre-order; nil when
  // no leaf is visible.
  virtual TQldSondalCel* TopCel() = 0;
  // Links a new, free-standing leaf into the stack, right above the top
  // leaf; the board owns it then and answers it. Raises EAssertionFailed
  // when the stack has no place for it (the leaf is freed with Leaf).
  virtual TQldSondalCel* PlaceLeaf(TQueldaPtrOf<TQldSondalCel> Leaf) = 0;
  // The active control of the exclusive group ExGroup connected into the
  // board (the last one when several are); false, Control nil, when none.
  virtual bool FindActiveControl(std::string_view ExGroup, TQldSondalControl*& Control) = 0;
  // A new RGB map of R's size holding what the board shows in the inclusive
  // rectangle R of its screen's pixels (one pixel per unit of the scene
  // root; pixels past the screen black); nil when the board has no screen
  // or R is empty. The develop steps read the picture under a leaf here.
  virtual std::unique_ptr<TPixelMapRGB> SnapshotScreenRect(const TRect& R) = 0;
};
