// A drawing board and a stroke pad made from item files of a folder and
// linked in its scene, on a real window driven by Qt mouse events: under
// the interface key a drag across the board's picture paints a stroke that
// becomes a leaf, and saving the board writes that leaf's picture and the
// board file that names it into the picture's board folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "board/SondalLib.h"
#include "canvas/Sondal2Lib.h"
#include "tests/canvas/CanvasKit.h"
#include "tests/support/TestWindow.h"
#include "tests/support/WidgetApp.h"

using namespace CanvasTest;

namespace {

class FolderView2Board : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterKinds(false);
    SondalLib::RegisterClasses();
    Sondal2Lib::RegisterClasses();
  }
  void TearDown() override { TQuelda::ResetRegistry(); }
};

void WriteText(const std::string& Path, const std::string& Text) { ASSERT_EQ(Low::SafeWriteFile(Path, Text), 0); }

std::string ItemFile(const std::string& Class, const std::string& Script, const std::string& More = "") {
  return "<quelde>\r\nClass=" + Class + "\r\nDefaultParam=" + Script + "\r\n" + More + "</quelde>\r\n";
}

// The leaf pictures the board folder holds.
std::vector<std::filesystem::path> LeafPictures(const std::filesystem::path& Folder) {
  std::vector<std::filesystem::path> found;
  for (const auto& e : std::filesystem::directory_iterator(Folder)) {
    const std::string name = e.path().filename().string();
    if (name.rfind("cel", 0) == 0 && e.path().extension() == ".png") found.push_back(e.path());
  }
  return found;
}

} // namespace

TEST_F(FolderView2Board, ADragAcrossTheBoardUnderTheInterfaceKeyPaintsALeafThatTheBoardSaves) {
  TPictureFolder dir({});
  SolidPicture(dir / "red.jpg", 200, 150, 0x2020C0);
  WriteText(dir / "board.quelde", ItemFile("QldSondal", "file(\"red.jpg\");"));
  WriteText(dir / "pen.quelde", ItemFile("QldStrokePad", "size(200,600);"));

  TestWindow::TWindow window(400, 300);
  auto view = std::make_unique<TFolderView2>(window.Host(), nullptr, nullptr);
  view->Folder = dir.Str();
  TQuelda* mat = view->FloatingMat();
  mat->SetFolder(dir.Str());
  AddStatus(mat, "guikey", true);  // the interface key, down
  TQuelda* board = view->LoadItemFile(dir / "board.quelde");
  TQuelda* pen = view->LoadItemFile(dir / "pen.quelde");
  ASSERT_TRUE(board && pen);
  auto* sondal = dynamic_cast<TQldSondal*>(board);
  ASSERT_TRUE(sondal);
  // Linking the pad into the board makes it the board's active nib pad.
  ASSERT_TRUE(view->LinkByIds(pen->GetId(), board->GetId()));
  // The board fills the middle of the window: its picture lies about
  // (130, 90) to (270, 195) of the box.
  sondal->SetVScreen(-150, -120, 300, 240);
  view->RefreshScene();
  ASSERT_TRUE(sondal->HasNoCels());

  window.Drag(170, 140, 220, 160);
  EXPECT_FALSE(sondal->HasNoCels());
  EXPECT_TRUE(sondal->Scene()->FindById("cel00001")) << "the stroke is the board's first leaf";

  sondal->SaveBoard();
  const std::filesystem::path folder = std::filesystem::path(dir.Str()) / "red.sndl";
  const std::vector<std::filesystem::path> leaves = LeafPictures(folder);
  ASSERT_EQ(leaves.size(), 1u);
  std::string boardText;
  ASSERT_EQ(Low::ReadWholeFile((folder / "red.qld").string(), boardText), 0);
  EXPECT_NE(boardText.find(leaves[0].filename().string()), std::string::npos) << boardText;
  // The leaf's picture holds paint: some pixel is not transparent.
  std::unique_ptr<TPixelMapARGB> leaf = QldIo::LoadPngARGB(leaves[0].string());
  ASSERT_TRUE(leaf);
  bool painted = false;
  for (int32_t y = 0; y < leaf->Height() && !painted; ++y)
    for (int32_t x = 0; x < leaf->Width() && !painted; ++x) painted = leaf->GetPixelAlpha(x, y) > 0;
  EXPECT_TRUE(painted);
}

namespace {

// A folder with a board on red.jpg and a stroke pad, from item files, on a
// real window; the board fills the middle of the box, the pad its left.
struct TBoardScene {
  TPictureFolder Dir{{}};
  TestWindow::TWindow Window{400, 300};
  std::unique_ptr<TFolderView2> View;
  TQuelda* Board = nullptr;
  TQuelda* Pen = nullptr;

