// Growing a folder from a remote graph served by a real HTTP server on
// 127.0.0.1: the growth of new, unchanged and changed leaves with their
// links and pauses, pruning after a refresh, and what a hostile or failing
// server cannot do (write other files, replace a picture with an error
// page, empty the scene).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "foundation/QldIoHttp.h"
#include "tests/canvas/GraphKit.h"
#include "tests/canvas/PopulateKit.h"
#include "tests/support/TestHttpServer.h"

namespace {

namespace fs = std::filesystem;
using namespace PopulateTest;
using GraphTest::Graph;

// A leaf element with a time, links from the given ids and a key text.
std::string TimedLeaf(const std::string& Id, const std::string& Time, const std::vector<std::string>& From = {},
                      const std::string& Key = "") {
  std::string text = "<leaf id=\"" + Id + "\" depth=\"0\" time=\"" + Time + "\">";
  if (!Key.empty()) text += "<qldkeys><note>" + Key + "</note></qldkeys>";
  text += "<links>";
  for (const std::string& f : From) text += "<linkfrom>" + f + "</linkfrom>";
  return text + "</links></leaf>\n";
}

class Growth : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    for (const char* v : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"})
      unsetenv(v);
  }
  void SetUp() override {
    RegisterKinds();
    QldIo::SetHttpLimits(Http::TLimits{});
    fs::create_directories(Served.Path() / "pool");
    Server = std::make_unique<TestEnv::HttpServer>(Served.Str());
    Fresh();
  }
  // A new canvas on the local folder, fed by the served graph.
  void Fresh() {
    Canvas = std::make_unique<TCanvas>();
    View().GraphSourceUrl = Server->Url("/pool/graph.xml");
    View().Folder = Local.Str();
  }
  void TearDown() override {
    Canvas.reset();
    TQuelda::ResetRegistry();
  }
  TFolderView2& View() { return *Canvas->View; }
  std::string Remote(const std::string& Name) const { return Served / ("pool/" + Name); }
  std::string Here(const std::string& Name) const { return Local / Name; }
  void ServeGraph(const std::string& Inside) { TestEnv::WriteFile(Remote("graph.xml"), Graph(Inside)); }
  // Opens the folder from the graph, as the timer's cycle begins.
  void Open() {
    View().ArrangeFromGraph();
    ASSERT_TRUE(View().GraphFetch);
    View().GraphFetch->Wait();
    ASSERT_TRUE(View().TakeGraphReply());
  }
  // A refresh as the timer drives it: the fetch started, pruning asked for
  // at once, the reply read at a later tick.
  bool Refresh() {
    View().StartGraphFetch();
    View().PruneToLeaves();
    View().GraphFetch->Wait();
    return View().TakeGraphReply();
  }
  // GrowStep until it adds nothing, each leaf's fetch waited for before the
  // next step (the timer's passes come until its reply did); the delays of
  // the steps that added a picture.
  std::vector<int32_t> GrowAll() {
    std::vector<int32_t> delays;
    int32_t delay = -1;
    for (int i = 0; i < 1000; ++i) {
      if (View().LeafFetch) View().LeafFetch->Wait();
      const size_t before = FileItems(View()).size();
      if (!View().GrowStep(delay)) break;
      if (FileItems(View()).size() > before) delays.push_back(delay);
    }
    return delays;
  }
  // The leaves of the container marked grown.
  int GrownLeaves() {
    int n = 0;
    for (TQuelda* leaf = View().Leaves->FirstChild(); leaf; leaf = leaf->NextSibling())
      if (leaf->Name == "leaf" && leaf->Grown) ++n;
    return n;
  }
  std::vector<std::string> Pictures() {
    std::vector<std::string> ids = FileItems(View());
    std::sort(ids.begin(), ids.end());
    return ids;
  }
  std::vector<std::string> SortedLinks() {
    std::vector<std::string> l = Links(View());
    std::sort(l.begin(), l.end());
    return l;
  }
  // The hidden files a fetch may have left.
  std::vector<std::string> Leftovers() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(Local.Path()))
      if (e.path().filename().string().rfind(".quelda", 0) == 0) out.push_back(e.path().filename().string());
    return out;
  }

  TestEnv::TempDir Served;
  TestEnv::TempDir Local;
  std::unique_ptr<TestEnv::HttpServer> Server;
  std::unique_ptr<TCanvas> Canvas;
};

