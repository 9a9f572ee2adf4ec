// The layout file: the round trip with the text around the block kept, the
// marker rules, the purges and clean-ups, FindLinkByIds and its index, and
// the faults a layout must not cause (a read that fails wipes nothing, a
// layout whose text raises is not half read, a write never leaves the
// layout empty or lost, paths stay inside the folder, an unreadable layout
// is kept aside before it is written over).

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sys/stat.h>

#include "foundation/Low.h"
#include "tests/canvas/CanvasKit.h"
#include "tests/support/NoPermissionOverride.h"

using namespace CanvasTest;
namespace fs = std::filesystem;

namespace {

const std::string kOpen = "<queldatree syntax=\"2001a\">";
const std::string kClose = "</queldatree>";

class FolderView2Layout : public ::testing::Test {
protected:
  void SetUp() override { RegisterKinds(); }
  void TearDown() override { TQuelda::ResetRegistry(); }

  // The scene as its layout holds it (without the canvas's own painter),
  // one string.
  static std::string SceneText(TFolderView2& View) {
    TsText lines;
    View.GetLayoutLines(lines);
    return QueldeLow::JoinLines(lines);
  }
  // A layout block of the given item lines (the mat's line first).
  static std::string Block(const std::string& Lines, const std::string& Syntax = "2001a") {
    return "<queldatree syntax=\"" + Syntax + "\">\r\n" + Lines + "</queldatree>\r\n";
  }
  // Names of the mat's children, in order.
  static std::vector<std::string> Names(TFolderView2& View) {
    std::vector<std::string> out;
    for (TQuelda* q = View.FloatingMat()->FirstChild(); q; q = q->NextSibling()) out.push_back(q->Name);
    return out;
  }
  static int CountLinks(TFolderView2& View) {
    int n = 0;
    for (TQuelda* q = View.Root.get(); q; q = View.Root->NextInTree(q)) n += FolderKinds::IsLink(q);
    return n;
  }
};

// Text with its first layout block (from the open marker to the close marker
// and the line end after it) taken out; all of it when it has none.
std::string Outside(const std::string& Text) {
  const size_t open = Text.find(kOpen);
  if (open == std::string::npos) return Text;
  const size_t close = Text.find(kClose, open + kOpen.size());
  if (close == std::string::npos) return Text;
  size_t end = close + kClose.size();
  if (Text.compare(end, 2, "\r\n") == 0) end += 2;
  return Text.substr(0, open) + Text.substr(end);
}

} // namespace

// ---- Round trip and markers ---------------------------------------------------------------------------

TEST_F(FolderView2Layout, WritingKeepsTheTextAroundTheBlockAndReadingGivesTheSceneBack) {
  TPictureFolder dir({"a.png", "b.png"});
  const std::string file = dir / "quelda01.qld2";
  const std::string before = "notes of the user\r\n";
  const std::string after = "more notes\r\n<queldatree syntax=\"2001a\">\r\nsecond block\r\n</queldatree>\r\n";
  const std::string old = before + kOpen + "\r\nQldMat name(floatingmat);\r\n" + kClose + "\r\n" + after;
  TestEnv::WriteFile(file, old);

  TCanvas c;
  c.View->Folder = dir.Str();
  c.Mat()->SetFolder(dir.Str());
  TQuelda* a = AddPicture(c.Mat(), dir / "a.png", 0, 0);
  TQuelda* b = AddPicture(c.Mat(), dir / "b.png", 200, 0);
  c.View->LinkPictures(a, b);
  AddStatus(c.Mat(), "OwnLBtn", true, "FView2", "SlideQld", 30, 40);
  c.View->Screen->SetZoom(2.5);
  c.Mat()->SetPosF(123, 45);
  c.View->SaveLayout();

  const std::string text = TestEnv::ReadFile(file);
  const std::string body = SceneText(*c.View);
  EXPECT_EQ(text, before + kOpen + "\r\n" + body + kClose + "\r\n" + after);
  EXPECT_EQ(TestEnv::ReadFile(dir / "quelda01.bak"), old);  // the old bytes kept
  for (const auto& e : fs::directory_iterator(dir.Dir.Path()))  // no temporary file left
    EXPECT_EQ(e.path().extension().string().find("$"), std::string::npos) << e.path();

  TCanvas d;
  d.View->Folder = dir.Str();
  ASSERT_TRUE(d.View->ReadLayoutFile(file));
  EXPECT_EQ(SceneText(*d.View), body);
  EXPECT_EQ(d.View->Screen->Zoom, 2.5);  // the mat's line holds the view
  EXPECT_EQ(d.Mat()->GetPosF(), (TPointF{123, 45}));
  EXPECT_EQ(d.View->Screen->ViewTarget(), d.Mat());
  auto* link = dynamic_cast<TQldLink*>(d.View->FindLinkByIds("a.png", "b.png"));
  ASSERT_NE(link, nullptr);
  EXPECT_TRUE(link->IsConnected());
}

