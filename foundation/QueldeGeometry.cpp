/*
 * Builds and converts points and rectangles, measures and combines them, fits one rectangle into
 * another and cuts lines against rectangles, with a few integer and colour helpers at the end. The
 * functions keep nothing between calls: results come back by value or through reference
 * parameters, and a bool result says whether there is an answer. Rectangle tests mostly order
 * their operands with NormalizeRect or NormalizeRectF first, while the emptiness tests read the
 * edges as stored, so swapped edges mean empty there. ConnectRects builds on ClipLineToRectF, and
 * SegmentIntersection on Solve2x2.
 */
#include "foundation/QueldeGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <numbers>

#include "foundation/Low.h"

namespace QueldeLow {

// ---- Constructors and conversions ---------------------------------------

TPoint Point(int32_t X, int32_t Y) { return TPoint{X, Y}; }
TPoint MakePoint(int32_t X, int32_t Y) { return TPoint{X, Y}; }
TPointF PointF(double X, double Y) { return TPointF{X, Y}; }
TPoint PointFToPoint(const TPointF& P) { return TPoint{Low::Floor32(P.X), Low::Floor32(P.Y)}; }
TPointF PointToPointF(const TPoint& P) { return TPointF{double(P.X), double(P.Y)}; }
TRect Rect(int32_t L, int32_t T, int32_t R, int32_t B) { return TRect{L, T, R, B}; }
TRectF RectF(double L, double T, double R, double B) { return TRectF{L, T, R, B}; }

// Not the inverse of RectToRectF: the integer rectangle 0..9 becomes 0..10 as floats, and flooring
// that gives 0..10, one unit wider than at the start.
TRect RectFToRect(const TRectF& R) {
  return TRect{Low::Floor32(R.Left), Low::Floor32(R.Top), Low::Floor32(R.Right), Low::Floor32(R.Bottom)};
}

TRectF RectToRectF(const TRect& R) {
  return TRectF{double(R.Left), double(R.Top), double(R.Right) + 1.0, double(R.Bottom) + 1.0};
}

// The sums are widened to 64 bits before the 1 is taken off, so a large corner plus a large size
// cannot overflow on the way. Left 10 with width 5 gives Right 14; width 0 gives Right = Left - 1,
// which IsRectEmpty reports as empty.
TRect Bounds(int32_t L, int32_t T, int32_t W, int32_t H) {
  return TRect{L, T, Low::Round32(int64_t{L} + W - 1), Low::Round32(int64_t{T} + H - 1)};
}
TRect BoundsAt(const TPoint& Corner, int32_t W, int32_t H) { return Bounds(Corner.X, Corner.Y, W, H); }
TRectF BoundsF(double L, double T, double W, double H) { return TRectF{L, T, L + W, T + H}; }
TRectF BoundsFAt(const TPointF& Corner, double W, double H) { return BoundsF(Corner.X, Corner.Y, W, H); }
TRect RectFromPoints(const TPoint& P1, const TPoint& P2) { return TRect{P1.X, P1.Y, P2.X, P2.Y}; }
TRectF RectFFromPoints(const TPointF& P1, const TPointF& P2) { return TRectF{P1.X, P1.Y, P2.X, P2.Y}; }

TRectF NormalRectFFromPoints(const TPointF& P1, const TPointF& P2) {
  return TRectF{std::min(P1.X, P2.X), std::min(P1.Y, P2.Y), std::max(P1.X, P2.X), std::max(P1.Y, P2.Y)};
}

TFitFrame MakeFitFrame(const TRectF& R, TFitMode Mode, TFitAlign Align) { return TFitFrame{R, Mode, Align}; }

// Both words are matched without regard to case. An unknown or empty word is not an error: the
// mode falls back to Inscribed and the alignment to Center, which is also how the word "center"
// gets its result. Note that a default TFitFrame starts at TopLeft instead.
TFitFrame FitFrameFromKeywords(const TRectF& R, std::string_view ModeWord, std::string_view AlignWord) {
  const std::string m = Low::LowerCase(ModeWord);
  const std::string a = Low::LowerCase(AlignWord);
  TFitMode mode = TFitMode::Inscribed;
  if (m == "inscribed") mode = TFitMode::Inscribed;
  else if (m == "circumscribed") mode = TFitMode::Circumscribed;
  else if (m == "samearea") mode = TFitMode::SameArea;
  else if (m == "fixedhor") mode = TFitMode::FixedHor;
  else if (m == "fixedver") mode = TFitMode::FixedVer;
  else if (m == "fixed") mode = TFitMode::Fixed;
  TFitAlign align = TFitAlign::Center;
  if (a == "topleft") align = TFitAlign::TopLeft;
  else if (a == "bottlmright") align = TFitAlign::BottlmRight;
  return TFitFrame{R, mode, align};
}

// ---- Point arithmetic -----------------------------------------------------

TPoint AddPoint(const TPoint& A, const TPoint& B) { return TPoint{A.X + B.X, A.Y + B.Y}; }
TPoint SubPoint(const TPoint& A, const TPoint& B) { return TPoint{A.X - B.X, A.Y - B.Y}; }
TPointF AddPointF(const TPointF& A, const TPointF& B) { return TPointF{A.X + B.X, A.Y + B.Y}; }
TPointF SubPointF(const TPointF& A, const TPointF& B) { return TPointF{A.X - B.X, A.Y - B.Y}; }
TPointF ScalePointF(const TPointF& P, double F) { return TPointF{P.X * F, P.Y * F}; }
TPoint ScalePoint(const TPoint& P, double F) { return TPoint{Low::Floor32(P.X * F), Low::Floor32(P.Y * F)}; }

// ---- Rectangle measures and tests -----------------------------------------

namespace {
// Counts both ends and ignores their order: 0 and 9 give 10, as do 9 and 0, and equal ends give 1.
// The difference is taken in 64 bits because the full int32 range spans more than an int32 holds;
// such a span is cut to the maximum.
int32_t SpanInclusive(int32_t a, int32_t b) {
  const int64_t d = std::llabs(int64_t{b} - int64_t{a}) + 1;
  return d > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max() : static_cast<int32_t>(d);
}
} // namespace

void RectSize(const TRect& R, int32_t& W, int32_t& H) {
  W = SpanInclusive(R.Left, R.Right);
  H = SpanInclusive(R.Top, R.Bottom);
}

void RectFSize(const TRectF& R, double& W, double& H) {
  W = std::fabs(R.Right - R.Left);
  H = std::fabs(R.Bottom - R.Top);
}

double RectArea(const TRect& R) {
  int32_t w, h;
  RectSize(R, w, h);
  // Two int32 sizes always multiply within int64, so the product is exact until the conversion to
  // double.
  return double(int64_t{w} * int64_t{h});
}

double RectFArea(const TRectF& R) {
  double w, h;
  RectFSize(R, w, h);
  return w * h;
}

TRect NormalizeRect(const TRect& R) {
  return TRect{std::min(R.Left, R.Right), std::min(R.Top, R.Bottom), std::max(R.Left, R.Right),
               std::max(R.Top, R.Bottom)};
}

TRectF NormalizeRectF(const TRectF& R) {
  return TRectF{std::min(R.Left, R.Right), std::min(R.Top, R.Bottom), std::max(R.Left, R.Right),
                std::max(R.Top, R.Bottom)};
}

// A negative D shrinks the rectangle, and may push the edges past each other, which IsRectEmpty
// then reports.
TRect InflateRect(const TRect& R, int32_t D) {
  return TRect{Low::Round32(int64_t{R.Left} - D), Low::Round32(int64_t{R.Top} - D), Low::Round32(int64_t{R.Right} + D),
               Low::Round32(int64_t{R.Bottom} + D)};
}
TRectF InflateRectF(const TRectF& R, double D) { return TRectF{R.Left - D, R.Top - D, R.Right + D, R.Bottom + D}; }
// Ordering first matters: on a rectangle with Left > Right, InflateRectF alone would move the two
// edges towards each other and shrink it.
TRectF InflateNormalRectF(const TRectF& R, double D) { return InflateRectF(NormalizeRectF(R), D); }

// Equal edges are not empty here, since an inclusive rectangle with Left = Right is still one unit
// wide.
bool IsRectEmpty(const TRect& R) { return R.Left > R.Right || R.Top > R.Bottom; }
bool IsRectFEmpty(const TRectF& R) { return R.Left > R.Right || R.Top > R.Bottom; }

bool PointInRectF(const TPointF& P, const TRectF& R) {
  const TRectF n = NormalizeRectF(R);
  return n.Left <= P.X && P.X <= n.Right && n.Top <= P.Y && P.Y <= n.Bottom;
}

bool RectInRect(const TRect& A, const TRect& B) {
  const TRect a = NormalizeRect(A), b = NormalizeRect(B);
  return a.Left >= b.Left && a.Top >= b.Top && a.Right <= b.Right && a.Bottom <= b.Bottom;
}

// Rectangles sharing just an edge or a corner count as intersecting. R is written only on success,
// and only after both operands were read, so it may be the same object as A or B.
bool IntersectRect(const TRect& A, const TRect& B, TRect& R) {
  const TRect a = NormalizeRect(A), b = NormalizeRect(B);
  const TRect r{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
                std::min(a.Bottom, b.Bottom)};
  if (r.Right >= r.Left && r.Bottom >= r.Top) {
    R = r;
    return true;
  }
  return false;
}

bool IntersectRectF(const TRectF& A, const TRectF& B, TRectF& R) {
  const TRectF a = NormalizeRectF(A), b = NormalizeRectF(B);
  const TRectF r{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
                 std::min(a.Bottom, b.Bottom)};
  if (r.Right >= r.Left && r.Bottom >= r.Top) {
    R = r;
    return true;
  }
  return false;
}

bool RectsOverlapF(const TRectF& A, const TRectF& B) {
  TRectF scratch;
  return IntersectRectF(A, B, scratch);
}

// An operand with swapped edges counts as empty and is ignored, whereas IntersectRectF would order
// it. If both are empty, R keeps its old value, so the caller must have set it beforehand.
void UnionRectF(const TRectF& A, const TRectF& B, TRectF& R) {
  const bool ea = IsRectFEmpty(A), eb = IsRectFEmpty(B);
  if (ea && eb) return;
  if (ea) {
    R = B;
    return;
  }
  if (eb) {
    R = A;
    return;
  }
  const TRectF a = NormalizeRectF(A), b = NormalizeRectF(B);
  R = TRectF{std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right),
             std::max(a.Bottom, b.Bottom)};
}

