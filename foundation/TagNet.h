#pragma once
// Tag nets: movable points ("tags") joined by weighted connectors, the
// editable meshes of the drafters and the board's base mesh. Besides the list
// and graph bookkeeping a net relaxes its points toward the weighted average
// of their neighbours, hit-tests tags and connectors at a zoom, moves, rotates
// and scales the selected tags from where a drag started, works out the area
// to repaint and maps itself from one rectangle onto another. Drawing is left
// to the owner through draw events.
//
// Ownership and storage: a net owns its tags. A tag the net makes itself
// (NewTag) and a connector it makes between two of its tags (Join) live in
// the net's own storage, blocks of many objects freed together, so a large
// mesh is made, walked and freed without one heap block per tag, connector
// or socket; the large blocks of a net that goes are kept (up to 64 MiB in
// the process) for the next large net, which then lies on pages the process
// already has. A tag made elsewhere and handed over (AddTag) is owned all
// the same. A connector joined with TTag::Connect is owned by the pair of
// tags it joins; either kind goes when either tag removes it or is
// destroyed.
// Each connector carries the two sockets that put it on its tags' lists.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "foundation/QueldeGeometry.h"

class TTag;
class TTagConnector;
class TTagNet;

// A draw event that many tags or connectors share: the function is held once
// and each holder keeps a counted reference to it, so that a large net does
// not hold a copy of it a tag (a holder is half a std::function's size).
// Set from any function and tested before the call, as a std::function is.
template <class Sig>
class TSharedEvent {
public:
  TSharedEvent() = default;
  TSharedEvent(std::nullptr_t) {}
  template <class F>
    requires(!std::is_same_v<std::decay_t<F>, TSharedEvent> && std::is_constructible_v<std::function<Sig>, F>)
  TSharedEvent(F&& Fn) {
    std::function<Sig> f(std::forward<F>(Fn));
    if (f) FFn = std::make_shared<const std::function<Sig>>(std::move(f));
  }
  explicit operator bool() const { return FFn != nullptr; }
  template <class... A>
  void operator()(A&&... Args) const {
    (*FFn)(std::forward<A>(Args)...);
  }

private:
  std::shared_ptr<const std::function<Sig>> FFn;
};

// One entry of a tag's connector list; each connector has one socket on each
// of its two tags (both on the same tag for a connector from a tag to
// itself). The list starts at the tag's HeadSocket, newest first.
class TTagSocket {
public:
  TTagSocket() = default;
  TTagSocket(const TTagSocket&) = delete;
  TTagSocket& operator=(const TTagSocket&) = delete;

  TTagSocket* Prev = nullptr;
  TTagSocket* Next = nullptr;
  TTagConnector* Connector = nullptr;  // nil on a head socket
};

// A connector's name: empty on nearly every connector, so that it takes one
// pointer there; assigned and read as a string.
class TTagName {
public:
  TTagName() = default;
  TTagName(const TTagName& Other) { *this = Other.Str(); }
  TTagName& operator=(const TTagName& Other) { return *this = Other.Str(); }
  TTagName& operator=(std::string_view S) {
    if (S.empty()) FText.reset();
    else FText = std::make_unique<std::string>(S);
    return *this;
  }
  const std::string& Str() const;
  operator const std::string&() const { return Str(); }
  bool empty() const { return !FText; }

private:
  std::unique_ptr<std::string> FText;  // nil while empty
};

class TTagConnector {
public:
  using TDrawEvent = TSharedEvent<void(TTagConnector* Sender, const TPointF& P1, const TPointF& P2)>;

  TTagConnector() = default;
  TTagConnector(const TTagConnector&) = delete;
  TTagConnector& operator=(const TTagConnector&) = delete;
  virtual ~TTagConnector() = default;

  TDrawEvent OnDraw;
  // Set when it is joined and left so: a connector whose ends changed
  // afterwards would stay on lists it no longer belongs to.
  TTag* TagA = nullptr;  // not owned
  TTag* TagB = nullptr;  // not owned
  int32_t Width = 3;     // hit distance in screen pixels; 0 or less: never hit
  float Weight = 1.0f;   // pull in relaxation
  int32_t Kind = 1;      // drawing style chosen by the owner
  int32_t Axis = 0;      // 0 same Y, 1 same X, 2 diagonal (set by the owner)
  TTagName Name;