// Lines of kinds this build does not know (a later kind, a board of a unit
// left out) stay with the scene: read, changed around and written, they come
// back as they were, in their place, and what follows them is not taken for
// their children.
TEST_F(FolderView2Layout, UnknownKindsStayInPlaceWithTheirBlocks) {
  TPictureFolder dir({"a.png", "b.png"});
  const std::string file = dir / "quelda01.qld2";
  const std::string board = "  SondalBoard name(board);file(\"a.png\");\r\n"
                            "  // a comment of its own\r\n"
                            "  {\r\n"
                            "    SondalLayer name(ink);\r\n"
                            "    {\r\n"
                            "      Quelde name(deep);\r\n"
                            "    }\r\n"
                            "  }\r\n";
  const std::string stem = "    StemSeat name(seat);phase(2);\r\n";
  TestEnv::WriteFile(file, Block("QldMat name(floatingmat);\r\n{\r\n"
                                 "  QldViPack name(imgfile);file(\"a.png\");orgbox(0,0,80,60,1);\r\n" +
                                 board +
                                 "  QldPanel name(panel);\r\n"
                                 "  {\r\n" +
                                 stem +
                                 "    Quelde name(inner);\r\n"
                                 "  }\r\n"
                                 "  QldViPack name(imgfile);file(\"b.png\");orgbox(100,0,180,60,1);\r\n"
                                 "}\r\n"));
  TCanvas c;
  c.View->Folder = dir.Str();
  ASSERT_TRUE(c.View->ReadLayoutFile(file));  // not a fault
  // The panel's and the second picture's lines are read as the mat's own
  // children, not as the board's.
  EXPECT_EQ(Names(*c.View), (std::vector<std::string>{"imgfile", "", "panel", "imgfile"}));
  TQuelda* panel = c.Mat()->FindByName("panel");
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->Parent(), c.Mat());
  EXPECT_NE(panel->FindByName("inner"), nullptr);
  EXPECT_EQ(c.Mat()->FindByName("deep"), nullptr);

  // The scene changes around them; they are written back where they stood.
  c.Mat()->FirstChild()->SetPosF(5, 7);
  c.View->WriteLayoutFile(file);
  const std::string text = TestEnv::ReadFile(file);
  const size_t at = text.find(board);
  ASSERT_NE(at, std::string::npos) << text;
  EXPECT_LT(text.find("file(\"a.png\")"), at);
  EXPECT_GT(text.find("QldPanel"), at);
  const size_t seat = text.find(stem);
  ASSERT_NE(seat, std::string::npos) << text;
  EXPECT_LT(text.find("QldPanel"), seat);
  EXPECT_LT(seat, text.find("name(inner)"));

  // And they read again the same way.
  TCanvas d;
  d.View->Folder = dir.Str();
  ASSERT_TRUE(d.View->ReadLayoutFile(file));
  EXPECT_EQ(SceneText(*d.View), SceneText(*c.View));
}

// A layout that ends inside the block of an unknown kind (cut short, or
// written by hand): the block is kept closed, so what is written after it
// (its parent's end) is never read back as its own. Written and read again,
// the scene is the same, and writing it again gives the same bytes.
TEST_F(FolderView2Layout, AnUnknownBlockTheLayoutLeavesOpenReadsBackAsItself) {
  struct Case {
    const char* what;
    std::string lines;
  };
  const std::string head = "QldMat name(floatingmat);\r\n{\r\n  QldViPack name(imgfile);file(\"a.png\");\r\n";
  for (const Case& k : {Case{"open at one level", head + "  SondalBoard name(board);\r\n  {\r\n    Quelde name(x);\r\n"},
                        Case{"open at two levels",
                             head + "  SondalBoard name(board);\r\n  {\r\n    SondalLayer;\r\n    {\r\n"},
                        Case{"open right after its line",
                             head + "  Quelde name(q);\r\n  {\r\n    SondalBoard;\r\n    // note\r\n    {\r\n"}}) {
    SCOPED_TRACE(k.what);
    TPictureFolder dir({"a.png"});
    const std::string file = dir / "quelda01.qld2";
    TestEnv::WriteFile(file, Block(k.lines));
    TCanvas c;
    c.View->Folder = dir.Str();
    c.View->ReadLayoutFile(file);
    c.View->WriteLayoutFile(file);
    const std::string written = TestEnv::ReadFile(file);
    TCanvas d;
    d.View->Folder = dir.Str();
    ASSERT_TRUE(d.View->ReadLayoutFile(file)) << written;
    EXPECT_EQ(SceneText(*d.View), SceneText(*c.View)) << written;
    d.View->WriteLayoutFile(file);
    EXPECT_EQ(TestEnv::ReadFile(file), written);
  }
}