TPointF CenterOfRectF(const TRectF& R) { return TPointF{(R.Left + R.Right) / 2, (R.Top + R.Bottom) / 2}; }

// Each edge keeps its offset from C multiplied by F: 0..10 about 5 with F = 2 becomes -5..15. A
// negative F mirrors the rectangle and swaps its edges.
TRectF ScaleRectFAbout(const TRectF& R, const TPointF& C, double F) {
  return TRectF{(R.Left - C.X) * F + C.X, (R.Top - C.Y) * F + C.Y, (R.Right - C.X) * F + C.X,
                (R.Bottom - C.Y) * F + C.Y};
}

TRectF RectFToUnit(const TRectF& Frame, const TRectF& R) {
  const double fw = Frame.Right - Frame.Left;
  const double fh = Frame.Bottom - Frame.Top;
  return TRectF{(R.Left - Frame.Left) / fw, (R.Top - Frame.Top) / fh, (R.Right - Frame.Left) / fw,
                (R.Bottom - Frame.Top) / fh};
}

TRectF UnitToRectF(const TRectF& Frame, const TRectF& U) {
  const double fw = Frame.Right - Frame.Left;
  const double fh = Frame.Bottom - Frame.Top;
  return TRectF{Frame.Left + U.Left * fw, Frame.Top + U.Top * fh, Frame.Left + U.Right * fw,
                Frame.Top + U.Bottom * fh};
}

