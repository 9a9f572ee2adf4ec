// The remote graph from a real HTTP server on 127.0.0.1: a reply becomes
// the local copy only once it has parsed as a graph; error pages served
// with 200, cut and oversize graphs, 404s and empty bodies fall back to the
// local copy; DTDs and entities are never read; hostile ids and key names
// come to no harm. Then the arrangement and the refresh that fetch it.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <filesystem>
#include <memory>

#include "foundation/QldIoHttp.h"
#include "foundation/QldIoHttpTask.h"
#include "tests/canvas/GraphKit.h"
#include "tests/canvas/PopulateKit.h"
#include "tests/support/TestHttpServer.h"

using namespace GraphTest;
namespace fs = std::filesystem;

namespace {

// Drives the folder view's graph fetch against a server on this machine. One server and the
// directory it serves are shared by the whole suite, while each test builds its own TReader, whose
// folder holds the local copy and the key file. Serve puts a graph into the shared directory and
// points GraphSourceUrl at it. The first tests call FetchVindleGraph, which returns with the
// outcome; the later ones start a background fetch, which stays in GraphFetch until Tick or
// TakeGraphReply takes the reply. Outcomes are read from the leaf container, the view's fields,
// the files on disk and the log.
const std::string kGood = Graph("<title>Remote</title><keys><key name=\"k\" label=\"K\"/></keys>" + Leaf("a.png") +
                                Leaf("B.png", {"a.png"}));
const std::string kLocal = Graph("<title>Local</title>" + Leaf("local.png"));

class PictureGraphFetch : public PictureFixture {
protected:
  static void SetUpTestSuite() {
    for (const char* v : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"})
      unsetenv(v);
    // The directory must exist first, since the server is given its path.
    FServed = std::make_unique<TestEnv::TempDir>();
    FServer = std::make_unique<TestEnv::HttpServer>(FServed->Str());
  }
  static void TearDownTestSuite() {
    // Reverse order of the set-up: the server goes before the directory it serves from.
    FServer.reset();
    FServed.reset();
  }
  void SetUp() override {
    PictureFixture::SetUp();
    // The limits are set for the whole process, so default ones are put back before each test and
    // none inherits what another test set.
    QldIo::SetHttpLimits(Http::TLimits{});
  }

  // Serves Text as Name and points the reader's canvas at it.
  void Serve(TReader& R, const std::string& Name, const std::string& Text) {
    // Name may hold a directory, as "pool/graph.xml" does, and that directory has to exist before
    // the file can be written. For a plain name this is the served directory itself and nothing is
    // created.
    fs::create_directories(fs::path(*FServed / Name).parent_path());
    TestEnv::WriteFile(*FServed / Name, Text);
    R.View().GraphSourceUrl = FServer->Url("/" + Name);
  }
  // The local copy has this fixed name whatever the remote file is called: "pool/graph.xml" still
  // ends up as "vindlegraph.xml".
  static std::string LocalCopy(TReader& R) { return R.Dir / "vindlegraph.xml"; }
  // Links sit in the same container as leaves, so they are passed over here. After reading kGood
  // the container has three children, but this returns only "a.png" and "B.png", in reading order.
  static std::vector<std::string> Ids(TQuelda* Container) {
    std::vector<std::string> out;
    for (TQuelda* q = Container->FirstChild(); q; q = q->NextSibling())
      if (q->Name == "leaf") out.push_back(q->GetId());
    return out;
  }

  // Shared by the suite, so a file that one test serves is still there for the next. Tests that
  // reuse the name "graph.xml" overwrite it through Serve before they fetch.
  static std::unique_ptr<TestEnv::TempDir> FServed;
  static std::unique_ptr<TestEnv::HttpServer> FServer;
};

std::unique_ptr<TestEnv::TempDir> PictureGraphFetch::FServed;
std::unique_ptr<TestEnv::HttpServer> PictureGraphFetch::FServer;

} // namespace

TEST_F(PictureGraphFetch, AGoodGraphIsReadAndBecomesTheLocalCopy) {
  TReader r;
  TestEnv::WriteFile(LocalCopy(r), kLocal);
  Serve(r, "pool/graph.xml", kGood);
  EXPECT_TRUE(r.View().FetchVindleGraph());
  EXPECT_TRUE(r.View().GraphRead);
  // The URL is split after its last slash: ".../pool/graph.xml" gives the base ".../pool/", slash
  // included, and the file name "graph.xml".
  EXPECT_EQ(r.View().GraphBaseUrl, FServer->Url("/pool/"));
  EXPECT_EQ(r.View().GraphFileName, "graph.xml");
  EXPECT_EQ(r.View().GraphText, kGood);
  // The copy holds the served text byte for byte; it is not written anew from the parsed graph.
  EXPECT_EQ(TestEnv::ReadFile(LocalCopy(r)), kGood);
  // The link stands as a child of its own right after the leaf that named its source. Neither leaf
  // has a time or a position, hence the empty field and the four zeros.
  EXPECT_EQ(LeafLines(r.Leaves()),
            (std::vector<std::string>{"leaf a.png||0,0,0,0", "leaf B.png||0,0,0,0", "link a.png>B.png"}));
  EXPECT_EQ(r.View().FolderTitle, "Remote");
  EXPECT_EQ(r.KeyFileText(), "<qldkeys>\r\nk=K\r\n</qldkeys>\r\n");
}

// Runs each unusable reply twice, with and without a local copy, since the return value depends on
// the local copy alone: true when that could be read instead, false when there was nothing to fall
// back on.
TEST_F(PictureGraphFetch, AReplyThatIsNoGraphLeavesTheLocalCopyAndReadsIt) {
  struct Case {
    std::string what;
    std::string served;  // empty: the URL below
    std::string url;
    std::string logged;  // why the reply was not taken
  };
  // Logged for the 404, the 500 and the refused connection. The empty body has a message of its
  // own.
  const std::string failed = "取得失敗";
  // The oversize graph is well formed. Its comment alone is MaxTextBytes long, so the markup
  // around it takes the text over the limit, and only its size can be the reason for refusing it.
  std::vector<Case> cases = {
      {"an error page served with 200", "<html><head><title>Error</title></head><body>busy</body></html>", "",
       "its root is \"html\""},
      {"text that is no XML", "Service Unavailable\n", "", "not well formed"},
      {"another root", "<?xml version=\"1.0\"?><rss><channel/></rss>", "", "its root is \"rss\""},
      {"an oversize graph", Graph(Leaf("big.png") + "<!--" + std::string(XmlDocument::MaxTextBytes, 'x') + "-->"), "",
       "more than 64 MiB"},
      {"a 404", "", "/_test/status/404", failed},
      {"a 500", "", "/_test/status/500", failed},
      {"an empty body", "", "/_test/empty", "the reply is empty"},
      {"a refused connection", "", "http://127.0.0.1:" + std::to_string(TestEnv::ClosedPort()) + "/graph.xml",
       failed},
  };
  // The cuts run from a single byte to two bytes short of the end. Each must fall before the
  // root's closing tag is complete: if Graph ended its text with two or more line breaks, the last
  // cut would still parse and be taken as a graph.
  for (size_t cut : {size_t{1}, size_t{40}, kGood.size() / 2, kGood.size() - 20, kGood.size() - 2})
    cases.push_back({"the graph cut at " + std::to_string(cut), kGood.substr(0, cut), "", "not well formed"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (bool withLocal : {true, false}) {
      SCOPED_TRACE(withLocal ? "with a local copy" : "without a local copy");
      TReader r;
      if (withLocal) TestEnv::WriteFile(LocalCopy(r), kLocal);
      // A leaf from before the fetch shows what happened to the container: it gives way to
      // "local.png" when the local copy is read and stays when nothing is.
      r.Leaves()->NewChild<TQuelda>("name(leaf);id(\"before.png\")");
      if (c.url.empty())
        Serve(r, "graph.xml", c.served);
      else
        r.View().GraphSourceUrl = c.url.front() == '/' ? FServer->Url(c.url) : c.url;
      // The log goes on growing over the cases, so only what is added after this point is
      // searched. Otherwise a message from an earlier case could satisfy this one.
      const std::string logBefore = CanvasTest::ReadLog();
      // True means that a graph was read from either source, not that the remote reply was good.
      EXPECT_EQ(r.View().FetchVindleGraph(), withLocal);
      EXPECT_EQ(r.View().GraphRead, withLocal);
      if (withLocal) {
        // Unchanged text shows that the bad reply was never written over the local copy.
        EXPECT_EQ(TestEnv::ReadFile(LocalCopy(r)), kLocal);
        EXPECT_EQ(Ids(r.Leaves()), std::vector<std::string>{"local.png"});
        EXPECT_EQ(r.View().FolderTitle, "Local");
        EXPECT_EQ(r.View().GraphText, kLocal);
      } else {
        // Nothing read: the container keeps what it had.
        EXPECT_FALSE(fs::exists(LocalCopy(r)));
        EXPECT_EQ(Ids(r.Leaves()), std::vector<std::string>{"before.png"});
        EXPECT_EQ(r.View().GraphText, "");
      }
      // Why the reply was not taken is in the log.
      const std::string log = CanvasTest::ReadLog().substr(logBefore.size());
      EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    }
  }
}

// Differs from a missing local copy, where the container keeps its leaves. Here the file parses,
// so reading begins and empties the container before the root "html" is refused. The file itself
// is left as it was.
TEST_F(PictureGraphFetch, ALocalCopyThatIsNoGraphEmptiesTheLeavesAndReadsNothing) {
  TReader r;
  TestEnv::WriteFile(LocalCopy(r), "<html/>");
  r.Leaves()->NewChild<TQuelda>("name(leaf);id(\"before.png\")");
  r.View().GraphSourceUrl = FServer->Url("/_test/status/404");
  EXPECT_FALSE(r.View().FetchVindleGraph());
  EXPECT_TRUE(Ids(r.Leaves()).empty());
  EXPECT_EQ(TestEnv::ReadFile(LocalCopy(r)), "<html/>");
}

TEST_F(PictureGraphFetch, DtdsAndEntitiesAreNeverRead) {
  const std::string secret = FServed->Str() + "/secret.txt";
  TestEnv::WriteFile(secret, "SECRET CONTENT");
  // Each entity is ten references to the one before. With "boom" as e0, e1 would be 40 bytes and
  // e12 would be 4 * 10^12 bytes if they were expanded.
  std::string bomb = "<!DOCTYPE VindleGraph [\n<!ENTITY e0 \"boom\">\n";
  for (int i = 1; i <= 12; ++i) {
    bomb += "<!ENTITY e" + std::to_string(i) + " \"";
    for (int k = 0; k < 10; ++k) bomb += "&e" + std::to_string(i - 1) + ";";
    bomb += "\">\n";
  }
  bomb += "]>\n";
  struct Case {
    const char* what;
    std::string text;
  } cases[] = {
      {"an entity bomb", bomb + "<VindleGraph><title>&e12;</title>" + Leaf("a.png") + "</VindleGraph>"},
      {"an external entity",
       "<!DOCTYPE VindleGraph [<!ENTITY x SYSTEM \"file://" + secret + "\">]>\n<VindleGraph><title>&x;</title>" +
           Leaf("a.png") + "</VindleGraph>"},
      {"an external DTD and default attributes",
       "<!DOCTYPE VindleGraph SYSTEM \"" + FServer->Url("/secret.txt") +
           "\" [<!ATTLIST VindleGraph bgcolor CDATA \"#0000FF\" type CDATA \"injected\">]>\n"
           "<VindleGraph><title>plain</title>" +
           Leaf("a.png") + "</VindleGraph>"},
      {"a parameter entity",
       "<!DOCTYPE VindleGraph [<!ENTITY % p SYSTEM \"file://" + secret + "\"> %p;]>\n<VindleGraph><title>t</title>" +
           Leaf("a.png") + "</VindleGraph>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TReader r;
    // A colour unlike the DTD's default of #0000FF. The graphs give no bgcolor of their own, so
    // any change would come from the DTD.
    r.View().Screen->SetBackColor(0x123456);
    Serve(r, "graph.xml", c.text);
    // A DOCTYPE does not make the graph unreadable: the fetch succeeds and the leaf arrives, only
    // the declarations have no effect.
    EXPECT_TRUE(r.View().FetchVindleGraph());
    EXPECT_EQ(Ids(r.Leaves()), std::vector<std::string>{"a.png"});
    // No entity beyond XML's own is expanded, no DTD applies.
    EXPECT_EQ(r.View().FolderTitle.find("SECRET"), std::string::npos);
    // One level of expansion would be enough to show this, as e1 is "boom" ten times over.
    EXPECT_EQ(r.View().FolderTitle.find("boomboom"), std::string::npos);
    EXPECT_LT(r.View().FolderTitle.size(), 100u);
    EXPECT_EQ(r.View().Screen->BackColor, 0x123456u);
    EXPECT_EQ(r.View().FolderType, "");
  }
}

TEST_F(PictureGraphFetch, HostileIdsAndKeyNamesComeToNoHarm) {
  TReader r;
  // The place where the id "../evil.png" would lead when joined to the reader's folder.
  const fs::path outside = r.Dir.Path().parent_path() / "evil.png";
  Serve(r, "graph.xml",
        Graph("<keys><key name=\"my key\" label=\"a&#10;b\"/><key name=\"x&#13;&#10;y\" label=\"L\"/>"
              "</keys>" +
              Leaf("../evil.png") + Leaf("/abs.png") + Leaf("ok.png", {"../evil.png"}) +
              "<leaf id=\"two.png\"><qldkeys><title>a&#10;b</title></qldkeys></leaf>"));
  EXPECT_TRUE(r.View().FetchVindleGraph());
  // The two ids that hold a path are skipped. "ok.png" names one of them as its source and is read
  // all the same, without a link.
  EXPECT_EQ(Ids(r.Leaves()), (std::vector<std::string>{"ok.png", "two.png"}));
  EXPECT_FALSE(fs::exists(outside));
  // One line per key: the file reads back as the keys of the graph.
  EXPECT_EQ(r.KeyFileText(), "<qldkeys>\r\nmy key=a b\r\nx  y=L\r\n</qldkeys>\r\n");
  // The next sibling is "two.png" only because no link was made for "ok.png"; a link would stand
  // between the two leaves.
  EXPECT_EQ(r.Leaves()->FirstChild()->NextSibling()->Description, "<qldkeys>\r\ntitle=a b\r\n</qldkeys>\r\n");
}

// A line divides at its first "=". "c=x=y" reads back as the name "c" and the label "x=y", so "="
// in a label is kept. The name "a=b" with the label "L" would come back as "a" and "b=L", so that
// key is left out.
TEST_F(PictureGraphFetch, TheKeyFileOfARemoteGraphReadsBackAsTheKeysItGave) {
  // The key file's lines cannot hold everything a graph can say: what they
  // cannot hold is left out (logged), so that the file reads back as the
  // key table the graph gave and as the variations it wrote.
  struct Case {
    const char* what;
    std::string inside;
    std::vector<std::string> keys;        // the key table, and the file's key block
    std::vector<std::string> variations;  // the file's variations block
  } cases[] = {
      {"\"=\" in a name, not in a label",
       "<keys><key name=\"a=b\" label=\"L\"/><key name=\"c\" label=\"x=y\"/></keys>"
       "<variations><var name=\"v=w\">1</var><var name=\"u\">p=q</var></variations>",
       {"c=x=y"}, {"u=p=q"}},
      {"a second block of each",
       "<keys><key name=\"k\" label=\"1\"/></keys><variations><var name=\"v\">1</var></variations>"
       "<keys><key name=\"j\" label=\"2\"/></keys><variations><var name=\"w\">2</var></variations>",
       {"k=1"}, {"v=1"}},
      {"markers inside names and texts",
       "<keys><key name=\"k\" label=\"a&lt;/qldkeys&gt;b\"/><key name=\"x&lt;variations&gt;\" label=\"X\"/>"
       "<key name=\"m\" label=\"M\"/></keys>"
       "<variations><var name=\"v\">&lt;qldkeys&gt;</var><var name=\"w\">a&lt;/variations&gt;</var>"
       "<var name=\"s\">S</var></variations>",
       {"m=M"}, {"s=S"}},
      {"names that differ only in case",
       "<keys><key name=\"Title\" label=\"A\"/><key name=\"title\" label=\"B\"/><key name=\"Title\" label=\"C\"/>"
       "<key name=\"Ä\" label=\"1\"/><key name=\"ä\" label=\"2\"/></keys>"
       "<variations><var name=\"s\">S</var><var name=\"S\">T</var></variations>",
       {"Title=A", "Ä=1", "ä=2"}, {"s=S"}},  // only ASCII letters fold
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TReader r;
    Serve(r, "keys/graph.xml", Graph(c.inside + Leaf("a.png")));
    const std::string logBefore = CanvasTest::ReadLog();
    ASSERT_TRUE(r.View().FetchVindleGraph());
    // Serves the key table and the variations alike, since both are lists of name and label.
    const auto lines = [](const TLeafTemplate& T) {
      std::vector<std::string> out;
      for (const TLeafTemplateItem& k : T) out.push_back(k.Name + "=" + k.Label);
      return out;
    };
    // Of names equal but for ASCII case, the first stays: "Title=A" is kept, and "title=B" and the
    // second "Title=C" are dropped.
    EXPECT_EQ(lines(r.View().KeyTable), c.keys);
    std::string file = "<qldkeys>\r\n";
    for (const std::string& k : c.keys) file += k + "\r\n";
    file += "</qldkeys>\r\n<variations>\r\n";
    for (const std::string& v : c.variations) file += v + "\r\n";
    EXPECT_EQ(r.KeyFileText(), file + "</variations>\r\n");
    // Read back: the same table, the same variations.
    r.View().KeyTable.clear();
    // The table was emptied just before, so what it holds now came from the key file.
    r.View().LoadKeyTable();
    EXPECT_EQ(lines(r.View().KeyTable), c.keys);
    EXPECT_EQ(lines(PictureGraph::ReadKeyFile(r.Dir / "keys.txt").Variations), c.variations);
    // Each case has at least one entry that cannot be kept, so each must leave this note in the
    // log.
    EXPECT_NE(CanvasTest::ReadLog().substr(logBefore.size()).find(" left out"), std::string::npos);
  }
}

// ---- Arranging and refreshing from the graph ---------------------------------------------------

TEST_F(PictureGraphFetch, OpeningAFolderFedByAGraphLeavesTheSceneEmptyAndReadsTheLeaves) {
  TReader r;
  // Pictures of the folder are not scanned: the graph grows the scene.
  PopulateTest::Picture(r.Dir / "x.png", 0x3366CC);
  Serve(r, "graph.xml", kGood);
  r.View().SetLayoutMode(0);
  r.View().Folder.clear();
  r.View().SetFolder(r.Dir.Str());
  // The reply is taken by a tick.
  ASSERT_NE(r.View().GraphFetch, nullptr);
  // Wait only lets the request finish. The leaves are read when Tick takes the reply, which also
  // clears GraphFetch.
  r.View().GraphFetch->Wait();
  r.View().Tick();
  EXPECT_EQ(r.View().GraphFetch, nullptr);
  EXPECT_TRUE(PopulateTest::FileItems(r.View()).empty());
  EXPECT_EQ(r.View().FloatingMat()->GetFolder(), r.Dir.Str() + "/");
  EXPECT_EQ(Ids(r.Leaves()), (std::vector<std::string>{"a.png", "B.png"}));
  EXPECT_TRUE(r.View().GraphRead);
  EXPECT_FALSE(r.View().Busy);
  // Nothing stands in the scene, so the grid starts at its first cell with the origin (10, 10). A
  // refresh over existing pictures puts the origin below them instead.
  EXPECT_EQ(r.View().GridColumn, 0);
  EXPECT_EQ(r.View().GridRow, 0);
  EXPECT_EQ(r.View().GridStep, 1);
  EXPECT_EQ(r.View().GridOriginX, 10.0);
  EXPECT_EQ(r.View().GridOriginY, 10.0);

  // While Busy, an arrangement does nothing.
  TestEnv::WriteFile(*FServed / "graph.xml", kLocal);
  r.View().Busy = true;
  r.View().ArrangeFromGraph();
  EXPECT_EQ(Ids(r.Leaves()), (std::vector<std::string>{"a.png", "B.png"}));
  r.View().Busy = false;
}

TEST_F(PictureGraphFetch, ARefreshKeepsTheSceneAndPlacesTheGridBelowIt) {
  TReader r;
  r.View().ResetCanvas();
  Serve(r, "graph.xml", kGood);
  PopulateTest::Picture(r.Dir / "p.png", 0x3366CC);
  // The grid follows from this box: its origin is the left edge, 30, and the bottom edge, 40 + 200
  // = 240.
  CanvasTest::AddPicture(r.View().FloatingMat(), r.Dir / "p.png", 30, 40, 200, 200);
  r.View().UpdateFolderContents();
  // A second refresh while the reply is on its way starts nothing.
  ASSERT_NE(r.View().GraphFetch, nullptr);
  // The same address after the second call means the same task. The first one is still owned by
  // GraphFetch at that time, so its address cannot have been given to a new one.
  const QldIo::TFetchTask* first = r.View().GraphFetch.get();
  r.View().UpdateFolderContents();
  EXPECT_EQ(r.View().GraphFetch.get(), first);
  r.View().GraphFetch->Wait();
  // Takes the reply directly instead of through Tick, which makes its result visible: true when
  // the graph was read.
  EXPECT_TRUE(r.View().TakeGraphReply());
  EXPECT_EQ(Ids(r.Leaves()), (std::vector<std::string>{"a.png", "B.png"}));
  EXPECT_EQ(PopulateTest::FileItems(r.View()), std::vector<std::string>{"p.png"});
  EXPECT_FALSE(r.View().Busy);
  EXPECT_EQ(r.View().GridColumns, 2);  // 200 / 90, truncated
  EXPECT_EQ(r.View().GridOriginX, 30.0);
  EXPECT_EQ(r.View().GridOriginY, 240.0);

  // Not while the control is hidden, nor while Busy.
  TestEnv::WriteFile(*FServed / "graph.xml", kLocal);
  r.Canvas.Control->Visible = false;
  r.View().RefreshFromGraph();
  EXPECT_EQ(Ids(r.Leaves()), (std::vector<std::string>{"a.png", "B.png"}));
  r.Canvas.Control->Visible = true;
  r.View().Busy = true;
  r.View().RefreshFromGraph();
  EXPECT_EQ(Ids(r.Leaves()), (std::vector<std::string>{"a.png", "B.png"}));
  // Neither refused call started a fetch, so no reply is left to arrive later.
  EXPECT_EQ(r.View().GraphFetch, nullptr);
  r.View().Busy = false;
  r.View().RefreshFromGraph();
  r.View().GraphFetch->Wait();
  r.View().Tick();
  EXPECT_EQ(Ids(r.Leaves()), std::vector<std::string>{"local.png"});
}

TEST_F(PictureGraphFetch, ASlowServerLeavesTheTicksGoingAndAReplyForAnotherFolderIsDropped) {
  TReader r;
  Serve(r, "graph.xml", kGood);
  // The server answers after 1.5 s; meanwhile the canvas ticks on.
  r.View().GraphSourceUrl = FServer->Url("/_test/late/1500/graph.xml");
  r.View().ResetCanvas();
  r.View().ArrangeFromGraph();
  // Waiting for the reply does not set Busy, which would hold off other arrangements.
  EXPECT_FALSE(r.View().Busy);
  int ticks = 0;
  bool readEarly = false;
  // The count bounds the wait at about 20 seconds or more, so a fetch that never ends fails the
  // checks below instead of hanging the test.
  while (r.View().GraphFetch && ticks < 20000) {
    r.View().Tick();
    // Checked after Tick, so the tick that takes the reply does not count: GraphFetch is null by
    // then. GraphRead set while the fetch is still pending would mean a graph was reported before
    // its reply came.
    readEarly = readEarly || (r.View().GraphFetch && r.View().GraphRead);
    ++ticks;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));  // the timer's pace, about
  }
  // A Tick that waited for the reply would end the loop after a single pass.
  EXPECT_GT(ticks, 1);
  EXPECT_FALSE(readEarly);
  EXPECT_TRUE(r.View().GraphRead);
  EXPECT_EQ(Ids(r.Leaves()), (std::vector<std::string>{"a.png", "B.png"}));

  // A reply that comes after the folder changed is not read; a canvas that
  // goes while its fetch runs stops it.
  r.View().Leaves->DeleteChildren();
  r.View().ArrangeFromGraph();
  // The folder changes while the request is under way, so the finished reply belongs to the folder
  // left behind.
  r.View().Folder += "-elsewhere";
  r.View().GraphFetch->Wait();
  EXPECT_FALSE(r.View().TakeGraphReply());
  // The first fetch had set this flag, so it must have been cleared since.
  EXPECT_FALSE(r.View().GraphRead);
  EXPECT_TRUE(Ids(r.Leaves()).empty());
  // This reply would take a minute, and the test does not wait for it. The reader goes out of
  // scope with the fetch still running and has to end it.
  r.View().GraphSourceUrl = FServer->Url("/_test/late/60000/graph.xml");
  r.View().ArrangeFromGraph();
}
