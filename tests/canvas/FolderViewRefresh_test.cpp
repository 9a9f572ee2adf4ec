// Files that appear in an open folder: a refresh adds exactly the new ones
// below the content, applies their side texts once ("linkfrom" naming a
// picture, or "*"), reads the key table, and ends as soon as what ran
// between two files (driven here through the events hook) changed the
// folder or the scene.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sys/stat.h>

#include "foundation/Low.h"
#include "platform/EventPump.h"
#include "tests/canvas/PopulateKit.h"
#include "tests/support/NoPermissionOverride.h"

using namespace PopulateTest;
namespace fs = std::filesystem;

namespace {

class FolderViewRefresh : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterKinds();
    Wire();
  }
  // The canvas C set up for the tests, its events recorded.
  void Wire() {
    View().SetLayoutMode(0);
    View().AnimateNewLinks = false;
    View().OnLinked = [this](TQuelda* From, TQuelda* To) {
      Linked.push_back((From ? From->GetId() : std::string("nil")) + ">" + (To ? To->GetId() : std::string("nil")));
    };
    View().OnProgress = [this](int32_t Position, int32_t Count) {
      Progress.push_back(std::to_string(Position) + "/" + std::to_string(Count));
    };
  }
  void TearDown() override {
    EventPump::SetHook(nullptr);
    TQuelda::ResetRegistry();
  }

  TFolderView2& View() { return *C->View; }
  void Add(const std::string& Name, TColor Col = 0x3366CC) { Picture(Dir / Name, Col); }

  std::unique_ptr<TCanvas> C = std::make_unique<TCanvas>(720, 260);
  TestEnv::TempDir Dir;
  std::vector<std::string> Linked;
  std::vector<std::string> Progress;
};

} // namespace

// ---- New files --------------------------------------------------------------------------------------

TEST_F(FolderViewRefresh, ARefreshAddsExactlyTheNewFilesBelowTheContentAsWideAsIt) {
  for (const char* n : {"p0.png", "p1.png", "p2.png", "p3.png"}) Add(n);
  View().SetFolder(Dir.Str());
  ASSERT_EQ(View().GridColumns, 3);  // 4 pictures on 720 x 260
  std::vector<TPointF> before;
  for (const char* n : {"p0.png", "p1.png", "p2.png", "p3.png"}) before.push_back(Corner(ItemOf(View(), n)));
  // p3 snaked to column 3 of row 1: the content runs from x 10 to 360 and
  // down to y 180.
  EXPECT_EQ(before[3], (TPointF{280, 100}));

  Add("new1.png");
  Add("P0-copy.png");
  ItemFile(Dir / "new3.quelde", "QldPanel", "size(20,20)");
  Progress.clear();
  View().UpdateFolderContents();
  // In name order: new1.png, new3.quelde, P0-copy.png ("-" before ".").
  EXPECT_EQ(FileItems(View()), (std::vector<std::string>{"p0.png", "p1.png", "p2.png", "p3.png", "new1.png",
                                                         "QldPanel", "P0-copy.png"}));
  // Below the content, 3 columns wide ((360 - 10) / 90, truncated); the
  // panel took the second cell.
  EXPECT_EQ(View().GridColumns, 3);
  EXPECT_EQ(Corner(ItemOf(View(), "new1.png")), (TPointF{10, 180}));
  EXPECT_EQ(Corner(ItemOf(View(), "P0-copy.png")), (TPointF{190, 180}));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Corner(ItemOf(View(), "p" + std::to_string(i) + ".png")), before[i]);
  // Progress is reported for the new files only, by their place in the scan.
  EXPECT_EQ(Progress, (std::vector<std::string>{"1/7", "2/7", "3/7"}));
  EXPECT_FALSE(View().Busy);

  // Nothing is new the second time, the item file's item neither (its Id
  // is not its file's name).
  Progress.clear();
  View().UpdateFolderContents();
  EXPECT_EQ(FileItems(View()).size(), 7u);
  EXPECT_TRUE(Progress.empty());
}

