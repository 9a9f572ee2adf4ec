#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/QldIoLog.h"
#include "foundation/nodesys.h"
#include "tests/support/TestEnv.h"

namespace {

// A node that writes every event it hears into a shared journal.
struct LoggedNode {
  std::string Name;
  std::unique_ptr<TNode> Node = std::make_unique<TNode>();
  LoggedNode(std::string name, std::vector<std::string>& journal) : Name(std::move(name)) {
    Node->OnConnect = [this, &journal](TNode*, TConnector*, int32_t end) {
      journal.push_back(Name + "+" + std::to_string(end));
    };
    Node->OnDisconnect = [this, &journal](TNode*, TConnector*, int32_t end) {
      journal.push_back(Name + "-" + std::to_string(end));
    };
  }
};

} // namespace

TEST(NodeGraph, ConnectCountsNeighboursAndOrder) {
  std::vector<std::string> journal;
  LoggedNode a("A", journal), b("B", journal), c("C", journal);
  TConnector self;
  self.Connect(a.Node.get(), a.Node.get());
  EXPECT_FALSE(self.Connected());
  EXPECT_TRUE(journal.empty());
  EXPECT_EQ(a.Node->ConnectorCount(), 0);

  TConnector ab, ac;
  ab.Connect(a.Node.get(), b.Node.get());
  EXPECT_EQ(journal, (std::vector<std::string>{"A+0", "B+1"}));
  EXPECT_EQ(a.Node->OutCount(), 1);
  EXPECT_EQ(a.Node->InCount(), 0);
  EXPECT_EQ(b.Node->InCount(), 1);
  EXPECT_EQ(b.Node->OutCount(), 0);
  EXPECT_EQ(b.Node->Neighbour(&ab), a.Node.get());
  EXPECT_EQ(a.Node->Neighbour(&ab), b.Node.get());
  EXPECT_EQ(c.Node->Neighbour(&ab), nullptr);
  EXPECT_EQ(ab.FromNode(), a.Node.get());
  EXPECT_EQ(ab.ToNode(), b.Node.get());

  // Connecting twice is refused: the ends stay where they are.
  ab.Connect(a.Node.get(), c.Node.get());
  EXPECT_EQ(ab.ToNode(), b.Node.get());
  EXPECT_EQ(c.Node->ConnectorCount(), 0);

  ac.Connect(a.Node.get(), c.Node.get());
  EXPECT_EQ(a.Node->Connectors(0), &ac);  // newest first
  EXPECT_EQ(a.Node->Connectors(1), &ab);
  EXPECT_EQ(a.Node->Connectors(2), nullptr);
  EXPECT_EQ(a.Node->Connectors(-1), nullptr);
  EXPECT_EQ(a.Node->OutConnectors(1), &ab);
  EXPECT_EQ(a.Node->InConnectors(0), nullptr);

  journal.clear();
  ac.Reverse();
  EXPECT_TRUE(journal.empty());
  EXPECT_EQ(a.Node->OutCount(), 1);
  EXPECT_EQ(a.Node->InCount(), 1);
  EXPECT_EQ(a.Node->InConnectors(0), &ac);
  EXPECT_EQ(ac.FromNode(), c.Node.get());
}

TEST(NodeGraph, DisconnectAndNodeDeath) {
  std::vector<std::string> journal;
  LoggedNode a("A", journal);
  auto b = std::make_unique<LoggedNode>("B", journal);
  TConnector c1, c2;
  c1.Connect(a.Node.get(), b->Node.get());
  c2.Connect(a.Node.get(), b->Node.get());

  journal.clear();
  c1.Disconnect();
  EXPECT_EQ(journal, (std::vector<std::string>{"A-0", "B-1"}));
  EXPECT_FALSE(c1.Connected());
  EXPECT_EQ(c1.FromNode(), nullptr);
  c1.Disconnect();  // nothing left to do, no event
  EXPECT_EQ(journal.size(), 2u);

  // Freeing B tells A (end 0) and B itself (end 1); the connector survives
  // without ends and freeing it later fires nothing.
  journal.clear();
  b.reset();
  EXPECT_EQ(journal, (std::vector<std::string>{"A-0", "B-1"}));
  EXPECT_FALSE(c2.Connected());
  EXPECT_EQ(a.Node->ConnectorCount(), 0);
}

TEST(NodeGraph, ConnectorDeathDisconnects) {
  std::vector<std::string> journal;
  LoggedNode a("A", journal), b("B", journal);
  {
    TConnector c;
    c.Connect(a.Node.get(), b.Node.get());
    journal.clear();
  }
  EXPECT_EQ(journal, (std::vector<std::string>{"A-0", "B-1"}));
  EXPECT_EQ(a.Node->ConnectorCount(), 0);
  EXPECT_EQ(b.Node->ConnectorCount(), 0);
}

