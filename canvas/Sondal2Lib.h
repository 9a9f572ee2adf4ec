#pragma once
// Unit Sondal2Lib: the scene painter's drawing on the folder scene, by
// concern:
//   canvas/Sondal2LibCel.h    the cel painter TQldCelPainter and its undo
//                             chain TPMapStack
//   canvas/Sondal2LibNibs.h   the scene nibs: TQldVNib and its six kinds
//   canvas/Sondal2LibFaces.h  the scene cels, the pen face and the polygon
//                             face, and what they ask of their painter
//   canvas/Sondal2LibIcons.h  the interface icon TQldUI
//   canvas/Sondal2LibStems.h  stems and seats, their fits and display
//   canvas/Sondal2LibStemCommands.h
//                             the painter's stem operations: the cross-fade
//                             and the commands that make and rearrange stems
// and here the unit's registration and its stroke files.

#include <string>

#include "board/SondalLibStrokes.h"

namespace Sondal2Lib {

// Registers the unit's kinds, in the unit's order: "TQldRootPainter",
// "TQldCelPainter", "QldSndlVCel", "TQldSndlVImg", "QldVPenFace",
// "QldVPolyFace", the six nibs "QldVNibPencil", "QldVNibSplotter",
// "QldVNibBrush1", "QldVNibDryPoint", "QldVNibBlotBr", "QldVNibFinger", then
// "TQldUI", "QldStem", "QldStemSeat". Called once at start-up, after the
// virtual images.
void RegisterClasses();

// The stroke file of Strokes (the drawing board's format, written through a
// temporary file) at FileName. Raises EInOutError when the write fails; an
// old file stays whole.
void SaveStrokeFile(const SondalLib::TStrokes& Strokes, const std::string& FileName);

} // namespace Sondal2Lib
