#pragma once
// The drawing-board unit SondalLib: its item kinds (leaves, buttons, colour
// chips, pad controls) and their registration at start-up. The unit's parts
// live in pairs of board/ named for what they hold.

#include "board/SondalLibCel.h"

namespace SondalLib {

// Registers the unit's item kinds in the unit's order of kind words:
// QldSndlCel, TQldSndlImg. Called once at start-up, after the item units,
// in unit order.
void RegisterClasses();

} // namespace SondalLib
