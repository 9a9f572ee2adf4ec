// The slide, zoom and select operations of virtual images and control
// groups, and the zoom factor they share.

#include "items/QldVirtualImgOps.h"

#include <algorithm>

namespace {

// The members of Item's control group, held by handles.
std::vector<TQueldaRef> GroupOf(TQldVirtualImg& Item) {
  // Handles rather than raw pointers, because the list is kept for a whole gesture and a member
  // may be destroyed between two events. An item with an empty ControlName gives an empty list,
  // not a list of itself.
  std::vector<TQueldaRef> members;
  for (TQuelda* q : Item.GetControlGroup()) members.emplace_back(q);
  return members;
}

// Resolves each handle at the moment of its call, so a member that has gone, even through an
// earlier call of Fn, is skipped.
template <class F>
void ForEachVirtual(const std::vector<TQueldaRef>& Members, F&& Fn) {
  for (const TQueldaRef& m : Members)
    if (auto* v = dynamic_cast<TQldVirtualImg*>(m.Get())) Fn(*v);
}

void SetDraft(const TWeakRef<TOnScreen>& Screen, bool On) {
  if (TOnScreen* s = Screen) s->SetDraftMode(On);
}

// One step of a zoom: the item at F of its start box, repainted with its
// links.
void ZoomStep(TQldVirtualImg& Item, double F) {
  // The old area is invalidated before the box changes and the new one refreshed after it; the
  // handle guards the second repaint in case the item did not survive the step.
  const TQueldaRef self(&Item);
  Item.InvalidateWithLinks();
  Item.ZoomAbout(F);
  if (self) Item.RefreshWithLinks();
}

} // namespace

// ---- TSlideGroupOp ---------------------------------------------------------------------------

void TSlideGroupOp::BeginOp(TPoint Pt, TPointF PtF) {
  // Emptied before the base can refuse the press, so members of an earlier gesture never linger.
  Members.clear();
  TPointingOpEx::BeginOp(Pt, PtF);
  if (!Active) return;
  SetDraft(Screen, true);
  const TQueldaRef target(Target);
  target->Refresh();
  if (auto* v = dynamic_cast<TQldVirtualImg*>(target.Get())) Members = GroupOf(*v);
}

void TSlideGroupOp::DragOp(TPoint, TPointF PtF) {
  TQuelda* target = Target;
  if (!Active || !target) return;
  // Both points are in the target's own coordinates, which move with it, so the difference is only
  // what is still to be covered: pressed at 10 and now at 14, it moves by 4 and the pointer reads
  // 10 again. Taken once, before the loop, so that all members move equally.
  const double dx = PtF.X - target->PressPointF.X, dy = PtF.Y - target->PressPointF.Y;
  // Empty for a target that is in no group or is no virtual image; it then slides alone.
  if (Members.empty()) {
    target->MoveByF(dx, dy);
  } else {
    for (const TQueldaRef& m : Members)
      if (TQuelda* q = m) q->MoveByF(dx, dy);
  }
  Moved = true;
}

void TSlideGroupOp::EndOp(TPoint Pt, TPointF PtF) {
  if (!Active) return;
  if (Moved) SetDraft(Screen, false);
  Members.clear();
  TPointingOpEx::EndOp(Pt, PtF);
}

// ---- Zooming -------------------------------------------------------------------------------

void TZoomOpBase::EndZoom() {
  Cursors::Set(Cursors::crDefault);
  if (Moved) SetDraft(Screen, false);
}

double TZoomOpBase::Factor() const {
  if (!Msg) return StartFactor;
  // Vertical travel is measured on the screen because the item's own coordinates change as it
  // zooms. Widening to 64 bits keeps the subtraction from overflowing.
  return QldVirtualImg::ZoomFactor(int64_t{Msg->ScreenY} - ScreenStart.Y, PixelsPerStep, StartFactor, MinFactor,
                                   MaxFactor);
}

void TZoomGroupOp::BeginOp(TPoint Pt, TPointF PtF) {
  Members.clear();
  Active = false;
  auto* v = dynamic_cast<TQldVirtualImg*>(Target);
  if (!v || !Msg) return;
  Members = GroupOf(*v);
  const TPointF press{Msg->XF, Msg->YF};
  // Each member gets the same press point mapped into its own coordinates, so the group zooms
  // about one common point.
  ForEachVirtual(Members, [&](TQldVirtualImg& M) { M.BeginZoom(M.GetViewBox(), M.MapPointF(press, Msg->Root)); });
  TPointingOpEx::BeginOp(Pt, PtF);
  if (!Active) return;
  StartFactor = 1.0;
  SetDraft(Screen, true);
}

