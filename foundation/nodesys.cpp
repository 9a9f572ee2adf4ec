#include "foundation/nodesys.h"

#include <exception>
#include <string>
#include <unordered_set>
#include <vector>

#include "foundation/QldIoLog.h"

// ---- TSocket --------------------------------------------------------------------

void TSocket::InsertAfter(TSocket* S) {
  FOwner = S->Node ? S->Node : S->FOwner;
  Prev = S;
  Next = S->Next;
  if (Next) Next->Prev = this;
  S->Next = this;
  if (TNode* node = OwnerNode()) node->ListChanged(nullptr);
}

void TSocket::Unlink() {
  if (!Prev && !Next) {
    FOwner = nullptr;
    return;
  }
  if (TNode* node = OwnerNode()) node->ListChanged(this);
  if (Prev) Prev->Next = Next;
  if (Next) Next->Prev = Prev;
  Prev = nullptr;
  Next = nullptr;
  FOwner = nullptr;
}

TSocket* TSocket::First() {
  TSocket* s = this;
  while (s->Prev) s = s->Prev;
  return s;
}

TNode* TSocket::OwnerNode() {
  if (Node) return Node;
  return FOwner ? FOwner : First()->Node;
}

// ---- TConnector -----------------------------------------------------------------

TConnector::~TConnector() { Disconnect(); }

void TConnector::Connect(TNode* FromNode, TNode* ToNode) {
  if (!FromNode || !ToNode || FromNode == ToNode || FromSocket || ToSocket) return;
  FromSocket = FromNode->AddSocket();
  FromSocket->Connector = this;
  ToSocket = ToNode->AddSocket();
  ToSocket->Connector = this;
  // The entries now carry their connector: counts by side change.
  FromNode->ListChanged(nullptr);
  ToNode->ListChanged(nullptr);
  if (FromNode->OnConnect) FromNode->OnConnect(ToNode, this, 0);
  if (ToNode->OnConnect) ToNode->OnConnect(FromNode, this, 1);
}

namespace {

// Disconnecting runs on teardown paths (destructors): a handler that raises
// is logged, and the connector is disconnected all the same.
void Notify(const TNodeEvent& Handler, TNode* Other, TConnector* Connector, int32_t EndIndex) noexcept {
  try {
    Handler(Other, Connector, EndIndex);
  } catch (const std::exception& e) {
    QldIo::LogLine(std::string("disconnect handler failed: ") + e.what());
  } catch (...) {
    QldIo::LogLine("disconnect handler failed");
  }
}

} // namespace

void TConnector::Disconnect() {
  if (FDisconnecting) return;
  FDisconnecting = true;
  if (FromSocket && ToSocket) {
    TNode* from = FromNode();
    TNode* to = ToNode();
    if (from->OnDisconnect) Notify(from->OnDisconnect, to, this, 0);
    if (to->OnDisconnect) Notify(to->OnDisconnect, from, this, 1);
  }
  if (FromSocket) {
    FromSocket->Unlink();
    FromSocket.reset();
  }
  if (ToSocket) {
    ToSocket->Unlink();
    ToSocket.reset();
  }
  FDisconnecting = false;
}

TNode* TConnector::FromNode() const { return FromSocket ? FromSocket->OwnerNode() : nullptr; }
TNode* TConnector::ToNode() const { return ToSocket ? ToSocket->OwnerNode() : nullptr; }

void TConnector::Reverse() {
  std::swap(FromSocket, ToSocket);
  for (TSocket* s : {FromSocket.get(), ToSocket.get()})
    if (TNode* node = s ? s->OwnerNode() : nullptr) node->ListChanged(nullptr);
}

// ---- TNode ----------------------------------------------------------------------

// The connectors a DisconnectAll still has to disconnect; the frame of an
// outer DisconnectAll of the same node (a handler may start one) below it.
struct TNode::TSweep {
  std::unordered_set<const TConnector*> Pending;
  TSweep* Outer = nullptr;
};

TNode::TNode() : HeadSocket(std::make_unique<TSocket>()) { HeadSocket->Node = this; }