// Two copies of the program on one folder: neither writes over the other's
// layout unseen. The version found changed on disk is kept beside ours and
// the console hears of it.
TEST_F(FolderView2Layout, ASecondCanvasOnTheSameFolderKeepsTheOtherVersion) {
  TPictureFolder dir({"a.png", "b.png"});
  const std::string file = dir / "quelda01.qld2";
  TCanvas first, second;
  std::vector<std::string> told;
  for (TCanvas* c : {&first, &second}) {
    c->View->SetLayoutMode(1);
    c->View->SetFolder(dir.Str());
    c->View->OnMessage = [&told](const std::string&, const std::string& Caption, const std::string& Text) {
      told.push_back(Caption + ": " + Text);
    };
  }
  first.Mat()->FirstChild()->SetPosF(111, 0);
  second.Mat()->FirstChild()->SetPosF(222, 0);
  const std::string mine1 = SceneText(*first.View), mine2 = SceneText(*second.View);

  first.View->SaveLayout();  // the first layout of the folder
  EXPECT_TRUE(told.empty());
  second.View->SaveLayout();  // made meanwhile by the first copy: kept
  const std::string conflict1 = dir / "quelda01-conflict001.qld2";
  ASSERT_TRUE(fs::exists(conflict1));
  EXPECT_NE(TestEnv::ReadFile(conflict1).find(mine1), std::string::npos);
  EXPECT_NE(TestEnv::ReadFile(file).find(mine2), std::string::npos);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_NE(told[0].find("quelda01-conflict001.qld2"), std::string::npos) << told[0];
  EXPECT_NE(ReadLog().find("that version kept as " + conflict1), std::string::npos);

  second.View->SaveLayout();  // its own file: nothing to keep
  EXPECT_FALSE(fs::exists(dir / "quelda01-conflict002.qld2"));
  first.View->SaveLayout();  // the second copy wrote since the first read it
  EXPECT_NE(TestEnv::ReadFile(dir / "quelda01-conflict002.qld2").find(mine2), std::string::npos);
  EXPECT_NE(TestEnv::ReadFile(file).find(mine1), std::string::npos);
  EXPECT_EQ(told.size(), 2u);

  // A copy that read the layout (not only made it) notices as well: an edit
  // of the file by hand after the read is kept too.
  TCanvas third;
  third.View->SetLayoutMode(1);
  third.View->SetFolder(dir.Str());
  TestEnv::WriteFile(file, "edited by hand\r\n" + TestEnv::ReadFile(file));
  third.View->SaveLayout();
  EXPECT_EQ(TestEnv::ReadFile(dir / "quelda01-conflict003.qld2").substr(0, 14), "edited by hand");
}

