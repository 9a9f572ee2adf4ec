/*
 * Carries activation along the links between controls. A control made active asks each control it
 * is connected out to, and that one switches off the group's other controls linked into it; a new
 * incoming link starts the same exchange from the receiving end. The lookups for colour items and
 * boards walk the same connectors. All of them work on a list taken beforehand, so each entry is
 * cast again at use and skipped if that yields null.
 */
#include "board/SondalLibControl.h"

#include <vector>

#include "board/SondalLibBoard.h"
#include "board/SondalLibChips.h"

namespace {

TQldSondalControl* ControlOf(const TNode* N) {
  return N ? dynamic_cast<TQldSondalControl*>(N->Owner) : nullptr;
}

// The controls at the far ends of Node's connectors, Out: those it is
// connected out to (its node the From end), else those connected into it.
// Taken as weak references before anyone acts on them, so that handlers
// may change the graph or free controls.
std::vector<TQueldaRef> FarControls(const TNode& Node, bool Out) {
  std::vector<TQueldaRef> out;
  const int32_t n = Out ? Node.OutCount() : Node.InCount();
  out.reserve(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    const TConnector* c = Out ? Node.OutConnectors(i) : Node.InConnectors(i);
    if (!c) continue;
    // Two connectors to the same control give two entries.
    if (TQldSondalControl* far = ControlOf(Out ? c->ToNode() : c->FromNode())) out.emplace_back(far);
  }
  return out;
}

} // namespace

void TQldSondalControl::Create() {
  TQldVView::Create();
  Node->OnConnect = [this](TNode* Other, TConnector* C, int32_t End) { OnConnect(Other, C, End); };
  Node->OnDisconnect = [this](TNode* Other, TConnector* C, int32_t End) { OnDisconnect(Other, C, End); };
  Active = false;
}

void TQldSondalControl::SetActive(bool Value) {
  if (Active == Value) return;
  // Set before the walk, so a nested call with the same value returns at once.
  Active = Value;
  if (!Value || ExGroup().empty()) return;
  const TQueldaRef self(this);
  for (const TQueldaRef& far : FarControls(*Node, true)) {
    // A peer's SetActive is virtual and may free this control, so the walk stops before Node's
    // owner is used again.
    if (!self) return;
    if (auto* f = dynamic_cast<TQldSondalControl*>(far.Get())) f->DeactivateExGroupPeers(this);
  }
}

void TQldSondalControl::DeactivateExGroupPeers(TQldSondalControl* Group) {
  if (!Group) return;
  const std::string g = Group->ExGroup();
  if (g.empty()) return;
  const TQueldaRef group(Group);
  for (const TQueldaRef& peer : FarControls(*Node, false)) {
    auto* c = dynamic_cast<TQldSondalControl*>(peer.Get());
    // Passing false ends in SetActive's early return, so deactivation never spreads to further
    // boards.
    if (c && c != group.Get() && c->ExGroup() == g) c->SetActive(false);
  }
}

void TQldSondalControl::OnConnect(TNode* OtherNode, TConnector*, int32_t EndIndex) {
  if (EndIndex != 1) return;
  TQldSondalControl* other = ControlOf(OtherNode);
  if (!other || other->ExGroup().empty()) return;
  const TQueldaRef ref(other);
  // Needed although SetActive also clears peers: if other is already active through another board,
  // SetActive(true) returns early and this board's peers would stay active.
  DeactivateExGroupPeers(other);
  if (auto* o = dynamic_cast<TQldSondalControl*>(ref.Get())) o->SetActive(true);
}

void TQldSondalControl::OnDisconnect(TNode*, TConnector*, int32_t) {}

std::string TQldSondalControl::GetFaceName() { return std::string(); }
std::string TQldSondalControl::MakeNibLine() { return std::string(); }
std::string TQldSondalControl::BuildLeafScript() { return std::string(); }
TQldCColor* TQldSondalControl::CurrentColorItem() { return nullptr; }

bool TQldSondalControl::GetActiveColorItem(TQldCColor*& Item) {
  Item = nullptr;
  for (const TQueldaRef& far : FarControls(*Node, false)) {
    auto* c = dynamic_cast<TQldSondalControl*>(far.Get());
    if (!c || !c->IsActive()) continue;
    // With active controls holding red, nil and blue in connector order, Item ends as blue; a nil
    // never erases an earlier find.
    if (TQldCColor* item = c->CurrentColorItem()) Item = item;
  }
  return Item != nullptr;
}

bool TQldSondalControl::GetConnectedBoard(TQldSondal*& Board) {
  Board = nullptr;
  for (const TQueldaRef& far : FarControls(*Node, true))
    if (auto* b = dynamic_cast<TQldSondal*>(far.Get())) Board = b;
  return Board != nullptr;
}

std::vector<TQldSondal*> TQldSondalControl::GetConnectedBoards() {
  std::vector<TQldSondal*> boards;
  for (const TQueldaRef& far : FarControls(*Node, false))
    if (auto* b = dynamic_cast<TQldSondal*>(far.Get())) boards.push_back(b);
  return boards;
}