// Unlike UnitToRectF this orders U first, so the result is ordered whenever Frame is. Frame itself
// is not ordered.
TRectF MapUnitRectF(const TRectF& Frame, const TRectF& U) {
  const TRectF u = NormalizeRectF(U);
  const double fw = Frame.Right - Frame.Left;
  const double fh = Frame.Bottom - Frame.Top;
  TRectF r;
  r.Left = Frame.Left + u.Left * fw;
  r.Top = Frame.Top + u.Top * fh;
  r.Right = r.Left + (u.Right - u.Left) * fw;
  r.Bottom = r.Top + (u.Bottom - u.Top) * fh;
  return r;
}

// Works in two steps: the mode picks the size w by h, then the alignment places it against the
// frame or, with InFrame false, against Src itself. R may be the same object as Src, because the
// anchor is a copy.
void FitRect(const TRectF& Src, const TFitFrame& Frame, bool InFrame, TRectF& R) {
  double sw, sh, fw, fh;
  RectFSize(Src, sw, sh);
  RectFSize(Frame.Rect, fw, fh);
  // Written as negated comparisons so that a NaN size is refused along with zero. R is then left
  // as it was.
  if (!(fw > 0) || !(fh > 0) || !(sw > 0) || !(sh > 0)) return;
  const double a = sw / sh;
  double w = 0, h = 0;
  switch (Frame.Mode) {
    case TFitMode::Inscribed:
      // Compares aspect ratios to find the side that limits the size. For a 200 by 100 source in a
      // 100 by 100 frame, 1 is less than 2, so the width fills the frame and the result is 100 by
      // 50; Circumscribed picks the other side and gives 200 by 100.
      if (fw / fh >= a) {
        h = fh;
        w = a * fh;
      } else {
        w = fw;
        h = fw * sh / sw;
      }
      break;
    case TFitMode::Circumscribed:
      if (fw / fh >= a) {
        w = fw;
        h = fw * sh / sw;
      } else {
        h = fh;
        w = a * fh;
      }
      break;
    case TFitMode::Fixed:
      w = sw;
      h = sh;
      break;
    case TFitMode::SameArea: {
      const double area = fw * fh;
      // Solves w * h = area with w / h = a. A very long source is then capped at one and a half
      // times the frame side, with the ratio kept: 400 by 100 in a 100 by 100 frame gives 200 by
      // 50, cut to 150 by 37.5. As the areas match, at most one of the two caps applies.
      h = std::sqrt(area / a);
      w = area / h;
      if (w > 1.5 * fw) {
        w = 1.5 * fw;
        h = w * sh / sw;
      }
      if (h > 1.5 * fh) {
        h = 1.5 * fh;
        w = h * sw / sh;
      }
      break;
    }
    case TFitMode::FixedHor:
      w = fw;
      h = fw * sh / sw;
      break;
    case TFitMode::FixedVer:
      h = fh;
      w = a * fh;
      break;
    default:
      // A mode byte out of range behaves as inscribed.
      if (fw / fh >= a) {
        h = fh;
        w = a * fh;
      } else {
        w = fw;
        h = fw * sh / sw;
      }
      break;
  }
  // Only the frame is ordered. Src keeps its edges as stored, so for a reversed Src the TopLeft
  // alignment starts from its larger coordinates.
  const TRectF anchor = InFrame ? NormalizeRectF(Frame.Rect) : Src;
  const double cx = (anchor.Left + anchor.Right) / 2;
  const double cy = (anchor.Top + anchor.Bottom) / 2;
  switch (Frame.Align) {
    case TFitAlign::TopLeft:
      R = TRectF{anchor.Left, anchor.Top, anchor.Left + w, anchor.Top + h};
      break;
    case TFitAlign::BottlmRight:
      R = TRectF{anchor.Right - w, anchor.Bottom - h, anchor.Right, anchor.Bottom};
      break;
    default: {
      const double l = cx - w / 2, t = cy - h / 2;
      R = TRectF{l, t, l + w, t + h};
      break;
    }
  }
}