  TBoardScene() {
    SolidPicture(Dir / "red.jpg", 200, 150, 0x2020C0);
    WriteText(Dir / "board.quelde", ItemFile("QldSondal", "file(\"red.jpg\");"));
    WriteText(Dir / "pen.quelde", ItemFile("QldStrokePad", "size(200,600);"));
    // The interface key, down from the start.
    WriteText(Dir / "key.quelde", ItemFile("QldPanel", "size(20,20);", "group=guikey\r\nBtnMode=alt\r\nDefaultPos=btndown\r\n"));
    Open();
    Board = View->LoadItemFile(Dir / "board.quelde");
    Pen = View->LoadItemFile(Dir / "pen.quelde");
    Place();
  }
  void Open() {
    View = std::make_unique<TFolderView2>(Window.Host(), nullptr, nullptr);
    View->Folder = Dir.Str();
    View->FloatingMat()->SetFolder(Dir.Str());
  }
  void Place() {
    if (!Board || !Pen) return;
    static_cast<TQldVirtualImg*>(Board)->SetVScreen(-150, -120, 300, 240);
    static_cast<TQldVirtualImg*>(Pen)->SetVScreen(-200, -150, 40, 120);
    View->RefreshScene();
  }
  TQldSondal* Sondal() const { return dynamic_cast<TQldSondal*>(Board); }
};

} // namespace

// The link command joins two pads or a pad and a board as it joins two
// pictures: a click on the pad, then one on the board.
TEST_F(FolderView2Board, TheLinkCommandLinksAPadToTheBoardByTwoClicks) {
  TBoardScene s;
  ASSERT_TRUE(s.Board && s.Pen);
  s.View->DefaultLeftCommand = "LinkQlds";
  s.Window.Click(20, 60);    // the pad
  s.Window.Click(200, 140);  // the board
  EXPECT_TRUE(s.View->FindLinkByIds(s.Pen->GetId(), s.Board->GetId()));
}

// A board and a pad that item files made are written into the layout as
// the items of those files: read back, the board has its picture and the
// leaf it saved, the pad its buttons and its link to the board, and a
// drag still paints.
TEST_F(FolderView2Board, ABoardAndAPadFromItemFilesComeBackFromTheLayoutWithTheirState) {
  TBoardScene s;
  ASSERT_TRUE(s.Board && s.Pen);
  TQuelda* key = s.View->LoadItemFile(s.Dir / "key.quelde");
  ASSERT_TRUE(key);
  key->SetPosF(-1000, -1000);
  ASSERT_TRUE(s.View->LinkByIds(s.Pen->GetId(), s.Board->GetId()));
  s.Window.Drag(170, 140, 220, 160);
  ASSERT_TRUE(s.Sondal()->Scene()->FindById("cel00001"));
  const std::string layout = s.Dir / "quelda01.qld2";
  s.View->WriteLayoutFile(layout);  // the board saves as its script is written

  s.View.reset();
  s.Open();
  ASSERT_TRUE(s.View->ReadLayoutFile(layout));
  s.View->RefreshScene();
  s.Board = s.View->FloatingMat()->FindById("board.quelde");
  s.Pen = s.View->FloatingMat()->FindById("pen.quelde");
  ASSERT_TRUE(s.Sondal() && s.Pen);
  EXPECT_TRUE(s.Sondal()->Scene()->FindById("cel00001")) << "the saved leaf";
  EXPECT_TRUE(s.Sondal()->Scene()->FindByName("org")) << "the board's picture";
  auto* pad = dynamic_cast<TQldSondalPad*>(s.Pen);
  ASSERT_TRUE(pad);
  EXPECT_FALSE(pad->MakeNibLine().empty()) << "the pad's buttons";
  EXPECT_TRUE(s.View->FindLinkByIds("pen.quelde", "board.quelde"));
  // The key is down again, and the next drag paints the next leaf.
  s.Place();
  s.Window.Drag(170, 140, 220, 160);
  EXPECT_TRUE(s.Sondal()->Scene()->FindById("cel00002"));
  // The folder's refresh finds the three items there: it adds no second one.
  s.View->UpdateFolderContents();
  std::map<std::string, int> items;
  for (TQuelda* q = s.View->FloatingMat()->FirstChild(); q; q = q->NextSibling()) ++items[q->GetId()];
  for (const char* id : {"board.quelde", "pen.quelde", "key.quelde"}) EXPECT_EQ(items[id], 1) << id;
}
