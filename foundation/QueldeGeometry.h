#pragma once
// Points, rectangles and fit frames, and the small line geometry behind link
// arrows, polygon strokes and tag nets. Integer rectangles are inclusive
// (Right = Left + Width - 1); float rectangles are edge to edge. Rectangles are
// not kept ordered; each operation says whether it orders its operands.

#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

struct TPoint {
  int32_t X = 0;
  int32_t Y = 0;
  friend bool operator==(const TPoint&, const TPoint&) = default;
};

struct TRect {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;
  friend bool operator==(const TRect&, const TRect&) = default;
};

struct TPointF {
  double X = 0;
  double Y = 0;
  friend bool operator==(const TPointF&, const TPointF&) = default;
};

struct TRectF {
  double Left = 0;
  double Top = 0;
  double Right = 0;
  double Bottom = 0;
  friend bool operator==(const TRectF&, const TRectF&) = default;
};

using TArrayOfPointF = std::vector<TPointF>;

enum class TFitMode : uint8_t { Inscribed = 0, Circumscribed = 1, Fixed = 2, SameArea = 3, FixedHor = 4, FixedVer = 5 };
enum class TFitAlign : uint8_t { TopLeft = 0, BottlmRight = 1, Center = 2 };

struct TFitFrame {
  TRectF Rect;
  TFitMode Mode = TFitMode::Inscribed;
  TFitAlign Align = TFitAlign::TopLeft;
};

namespace QueldeLow {

// ---- Constructors and conversions ---------------------------------------
TPoint Point(int32_t X, int32_t Y);
TPoint MakePoint(int32_t X, int32_t Y);
TPointF PointF(double X, double Y);
TPoint PointFToPoint(const TPointF& P);   // each coordinate floored
TPointF PointToPointF(const TPoint& P);
TRect Rect(int32_t L, int32_t T, int32_t R, int32_t B);
TRectF RectF(double L, double T, double R, double B);
TRect RectFToRect(const TRectF& R);       // each edge floored
TRectF RectToRectF(const TRect& R);       // (Left, Top, Right+1, Bottom+1)
TRect Bounds(int32_t L, int32_t T, int32_t W, int32_t H);  // edges clamped to the int32 range
TRect BoundsAt(const TPoint& Corner, int32_t W, int32_t H);
TRectF BoundsF(double L, double T, double W, double H);
TRectF BoundsFAt(const TPointF& Corner, double W, double H);
TRect RectFromPoints(const TPoint& P1, const TPoint& P2);
TRectF RectFFromPoints(const TPointF& P1, const TPointF& P2);
TRectF NormalRectFFromPoints(const TPointF& P1, const TPointF& P2);
TFitFrame MakeFitFrame(const TRectF& R, TFitMode Mode, TFitAlign Align);
TFitFrame FitFrameFromKeywords(const TRectF& R, std::string_view ModeWord, std::string_view AlignWord);

// ---- Point arithmetic -----------------------------------------------------
TPoint AddPoint(const TPoint& A, const TPoint& B);
TPoint SubPoint(const TPoint& A, const TPoint& B);
TPointF AddPointF(const TPointF& A, const TPointF& B);
TPointF SubPointF(const TPointF& A, const TPointF& B);
TPointF ScalePointF(const TPointF& P, double F);
TPoint ScalePoint(const TPoint& P, double F);  // each product floored

// ---- Rectangle measures and tests -----------------------------------------
void RectSize(const TRect& R, int32_t& W, int32_t& H);
void RectFSize(const TRectF& R, double& W, double& H);
double RectArea(const TRect& R);
double RectFArea(const TRectF& R);
TRect NormalizeRect(const TRect& R);
TRectF NormalizeRectF(const TRectF& R);
TRect InflateRect(const TRect& R, int32_t D);  // edges clamped to the int32 range
TRectF InflateRectF(const TRectF& R, double D);
TRectF InflateNormalRectF(const TRectF& R, double D);
bool IsRectEmpty(const TRect& R);
bool IsRectFEmpty(const TRectF& R);
bool PointInRectF(const TPointF& P, const TRectF& R);
bool RectInRect(const TRect& A, const TRect& B);
bool IntersectRect(const TRect& A, const TRect& B, TRect& R);
bool IntersectRectF(const TRectF& A, const TRectF& B, TRectF& R);
bool RectsOverlapF(const TRectF& A, const TRectF& B);
void UnionRectF(const TRectF& A, const TRectF& B, TRectF& R);
TPointF CenterOfRectF(const TRectF& R);
TRectF ScaleRectFAbout(const TRectF& R, const TPointF& C, double F);
TRectF RectFToUnit(const TRectF& Frame, const TRectF& R);
TRectF UnitToRectF(const TRectF& Frame, const TRectF& U);
TRectF MapUnitRectF(const TRectF& Frame, const TRectF& U);
void FitRect(const TRectF& Src, const TFitFrame& Frame, bool InFrame, TRectF& R);
void KeepContentInView(double& Pos, double ViewStart, double ViewSize, double ContentSize, double Margin);
void KeepViewOnContent(double& Pos, double ViewStart, double ViewSize, double ContentSize, double Margin);

// ---- Line geometry ----------------------------------------------------------
// Inline: the physics model asks it for every pair of pictures that touch.
inline double DistancePF(const TPointF& P1, const TPointF& P2) {
  if (std::isnan(P1.X) || std::isnan(P1.Y) || std::isnan(P2.X) || std::isnan(P2.Y))
    return std::numeric_limits<double>::quiet_NaN();
  const double dx = P2.X - P1.X, dy = P2.Y - P1.Y;
  const double sq = dx * dx + dy * dy;
  if (!(sq > 0)) return 0.001;
  return std::sqrt(sq);
}
bool ClipLineToRectF(double& X1, double& Y1, double& X2, double& Y2, const TRectF& R);
bool ConnectRects(const TRectF& A, const TRectF& B, double& X1, double& Y1, double& X2, double& Y2);
void Solve2x2(long double& X, long double& Y, bool& Solved, long double A1, long double B1, long double C1,
              long double A2, long double B2, long double C2);
bool SegmentIntersection(const TPointF& A1, const TPointF& A2, const TPointF& B1, const TPointF& B2, TPointF& P);
bool PerpendicularFoot(const TPointF& P, const TPointF& S1, const TPointF& S2, TPointF& F);
// Direction of the vector (X, Y) as an angle in radians, with a constant
// offset; only differences of two results are meaningful.
double DirectionAngle(double X, double Y);

// ---- Small integer operations -------------------------------------------------
int32_t Clamp(int32_t X, int32_t Lo, int32_t Hi);
void FillLongs(int32_t* Buffer, int32_t Count, int32_t Value);
void SwapInts(int32_t& A, int32_t& B);
void OrderInts(int32_t& A, int32_t& B);

// ---- Colour helpers kept with the geometry ------------------------------------
uint8_t FloatToByte(double X);  // trunc(256*X) clamped to 0..255
uint32_t SwapRB(uint32_t C);    // bytes 0 and 2 exchanged, byte 3 cleared

} // namespace QueldeLow