// File names compare as the file system compares them: img_1.png beside
// IMG_1.png are two pictures, each with its item, and a name that differs
// only in case finds the item that bears it exactly (a link, a side text),
// the other only when no item bears it so.
TEST_F(FolderViewRefresh, NamesThatDifferOnlyInCaseAreTwoFilesAndOnlyInsideTheFolderMatter) {
  Add("a.png");
  Add("img_1.png");
  View().SetFolder(Dir.Str());
  Add("IMG_1.png", 0xCC3366);
  SideText(Dir / "IMG_1.txt", "linkfrom=a.png\r\n");
  fs::create_directory(Dir / "new.png");  // a folder is never an item
  TestEnv::TempDir outside;
  Picture(outside / "far.png", 0x3366CC);
  Link(outside / "far.png", Dir / "far.png");
  Link("a.png", Dir / "near.png");
  View().UpdateFolderContents();
  EXPECT_EQ(FileItems(View()), (std::vector<std::string>{"a.png", "img_1.png", "IMG_1.png", "near.png"}));
  EXPECT_NE(ReadLog().find("a link out of the folder left out: " + Dir / "far.png"), std::string::npos);
  View().UpdateFolderContents();  // nothing new the second time
  EXPECT_EQ(FileItems(View()).size(), 4u);

  // The exact name wins; another case finds the one item that has it.
  TQuelda* lower = ItemOf(View(), "img_1.png");
  TQuelda* upper = ItemOf(View(), "IMG_1.png");
  ASSERT_TRUE(lower && upper && lower != upper);
  EXPECT_EQ(View().Root->FindById("img_1.png"), lower);
  EXPECT_EQ(View().Root->FindById("IMG_1.png"), upper);
  EXPECT_EQ(View().Root->FindById("A.PNG"), ItemOf(View(), "a.png"));
  // The side text of IMG_1.png linked a to it, not to img_1.png; a side
  // text naming img_1.png still links that one.
  EXPECT_EQ(Links(View()), std::vector<std::string>{"a.png>IMG_1.png"});
  EXPECT_EQ(View().FindLinkByIds("a.png", "img_1.png"), nullptr);
  EXPECT_NE(View().FindLinkByIds("A.png", "IMG_1.png"), nullptr);
  Add("img_2.png");
  SideText(Dir / "img_2.txt", "linkfrom=img_1.png\r\n");
  View().UpdateFolderContents();
  EXPECT_EQ(Links(View()), (std::vector<std::string>{"a.png>IMG_1.png", "img_1.png>img_2.png"}));
}

// ---- Side texts ----------------------------------------------------------------------------------------

TEST_F(FolderViewRefresh, SideTextsLinkANewPictureToTheOneTheyNameOnce) {
  Add("a.png");
  Add("b.png");
  View().SetFolder(Dir.Str());
  struct Case {
    const char* picture;
    const char* txt;   // the ".txt" side text's key lines; nullptr: none
    const char* leaf;  // the ".leaf" side text's key lines
  };
  const std::vector<Case> cases = {
      {"c.png", "linkfrom=a.png\r\n", "LinkFrom=A.PNG\r\n"},  // both sides name a: one link
      {"d.png", "linkfrom=d.png\r\n", nullptr},                 // itself: refused
      {"e.png", nullptr, "linkfrom=missing.png\r\n"},           // no such picture
      {"f.png", "linkfrom=\r\ntitle=f\r\n", nullptr},           // empty
      {"g.png", "title=g\r\n", "linkfrom=b.png\r\n"},           // the .leaf alone
  };
  for (const Case& k : cases) {
    Add(k.picture);
    if (k.txt) SideText(QldIo::ChangeFileExt(Dir / k.picture, ".txt"), k.txt);
    if (k.leaf) SideText(QldIo::ChangeFileExt(Dir / k.picture, ".leaf"), k.leaf);
  }
  // A side text outside its key block says nothing.
  TestEnv::WriteFile(Dir / "h.txt", "linkfrom=a.png\r\n");
  Add("h.png");
  View().UpdateFolderContents();
  EXPECT_EQ(Links(View()), (std::vector<std::string>{"a.png>c.png", "b.png>g.png"}));
  EXPECT_EQ(Linked, (std::vector<std::string>{"a.png>c.png", "b.png>g.png"}));
  EXPECT_FALSE(View().AnimatedLinking);  // as AnimateNewLinks asks

  // Run again, nothing is new: no second link, nothing fired.
  View().UpdateFolderContents();
  EXPECT_EQ(Links(View()).size(), 2u);
  EXPECT_EQ(Linked.size(), 2u);
  // Unknown pictures, and a picture linked to itself, make no link and fire
  // nothing.
  EXPECT_FALSE(View().LinkByIds("missing.png", "a.png"));
  EXPECT_FALSE(View().LinkByIds("a.png", "a.png"));
  EXPECT_EQ(Linked.size(), 2u);
}

