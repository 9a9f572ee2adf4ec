#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "foundation/TagNet.h"

namespace {

// A connector that counts how many are alive, to see that removal frees it.
struct CountedConnector : TTagConnector {
  CountedConnector() { ++Alive; }
  ~CountedConnector() override { --Alive; }
  static inline int Alive = 0;
};

TTag* AddAt(TTagNet& Net, double X, double Y) {
  TTag* t = Net.AddTag(std::make_unique<TTag>());
  t->Pos = TPointF{X, Y};
  return t;
}

TTagConnector* Join(TTag* A, TTag* B, float Weight = 1.0f) {
  TTagConnector* c = A->Connect(std::make_unique<CountedConnector>(), B);
  c->Weight = Weight;
  return c;
}

} // namespace

TEST(TagNet, ConnectorListsNewestFirst) {
  TTagNet net;
  TTag* a = AddAt(net, 0, 0);
  TTag* b = AddAt(net, 10, 0);
  TTag* c = AddAt(net, 0, 10);
  EXPECT_EQ(net.First(), c);  // newest first
  EXPECT_EQ(a->Radius, 4);
  EXPECT_EQ(a->Id, 1);
  EXPECT_TRUE(a->OwnerFlag1);
  EXPECT_FALSE(a->OwnerFlag2);

  TTagConnector* ab = Join(a, b);
  TTagConnector* ca = Join(c, a);
  EXPECT_EQ(ab->TagA, a);
  EXPECT_EQ(ab->TagB, b);
  EXPECT_EQ(ab->Width, 3);
  EXPECT_EQ(a->ConnectorCount(), 2);
  EXPECT_EQ(a->ConnectorAt(0), ca);
  EXPECT_EQ(a->ConnectorAt(1), ab);
  EXPECT_EQ(a->ConnectorAt(2), nullptr);
  EXPECT_EQ(a->ConnectorAt(-1), nullptr);
  EXPECT_EQ(a->FindSocketTo(c)->Connector, ca);  // either direction
  EXPECT_EQ(c->FindSocketTo(a)->Connector, ca);
  EXPECT_EQ(b->FindSocketTo(c), nullptr);
  EXPECT_EQ(a->OtherEnd(ab), b);
  EXPECT_EQ(b->OtherEnd(ab), a);
  EXPECT_EQ(c->OtherEnd(ab), nullptr);
  EXPECT_EQ(a->Connect(std::make_unique<TTagConnector>(), nullptr), nullptr);
  EXPECT_EQ(a->ConnectorCount(), 2);
}

TEST(TagNet, RemovingConnectorsAndTagsCleansBothEnds) {
  {
    TTagNet net;
    TTag* a = AddAt(net, 0, 0);
    TTag* b = AddAt(net, 10, 0);
    TTag* c = AddAt(net, 5, 5);
    TTagConnector* first = Join(a, b);
    TTagConnector* second = Join(b, a);  // a second connector between the same pair
    Join(a, c);
    EXPECT_EQ(CountedConnector::Alive, 3);

    // The socket of the older connector on a: b must lose exactly that one.
    TTagSocket* s = a->HeadSocket.Next;
    while (s->Connector != first) s = s->Next;
    c->RemoveConnector(s);  // c is no end of it: nothing
    EXPECT_EQ(CountedConnector::Alive, 3);
    a->RemoveConnector(s);
    EXPECT_EQ(CountedConnector::Alive, 2);
    EXPECT_EQ(b->ConnectorCount(), 1);
    EXPECT_EQ(b->ConnectorAt(0), second);
    EXPECT_EQ(a->ConnectorCount(), 2);
    EXPECT_EQ(a->FindSocketTo(b)->Connector, second);

    // Removing a tag removes its connectors from its neighbours' lists.
    net.RemoveTag(a);
    EXPECT_EQ(CountedConnector::Alive, 0);
    EXPECT_EQ(b->ConnectorCount(), 0);
    EXPECT_EQ(c->ConnectorCount(), 0);
    EXPECT_EQ(net.First(), c);
    EXPECT_EQ(c->Next, b);
    EXPECT_EQ(b->Prev, c);

    // A connector from a tag to itself goes cleanly too.
    Join(b, b);
    Join(b, c);
    b->DisconnectAll();
    EXPECT_EQ(CountedConnector::Alive, 0);
    EXPECT_EQ(b->ConnectorCount(), 0);
    EXPECT_EQ(c->ConnectorCount(), 0);

    Join(b, c);
    net.Clear();
    EXPECT_EQ(net.First(), nullptr);
    EXPECT_EQ(CountedConnector::Alive, 0);
  }
  {
    // A big chained net is taken apart without deep recursion.
    TTagNet net;
    TTag* prev = nullptr;
    for (int i = 0; i < 50000; ++i) {
      TTag* t = AddAt(net, i, 0);
      if (prev) Join(prev, t);
      prev = t;
    }
  }
  EXPECT_EQ(CountedConnector::Alive, 0);
}

