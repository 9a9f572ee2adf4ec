// TFolderView2: the physics model that keeps a folder scene tidy while it is
// shown. Overlapping pictures push each other apart, linked pictures are
// pulled toward a rest distance, crossing links are untangled by moving
// their ends, every picture drifts toward a common centre (or onto a ring),
// and active magnets pull their target pictures.
//
// A force never moves a picture (untangling excepted): it adds to the
// picture's PendingMove, and IntegrateMoves moves the pictures afterwards, a
// control group as a whole by the mean of its members' moves. A picture's
// place is the centre of its group box, its size the box's diagonal.
// Anchored pictures never move, but still push and pull the others.
//
// Every step gives the same result on every machine: the forces add up in a
// fixed order, and untangling draws from the one random generator in a fixed
// order.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <typeinfo>
#include <unordered_map>
#include <unordered_set>

#include "canvas/FolderKinds.h"
#include "canvas/FolderView2.h"
#include "canvas/PhysicsOverlap.h"
#include "foundation/Low.h"
#include "items/ImageCash.h"
#include "items/QldLink.h"
#include "items/QldVirtualImg.h"
#include "items/QldVirtualImgPack.h"

using namespace FolderKinds;
using QueldeLow::DistancePF;

namespace {

// The overlap's circles are this share of the pictures' diagonals.
constexpr double OverlapRadius = 0.55;
// Springs: the floor of the rest length, the dead band around it, the most
// a link's stretch counts, and the cap of a move per axis.
constexpr double RestFloor = 50;
constexpr double DeadBand = 0.05;
constexpr double MaxStretch = 0.9;
constexpr double SpringCap = 30;
// Untangling tests at most this many cursor positions more than one per
// call, and one more for every eight collected items below that.
constexpr int32_t MaxUntanglePasses = 30;
// A link end with more connector ends than this stays where it is.
constexpr int32_t MaxEndsToMove = 3;
// Magnets: the pull per step within MagnetNear units, and the share of the
// distance beyond.
constexpr double MagnetPull = 2;
constexpr double MagnetNear = 500;
constexpr double MagnetFarShare = 0.05;

// A picture's place and size for the forces.
struct TBody {
  TPointF C;
  double Diagonal = 0;
};

TBody BodyOfBox(const TRectF& G) {
  return TBody{QueldeLow::CenterOfRectF(G), DistancePF(TPointF{G.Left, G.Top}, TPointF{G.Right, G.Bottom})};
}

// Read from the group box (which commits the picture's offset first).
TBody BodyOf(TQldVirtualImg& Picture) { return BodyOfBox(Picture.GetGroupBox()); }

// A link end's place and size as Items took them (Slot its place in
// Items), or read anew for a picture Items does not hold (Slot -1: a link
// end that is hidden).
TBody BodyIn(const TFolderView2::TPhysicsItems& Items, TQldVirtualImg& Picture, int32_t Slot) {
  if (Slot >= 0) return TBody{Items[static_cast<size_t>(Slot)].Centre, Items[static_cast<size_t>(Slot)].Diagonal};
  return BodyOf(Picture);
}

// Item as a virtual image, or nil. A folder scene holds pictures and links
// by the thousand: those two kinds are told by their exact type, which costs
// next to nothing, and only the others are cast.
TQldVirtualImg* AsVirtualImg(TQuelda* Item) {
  const std::type_info& type = typeid(*Item);
  if (type == typeid(TQldViPack)) return static_cast<TQldViPack*>(Item);
  if (type == typeid(TQldLink)) return nullptr;
  return dynamic_cast<TQldVirtualImg*>(Item);
}

// FolderKinds::IsPictureLike by way of AsVirtualImg: Item as a picture-like
// item, or nil.
TQldVirtualImg* AsPictureLike(TQuelda* Item) {
  if (Item->Name == "imgfile" || Item->Name == "VView") return AsVirtualImg(Item);
  return IsControl(Item) ? static_cast<TQldVirtualImg*>(Item) : nullptr;
}

// Whether Item is a magnet ("dynamics": act=magnet, any case).
bool IsMagnet(const TQuelda& Item) { return Low::LowerCase(Item.GetDescriptionValue("dynamics", "act")) == "magnet"; }

// Puts Picture at P (its position set directly), repainted where it was
// and where it goes.
void PlaceAt(TFolderView2& View, TQldVirtualImg& Picture, TPointF P) {
  View.InvalidateInStep(Picture);
  Picture.SetPosF(P.X, P.Y);
  View.InvalidateInStep(Picture);
  View.NoteStepMove(Picture);
}

TRectF Shifted(const TRectF& R, double DX, double DY) {
  return TRectF{R.Left + DX, R.Top + DY, R.Right + DX, R.Bottom + DY};
}

// The mean of the group-box centres of the pictures of Items over the
// length of Items (links count in the length).
TPointF Centroid(const TFolderView2::TPhysicsItems& Items) {
  TPointF sum;
  for (const TFolderView2::TPhysicsEntry& e : Items)
    if (e.Picture) {
      sum.X += e.Centre.X;
      sum.Y += e.Centre.Y;
    }
  const double n = static_cast<double>(Items.size());
  return TPointF{sum.X / n, sum.Y / n};
}

// The springs of every link of Items: rest length K x (the ends' diagonals),
// strength G.
void ApplySprings(TFolderView2& View, const TFolderView2::TPhysicsItems& Items, double K, double G) {
  for (size_t k = 0; k < Items.size(); ++k) {
    if (!Items[k].Link) continue;
    const TFolderView2::TLinkEnds ends = View.LinkEndsOf(Items, k);
    TQldVirtualImg *a = ends.From, *b = ends.To;
    if (!a || !b) continue;
    const TBody ba = BodyIn(Items, *a, ends.FromSlot), bb = BodyIn(Items, *b, ends.ToSlot);
    const double rest = std::max(K * (ba.Diagonal + bb.Diagonal), RestFloor);
    double s = (DistancePF(ba.C, bb.C) - rest) / rest;
    if (s > DeadBand)
      s -= DeadBand;
    else if (s < -DeadBand)
      s += DeadBand;
    else
      s = 0;
    s = std::clamp(s, -MaxStretch, MaxStretch) * G;
    const TPointF m = PhysicsOverlap::CapAxes(TPointF{(ba.C.X - bb.C.X) * s, (ba.C.Y - bb.C.Y) * s}, SpringCap);
    if (!a->Anchored) {
      a->PendingMove.X -= m.X;
      a->PendingMove.Y -= m.Y;
    }
    if (!b->Anchored) {
      b->PendingMove.X += m.X;
      b->PendingMove.Y += m.Y;
    }
  }
}

} // namespace