TEST_F(FolderViewRefresh, AnAnimatedLinkFliesToEachEndOneStepATickAndEndsAlsoWhenTheCameraNeverArrives) {
  // A small screen: every step of the camera paints it.
  C = std::make_unique<TCanvas>(160, 100);
  Wire();
  for (const char* n : {"a.png", "b.png", "c.png", "d.png"}) Add(n);
  View().SetFolder(Dir.Str());
  struct Case {
    const char* what;
    const char* from;
    const char* to;
    bool stall;  // what shows the information stops the camera where it is
  };
  const std::vector<Case> cases = {{"the camera arrives", "a.png", "b.png", false},
                                   {"the camera never arrives", "c.png", "d.png", true}};
  // Each link's far end far away: the camera has a way to go.
  for (const Case& k : cases) ItemOf(View(), k.to)->MoveBy(3000.0, 1500.0);
  std::vector<std::string> links;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    View().ZoomToAll();
    while (View().CameraMoving) View().CameraStep();
    std::vector<std::string> infos;
    View().OnMessage = [&](const std::string& Command, const std::string&, const std::string&) {
      if (Command != "cls") return;
      const TRectF v = View().Screen->GetViewRectF();
      infos.push_back(std::to_string(v.Left) + "," + std::to_string(v.Top));
      if (k.stall) View().Ease = 0;
    };
    Linked.clear();
    View().AnimatedLinking = true;
    // The link is made at once; the camera has not moved yet.
    const TRectF start = View().Screen->GetViewRectF();
    EXPECT_TRUE(View().LinkByIds(k.from, k.to));
    links.push_back(std::string(k.from) + ">" + k.to);
    EXPECT_EQ(Links(View()), links);
    EXPECT_EQ(Linked, std::vector<std::string>{links.back()});
    EXPECT_TRUE(View().LinkFlightRunning());
    EXPECT_EQ(View().Screen->GetViewRectF().Left, start.Left);
    EXPECT_TRUE(infos.empty());
    // Then one camera or physics step a tick, each view differing from
    // the one before while the camera flies.
    int ticks = 0;
    std::set<std::string> views;
    for (; ticks < 2000 && View().LinkFlightRunning(); ++ticks) {
      View().CameraStep();
      const TRectF v = View().Screen->GetViewRectF();
      views.insert(std::to_string(v.Left) + "," + std::to_string(v.Top) + "," + std::to_string(v.Right));
    }
    EXPECT_FALSE(View().LinkFlightRunning());
    EXPECT_FALSE(View().CameraMoving);
    EXPECT_GT(ticks, TFolderView2::LinkSettleSteps + 8);
    EXPECT_EQ(infos.size(), 2u);  // the first end's on the way there, then the other's
    if (!k.stall) {
      EXPECT_GT(views.size(), 10u);
      // The camera ends around the far end.
      const TRectF v = View().Screen->GetViewRectF();
      const TPointF t = QueldeLow::CenterOfRectF(static_cast<TQldVirtualImg*>(ItemOf(View(), k.to))->GetGroupBox());
      EXPECT_TRUE(v.Left < t.X && t.X < v.Right && v.Top < t.Y && t.Y < v.Bottom)
          << v.Left << " " << v.Top << " " << v.Right << " " << v.Bottom;
    }
  }
  // Two links at once fly one after the other; an end deleted before its
  // turn is passed over.
  View().OnMessage = nullptr;
  View().AnimatedLinking = true;
  ASSERT_TRUE(View().LinkByIds("b.png", "c.png"));
  ASSERT_TRUE(View().LinkByIds("d.png", "a.png"));
  TQuelda::DeleteItem(View().Root->FindById("b.png"));
  for (int i = 0; i < 4000 && View().LinkFlightRunning(); ++i) View().CameraStep();
  EXPECT_FALSE(View().LinkFlightRunning());
  {
    // The last flight ended around its far end.
    const TRectF v = View().Screen->GetViewRectF();
    const TPointF t = QueldeLow::CenterOfRectF(static_cast<TQldVirtualImg*>(ItemOf(View(), "a.png"))->GetGroupBox());
    EXPECT_TRUE(v.Left < t.X && t.X < v.Right && v.Top < t.Y && t.Y < v.Bottom);
  }
  // What shows the information may close the canvas: the flight ends there.
  TFolderView2* view = &View();
  view->OnMessage = [this](const std::string&, const std::string&, const std::string&) { C.reset(); };
  ASSERT_TRUE(view->LinkByIds("a.png", "c.png"));
  for (int i = 0; i < 1000 && C && view->LinkFlightRunning(); ++i) view->CameraStep();
  EXPECT_EQ(C, nullptr);
}