// A handler that disconnects, or frees, another connector of the same node
// while DisconnectAll walks it must leave nothing dangling.
TEST(NodeGraph, DisconnectAllSurvivesHandlersThatRemoveOthers) {
  for (bool freeIt : {false, true}) {
    SCOPED_TRACE(freeIt ? "handler frees" : "handler disconnects");
    TNode a, b, c;
    auto c1 = std::make_unique<TConnector>();
    auto c2 = std::make_unique<TConnector>();
    auto c3 = std::make_unique<TConnector>();
    c1->Connect(&a, &b);
    c2->Connect(&a, &c);
    c3->Connect(&a, &b);  // end list of A: c3, c2, c1
    int events = 0;
    a.OnDisconnect = [&](TNode*, TConnector* conn, int32_t) {
      ++events;
      if (conn == c3.get() && c2) {
        if (freeIt)
          c2.reset();
        else
          c2->Disconnect();
      }
    };
    a.DisconnectAll();
    EXPECT_EQ(a.ConnectorCount(), 0);
    EXPECT_EQ(b.ConnectorCount(), 0);
    EXPECT_EQ(c.ConnectorCount(), 0);
    EXPECT_EQ(events, 3);
    EXPECT_FALSE(c1->Connected());
    EXPECT_FALSE(c3->Connected());
  }
}

TEST(NodeGraph, HandlerDisconnectingItsOwnConnectorAgainIsHarmless) {
  TNode a, b;
  TConnector c;
  c.Connect(&a, &b);
  int events = 0;
  a.OnDisconnect = [&](TNode*, TConnector* conn, int32_t) {
    ++events;
    conn->Disconnect();
  };
  b.OnDisconnect = [&](TNode*, TConnector*, int32_t) { ++events; };
  c.Disconnect();
  EXPECT_EQ(events, 2);
  EXPECT_EQ(a.ConnectorCount(), 0);
  EXPECT_EQ(b.ConnectorCount(), 0);
}

TEST(NodeGraph, SocketListPrimitives) {
  TNode n;
  auto s1 = n.AddSocket();
  auto s2 = n.AddSocket();
  EXPECT_EQ(n.HeadSocket->Next, s2.get());
  EXPECT_EQ(s1->First(), n.HeadSocket.get());
  EXPECT_EQ(s1->OwnerNode(), &n);
  EXPECT_EQ(n.ConnectorCount(), 2);
  EXPECT_EQ(n.Connectors(0), nullptr);  // bare entries carry no connector
  s2->Unlink();
  EXPECT_EQ(n.HeadSocket->Next, s1.get());
  EXPECT_EQ(s1->Prev, n.HeadSocket.get());
  EXPECT_EQ(s2->OwnerNode(), nullptr);
  s1->Unlink();
}

// Disconnecting runs while things are freed: a handler that raises is logged
// and the connector is disconnected all the same, the other end told too.
TEST(NodeGraph, FailingDisconnectHandlerIsLoggedAndDisconnects) {
  std::vector<std::string> journal;
  LoggedNode b("b", journal);
  auto a = std::make_unique<TNode>();
  a->OnDisconnect = [](TNode*, TConnector*, int32_t) { throw std::runtime_error("a is busy"); };
  auto c = std::make_unique<TConnector>();
  c->Connect(a.get(), b.Node.get());
  c->Disconnect();
  EXPECT_FALSE(c->Connected());
  EXPECT_EQ(journal, (std::vector<std::string>{"b+1", "b-1"}));
  c->Connect(a.get(), b.Node.get());
  a.reset();  // the node's death disconnects too, without raising
  EXPECT_FALSE(c->Connected());
  EXPECT_EQ(b.Node->ConnectorCount(), 0);
  EXPECT_EQ(journal, (std::vector<std::string>{"b+1", "b-1", "b+1", "b-1"}));
  const std::string log = TestEnv::ReadFile(QldIo::LogFileName());
  EXPECT_NE(log.find("disconnect handler failed: a is busy"), std::string::npos);
}

TEST(NodeGraph, SocketsFollowTheListTheyAreIn) {
  TNode n, m;
  std::unique_ptr<TSocket> older = n.AddSocket();
  std::unique_ptr<TSocket> newer = n.AddSocket();
  EXPECT_EQ(older->OwnerNode(), &n);
  EXPECT_EQ(newer->OwnerNode(), &n);
  EXPECT_EQ(n.HeadSocket->OwnerNode(), &n);
  // A neighbour leaving changes nothing for the others; the one that left
  // belongs to no node until it joins another list.
  newer->Unlink();
  EXPECT_EQ(newer->OwnerNode(), nullptr);
  EXPECT_EQ(older->OwnerNode(), &n);
  newer->InsertAfter(m.HeadSocket.get());
  EXPECT_EQ(newer->OwnerNode(), &m);
  // Entries joined to each other before their chain hangs from a node find
  // the node once it does.
  TSocket first, second;
  second.InsertAfter(&first);
  EXPECT_EQ(second.OwnerNode(), nullptr);
  first.InsertAfter(m.HeadSocket.get());
  EXPECT_EQ(first.OwnerNode(), &m);
  EXPECT_EQ(second.OwnerNode(), &m);
  second.Unlink();
  first.Unlink();
}

