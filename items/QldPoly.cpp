// TQldPoly: statements, drawing through the stroke's events, and the two
// renders into a cel and a coverage map.

#include "items/QldPoly.h"

#include <cmath>

#include "foundation/Low.h"
#include "foundation/QueldeScript.h"
#include "foundation/pixelmap.h"
#include "items/SimpleQueldeCel.h"

namespace {

// Empties the stroke when it goes, whichever way the render leaves.
class TClearOnExit {
public:
  explicit TClearOnExit(TPoly& P) : FPoly(P) {}
  ~TClearOnExit() { FPoly.Clear(); }
  TClearOnExit(const TClearOnExit&) = delete;
  TClearOnExit& operator=(const TClearOnExit&) = delete;

private:
  TPoly& FPoly;
};

// The inclusive pixel sizes of R, when a map of Bpp bytes a pixel may take
// them.
bool MapSize(const TRect& R, int32_t Bpp, int32_t& W, int32_t& H) {
  // Both edges belong to the rectangle, hence the + 1: Left 5 and Right 25 make 21 pixels. The
  // sums run in 64 bits because the difference of two 32-bit edges may not fit in 32. W and H are
  // written only when the size is accepted.
  const int64_t w = int64_t{R.Right} - R.Left + 1, h = int64_t{R.Bottom} - R.Top + 1;
  if (w < 1 || h < 1 || !TPixelMap::SizeAllowed(w, h, Bpp)) return false;
  W = static_cast<int32_t>(w);
  H = static_cast<int32_t>(h);
  return true;
}

} // namespace

void TQldPoly::Create() {
  TQldDrafter::Create();
  SetDraftLooks();
}

void TQldPoly::ParseStatement(std::string& Statement) {
  TQldDrafter::ParseStatement(Statement);
  if (Statement.empty()) return;
  std::string a[1];
  // An emptied statement tells the caller that it was understood; one that matches neither keyword
  // is left as it is. Both keywords only switch their flag on, so an item may carry both.
  if (QueldeLow::ParseCall("polygon", 0, Statement, a)) {
    Polygon = true;
    Statement.clear();
  } else if (QueldeLow::ParseCall("polyline", 0, Statement, a)) {
    Polyline = true;
    Statement.clear();
  }
}

std::string TQldPoly::GetScript() {
  std::string s = TQldDrafter::GetScript();
  if (Polygon) s += "polygon;";
  if (Polyline) s += "polyline;";
  return s;
}

TRectF TQldPoly::GetDraftBounds() const {
  TRectF r;
  Poly.GetPointBoundsF(r);
  return QueldeLow::InflateRectF(r, 5.0);
}

bool TQldPoly::GetOutlineRect(TRectF& R) const {
  if (Poly.Points.empty()) return false;
  R = GetDraftBounds();
  return true;
}

// ---- Drawing ------------------------------------------------------------------------------------

void TQldPoly::WireStroke(const TRectF& Clip) {
  // The handlers read FContext when the stroke calls them, not now, so they must run while the
  // context they draw into is current. They stay installed afterwards, and a row that arrives
  // outside FillStroke finds no weight table and draws nothing.
  Poly.OnMap = [this](const TPointF& P, TPointF& Q) { Q = MapPoint(P); };
  Poly.OnLine = [this](const TPointF& P1, const TPointF& P2) { TargetLine(P1, P2); };
  Poly.OnPixel = nullptr;
  Poly.OnSpan = [this](int32_t Y, int32_t X, int32_t Count, const uint8_t* Coverage) {
    if (FContext.Target && FFillWeights) FContext.Target->BlendRow(X, Y, Count, Coverage, *FFillWeights);
  };
  Poly.SetClipRect(Clip);
}

bool TQldPoly::FillStroke() {
  // FacePixel blends a pixel of coverage C with C x FaceAlpha: the same
  // product, worked out once for each coverage byte.
  std::array<uint32_t, 256> weights;
  // The counter is wider than a byte, since a uint8_t would wrap from 255 to 0 and never end the
  // loop.
  for (int32_t c = 0; c < 256; ++c)
    weights[static_cast<size_t>(c)] =
        TPixelMap::AlphaWeight(TPoly::CoverageOf(static_cast<uint8_t>(c)) * FContext.FaceAlpha);
  // Cleared on every path, a raised fill included.
  struct TClear {
    // A reference to the member pointer itself, so that the destructor resets the member. The
    // table lives in this call's frame, and a pointer kept past it would dangle.
    const std::array<uint32_t, 256>*& Weights;
    ~TClear() { Weights = nullptr; }
  } clear{FFillWeights};
  FFillWeights = &weights;
  return Poly.Fill();
}

