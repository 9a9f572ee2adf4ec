#pragma once
// The drawing-board unit SondalLib: its item kinds (leaves, buttons, colour
// chips, pad controls) and their registration at start-up. The unit's parts
// live in pairs of board/ named for what they hold.

#include "board/SondalLibBoard.h"
#include "board/SondalLibButtons.h"
#include "board/SondalLibCel.h"
#include "board/SondalLibChips.h"
#include "board/SondalLibControl.h"
#include "board/SondalLibNibs.h"
#include "board/SondalLibPads.h"
#include "board/SondalLibPaintPads.h"
#include "board/SondalLibPenFace.h"
#include "board/SondalLibPolyFace.h"

namespace SondalLib {

// Registers the unit's 22 item kinds in the unit's order of kind words:
// QldCColor, QldColChip, QldBtn, QldSondal, QldSondalPad, QldPalPad,
// QldCutterPad, QldMediumChip, QldSndlCel, QldComposer, QldChunkerPad,
// TQldSndlImg, QldPenFace, QldPolyFace, QldStrokePad, QldDorvanePad, then
// the six nibs. Called once at start-up, after the item units, in unit
// order.
void RegisterClasses();

} // namespace SondalLib
