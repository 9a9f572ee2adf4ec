// TQldLink: the ends and their statements, bounds and segment, drawing, the
// hit test, and the queries over links.

#include "items/QldLink.h"

#include <cmath>
#include <typeinfo>

#include "foundation/Color.h"
#include "foundation/Low.h"
#include "foundation/QldIoLog.h"
#include "foundation/QueldeScript.h"
#include "items/OnScreen.h"

// Keeps an arrow between two items as a connector of the node graph, not as item pointers: the
// ends are looked up from the connector's nodes each time they are needed. Parsed Ids wait in
// LinkFrom and LinkTo until TreeLoaded resolves them and calls Connect, while GetScript writes the
// Ids of the items attached at that moment. Bounds, segment, drawing and hit test are worked out
// afresh from the ends' bounds. The queries at the end go the other way, from an item's sockets
// through the connector's Owner back to the link.
void TQldLink::Create() {
  TQldDrafter::Create();
  Connector = std::make_unique<TConnector>();
  // ConnectedLink gets from a connector to its link through Owner; without it the socket queries
  // would pass this link over.
  Connector->Owner = this;
  OnAcceptPointing = &TQldLink::AcceptByLinkHitTest;
}

void TQldLink::BeforeDestruction() {
  TQldDrafter::BeforeDestruction();
  // Only detaches: the connector object itself lives on until the link's members are destroyed.
  if (Connector) Connector->Disconnect();
}

// ---- Ends -------------------------------------------------------------------------------------

void TQldLink::Connect(TQuelda* Source, TQuelda* Target) {
  // A refused pair still reaches SetVisible below. Connector is used unchecked, so Create must
  // have run before a valid pair comes in.
  if (Source && Target && Source != Target && !dynamic_cast<TQldLink*>(Source) && !dynamic_cast<TQldLink*>(Target))
    Connector->Connect(Source->Node.get(), Target->Node.get());
  // The bounds follow the ends; SetVisible counts the change.
  SetVisible(true);
}

bool TQldLink::IsConnected() const { return Connector && Connector->Connected(); }

TQuelda* TQldLink::GetLinkFrom() const { return IsConnected() ? TQldNode::ItemOf(Connector->FromNode()) : nullptr; }

TQuelda* TQldLink::GetLinkTo() const { return IsConnected() ? TQldNode::ItemOf(Connector->ToNode()) : nullptr; }

// ---- Script ------------------------------------------------------------------------------------

void TQldLink::ParseStatement(std::string& Statement) {
  TQldDrafter::ParseStatement(Statement);
  if (Statement.empty()) return;
  std::string a[1];
  if (QueldeLow::ParseCall("LinkFrom", 1, Statement, a)) {
    // Only the text is kept, so a repeated statement replaces the earlier Id.
    LinkFrom = Quelda::QuotedValue("LinkFrom", a[0]);
    Statement.clear();
  } else if (QueldeLow::ParseCall("LinkTo", 1, Statement, a)) {
    LinkTo = Quelda::QuotedValue("LinkTo", a[0]);
    Statement.clear();
  }
}

std::string TQldLink::GetScript() {
  std::string s = TQldDrafter::GetScript();
  TQuelda* from = GetLinkFrom();
  TQuelda* to = GetLinkTo();
  // Both ends or neither are written, from the attached items and not from the fields: if "a" was
  // read and that item's Id is now "b", the script says "b".
  if (from && to) {
    s += QueldeLow::FormatCall("LinkFrom", {Quelda::QuotedArg("LinkFrom", from->GetId())}, 3);
    s += QueldeLow::FormatCall("LinkTo", {Quelda::QuotedArg("LinkTo", to->GetId())}, 3);
  }
  return s;
}

void TQldLink::TreeLoaded(TQuelda* Root) {
  TQldDrafter::TreeLoaded(Root);
  // One attached socket is enough to keep the connector as it is, so a second call does not
  // replace ends already made.
  if (!Connector || Connector->FromSocket || Connector->ToSocket) return;
  // The tree's own root: the reader's index answers when the text was read
  // into it, as a layout is.
  TQuelda* top = this->Root();
  TQuelda* source = top->FindById(LinkFrom);
  TQuelda* target = top->FindById(LinkTo);
  if (!source || !target || source == target) return;
  // Connect refuses links too, but silently and with SetVisible still called; testing here logs
  // the reason and leaves visibility alone.
  if (dynamic_cast<TQldLink*>(source) || dynamic_cast<TQldLink*>(target)) {
    QldIo::LogLine("link \"" + Name + "\" from \"" + LinkFrom + "\" to \"" + LinkTo +
                   "\" not connected: an end is itself a link");
    return;
  }
  Connect(source, target);
}

// ---- Bounds and segment ----------------------------------------------------------------------

TRectF TQldLink::GetLocalBoundsF() const {
  const TQuelda* from = GetLinkFrom();
  const TQuelda* to = GetLinkTo();
  // Right and Bottom below Left and Top mark an empty rectangle, not a point at the origin.
  if (!from || !to) return TRectF{0, 0, -1, -1};
  const TPointF a = QueldeLow::CenterOfRectF(MapRectF(from->GetLocalBoundsF(), from));
  const TPointF b = QueldeLow::CenterOfRectF(MapRectF(to->GetLocalBoundsF(), to));
  return QueldeLow::NormalRectFFromPoints(a, b);
}