void TQldPoly::DrawStroke() {
  if (!FContext.Target) return;
  // The outline goes first, so where the two overlap the fill blends over it.
  if (Polyline) {
    SetDrawColor(LineColor);
    Poly.DrawOutline(!Closed);
  }
  if (Polygon) {
    SetDrawColor(FaceColor);
    FillStroke();
  }
}

void TQldPoly::DrawDraftTo(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {
  WireStroke(FContext.ViewRect);
  DrawStroke();
}

void TQldPoly::DrawDraftTransformed(TPointF, TRectF, double, int32_t, double) {
  WireStroke(FContext.ViewRect);
  DrawStroke();
}

// ---- Renders ------------------------------------------------------------------------------------

bool TQldPoly::RenderToCel(TQldCel& Cel) {
  // Declared first and so destroyed last: the stroke's points stay available until everything
  // below has finished with them.
  TClearOnExit clear(Poly);
  TRectF bounds;
  Poly.GetPointBoundsF(bounds);
  // Points from 10.2 to 20.7 across grow to 5.2 to 25.7 and floor to 5 to 25.
  const TRect ir = QueldeLow::RectFToRect(QueldeLow::InflateRectF(bounds, 5.0));
  if (ir.Right < ir.Left || ir.Bottom < ir.Top) return false;
  InvalidateRect(ir);
  int32_t w = 0, h = 0;
  if (!MapSize(ir, 4, w, h)) return false;
  Cel.SetSize(w, h);
  TPixelMapARGB* map = Cel.GetPixelMap();
  if (!map) return false;
  {
    const TRectF clip{static_cast<double>(ir.Left), static_cast<double>(ir.Top), static_cast<double>(ir.Right),
                      static_cast<double>(ir.Bottom)};
    // The negated corner moves the rectangle's top left to pixel (0, 0): with Left 5, a point at
    // 10.2 lands at 5.2. The clip stays in the stroke's own units.
    TDrawScope scope(*this, map, -static_cast<double>(ir.Left), -static_cast<double>(ir.Top), 1.0, clip);
    WireStroke(clip);
    if (Polygon) {
      map->ChannelMode = TPixelMapARGB::PaintMode;
      const uint32_t alpha = Low::RoundByte(static_cast<double>(GetFaceOpacity()) * 255.0);
      // The opacity goes into the top byte above the 24 colour bits: 0.4 gives 102 (0x66), so face
      // colour 0xFF0000 becomes 0x66FF0000.
      map->SetColorARGB((FaceColor & 0xFFFFFFu) | alpha << 24);
      if (!FillStroke()) return false;
    }
  }
  // Adding the corner back undoes the shift made for drawing, so the picture lies where the stroke
  // was. The sum is 64-bit because two 32-bit coordinates can overflow.
  Cel.SetPosF(static_cast<double>(int64_t{GetLeft()} + ir.Left), static_cast<double>(int64_t{GetTop()} + ir.Top));
  Cel.OnAcceptPointing = &TQldCel::AlphaHit;
  return true;
}

bool TQldPoly::RenderToMap(TPixelMapGray& M, double Scale) {
  TClearOnExit clear(Poly);
  TRectF r;
  Poly.GetPointBoundsF(r);
  r = QueldeLow::InflateRectF(r, 5.0);
  // Written as !(Scale > 0) so that a NaN scale is refused along with zero and negative ones.
  if (QueldeLow::IsRectFEmpty(r) || !(Scale > 0) || !std::isfinite(Scale)) return false;
  // Scaling comes before flooring: bounds of -5 to 25 at Scale 0.5 become -2.5 to 12.5, then -3 to
  // 12, which is 16 pixels.
  const TRect scaled = QueldeLow::RectFToRect(TRectF{r.Left * Scale, r.Top * Scale, r.Right * Scale, r.Bottom * Scale});
  int32_t w = 0, h = 0;
  if (!MapSize(scaled, 1, w, h)) return false;
  // A map of that size already is only cleared; a new one starts at 0.
  if (M.Width() == w && M.Height() == h)
    M.FillBytes(0);
  else if (!M.TrySetSize(w, h))
    return false;
  // Offset and clip are in unscaled units, taken from r and not from the floored rectangle.
  TDrawScope scope(*this, &M, -r.Left, -r.Top, Scale, r);
  WireStroke(r);
  if (Polygon) {
    M.SetColorGray(Low::RoundByte(static_cast<double>(GetFaceOpacity()) * 255.0));
    if (!FillStroke()) return false;
  }
  return true;
}