TEST_F(FolderViewRefresh, LinkFromStarFiresOnceAndTakesOnlyItsLineOutOfTheFile) {
  Add("a.png");
  View().SetFolder(Dir.Str());
  struct Case {
    const char* what;
    std::string text;
    std::string after;
  };
  const std::string sjis = "\x83\x65\x83\x58\x83\x67";  // CP932 text, left as it is
  const std::vector<Case> cases = {
      {"CR LF", "<qldkeys>\r\ntitle=x\r\nlinkfrom=*\r\nnote=y\r\n</qldkeys>\r\n",
       "<qldkeys>\r\ntitle=x\r\nnote=y\r\n</qldkeys>\r\n"},
      {"LF", "<qldkeys>\nlinkfrom=*\n</qldkeys>\n", "<qldkeys>\n</qldkeys>\n"},
      {"CR", "<qldkeys>\rLinkFrom=*\r</qldkeys>", "<qldkeys>\r</qldkeys>"},
      {"mixed ends and CP932", "<qldkeys>\r\ntitle=" + sjis + "\nLINKFROM=*\r\n</qldkeys>\r\n" + sjis,
       "<qldkeys>\r\ntitle=" + sjis + "\n</qldkeys>\r\n" + sjis},
      {"a byte-order mark", "\xEF\xBB\xBFlinkfrom=*\r\n<qldkeys>\r\nlinkfrom=*\r\n</qldkeys>\r\n",
       "\xEF\xBB\xBF<qldkeys>\r\nlinkfrom=*\r\n</qldkeys>\r\n"},
  };
  int n = 0;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const std::string name = "s" + std::to_string(n++);
    Add(name + ".png");
    TestEnv::WriteFile(Dir / (name + ".txt"), k.text);
    Linked.clear();
    View().UpdateFolderContents();
    EXPECT_EQ(Linked, std::vector<std::string>{"nil>nil"});
    EXPECT_EQ(TestEnv::ReadFile(Dir / (name + ".txt")), k.after);
  }
  // Seen anew, the pictures fire nothing: their line is gone (but where a
  // second one was inside the block, that one now speaks).
  View().ResetCanvas();
  Linked.clear();
  View().UpdateFolderContents();
  EXPECT_EQ(Linked, std::vector<std::string>{"nil>nil"});
}