// Content that fits between the margins is centred; larger content may not leave a gap wider than
// the margin at either end. With a view of 0..100 and Margin 0.1, content of 60 goes to 20, while
// content of 300 has Pos held between -210 and 10.
void KeepContentInView(double& Pos, double ViewStart, double ViewSize, double ContentSize, double Margin) {
  const double m = ViewSize * Margin;
  if (ViewSize - 2 * m >= ContentSize) {
    Pos = ViewStart + (ViewSize - ContentSize) / 2;
  } else if (Pos > ViewStart + m) {
    Pos = ViewStart + m;
  } else if (Pos + ContentSize < ViewStart + ViewSize - m) {
    Pos = ViewStart + ViewSize - m - ContentSize;
  }
}

// Looser than KeepContentInView: it never centres, and just keeps the content from sliding out of
// the view. With a view of 0..100, Margin 0.1 and content of 300, Pos may range from -290 to 90.
void KeepViewOnContent(double& Pos, double ViewStart, double ViewSize, double ContentSize, double Margin) {
  const double m = ViewSize * Margin;
  const double e = Pos + ContentSize;
  if (Pos > ViewStart + ViewSize - m) Pos = ViewStart + ViewSize - m;
  if (e < ViewStart + m) Pos = ViewStart + m - ContentSize;
}

// ---- Line geometry ----------------------------------------------------------

namespace {
// One bit for each edge the point lies beyond, and 0 for a point inside or on the border. Beyond a
// corner two bits are set.
int OutCode(double x, double y, const TRectF& r) {
  int c = 0;
  if (x < r.Left) c |= 1;
  if (x > r.Right) c |= 2;
  if (y < r.Top) c |= 4;
  if (y > r.Bottom) c |= 8;
  return c;
}
} // namespace

