#pragma once
// The QueldeLow unit: geometry and fit frames, the item-script line syntax,
// text lines and the undo history.

#include "foundation/QueldeGeometry.h"
#include "foundation/QueldeScript.h"
#include "foundation/QueldeStack.h"
#include "foundation/QueldeText.h"
