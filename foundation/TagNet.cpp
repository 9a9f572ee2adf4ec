#include "foundation/TagNet.h"

#include <algorithm>
#include <cmath>

#include "foundation/Low.h"

namespace {

// Takes the socket out of its list and hands back the ownership its
// predecessor held.
std::unique_ptr<TTagSocket> Unlink(TTagSocket* S) {
  TTagSocket* prev = S->Prev;
  std::unique_ptr<TTagSocket> owned = std::move(prev->Next);
  prev->Next = std::move(S->Next);
  if (prev->Next) prev->Next->Prev = prev;
  S->Prev = nullptr;
  return owned;
}

// Puts the socket right after Head.
TTagSocket* LinkAfter(TTagSocket* Head, std::unique_ptr<TTagSocket> S) {
  S->Prev = Head;
  S->Next = std::move(Head->Next);
  if (S->Next) S->Next->Prev = S.get();
  Head->Next = std::move(S);
  return Head->Next.get();
}

} // namespace

// ---- Sockets and connectors -------------------------------------------------

TTagSocket::~TTagSocket() {
  // Long lists are taken apart one socket at a time rather than recursively.
  while (Next) {
    std::unique_ptr<TTagSocket> n = std::move(Next);
    Next = std::move(n->Next);
  }
}

void TTagConnector::Draw() {
  if (OnDraw && TagA && TagB) OnDraw(this, TagA->Pos, TagB->Pos);
}

// ---- Tags ---------------------------------------------------------------------

TTag::TTag() : HeadSocket(std::make_unique<TTagSocket>()) {}

TTag::~TTag() {
  DisconnectAll();
  // The rest of a net's list goes one tag at a time rather than recursively.
  while (Next) {
    std::unique_ptr<TTag> n = std::move(Next);
    Next = std::move(n->Next);
  }
}

TTagConnector* TTag::Connect(std::unique_ptr<TTagConnector> Connector, TTag* Other) {
  if (!Connector || !Other) return nullptr;
  TTagConnector* c = Connector.get();
  c->TagA = this;
  c->TagB = Other;
  AddSocket(c)->FOwned = std::move(Connector);
  Other->AddSocket(c);
  return c;
}

TTagSocket* TTag::AddSocket(TTagConnector* Connector) {
  return LinkAfter(HeadSocket.get(), std::make_unique<TTagSocket>(Connector));
}

int32_t TTag::ConnectorCount() const {
  int32_t n = 0;
  for (const TTagSocket* s = HeadSocket->Next.get(); s; s = s->Next.get()) ++n;
  return n;
}

TTagConnector* TTag::ConnectorAt(int32_t I) const {
  if (I < 0) return nullptr;
  for (const TTagSocket* s = HeadSocket->Next.get(); s; s = s->Next.get())
    if (I-- == 0) return s->Connector;
  return nullptr;
}

TTagSocket* TTag::FindSocketTo(const TTag* Other) const {
  for (TTagSocket* s = HeadSocket->Next.get(); s; s = s->Next.get()) {
    const TTagConnector* c = s->Connector;
    if (c && ((c->TagA == this && c->TagB == Other) || (c->TagA == Other && c->TagB == this))) return s;
  }
  return nullptr;
}

void TTag::RemoveConnector(TTagSocket* Socket) {
  if (!Socket || !Socket->Prev) return;
  TTagConnector* c = Socket->Connector;
  TTag* other = OtherEnd(c);
  if (!other) return;
  std::unique_ptr<TTagSocket> mine = Unlink(Socket);
  // The partner is found by the connector itself, so that of two connectors
  // between the same tags the right one goes.
  std::unique_ptr<TTagSocket> theirs;
  for (TTagSocket* s = other->HeadSocket->Next.get(); s; s = s->Next.get()) {
    if (s->Connector == c) {
      theirs = Unlink(s);
      break;
    }
  }
  // Both sockets, and with them the connector, go when these two do.
}

void TTag::DisconnectAll() {
  // Sockets of connectors this tag is no end of stay (they go with the
  // head socket); `keep` only ever stands on such a socket or on the head.
  TTagSocket* keep = HeadSocket.get();
  while (TTagSocket* s = keep->Next.get()) {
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
  for (const TTagSocket* s = HeadSocket->Next.get(); s; s = s->Next.get()) {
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
  for (TTagSocket* s = HeadSocket->Next.get(); s; s = s->Next.get()) {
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
  for (const TTagSocket* s = HeadSocket->Next.get(); s; s = s->Next.get()) {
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

TTagNet::TTagNet() : Head(std::make_unique<TTag>()) {}

TTagNet::~TTagNet() = default;

TTag* TTagNet::AddTag(std::unique_ptr<TTag> Tag) {
  if (!Tag) return nullptr;
  TTag* head = Head.get();
  Tag->Prev = head;
  Tag->Next = std::move(head->Next);
  if (Tag->Next) Tag->Next->Prev = Tag.get();
  head->Next = std::move(Tag);
  return head->Next.get();
}

void TTagNet::RemoveTag(TTag* Tag) {
  if (!Tag || Tag == Head.get() || !Tag->Prev) return;
  TTag* prev = Tag->Prev;
  std::unique_ptr<TTag> owned = std::move(prev->Next);
  prev->Next = std::move(Tag->Next);
  if (prev->Next) prev->Next->Prev = prev;
}

void TTagNet::Clear() {
  while (TTag* t = First()) RemoveTag(t);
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
    for (TTagSocket* s = t->HeadSocket->Next.get(); s; s = s->Next.get()) {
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
    for (TTagSocket* s = t->HeadSocket->Next.get(); s; s = s->Next.get())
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
  for (TTag* t = First(); t; t = t->Next.get())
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
