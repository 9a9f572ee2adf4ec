// TQldSqDraft: the corners and edges, statements, drawing and the ruled
// pointer handler.

#include "items/QldSqDraft.h"

#include <cmath>
#include <variant>

#include "foundation/QueldeScript.h"

namespace {

// Keeps a NaN or infinite coordinate out of the script by writing 0 in its place.
double Finite(double V) { return std::isfinite(V) ? V : 0.0; }

} // namespace

void TQldSqDraft::Create() {
  TQldDrafter::Create();
  SetDraftLooks();
  for (uint16_t row = 0; row < 2; ++row)
    for (uint16_t col = 0; col < 2; ++col) {
      auto t = std::make_unique<TTag>();
      t->OnDraw = TagLook();
      t->Column = col;
      t->Row = row;
      // Dragging a diagonal goes through MoveSelected, so all four corners have to be selected for
      // the whole figure to move.
      t->Selected = true;
      // The net takes ownership; Corners keeps plain pointers that are good only as long as the
      // net holds these tags.
      Corners[col][row] = TagNet->AddTag(std::move(t));
    }
  // top, right, bottom, left, then the two diagonals
  const struct {
    // A and B are {column, row} pairs. Axis decides what a drag does: ends joined on axis 0 share
    // their Y, on axis 1 their X, and axis 2 ties neither.
    int A[2], B[2], Axis;
  } joins[6] = {{{0, 0}, {1, 0}, 0}, {{1, 0}, {1, 1}, 1}, {{1, 1}, {0, 1}, 0},
                {{0, 1}, {0, 0}, 1}, {{0, 0}, {1, 1}, 2}, {{1, 0}, {0, 1}, 2}};
  for (size_t k = 0; k < 6; ++k) {
    auto c = std::make_unique<TTagConnector>();
    c->OnDraw = ConnectorLook();
    c->Axis = joins[k].Axis;
    Edges[k] = Corners[joins[k].A[0]][joins[k].A[1]]->Connect(std::move(c), Corners[joins[k].B[0]][joins[k].B[1]]);
  }
  OnAcceptPointing = &TQldDrafter::AcceptByHitTest;
  BoundsMode = 3;
  DraftBoundsChanged();
}

// ---- Script -------------------------------------------------------------------------------------

void TQldSqDraft::ParseStatement(std::string& Statement) {
  TQldDrafter::ParseStatement(Statement);
  if (Statement.empty()) return;
  std::string a[8];
  if (QueldeLow::ParseCall("OpenSq", 8, Statement, a)) {
    double v[8];
    for (size_t i = 0; i < 8; ++i) v[i] = QueldeLow::StrToFloat(a[i]);
    // The third pair is the bottom-left corner, not the bottom-right: the order goes row by row,
    // not round the figure.
    Corners[0][0]->Pos = TPointF{v[0], v[1]};
    Corners[1][0]->Pos = TPointF{v[2], v[3]};
    Corners[0][1]->Pos = TPointF{v[4], v[5]};
    Corners[1][1]->Pos = TPointF{v[6], v[7]};
    DraftBoundsChanged();
    SetVisible(true);
  } else if (QueldeLow::ParseCall("OpenBox", 4, Statement, a)) {
    double v[4];
    for (size_t i = 0; i < 4; ++i) v[i] = QueldeLow::StrToFloat(a[i]);
    SetRect(TRectF{v[0], v[1], v[2], v[3]});
  } else if (QueldeLow::ParseCall("RectRuled", 1, Statement, a)) {
    // SetSnap rounds the corners as they are at this moment, so an "OpenSq" read earlier is
    // rounded here, while one read later keeps its fractions until a release. An argument that is
    // no whole number counts as 0, no snapping.
    SetRuled(true);
    SetSnap(QueldeLow::StrToIntDef(a[0], 0) != 0);
  } else if (QueldeLow::ParseCall("Founder", 1, Statement, a)) {
    SetRuled(true);
    SetSnap(QueldeLow::StrToIntDef(a[0], 0) != 0);
    EnterFounder();
  } else {
    return;
  }
  Statement.clear();
}