// ---- The step and its switches ------------------------------------------------------------

void TFolderView2::PhysicsStep(bool Untangle) {
  if (!Animating) return;
  if (FResting && RestKey(Untangle) != FRestKey) {
    // Woken: rest is judged anew from here.
    FResting = false;
    FRestWindowOpen = false;
  }
  if (FResting) {
    // At rest: the untangling sweep goes on over the same places, finding
    // what the last sweeps found (no crossing), so calm sweeps still count.
    if (Untangle && LinkForcesOn && FRestItems > 0)
      for (int32_t pass = UntanglePasses(FRestItems); pass > 0; --pass) NextSweepPlace(UntangleCursor, FRestItems);
    return;
  }
  // The step's number and what it finds once, dropped however it ends;
  // whether the scene came to rest noted.
  struct TStepScope {
    TStepScope(TFolderView2& View, bool Untangle) : FView(View), FUntangle(Untangle) {
      FView.FPhysicsStep = ++FView.FPhysicsStepsRun;
      FView.FStepCrossed = false;
    }
    ~TStepScope() {
      FView.ShowStepMoves();
      FView.NoteRest(FUntangle);
      FView.FPhysicsStep = 0;
      FView.FStepItems.clear();
      FView.FStepLinkEnds.clear();
      FView.FStepGroups.clear();
      FView.FStepGroupsMade = false;
      FView.FStepPositions.clear();
      FView.FStepPositionsMade = false;
    }
    TStepScope(const TStepScope&) = delete;
    TStepScope& operator=(const TStepScope&) = delete;
    TFolderView2& FView;
    bool FUntangle;
  } scope(*this, Untangle);
  // The scene is walked once: nothing joins, leaves, shows or hides during
  // a step, so every force gets the same list, whose places follow the
  // pictures as they move and whose moves IntegrateMoves clears: what a
  // fresh collect would read.
  TPhysicsItems& items = FStepItems;
  CollectPhysicsItems(items);
  const auto overlap = [this, &items] {
    if (!OverlapOn) return;
    ApplyOverlap(items);
    IntegrateMoves(items);
  };
  const auto links = [this, &items, Untangle] {
    if (!LinkForcesOn) return;
    if (SpringMode == 0)
      ApplyLinkSprings(items);
    else if (SpringMode == 1)
      ApplyLinkSpringsLong(items);
    IntegrateMoves(items);
    if (Untangle) UntangleLinks(items, UntangleCursor);
  };
  overlap();
  links();
  overlap();
  links();
  if (MagnetsOn) {
    ApplyMagnets(items);
    IntegrateMoves(items);
  }
  if (CircleAttraction)
    ApplyRingAttraction(items);
  else
    ApplyCentroidAttraction(items);
  IntegrateMoves(items);
}

