// TFolderView2: floating control groups. A floating group's members are
// chained by group links, which the physics model treats as any link; fixing
// the group deletes those links and puts each member back into the group box
// it stored when it started floating. The canvas's group operations refit
// the stems moved with a group.

#include <vector>

#include "canvas/FolderKinds.h"
#include "canvas/FolderView2.h"
#include "canvas/Sondal2LibStems.h"
#include "items/OnScreen.h"
#include "items/QldVirtualImg.h"
#include "items/QldVirtualImgControl.h"

using namespace FolderKinds;

namespace {

// Item's control group when it is a virtual image; empty otherwise.
TQlds GroupOf(TQuelda* Item) {
  auto* v = dynamic_cast<TQldVirtualImg*>(Item);
  return v ? v->GetControlGroup() : TQlds();
}

// Whether Member's group box was stored: the box as made is empty (its
// right edge left of its left).
bool HasStoredBox(const TQldVirtualImg& Member) {
  return Member.GroupBox.Right >= Member.GroupBox.Left && Member.GroupBox.Bottom >= Member.GroupBox.Top;
}

// After a group operation on Op's target: a stem's seat follows it and its
// seated stems are refitted; the message's screen updated.
void RefitAfterGroupOp(const TPointingOp& Op) {
  auto* v = dynamic_cast<TQldVirtualImg*>(Op.Target);
  if (!v) return;
  if (auto* stem = dynamic_cast<TQldStem*>(v->FindControl())) {
    const TStemTree tree(v->Root());
    stem->FitSeatToSelf(tree);
    stem->RefitChildren(tree);
  }
  if (Op.Msg && Op.Msg->Screen) Op.Msg->Screen->Update();
}

} // namespace

void TSlideGroupOp2::EndOp(TPoint Pt, TPointF PtF) {
  TSlideGroupOp::EndOp(Pt, PtF);
  RefitAfterGroupOp(*this);
}

void TZoomGroupOp2::EndOp(TPoint Pt, TPointF PtF) {
  TZoomGroupOp::EndOp(Pt, PtF);
  RefitAfterGroupOp(*this);
}

bool TFolderView2::IsGroupLink(const TQuelda* Link) {
  return IsLink(Link) && Link->Atrb.GetValue("type") == "group";
}

void TFolderView2::GroupToFloat(TQuelda* Item) {
  const TQlds group = GroupOf(Item);
  if (group.size() < 2) return;
  TQuelda* previous = nullptr;
  for (TQuelda* q : group) {
    auto* m = static_cast<TQldVirtualImg*>(q);
    if (m->DsFloating) continue;
    m->DsFloating = true;
    m->StoreGroupBox();
    if (previous)
      if (TQuelda* link = CreateLink(previous, m)) link->Atrb.SetValue("type", "group");
    previous = m;
    if (IsControl(m)) m->SetVisible(true);
  }
}

void TFolderView2::GroupToFixed(TQuelda* Item) {
  const TQlds group = GroupOf(Item);
  if (group.size() < 2) return;
  // Deleting a link changes the members' link lists, so each member's are
  // read when its turn comes: a link between two floating members is gone
  // by the time the second one looks, and is deleted once.
  std::vector<TQueldaRef> links;
  for (TQuelda* q : group) {
    auto* m = static_cast<TQldVirtualImg*>(q);
    if (!m->DsFloating) continue;
    links.clear();
    for (TQuelda* l : m->GetLinks())
      if (IsGroupLink(l)) links.emplace_back(l);
    for (const TQueldaRef& l : links) TQuelda::DeleteItem(l.Get());
    // A member read as floating without a stored box (a layout written by
    // hand or by an older version) stays where it is.
    if (HasStoredBox(*m)) m->RestoreGroupBox();
    m->DsFloating = false;
    if (IsControl(m)) m->SetVisible(false);
  }
}

void TFolderView2::ToggleGroupFloat(TQuelda* Item) {
  const TQlds group = GroupOf(Item);
  if (group.size() < 2) return;
  for (TQuelda* q : group) {
    if (q == Item || !(IsViPack(q) || IsControl(q))) continue;
    if (static_cast<TQldVirtualImg*>(q)->DsFloating)
      GroupToFixed(Item);
    else
      GroupToFloat(Item);
    return;
  }
}

void TFolderView2::SetGroupMovable(TQuelda* Item, bool On) {
  for (TQuelda* q : GroupOf(Item)) static_cast<TQldVirtualImg*>(q)->DsMovable = On;
}