std::string TQldSqDraft::GetScript() {
  std::string s = TQldDrafter::GetScript();
  const TPointF p00 = Corners[0][0]->Pos, p10 = Corners[1][0]->Pos, p01 = Corners[0][1]->Pos,
                p11 = Corners[1][1]->Pos;
  s += QueldeLow::FormatCall("OpenSq",
                             {Finite(p00.X), Finite(p00.Y), Finite(p10.X), Finite(p10.Y), Finite(p01.X),
                              Finite(p01.Y), Finite(p11.X), Finite(p11.Y)},
                             3);
  // Reading "OpenSq" shows the item, so a hidden one has to say so after it.
  s += HiddenAgain();
  // "RectRuled" reads back as ruled with its argument as the snapping: only
  // a ruled quadrilateral writes it, with its own snapping.
  if (Ruled) s += QueldeLow::FormatCall("RectRuled", {Snap}, 3);
  return s;
}

void TQldSqDraft::SetSize(int32_t AW, int32_t AH) { SetSizeOnly(AW, AH); }

TRectF TQldSqDraft::GetDraftBounds() const { return NetDraftBounds(); }

// ---- Corners --------------------------------------------------------------------------------------

void TQldSqDraft::SetCorners(const TRectF& R) {
  // R is not put in order: a Right smaller than Left gives a flipped figure, which CursorAt allows
  // for.
  Corners[0][0]->Pos = TPointF{R.Left, R.Top};
  Corners[1][0]->Pos = TPointF{R.Right, R.Top};
  Corners[0][1]->Pos = TPointF{R.Left, R.Bottom};
  Corners[1][1]->Pos = TPointF{R.Right, R.Bottom};
  DraftBoundsChanged();
}

void TQldSqDraft::SetRect(const TRectF& R) {
  SetCorners(R);
  SetVisible(true);
}

void TQldSqDraft::SetRuled(bool Value) {
  Ruled = Value;
  if (Value)
    OnPointing = [](TQuelda* Sender, TPoint, TPointF P, TPointingMsg* Msg) {
      if (auto* q = dynamic_cast<TQldSqDraft*>(Sender)) q->RuledPointing(P, Msg);
    };
  else
    OnPointing = nullptr;
}

void TQldSqDraft::SetSnap(bool Value) {
  Snap = Value;
  if (Value) TagNet->RoundPositions();
  TRectF r;
  TagNet->GetBoundsF(r);
  InvalidateRectF(r);
  DraftBoundsChanged();
  Changed();
}

// ---- Drawing --------------------------------------------------------------------------------------

void TQldSqDraft::DrawDraftTo(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) { TagNet->DrawAll(); }

void TQldSqDraft::DrawDraftTransformed(TPointF, TRectF, double, int32_t, double) { TagNet->DrawAll(); }

// ---- Pointing ---------------------------------------------------------------------------------------

void TQldSqDraft::InvalidateAround(const TTag* Tag, double Z) {
  TRectF r;
  Tag->GetNeighbourBoundsF(r);
  // The margin is 4 pixels on screen, turned into item units: 2 units at zoom 2, 8 at zoom 0.5.
  // Without a usable zoom it is 4 units.
  InvalidateRectF(QueldeLow::InflateRectF(r, Z > 0 ? 4.0 / Z : 4.0));
}

void TQldSqDraft::InvalidateNet(double Z) {
  TRectF r;
  TagNet->GetBoundsF(r);
  InvalidateRectF(QueldeLow::InflateRectF(r, Z > 0 ? 4.0 / Z : 4.0));
}

Cursors::TCursor TQldSqDraft::CursorAt(TPointF P, double Z) const {
  if (Z <= 0) return Cursors::crDefault;
  // Corners are tried before connectors because each lies on the ends of several; the other way
  // round, an edge could hide its own corner. The press in RuledPointing uses the same order, so
  // the cursor matches what gets grabbed.
  if (const TTag* t = TagNet->FindTagAt(P, Z)) {
    const bool flipX = Corners[0][0]->Pos.X > Corners[1][0]->Pos.X;
    const bool flipY = Corners[0][0]->Pos.Y > Corners[0][1]->Pos.Y;
    // The corners on the falling diagonal ([0][0] and [1][1]) take the
    // top-left to bottom-right cursor; a flip in one axis swaps the two.
    const bool falling = !(flipX ^ flipY);
    // Unflipped, [0][0] has equal column and row and falling is true, which gives NWSE. Flipped in
    // X only, falling is false and the same corner, now at the top right, gives NESW. Flipped in
    // both axes it is NWSE again.
    return falling == (t->Column == t->Row) ? Cursors::crSizeNWSE : Cursors::crSizeNESW;
  }
  if (const TTagConnector* c = TagNet->FindConnectorAt(P, Z)) {
    if (c->Axis == 0) return Cursors::crSizeNS;
    if (c->Axis == 1) return Cursors::crSizeWE;
    return Cursors::crSizeAll;
  }
  return Cursors::crDefault;
}