bool TFolderView2::Tick() {
  FLayoutPlacedOnTick = false;
  if (FQueueScenePictures && (ImageCash::Bank().PendingOpens() > 0 || ++FQueueWaits > QueueWaitTicks)) {
    FQueueScenePictures = false;
    QueueUnopenedPictures(*Root);
  }
  // The ticks' steps are bounded by time alone.
  StepLayoutRead(INT64_MAX, true);
  TakeGraphReply();
  const bool answer = Root->StepTree();
  if (TickCount < INT32_MAX) ++TickCount;
  return answer;
}

void TFolderView2::SetMagnetsActive(bool On) {
  for (TQuelda* q = Root.get(); q; q = Root->NextInTree(q)) {
    if (!IsVirtualImg(q) || !IsMagnet(*q)) continue;
    q->Active = false;
    q->SetVisible(On);
    q->Invalidate();
  }
  MagnetsOn = On;
  Root->Refresh();
}

void TFolderView2::SetLinkForcesActive(bool On) {
  for (TQuelda* q = Root.get(); q; q = Root->NextInTree(q)) {
    if (!IsLink(q)) continue;
    q->SetVisible(On);
    q->Invalidate();
  }
  LinkForcesOn = On;
  Root->Refresh();
}

TFolderView2::TPhysicsItems TFolderView2::CollectPhysicsItems() {
  TPhysicsItems items;
  CollectPhysicsItems(items);
  return items;
}

void TFolderView2::CollectPhysicsItems(TPhysicsItems& Items) {
  Items.clear();
  for (TQuelda* q = Root.get(); q; q = Root->NextInTree(q)) {
    if (q->Name == "link") {
      auto* link = typeid(*q) == typeid(TQldLink) ? static_cast<TQldLink*>(q) : dynamic_cast<TQldLink*>(q);
      if (link && link->IsConnected()) Items.push_back({q, nullptr, link, {}, 0});
      continue;
    }
    TQldVirtualImg* picture = AsPictureLike(q);
    if (!picture || !q->IsVisible() || !(q->GetOpacity() > 0)) continue;
    const TBody b = BodyOf(*picture);  // commits the offset
    picture->PendingMove = TPointF{};
    picture->PhysicsSlot = static_cast<int32_t>(std::min<size_t>(Items.size(), INT32_MAX));
    Items.push_back({q, picture, nullptr, b.C, b.Diagonal});
  }
}

// ---- Forces -----------------------------------------------------------------------------------

