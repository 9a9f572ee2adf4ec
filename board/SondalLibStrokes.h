#pragma once
// Strokes of a painting (unit SondalLib): the points a pen face recorded, in
// the pixels of the face, each with the pen's pressure. A leaf keeps the
// strokes it was painted with, and when it is saved they are written beside
// its picture as a stroke file (the picture's name with ".strk"). The program
// never reads a stroke file back: it is a record of how a leaf was drawn,
// kept for the user and for other programs.
//
// The file is text, CR LF lines: "System=Quelda", "version=1.0",
// "drafter=Stroke", "Level=Raw", "strokes", then for every stroke one line
// per point, "X,Y,P", and a line ".." after the stroke. X and Y are rounded
// to 8 significant digits and written with 4 decimals, P to 6 significant
// digits with 5 decimals, halves away from zero, with a decimal point
// whatever the locale: 12.5 becomes "12.5000", a pressure of 1 "1.00000".

#include <string>
#include <vector>

namespace SondalLib {

// One recorded point: X and Y in the pixels of the face, P the pen pressure
// from 0 to 1.
struct TStrokePoint {
  double X = 0;
  double Y = 0;
  float P = 0;
  bool operator==(const TStrokePoint&) const = default;
};

// The points of one stroke, in the order they were recorded.
using TStroke = std::vector<TStrokePoint>;
// Strokes in the order they were drawn.
using TStrokes = std::vector<TStroke>;

// What a pen face asks of its nib for a new pointer point of a stroke.
enum class TStrokeStep {
  Begin,     // the stroke's first point: the nib begins there
  Continue,  // a point in the stroke: the nib strokes to it
  Raw,       // the last point, or a point not smoothed: the nib strokes to it
  Skip,      // a repeated point: nothing is recorded or painted
};

// Records a pointer point (X, Y, P) of the stroke Points and says what the
// nib does with the point recorded, Points.back(). The first two points are
// recorded as they come (the second as Raw when Last); later, a point equal
// to the last recorded one is skipped; the last point (Last) and every point
// of a nib that takes raw points (NoSmoothing) are recorded as they come;
// any other is smoothed, ((2 p1 - p0) + new) / 2 with p0, p1 the last two
// recorded, the mean of the new point and the straight continuation of the
// last two. The recorded points are thus the path that was painted.
TStrokeStep AddStrokePoint(TStroke& Points, bool Last, bool NoSmoothing, double X, double Y, float P);

// Value in fixed notation with exactly Digits decimals, rounded (halves away
// from zero) to at most Precision significant digits and to Digits
// decimals. A value with more than Precision digits before the point falls
// back to scientific notation: Precision significant digits, "E", the
// exponent's sign and at least Digits exponent digits ("1.0000000E+0009").
// Not finite: "NAN", "INF", "-INF". Appended to Out.
void AppendFixed(std::string& Out, double Value, int Precision, int Digits);

// The whole text of the stroke file of Strokes.
std::string StrokeFileText(const TStrokes& Strokes);

// Writes the stroke file of Strokes to FileName in one go, through a
// temporary file renamed over the old one. Raises EInOutError when the write
// fails; the old file is then untouched.
void SaveStrokes(const TStrokes& Strokes, const std::string& FileName);

} // namespace SondalLib