TEST_F(Growth, AGraphGrowsPictureByPictureAndARefreshFollowsWhatChanged) {
  Picture(Remote("a.png"), 0xFF0000);
  Picture(Remote("b.jpg"), 0x00FF00, TKind::Jpeg);
  Picture(Remote("c.png"), 0x0000FF);
  ServeGraph(TimedLeaf("a.png", "t1") + TimedLeaf("b.jpg", "t1", {"a.png"}, "old") +
             TimedLeaf("c.png", "t1", {"a.png", "b.jpg"}));
  Open();
  Low::ResetRandomForTests(0);
  const std::vector<int32_t> delays = GrowAll();
  EXPECT_EQ(Pictures(), (std::vector<std::string>{"a.png", "b.jpg", "c.png"}));
  EXPECT_EQ(SortedLinks(), (std::vector<std::string>{"a.png>b.jpg", "a.png>c.png", "b.jpg>c.png"}));
  for (const char* name : {"a.png", "b.jpg", "c.png"})
    EXPECT_EQ(TestEnv::ReadFile(Here(name)), TestEnv::ReadFile(Remote(name))) << name;
  EXPECT_EQ(ItemOf(View(), "b.jpg")->CreationTime, "t1");
  EXPECT_NE(ItemOf(View(), "b.jpg")->Description.find("note=old"), std::string::npos);
  // The first pictures come slowly: one picture in the scene waits 70 to
  // 89, two 40 to 59.
  ASSERT_EQ(delays.size(), 3u);
  EXPECT_GE(delays[0], 70);
  EXPECT_LE(delays[0], 89);
  EXPECT_GE(delays[1], 40);
  EXPECT_LE(delays[1], 59);
  View().LinkLeaves();
  View().ClearLeaves();
  EXPECT_EQ(View().Leaves->FirstChild(), nullptr);

  // The graph lost c and the link a>b, changed b (another time, another
  // picture), kept a with a new key text, and gained d.
  Picture(Remote("b.jpg"), 0x00FFFF, TKind::Jpeg);
  Picture(Remote("d.png"), 0xFFFF00);
  ServeGraph(TimedLeaf("a.png", "t1", {}, "new") + TimedLeaf("b.jpg", "t2") + TimedLeaf("d.png", "t1", {"b.jpg"}));
  const std::string aBefore = TestEnv::ReadFile(Here("a.png"));
  ASSERT_TRUE(Refresh());
  EXPECT_EQ(Pictures(), (std::vector<std::string>{"a.png", "b.jpg"}));
  EXPECT_TRUE(SortedLinks().empty());
  GrowAll();
  View().LinkLeaves();
  EXPECT_EQ(Pictures(), (std::vector<std::string>{"a.png", "b.jpg", "d.png"}));
  EXPECT_EQ(SortedLinks(), (std::vector<std::string>{"b.jpg>d.png"}));
  EXPECT_EQ(TestEnv::ReadFile(Here("b.jpg")), TestEnv::ReadFile(Remote("b.jpg")));
  EXPECT_EQ(ItemOf(View(), "b.jpg")->CreationTime, "t2");
  EXPECT_EQ(TestEnv::ReadFile(Here("a.png")), aBefore);
  EXPECT_NE(ItemOf(View(), "a.png")->Description.find("note=new"), std::string::npos);
  EXPECT_TRUE(Leftovers().empty());
}

TEST_F(Growth, ThePauseFollowsTheNumberOfPicturesInTheScene) {
  struct Case {
    int Pictures;
    int32_t Low, High;
  } cases[] = {{0, 70, 89}, {1, 70, 89}, {2, 40, 59}, {31, 0, 19}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.Pictures);
    Fresh();
    for (int i = 0; i < k.Pictures; ++i) AddPicture(Canvas->Mat(), Here("p" + std::to_string(i) + ".png"), i, 0);
    Low::ResetRandomForTests(0);
    int32_t low = 1000, high = -1;
    for (int i = 0; i < 400; ++i) {
      const int32_t d = View().GrowthDelay();
      low = std::min(low, d);
      high = std::max(high, d);
    }
    EXPECT_GE(low, k.Low);
    EXPECT_LE(high, k.High);
    EXPECT_LE(low, k.Low + 2);  // the whole range is drawn
    EXPECT_GE(high, k.High - 2);
  }
}

