/*
 * Makes the basic item kinds known to TQuelda's registry, then loads the two operation cursors. A
 * cursor that fails to load costs only a log line: the classes stay registered and the call
 * returns normally.
 */
#include "items/SimpleQuelde.h"

#include "foundation/QldIoLog.h"

namespace SimpleQuelde {

void RegisterClasses() {
  TQuelda::RegisterClass<TQldMat>();
  TQuelda::RegisterClass<TQldImg>();
  TQuelda::RegisterClass<TQldCel>();
  TQuelda::RegisterClass<TQldStencil>();
  TQuelda::RegisterClass<TQld2>();
  TQuelda::RegisterClass<TQldAnk>();
  TQuelda::RegisterClass<TQldSlider>();
  TQuelda::RegisterClass<TQldPanel>();
  // Hot spots: the middle of the glass, the palm.
  if (!Cursors::Register(Cursors::crZooming, "ZOOMING", 12, 12)) QldIo::LogLine("cursor ZOOMING could not be loaded");
  if (!Cursors::Register(Cursors::crHand2, "HAND2", 16, 16)) QldIo::LogLine("cursor HAND2 could not be loaded");
}

} // namespace SimpleQuelde