TNode::~TNode() {
  DisconnectAll();
  // A handler may have attached new connectors meanwhile: no socket may
  // outlive the head it hangs from.
  while (HeadSocket->Next && HeadSocket->Next->Connector) HeadSocket->Next->Connector->Disconnect();
  // Entries without a connector (AddSocket alone) belong to their caller and
  // are only unlinked.
  while (HeadSocket->Next) HeadSocket->Next->Unlink();
}

std::unique_ptr<TSocket> TNode::AddSocket() {
  auto s = std::make_unique<TSocket>();
  s->InsertAfter(HeadSocket.get());
  return s;
}

void TNode::ListChanged(const TSocket* Leaving) {
  ++FStamp;
  if (Leaving && Leaving->Connector)
    for (TSweep* sweep = FSweep; sweep; sweep = sweep->Outer) sweep->Pending.erase(Leaving->Connector);
}

namespace {

bool IsEnd(const TSocket* S, int Which) {
  switch (Which) {
    case 0: return true;
    case 1: return S->Connector && S->Connector->FromSocket.get() == S;
    case 2: return S->Connector && S->Connector->ToSocket.get() == S;
  }
  return false;
}

} // namespace

int32_t TNode::Count(TEnds Which) const {
  if (FCache.CountsStamp != FStamp) {
    int32_t counts[3] = {};
    for (const TSocket* s = HeadSocket->Next; s; s = s->Next) {
      ++counts[AnyEnd];
      if (IsEnd(s, FromEnd)) ++counts[FromEnd];
      if (IsEnd(s, ToEnd)) ++counts[ToEnd];
    }
    for (int i = 0; i < 3; ++i) FCache.Counts[i] = counts[i];
    FCache.CountsStamp = FStamp;
  }
  return FCache.Counts[Which];
}

TConnector* TNode::Nth(TEnds Which, int32_t I) const {
  if (I < 0) return nullptr;
  // On from where the last look stopped, when the list is as it was then
  // and that look was not past I; else from the head.
  const TSocket* s = HeadSocket->Next;
  int32_t at = 0;
  TEndCache& c = FCache;
  if (c.CursorStamp == FStamp && c.CursorEnds == Which && c.CursorAt && c.CursorIndex <= I) {
    s = c.CursorAt;
    at = c.CursorIndex;
  } else {
    while (s && !IsEnd(s, Which)) s = s->Next;
  }
  // s is the end numbered at (or nil).
  while (s && at < I) {
    s = s->Next;
    while (s && !IsEnd(s, Which)) s = s->Next;
    ++at;
  }
  if (!s) return nullptr;
  c.CursorStamp = FStamp;
  c.CursorEnds = Which;
  c.CursorIndex = at;
  c.CursorAt = s;
  return s->Connector;
}

int32_t TNode::ConnectorCount() const { return Count(AnyEnd); }
TConnector* TNode::Connectors(int32_t I) const { return Nth(AnyEnd, I); }
int32_t TNode::OutCount() const { return Count(FromEnd); }
TConnector* TNode::OutConnectors(int32_t I) const { return Nth(FromEnd, I); }
int32_t TNode::InCount() const { return Count(ToEnd); }
TConnector* TNode::InConnectors(int32_t I) const { return Nth(ToEnd, I); }

void TNode::DisconnectAll() {
  TSweep sweep;
  std::vector<TConnector*> snapshot;
  for (TSocket* s = HeadSocket->Next; s; s = s->Next)
    if (s->Connector && sweep.Pending.insert(s->Connector).second) snapshot.push_back(s->Connector);
  if (snapshot.empty()) return;
  // Only connectors whose end is still in the list are followed: a handler
  // may have disconnected or even freed a later connector of the snapshot,
  // and its end leaving the list took it out of Pending.
  sweep.Outer = FSweep;
  FSweep = &sweep;
  for (TConnector* c : snapshot)
    if (sweep.Pending.erase(c) > 0) c->Disconnect();
  FSweep = sweep.Outer;
}
TNode* TNode::Neighbour(const TConnector* Connector) const {
  if (!Connector) return nullptr;
  TNode* from = Connector->FromNode();
  TNode* to = Connector->ToNode();
  if (from == this) return to;
  if (to == this) return from;
  return nullptr;
}