// Each picture a circle; every overlapping pair (the later one i, the
// earlier one j) pushes i by the pair's push and j by its opposite; a
// picture that moves takes the sum of its pushes.
void TFolderView2::ApplyOverlap(const TPhysicsItems& Items) {
  std::vector<PhysicsOverlap::TCircle> circles;
  std::vector<TQldVirtualImg*> pictures;
  for (const TPhysicsEntry& e : Items) {
    if (!e.Picture) continue;
    circles.push_back({e.Centre.X, e.Centre.Y, OverlapRadius * e.Diagonal, e.Picture->DsMovable});
    pictures.push_back(e.Picture);
  }
  std::vector<TPointF> pushes;
  PhysicsOverlap::OverlapPushes(circles, pushes);
  for (size_t k = 0; k < pictures.size(); ++k) {
    if (!pictures[k]->DsMovable) continue;
    pictures[k]->PendingMove.X += pushes[k].X;
    pictures[k]->PendingMove.Y += pushes[k].Y;
  }
}

// Each link pulls its ends together when stretched beyond its rest length
// and pushes them apart when compressed, with a dead band of 5 % around it;
// all from the places at the start of the call.
void TFolderView2::ApplyLinkSprings(const TPhysicsItems& Items) { ApplySprings(*this, Items, 0.55, 0.05); }

void TFolderView2::ApplyLinkSpringsLong(const TPhysicsItems& Items) { ApplySprings(*this, Items, 0.8, 0.02); }

// Tests the link at the cursor against every other link for a crossing, on
// min(n / 8, 30) + 1 cursor positions per call, so a sweep over the list
// spans several calls. A crossing (unless a target end is anchored) draws
// Random(6): 0 puts the other link's target on its source, 1 its source on
// its target (each only for an end with at most three connector ends, and
// never an anchored one), 2 to 5 move both targets a third of the way
// toward each other. Link ends are taken where they were at the start.
void TFolderView2::UntangleLinks(const TPhysicsItems& Items, int32_t& Cursor) {
  const int32_t n = static_cast<int32_t>(Items.size());
  if (n == 0) return;
  // Each segment with its box, the first thing SegmentIntersection tests,
  // here tested the same way before the call.
  struct TSegment {
    TQldVirtualImg* Source = nullptr;
    TQldVirtualImg* Target = nullptr;
    int32_t SourceSlot = -1, TargetSlot = -1;
    TPointF P1, P2;
    double MinX = 0, MaxX = 0, MinY = 0, MaxY = 0;
  };
  // The segments by their place in Items, and those places ascending.
  std::vector<TSegment> segments(static_cast<size_t>(n));
  std::vector<int32_t> placed;
  for (size_t k = 0; k < segments.size(); ++k) {
    if (!Items[k].Link) continue;
    const TLinkEnds ends = LinkEndsOf(Items, k);
    TQldVirtualImg *a = ends.From, *b = ends.To;
    if (!a || !b) continue;
    const TPointF p = BodyIn(Items, *a, ends.FromSlot).C, q = BodyIn(Items, *b, ends.ToSlot).C;
    segments[k] = TSegment{a,
                           b,
                           ends.FromSlot,
                           ends.ToSlot,
                           p,
                           q,
                           std::min(p.X, q.X),
                           std::max(p.X, q.X),
                           std::min(p.Y, q.Y),
                           std::max(p.Y, q.Y)};
    placed.push_back(static_cast<int32_t>(k));
  }
  const auto boxesMeet = [](const TSegment& A, const TSegment& B) {
    return std::max(A.MinX, B.MinX) <= std::min(A.MaxX, B.MaxX) && std::max(A.MinY, B.MinY) <= std::min(A.MaxY, B.MaxY);
  };
  // Whether a link end has few enough connector ends to move; counted
  // once per picture of the list (nothing connects during a call).
  std::vector<int8_t>& fewEnds = FUntangleFewEnds;
  fewEnds.assign(Items.size(), -1);
  const auto movable = [&fewEnds](const TQuelda* Item, int32_t Slot) {
    if (Slot < 0) return Item->Node->ConnectorCount() <= MaxEndsToMove;
    int8_t& known = fewEnds[static_cast<size_t>(Slot)];
    if (known < 0) known = Item->Node->ConnectorCount() <= MaxEndsToMove ? 1 : 0;
    return known == 1;
  };

  const int32_t passes = UntanglePasses(n);
  for (int32_t pass = 0; pass < passes; ++pass) {
    const int32_t c = NextSweepPlace(Cursor, n);
    if (c < 0 || !segments[static_cast<size_t>(c)].Source) continue;
    const TSegment& sc = segments[static_cast<size_t>(c)];
    for (const int32_t j : placed) {
      const TSegment& sj = segments[static_cast<size_t>(j)];
      if (j == c) continue;
      if (sj.Source == sc.Source || sj.Target == sc.Target || sj.Target == sc.Source || sj.Source == sc.Target)
        continue;
      TPointF crossing;
      if (!boxesMeet(sj, sc) || !QueldeLow::SegmentIntersection(sj.P1, sj.P2, sc.P1, sc.P2, crossing)) continue;
      if (sj.Target->Anchored || sc.Target->Anchored) continue;
      if (SweepCrossings < INT32_MAX) ++SweepCrossings;
      if (FPhysicsStep != 0) FStepCrossed = true;
      switch (Low::Random(6)) {
        case 0:
          if (movable(sj.Target, sj.TargetSlot)) PlaceAt(*this, *sj.Target, sj.Source->GetPosF());
          break;
        case 1:
          // The draw stays, so the sequence does; an anchored source stays.
          if (movable(sj.Source, sj.SourceSlot) && !sj.Source->Anchored) PlaceAt(*this, *sj.Source, sj.Target->GetPosF());
          break;
        default: {
          const TPointF p = sj.Target->GetPosF(), q = sc.Target->GetPosF();
          PlaceAt(*this, *sc.Target, TPointF{(2 * p.X + q.X) / 3, (2 * p.Y + q.Y) / 3});
          PlaceAt(*this, *sj.Target, TPointF{(2 * q.X + p.X) / 3, (2 * q.Y + p.Y) / 3});
          break;
        }
      }
    }
  }
}