TEST_F(FolderView2Layout, OnlyTheFirstBlockWithTheExactMarkerIsALayout) {
  TPictureFolder dir({"a.png", "b.png"});
  const std::string one = "QldMat name(floatingmat);\r\n{\r\n  Quelde name(one);\r\n}\r\n";
  const std::string two = "QldMat name(floatingmat);\r\n{\r\n  Quelde name(two);\r\n}\r\n";
  struct Case {
    const char* what;
    std::string text;
    const char* reads;  // the name of the item read, "" when the file is no layout
  };
  const std::vector<Case> cases = {
      {"one block", "x\r\n" + Block(one) + "y\r\n", "one"},
      {"the first of two", Block(one) + Block(two), "one"},
      {"another syntax", Block(one, "2001b"), ""},
      {"another syntax, then ours", Block(one, "1999") + Block(two), "two"},
      {"the attribute spelt otherwise", "<queldatree syntax='2001a'>\r\n" + one + kClose + "\r\n", ""},
      {"no close marker", kOpen + "\r\n" + one, ""},
      {"a close marker only before it", kClose + "\r\n" + kOpen + "\r\n" + one, ""},
      {"no markers", one, ""},
      {"an empty block", Block(""), ""},
      {"lines ending in LF", "x\n" + kOpen + "\n" + "QldMat name(floatingmat);\n{\n  Quelde name(one);\n}\n" + kClose +
                                 "\n",
       "one"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const std::string file = dir / "layout.qld2";
    TestEnv::WriteFile(file, k.text);
    TCanvas c;
    c.Mat()->NewChild<TQuelda>("name(kept)");
    const bool read = c.View->ReadLayoutFile(file);
    EXPECT_EQ(read, *k.reads != 0);
    EXPECT_EQ(Names(*c.View), std::vector<std::string>{*k.reads ? k.reads : "kept"});

    // Writing replaces that block (or adds one), and the file reads back.
    c.View->WriteLayoutFile(file);
    TCanvas d;
    ASSERT_TRUE(d.View->ReadLayoutFile(file));
    EXPECT_EQ(Names(*d.View), Names(*c.View));
    // The text outside the block stays as it was.
    EXPECT_EQ(Outside(TestEnv::ReadFile(file)), Outside(k.text));
  }
}

// ---- Purges and clean-ups ---------------------------------------------------------------------------------

TEST_F(FolderView2Layout, LinksToPicturesThatAreNotThereArePurged) {
  TPictureFolder dir({"a.png", "b.png"});
  const std::string file = dir / "quelda01.qld2";
  TestEnv::WriteFile(file, Block("QldMat name(floatingmat);\r\n{\r\n"
                                 "  QldViPack name(imgfile);file(\"a.png\");orgbox(0,0,80,60,1);\r\n"
                                 "  QldLink name(link);LinkFrom(\"a.png\");LinkTo(\"gone.png\");\r\n"
                                 "  QldLink name(arrow);LinkFrom(\"a.png\");LinkTo(\"gone.png\");\r\n"
                                 "}\r\n"));
  TCanvas c;
  c.View->Folder = dir.Str();
  ASSERT_TRUE(c.View->ReadLayoutFile(file));
  EXPECT_EQ(CountLinks(*c.View), 2);
  c.View->PurgeDanglingLinks();
  EXPECT_EQ(Names(*c.View), (std::vector<std::string>{"imgfile", "arrow"}));  // only links named "link"
}

TEST_F(FolderView2Layout, PicturesWhoseFilesWentArePurgedWithTheirLinks) {
  TPictureFolder dir({"a.png", "b.png", "c.png"});
  TCanvas c;
  const std::vector<TQuelda*> p = AddRow(c.Mat(), dir, {"a.png", "b.png", "c.png"});
  TQuelda *a = p[0], *b = p[1], *cc = p[2];
  auto* named = c.Mat()->NewChild<TQldViPack>("name(other)");  // not a picture item by its name
  named->LoadFromFile(dir / "c.png");
  c.View->LinkPictures(a, b);
  c.View->LinkPictures(b, cc);
  TQlds pictures;
  c.View->GetPictureItems(pictures);
  EXPECT_EQ(pictures, (TQlds{a, b, cc}));
  fs::remove(dir / "b.png");
  fs::remove(dir / "c.png");
  const TQueldaRef keptA(a), goneB(b), goneC(cc), other(named);
  c.View->PurgeMissingFiles();
  EXPECT_TRUE(keptA && other);
  EXPECT_FALSE(goneB || goneC);
  EXPECT_EQ(CountLinks(*c.View), 0);
}

// Only a file that is not there is missing: one that cannot be looked at
// for the moment keeps its picture, place and links.
TEST_F(FolderView2Layout, OnlyPicturesWhoseFilesAreNotThereArePurged) {
  TPictureFolder dir({"a.png", "gone.png", "plain.png"});
  fs::create_directory(dir.Dir.Path() / "locked");
  SolidPicture(dir / "locked/l.png", 8, 8, 0x00FF00);
  fs::create_directory(dir.Dir.Path() / "moved");
  SolidPicture(dir / "moved/m.png", 8, 8, 0x00FF00);
  TCanvas c;
  c.Mat()->SetFolder(dir.Str());
  TQuelda* a = AddPicture(c.Mat(), dir / "a.png", 0, 0);
  struct Case {
    const char* what;
    std::string file;
    bool purged;
  };
  const std::vector<Case> cases = {
      {"removed (ENOENT)", dir / "gone.png", true},
      {"its folder now a file (ENOTDIR)", dir / "moved/m.png", true},
      {"no permission to look (EACCES)", dir / "locked/l.png", false},
  };
  std::vector<TQueldaRef> items;
  for (const Case& k : cases) {
    TQuelda* q = AddPicture(c.Mat(), k.file, 100, 0);
    c.View->LinkPictures(a, q);
    items.emplace_back(q);
  }
  fs::remove(dir / "gone.png");
  fs::remove_all(dir.Dir.Path() / "moved");
  TestEnv::WriteFile(dir / "moved", "now a file");
  ASSERT_EQ(::chmod((dir / "locked").c_str(), 0), 0);
  {
    TestEnv::TNoPermissionOverride asUser;
    c.View->PurgeMissingFiles();
  }
  ::chmod((dir / "locked").c_str(), 0755);
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    EXPECT_EQ(static_cast<bool>(items[i]), !cases[i].purged);
    if (items[i]) {
      EXPECT_NE(c.View->FindLinkByIds("a.png", items[i]->GetId()), nullptr);
    }
  }
  EXPECT_NE(ReadLog().find("picture kept, its file cannot be looked at (Permission denied): " + dir / "locked/l.png"),
            std::string::npos);
}