// A large net's storage is kept when the net goes, and the next large net
// of about its size lies there again instead of on fresh pages; a
// connector's name reads back as it was set, and an empty one takes no
// room of its own.
TEST(TagNet, ALargeNetMadeAgainLiesWhereTheLastOneLay) {
  const void* first = nullptr;
  for (int round = 0; round < 3; ++round) {
    TTagNet net;
    net.Reserve(60000 + round * 1000, 0);
    TTag* t = net.NewTag();
    if (round == 0) first = t;
    else EXPECT_EQ(static_cast<const void*>(t), first) << round;
    TTagConnector* c = net.Join(t, net.NewTag());
    EXPECT_TRUE(c->Name.empty());
    c->Name = std::string(40, 'n');
    TTagName copy = c->Name;
    c->Name = "";
    EXPECT_EQ(static_cast<const std::string&>(copy), std::string(40, 'n'));
    EXPECT_TRUE(c->Name.empty());
    EXPECT_EQ(c->Name.Str(), "");
  }
}

// Tags and connectors the net makes in its own storage behave as those
// handed to it, beside them: freed places are taken again, a net frees all
// at once, and a connector to a tag outside the net leaves that tag's list
// as the net goes. Names too long to be kept inside a string show to the
// leak check whether every connector's destructor ran.
TEST(TagNet, TagsAndConnectorsTheNetMakes) {
  const std::string longName(40, 'n');
  auto join = [&](TTagNet& Net, TTag* A, TTag* B) {
    TTagConnector* c = Net.Join(A, B);
    if (c) c->Name = longName;
    return c;
  };
  TTag loose;
  {
    TTagNet net, other;
    TTag* a = net.NewTag();
    TTag* b = net.NewTag();
    TTag* elsewhere = other.NewTag();
    EXPECT_EQ(net.First(), b);
    EXPECT_EQ(net.Count(), 2u);
    EXPECT_EQ(a->Radius, 4);
    TTagConnector* ab = join(net, a, b);
    ASSERT_NE(ab, nullptr);
    EXPECT_EQ(ab->TagA, a);
    EXPECT_EQ(ab->TagB, b);
    EXPECT_EQ(b->ConnectorAt(0), ab);
    // Only tags of the net itself are joined by it.
    EXPECT_EQ(join(net, a, elsewhere), nullptr);
    EXPECT_EQ(join(net, &loose, a), nullptr);
    EXPECT_EQ(join(net, a, nullptr), nullptr);
    EXPECT_EQ(a->ConnectorCount(), 1);

    // Freed places are taken again; what lies beside them stays.
    TTag* c = net.NewTag();
    join(net, b, c);
    join(net, c, c);
    a->RemoveConnector(a->HeadSocket.Next);
    net.RemoveTag(a);
    EXPECT_EQ(b->ConnectorCount(), 1);
    TTag* d = net.NewTag();
    join(net, d, b);
    EXPECT_EQ(net.Count(), 3u);
    EXPECT_EQ(b->ConnectorCount(), 2);
    EXPECT_EQ(c->ConnectorCount(), 3);
    c->RemoveConnector(c->FindSocketTo(c));  // a place left free
    EXPECT_EQ(c->ConnectorCount(), 1);

    // A net of its own tags only goes at once, freed places and all.
    net.Clear();
    EXPECT_EQ(net.First(), nullptr);
    EXPECT_EQ(net.Count(), 0u);
    TTag* e = net.NewTag();
    TTag* f = net.NewTag();
    join(net, e, f);

    // Beside a tag handed over and a connector to a tag outside the net.
    TTag* g = net.AddTag(std::make_unique<TTag>());
    join(net, g, e);
    TTagConnector* out = f->Connect(std::make_unique<CountedConnector>(), &loose);
    f->Connect(std::make_unique<CountedConnector>(), g);
    EXPECT_EQ(out->TagB, &loose);
    EXPECT_EQ(loose.ConnectorCount(), 1);
    EXPECT_EQ(CountedConnector::Alive, 2);
    net.RemoveTag(e);
    EXPECT_EQ(g->ConnectorCount(), 1);
    net.Clear();
    EXPECT_EQ(CountedConnector::Alive, 0);
    EXPECT_EQ(loose.ConnectorCount(), 0);

    // Its own tags only, one joined to a tag outside.
    TTag* h = net.NewTag();
    h->Connect(std::make_unique<CountedConnector>(), &loose);
    join(net, h, net.NewTag());
    net.Clear();
    EXPECT_EQ(CountedConnector::Alive, 0);
    EXPECT_EQ(loose.ConnectorCount(), 0);

    // And the net goes with it still holding both kinds.
    h = net.NewTag();
    h->Connect(std::make_unique<CountedConnector>(), &loose);
    TTag* i = net.AddTag(std::make_unique<TTag>());
    join(net, i, h);
    net.Reserve(1000, 3000);
    for (int k = 0; k < 2000; ++k) join(net, net.NewTag(), h);
  }
  EXPECT_EQ(CountedConnector::Alive, 0);
  EXPECT_EQ(loose.ConnectorCount(), 0);
  {
    // A big chain made by the net goes without deep recursion.
    TTagNet net;
    TTag* prev = nullptr;
    for (int i = 0; i < 50000; ++i) {
      TTag* t = net.NewTag();
      if (prev) join(net, prev, t);
      prev = t;
    }
  }
}

