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