TEST_F(FolderViewRefresh, ASideTextThatCannotBeRewrittenStaysAsItWasAndTheLogSaysSo) {
  TestEnv::TNoPermissionOverride noOverride;
  Add("a.png");
  View().SetFolder(Dir.Str());
  Add("b.png");
  const std::string text = "<qldkeys>\r\nlinkfrom=*\r\n</qldkeys>\r\n";
  TestEnv::WriteFile(Dir / "b.txt", text);
  ASSERT_EQ(::chmod(Dir.Str().c_str(), 0555), 0);
  View().UpdateFolderContents();
  ::chmod(Dir.Str().c_str(), 0755);
  EXPECT_EQ(Linked, std::vector<std::string>{"nil>nil"});
  EXPECT_EQ(TestEnv::ReadFile(Dir / "b.txt"), text);
  EXPECT_NE(ReadLog().find("side text not rewritten, its linkfrom line stays: " + Dir / "b.txt"), std::string::npos);
  for (const auto& e : fs::directory_iterator(Dir.Path()))  // no temporary file left
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}

// ---- The key table ---------------------------------------------------------------------------------------

TEST_F(FolderViewRefresh, TheKeyTableComesFromTheFirstBlockOfTheKeyFileInsideTheFolder) {
  Add("a.png");
  View().SetFolder(Dir.Str());
  TestEnv::TempDir outside;
  TestEnv::WriteFile(outside / "keys.txt", "<qldkeys>\r\nfar=away\r\n</qldkeys>\r\n");
  Link(outside / "keys.txt", Dir / "link-out.txt");
  TestEnv::WriteFile(Dir / "vindle.txt", "before=no\r\n<qldkeys>\r\ntitle=題名,[a,b],note\r\n"
                                         "comment=a=b\r\nno equals sign\r\n=empty name\r\nTITLE=second\r\n"
                                         "id=\r\n</qldkeys>\r\n<qldkeys>\r\nlater=no\r\n</qldkeys>\r\n");
  const TLeafTemplate read = {{"title", "題名,[a,b],note"}, {"comment", "a=b"}, {"TITLE", "題名,[a,b],note"},
                              {"id", ""}};
  const TLeafTemplate before = {{"kept", "as it was"}};
  struct Case {
    const char* what;
    std::string keyFile;
    TLeafTemplate table;
    const char* log;  // a log line that says why, or ""
  };
  const std::vector<Case> cases = {
      {"the key file", "vindle.txt", read, ""},
      {"no such file", "none.txt", before, ""},
      {"no name", "", before, ""},
      {"a name that climbs out", "../vindle.txt", before, "path refused (key file): ../vindle.txt"},
      {"an absolute name", outside / "keys.txt", before, ""},
      {"a link out of the folder", "link-out.txt", before, "path refused (key file): link-out.txt"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    View().KeyTable = before;
    View().KeyFileName = k.keyFile;
    View().UpdateFolderContents();
    ASSERT_EQ(View().KeyTable.size(), k.table.size());
    for (size_t i = 0; i < k.table.size(); ++i) {
      EXPECT_EQ(View().KeyTable[i].Name, k.table[i].Name);
      EXPECT_EQ(View().KeyTable[i].Label, k.table[i].Label);
    }
    if (*k.log) {
      EXPECT_NE(ReadLog().find(k.log), std::string::npos);
    }
  }
  View().AddKey("extra", "label");
  EXPECT_EQ(View().KeyTable.back().Name, "extra");
}

// ---- What runs between two files ----------------------------------------------------------------------------

TEST_F(FolderViewRefresh, ARefreshEndsWhenWhatRanBetweenTwoFilesChangedTheFolderOrTheScene) {
  TestEnv::TempDir other;
  Picture(other / "o1.png", 0x3366CC);
  Picture(other / "o2.png", 0x3366CC);
  Add("a.png");
  struct Case {
    const char* what;
    std::function<void(TCanvas&)> between;  // run at the second file
    std::string folder;                    // the folder shown afterwards
    std::vector<std::string> items;        // the scene afterwards
  };
  const std::vector<std::string> all = {"a.png", "n1.png", "n2.png", "n3.png", "n4.png"};
  const std::vector<Case> cases = {
      {"another folder opened", [&](TCanvas& C) { C.View->SetFolder(other.Str()); }, other.Str(),
       {"o1.png", "o2.png"}},
      {"the folder opened again", [](TCanvas& C) { C.View->ReloadFolder(); }, Dir.Str(), all},
      {"the scene emptied", [](TCanvas& C) { C.View->ResetCanvas(); }, Dir.Str(), {}},
      {"the user left the folder", [](TCanvas& C) { C.View->StopAdding = true; }, Dir.Str(),
       {"a.png", "n1.png", "n2.png"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    for (const char* n : {"n1.png", "n2.png", "n3.png", "n4.png"}) fs::remove(Dir / n);
    C = std::make_unique<TCanvas>(720, 260);
    View().SetLayoutMode(1);
    View().SetFolder(Dir.Str());
    for (const char* n : {"n1.png", "n2.png", "n3.png", "n4.png"}) Add(n);
    int calls = 0;
    EventPump::SetHook([&] {
      if (++calls == 2) k.between(*C);
    });
    View().UpdateFolderContents();
    EventPump::SetHook(nullptr);
    EXPECT_EQ(View().Folder, k.folder);
    EXPECT_EQ(FileItems(View()), k.items);
    EXPECT_FALSE(View().Busy);
    // What is saved is the folder's own scene, and a later refresh works.
    if (k.folder == other.Str()) {
      View().SaveLayout();
      const std::string saved = TestEnv::ReadFile(other / "quelda01.qld2");
      EXPECT_EQ(saved.find("n3.png"), std::string::npos);
      EXPECT_NE(saved.find("o2.png"), std::string::npos);
      fs::remove(other / "quelda01.qld2");
      fs::remove(other / "quelda01.bak");
    }
    View().StopAdding = false;
    View().UpdateFolderContents();
    if (k.folder == Dir.Str()) {
      EXPECT_EQ(FileItems(View()).size(), all.size());
    }
  }
}

TEST_F(FolderViewRefresh, TheCanvasClosedBetweenTwoFilesEndsTheRefresh) {
  Add("a.png");
  View().SetFolder(Dir.Str());
  for (const char* n : {"n1.png", "n2.png", "n3.png"}) Add(n);
  int calls = 0;
  EventPump::SetHook([&] {
    if (++calls == 1) C.reset();
  });
  TFolderView2* view = C->View.get();
  view->OnProgress = nullptr;
  // The call returns without touching the freed canvas (the sanitizer
  // build would stop here otherwise).
  view->AddNewFolderFiles();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(C, nullptr);
}

TEST_F(FolderViewRefresh, TheCanvasClosedFromAProgressReportEndsTheOpening) {
  for (const char* n : {"a.png", "b.png", "c.png"}) Add(n);
  // The layout the second case reads: the folder arranged and saved once.
  View().SetLayoutMode(1);
  View().SetFolder(Dir.Str());
  View().SaveLayout();
  ASSERT_TRUE(fs::exists(Dir / "quelda01.qld2"));
  for (const uint8_t mode : {uint8_t{0}, uint8_t{1}}) {
    SCOPED_TRACE(mode == 0 ? "the scan" : "the layout");
    C = std::make_unique<TCanvas>(720, 260);
    Wire();
    View().SetLayoutMode(mode);
    int calls = 0;
    View().OnProgress = [this, &calls](int32_t, int32_t) {
      if (++calls == 1) C.reset();
    };
    TFolderView2* view = C->View.get();
    // The call returns without touching the freed canvas (the sanitizer
    // build would stop here otherwise).
    view->SetFolder(Dir.Str());
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(C, nullptr);
  }
}