TEST(TagNet, RelaxTowardTheNeighbours) {
  TTagNet net;
  TTag* t = AddAt(net, 0, 0);
  TTag* right = AddAt(net, 10, 0);
  right->Selected = true;
  Join(t, right);
  net.Relax(1);
  EXPECT_EQ(t->Pos, (TPointF{5, 0}));  // S / (W + 1) = 10 / 2
  EXPECT_FALSE(t->Settled);
  EXPECT_FALSE(net.Settled);

  TTag* left = AddAt(net, -5, 0);  // now opposite and at the same distance
  left->Selected = true;
  Join(left, t);
  right->Pos = TPointF{15, 0};
  net.Relax(3);
  EXPECT_EQ(t->Pos, (TPointF{5, 0}));
  EXPECT_TRUE(t->Settled);
  EXPECT_TRUE(net.Settled);

  // A tag with no neighbours stays and never settles.
  TTag* lone = AddAt(net, 50, 50);
  net.Relax(2);
  EXPECT_EQ(lone->Pos, (TPointF{50, 50}));
  EXPECT_FALSE(net.Settled);
  net.Relax(0);
  EXPECT_TRUE(net.Settled);
  lone->Selected = true;
  t->Selected = true;
  net.Relax(5);
  EXPECT_TRUE(net.Settled);

  // A total weight of -1 must not divide by zero.
  TTagNet odd;
  TTag* u = AddAt(odd, 0, 0);
  TTag* v = AddAt(odd, 4, 0);
  Join(u, v, -1.0f);
  odd.Relax(1);
  EXPECT_EQ(u->Pos, (TPointF{0, 0}));
  EXPECT_FALSE(odd.Settled);

  // Each step works against the snapshots of the round, not updated positions.
  TTagNet pair;
  TTag* p = AddAt(pair, 0, 0);
  TTag* q = AddAt(pair, 6, 0);
  Join(p, q);
  pair.Relax(1);
  EXPECT_EQ(p->Pos, (TPointF{3, 0}));
  EXPECT_EQ(q->Pos, (TPointF{3, 0}));
}

