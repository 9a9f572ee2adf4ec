#pragma once
// TQldPoly ("QldPoly", unit QldDrafter): a drafter that holds a freehand
// stroke (foundation/polygons.h) and draws it as an outline, a filled
// polygon or both; it also renders the polygon into a cel or into a grey
// coverage map, for the polygon faces of the board and the scene painter.
// The points are not part of the script: the owning face fills them in.
//
// Drawing: the stroke's points map through the draw context (MapPoint) and
// are clipped to its view rectangle. With "polyline" the outline goes in
// the line colour at the line opacity (TargetLine, the closing segment
// included while Closed); then, with "polygon", the fill in the face colour:
// each pixel blended with its coverage times the face opacity, the pixels
// FacePixel would give, a whole row at a time.
//
// The two renders clear the stroke on every path, a raised fill included.

#include <array>
#include <cstdint>

#include "foundation/polygons.h"
#include "items/QldDrafter.h"

class TQldCel;
class TPixelMapGray;

class TQldPoly : public TQldDrafter {
public:
  using TQldDrafter::TQldDrafter;
  static constexpr std::string_view StaticKind() { return "QldPoly"; }
  std::string_view ClassKind() const override { return StaticKind(); }

  // White; line colour $FF3344 at 0.3, face colour $FF0000 at 0.4; Closed.
  void Create() override;
  // Inherited statements, then "polygon" and "polyline" (no arguments).
  void ParseStatement(std::string& Statement) override;
  std::string GetScript() override;
  // The stroke's point bounds grown by 5.
  TRectF GetDraftBounds() const override;

  // The stroke's point bounds grown by 5; false (R untouched) without points.
  bool GetOutlineRect(TRectF& R) const;
  // The filled polygon as the pixels of Cel: the cel takes the size of the
  // polygon's bounds grown by 5 (whole units, floored), the fill in the
  // face colour with alpha round(face opacity x 255), and its place (this
  // item's position plus the bounds' corner), and is hit by its alpha.
  // False when the bounds are empty, the cel gets no map, the item is not
  // a polygon or nothing was filled. The stroke is cleared in every case.
  bool RenderToCel(TQldCel& Cel);
  // The coverage of the filled polygon in M, at Scale units per pixel: M
  // takes the size of the bounds grown by 5 and scaled (whole pixels,
  // floored), cleared to 0, and the fill in grey round(face opacity x 255).
  // False as for RenderToCel (or when M cannot take that size); the stroke
  // is cleared in every case.
  bool RenderToMap(TPixelMapGray& M, double Scale);

  bool Closed = true;     // the outline includes the closing segment
  bool Polyline = false;  // draw the outline
  bool Polygon = false;   // draw the fill
  TPoly Poly;

protected:
  void DrawDraftTo(int32_t DstX, int32_t DstY, int32_t SrcX, int32_t SrcY, int32_t AW, int32_t AH) override;
  void DrawDraftTransformed(TPointF Offset, TRectF LocalRect, double Zoom, int32_t Draft, double Ratio) override;

private:
  // Wires the stroke to the current context (map, lines, rows) with Clip
  // as its clip rectangle.
  void WireStroke(const TRectF& Clip);
  // Outline and fill in the current context.
  void DrawStroke();
  // The fill in the current context; whether something was filled.
  bool FillStroke();
  // While a fill runs, the weight of each coverage byte at the current face
  // opacity, as FacePixel would blend it (on the fill's stack: a face
  // holds no table between fills); nil otherwise.
  const std::array<uint32_t, 256>* FFillWeights = nullptr;
};