  // OnDraw (Self, TagA.Pos, TagB.Pos) when assigned and both tags are set.
  virtual void Draw();

private:
  friend class TTag;
  friend class TTagNet;
  // Its sockets on TagA's and TagB's lists.
  TTagSocket FSocketA, FSocketB;
  // Made in the storage of the net that holds both its tags (which keep
  // their net until the connector is gone); else on the heap.
  bool FStored = false;
  // Set while a net takes itself apart, once one of its sockets is passed.
  bool FPassed = false;
};

class TTag {
public:
  using TDrawEvent = TSharedEvent<void(TTag* Sender, const TPointF& P, float Alpha)>;

  TTag() = default;
  TTag(const TTag&) = delete;
  TTag& operator=(const TTag&) = delete;
  // Removes every connector of the tag from both its ends.
  virtual ~TTag();

  TTag* Prev = nullptr;
  TTag* Next = nullptr;        // the next tag of the net's list
  TDrawEvent OnDraw;
  TPointF Pos;
  TPointF SnapshotPos;         // position at the start of a relaxation round
  TPointF StartPos;            // position at the start of a drag
  TPointF Slot1, Slot2;        // positions stored for repaint areas
  TTagSocket HeadSocket;       // the connector list starts at its Next
  int32_t Radius = 4;          // hit radius in screen pixels; 0 or less: never hit
  int32_t Id = 1;              // kFixedId: never moved by the drag operations
  uint16_t Column = 0, Row = 0;
  bool Moved1 = false, Moved2 = false;
  bool Selected = false;       // moved by drags, skipped by relaxation
  bool KeepSelected = false;
  bool OwnerFlag = false;
  bool OwnerFlag1 = true;
  bool OwnerFlag2 = false;
  bool Settled = false;        // result of the last Relax

  static constexpr int32_t kFixedId = 7;

  // Joins this tag (TagA) to Other (TagB) with the connector, which the two
  // tags then own; a socket goes right after each tag's head socket. Returns
  // the connector; with no Other nothing is joined and nil comes back.
  TTagConnector* Connect(std::unique_ptr<TTagConnector> Connector, TTag* Other);
  int32_t ConnectorCount() const;
  // The I-th connector, newest first; nil out of range.
  TTagConnector* ConnectorAt(int32_t I) const;
  // This tag's socket whose connector joins it and Other, either way round.
  TTagSocket* FindSocketTo(const TTag* Other) const;
  // When this tag is an end of the socket's connector: takes the connector's
  // sockets out of both tags' lists and frees the connector.
  void RemoveConnector(TTagSocket* Socket);
  void DisconnectAll();
  // The connector's other tag; nil when this tag is not one of its ends.
  TTag* OtherEnd(const TTagConnector* Connector) const;
  // Bounds of Pos and the neighbours' positions, grown by 1.
  void GetNeighbourBoundsF(TRectF& R) const;
  // Sets the moved flag of slot 1 or 2 on every neighbour.
  void MarkNeighbours(int32_t Slot);
  // Slot 1 or 2 := Pos, its moved flag cleared.
  void StorePosition(int32_t Slot);
  void SaveStartPosition() { StartPos = Pos; }
  void Snapshot() { SnapshotPos = Pos; }

  // OnDraw (Self, Pos, 1.0) when assigned.
  virtual void Draw();
  // One smoothing step against the neighbours' snapshots.
  virtual void Relax();

private:
  friend class TTagNet;
  // Slot 1 or 2 as its position and moved flag; false for other numbers.
  bool SlotOf(int32_t Slot, TPointF*& P, bool*& Moved);
  // Sets C's ends to A and B and puts a socket of it right after each
  // tag's head socket.
  static TTagConnector* Attach(TTagConnector* C, TTag* A, TTag* B);
  // Made in FNet's storage (else on the heap).
  bool FStored = false;
  // The net whose list holds the tag; nil while it is in none (cleared when
  // the net lets it go, after its connectors are gone).
  TTagNet* FNet = nullptr;
};


