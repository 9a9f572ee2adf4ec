/*
 * Enters the drawing board's item kinds into the class registry of TQuelda, where
 * TQuelda::FindClass looks a class up by its kind word.
 */
#include "board/SondalLib.h"

namespace SondalLib {

void RegisterClasses() {
  // The unit's order of kind words.
  TQuelda::RegisterClass<TQldCColor>();
  TQuelda::RegisterClass<TQldColChip>();
  TQuelda::RegisterClass<TQldBtn>();
  TQuelda::RegisterClass<TQldSondal>();
  TQuelda::RegisterClass<TQldSondalPad>();
  TQuelda::RegisterClass<TQldPalPad>();
  TQuelda::RegisterClass<TQldCutterPad>();
  TQuelda::RegisterClass<TQldMediumChip>();
  // Its kind word is QldSndlCel, which differs from the class name.
  TQuelda::RegisterClass<TQldSondalCel>();
  TQuelda::RegisterClass<TQldComposerPad>();
  TQuelda::RegisterClass<TQldChunkerPad>();
  TQuelda::RegisterClass<TQldSondalImageLayer>();
  TQuelda::RegisterClass<TQldPenFace>();
  // TQldSondal::MakeFaces looks this class up by kind word; while it is unregistered, a board
  // still opens, but without a polygon face.
  TQuelda::RegisterClass<TQldPolyFace>();
  TQuelda::RegisterClass<TQldStrokePad>();
  TQuelda::RegisterClass<TQldDorvanePad>();
  TQuelda::RegisterClass<TQldNibPencil>();
  TQuelda::RegisterClass<TQldNibSplotter>();
  TQuelda::RegisterClass<TQldNibBrush1>();
  TQuelda::RegisterClass<TQldNibDryPoint>();
  TQuelda::RegisterClass<TQldNibBlotBr>();
  TQuelda::RegisterClass<TQldNibFinger>();
}

} // namespace SondalLib
