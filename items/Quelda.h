#pragma once
// The Quelda unit: the item tree (TQuelda) with its attributes, class
// registry, scripts and tree text, pointing messages and operations, and the
// viewport base.

#include "items/OnScreen.h"
#include "items/QueldaAttributes.h"
#include "items/QueldaPointing.h"
#include "items/QueldaRegistry.h"
#include "items/QueldaScript.h"
#include "items/QueldaTree.h"
#include "items/WorldSamples.h"
