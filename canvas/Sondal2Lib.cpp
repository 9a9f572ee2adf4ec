// The registration of unit Sondal2Lib and its stroke files.

#include "canvas/Sondal2Lib.h"

#include "canvas/Sondal2LibFaces.h"
#include "canvas/Sondal2LibIcons.h"
#include "canvas/Sondal2LibPainter.h"
#include "canvas/Sondal2LibStems.h"
#include "items/QueldaRegistry.h"

namespace Sondal2Lib {

// Enters the unit's item classes in the registry of TQuelda and passes the writing of strokes on
// to SondalLib. The pen face relies on the nib entries: it looks the nib word of a message's
// context up with TQuelda::FindClass.
void RegisterClasses() {
  TQuelda::RegisterClass<TQldRootPainter>();
  TQuelda::RegisterClass<TQldCelPainter>();
  TQuelda::RegisterClass<TQldSondalVCel>();
  TQuelda::RegisterClass<TQldSondalVImgLayer>();
  TQuelda::RegisterClass<TQldVPenFace>();
  TQuelda::RegisterClass<TQldVPolyFace>();
  TQuelda::RegisterClass<TQldVNibPencil>();
  TQuelda::RegisterClass<TQldVNibSplotter>();
  TQuelda::RegisterClass<TQldVNibBrush1>();
  TQuelda::RegisterClass<TQldVNibDryPoint>();
  TQuelda::RegisterClass<TQldVNibBlotBr>();
  TQuelda::RegisterClass<TQldVNibFinger>();
  TQuelda::RegisterClass<TQldUI>();
  TQuelda::RegisterClass<TQldStem>();
  TQuelda::RegisterClass<TQldStemSeat>();
}

// TQldSondalVCel::SaveToFile calls this after its picture is written, with the same path ending in
// .strk, and only when it has strokes.
void SaveStrokeFile(const SondalLib::TStrokes& Strokes, const std::string& FileName) {
  SondalLib::SaveStrokes(Strokes, FileName);
}

} // namespace Sondal2Lib