int32_t TFolderView2::UntanglePasses(int32_t N) { return std::min(N / 8, MaxUntanglePasses) + 1; }

int32_t TFolderView2::NextSweepPlace(int32_t& Cursor, int32_t N) {
  if (Cursor > N - 1) {
    if (SweepCrossings != 0)
      CalmSweeps = 0;
    else if (CalmSweeps < INT32_MAX)
      ++CalmSweeps;
    Cursor = 0;
    SweepCrossings = 0;
  }
  return Cursor++;
}

// Every picture that is not anchored is pulled toward the centre by 0.1
// units per step, the outermost ones (beyond 95 % of the largest distance)
// by 0.3. The centre divides by the whole list's length, links included.
void TFolderView2::ApplyCentroidAttraction(const TPhysicsItems& Items) {
  if (Items.empty()) return;
  const TPointF centre = Centroid(Items);
  std::vector<double> distances(Items.size());
  double largest = 0;
  for (size_t k = 0; k < Items.size(); ++k) {
    const TPhysicsEntry& e = Items[k];
    if (!e.Picture || e.Picture->Anchored) continue;
    distances[k] = DistancePF(e.Centre, centre);
    largest = std::max(largest, distances[k]);
  }
  const double outer = 0.95 * largest;
  for (size_t k = 0; k < Items.size(); ++k) {
    const TPhysicsEntry& e = Items[k];
    const double d = distances[k];
    const TPointF c = e.Centre;
    if (!e.Picture || e.Picture->Anchored || !(d > 0)) continue;
    const double pull = d > outer ? 0.3 : 0.1;
    e.Picture->PendingMove.X -= (c.X - centre.X) / d * pull;
    e.Picture->PendingMove.Y -= (c.Y - centre.Y) / d * pull;
  }
}

// Every picture that is not anchored moves a fifth of its radial gap toward
// a ring about the centre (as for the centroid) whose circumference is 1.1
// times the sum of the pictures' diagonals.
void TFolderView2::ApplyRingAttraction(const TPhysicsItems& Items) {
  if (Items.empty()) return;
  const TPointF centre = Centroid(Items);
  double diagonals = 0;
  for (const TPhysicsEntry& e : Items)
    if (e.Picture) diagonals += e.Diagonal;
  const double ring = 1.1 * diagonals / std::numbers::pi / 2;
  for (const TPhysicsEntry& e : Items) {
    if (!e.Picture || e.Picture->Anchored) continue;
    const TPointF c = e.Centre;
    const double d = DistancePF(c, centre);
    e.Picture->PendingMove.X += (c.X - centre.X) / d * 0.2 * (ring - d);
    e.Picture->PendingMove.Y += (c.Y - centre.Y) / d * 0.2 * (ring - d);
  }
}

