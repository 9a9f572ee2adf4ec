#pragma once
// TQldSqDraft ("QldSqDr", unit QldDrafter): an editable quadrilateral. Four
// corner tags, [column][row] ([0][0] top-left, [1][0] top-right, [0][1]
// bottom-left, [1][1] bottom-right while not flipped), joined by four edges
// (top and bottom of axis 0, right and left of axis 1) and two diagonals
// (axis 2), all in the drafter's looks.
//
// It takes no pointer until "RectRuled" or "Founder" installs the ruled
// handler (RuledPointing), which keeps the figure a rectangle aligned with
// the axes:
//   - a press grabs the corner under the pointer, else the edge or diagonal;
//   - dragging a corner moves it, and its two neighbours along the edges
//     follow in Y (top and bottom edges) or in X (left and right edges);
//   - dragging an edge moves that edge only; dragging a diagonal moves the
//     whole figure from where it was at the press;
//   - the release rounds every corner to whole units when Snap is on.
//   - Hovering shows what a drag would do: a diagonal size cursor over a
//     corner (the one that runs along the figure's diagonal through it,
//     flipped figures included), the vertical size cursor over a top or
//     bottom edge, the horizontal one over a left or right edge, the
//     four-way cursor over a diagonal, else the default cursor.
// "Founder" also puts the item in founder mode: the next press anywhere in
// its parent draws the figure out from there (the press point is both
// corners at first, the drag moves the top-left one), after which it is an
// ordinary ruled quadrilateral with its earlier name.
//
// Tags and edges are found at the zoom of the message's screen; a message
// without a screen finds nothing.
//
// Statements: "OpenSq"(x00, y00, x10, y10, x01, y01, x11, y11) the four
// corners; "OpenBox"(L, T, R, B) a rectangle; both make it visible.
// "RectRuled"(b) installs the handler with snapping b; "Founder"(b) the same,
// then founder mode. The script writes OpenSq, then RectRuled(Snap) for a
// ruled quadrilateral only, so that one read back is ruled and snaps as the
// one written was (founder mode is not written).

#include <array>
#include <cstdint>

#include "items/QldDrafter.h"
#include "platform/Cursors.h"

class TQldSqDraft : public TQldDrafter {
public:
  using TQldDrafter::TQldDrafter;
  static constexpr std::string_view StaticKind() { return "QldSqDr"; }
  std::string_view ClassKind() const override { return StaticKind(); }

  // White; line colour $FF3344 at 0.3, face colour $FF0000 at 0.4; four
  // selected corners at (0, 0) and the six connectors; hit by the drafter's
  // hit test; Bounds mode 3.
  void Create() override;
  void ParseStatement(std::string& Statement) override;
  std::string GetScript() override;
  // Width and height only.
  void SetSize(int32_t AW, int32_t AH) override;
  // The tag net's bounds grown by 5.
  TRectF GetDraftBounds() const override;

  // [0][0] := (L, T), [1][0] := (R, T), [0][1] := (L, B), [1][1] := (R, B).
  void SetCorners(const TRectF& R);
  // SetCorners, then visible.
  void SetRect(const TRectF& R);
  // Installs RuledPointing as the pointer handler.
  void SetRuled(bool Value);
  // Snapping; turning it on rounds every corner at once.
  void SetSnap(bool Value);
  // The OnPointing handler of a ruled quadrilateral; P item-local.
  void RuledPointing(TPointF P, TPointingMsg* Msg);

  bool Ruled = false;
  bool Snap = false;
  TTag* Corners[2][2] = {};                 // [column][row]; owned by the tag net
  std::array<TTagConnector*, 6> Edges{};  // owned by their tags

protected:
  void DrawDraftTo(int32_t DstX, int32_t DstY, int32_t SrcX, int32_t SrcY, int32_t AW, int32_t AH) override;
  void DrawDraftTransformed(TPointF Offset, TRectF LocalRect, double Zoom, int32_t Draft, double Ratio) override;

private:
  // The cursor for the pointer over P at zoom Z.
  Cursors::TCursor CursorAt(TPointF P, double Z) const;
  void InvalidateAround(const TTag* Tag, double Z);
  void InvalidateNet(double Z);
};