void TQldSqDraft::RuledPointing(TPointF P, TPointingMsg* Msg) {
  // Set before the null check, so it holds even for a call without a message.
  GrabsPointer = true;
  if (!Msg) return;
  const double z = ZoomOf(Msg);
  switch (Msg->Kind) {
    case 0:
      if (Founder) {
        // Drawn out from the press: both corners here, the top-left one in
        // hand.
        SetRect(TRectF{P.X, P.Y, P.X, P.Y});
        // The opposite corner [1][1] stays at the press point. A drag from (10, 10) to (30, 25)
        // leaves it there, puts [0][0] at (30, 25) and so yields a figure flipped in both axes.
        Grabbed = Corners[0][0];
        // Has to follow SetRect, or the saved start would be the figure's earlier place.
        TagNet->SaveStartPositions();
        LeaveFounder();
      } else if (std::holds_alternative<std::monostate>(Grabbed)) {
        // At zoom 0 nothing is grabbed, and later moves then only set the cursor.
        if (z > 0) {
          if (TTag* t = TagNet->FindTagAt(P, z))
            Grabbed = t;
          else if (TTagConnector* c = TagNet->FindConnectorAt(P, z))
            Grabbed = c;
        }
        TagNet->SaveStartPositions();
      }
      break;
    case 1:
      if (TTag** held = std::get_if<TTag*>(&Grabbed)) {
        TTag* tag = *held;
        // Marked once before and once after the move, so that both the area left and the area
        // entered are redrawn.
        InvalidateAround(tag, z);
        // The neighbours along the edges keep the figure a rectangle.
        for (const TTagSocket* s = tag->HeadSocket.Next; s; s = s->Next) {
          // Dragging [1][1] to (12, 9) gives [0][1] Y 9 and [1][0] X 12. The diagonal to [0][0]
          // has axis 2 and matches neither branch, so that corner stays put as the anchor.
          TTag* other = tag->OtherEnd(s->Connector);
          if (!other) continue;
          if (s->Connector->Axis == 0)
            other->Pos.Y = P.Y;
          else if (s->Connector->Axis == 1)
            other->Pos.X = P.X;
        }
        tag->Pos = P;
        InvalidateAround(tag, z);
      } else if (TTagConnector** edge = std::get_if<TTagConnector*>(&Grabbed)) {
        TTagConnector* c = *edge;
        InvalidateNet(z);
        if (c->Axis == 0) {
          c->TagA->Pos.Y = P.Y;
          c->TagB->Pos.Y = P.Y;
        } else if (c->Axis == 1) {
          c->TagA->Pos.X = P.X;
          c->TagB->Pos.X = P.X;
        } else {
          // The offset is the whole way from the press, not from the last move: pressed at (5, 5)
          // with the pointer at (9, 3) it is (4, -2). It therefore relies on the positions saved
          // at the press.
          TagNet->MoveSelected(static_cast<float>(P.X - PressPointF.X), static_cast<float>(P.Y - PressPointF.Y));
        }
        InvalidateNet(z);
      } else {
        Cursors::Set(CursorAt(P, z));
        // Hovering changes nothing in the figure, so it skips the change notices below.
        return;
      }
      DraftBoundsChanged();
      Changed();
      break;
    case 2:
      // Back to holding nothing, so the next move hovers and the next press may grab again.
      Grabbed = {};
      InvalidateNet(z);
      // Rounding waits for the release: a corner follows the pointer to 12.4 and settles at 12. It
      // can shift the outline, hence a mark on either side.
      if (Snap) TagNet->RoundPositions();
      InvalidateNet(z);
      DraftBoundsChanged();
      Changed();
      break;
    default:
      break;
  }
}
