#include "foundation/TagNet.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include <sys/mman.h>

#include "foundation/Low.h"

namespace {

// Takes the socket out of its list; one on no list stays as it is.
void Unlink(TTagSocket* S) {
  if (!S->Prev) return;
  S->Prev->Next = S->Next;
  if (S->Next) S->Next->Prev = S->Prev;
  S->Prev = S->Next = nullptr;
}

// Puts the socket right after Head.
void LinkAfter(TTagSocket* Head, TTagSocket* S) {
  S->Prev = Head;
  S->Next = Head->Next;
  if (S->Next) S->Next->Prev = S;
  Head->Next = S;
}

constexpr size_t kHugePage = size_t{2} << 20;

// Large blocks (whole huge pages) that nets freed, kept for the next large
// block a net makes, up to kCap bytes: a mesh made again, or read in place
// of another, then lies on pages the process already has instead of fresh
// ones the system must clear first. Kept blocks are marked free to the
// system, which takes their pages back when it runs short (they read as
// zeros then, and are cleared once more on their next use). Shared by every
// net of the process, so guarded by a lock.
class TSpareBlocks {
public:
  // The smallest kept block of Bytes up to twice Bytes, taken out, its
  // length in Bytes; nil when none is kept.
  static std::byte* Take(size_t& Bytes) {
    TSpareBlocks& s = The();
    const std::lock_guard<std::mutex> lock(s.FLock);
    size_t best = s.FBlocks.size();
    for (size_t i = 0; i < s.FBlocks.size(); ++i) {
      const size_t b = s.FBlocks[i].Bytes;
      if (b >= Bytes && b / 2 <= Bytes && (best == s.FBlocks.size() || b < s.FBlocks[best].Bytes)) best = i;
    }
    if (best == s.FBlocks.size()) return nullptr;
    const TKept k = s.FBlocks[best];
    s.FBlocks.erase(s.FBlocks.begin() + static_cast<std::ptrdiff_t>(best));
    s.FBytes -= k.Bytes;
    Bytes = k.Bytes;
    return k.P;
  }
  // Keeps a block made for a net; the oldest kept blocks are freed where
  // the kept bytes would pass kCap, this one where it alone would.
  static void Give(std::byte* P, size_t Bytes) {
    TSpareBlocks& s = The();
    std::vector<TKept> freed;
    {
      const std::lock_guard<std::mutex> lock(s.FLock);
      if (Bytes > kCap) {
        freed.push_back({P, Bytes});
      } else {
        while (s.FBytes + Bytes > kCap) {
          freed.push_back(s.FBlocks.front());
          s.FBytes -= s.FBlocks.front().Bytes;
          s.FBlocks.erase(s.FBlocks.begin());
        }
        madvise(P, Bytes, MADV_FREE);
        s.FBlocks.push_back({P, Bytes});
        s.FBytes += Bytes;
      }
    }
    Release(freed);
  }
  // Frees every kept block.
  static void FreeAll() {
    TSpareBlocks& s = The();
    std::vector<TKept> freed;
    {
      const std::lock_guard<std::mutex> lock(s.FLock);
      freed.swap(s.FBlocks);
      s.FBytes = 0;
    }
    Release(freed);
  }

private:
  struct TKept {
    std::byte* P;
    size_t Bytes;
  };
  static void Release(const std::vector<TKept>& Blocks) {
    for (const TKept& k : Blocks) ::operator delete(k.P, std::align_val_t{kHugePage});
  }
  static constexpr size_t kCap = size_t{64} << 20;
  // Never destroyed, so that nets destroyed late at exit can still give
  // their blocks back.
  static TSpareBlocks& The() {
    static TSpareBlocks* const s = new TSpareBlocks;
    return *s;
  }
  std::mutex FLock;
  std::vector<TKept> FBlocks;  // oldest first
  size_t FBytes = 0;
};

// Objects of one type in blocks, each block many objects long; a freed
// object's place is taken by the next one made. The objects still there
// when the store goes are destroyed with it.
template <class T>
class TBlockStore {
public:
  TBlockStore() = default;
  TBlockStore(const TBlockStore&) = delete;
  TBlockStore& operator=(const TBlockStore&) = delete;
  ~TBlockStore() {
    DestroyAll([](T*) {});
  }

