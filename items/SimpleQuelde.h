#pragma once
// The SimpleQuelde unit: the basic items (mat, picture, cel, stencil,
// strip, slider, panel, text picture) and the pointing operations, and its
// registration at start-up.

#include "items/SimpleQueldeCel.h"
#include "items/SimpleQueldeImg.h"
#include "items/SimpleQueldeMat.h"
#include "items/SimpleQueldeOps.h"
#include "items/SimpleQueldeStencil.h"
#include "items/SimpleQueldeWidgets.h"

namespace SimpleQuelde {

// Registers, in this order, TQldMat, TQldImg, TQldCel, TQldStencil, TQld2,
// TQldAnk, TQldSlider and TQldPanel, then the cursors of the zoom (20,
// "ZOOMING") and slide (21, "HAND2") operations. Called once at start-up,
// after TQuelda::ResetRegistry, in unit order.
void RegisterClasses();

} // namespace SimpleQuelde