// Each active magnet, in list order, adds its "dynamics" target to a list
// of Ids that is never cleared during the call, then pulls every other
// picture whose Id is in the list (ignoring case) and that is not anchored:
// 2 units per step within 500 units, 5 % of the distance beyond. An empty
// target names no picture.
void TFolderView2::ApplyMagnets(const TPhysicsItems& Items) {
  std::vector<TQldVirtualImg*> pictures;
  std::vector<TPointF> centres;
  for (const TPhysicsEntry& e : Items)
    if (e.Picture) {
      pictures.push_back(e.Picture);
      centres.push_back(e.Centre);
    }
  // The Ids of all pictures, once there is a magnet to pull.
  std::vector<std::string> ids;
  std::unordered_set<std::string> targets;
  for (size_t i = 0; i < pictures.size(); ++i) {
    TQldVirtualImg& magnet = *pictures[i];
    if (!magnet.Active || !IsMagnet(magnet)) continue;
    if (ids.empty())
      for (TQldVirtualImg* p : pictures) ids.push_back(Low::LowerCase(p->GetId()));
    const std::string target = Low::LowerCase(magnet.GetDescriptionValue("dynamics", "target"));
    if (!target.empty()) targets.insert(target);
    if (targets.empty()) continue;
    for (size_t j = 0; j < pictures.size(); ++j) {
      if (j == i || pictures[j]->Anchored || !targets.contains(ids[j])) continue;
      const TPointF delta{centres[j].X - centres[i].X, centres[j].Y - centres[i].Y};
      const double d = DistancePF(centres[j], centres[i]);
      if (!(d > 0)) continue;
      TPointF& move = pictures[j]->PendingMove;
      if (d > MagnetNear) {
        move.X -= MagnetFarShare * delta.X;
        move.Y -= MagnetFarShare * delta.Y;
      } else {
        move.X -= MagnetPull * delta.X / d;
        move.Y -= MagnetPull * delta.Y / d;
      }
    }
  }
}

// ---- Moves ------------------------------------------------------------------------------------

// First the control groups, each by the first of its pictures in the list:
// the members from there on that move with the group (movable, not
// floating) add up their moves and are done; a member that does not move,
// or is anchored, blocks the group. An unblocked group with a counted
// member moves every virtual image of the scene in it (also those outside
// the list) by the mean. Then every picture not done, movable and not
// anchored moves by its own move, so a floating member moves on top of its
// group's move.
void TFolderView2::IntegrateMoves(const TPhysicsItems& Items) {
  const size_t n = Items.size();
  std::vector<uint8_t> done(n);

  TGroupPositions localPositions;
  TGroupPositions& positions = GroupPositions(Items, localPositions);
  // Every virtual image of the scene by its group, once a group moves.
  TGroupMembers local;
  const TGroupMembers* members = nullptr;

  const auto move = [this](TQldVirtualImg& Picture, TPointF By) {
    InvalidateInStep(Picture);
    Picture.MoveBy(By.X, By.Y);
    InvalidateInStep(Picture);
    NoteStepMove(Picture);
  };

  for (size_t i = 0; i < n; ++i) {
    const TQldVirtualImg* first = Items[i].Picture;
    if (!first || done[i] || first->ControlName.empty()) continue;
    const std::vector<size_t>& group = positions[first->ControlName];
    TPointF sum;
    int32_t count = 0;
    bool blocked = false;
    for (auto p = std::lower_bound(group.begin(), group.end(), i); p != group.end(); ++p) {
      if (done[*p]) continue;
      const TQldVirtualImg& m = *Items[*p].Picture;
      if (m.DsMovable && !m.DsFloating) {
        sum.X += m.PendingMove.X;
        sum.Y += m.PendingMove.Y;
        ++count;
        done[*p] = 1;
      }
      if (!m.DsMovable || m.Anchored) blocked = true;
    }
    if (count == 0 || blocked) continue;
    if (!members) members = &GroupMembers(local);
    const TPointF mean{sum.X / count, sum.Y / count};
    if (const auto group = members->find(first->ControlName); group != members->end())
      for (TQldVirtualImg* v : group->second) move(*v, mean);
  }

  // The step's own list is then ready for the next force: every move
  // cleared (as a fresh collect would clear it).
  const bool ofStep = FPhysicsStep != 0 && &Items == &FStepItems;
  for (size_t k = 0; k < n; ++k) {
    TQldVirtualImg* p = Items[k].Picture;
    if (!p) continue;
    if (!p->Anchored && !done[k] && p->DsMovable && (p->PendingMove.X != 0 || p->PendingMove.Y != 0))
      move(*p, p->PendingMove);
    if (ofStep) p->PendingMove = TPointF{};
  }
}