  T* Make() {
    void* p = FFree;
    if (p) {
      FFree = static_cast<TFreeSlot*>(p)->Next;
    } else {
      if (FBlocks.empty() || FBlocks.back().Used == FBlocks.back().Capacity) Grow(0);
      TBlock& b = FBlocks.back();
      p = b.Bytes.get() + b.Used++ * sizeof(T);
    }
    // Default-initialised: each member has its own initialiser, so the
    // place is not cleared to zeros first (a large net's worth of bytes).
    T* object = ::new (p) T;
    ++FLive;
    return object;
  }
  void Free(T* Object) {
    Object->T::~T();
    FFree = ::new (static_cast<void*>(Object)) TFreeSlot{FFree};
    --FLive;
  }
  size_t Live() const { return FLive; }
  // Room for N more objects in one block.
  void Reserve(size_t N) {
    if (FBlocks.empty() || FBlocks.back().Capacity - FBlocks.back().Used < N) Grow(N);
  }
  // Prepare (Object), then its destructor, for every object there, block
  // by block in the order they lie; then the blocks go.
  template <class F>
  void DestroyAll(F&& Prepare) {
    std::vector<const void*> freed;
    if (FLive == 0) FBlocks.clear();  // nothing to destroy
    if (FFree && !FBlocks.empty()) {
      for (const void* p = FFree; p; p = static_cast<const TFreeSlot*>(p)->Next) freed.push_back(p);
      std::sort(freed.begin(), freed.end(), std::less<const void*>());
    }
    for (TBlock& b : FBlocks)
      for (size_t i = 0; i < b.Used; ++i) {
        std::byte* p = b.Bytes.get() + i * sizeof(T);
        if (!freed.empty() && std::binary_search(freed.begin(), freed.end(), p, std::less<const void*>())) continue;
        T* object = std::launder(reinterpret_cast<T*>(p));
        Prepare(object);
        object->T::~T();
      }
    FBlocks.clear();
    FFree = nullptr;
    FLive = 0;
  }

private:
  struct TFreeSlot {
    void* Next;
  };
  // A block of Bytes. One of many pages is laid on whole huge pages where
  // the system gives them, so that the first touch of a large net costs a
  // few page faults instead of thousands; such a block goes to the spare
  // blocks when it is freed.
  struct TBlockFree {
    size_t Huge = 0;  // the whole length of a block on huge pages; 0 for another
    void operator()(std::byte* P) const {
      if (Huge) TSpareBlocks::Give(P, Huge);
      else delete[] P;
    }
  };
  static std::unique_ptr<std::byte[], TBlockFree> NewBlock(size_t& Bytes) {
    if (Bytes < kHugePage) return {new std::byte[Bytes], TBlockFree{0}};
    size_t whole = (Bytes + kHugePage - 1) / kHugePage * kHugePage;
    std::byte* p = TSpareBlocks::Take(whole);
    if (!p) {
      p = static_cast<std::byte*>(::operator new(whole, std::align_val_t{kHugePage}));
      madvise(p, whole, MADV_HUGEPAGE);  // a hint: without it the pages come one by one
    }
    Bytes = whole;
    return {p, TBlockFree{whole}};
  }
  struct TBlock {
    std::unique_ptr<std::byte[], TBlockFree> Bytes;
    size_t Capacity = 0, Used = 0;
  };
  static_assert(sizeof(T) >= sizeof(TFreeSlot) && alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
  static constexpr size_t kFirst = 16, kLargest = 8192;

  // A new block for at least N objects: twice the last one, from kFirst up
  // to kLargest.
  void Grow(size_t N) {
    const size_t next = FBlocks.empty() ? kFirst : std::min(FBlocks.back().Capacity * 2, kLargest);
    N = std::max(N, next);
    if (N > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
    size_t bytes = N * sizeof(T);
    auto block = NewBlock(bytes);
    FBlocks.push_back(TBlock{std::move(block), bytes / sizeof(T), 0});
  }

  std::vector<TBlock> FBlocks;
  void* FFree = nullptr;
  size_t FLive = 0;
};

} // namespace

struct TTagNet::TStorage {
  TBlockStore<TTag> Tags;
  TBlockStore<TTagConnector> Connectors;
  bool Empty() const { return Tags.Live() == 0 && Connectors.Live() == 0; }
};

// ---- Connectors ---------------------------------------------------------------

const std::string& TTagName::Str() const {
  static const std::string empty;
  return FText ? *FText : empty;
}

void TTagConnector::Draw() {
  if (OnDraw && TagA && TagB) OnDraw(this, TagA->Pos, TagB->Pos);
}

// ---- Tags ---------------------------------------------------------------------

TTag::~TTag() { DisconnectAll(); }

TTagConnector* TTag::Attach(TTagConnector* C, TTag* A, TTag* B) {
  C->TagA = A;
  C->TagB = B;
  C->FSocketA.Connector = C->FSocketB.Connector = C;
  LinkAfter(&A->HeadSocket, &C->FSocketA);
  LinkAfter(&B->HeadSocket, &C->FSocketB);
  return C;
}

TTagConnector* TTag::Connect(std::unique_ptr<TTagConnector> Connector, TTag* Other) {
  if (!Connector || !Other) return nullptr;
  for (TTag* end : {this, Other})
    if (end->FNet) end->FNet->FStoredOnly = false;
  return Attach(Connector.release(), this, Other);
}

int32_t TTag::ConnectorCount() const {
  int32_t n = 0;
  for (const TTagSocket* s = HeadSocket.Next; s; s = s->Next) ++n;
  return n;
}

TTagConnector* TTag::ConnectorAt(int32_t I) const {
  if (I < 0) return nullptr;
  for (const TTagSocket* s = HeadSocket.Next; s; s = s->Next)
    if (I-- == 0) return s->Connector;
  return nullptr;
}

TTagSocket* TTag::FindSocketTo(const TTag* Other) const {
  for (TTagSocket* s = HeadSocket.Next; s; s = s->Next) {
    const TTagConnector* c = s->Connector;
    if (c && ((c->TagA == this && c->TagB == Other) || (c->TagA == Other && c->TagB == this))) return s;
  }
  return nullptr;
}

void TTag::RemoveConnector(TTagSocket* Socket) {
  if (!Socket || !Socket->Prev) return;
  TTagConnector* c = Socket->Connector;
  if (!OtherEnd(c)) return;
  // Both of the connector's own sockets go, so that of two connectors
  // between the same tags the right one goes.
  Unlink(&c->FSocketA);
  Unlink(&c->FSocketB);
  TTagNet::Dispose(c);
}

void TTag::DisconnectAll() {
  // Sockets of connectors this tag is no end of stay on the list; `keep`
  // only ever stands on such a socket or on the head.
  TTagSocket* keep = &HeadSocket;
  while (TTagSocket* s = keep->Next) {
    if (OtherEnd(s->Connector)) RemoveConnector(s);
    else keep = s;
  }
}

TTag* TTag::OtherEnd(const TTagConnector* Connector) const {
  if (!Connector) return nullptr;
  if (Connector->TagA == this) return Connector->TagB;
  if (Connector->TagB == this) return Connector->TagA;
  return nullptr;
}

void TTag::GetNeighbourBoundsF(TRectF& R) const {
  float l = static_cast<float>(Pos.X), t = static_cast<float>(Pos.Y), r = l, b = t;
  for (const TTagSocket* s = HeadSocket.Next; s; s = s->Next) {
    const TTag* o = OtherEnd(s->Connector);
    if (!o) continue;
    const float x = static_cast<float>(o->Pos.X), y = static_cast<float>(o->Pos.Y);
    l = std::min(l, x);
    t = std::min(t, y);
    r = std::max(r, x);
    b = std::max(b, y);
  }
  R = TRectF{l - 1.0f, t - 1.0f, r + 1.0f, b + 1.0f};
}

bool TTag::SlotOf(int32_t Slot, TPointF*& P, bool*& Moved) {
  if (Slot == 1) {
    P = &Slot1;
    Moved = &Moved1;
  } else if (Slot == 2) {
    P = &Slot2;
    Moved = &Moved2;
  } else {
    return false;
  }
  return true;
}

void TTag::MarkNeighbours(int32_t Slot) {
  for (TTagSocket* s = HeadSocket.Next; s; s = s->Next) {
    TTag* o = OtherEnd(s->Connector);
    TPointF* p;
    bool* moved;
    if (o && o->SlotOf(Slot, p, moved)) *moved = true;
  }
}

void TTag::StorePosition(int32_t Slot) {
  TPointF* p;
  bool* moved;
  if (!SlotOf(Slot, p, moved)) return;
  *p = Pos;
  *moved = false;
}

void TTag::Draw() {
  if (OnDraw) OnDraw(this, Pos, 1.0f);
}

void TTag::Relax() {
  const float sx = static_cast<float>(SnapshotPos.X), sy = static_cast<float>(SnapshotPos.Y);
  float w = 0, dx = 0, dy = 0;
  for (const TTagSocket* s = HeadSocket.Next; s; s = s->Next) {
    const TTag* o = OtherEnd(s->Connector);
    if (!o) continue;
    const float cw = s->Connector->Weight;
    w += cw;
    dx += cw * (static_cast<float>(o->SnapshotPos.X) - sx);
    dy += cw * (static_cast<float>(o->SnapshotPos.Y) - sy);
  }
  // Only a positive total pull moves the tag; a total of -1 would divide by 0.
  if (!(w > 0)) {
    Settled = false;
    return;
  }
  const float stepX = dx / (w + 1.0f), stepY = dy / (w + 1.0f);
  Pos = TPointF{sx + stepX, sy + stepY};
  Settled = std::fabs(stepX) < 0.01 && std::fabs(stepY) < 0.01;
}

// ---- Nets ---------------------------------------------------------------------

void TTagNet::FreeSpareBlocks() { TSpareBlocks::FreeAll(); }

TTagNet::TTagNet() = default;

TTagNet::~TTagNet() { Clear(); }

TTagNet::TStorage& TTagNet::Storage() {
  if (!FStorage) FStorage = std::make_unique<TStorage>();
  return *FStorage;
}

TTag* TTagNet::Link(TTag* Tag) {
  if (!Head) Head = std::make_unique<TTag>();
  TTag* head = Head.get();
  Tag->Prev = head;
  Tag->Next = head->Next;
  if (Tag->Next) Tag->Next->Prev = Tag;
  head->Next = Tag;
  Tag->FNet = this;
  ++FCount;
  return Tag;
}

TTag* TTagNet::AddTag(std::unique_ptr<TTag> Tag) {
  if (!Tag) return nullptr;
  FStoredOnly = false;
  return Link(Tag.release());
}

TTag* TTagNet::NewTag() {
  TTag* t = Storage().Tags.Make();
  t->FStored = true;
  return Link(t);
}

TTagConnector* TTagNet::Join(TTag* A, TTag* B) {
  if (!A || !B || A->FNet != this || B->FNet != this) return nullptr;
  TTagConnector* c = Storage().Connectors.Make();
  c->FStored = true;
  return TTag::Attach(c, A, B);
}

void TTagNet::Reserve(size_t Tags, size_t Connectors) {
  TStorage& s = Storage();
  s.Tags.Reserve(Tags);
  s.Connectors.Reserve(Connectors);
}

void TTagNet::Dispose(TTagConnector* Connector) {
  if (!Connector->FStored) {
    delete Connector;
    return;
  }
  // Both its tags were in the net that made it, and a tag leaves its net
  // only once its connectors are gone: at least one end is still there.
  TTagNet* net = Connector->TagA->FNet ? Connector->TagA->FNet : Connector->TagB->FNet;
  net->FStorage->Connectors.Free(Connector);
}

void TTagNet::Dispose(TTag* Tag) {
  // Its connectors go with it, from both their ends (~TTag).
  if (Tag->FStored) FStorage->Tags.Free(Tag);
  else delete Tag;
}

void TTagNet::RemoveTag(TTag* Tag) {
  if (!Tag || Tag->FNet != this) return;
  Tag->Prev->Next = Tag->Next;
  if (Tag->Next) Tag->Next->Prev = Tag->Prev;
  Tag->Prev = Tag->Next = nullptr;
  // Its connectors go while it is still in the net (a stored one finds its
  // storage through its ends).
  Tag->DisconnectAll();
  Tag->FNet = nullptr;
  --FCount;
  Dispose(Tag);
  if (FCount == 0) Emptied();
}

void TTagNet::Emptied() {
  if (FStorage && FStorage->Empty()) FStorage.reset();
  FStoredOnly = true;
}

void TTagNet::Clear() {
  if (FStoredOnly) {
    // Every tag and connector lies in the storage and names only those
    // there: each kind is destroyed where it lies, without a list.
    if (FStorage) {
      FStorage->Connectors.DestroyAll([](TTagConnector*) {});
      FStorage->Tags.DestroyAll([](TTag* T) { T->HeadSocket.Next = nullptr; });
    }
    if (Head) Head->Next = nullptr;
    FCount = 0;
    Emptied();
    return;
  }
  // Everything goes, so nothing is taken off a list of this net: each
  // connector is freed once both its sockets are passed (a connector to a
  // tag of no net or another one at once, off that tag's list first), then
  // every tag.
  for (TTag* t = First(); t; t = t->Next) {
    TTagSocket* s = t->HeadSocket.Next;
    t->HeadSocket.Next = nullptr;
    while (s) {
      TTagSocket* next = s->Next;
      TTagConnector* c = s->Connector;
      if (const TTag* o = t->OtherEnd(c)) {
        if (o->FNet != this) {
          Unlink(s == &c->FSocketA ? &c->FSocketB : &c->FSocketA);
          Dispose(c);
        } else if (c->FPassed) {
          Dispose(c);
        } else {
          c->FPassed = true;
        }
      }
      s = next;
    }
  }
  for (TTag* t = First(); t;) {
    TTag* next = t->Next;
    t->Prev = t->Next = nullptr;
    t->FNet = nullptr;
    Dispose(t);
    t = next;
  }
  if (Head) Head->Next = nullptr;
  FCount = 0;
  Emptied();
}

void TTagNet::GetBoundsF(TRectF& R) const {
  if (!First()) {
    R = TRectF{100000, 100000, -100000, -100000};
    return;
  }
  float l = static_cast<float>(First()->Pos.X), t = static_cast<float>(First()->Pos.Y), r = l, b = t;
  ForEach([&](const TTag* tag) {
    const float x = static_cast<float>(tag->Pos.X), y = static_cast<float>(tag->Pos.Y);
    l = std::min(l, x);
    t = std::min(t, y);
    r = std::max(r, x);
    b = std::max(b, y);
  });
  R = TRectF{l, t, r, b};
}

TTag* TTagNet::FindTagAt(const TPointF& P, double Scale) const {
  TTag* found = nullptr;
  float best = 10000;
  ForEach([&](TTag* t) {
    if (t->Radius <= 0) return;
    const float d = static_cast<float>(QueldeLow::DistancePF(P, t->Pos));
    if (d < t->Radius / Scale && d < best) {
      best = d;
      found = t;
    }
  });
  return found;
}

TTagConnector* TTagNet::FindConnectorAt(const TPointF& P, double Scale) const {
  TTagConnector* found = nullptr;
  float best = 10000;
  ForEach([&](TTag* t) {
    for (TTagSocket* s = t->HeadSocket.Next; s; s = s->Next) {
      TTagConnector* c = s->Connector;
      if (!c || c->TagA != t || !c->TagB || c->Width <= 0) continue;
      TPointF foot;
      if (!QueldeLow::PerpendicularFoot(P, t->Pos, c->TagB->Pos, foot)) continue;
      const float d = static_cast<float>(QueldeLow::DistancePF(P, foot));
      if (d < c->Width / Scale && d < best) {
        best = d;
        found = c;
      }
    }
  });
  return found;
}

void TTagNet::DrawAll() {
  ForEach([](TTag* t) {
    for (TTagSocket* s = t->HeadSocket.Next; s; s = s->Next)
      if (s->Connector && s->Connector->TagA == t) s->Connector->Draw();
  });
  ForEach([](TTag* t) { t->Draw(); });
}

void TTagNet::SnapshotAll() {
  ForEach([](TTag* t) { t->Snapshot(); });
}

void TTagNet::StorePositions(int32_t Slot) {
  ForEach([Slot](TTag* t) { t->StorePosition(Slot); });
}

void TTagNet::SaveStartPositions() {
  ForEach([](TTag* t) { t->SaveStartPosition(); });
}

void TTagNet::RoundPositions() {
  ForEach([](TTag* t) { t->Pos = TPointF{std::nearbyint(t->Pos.X), std::nearbyint(t->Pos.Y)}; });
}

void TTagNet::Relax(int32_t N) {
  bool settled = true;
  for (int32_t round = 0; round < N; ++round) {
    SnapshotAll();
    ForEach([&](TTag* t) {
      if (t->Selected) return;
      t->Relax();
      if (!t->Settled) settled = false;
    });
  }
  Settled = settled;
}

void TTagNet::GetMovedRect(int32_t Slot, TRect& R) {
  ForEach([Slot](TTag* t) {
    TPointF* p;
    bool* moved;
    if (!t->SlotOf(Slot, p, moved)) return;
    if (std::fabs(t->Pos.X - p->X) > 0.01 || std::fabs(t->Pos.Y - p->Y) > 0.01) {
      *moved = true;
      t->MarkNeighbours(Slot);
    }
  });
  // The maxima start at 0, so the rectangle always reaches the origin's
  // right and bottom; callers rely on that corner staying covered.
  double minX = 100000, minY = 100000, maxX = 0, maxY = 0;
  bool any = false;
  ForEach([&](TTag* t) {
    TPointF* p;
    bool* moved;
    if (!t->SlotOf(Slot, p, moved) || !*moved) return;
    any = true;
    for (const TPointF& q : {t->Pos, *p}) {
      minX = std::min(minX, q.X);
      minY = std::min(minY, q.Y);
      maxX = std::max(maxX, q.X);
      maxY = std::max(maxY, q.Y);
    }
  });
  if (any && minX <= maxX) R = TRect{Low::Round32(minX), Low::Round32(minY), Low::Round32(maxX), Low::Round32(maxY)};
  else R = TRect{0, 0, 1, 1};
}

void TTagNet::MoveSelected(float DX, float DY) {
  ForEach([&](TTag* t) {
    if (t->Selected && t->Id != TTag::kFixedId) t->Pos = TPointF{t->StartPos.X + DX, t->StartPos.Y + DY};
  });
}

TTag* TTagNet::FindTagById(int32_t Id) const {
  for (TTag* t = First(); t; t = t->Next)
    if (t->Id == Id) return t;
  return nullptr;
}

void TTagNet::RotateScaleSelected(const TPointF& C, const TPointF& P1, const TPointF& P2) {
  const float cx = static_cast<float>(C.X), cy = static_cast<float>(C.Y);
  const float x1 = static_cast<float>(P1.X), y1 = static_cast<float>(P1.Y);
  const float x2 = static_cast<float>(P2.X), y2 = static_cast<float>(P2.Y);
  if (cx == x1 && cy == y1) return;
  const float d1 = std::max(Low::DistanceF(cx, cy, x1, y1), 2.0f);
  const float d2 = std::max(Low::DistanceF(cx, cy, x2, y2), 2.0f);
  const float s = std::min(d2 / d1, 50.0f);
  const float da = static_cast<float>(QueldeLow::DirectionAngle(x2 - cx, y2 - cy) -
                                      QueldeLow::DirectionAngle(x1 - cx, y1 - cy));
  const float cs = std::cos(da), sn = std::sin(da);
  ForEach([&](TTag* t) {
    if (!t->Selected || t->Id == TTag::kFixedId) return;
    const float dx = static_cast<float>(t->StartPos.X) - cx, dy = static_cast<float>(t->StartPos.Y) - cy;
    const float nx = cx + (dx * cs * s - dy * sn * s);
    const float ny = cy + (dx * sn * s + dy * cs * s);
    t->Pos = TPointF{nx, ny};
  });
}

namespace {

// The width ratio of MapRect and ScaleFrom; false when it or the given offsets
// are not finite (a source of zero width), so no such position is ever made.
bool WidthRatio(const TRectF& From, const TRectF& To, double& K) {
  const double fw = From.Right - From.Left;
  if (fw == 0 || !std::isfinite(fw)) return false;
  K = (To.Right - To.Left) / fw;
  return std::isfinite(K) && std::isfinite(From.Left) && std::isfinite(From.Top) && std::isfinite(To.Left) &&
         std::isfinite(To.Top);
}

} // namespace

void TTagNet::MapRect(const TRectF& From, const TRectF& To) {
  double k;
  if (!WidthRatio(From, To, k)) return;
  ForEach([&](TTag* t) {
    t->Pos.X = t->Pos.X * k + To.Left - From.Left * k;
    t->Pos.Y = t->Pos.Y * k + To.Top - From.Top * k;
  });
}

void TTagNet::ScaleFrom(const TRectF& From, const TRectF& To) {
  double k;
  if (!WidthRatio(From, To, k)) return;
  ForEach([&](TTag* t) {
    t->Pos.X = (t->Pos.X - (From.Left - To.Left)) * k;
    t->Pos.Y = (t->Pos.Y - (From.Top - To.Top)) * k;
  });
}