// Moves the ends in place, one edge per pass, the first end before the second. The ends may
// already have been moved when the result is false, so callers that still need the originals must
// pass copies, as ConnectRects does.
bool ClipLineToRectF(double& X1, double& Y1, double& X2, double& Y2, const TRectF& R) {
  int c1 = OutCode(X1, Y1, R);
  int c2 = OutCode(X2, Y2, R);
  // Each pass settles one edge of one end; a rectangle given with Left > Right
  // can make the ends bounce between edges, so the passes are bounded.
  for (int pass = 0; pass < 32; ++pass) {
    if (c1 == 0 && c2 == 0) return true;
    // A shared bit means both ends lie beyond the same edge, so no part of the line can reach the
    // rectangle.
    if (c1 & c2) return false;
    const bool first = c1 != 0;
    const int c = first ? c1 : c2;
    double x, y;
    if (c & 1) {
      x = R.Left;
      y = Y1 + (Y2 - Y1) * (R.Left - X1) / (X2 - X1);
    } else if (c & 2) {
      y = Y1 + (Y2 - Y1) * (R.Right - X1) / (X2 - X1);
      x = R.Right - 1;
    } else if (c & 4) {
      x = X1 + (X2 - X1) * (R.Top - Y1) / (Y2 - Y1);
      y = R.Top;
    } else {
      x = X1 + (X2 - X1) * (R.Bottom - Y1) / (Y2 - Y1);
      y = R.Bottom;
    }
    // Overflow or a NaN coordinate ends the work here, before the bad value is stored in an end.
    if (!std::isfinite(x) || !std::isfinite(y)) return false;
    if (first) {
      X1 = x;
      Y1 = y;
      c1 = OutCode(X1, Y1, R);
    } else {
      X2 = x;
      Y2 = y;
      c2 = OutCode(X2, Y2, R);
    }
  }
  return false;
}

// Joins the centres and cuts that line at A, then cuts the rest at B from B's side. For A = (0, 0,
// 10, 10) and B = (0, 20, 10, 30), the line from (5, 5) to (5, 25) yields (5, 10) and (5, 20). The
// outputs are written only on success.
bool ConnectRects(const TRectF& A, const TRectF& B, double& X1, double& Y1, double& X2, double& Y2) {
  const TPointF ca = CenterOfRectF(A), cb = CenterOfRectF(B);
  double ax1 = ca.X, ay1 = ca.Y, ax2 = cb.X, ay2 = cb.Y;
  if (!ClipLineToRectF(ax1, ay1, ax2, ay2, A)) return false;
  const TPointF p{ax2, ay2};
  // Covers overlap as well as B's centre lying inside A: the cut then leaves the far end at that
  // centre, which is in B.
  if (PointInRectF(p, B)) return false;
  double bx1 = cb.X, by1 = cb.Y, bx2 = p.X, by2 = p.Y;
  ClipLineToRectF(bx1, by1, bx2, by2, B);
  const TPointF q{bx2, by2};
  if (PointInRectF(q, A)) return false;
  X1 = p.X;
  Y1 = p.Y;
  X2 = q.X;
  Y2 = q.Y;
  return true;
}

// Solves A1*X + B1*Y = C1 and A2*X + B2*Y = C2 by determinants. A determinant near zero, or NaN,
// means no single solution, and X and Y are then left untouched. The limit is absolute, so it
// depends on the scale of the coefficients.
void Solve2x2(long double& X, long double& Y, bool& Solved, long double A1, long double B1, long double C1,
              long double A2, long double B2, long double C2) {
  const long double d = B1 * A2 - A1 * B2;
  if (!(std::fabs(d) > 1e-16L)) {
    Solved = false;
    return;
  }
  Solved = true;
  X = (B1 * C2 - C1 * B2) / d;
  Y = (C1 * A2 - A1 * C2) / d;
}