// A regular grid of a net's tags, [column][row] (the face mesh's grid, which
// the board's mesh warp reads); the tags belong to their net.
using TTagGrid = std::vector<std::vector<TTag*>>;

class TTagNet {
public:
  TTagNet();
  TTagNet(const TTagNet&) = delete;
  TTagNet& operator=(const TTagNet&) = delete;
  ~TTagNet();

  // Sentinel, never part of the data; made with the first tag linked in
  // (most items carry a net that never holds one).
  std::unique_ptr<TTag> Head;
  bool Settled = false;        // result of the last Relax

  // The first tag (newest first) or nil; walk on with Tag->Next.
  TTag* First() const { return Head ? Head->Next : nullptr; }
  // How many tags the net holds.
  size_t Count() const { return FCount; }
  // Inserts the tag right after the sentinel; the net owns it.
  TTag* AddTag(std::unique_ptr<TTag> Tag);
  // A new tag in the net's own storage, inserted as AddTag inserts.
  TTag* NewTag();
  // A new connector in the net's own storage joining A (TagA) to B (TagB)
  // as TTag::Connect joins; nil unless both tags are in this net.
  TTagConnector* Join(TTag* A, TTag* B);
  // Room in the net's storage for so many more tags and connectors, each
  // kind in one block.
  void Reserve(size_t Tags, size_t Connectors);
  // Takes the tag out of the net and frees it with its connectors; a tag of
  // another net, or of none, is left alone.
  void RemoveTag(TTag* Tag);
  // Frees every tag and connector of the net at once (a connector to a tag
  // outside the net is taken off that tag's list first).
  void Clear();
  // Bounds of all positions; (100000, 100000, -100000, -100000) when empty.
  void GetBoundsF(TRectF& R) const;
  // The nearest tag to P within its Radius / Scale; nil when none.
  TTag* FindTagAt(const TPointF& P, double Scale) const;
  // The nearest connector whose segment passes within Width / Scale of P.
  TTagConnector* FindConnectorAt(const TPointF& P, double Scale) const;
  // Every connector, then every tag.
  void DrawAll();
  void SnapshotAll();
  void StorePositions(int32_t Slot);
  void SaveStartPositions();
  // Every position rounded to whole numbers (halves to even).
  void RoundPositions();
  // N rounds of Jacobi smoothing of the unselected tags.
  void Relax(int32_t N);
  // The area to repaint for tags that moved since StorePositions (Slot).
  void GetMovedRect(int32_t Slot, TRect& R);
  void MoveSelected(float DX, float DY);
  TTag* FindTagById(int32_t Id) const;
  // Rotates and scales the selected tags around C by the drag from P1 to P2.
  void RotateScaleSelected(const TPointF& C, const TPointF& P1, const TPointF& P2);
  // Maps every tag from the rectangle From onto To (scaled by the ratio of
  // the widths). Nothing happens when that ratio or an offset is not finite.
  void MapRect(const TRectF& From, const TRectF& To);
  // Shifts every tag by To's corner minus From's, then scales it about the
  // origin by the ratio of the widths; the same guard as MapRect.
  void ScaleFrom(const TRectF& From, const TRectF& To);

  // Frees the large blocks that nets gave up and the process keeps for the
  // next large net (see TTagNet.cpp).
  static void FreeSpareBlocks();

  // Calls Fn for every tag, newest first.
  template <typename F>
  void ForEach(F&& Fn) const {
    for (TTag* t = First(); t; t = t->Next) Fn(t);
  }

private:
  friend class TTag;
  struct TStorage;
  // Links a tag in right after the sentinel.
  TTag* Link(TTag* Tag);
  // Frees a tag or a connector that is on no list any more, wherever it lives.
  void Dispose(TTag* Tag);
  static void Dispose(TTagConnector* Connector);
  TStorage& Storage();
  // The net has no tag left: its storage goes when nothing lies there.
  void Emptied();

  size_t FCount = 0;
  std::unique_ptr<TStorage> FStorage;  // made with the first tag or connector made here
  // Every tag and connector of the net is in its storage, so that Clear
  // frees the storage whole without walking a list; false from the first
  // tag handed over or connector joined by TTag::Connect until the net is
  // empty again.
  bool FStoredOnly = true;
};