void TZoomGroupOp::DragOp(TPoint, TPointF) {
  if (!Active) return;
  const double f = Factor();
  // The factor counts from the start of the gesture, not from the last event: 1.5 followed by 2
  // gives twice the start box, not three times.
  ForEachVirtual(Members, [f](TQldVirtualImg& M) { ZoomStep(M, f); });
  Moved = true;
}

void TZoomGroupOp::EndOp(TPoint Pt, TPointF PtF) {
  if (!Active) return;
  EndZoom();
  ForEachVirtual(Members, [](TQldVirtualImg& M) { M.CommitOffset(); });
  Members.clear();
  TPointingOpEx::EndOp(Pt, PtF);
}

void TZoomVImgOp::BeginOp(TPoint Pt, TPointF PtF) {
  Active = false;
  auto* v = dynamic_cast<TQldVirtualImg*>(Target);
  if (!v || v->FirstChild()) return;
  TPointingOpEx::BeginOp(Pt, PtF);
  if (!Active) return;
  // Saved only once the press is accepted, which pairs it with EndOp, where an inactive operation
  // returns before restoring.
  SavedAnchored = v->Anchored;
  v->Anchored = true;
  v->BeginZoom(v->GetViewBox(), PtF);
  StartFactor = 1.0;
  SetDraft(Screen, true);
}

void TZoomVImgOp::DragOp(TPoint, TPointF) {
  auto* v = dynamic_cast<TQldVirtualImg*>(Target);
  if (!Active || !v) return;
  ZoomStep(*v, Factor());
  Moved = true;
}

void TZoomVImgOp::EndOp(TPoint Pt, TPointF PtF) {
  if (!Active) return;
  EndZoom();
  if (TQuelda* target = Target) target->Anchored = SavedAnchored;
  TPointingOpEx::EndOp(Pt, PtF);
}

// ---- TSelectGroupOp --------------------------------------------------------------------------

void TSelectGroupOp::BeginOp(TPoint Pt, TPointF PtF) {
  auto* v = dynamic_cast<TQldVirtualImg*>(Target);
  if (!v) {
    Active = false;
    return;
  }
  const TQueldaRef target(v);
  auto select = [](TQldVirtualImg& M, bool Group, bool On) {
    const TQueldaRef self(&M);
    M.GroupSelected = Group;
    M.SetSelected(On);
    if (self) M.Refresh();
  };
  if (!v->Selected) {
    v->SetSelected(true);
    if (target) v->Refresh();
  } else if (std::vector<TQueldaRef> group = GroupOf(*v); group.size() > 1) {
    // Repeated presses on a grouped image cycle: the first selects it alone, the second finds
    // GroupSelected false and selects the whole group, the third finds it true and clears them
    // all.
    const bool on = !v->GroupSelected;
    ForEachVirtual(group, [&](TQldVirtualImg& M) { select(M, on, on); });
  } else {
    select(*v, false, false);
  }
  // Selecting and repainting may have destroyed the target, so the base starts only if it still
  // exists.
  if (!target) return;
  TPointingOpEx::BeginOp(Pt, PtF);
}

// ---- TSlideVImgOp ----------------------------------------------------------------------------

void TSlideVImgOp::BeginOp(TPoint Pt, TPointF PtF) {
  TPointingOpEx::BeginOp(Pt, PtF);
  if (!Active) return;
  TQuelda* target = Target;
  SavedAnchored = target->Anchored;
  target->Anchored = true;
  SetDraft(Screen, true);
  // Moves the target to the end of its siblings, and is skipped when it is already last.
  if (RaiseOnPress && target->Parent() && target->NextSibling()) target->MoveAfter(target->LastSibling());
  target->Refresh();
}

void TSlideVImgOp::DragOp(TPoint, TPointF PtF) {
  TQuelda* target = Target;
  if (!Active || !target) return;
  target->MoveByF(PtF.X - target->PressPointF.X, PtF.Y - target->PressPointF.Y);
  Moved = true;
}

void TSlideVImgOp::EndOp(TPoint Pt, TPointF PtF) {
  if (!Active) return;
  if (Moved) SetDraft(Screen, false);
  if (TQuelda* target = Target) target->Anchored = SavedAnchored;
  TPointingOpEx::EndOp(Pt, PtF);
}