// Many pictures of one folder (its listing answers for most) are purged as
// a few are: the files that went and the links that lead nowhere, not the
// links to files that are there nor a name that is now a folder.
TEST_F(FolderView2Layout, ManyPicturesOfOneFolderArePurgedAsFewAre) {
  std::vector<std::string> names;
  for (int i = 0; i < 40; ++i) names.push_back("p" + std::to_string(i) + ".png");
  TPictureFolder dir(names);
  TCanvas c;
  const std::vector<TQuelda*> items = AddRow(c.Mat(), dir, names);
  std::vector<TQueldaRef> refs(items.begin(), items.end());
  std::set<int> gone;
  for (int i = 0; i < 40; i += 4) {
    fs::remove(dir / names[static_cast<size_t>(i)]);
    gone.insert(i);
  }
  fs::remove(dir / names[1]);
  fs::create_symlink(dir / names[2], dir / names[1]);  // a link to a file that is there
  fs::remove(dir / names[3]);
  fs::create_symlink(dir / "nowhere.png", dir / names[3]);  // a link that leads nowhere
  gone.insert(3);
  fs::remove(dir / names[5]);
  fs::create_directory(dir / names[5]);  // a folder of the name: there
  c.View->PurgeMissingFiles();
  for (int i = 0; i < 40; ++i) EXPECT_EQ(static_cast<bool>(refs[static_cast<size_t>(i)]), gone.count(i) == 0) << names[static_cast<size_t>(i)];
}

// A file name may hold "\": written as it is, it reads back as that file,
// not as a path of folders; a stored "\" still reads as "/" where no such
// file is there.
TEST_F(FolderView2Layout, AStoredNameHoldingABackslashReadsAsThatFile) {
  TPictureFolder dir({"a\\b.png", "c.png"});
  fs::create_directory(dir.Dir.Path() / "sub");
  SolidPicture(dir / "sub/d.png", 8, 8, 0x00FF00);
  const std::string file = dir / "quelda01.qld2";
  TCanvas c;
  c.View->Folder = dir.Str();
  AddRow(c.Mat(), dir, {"a\\b.png", "c.png"});
  c.View->SaveLayout();
  EXPECT_NE(TestEnv::ReadFile(file).find("file(\"a\\b.png\")"), std::string::npos);
  TCanvas d;
  d.View->Folder = dir.Str();
  ASSERT_TRUE(d.View->ReadLayoutFile(file));
  d.View->PurgeMissingFiles();
  std::vector<std::string> files;
  for (TQuelda* q = d.Mat()->FirstChild(); q; q = q->NextSibling()) files.push_back(q->GetFileName());
  EXPECT_EQ(files, (std::vector<std::string>{dir / "a\\b.png", dir / "c.png"}));

  TestEnv::WriteFile(file, Block("QldMat name(floatingmat);\r\n{\r\n"
                                 "  QldViPack name(imgfile);file(\"sub\\d.png\");orgbox(0,0,80,60,1);\r\n}\r\n"));
  ASSERT_TRUE(d.View->ReadLayoutFile(file));
  EXPECT_EQ(d.Mat()->FirstChild()->GetFileName(), dir / "sub/d.png");
}

TEST_F(FolderView2Layout, SystemObjectsGoBeforeASaveAndLinksGoOrHideOnRequest) {
  TPictureFolder dir({"a.png", "b.png"});
  TCanvas c;
  c.View->Folder = dir.Str();
  c.Mat()->SetFolder(dir.Str());
  c.View->AttachRootPainter();
  c.Mat()->NewChild<TPenFaceStandIn>("name(penface)");
  TQuelda* holder = c.Mat()->NewChild<TPolyFaceStandIn>("name(polyface)");
  holder->NewChild<TPenFaceStandIn>("name(inner)");  // goes with the item it lies in
  const std::vector<TQuelda*> p = AddRow(c.Mat(), dir, {"a.png", "b.png"});
  c.View->LinkPictures(p[0], p[1]);
  TQuelda* arrow = c.View->CreateLink(p[1], p[0]);
  arrow->Name = "arrow";
  c.View->RemoveSystemObjects();
  c.View->SaveLayout();
  const std::string text = TestEnv::ReadFile(dir / "quelda01.qld2");
  for (const char* name : {"sondalpainter", "penface", "polyface", "inner"})
    EXPECT_EQ(text.find(name), std::string::npos) << name;
  EXPECT_NE(text.find("imgfile"), std::string::npos);

  c.View->SetLinksVisible(false);
  EXPECT_FALSE(c.View->FindLinkByIds("a.png", "b.png")->Visible);
  EXPECT_TRUE(arrow->Visible);  // only links named "link"
  c.View->RemoveAllLinks();     // every link, whatever its name
  EXPECT_EQ(CountLinks(*c.View), 0);
}