void TFolderView2::NoteStepMove(TQldVirtualImg& Picture) {
  if (FPhysicsStep == 0) return;
  const auto slot = static_cast<size_t>(Picture.PhysicsSlot);
  if (Picture.PhysicsSlot < 0 || slot >= FStepItems.size() || FStepItems[slot].Picture != &Picture) return;
  // Committed and fitted by the collect; neither the org box nor the
  // content changes during a step.
  const TBody b = BodyOfBox(Picture.FittedGroupBox());
  FStepItems[slot].Centre = b.C;
  FStepItems[slot].Diagonal = b.Diagonal;
}

void TFolderView2::InvalidateInStep(TQldVirtualImg& Picture) {
  if (FPhysicsStep == 0) {
    Picture.Invalidate();
    return;
  }
  if (Picture.PhysicsShownStep == FPhysicsStep) return;
  // Its first move in this step: where it is now is where it shows, unless
  // a draw or an earlier step recorded where that is.
  Picture.PhysicsShownStep = FPhysicsStep;
  if (!Picture.PhysicsShown) {
    Picture.PhysicsShownBounds = Picture.GetLocalBoundsF();
    Picture.PhysicsShownPos = TPointF{Picture.X, Picture.Y};
    Picture.PhysicsShown = true;
  }
  FStepMoved.push_back(&Picture);
}

size_t TFolderView2::ShowStepMoves() noexcept {
  const double zoom = Screen ? Screen->Zoom : 1.0;
  size_t shown = 0;
  for (TQldVirtualImg* p : FStepMoved) {
    const TRectF was = Shifted(p->PhysicsShownBounds, p->PhysicsShownPos.X, p->PhysicsShownPos.Y);
    const TRectF b = p->GetLocalBoundsF();
    const TRectF now = Shifted(b, p->X, p->Y);
    const double shift = std::max({std::fabs(now.Left - was.Left), std::fabs(now.Top - was.Top),
                                   std::fabs(now.Right - was.Right), std::fabs(now.Bottom - was.Bottom)});
    // NaN counts as visible.
    if (shift * zoom < VisibleShift) continue;
    p->InvalidateRectF(Shifted(was, -p->X, -p->Y));
    p->InvalidateRectF(b);
    p->PhysicsShownBounds = b;
    p->PhysicsShownPos = TPointF{p->X, p->Y};
    ++shown;
  }
  FStepMoved.clear();
  return shown;
}

TFolderView2::TRestKey TFolderView2::RestKey(bool Untangle) const {
  return TRestKey{TQuelda::SceneGeneration(), TQuelda::TreeGeneration(), Root.get(), OverlapOn, LinkForcesOn,
                  MagnetsOn, CircleAttraction, SpringMode, Untangle};
}

