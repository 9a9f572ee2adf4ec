#pragma once
// A small directed graph with events: nodes joined by connectors. Each node
// keeps the list of connector ends (sockets) attached to it, newest first,
// and hears through OnConnect / OnDisconnect when a connector is attached or
// detached, so that its owner can keep its own bookkeeping. The graph knows
// nothing of what owns the nodes and connectors.
//
// Ownership: a connector owns its two sockets, which sit in the end lists of
// the two nodes; a node owns only the head of its end list. Whoever created a
// connector frees it (freeing disconnects it first). Freeing a node
// disconnects every connector attached to it; the connectors themselves stay
// allocated, without ends, until their owners free them.
//
// Cost: an item may end tens of thousands of links, and its ends are asked
// for in loops by index. A node hears of every change to its end list, keeps
// its counts until the list changes, and remembers where the last look by
// index stopped, so counting and a walk by rising index take constant time a
// step. Disconnecting every end takes time in proportion to their number.

#include <cstdint>
#include <functional>
#include <memory>

class TNode;
class TConnector;

// Base of anything a node or a connector may name as its owner, so that the
// owner can be told apart by type (dynamic_cast) later on.
class TGraphOwner {
public:
  virtual ~TGraphOwner() = default;
};

// One entry of a node's end list. The head entry of a list carries the node;
// every other entry carries the connector whose end it is.
class TSocket {
public:
  TSocket() = default;
  // A socket leaves its list when it goes.
  ~TSocket() { Unlink(); }
  TSocket(const TSocket&) = delete;
  TSocket& operator=(const TSocket&) = delete;

  TSocket* Prev = nullptr;
  TSocket* Next = nullptr;
  TNode* Node = nullptr;            // set on the head entry only
  TConnector* Connector = nullptr;  // nil on the head entry

  // Links this socket into a list right after S. The list's node hears of
  // it.
  void InsertAfter(TSocket* S);
  // Takes this socket out of its list; its neighbours are joined, and the
  // list's node hears of it.
  void Unlink();
  // The head of the list this socket is in.
  TSocket* First();
  // The node of the list this socket is in (nil when not in a list).
  TNode* OwnerNode();

private:
  // The node of the list, taken from the entry this socket was inserted
  // after; nil after Unlink, or when that list had no node yet (OwnerNode
  // then walks to the head). Links are asked for their ends at every paint.
  TNode* FOwner = nullptr;
};

// Event of OnConnect and OnDisconnect: the node at the other end, the
// connector, and 0 when the receiving node is the connector's From end, 1
// when it is the To end.
using TNodeEvent = std::function<void(TNode* OtherNode, TConnector* Connector, int32_t EndIndex)>;

class TConnector {
public:
  TConnector() = default;
  // Disconnects first (with its events when it is still connected).
  virtual ~TConnector();
  TConnector(const TConnector&) = delete;
  TConnector& operator=(const TConnector&) = delete;

  // Joins FromNode to ToNode: a new socket right after each node's head
  // (FromNode first), then FromNode's OnConnect(ToNode, this, 0) and
  // ToNode's OnConnect(FromNode, this, 1). Nothing when the nodes are the
  // same, when either is nil, or when the connector is already connected.
  void Connect(TNode* FromNode, TNode* ToNode);
  // When connected: FromNode's OnDisconnect(ToNode, this, 0), then ToNode's
  // OnDisconnect(FromNode, this, 1), then both sockets are taken out and
  // freed. A handler that disconnects this same connector again does nothing;
  // one that raises is logged and the disconnection goes on (it runs while
  // nodes and connectors are freed, where nothing may raise).
  void Disconnect();
  // The node holding the From or To end; nil when not connected.
  TNode* FromNode() const;
  TNode* ToNode() const;
  bool Connected() const { return FromSocket != nullptr && ToSocket != nullptr; }
  // Exchanges the two ends; no event fires.
  void Reverse();

  std::unique_ptr<TSocket> FromSocket;
  std::unique_ptr<TSocket> ToSocket;
  // Not owned; the item framework keeps the link item here.
  TGraphOwner* Owner = nullptr;

private:
  bool FDisconnecting = false;
};

class TNode {
public:
  TNode();
  // Disconnects every attached connector (with events), then frees the head.
  virtual ~TNode();
  TNode(const TNode&) = delete;
  TNode& operator=(const TNode&) = delete;

  // A new socket right after the head (so the end list is newest first).
  // The caller owns it (a connector keeps its two sockets).
  std::unique_ptr<TSocket> AddSocket();
  int32_t ConnectorCount() const;
  // The connector of the I-th end (0 = newest); nil when out of range.
  TConnector* Connectors(int32_t I) const;
  // The same restricted to connectors whose From (Out) or To (In) node is
  // this node.
  int32_t OutCount() const;
  TConnector* OutConnectors(int32_t I) const;
  int32_t InCount() const;
  TConnector* InConnectors(int32_t I) const;
  // Disconnects every attached connector. The list of connectors is taken
  // first, and each is disconnected only while it is still attached here,
  // so handlers may disconnect (or free) other connectors safely.
  void DisconnectAll();
  // The other node of Connector seen from this one; nil when this node is
  // neither end.
  TNode* Neighbour(const TConnector* Connector) const;

  TNodeEvent OnConnect;
  TNodeEvent OnDisconnect;
  std::unique_ptr<TSocket> HeadSocket;
  // Not owned.
  TGraphOwner* Owner = nullptr;

private:
  friend class TSocket;
  friend class TConnector;
  // The ends a count or a look by index goes over: every entry, the From
  // ends, the To ends.
  enum TEnds : uint8_t { AnyEnd, FromEnd, ToEnd };
  // An entry of the end list came or went, or an end changed sides.
  void ListChanged(const TSocket* Leaving);
  int32_t Count(TEnds Which) const;
  TConnector* Nth(TEnds Which, int32_t I) const;

  // What the end list held when it last changed (FStamp counts the
  // changes): its counts, and where the last look by index stopped.
  struct TEndCache {
    uint64_t CountsStamp = ~uint64_t{0};
    int32_t Counts[3] = {};
    uint64_t CursorStamp = ~uint64_t{0};
    TEnds CursorEnds = AnyEnd;
    int32_t CursorIndex = 0;
    const TSocket* CursorAt = nullptr;
  };
  uint64_t FStamp = 0;
  mutable TEndCache FCache;
  // While DisconnectAll runs (nested ones too): the connectors it still has
  // to disconnect, each dropped as soon as its end leaves this list.
  struct TSweep;
  TSweep* FSweep = nullptr;
};