// ---- FindLinkByIds ------------------------------------------------------------------------------------------------

TEST_F(FolderView2Layout, FindLinkByIdsComparesUpperCasedAndCountsTheDirection) {
  TPictureFolder dir({"A.jpg", "b.JPG", "c.jpg"});
  TCanvas c;
  const std::vector<TQuelda*> p = AddRow(c.Mat(), dir, {"A.jpg", "b.JPG", "c.jpg"});
  TQuelda* link = c.View->CreateLink(p[0], p[1]);
  TQuelda* arrow = c.View->CreateLink(p[1], p[2]);
  arrow->Name = "arrow";
  c.Mat()->NewChild<TQldLink>("name(link);LinkFrom(\"b.JPG\");LinkTo(\"c.jpg\")");  // never connected
  struct Case {
    const char* from;
    const char* to;
    TQuelda* found;
  };
  // Each lookup twice: the second one answers from the index.
  for (int round = 0; round < 2; ++round)
    for (const Case& k : {Case{"a.JPG", "B.jpg", link}, Case{"A.jpg", "b.JPG", link}, Case{"b.jpg", "a.jpg", nullptr},
                          Case{"b.JPG", "c.jpg", nullptr}, Case{"", "", nullptr}}) {
      SCOPED_TRACE(std::string(k.from) + ">" + k.to);
      EXPECT_EQ(c.View->FindLinkByIds(k.from, k.to), k.found);
    }
}

// The index answers as a walk of the scene would, whatever changes between
// two lookups.
TEST_F(FolderView2Layout, FindLinkByIdsAnswersTheSameWithItsIndexAsWithoutAcrossChanges) {
  TPictureFolder dir({"p0.png", "p1.png", "p2.png", "p3.png"});
  TCanvas c;
  const std::vector<TQuelda*> p = AddRow(c.Mat(), dir, {"p0.png", "p1.png", "p2.png", "p3.png"});
  auto reference = [&c](const std::string& F, const std::string& T) -> TQuelda* {
    for (TQuelda* q = c.View->Root.get(); q; q = c.View->Root->NextInTree(q))
      if (auto* l = dynamic_cast<TQldLink*>(q); l && l->Name == "link" && l->IsConnected() &&
                                                Low::UpperCase(l->GetLinkFrom()->GetId()) == Low::UpperCase(F) &&
                                                Low::UpperCase(l->GetLinkTo()->GetId()) == Low::UpperCase(T))
        return l;
    return nullptr;
  };
  const std::vector<std::function<void()>> changes = {
      [] {},
      [&] { c.View->LinkPictures(p[0], p[1]); },
      [&] { c.View->LinkPictures(p[1], p[2]); },
      [&] { c.View->LinkPictures(p[0], p[1]); },  // a second link of the same pair: the first stays the answer
      [&] { p[1]->LoadFromFile(dir / "p3.png"); },  // its Id is its file's name
      [&] { TQuelda::DeleteItem(c.View->FindLinkByIds("p0.png", "p3.png")); },  // the second one answers
      [&] { c.View->FindLinkByIds("p0.png", "p3.png")->Name = "arrow"; },       // and now none
      [&] { TQuelda::DeleteItem(p[2]); },
      [&] { c.View->LinkPictures(p[3], p[0]); },
      [&] { p[3]->SetId("ignored"); },
      [&] { c.Mat()->SetFolder(dir / "p0.png"); },  // Ids relative to another folder
  };
  for (size_t step = 0; step < changes.size(); ++step) {
    changes[step]();
    // In turn forward and backward, beginning each way after a change, so
    // that a pair whose answer changed is asked before its old answer.
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const char* f : {"p0.png", "P1.PNG", "p2.png", "p3.png", "../p3.png"})
      for (const char* t : {"p0.png", "p1.png", "P3.png", "p2.png", "../p0.png"}) pairs.emplace_back(f, t);
    if (step % 2 == 0) std::reverse(pairs.begin(), pairs.end());
    for (int round = 0; round < 3; ++round) {
      for (const auto& [f, t] : pairs) {
        SCOPED_TRACE("step " + std::to_string(step) + " " + f + ">" + t);
        ASSERT_EQ(c.View->FindLinkByIds(f, t), reference(f, t));
      }
      std::reverse(pairs.begin(), pairs.end());
    }
  }
}

// ---- Faults ------------------------------------------------------------------------------------------------------

