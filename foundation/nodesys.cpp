#include "foundation/nodesys.h"

#include <exception>
#include <string>
#include <vector>

#include "foundation/QldIoLog.h"

// ---- TSocket --------------------------------------------------------------------

void TSocket::InsertAfter(TSocket* S) {
  FOwner = S->Node ? S->Node : S->FOwner;
  Prev = S;
  Next = S->Next;
  if (Next) Next->Prev = this;
  S->Next = this;
}

void TSocket::Unlink() {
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

void TConnector::Reverse() { std::swap(FromSocket, ToSocket); }

// ---- TNode ----------------------------------------------------------------------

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

namespace {

enum class TEnds { Any, From, To };

bool IsEnd(const TSocket* S, TEnds Which) {
  switch (Which) {
    case TEnds::Any: return true;
    case TEnds::From: return S->Connector && S->Connector->FromSocket.get() == S;
    case TEnds::To: return S->Connector && S->Connector->ToSocket.get() == S;
  }
  return false;
}

int32_t CountEnds(const TSocket* Head, TEnds Which) {
  int32_t n = 0;
  for (const TSocket* s = Head->Next; s; s = s->Next)
    if (IsEnd(s, Which)) ++n;
  return n;
}

TConnector* NthEnd(const TSocket* Head, TEnds Which, int32_t I) {
  if (I < 0) return nullptr;
  for (const TSocket* s = Head->Next; s; s = s->Next)
    if (IsEnd(s, Which) && I-- == 0) return s->Connector;
  return nullptr;
}

} // namespace

int32_t TNode::ConnectorCount() const { return CountEnds(HeadSocket.get(), TEnds::Any); }
TConnector* TNode::Connectors(int32_t I) const { return NthEnd(HeadSocket.get(), TEnds::Any, I); }
int32_t TNode::OutCount() const { return CountEnds(HeadSocket.get(), TEnds::From); }
TConnector* TNode::OutConnectors(int32_t I) const { return NthEnd(HeadSocket.get(), TEnds::From, I); }
int32_t TNode::InCount() const { return CountEnds(HeadSocket.get(), TEnds::To); }
TConnector* TNode::InConnectors(int32_t I) const { return NthEnd(HeadSocket.get(), TEnds::To, I); }

bool TNode::Attached(const TConnector* C) const {
  for (TSocket* s = HeadSocket->Next; s; s = s->Next)
    if (s->Connector == C) return true;
  return false;
}

void TNode::DisconnectAll() {
  std::vector<TConnector*> snapshot;
  for (TSocket* s = HeadSocket->Next; s; s = s->Next)
    if (s->Connector) snapshot.push_back(s->Connector);
  // Only pointers still found in the end list are followed: a handler may
  // have disconnected or even freed a later connector of the snapshot.
  for (TConnector* c : snapshot)
    if (Attached(c)) c->Disconnect();
}

TNode* TNode::Neighbour(const TConnector* Connector) const {
  if (!Connector) return nullptr;
  TNode* from = Connector->FromNode();
  TNode* to = Connector->ToNode();
  if (from == this) return to;
  if (to == this) return from;
  return nullptr;
}