TEST(TagNet, HitTestsAtAZoom) {
  TTagNet net;
  TTag* a = AddAt(net, 0, 0);
  TTag* b = AddAt(net, 3, 0);
  EXPECT_EQ(net.FindTagAt(TPointF{-1.9, 0}, 2), a);  // radius 4 at zoom 2: 2 units
  EXPECT_EQ(net.FindTagAt(TPointF{-2.1, 0}, 2), nullptr);
  EXPECT_EQ(net.FindTagAt(TPointF{2.5, 0}, 1), b);  // the nearest
  b->Radius = 0;
  EXPECT_EQ(net.FindTagAt(TPointF{2.5, 0}, 1), a);

  TTag* c = AddAt(net, 20, 0);
  TTag* d = AddAt(net, 20, 20);
  TTagConnector* cd = Join(c, d);
  TTagConnector* ac = Join(a, c);
  EXPECT_EQ(net.FindConnectorAt(TPointF{21.5, 10}, 1), cd);
  EXPECT_EQ(net.FindConnectorAt(TPointF{21.5, 10}, 2), nullptr);  // 3 / 2 units
  EXPECT_EQ(net.FindConnectorAt(TPointF{20, 25}, 1), nullptr);    // beyond the end
  EXPECT_EQ(net.FindConnectorAt(TPointF{18, 1}, 1), ac);          // nearer to a-c
  cd->Width = 0;
  ac->Width = 0;
  EXPECT_EQ(net.FindConnectorAt(TPointF{21.5, 10}, 1), nullptr);
}

TEST(TagNet, DragsMoveRotateAndScaleFromTheStart) {
  TTagNet net;
  TTag* sel = AddAt(net, 10, 0);
  TTag* fixed = AddAt(net, 0, 10);
  TTag* free = AddAt(net, 5, 5);
  sel->Selected = true;
  fixed->Selected = true;
  fixed->Id = 7;
  net.SaveStartPositions();
  net.MoveSelected(3, 4);
  net.MoveSelected(1, 2);  // from the start again, not cumulative
  EXPECT_EQ(sel->Pos, (TPointF{11, 2}));
  EXPECT_EQ(fixed->Pos, (TPointF{0, 10}));
  EXPECT_EQ(free->Pos, (TPointF{5, 5}));

  const TPointF c{1, 1};
  sel->Pos = TPointF{5, 1};
  net.SaveStartPositions();
  net.RotateScaleSelected(c, TPointF{3, 1}, TPointF{5, 1});  // twice as far, same way
  EXPECT_NEAR(sel->Pos.X, 9, 1e-5);
  EXPECT_NEAR(sel->Pos.Y, 1, 1e-5);
  net.RotateScaleSelected(c, TPointF{3, 1}, TPointF{201, 1});  // 100 times: capped at 50
  EXPECT_NEAR(sel->Pos.X, 201, 1e-3);
  net.RotateScaleSelected(c, TPointF{3, 1}, TPointF{1, 3});  // a quarter turn
  EXPECT_NEAR(sel->Pos.X, 1, 1e-5);
  EXPECT_NEAR(sel->Pos.Y, 5, 1e-5);
  net.RotateScaleSelected(c, TPointF{1, 1}, TPointF{7, 7});  // centre on P1: nothing
  EXPECT_NEAR(sel->Pos.Y, 5, 1e-5);
  EXPECT_EQ(fixed->Pos, (TPointF{0, 10}));
  EXPECT_EQ(free->Pos, (TPointF{5, 5}));

  EXPECT_EQ(net.FindTagById(7), fixed);
  EXPECT_EQ(net.FindTagById(1), free);  // newest first
  EXPECT_EQ(net.FindTagById(99), nullptr);
}