void TFolderView2::NoteRest(bool Untangle) noexcept {
  FRestItems = static_cast<int32_t>(std::min<size_t>(FStepItems.size(), INT32_MAX));
  // What the scene is now, the step's own moves included: anything that
  // changes it before the next step (a picture moved, added or removed, a
  // link made, a switch) wakes the model.
  FRestKey = RestKey(Untangle);
  FRestWindowCrossed = FRestWindowCrossed || FStepCrossed;
  if (FRestWindowOpen && ++FRestWindowSteps < FRestWindowLength) return;
  if (FRestWindowOpen) {
    // The window ends: at rest when no crossing was found and no picture
    // of the list went RestShift screen pixels or more from where it was
    // when the window opened.
    const double zoom = Screen ? Screen->Zoom : 1.0;
    bool still = !FRestWindowCrossed && FRestStart.size() == static_cast<size_t>(FRestItems);
    for (size_t k = 0; still && k < FRestStart.size(); ++k) {
      const TPhysicsEntry& e = FStepItems[k];
      if (e.Item != FRestStart[k].Item) {
        still = false;
      } else if (e.Picture) {
        const double shift = std::max(std::fabs(e.Picture->X - FRestStart[k].Place.X),
                                      std::fabs(e.Picture->Y - FRestStart[k].Place.Y));
        still = shift * zoom < RestShift;  // NaN moves
      }
    }
    FResting = still;
  }
  // A new window opens here, long enough for a whole sweep of the links
  // when untangling.
  FRestWindowOpen = true;
  FRestWindowSteps = 0;
  FRestWindowCrossed = false;
  FRestWindowLength = RestSteps;
  if (Untangle && LinkForcesOn && FRestItems > 0)
    FRestWindowLength = std::max(RestSteps, FRestItems / UntanglePasses(FRestItems) + 2);
  try {
    FRestStart.resize(FStepItems.size());
  } catch (...) {
    FRestWindowOpen = false;  // no room: no rest judged
    return;
  }
  for (size_t k = 0; k < FStepItems.size(); ++k) {
    const TPhysicsEntry& e = FStepItems[k];
    FRestStart[k] = TRestPlace{e.Item, e.Picture ? e.Picture->GetPosF() : TPointF{}};
  }
}

TFolderView2::TLinkEnds TFolderView2::LinkEndsOf(const TPhysicsItems& Items, size_t K) {
  const TQldLink* link = Items[K].Link;
  const bool ofStep = FPhysicsStep != 0 && &Items == &FStepItems;
  const auto end = [&](TQuelda* Item, int32_t& Slot) -> TQldVirtualImg* {
    Slot = -1;
    if (!Item) return nullptr;
    TQldVirtualImg* picture = AsVirtualImg(Item);
    const auto slot = picture ? static_cast<size_t>(picture->PhysicsSlot) : 0;
    if (picture && picture->PhysicsSlot >= 0 && slot < Items.size() && Items[slot].Picture == picture)
      Slot = picture->PhysicsSlot;
    return picture;
  };
  const auto find = [&] {
    TLinkEnds ends;
    ends.Link = link;
    ends.From = end(link->GetLinkFrom(), ends.FromSlot);
    ends.To = end(link->GetLinkTo(), ends.ToSlot);
    return ends;
  };
  if (!ofStep) return find();
  if (FStepLinkEnds.size() < Items.size()) FStepLinkEnds.resize(Items.size());
  TLinkEnds& ends = FStepLinkEnds[K];
  if (ends.Link != link) ends = find();
  return ends;
}

TFolderView2::TGroupPositions& TFolderView2::GroupPositions(const TPhysicsItems& Items, TGroupPositions& Local) {
  const bool ofStep = FPhysicsStep != 0 && &Items == &FStepItems;
  TGroupPositions& positions = ofStep ? FStepPositions : Local;
  if (ofStep && FStepPositionsMade) return positions;
  for (size_t k = 0; k < Items.size(); ++k)
    if (const TQldVirtualImg* p = Items[k].Picture; p && !p->ControlName.empty())
      positions[p->ControlName].push_back(k);
  FStepPositionsMade = ofStep;
  return positions;
}

const TFolderView2::TGroupMembers& TFolderView2::GroupMembers(TGroupMembers& Local) {
  TGroupMembers& members = FPhysicsStep != 0 ? FStepGroups : Local;
  if (FPhysicsStep != 0 && FStepGroupsMade) return members;
  for (TQuelda* q = Root.get(); q; q = Root->NextInTree(q))
    if (TQldVirtualImg* v = AsVirtualImg(q); v && !v->ControlName.empty()) members[v->ControlName].push_back(v);
  FStepGroupsMade = FPhysicsStep != 0;
  return members;
}