TEST_F(Growth, OnlyPictureNamesAreFetchedEncodedInTheUrlAndStoredUnderTheLeafsName) {
  // Files a hostile graph might name, all served.
  for (const char* name : {"vindle.qlc", "quelda01.qld2", "item.quelde", "page.html", "noext"})
    TestEnv::WriteFile(Remote(name), "not for the folder");
  Picture(Remote("a b#1?.png"), 0x112233);
  Picture(Remote("写真.png"), 0x445566);
  Picture(Remote("P1.jpg"), 0x778899, TKind::Jpeg);
  ServeGraph(TimedLeaf("vindle.qlc", "t") + TimedLeaf("quelda01.qld2", "t") + TimedLeaf("item.quelde", "t") +
             TimedLeaf("page.html", "t") + TimedLeaf("noext", "t") + TimedLeaf("a b#1?.png", "t") +
             TimedLeaf("写真.png", "t") + TimedLeaf("P1.JPG", "t"));
  Open();
  View().LowerCaseLeafNames = true;
  GrowAll();
  for (const char* name : {"vindle.qlc", "quelda01.qld2", "item.quelde", "page.html", "noext"})
    EXPECT_FALSE(fs::exists(Here(name))) << name;
  EXPECT_EQ(TestEnv::ReadFile(Here("a b#1?.png")), TestEnv::ReadFile(Remote("a b#1?.png")));
  EXPECT_EQ(TestEnv::ReadFile(Here("写真.png")), TestEnv::ReadFile(Remote("写真.png")));
  // Fetched as P1.jpg, kept as the graph names it.
  EXPECT_EQ(TestEnv::ReadFile(Here("P1.JPG")), TestEnv::ReadFile(Remote("P1.jpg")));
  EXPECT_EQ(Pictures(), (std::vector<std::string>{"P1.JPG", "a b#1?.png", "写真.png"}));
  for (TQuelda* leaf = View().Leaves->FirstChild(); leaf; leaf = leaf->NextSibling())
    if (leaf->Name == "leaf") {
      EXPECT_TRUE(leaf->Grown) << leaf->GetId();
    }
}

TEST_F(Growth, AFailedFetchNeverReplacesTheFolderCopyWithWhatIsNoPicture) {
  struct Case {
    std::string What;
    std::string Served;  // empty: not served (404)
    bool EarlierCopy;
  };
  const Case cases[] = {
      {"an error page served with 200, an earlier copy", "<html><body>Service busy</body></html>", true},
      {"an error page served with 200, no copy", "<html><body>Service busy</body></html>", false},
      {"a JPEG cut short, an earlier copy", "cut", true},
      {"a 404, an earlier copy", "", true},
      {"a 404, no copy", "", false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.What);
    Fresh();
    for (const auto& e : fs::directory_iterator(Local.Path())) fs::remove_all(e.path());
    fs::remove(Remote("e.jpg"));
    if (k.Served == "cut") {
      Picture(Remote("full.jpg"), 0x808080, TKind::Jpeg, 64, 64);
      const std::string bytes = TestEnv::ReadFile(Remote("full.jpg"));
      TestEnv::WriteFile(Remote("e.jpg"), bytes.substr(0, bytes.size() / 2));
    } else if (!k.Served.empty()) {
      TestEnv::WriteFile(Remote("e.jpg"), k.Served);
    }
    Picture(Remote("ok.png"), 0x00FF00);
    std::string earlier;
    if (k.EarlierCopy) {
      Picture(Here("e.jpg"), 0x0000FF, TKind::Jpeg);
      earlier = TestEnv::ReadFile(Here("e.jpg"));
    }
    ServeGraph(TimedLeaf("e.jpg", "new") + TimedLeaf("ok.png", "t", {"e.jpg"}));
    Open();
    if (k.EarlierCopy) {
      // The scene shows the earlier copy with an older time: the leaf is
      // fetched again, forced.
      TQuelda* old = View().AddPictureItem(Here("e.jpg"));
      ASSERT_TRUE(old);
      old->CreationTime = "old";
    }
    GrowAll();
    EXPECT_EQ(fs::exists(Here("e.jpg")), k.EarlierCopy);
    if (k.EarlierCopy) {
      EXPECT_EQ(TestEnv::ReadFile(Here("e.jpg")), earlier);
      // The old picture stays in the scene, but counts as no new picture.
      EXPECT_EQ(Pictures(), (std::vector<std::string>{"e.jpg", "ok.png"}));
      EXPECT_NE(ItemOf(View(), "e.jpg")->CreationTime, "new");
    } else {
      EXPECT_EQ(Pictures(), (std::vector<std::string>{"ok.png"}));
    }
    EXPECT_TRUE(Leftovers().empty());
  }
}