namespace {

// What a node's end list holds, read by walking it: every entry's
// connector, newest first, and those whose From or To end it is.
struct TEndsSeen {
  std::vector<TConnector*> Any, Out, In;
};

TEndsSeen Walk(const TNode& N) {
  TEndsSeen seen;
  for (const TSocket* s = N.HeadSocket->Next; s; s = s->Next) {
    seen.Any.push_back(s->Connector);
    if (s->Connector && s->Connector->FromSocket.get() == s) seen.Out.push_back(s->Connector);
    if (s->Connector && s->Connector->ToSocket.get() == s) seen.In.push_back(s->Connector);
  }
  return seen;
}

// The counts and every look by index agree with the walk, whatever order
// the indices come in (rising, falling, repeated, out of range).
void ExpectEndsAsWalked(const TNode& N) {
  const TEndsSeen seen = Walk(N);
  struct TSide {
    const char* Name;
    const std::vector<TConnector*>& Expected;
    int32_t (TNode::*Count)() const;
    TConnector* (TNode::*At)(int32_t) const;
  };
  const TSide sides[] = {{"any", seen.Any, &TNode::ConnectorCount, &TNode::Connectors},
                         {"out", seen.Out, &TNode::OutCount, &TNode::OutConnectors},
                         {"in", seen.In, &TNode::InCount, &TNode::InConnectors}};
  for (const TSide& side : sides) {
    SCOPED_TRACE(side.Name);
    const int32_t n = static_cast<int32_t>(side.Expected.size());
    ASSERT_EQ((N.*side.Count)(), n);
    std::vector<int32_t> order;
    for (int32_t i = 0; i < n; ++i) order.push_back(i);
    for (int32_t i = n - 1; i >= 0; --i) order.push_back(i);
    for (int32_t i = 0; i < n; i += 2) order.insert(order.end(), {i, i});
    order.insert(order.end(), {-1, n, n + 3, 0});
    for (const int32_t i : order) {
      TConnector* expected = i >= 0 && i < n ? side.Expected[static_cast<size_t>(i)] : nullptr;
      ASSERT_EQ((N.*side.At)(i), expected) << "index " << i;
    }
  }
}

} // namespace

// Counts and looks by index are kept between changes of the end list: every
// kind of change (connect, disconnect, reverse, a connector freed, a node
// freed, bare entries added and taken out) is seen at the next look, also in
// the middle of a walk by index.
TEST(NodeGraph, CountsAndIndicesFollowEveryChange) {
  std::vector<std::unique_ptr<TNode>> nodes;
  for (int i = 0; i < 4; ++i) nodes.push_back(std::make_unique<TNode>());
  std::vector<std::unique_ptr<TConnector>> connectors;
  std::vector<std::unique_ptr<TSocket>> bare;
  uint32_t seed = 7;
  auto next = [&seed](uint32_t N) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % N;
  };
  for (int step = 0; step < 600; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    const uint32_t what = next(10);
    TNode* a = nodes[next(4)].get();
    TNode* b = nodes[next(4)].get();
    if (what < 4) {
      connectors.push_back(std::make_unique<TConnector>());
      connectors.back()->Connect(a, b);
    } else if (what == 4 && !connectors.empty()) {
      connectors[next(static_cast<uint32_t>(connectors.size()))]->Disconnect();
    } else if (what == 5 && !connectors.empty()) {
      connectors[next(static_cast<uint32_t>(connectors.size()))]->Reverse();
    } else if (what == 6 && !connectors.empty()) {
      connectors.erase(connectors.begin() + next(static_cast<uint32_t>(connectors.size())));
    } else if (what == 7) {
      bare.push_back(a->AddSocket());
    } else if (what == 8 && !bare.empty()) {
      bare.erase(bare.begin() + next(static_cast<uint32_t>(bare.size())));
    } else if (what == 9 && step % 50 == 0) {
      // A node freed and made anew: its connectors lose both ends.
      for (auto& s : bare)
        if (s && s->OwnerNode() == a) s.reset();
      std::erase(bare, nullptr);
      for (auto& n : nodes)
        if (n.get() == a) n = std::make_unique<TNode>();
    }
    // A look in the middle of the list before the next change.
    for (const auto& n : nodes) n->Connectors(n->ConnectorCount() / 2);
    for (const auto& n : nodes) ExpectEndsAsWalked(*n);
  }
  bare.clear();
}

// A walk by index in which each step frees the connector it reached (the
// way items with many links are cleared) sees every connector once.
TEST(NodeGraph, WalkThatFreesAsItGoesSeesEachConnectorOnce) {
  TNode hub;
  std::vector<TNode> others(50);
  std::vector<std::unique_ptr<TConnector>> connectors;
  for (TNode& o : others) {
    connectors.push_back(std::make_unique<TConnector>());
    connectors.back()->Connect(&hub, &o);
  }
  int freed = 0;
  while (TConnector* c = hub.Connectors(0)) {
    for (auto& owned : connectors)
      if (owned.get() == c) owned.reset();
    ++freed;
    ASSERT_EQ(hub.ConnectorCount(), 50 - freed);
  }
  EXPECT_EQ(freed, 50);
}
