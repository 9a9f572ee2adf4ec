#include "board/SondalLib.h"

namespace SondalLib {

void RegisterClasses() {
  // The unit's order of kind words; the board, its pads, faces and nibs
  // take their places between these.
  TQuelda::RegisterClass<TQldCColor>();
  TQuelda::RegisterClass<TQldColChip>();
  TQuelda::RegisterClass<TQldBtn>();
  TQuelda::RegisterClass<TQldSondalCel>();
  TQuelda::RegisterClass<TQldSondalImageLayer>();
}

} // namespace SondalLib
