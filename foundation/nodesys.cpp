#include "foundation/nodesys.h"

#include <vector>

// ---- TSocket --------------------------------------------------------------------

void TSocket::InsertAfter(TSocket* S) {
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
}

TSocket* TSocket::First() {
  TSocket* s = this;
  while (s->Prev) s = s->Prev;
  return s;
}

TNode* TSocket::OwnerNode() { return First()->Node; }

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

void TConnector::Disconnect() {
  if (Disconnecting_) return;
  Disconnecting_ = true;
  if (FromSocket && ToSocket) {
    TNode* from = FromNode();
    TNode* to = ToNode();
    if (from->OnDisconnect) from->OnDisconnect(to, this, 0);
    if (to->OnDisconnect) to->OnDisconnect(from, this, 1);
  }
  if (FromSocket) {
    FromSocket->Unlink();
    FromSocket.reset();
  }
  if (ToSocket) {
    ToSocket->Unlink();
    ToSocket.reset();
  }
  Disconnecting_ = false;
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

int32_t TNode::ConnectorCount() const {
  int32_t n = 0;
  for (TSocket* s = HeadSocket->Next; s; s = s->Next) ++n;
  return n;
}

TConnector* TNode::Connectors(int32_t I) const {
  if (I < 0) return nullptr;
  for (TSocket* s = HeadSocket->Next; s; s = s->Next)
    if (I-- == 0) return s->Connector;
  return nullptr;
}

int32_t TNode::OutCount() const {
  int32_t n = 0;
  for (TSocket* s = HeadSocket->Next; s; s = s->Next)
    if (s->Connector && s->Connector->FromSocket.get() == s) ++n;
  return n;
}

TConnector* TNode::OutConnectors(int32_t I) const {
  if (I < 0) return nullptr;
  for (TSocket* s = HeadSocket->Next; s; s = s->Next)
    if (s->Connector && s->Connector->FromSocket.get() == s && I-- == 0) return s->Connector;
  return nullptr;
}

int32_t TNode::InCount() const {
  int32_t n = 0;
  for (TSocket* s = HeadSocket->Next; s; s = s->Next)
    if (s->Connector && s->Connector->ToSocket.get() == s) ++n;
  return n;
}

TConnector* TNode::InConnectors(int32_t I) const {
  if (I < 0) return nullptr;
  for (TSocket* s = HeadSocket->Next; s; s = s->Next)
    if (s->Connector && s->Connector->ToSocket.get() == s && I-- == 0) return s->Connector;
  return nullptr;
}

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