bool SegmentIntersection(const TPointF& A1, const TPointF& A2, const TPointF& B1, const TPointF& B2, TPointF& P) {
  // Segments whose bounding boxes are apart on either axis cannot meet, so they are dropped before
  // any solving.
  if (!(std::max(std::min(A1.X, A2.X), std::min(B1.X, B2.X)) <= std::min(std::max(A1.X, A2.X), std::max(B1.X, B2.X))))
    return false;
  if (!(std::max(std::min(A1.Y, A2.Y), std::min(B1.Y, B2.Y)) <= std::min(std::max(A1.Y, A2.Y), std::max(B1.Y, B2.Y))))
    return false;
  // Writes each segment's line as a*x + b*y = c. The segments (0, 0)-(4, 4) and (0, 4)-(4, 0) give
  // -4, 4, 0 and 4, 4, 16, whose solution is (2, 2). Parallel segments stay unsolved and return
  // false, even where they lie on top of each other.
  const long double a1 = A1.Y - A2.Y, b1 = A2.X - A1.X;
  const long double c1 = (long double)A2.X * A1.Y - (long double)A1.X * A2.Y;
  const long double a2 = B1.Y - B2.Y, b2 = B2.X - B1.X;
  const long double c2 = (long double)B2.X * B1.Y - (long double)B1.X * B2.Y;
  long double x = 0, y = 0;
  bool solved = false;
  Solve2x2(x, y, solved, a1, b1, c1, a2, b2, c2);
  if (!solved || !std::isfinite(x) || !std::isfinite(y)) return false;
  const double dx = static_cast<double>(x), dy = static_cast<double>(y);
  auto within = [](double v, double e1, double e2) { return std::min(e1, e2) <= v && v <= std::max(e1, e2); };
  if (!within(dx, A1.X, A2.X) || !within(dy, A1.Y, A2.Y) || !within(dx, B1.X, B2.X) || !within(dy, B1.Y, B2.Y))
    return false;
  P = TPointF{dx, dy};
  return true;
}

// F receives the foot on the endless line through S1 and S2, and is written even when the result
// is false; the result tells whether it falls within the segment.
bool PerpendicularFoot(const TPointF& P, const TPointF& S1, const TPointF& S2, TPointF& F) {
  const double dx = S2.X - S1.X, dy = S2.Y - S1.Y;
  if (std::fabs(dx) <= 1e-12) {
    F = TPointF{S1.X, P.Y};
  } else if (std::fabs(dy) <= 1e-12) {
    F = TPointF{P.X, S1.Y};
  } else {
    // The two slopes multiply to -1 and so have opposite signs, which keeps m - n away from zero.
    // Upright and level segments are handled above because one of the slopes would divide by zero.
    const double m = dy / dx, n = -dx / dy;
    const double fx = (m * S1.X - n * P.X - S1.Y + P.Y) / (m - n);
    F = TPointF{fx, (fx - P.X) * n + P.Y};
  }
  if (!std::isfinite(F.X) || !std::isfinite(F.Y)) return false;
  // Pairing <= with < lets an axis on which both ends and the foot are equal pass, as for an
  // upright segment.
  return ((S1.X <= F.X) != (S2.X < F.X)) && ((S1.Y <= F.Y) != (S2.Y < F.Y));
}

double DirectionAngle(double X, double Y) {
  // The quarter turn is kept at the precision the stored meshes were made with.
  constexpr double kQuarter = 1.570796372;
  double base;
  if (std::fabs(X) <= 1e-12) {
    if (Y > 0) base = kQuarter;
    else if (Y < 0) base = 4.712389025589793;
    else base = 0;
  } else {
    // atan covers only the half plane with X > 0, so half a turn is added for the other. Before
    // the offset, results run from just above minus a quarter turn to three quarters, so
    // neighbouring directions on either side of the negative Y axis differ by almost a full turn.
    base = std::atan(Y / X);
    if (X < 0) base += std::numbers::pi;
  }
  return base + kQuarter;
}

// ---- Small integer operations -------------------------------------------------

int32_t Clamp(int32_t X, int32_t Lo, int32_t Hi) {
  if (Lo >= X) return Lo;
  return std::min(X, Hi);
}

void FillLongs(int32_t* Buffer, int32_t Count, int32_t Value) {
  if (Count <= 0) return;
  std::fill_n(Buffer, Count, Value);
}

void SwapInts(int32_t& A, int32_t& B) { std::swap(A, B); }
void OrderInts(int32_t& A, int32_t& B) {
  if (A > B) std::swap(A, B);
}

// ---- Colour helpers -------------------------------------------------------------

uint8_t FloatToByte(double X) {
  const int32_t v = Low::Trunc32(256.0 * X);
  return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// For example 0xFF112233 becomes 0x00332211; a second call restores the low three bytes but not
// the top one.
uint32_t SwapRB(uint32_t C) { return ((C & 0xFF) << 16) | (C & 0xFF00) | ((C >> 16) & 0xFF); }

} // namespace QueldeLow