// A leaf's picture is fetched on a worker: the step that starts the fetch
// returns at once however slow the server, and a later step takes the
// reply. One fetch at a time, so a step takes at most one reply: a graph of
// pictures the server lacks costs one leaf a step, never the whole graph.
TEST_F(Growth, FetchesRunOneAtATimeOnAWorkerAndEachStepTakesAtMostOneReply) {
  // Every leaf beside a graph served through a late path comes 3 s late.
  Picture(Remote("a.png"), 0xFF0000);
  ServeGraph(TimedLeaf("a.png", "t"));
  View().GraphSourceUrl = Server->Url("/_test/late/3000/pool/graph.xml");
  Open();
  int32_t delay = -1;
  ASSERT_TRUE(View().GrowStep(delay));
  EXPECT_EQ(delay, 0);
  EXPECT_TRUE(Pictures().empty()) << "the step did not wait for the picture";
  ASSERT_TRUE(View().LeafFetch);
  EXPECT_FALSE(View().LeafFetch->Done());
  // Steps while the reply has not come only say the cycle goes on.
  ASSERT_TRUE(View().GrowStep(delay));
  EXPECT_EQ(GrownLeaves(), 1);
  View().LeafFetch->Wait();
  ASSERT_TRUE(View().GrowStep(delay));
  EXPECT_EQ(Pictures(), std::vector<std::string>{"a.png"});
  EXPECT_EQ(TestEnv::ReadFile(Here("a.png")), TestEnv::ReadFile(Remote("a.png")));
  EXPECT_FALSE(View().LeafFetch);

  // Twenty pictures the server lacks, then one it has.
  Fresh();
  std::string leaves;
  for (int i = 0; i < 20; ++i) leaves += TimedLeaf("gone" + std::to_string(i) + ".png", "t");
  Picture(Remote("b.png"), 0x00FF00);
  ServeGraph(leaves + TimedLeaf("b.png", "t"));
  Open();
  int steps = 0;
  for (; steps < 100; ++steps) {
    if (View().LeafFetch) View().LeafFetch->Wait();
    const int grownBefore = GrownLeaves();
    if (!View().GrowStep(delay)) break;
    ASSERT_LE(GrownLeaves() - grownBefore, 1) << "step " << steps;
  }
  // A step per leaf that starts a fetch, one that places b.png.
  EXPECT_EQ(steps, 22);
  EXPECT_EQ(GrownLeaves(), 21);
  EXPECT_EQ(Pictures(), std::vector<std::string>{"b.png"});
  EXPECT_TRUE(Leftovers().empty());
}

// A fetch under way when the leaves are cleared (the cycle ends, another
// folder opens) is dropped: nothing of it reaches the scene or the folder.
TEST_F(Growth, AFetchUnderWayIsDroppedWithTheLeaves) {
  Picture(Remote("a.png"), 0xFF0000);
  ServeGraph(TimedLeaf("a.png", "t"));
  View().GraphSourceUrl = Server->Url("/_test/late/1500/pool/graph.xml");
  Open();
  int32_t delay = -1;
  ASSERT_TRUE(View().GrowStep(delay));
  ASSERT_TRUE(View().LeafFetch);
  View().ClearLeaves();
  EXPECT_FALSE(View().LeafFetch);
  EXPECT_FALSE(View().GrowStep(delay));
  EXPECT_TRUE(Pictures().empty());
  EXPECT_FALSE(fs::exists(Here("a.png")));
  EXPECT_TRUE(Leftovers().empty());
}