TEST_F(FolderView2Layout, AFileWithoutALayoutLeavesTheSceneAsItWas) {
  TPictureFolder dir({"a.png"});
  const std::string none = dir / "nothing.qld2";
  const std::string text = dir / "notes.qld2";
  TestEnv::WriteFile(text, "just some text\r\n");
  TCanvas c;
  c.Mat()->SetFolder(dir.Str());
  TQuelda* a = AddPicture(c.Mat(), dir / "a.png", 0, 0);
  const TQueldaRef picture(a);
  const std::string scene = SceneText(*c.View);
  for (const std::string& file : {none, text}) {
    SCOPED_TRACE(file);
    EXPECT_FALSE(c.View->ReadLayoutFile(file));
    EXPECT_FALSE(c.View->LoadLayoutFile(file));
    EXPECT_TRUE(picture);
    EXPECT_EQ(SceneText(*c.View), scene);
  }
  // A save after it writes the scene, not an empty one.
  c.View->WriteLayoutFile(text);
  TCanvas d;
  ASSERT_TRUE(d.View->ReadLayoutFile(text));
  EXPECT_EQ(SceneText(*d.View), scene);
}

TEST_F(FolderView2Layout, ALayoutWhoseTextRaisesIsNotReadAtAll) {
  TPictureFolder dir({"a.png", "b.png"});
  struct Case {
    const char* what;
    const char* statement;
  };
  for (const Case& k : {Case{"opacity", "opq(half)"}, Case{"z order", "zorder(top)"}}) {
    SCOPED_TRACE(k.what);
    const std::string file = dir / "quelda01.qld2";
    const std::string layout = Block("QldMat name(floatingmat);\r\n{\r\n"
                                     "  QldViPack name(imgfile);file(\"a.png\");orgbox(0,0,80,60,1);\r\n"
                                     "  QldViPack name(imgfile);file(\"b.png\");" +
                                     std::string(k.statement) + ";\r\n}\r\n");
    TestEnv::WriteFile(file, layout);
    TCanvas c;
    c.View->Folder = dir.Str();
    TQuelda* mine = c.Mat()->NewChild<TQuelda>("name(mine)");
    const TQueldaRef kept(mine);
    EXPECT_FALSE(c.View->ReadLayoutFile(file));
    EXPECT_TRUE(kept);
    EXPECT_EQ(Names(*c.View), std::vector<std::string>{"mine"});
    EXPECT_NE(ReadLog().find("layout not read (its text does not read cleanly): " + file), std::string::npos);

    // Before the first write over it, the layout is copied aside, once.
    c.View->SaveLayout();
    const std::string copy = dir / "quelda01-unreadable001.qld2";
    EXPECT_EQ(TestEnv::ReadFile(copy), layout);
    EXPECT_NE(ReadLog().find("layout that could not be read kept as " + copy), std::string::npos);
    c.View->SaveLayout();
    EXPECT_FALSE(fs::exists(dir / "quelda01-unreadable002.qld2"));
    fs::remove(copy);
  }
}

TEST_F(FolderView2Layout, AWriteThatFailsReachesTheCallerAndLeavesTheLayout) {
  TestEnv::TNoPermissionOverride noOverride;
  TPictureFolder dir({"a.png"});
  const std::string file = dir / "quelda01.qld2";
  const std::string old = Block("QldMat name(floatingmat);\r\n");
  TestEnv::WriteFile(file, old);
  TCanvas c;
  c.View->Folder = dir.Str();
  c.Mat()->SetFolder(dir.Str());
  AddPicture(c.Mat(), dir / "a.png", 0, 0);
  ASSERT_EQ(::chmod(dir.Str().c_str(), 0555), 0);
  EXPECT_THROW(c.View->SaveLayout(), EInOutError);
  ::chmod(dir.Str().c_str(), 0755);
  EXPECT_EQ(TestEnv::ReadFile(file), old);

}

// A value holding the close marker reads back: the block ends only at a
// close marker that begins a line.
TEST_F(FolderView2Layout, AValueHoldingTheCloseMarkerReadsBack) {
  TPictureFolder dir({"a.png", "b.png"});
  const std::string file = dir / "quelda01.qld2";
  TCanvas c;
  c.View->Folder = dir.Str();
  const std::vector<TQuelda*> p = AddRow(c.Mat(), dir, {"a.png", "b.png"});
  p[0]->Atrb.SetValue("note", "see " + kClose + " here");
  p[1]->Atrb.SetValue("note", kClose);
  c.View->SaveLayout();
  TCanvas d;
  d.View->Folder = dir.Str();
  ASSERT_TRUE(d.View->ReadLayoutFile(file));
  EXPECT_EQ(SceneText(*d.View), SceneText(*c.View));
}

