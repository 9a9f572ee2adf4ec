// TFolderView2: floating control groups. A floating group's members are
// chained by group links, which the physics model treats as any link; fixing
// the group deletes those links and puts each member back into the group box
// it stored when it started floating. The canvas's group operations refit
// the stems moved with a group.

#include <vector>

#include "canvas/FolderKinds.h"
#include "canvas/FolderView2.h"
#include "canvas/Sondal2LibStems.h"
#include "foundation/QldIo.h"
#include "items/OnScreen.h"
#include "items/QldVirtualImg.h"
#include "items/QldVirtualImgControl.h"

using namespace FolderKinds;

namespace {

// Item's control group into Members when it is a virtual image; empty
// otherwise.
void CollectGroup(TQuelda* Item, TFolderView2::TGroupList& Members) {
  if (auto* v = dynamic_cast<TQldVirtualImg*>(Item))
    v->GetControlGroup(Members);
  else
    Members.clear();
}

TFolderView2::TGroupList GroupOf(TQuelda* Item) {
  TFolderView2::TGroupList members;
  CollectGroup(Item, members);
  return members;
}

// Op on Item's control group, collected into a buffer kept from call to
// call: a large group's list is not allocated again each time (its
// allocation would also make the allocator tidy up after the links a fix
// has just freed). A call made while the buffer is taken (from within Op)
// collects into a buffer of its own.
TFolderView2::TGroupList g_keptGroup;

template <class Op>
void OnGroupOf(TQuelda* Item, Op&& Apply) {
  TFolderView2::TGroupList members = std::move(g_keptGroup);
  CollectGroup(Item, members);
  Apply(members);
  members.clear();
  g_keptGroup = std::move(members);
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
  OnGroupOf(Item, [this](const TGroupList& Members) { GroupToFloat(Members); });
}

void TFolderView2::GroupToFloat(const TGroupList& Members) {
  if (Members.size() < 2) return;
  TQuelda* previous = nullptr;
  for (TQldVirtualImg* m : Members) {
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
  OnGroupOf(Item, [this](const TGroupList& Members) { GroupToFixed(Members); });
}

void TFolderView2::GroupToFixed(const TGroupList& Members) {
  if (Members.size() < 2) return;
  // Deleting a link changes the members' link lists, so each member's are
  // read when its turn comes: a link between two floating members is gone
  // by the time the second one looks, and is deleted once.
  // A group link that holds items of its own (a layout written by hand) is
  // left, with them: deleting it would delete them, members perhaps.
  std::vector<TQueldaRef> links;
  for (TQldVirtualImg* m : Members) {
    if (!m->DsFloating) continue;
    links.clear();
    for (TQuelda* l : m->GetLinks()) {
      if (!IsGroupLink(l)) continue;
      if (!l->FirstChild())
        links.emplace_back(l);
      else
        QldIo::LogLine("a group link that holds items is left in place: " + m->GetId());
    }
    for (const TQueldaRef& l : links) TQuelda::DeleteItem(l.Get());
    // A member read as floating without a stored box (a layout written by
    // hand or by an older version) stays where it is.
    if (HasStoredBox(*m)) m->RestoreGroupBox();
    m->DsFloating = false;
    if (IsControl(m)) m->SetVisible(false);
  }
}

void TFolderView2::ToggleGroupFloat(TQuelda* Item) {
  const TGroupList group = GroupOf(Item);
  if (group.size() < 2) return;
  for (TQldVirtualImg* q : group) {
    if (q == Item || !(IsViPack(q) || IsControl(q))) continue;
    if (q->DsFloating)
      GroupToFixed(Item);
    else
      GroupToFloat(Item);
    return;
  }
}

void TFolderView2::SetGroupMovable(TQuelda* Item, bool On) { SetGroupMovable(GroupOf(Item), On); }

void TFolderView2::SetGroupMovable(const TGroupList& Members, bool On) {
  for (TQldVirtualImg* m : Members) m->DsMovable = On;
}