// Leaves name files exactly: a leaf IMG_1.JPG is another file than a local
// img_1.jpg, even one of the same time, and is fetched beside it.
TEST_F(Growth, ALeafTakesOnlyThePictureOfExactlyItsName) {
  // Served with its extension lower-cased, as the folder asks by default.
  Picture(Remote("IMG_1.jpg"), 0x00FF00, TKind::Jpeg);
  Picture(Here("img_1.jpg"), 0x0000FF, TKind::Jpeg);
  const std::string local = TestEnv::ReadFile(Here("img_1.jpg"));
  ServeGraph(TimedLeaf("IMG_1.JPG", "t", {}, "remote"));
  Open();
  TQuelda* mine = View().AddPictureItem(Here("img_1.jpg"));
  ASSERT_TRUE(mine);
  mine->CreationTime = "t";
  GrowAll();
  EXPECT_EQ(Pictures(), (std::vector<std::string>{"IMG_1.JPG", "img_1.jpg"}));
  EXPECT_EQ(TestEnv::ReadFile(Here("IMG_1.JPG")), TestEnv::ReadFile(Remote("IMG_1.jpg")));
  EXPECT_EQ(TestEnv::ReadFile(Here("img_1.jpg")), local);
  EXPECT_EQ(ItemOf(View(), "img_1.jpg")->Description.find("note=remote"), std::string::npos);
  EXPECT_NE(ItemOf(View(), "IMG_1.JPG")->Description.find("note=remote"), std::string::npos);
}

TEST_F(Growth, PruningWaitsForTheGraphAndARefreshThatReadNoneLeavesTheScene) {
  Picture(Remote("a.png"), 0xFF0000);
  Picture(Remote("b.png"), 0x00FF00);
  ServeGraph(TimedLeaf("a.png", "t") + TimedLeaf("b.png", "t", {"a.png"}));
  Open();
  GrowAll();
  View().LinkLeaves();
  View().ClearLeaves();
  const std::vector<std::string> grown = {"a.png", "b.png"};
  ASSERT_EQ(Pictures(), grown);

  // Between cycles the container is empty: no pruning to it.
  View().PruneToLeaves();
  EXPECT_EQ(Pictures(), grown);
  EXPECT_EQ(SortedLinks().size(), 1u);

  // The server fails and there is no local copy to fall back on.
  fs::remove(Here("vindlegraph.xml"));
  fs::remove(Remote("graph.xml"));
  EXPECT_FALSE(Refresh());
  EXPECT_EQ(Pictures(), grown);
  EXPECT_EQ(SortedLinks().size(), 1u);

  // The server answers an error page with 200: the local copy, which still
  // holds both, is read; nothing goes.
  ServeGraph(TimedLeaf("a.png", "t") + TimedLeaf("b.png", "t", {"a.png"}));
  ASSERT_TRUE(Refresh());
  View().ClearLeaves();
  TestEnv::WriteFile(Remote("graph.xml"), "<html><body>maintenance</body></html>");
  EXPECT_TRUE(Refresh());
  EXPECT_EQ(Pictures(), grown);
  EXPECT_EQ(SortedLinks().size(), 1u);

  // A graph read without b: pruned once it came.
  ServeGraph(TimedLeaf("a.png", "t"));
  ASSERT_TRUE(Refresh());
  EXPECT_EQ(Pictures(), std::vector<std::string>{"a.png"});
  EXPECT_TRUE(SortedLinks().empty());
}

// A scene of the pictures a.png, b.png and c.png with links, and a graph
// read into its leaf container, for pruning and linking without a server.
struct TLeafScene {
  TLeafScene() { Row = AddRow(Canvas.Mat(), Dir, {"a.png", "b.png", "c.png"}); }
  TFolderView2& View() { return *Canvas.View; }
  // Links written "ab": from a.png to b.png.
  void SceneLinks(const std::vector<std::string>& Pairs) {
    for (const std::string& p : Pairs) ASSERT_TRUE(View().CreateLink(Row[p[0] - 'a'], Row[p[1] - 'a'])) << p;
  }
  // Leaves with the Ids Leaves, items named otherwise with the Ids Others,
  // and links between them written "01": from the first of Leaves and
  // Others to the second.
  void Graph(const std::vector<std::string>& Leaves, const std::vector<std::string>& Links,
             const std::vector<std::string>& Others = {}) {
    std::vector<TQuelda*> items;
    for (const std::string& id : Leaves) items.push_back(Item("leaf", id));
    for (const std::string& id : Others) items.push_back(Item("note", id));
    for (const std::string& l : Links) {
      auto* link = View().Leaves->NewChild<TQldLink>();
      link->Name = "link";
      link->Connect(items[l[0] - '0'], items[l[1] - '0']);
    }
    View().GraphRead = true;
  }
  std::vector<std::string> Pictures() { return Sorted(FileItems(View())); }
  std::vector<std::string> SceneLinks() { return Sorted(Links(View())); }