TEST(TagNet, DirectionAngleDifferences) {
  using QueldeLow::DirectionAngle;
  const double q = 1.570796372;
  EXPECT_EQ(DirectionAngle(0, 1), q + q);
  EXPECT_EQ(DirectionAngle(0, -1), 4.712389025589793 + q);
  EXPECT_EQ(DirectionAngle(0, 0), q);
  EXPECT_EQ(DirectionAngle(1e-13, 5), q + q);
  EXPECT_DOUBLE_EQ(DirectionAngle(1, 0), q);
  EXPECT_DOUBLE_EQ(DirectionAngle(-1, 0), M_PI + q);
  EXPECT_NEAR(DirectionAngle(-1, -1) - DirectionAngle(1, 1), M_PI, 1e-12);
  EXPECT_NEAR(DirectionAngle(0, 1) - DirectionAngle(1, 0), M_PI / 2, 1e-7);
}

TEST(TagNet, MovedRectAndSlots) {
  TTagNet net;
  TTag* a = AddAt(net, 10, 20);
  TTag* b = AddAt(net, 30, 40);
  TTag* far = AddAt(net, 500, 500);
  Join(a, b);
  net.StorePositions(1);
  TRect r;
  net.GetMovedRect(1, r);
  EXPECT_EQ(r, (TRect{0, 0, 1, 1}));
  a->Pos = TPointF{12.5, 20.004};  // moves; b is marked as its neighbour
  net.GetMovedRect(1, r);
  EXPECT_EQ(r, (TRect{10, 20, 30, 40}));
  EXPECT_TRUE(b->Moved1);
  EXPECT_FALSE(far->Moved1);
  EXPECT_FALSE(a->Moved2);
  // Maxima start at 0: a net left of and above the origin still reaches it.
  a->Pos = TPointF{-50, -60};
  b->Pos = TPointF{-40, -30};
  net.StorePositions(2);
  a->Pos = TPointF{-45, -55};
  net.GetMovedRect(2, r);
  EXPECT_EQ(r, (TRect{-50, -60, 0, 0}));
  EXPECT_TRUE(a->Moved2);
  net.StorePositions(2);
  EXPECT_FALSE(a->Moved2);
  net.GetMovedRect(3, r);  // no such slot
  EXPECT_EQ(r, (TRect{0, 0, 1, 1}));

  TRectF rf;
  a->GetNeighbourBoundsF(rf);
  EXPECT_EQ(rf, (TRectF{-46, -56, -39, -29}));
  far->GetNeighbourBoundsF(rf);
  EXPECT_EQ(rf, (TRectF{499, 499, 501, 501}));
  far->MarkNeighbours(1);
  a->Moved1 = false;
  b->MarkNeighbours(1);
  EXPECT_TRUE(a->Moved1);
}

TEST(TagNet, BoundsRoundingAndDrawing) {
  TTagNet net;
  TRectF r;
  net.GetBoundsF(r);
  EXPECT_EQ(r, (TRectF{100000, 100000, -100000, -100000}));
  TTag* a = AddAt(net, 0.1, 2.5);
  TTag* b = AddAt(net, 3.5, -1.5);
  net.GetBoundsF(r);
  EXPECT_EQ(r, (TRectF{double(0.1f), -1.5, 3.5, 2.5}));  // single precision
  net.RoundPositions();
  EXPECT_EQ(a->Pos, (TPointF{0, 2}));  // halves to even
  EXPECT_EQ(b->Pos, (TPointF{4, -2}));

  std::vector<std::string> log;
  Join(a, b)->OnDraw = [&](TTagConnector*, const TPointF& p1, const TPointF& p2) {
    log.push_back("c " + std::to_string(int(p1.X)) + " " + std::to_string(int(p2.X)));
  };
  auto tagDraw = [&](TTag*, const TPointF& p, float alpha) {
    log.push_back("t " + std::to_string(int(p.X)) + " " + std::to_string(alpha));
  };
  a->OnDraw = tagDraw;
  b->OnDraw = tagDraw;
  net.DrawAll();
  EXPECT_EQ(log, (std::vector<std::string>{"c 0 4", "t 4 1.000000", "t 0 1.000000"}));
}