TEST_F(FolderView2Layout, PathsOfALayoutStayInsideTheFolder) {
  TPictureFolder dir({"a.png"});
  TestEnv::TempDir outside;
  SolidPicture(outside / "x.png", 8, 8, 0xFF0000);
  fs::create_directory_symlink(outside.Path(), dir.Dir.Path() / "out");
  const std::string file = dir / "quelda01.qld2";
  TestEnv::WriteFile(file, Block("QldMat name(floatingmat);\r\n{\r\n"
                                 "  QldViPack name(imgfile);file(\"a.png\");orgbox(0,0,80,60,1);\r\n"
                                 "  QldViPack name(imgfile);file(\"" +
                                 outside.Str() +
                                 "/x.png\");orgbox(100,0,180,60,1);\r\n"
                                 "  QldViPack name(imgfile);file(\"../x.png\");orgbox(200,0,280,60,1);\r\n"
                                 "  QldViPack name(imgfile);file(\"out/x.png\");orgbox(300,0,380,60,1);\r\n"
                                 "}\r\n"));
  TCanvas c;
  c.View->Folder = dir.Str();
  ASSERT_TRUE(c.View->ReadLayoutFile(file));
  std::vector<std::string> files;
  for (TQuelda* q = c.Mat()->FirstChild(); q; q = q->NextSibling()) files.push_back(q->GetFileName());
  EXPECT_EQ(files, (std::vector<std::string>{dir / "a.png", "", "", ""}));
  const std::string log = ReadLog();
  for (const std::string& refused : {outside.Str() + "/x.png", std::string("../x.png"), std::string("out/x.png")})
    EXPECT_NE(log.find("path refused (file): " + refused), std::string::npos) << refused;
}

TEST_F(FolderView2Layout, ALayoutOfTheWindowsOriginalReads) {
  TPictureFolder dir({});
  fs::create_directory(dir.Dir.Path() / "sub");
  SolidPicture(dir / "sub/a.png", 16, 12, 0x00FF00);
  const std::string file = dir / "quelda01.qld2";
  // "絵" in CP932 is 8A 47; paths with "\".
  const std::string caption = "\x8A\x47";
  TestEnv::WriteFile(file, Block("QldMat name(floatingmat);\r\n{\r\n"
                                 "  QldViPack name(imgfile);file(\"sub\\a.png\");orgbox(0,0,80,60,1);capstr(\"" +
                                 caption + "\");\r\n}\r\n"));
  TCanvas c;
  c.View->Folder = dir.Str();
  ASSERT_TRUE(c.View->ReadLayoutFile(file));
  auto* picture = dynamic_cast<TQldViPack*>(c.Mat()->FirstChild());
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->GetFileName(), dir / "sub/a.png");
  EXPECT_EQ(picture->Caption, "\u7D75");
  // Written back with "/", and in the file's own encoding: the layout
  // stays CP932, the user's text around the block byte for byte.
  const std::string before = "\x83\x81\x83\x82\r\n";  // "メモ"
  TestEnv::WriteFile(file, before + TestEnv::ReadFile(file) + "\x96\x96\x94\xf6\r\n");
  c.View->WriteLayoutFile(file);
  const std::string text = TestEnv::ReadFile(file);
  EXPECT_NE(text.find("file(\"sub/a.png\")"), std::string::npos);
  EXPECT_NE(text.find("capstr(\"" + caption + "\")"), std::string::npos) << text;
  EXPECT_EQ(text.substr(0, before.size()), before);
  EXPECT_EQ(text.substr(text.size() - 6), "\x96\x96\x94\xf6\r\n");
  TCanvas d;
  d.View->Folder = dir.Str();
  ASSERT_TRUE(d.View->ReadLayoutFile(file));
  EXPECT_EQ(dynamic_cast<TQldViPack*>(d.Mat()->FirstChild())->Caption, "\u7D75");
}

TEST_F(FolderView2Layout, ProgressOfAReadComesAtMostEveryFiftyMilliseconds) {
  TPictureFolder dir({"a.png"});
  std::string lines = "QldMat name(floatingmat);\r\n{\r\n";
  for (int i = 0; i < 400; ++i) lines += "  Quelde name(q" + std::to_string(i) + ");\r\n";
  lines += "}\r\n";
  const std::string file = dir / "quelda01.qld2";
  TestEnv::WriteFile(file, Block(lines));
  TCanvas c;
  int64_t now = 0;
  c.View->ProgressClock = [&now] { return now += 7; };  // every look at the clock, 7 ms later
  std::vector<std::pair<int64_t, std::pair<int32_t, int32_t>>> reports;
  c.View->OnProgress = [&](int32_t Position, int32_t Count) { reports.push_back({now, {Position, Count}}); };
  ASSERT_TRUE(c.View->ReadLayoutFile(file));
  ASSERT_GE(reports.size(), 2u);
  for (size_t i = 1; i + 1 < reports.size(); ++i) EXPECT_GE(reports[i].first - reports[i - 1].first, 50);
  EXPECT_EQ(reports.back().second.first, reports.back().second.second);  // the last step comes
  EXPECT_LT(reports.size(), 1200u / 7);
}