  TPictureFolder Dir{{"a.png", "b.png", "c.png"}};
  TCanvas Canvas;
  std::vector<TQuelda*> Row;

private:
  TQuelda* Item(const std::string& Name, const std::string& Id) {
    TQuelda* q = View().Leaves->NewChild<TQuelda>();
    q->Name = Name;
    q->SetId(Id);
    return q;
  }
  static std::vector<std::string> Sorted(std::vector<std::string> V) {
    std::sort(V.begin(), V.end());
    return V;
  }
};

class LeafGraph : public ::testing::Test {
protected:
  void SetUp() override { RegisterKinds(); }
  void TearDown() override { TQuelda::ResetRegistry(); }
};

TEST_F(LeafGraph, PruningTakesWhatTheGraphLostAndNothingElse) {
  using TList = std::vector<std::string>;
  struct Case {
    const char* What;
    TList Scene, Leaves, Links, Others;
    TList Pictures, Kept;
  } cases[] = {
      {"all held, Ids in another case", {"ab", "bc"}, {"A.PNG", "b.png", "C.Png"}, {"01", "12"}, {},
       {"a.png", "b.png", "c.png"}, {"a.png>b.png", "b.png>c.png"}},
      {"one link lost", {"ab", "bc", "ca"}, {"a.png", "b.png", "c.png"}, {"01", "20"}, {},
       {"a.png", "b.png", "c.png"}, {"a.png>b.png", "c.png>a.png"}},
      {"a link held the other way round", {"ab", "bc"}, {"a.png", "b.png", "c.png"}, {"10", "12"}, {},
       {"a.png", "b.png", "c.png"}, {"b.png>c.png"}},
      {"a picture lost with its links", {"ab", "bc", "ac"}, {"a.png", "B.PNG"}, {"01"}, {},
       {"a.png", "b.png"}, {"a.png>b.png"}},
      {"a linked end that is no leaf", {"ab", "bc"}, {"a.png", "b.png"}, {"01", "12"}, {"c.png"},
       {"a.png", "b.png"}, {"a.png>b.png"}},
      {"an empty graph", {"ab"}, {}, {}, {}, {}, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.What);
    TLeafScene scene;
    scene.SceneLinks(k.Scene);
    scene.Graph(k.Leaves, k.Links, k.Others);
    scene.View().PruneToLeaves();
    EXPECT_EQ(scene.Pictures(), k.Pictures);
    EXPECT_EQ(scene.SceneLinks(), k.Kept);
    // Pruning again to the same graph takes nothing more.
    scene.View().PruneToLeaves();
    EXPECT_EQ(scene.SceneLinks(), k.Kept);
  }
}

TEST_F(LeafGraph, LinkingMakesEachLinkTheSceneLacksOnce) {
  using TList = std::vector<std::string>;
  struct Case {
    const char* What;
    TList Scene, Leaves, Links, Made;
  } cases[] = {
      {"one link twice, in two cases", {"bc"}, {"a.png", "b.png", "c.png", "A.PNG"}, {"01", "31", "12"},
       {"a.png>b.png", "b.png>c.png"}},
      {"a link the other way round", {"ab"}, {"a.png", "b.png"}, {"10"}, {"a.png>b.png", "b.png>a.png"}},
      {"a link to a picture the scene lacks", {}, {"a.png", "d.png"}, {"01"}, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.What);
    TLeafScene scene;
    scene.SceneLinks(k.Scene);
    scene.Graph(k.Leaves, k.Links);
    scene.View().LinkLeaves();
    EXPECT_EQ(scene.SceneLinks(), k.Made);
    scene.View().LinkLeaves();
    EXPECT_EQ(scene.SceneLinks(), k.Made);
  }
}

} // namespace