bool TQldLink::GetSegment(TPointF& P1, TPointF& P2) const {
  const TQuelda* from = GetLinkFrom();
  const TQuelda* to = GetLinkTo();
  if (!from || !to) return false;
  const TRectF a = MapRectF(from->GetLocalBoundsF(), from);
  const TRectF b = MapRectF(to->GetLocalBoundsF(), to);
  return QueldeLow::ConnectRects(a, b, P1.X, P1.Y, P2.X, P2.Y);
}

// ---- Drawing and hit test ---------------------------------------------------------------------

void TQldLink::DrawDraftTransformed(TPointF, TRectF, double, int32_t, double) {
  TPointF p1, p2;
  if (!GetSegment(p1, p2)) return;
  SetDrawColor(Color::RGB(128, 128, 128));
  FContext.LineAlpha = 0.5f;
  // Scale affects only the choice of arrow, the points stay in link coordinates: 30 units at Scale
  // 0.5 give 15, hence the 4 x 4 head.
  const double length = QueldeLow::DistancePF(p1, p2) * FContext.Scale;
  if (length > 20)
    ArrowF(p1, p2, 0.6f, 6, 6);
  else if (length > 12)
    ArrowF(p1, p2, 0.5f, 4, 4);
  else if (length > 3)
    ArrowF(p1, p2, 0.4f, 3, 3);
  else
    LineF(p1, p2);
}

bool TQldLink::LinkHitTest(TPointF PtF, TPointingMsg* Msg) {
  TPointF p1, p2, foot;
  if (!GetSegment(p1, p2) || !QueldeLow::PerpendicularFoot(PtF, p1, p2, foot)) return false;
  if (!Msg || !Msg->Screen) return false;
  // Dividing by Zoom turns screen pixels into link units: the reach is 20 units at Zoom 2 and 80
  // at Zoom 0.5.
  return QueldeLow::DistancePF(PtF, foot) < 40.0 / Msg->Screen->Zoom;
}

bool TQldLink::AcceptByLinkHitTest(TQuelda* Sender, TPointF PtF, TPointingMsg* Msg) {
  auto* link = dynamic_cast<TQldLink*>(Sender);
  // A Sender that is nil or no link fails the cast and is refused.
  return link && link->LinkHitTest(PtF, Msg);
}

// ---- Queries -------------------------------------------------------------------------------------

namespace QldDrafter {

namespace {

// The link of Connector when it is a connected TQldLink.
TQldLink* ConnectedLink(const TConnector* C) {
  TGraphOwner* owner = C ? C->Owner : nullptr;
  // Must precede the typeid below, which throws on a dereferenced null pointer.
  if (!owner) return nullptr;
  // A plain link, nearly every owner, by its exact type without a cast.
  auto* link = typeid(*owner) == typeid(TQldLink) ? static_cast<TQldLink*>(owner) : dynamic_cast<TQldLink*>(owner);
  return link && link->IsConnected() ? link : nullptr;
}

// Calls Fn (link) for every connected link among Item's connectors, in the
// order of Connectors (i) up to the first socket without one, its sockets
// walked once.
template <class F>
void ForEachLink(const TQuelda* Item, F&& Fn) {
  // The walk starts after HeadSocket and reads s->Next once Fn has returned, so Fn must not attach
  // or detach connectors at Item.
  for (const TSocket* s = Item->Node->HeadSocket->Next; s && s->Connector; s = s->Next)
    if (TQldLink* link = ConnectedLink(s->Connector)) Fn(link);
}

} // namespace

TQuelda* FindLinkSource(const TQuelda* Item) {
  // GetLinkSources(Item).back() without the list: walks of the link graph
  // call this once per step.
  TQuelda* found = nullptr;
  if (!Item) return found;
  ForEachLink(Item, [&](TQldLink* Link) {
    // Each match overwrites the one before, so the last stays. Links that leave Item have Item as
    // source and are skipped.
    if (TQuelda* source = Link->GetLinkFrom(); source && source != Item) found = source;
  });
  return found;
}

TQlds GetLinkSources(const TQuelda* Item) {
  TQlds list;
  if (!Item) return list;
  ForEachLink(Item, [&](TQldLink* Link) {
    TQuelda* source = Link->GetLinkFrom();
    // Nothing removes duplicates: two links from the same source list it twice.
    if (source && source != Item) list.push_back(source);
  });
  return list;
}

TQlds GetLinkTargets(const TQuelda* Item) {
  TQlds list;
  if (!Item) return list;
  ForEachLink(Item, [&](TQldLink* Link) {
    if (Link->GetLinkFrom() == Item && Link->GetLinkTo()) list.push_back(Link->GetLinkTo());
  });
  return list;
}

TQldLink* FindLink(TQuelda* Container, std::string_view SourceId, std::string_view TargetId) {
  if (!Container) return nullptr;
  for (TQuelda* q = Container; q; q = Container->NextInTree(q)) {
    auto* link = dynamic_cast<TQldLink*>(q);
    const TQuelda* from = link ? link->GetLinkFrom() : nullptr;
    const TQuelda* to = link ? link->GetLinkTo() : nullptr;
    // An unconnected link has nil ends and cannot match, even if the Ids it read would.
    if (from && to && Low::SameText(from->GetId(), SourceId) && Low::SameText(to->GetId(), TargetId)) return link;
  }
  return nullptr;
}

} // namespace QldDrafter