TEST(TagNet, MapRectAndScaleFrom) {
  TTagNet net;
  TTag* a = AddAt(net, 10, 20);
  TTag* b = AddAt(net, 30, 40);
  net.MapRect(TRectF{10, 20, 30, 40}, TRectF{100, 200, 140, 240});
  EXPECT_EQ(a->Pos, (TPointF{100, 200}));
  EXPECT_EQ(b->Pos, (TPointF{140, 240}));
  net.ScaleFrom(TRectF{100, 200, 140, 240}, TRectF{0, 0, 20, 20});
  EXPECT_EQ(a->Pos, (TPointF{0, 0}));
  EXPECT_EQ(b->Pos, (TPointF{20, 20}));

  // A source of no width, or one that is not finite, leaves the net alone.
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const TRectF bad[] = {{5, 5, 5, 50}, {0, 0, inf, 10}, {nan, 0, 10, 10}, {-inf, 0, 10, 10}};
  for (const TRectF& from : bad) {
    net.MapRect(from, TRectF{0, 0, 10, 10});
    net.ScaleFrom(from, TRectF{0, 0, 10, 10});
  }
  net.MapRect(TRectF{0, 0, 10, 10}, TRectF{0, 0, inf, 10});
  net.ScaleFrom(TRectF{0, 0, 10, 10}, TRectF{nan, 0, 10, 10});
  EXPECT_EQ(a->Pos, (TPointF{0, 0}));
  EXPECT_EQ(b->Pos, (TPointF{20, 20}));
}

// Most drafters carry a net that never holds a tag: such a net answers every
// query as an empty one, and one that took tags, was cleared and takes them
// again lists only the new ones.
TEST(TagNet, ANetThatNeverHeldATagIsEmptyAndTakesItsFirstAnyWay) {
  TTagNet net;
  auto expectEmpty = [&](const char* When) {
    SCOPED_TRACE(When);
    EXPECT_EQ(net.First(), nullptr);
    EXPECT_EQ(net.Count(), 0u);
    TRectF r;
    net.GetBoundsF(r);
    EXPECT_EQ(r, (TRectF{100000, 100000, -100000, -100000}));
    EXPECT_EQ(net.FindTagAt(TPointF{0, 0}, 1.0), nullptr);
    EXPECT_EQ(net.FindConnectorAt(TPointF{0, 0}, 1.0), nullptr);
    int visited = 0;
    net.ForEach([&](TTag*) { ++visited; });
    EXPECT_EQ(visited, 0);
    net.Relax(2);
    net.DrawAll();
    net.MoveSelected(1, 1);
  };
  expectEmpty("never held one");
  net.Clear();
  expectEmpty("cleared without one");

  for (int round = 0; round < 2; ++round) {
    TTag* a = AddAt(net, 1, 2);
    TTag* b = net.NewTag();
    ASSERT_NE(net.Join(a, b), nullptr);
    EXPECT_EQ(net.First(), b);
    EXPECT_EQ(b->Next, a);
    EXPECT_EQ(a->Next, nullptr);
    EXPECT_EQ(net.Count(), 2u);
    net.RemoveTag(b);
    EXPECT_EQ(net.First(), a);
    EXPECT_EQ(a->ConnectorCount(), 0);
    net.Clear();
    expectEmpty("cleared");
  }
}
